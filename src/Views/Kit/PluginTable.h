#pragma once

#include "Model/PluginList.h"
#include "Views/Kit/Binding.h"
#include "Views/Kit/RoundedBox.h"

#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAbstractItemModel;
class QSortFilterProxyModel;
class QTableView;

namespace quorvane {

class PluginTableModel;

// The widths of the six columns that fill `width` exactly: each grows with its ideal width when
// there is room to spare, shrinks from its ideal towards its minimum when there is less, and below
// the sum of the minimums a figure keeps its minimum while the texts shrink alike.
std::vector<int> fittedColumnWidths(int width);

// What both plugin tables share: the six columns with their widths, no sorting, rows in the order
// given, and the look (panel at 0.42 in a rounded, outlined frame).
class PluginTableBase : public RoundedBox {
    Q_OBJECT
public:
    QTableView* view() const { return m_view; }
    // Every product given; a table with a filter shows only those the filter lets through.
    PluginTableModel* model() const { return m_model; }
    const PluginList& plugins() const;
    // The rows shown, through the filter when there is one.
    int shownRowCount() const;
    const Plugin& shownPlugin(int row) const;

    // New rows, replaced without writing the selection binding; the binding keeps its value, and
    // the rows of its products are shown selected when present.
    void setPlugins(PluginList plugins);
    // Reads the binding again after it changed elsewhere.
    void refreshSelection() { applyBoundSelection(); }

protected:
    // With a `filter` over a PluginTableModel, the view shows that model's rows through it; without
    // one, the table has a model of its own. A change of the rows never writes the binding: rows
    // still shown keep their selection and the current row; whoever changed the rows shows the
    // bound selection again with refreshSelection().
    PluginTableBase(QWidget* parent, QSortFilterProxyModel* filter);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    virtual void applyBoundSelection() = 0;
    virtual void userSelectionChanged() = 0;
    // Selects exactly these rows (ascending) without writing the binding.
    void selectRows(const std::vector<int>& rows);
    std::vector<int> selectedRows() const;
    // Whether the rows changed since this was last asked.
    bool takeRowsMoved() { return std::exchange(m_rowsMoved, false); }

private:
    void fitColumns(int width);

    QTableView* m_view;
    PluginTableModel* m_model;
    QSortFilterProxyModel* m_filter;
    // The model's row of each shown row, while the filter's choice stays; asking the filter row by
    // row costs a lookup each, and a selection of every row asks for all of them.
    mutable std::optional<std::vector<int>> m_shownRows;
    void followRowChanges(QAbstractItemModel* shown);

    bool m_applying = false;
    // The rows are changing: the selection they drop or move is not the user's choice.
    bool m_rowsChanging = false;
    bool m_rowsMoved = true;
    bool m_fitting = false;
};

// Selects at most one product, bound to an optional whole `Plugin`.
class PluginTable : public PluginTableBase {
    Q_OBJECT
public:
    explicit PluginTable(Binding<std::optional<Plugin>> selectedPlugin, QWidget* parent = nullptr);

protected:
    void applyBoundSelection() override;
    void userSelectionChanged() override;

private:
    Binding<std::optional<Plugin>> m_selectedPlugin;
};

// Selects any number of products, bound to a set of product ids.
class MultiSelectPluginTable : public PluginTableBase {
    Q_OBJECT
public:
    explicit MultiSelectPluginTable(Binding<QSet<QUuid>> selection, QWidget* parent = nullptr,
                                    QSortFilterProxyModel* filter = nullptr);

protected:
    void applyBoundSelection() override;
    void userSelectionChanged() override;

private:
    Binding<QSet<QUuid>> m_selection;
    // The ids the rows show selected, while the rows stay: applying them again would walk every row.
    QSet<QUuid> m_applied;
};

} // namespace quorvane
