#pragma once

#include "Model/Plugin.h"
#include "Model/PluginList.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace quorvane {

struct PluginTableColumn {
    QString title;
    int minimumWidth = 0;
    int idealWidth = 0;
    // A figure, never cut: its least width holds the widest a scan writes.
    bool isFigure = false;
};

// The six columns both plugin tables show, in order.
const std::vector<PluginTableColumn>& pluginTableColumns();

// The rows of a plugin table: one per product, in the order given; nothing is sorted or filtered
// here (a table that shows some of them filters through a proxy).
class PluginTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        pluginColumn,
        manufacturerColumn,
        formatColumn,
        architectureColumn,
        sizeColumn,
        statusColumn
    };
    enum Role { pluginIdRole = Qt::UserRole + 1, statusRole };

    explicit PluginTableModel(QObject* parent = nullptr);

    // Every row made again.
    void setPlugins(PluginList plugins);
    // Moves to `plugins`, where only the products with `changedIDs` differ from the rows: their rows
    // are updated, inserted or removed, and every other row stays (with its selection and the
    // current row). Without ids, or when other rows differ, every row is made again.
    void follow(PluginList plugins, const std::optional<QSet<QUuid>>& changedIDs);
    const PluginList& plugins() const { return m_plugins; }
    const Plugin& pluginAt(int row) const;
    // The first product with that id, walking from the first row.
    std::optional<Plugin> firstPlugin(const QUuid& id) const;
    // The first row whose product has that id, or -1.
    int firstRow(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // What follow() does to each row, in order; false when the lists do not line up so.
    enum class Step : char { keep, update, remove, insert };
    bool stepsTo(const PluginList& plugins, const QSet<QUuid>& changedIDs, std::vector<Step>& steps) const;
    void walk(PluginList plugins, const std::vector<Step>& steps);

    PluginList m_plugins;
    // While follow() walks to m_plugins: the rows before m_walked are read from it, the rest from
    // m_left, the products of the old list not walked yet.
    PluginList m_left;
    std::size_t m_leftFrom = 0;
    int m_walked = 0;
    bool m_walking = false;
};

} // namespace quorvane
