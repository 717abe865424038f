/*
 * Filters the table model's rows by a search and four menu choices, and keeps the options of those
 * menus. A change of choice goes through setQuery, setFilter or clearFilters into refilter, which
 * resets the shown rows and then emits choiceChanged. During a refilter, filterAcceptsRow checks
 * the menus first and only then matches the folded search text against name and manufacturer keys
 * that searchKeys caches for the current product list. followFacets moves the per-facet value
 * counts, and updateOptions rebuilds the option lists it marks, emitting optionsChanged only for
 * lists that actually differ.
 */
#include "Views/Screens/Inventory/InventoryFilterModel.h"

#include "Support/LocaleText.h"
#include "Support/PlainText.h"
#include "Views/Kit/PluginTableModel.h"

#include <QSignalBlocker>

#include <algorithm>

namespace quorvane {

namespace {

// Serves both as every menu's first option and as the choice that puts no limit on that facet;
// passesMenus, hasActiveFilters and clearFilters all compare against it.
const QString all = QStringLiteral("All");

} // namespace

InventoryFilterModel::InventoryFilterModel(PluginTableModel& rows, Binding<QString> query, QObject* parent)
    : QSortFilterProxyModel(parent), m_rows(rows), m_query(std::move(query)) {
    // Every menu starts on "All" with "All" as its only option until followFacets supplies counts.
    m_choices.fill(all);
    m_options.fill({all});
    // The needle is derived from the bound search before setSourceModel, so a search the root view
    // already holds applies to the first filtering.
    const QString search = this->query();
    m_needle = search.isEmpty() ? QString() : caseInsensitiveSearchKey(search);
    setSourceModel(&m_rows);
}

QString InventoryFilterModel::query() const {
    // Without a getter the search reads as empty.
    return m_query.get ? m_query.get() : QString();
}

void InventoryFilterModel::setQuery(const QString& query) {
    // An equal text returns early, so writing back the same text (as refreshFilters does) neither
    // touches the binding nor filters again.
    if (query == this->query())
        return;
    if (m_query.set)
        m_query.set(query);
    // The needle must be set before refilter, because filterAcceptsRow reads it; it follows the
    // new text even when the binding has no setter.
    m_needle = query.isEmpty() ? QString() : caseInsensitiveSearchKey(query);
    refilter();
}

QString InventoryFilterModel::filter(Filter filter) const {
    return m_choices[static_cast<std::size_t>(filter)];
}

// The value is not checked against the options: a value no product has lets no row through until
// the menu goes back to "All".
void InventoryFilterModel::setFilter(Filter filter, const QString& value) {
    QString& choice = m_choices[static_cast<std::size_t>(filter)];
    if (value == choice)
        return;
    choice = value;
    refilter();
}

bool InventoryFilterModel::hasActiveFilters() const {
    // Active means a non-empty search or any menu away from "All"; the screen shows its Clear
    // Filters button by this.
    return !query().isEmpty() ||
           std::ranges::any_of(m_choices, [](const QString& choice) { return choice != all; });
}

void InventoryFilterModel::clearFilters() {
    // With nothing active it returns before any reset, so no choiceChanged fires.
    if (!hasActiveFilters())
        return;
    // The binding is emptied directly rather than through setQuery, so all the changes cost a
    // single refilter.
    if (m_query.set)
        m_query.set(QString());
    m_needle.clear();
    m_choices.fill(all);
    refilter();
}

void InventoryFilterModel::refilter() {
    // Re-filtered as a reset of the rows shown: dropping and inserting each run of rows that left or
    // came back costs far more on a large inventory, and so does a layout change, which has the
    // table's row header look at every row.
    beginResetModel();
    {
        // Signals of this model are blocked while invalidate runs inside the reset, so views hear
        // only the reset and not row or layout signals from within it.
        const QSignalBlocker quiet(this);
        invalidate();
    }
    endResetModel();
    // Emitted after endResetModel, so listeners already see the new row count.
    Q_EMIT choiceChanged();
}

bool InventoryFilterModel::passesMenus(const Plugin& plugin) const {
    // Format passes if any of the product's formats matches; the other three compare one field
    // each, and status compares its raw text.
    const auto& [format, manufacturer, architecture, status] = m_choices;
    if (format != all && std::ranges::none_of(plugin.formats, [&](const QString& listed) {
            return plainEqual(listed, format);
        }))
        return false;
    if (manufacturer != all && !plainEqual(plugin.manufacturer, manufacturer))
        return false;
    if (architecture != all && !plainEqual(plugin.architecture, architecture))
        return false;
    return status == all || plainEqual(rawValue(plugin.status), status);
}

const std::vector<QString>& InventoryFilterModel::searchKeys() const {
    const PluginList& plugins = m_rows.plugins();
    // The cache holds while it was made for the same list and has two keys per product; otherwise
    // every key is made again.
    if (m_keysFor.isSameList(plugins) && m_keys.size() == plugins.size() * 2)
        return m_keys;
    QHash<QString, QString> folded;
    folded.reserve(static_cast<qsizetype>(plugins.size()) * 2);
    std::vector<QString> keys;
    keys.reserve(plugins.size() * 2);
    // A text is folded once per rebuild: first from this rebuild's map, so a shared manufacturer
    // costs one lookup, then from the previous rebuild's map, and only a new text goes through
    // caseInsensitiveSearchKey.
    const auto key = [&](const QString& text) {
        if (const auto found = folded.constFind(text); found != folded.cend())
            return *found;
        const auto earlier = m_folded.constFind(text);
        const QString made = earlier != m_folded.cend() ? *earlier : caseInsensitiveSearchKey(text);
        folded.insert(text, made);
        return made;
    };
    // Keys are laid out in pairs: row i's name key sits at 2i and its manufacturer key at 2i+1, so
    // row 3 uses keys 6 and 7.
    for (const Plugin& plugin : plugins) {
        keys.push_back(key(plugin.name));
        keys.push_back(key(plugin.manufacturer));
    }
    // The map is replaced by this rebuild's map, so it holds only the texts of the current list
    // and does not grow with products that are gone.
    m_folded = std::move(folded);
    m_keys = std::move(keys);
    m_keysFor = plugins;
    return m_keys;
}

bool InventoryFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // The table is flat, so any row with a valid parent is refused.
    if (sourceParent.isValid())
        return false;
    const Plugin& plugin = m_rows.pluginAt(sourceRow);
    if (!passesMenus(plugin))
        return false;
    if (m_needle.isEmpty())
        return true;
    const std::vector<QString>& keys = searchKeys();
    const auto at = static_cast<std::size_t>(sourceRow);
    // A row the table's model has not reached yet while it follows a change is folded on its own.
    if (at >= m_keysFor.size() || &m_keysFor[at] != &plugin)
        return caseInsensitiveSearchKey(plugin.name).contains(m_needle) ||
               caseInsensitiveSearchKey(plugin.manufacturer).contains(m_needle);
    return keys[at * 2].contains(m_needle) || keys[at * 2 + 1].contains(m_needle);
}

void InventoryFilterModel::followFacets(const PluginListChange& change) {
    // With the changed products named, follow moves the counts and returns a bit for each menu
    // whose counts moved.
    if (change.changedIDs) {
        updateOptions(m_facets.follow(change.previous, change.current, *change.changedIDs));
        return;
    }
    // Kept with the list (a scan's merge works them out on its worker).
    m_facets = change.current.activeFacets();
    // 0xf sets all four bits, so every menu is rebuilt from the fresh counts.
    updateOptions(0xf);
}

void InventoryFilterModel::updateOptions(std::uint8_t moved) {
    // Bit i of `moved` selects entry i here, in the order of Filter: for example, 0b0101 rebuilds
    // format and architecture.
    const QHash<QString, int>* counts[] = {&m_facets.formats, &m_facets.manufacturers,
                                           &m_facets.architectures, &m_facets.statuses};
    for (std::size_t which = 0; which < m_options.size(); ++which) {
        if (!(moved & (1 << which)))
            continue;
        // Only the distinct texts are sorted and compared.
        QStringList distinct = counts[which]->keys();
        std::ranges::sort(distinct, plainLess);
        // After sorting, unique collapses texts that plainEqual treats as the same, keeping the
        // first of each run.
        distinct.erase(std::unique(distinct.begin(), distinct.end(), plainEqual), distinct.end());
        QStringList options = QStringList{all} + distinct;
        if (options == m_options[which])
            continue;
        m_options[which] = std::move(options);
        Q_EMIT optionsChanged(static_cast<Filter>(which));
    }
}

QString InventoryFilterModel::shownCountText() const {
    // The shown rows over all rows of the table's model, e.g. "12 of 40 active plugins shown".
    return QStringLiteral("%1 of %2 active plugins shown").arg(rowCount()).arg(m_rows.rowCount());
}

// Walks the products in source order and stops once `most` rows are found. A row counts when its
// id is in `ids` and it maps to a valid proxy index, that is, it passes the filters. The numbers
// returned are source rows.
std::vector<int> InventoryFilterModel::shownRowsAmong(const QSet<QUuid>& ids, std::size_t most) const {
    std::vector<int> rows;
    if (ids.isEmpty())
        return rows;
    const PluginList& plugins = m_rows.plugins();
    for (std::size_t index = 0; index < plugins.size() && rows.size() < most; ++index) {
        const int row = static_cast<int>(index);
        if (ids.contains(plugins.idAt(index)) && mapFromSource(m_rows.index(row, 0)).isValid())
            rows.push_back(row);
    }
    return rows;
}

} // namespace quorvane
