/*
 * Serves the rows of a plugin table from a PluginList, one row per product, with the six fixed
 * columns of pluginTableColumns(). setPlugins resets every row, while follow first asks stepsTo to
 * line the old and new lists up into keep, update, remove and insert steps; only when that
 * succeeds does walk turn the steps into row removals and insertions, so untouched rows keep their
 * selection. During walk, rowCount and pluginAt read the new list for rows already walked and the
 * rest of the old list for the others. The rows are therefore always consistent with the signal
 * being sent, and updated rows are announced only once the walk is over.
 */
#include "Views/Kit/PluginTableModel.h"

#include "Views/Kit/Palette.h"
#include "Views/Kit/StatusPill.h"
#include "Views/Kit/TextStyle.h"

#include <QCoreApplication>

#include <utility>

namespace quorvane {

// Built once, on the first call, so the titles are translated with whatever translator is
// installed at that moment. Each entry holds the title, minimum width and ideal width; only Size
// is marked as a figure.
const std::vector<PluginTableColumn>& pluginTableColumns() {
    static const std::vector<PluginTableColumn> columns{
        {QCoreApplication::translate("PluginTable", "Plugin"), 180, 230},
        {QCoreApplication::translate("PluginTable", "Manufacturer"), 120, 150},
        {QCoreApplication::translate("PluginTable", "Format"), 80, 110},
        {QCoreApplication::translate("PluginTable", "Architecture"), 90, 110},
        {QCoreApplication::translate("PluginTable", "Size"), 70, 80, true},
        {QCoreApplication::translate("PluginTable", "Status"), 90, 115},
    };
    return columns;
}

PluginTableModel::PluginTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void PluginTableModel::setPlugins(PluginList plugins) {
    beginResetModel();
    m_plugins = std::move(plugins);
    endResetModel();
}

void PluginTableModel::follow(PluginList plugins, const std::optional<QSet<QUuid>>& changedIDs) {
    std::vector<Step> steps;
    // stepsTo may have pushed some steps before it fails; they are dropped and every row is made
    // again.
    if (changedIDs && stepsTo(plugins, *changedIDs, steps))
        walk(std::move(plugins), steps);
    else
        setPlugins(std::move(plugins));
}

bool PluginTableModel::stepsTo(const PluginList& plugins, const QSet<QUuid>& changedIDs,
                               std::vector<Step>& steps) const {
    // Walks the rows and the products wanted side by side: a product that did not change must be in
    // both, in the same order; a changed one is updated where it stays, else removed or inserted.
    std::size_t from = 0;
    std::size_t to = 0;
    while (from < m_plugins.size() || to < plugins.size()) {
        // Example: the rows are [A,B,C], the wanted list is [A,C,D] and the changed ids are {B,D}.
        // A is shared, giving keep or update; B does not match C but changed, giving remove; C is
        // shared, giving keep; D changed, giving insert.
        if (from < m_plugins.size() && to < plugins.size() && m_plugins.idAt(from) == plugins.idAt(to)) {
            // A product shared by both lists is the same product.
            steps.push_back(m_plugins.item(from) == plugins.item(to) ? Step::keep : Step::update);
            ++from;
            ++to;
        } else if (from < m_plugins.size() && changedIDs.contains(m_plugins.idAt(from))) {
            steps.push_back(Step::remove);
            ++from;
        } else if (to < plugins.size() && changedIDs.contains(plugins.idAt(to))) {
            steps.push_back(Step::insert);
            ++to;
        } else {
            // A product that is on only one side, or out of order, but is not among the changed
            // ids: the lists cannot be reached by steps alone.
            return false;
        }
    }
    return true;
}

void PluginTableModel::walk(PluginList plugins, const std::vector<Step>& steps) {
    // m_plugins already holds the final list; m_left keeps the old one, so rows from m_walked
    // onward can still be read from it.
    m_left = std::exchange(m_plugins, std::move(plugins));
    m_leftFrom = 0;
    m_walked = 0;
    m_walking = true;
    // Each run of steps alike is one signal; the rows updated are told once the walk is over.
    std::vector<std::pair<int, int>> updated;
    for (std::size_t at = 0; at < steps.size();) {
        std::size_t end = at + 1;
        // Groups equal steps, e.g. keep, keep, remove gives one keep run of 2 and one remove run
        // of 1.
        while (end < steps.size() && steps[end] == steps[at])
            ++end;
        const int count = static_cast<int>(end - at);
        switch (steps[at]) {
        case Step::update:
            // m_walked is already the row's final index, because later steps only touch rows after
            // it, so these indexes stay valid for the dataChanged emitted after the loop.
            updated.emplace_back(m_walked, m_walked + count - 1);
            [[fallthrough]];
        case Step::keep:
            m_walked += count;
            m_leftFrom += static_cast<std::size_t>(count);
            break;
        case Step::remove:
            beginRemoveRows({}, m_walked, m_walked + count - 1);
            // Advancing m_leftFrom between begin and end makes rowCount drop by count exactly when
            // Qt expects the rows gone. With [A,B,C] to [A,C,D], after keeping A the count goes
            // from 1+3-1=3 to 1+3-2=2.
            m_leftFrom += static_cast<std::size_t>(count);
            endRemoveRows();
            break;
        case Step::insert:
            beginInsertRows({}, m_walked, m_walked + count - 1);
            // Likewise m_walked grows between begin and end, so the inserted rows read from the
            // new list.
            m_walked += count;
            endInsertRows();
            break;
        }
        at = end;
    }
    m_walking = false;
    // Rows are read only from m_plugins again, so the old list is released.
    m_left = PluginList();
    for (const auto& [first, last] : updated)
        Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
}

const Plugin& PluginTableModel::pluginAt(int row) const {
    const auto at = static_cast<std::size_t>(row);
    if (m_walking && row >= m_walked)
        return m_left[m_leftFrom + at - static_cast<std::size_t>(m_walked)];
    return m_plugins[at];
}

std::optional<Plugin> PluginTableModel::firstPlugin(const QUuid& id) const {
    const int row = firstRow(id);
    if (row < 0)
        return std::nullopt;
    return pluginAt(row);
}

int PluginTableModel::firstRow(const QUuid& id) const {
    // Searches m_plugins, which during a walk is already the new list.
    const std::optional<std::size_t> found = m_plugins.indexOf(id);
    return found ? static_cast<int>(*found) : -1;
}

int PluginTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_walking ? m_walked + static_cast<int>(m_left.size() - m_leftFrom)
                     : static_cast<int>(m_plugins.size());
}

int PluginTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(pluginTableColumns().size());
}

QVariant PluginTableModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes and any index with a parent, since the table has no child rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Plugin& plugin = pluginAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case pluginColumn:
            return plugin.name;
        case manufacturerColumn:
            return plugin.manufacturer;
        case formatColumn:
            return plugin.formats.join(QStringLiteral(", "));
        case architectureColumn:
            return plugin.architecture;
        case sizeColumn:
            return plugin.size;
        case statusColumn:
            return statusText(plugin.status);
        }
        return {};
    case Qt::ForegroundRole:
        if (index.column() == manufacturerColumn)
            return Palette::secondaryText();
        if (index.column() == statusColumn)
            return statusColor(plugin.status);
        return {};
    case Qt::FontRole:
        if (index.column() == pluginColumn)
            return systemFont(bodyPixelSize, QFont::DemiBold);
        if (index.column() == statusColumn)
            return textFont(TextStyle::caption);
        return {};
    case pluginIdRole:
        return plugin.id;
    case statusRole:
        return static_cast<int>(plugin.status);
    }
    return {};
}

QVariant PluginTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display titles; vertical headers and other roles get an empty QVariant.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(pluginTableColumns().size()))
        return {};
    return pluginTableColumns()[static_cast<size_t>(section)].title;
}

} // namespace quorvane
