#pragma once

#include "Model/PluginList.h"
#include "Views/Kit/Binding.h"

#include <QHash>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace quorvane {

class PluginTableModel;

// The rows the Inventory table shows and the choice that decides them: the search and the four
// filter menus, whose options are the values the active products have. Rows come in store order
// (nothing is sorted). A new choice filters every row again; a change of a few products is
// filtered row by row as the table's model reports it.
class InventoryFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class Filter { format, manufacturer, architecture, status };

    // Over `rows`, the active products; `query` is the search text, which the root view keeps.
    InventoryFilterModel(PluginTableModel& rows, Binding<QString> query, QObject* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    QString filter(Filter filter) const;
    void setFilter(Filter filter, const QString& value);
    bool hasActiveFilters() const;
    // Empties the search (the root view's text too), then sets every menu back to "All".
    void clearFilters();

    // "All", then the values of that facet among the active products, sorted.
    QStringList options(Filter filter) const { return m_options[static_cast<std::size_t>(filter)]; }
    const PluginList::ActiveFacets& facets() const { return m_facets; }
    // Moves the counts by a change of the whole product list; one that names no products is
    // counted afresh.
    void followFacets(const PluginListChange& change);

    QString shownCountText() const;
    // The rows of the table's model that are shown and whose products have one of `ids`, in order;
    // at most `most` of them.
    std::vector<int> shownRowsAmong(const QSet<QUuid>& ids, std::size_t most = SIZE_MAX) const;

Q_SIGNALS:
    // The search or a menu changed, and the rows were filtered again.
    void choiceChanged();
    // An option of that menu came or went.
    void optionsChanged(InventoryFilterModel::Filter filter);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void refilter();
    bool passesMenus(const Plugin& plugin) const;
    // Folded name and manufacturer of every row, made on the first search after a change.
    const std::vector<QString>& searchKeys() const;
    void updateOptions(std::uint8_t moved);

    PluginTableModel& m_rows;
    Binding<QString> m_query;
    // The search text as the search compares it; empty while there is none.
    QString m_needle;
    std::array<QString, 4> m_choices;
    PluginList::ActiveFacets m_facets;
    std::array<QStringList, 4> m_options;
    // The products the keys were folded for; texts folded before are folded alike now, so only new
    // texts go through the locale's folding.
    mutable PluginList m_keysFor;
    mutable std::vector<QString> m_keys;
    mutable QHash<QString, QString> m_folded;
};

} // namespace quorvane
