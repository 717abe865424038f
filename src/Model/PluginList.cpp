/*
 * Holds an immutable, shared list of products. Each product sits behind a pointer to const, beside
 * a parallel vector of Lookup entries (id, protection-key hash, protection level, place bits) and
 * counts computed at construction. Derived lists such as activeOnly() and subset() reuse those
 * pointers and lookups instead of recomputing them. Facets of the active products are computed
 * lazily, once, and ActiveFacets::follow updates such counts from only the changed ids.
 * PluginListEdit works copy-on-write: it copies a product on its first change and records the ids
 * it touched. list() then recomputes the lookups of the products the edit owns and builds a new
 * list.
 */
#include "Model/PluginList.h"

#include "Model/BundlePlaces.h"
#include "Model/Identity.h"
#include "Support/FreedOffThread.h"
#include "Support/TuningConstants.h"

#include <algorithm>

namespace quorvane {

PluginList::PluginList() {
    // Every default-constructed list shares this one empty Data.
    static const auto empty = std::make_shared<const Data>();
    m_data = empty;
}

PluginList::PluginList(std::vector<Plugin> plugins) {
    std::vector<Item> items;
    items.reserve(plugins.size());
    for (Plugin& plugin : plugins)
        items.push_back(std::make_shared<const Plugin>(std::move(plugin)));
    *this = PluginList(std::move(items));
}

PluginList::PluginList(std::initializer_list<Plugin> plugins) : PluginList(std::vector<Plugin>(plugins)) {}

PluginList::Lookup PluginList::lookupOf(const Plugin& plugin) {
    // Precomputed per product, so lookups by id, protection key and place bits need not read the
    // product again.
    return {plugin.id,
            withProductProtectionKey(plugin.manufacturer, plugin.name,
                                     [](const QString& key) { return plainHash(key); }),
            static_cast<std::int8_t>(plugin.protectionLevel()), placeNameBits(plugin)};
}

PluginList::PluginList(std::vector<Item> items) {
    std::vector<Lookup> lookups;
    lookups.reserve(items.size());
    for (const Item& item : items)
        lookups.push_back(lookupOf(*item));
    *this = PluginList(std::move(items), std::move(lookups));
}

PluginList::PluginList(std::vector<Item> items, std::vector<Lookup> lookups) {
    Counts counts;
    for (const Item& item : items) {
        counts.active += isActiveProduct(*item) ? 1 : 0;
        // Counts by the product flag alone, not by records.
        counts.protectedProducts += item->isProtected ? 1 : 0;
        counts.quarantinedBundles += item->quarantinedRecordCount();
    }
    // The largeListProducts threshold decides the flag passed to shareFreedOffThread.
    const bool large = items.size() >= largeListProducts;
    m_data = shareFreedOffThread(
        Data{std::move(items), std::move(lookups), counts, std::make_unique<std::once_flag>(), nullptr},
        large);
}

PluginList PluginList::activeOnly() const {
    // When every product is active, the same shared data is returned and nothing is copied.
    if (counts().active == static_cast<qsizetype>(size()))
        return *this;
    std::vector<Item> kept;
    std::vector<Lookup> keptLookups;
    kept.reserve(static_cast<std::size_t>(counts().active));
    keptLookups.reserve(static_cast<std::size_t>(counts().active));
    // Keeps the list order and reuses each kept product's lookup as it is.
    for (std::size_t index = 0; index < size(); ++index) {
        if (isActiveProduct(*items()[index])) {
            kept.push_back(items()[index]);
            keptLookups.push_back(m_data->lookups[index]);
        }
    }
    return PluginList(std::move(kept), std::move(keptLookups));
}

// Each index must be in range. Indices are taken in the given order, and a repeated index repeats
// its product.
PluginList PluginList::subset(const std::vector<std::size_t>& indices) const {
    std::vector<Item> kept;
    std::vector<Lookup> keptLookups;
    kept.reserve(indices.size());
    keptLookups.reserve(indices.size());
    for (const std::size_t index : indices) {
        kept.push_back(items()[index]);
        keptLookups.push_back(m_data->lookups[index]);
    }
    return PluginList(std::move(kept), std::move(keptLookups));
}

bool PluginList::isQuarantinedAt(std::size_t index) const {
    return isQuarantinedProduct(*items()[index]);
}

std::uint64_t PluginList::placeNameBitsAt(std::size_t index) const {
    return m_data->lookups[index].placeNames;
}

// `times` is +1 to count a product in and -1 to take it out. Example: a value at 1 taken out
// reaches 0, so it is reported and erased. A new value counted in reaches 1, equal to `times`, so
// it is reported too.
std::uint8_t PluginList::ActiveFacets::count(const Plugin& plugin, int times) {
    std::uint8_t moved = 0;
    const auto add = [&](QHash<QString, int>& counts, const QString& value, Facet facet) {
        auto found = counts.find(value);
        if (found == counts.end())
            found = counts.insert(value, 0);
        *found += times;
        // A value that came or went changes its facet's list of values.
        if (*found == times || *found == 0)
            moved |= facet;
        if (*found == 0)
            counts.erase(found);
    };
    for (const QString& listed : plugin.formats)
        add(formats, listed, Facet::format);
    add(manufacturers, plugin.manufacturer, Facet::manufacturer);
    add(architectures, plugin.architecture, Facet::architecture);
    add(statuses, rawValue(plugin.status), Facet::status);
    // Tallies products with two or more formats; this never sets a facet bit.
    multipleFormats += plugin.formats.size() >= 2 ? times : 0;
    return moved;
}

std::uint8_t PluginList::ActiveFacets::follow(const PluginList& previous, const PluginList& current,
                                              const QSet<QUuid>& changedIDs) {
    std::uint8_t moved = 0;
    // Only products that are active in that list and whose ids changed are counted. Example: a
    // changed product that stays "AU" goes 1 to 2 to 1 and is not reported.
    const auto countChanged = [&](const PluginList& list, int times) {
        for (std::size_t index = 0; index < list.size(); ++index) {
            if (isActiveProduct(list[index]) && changedIDs.contains(list.idAt(index)))
                moved |= count(list[index], times);
        }
    };
    // Counted in first, then taken away: a value a changed product keeps never drops to none on
    // the way, so only values that really came or went are reported.
    countChanged(current, 1);
    countChanged(previous, -1);
    return moved;
}

const PluginList::ActiveFacets& PluginList::activeFacets() const {
    // The first call computes the facets. std::call_once makes concurrent first calls wait for
    // that one computation.
    std::call_once(*m_data->facetsOnce, [&] {
        auto facets = std::make_unique<ActiveFacets>();
        for (std::size_t index = 0; index < size(); ++index) {
            if (isActiveProduct((*this)[index]))
                facets->count((*this)[index]);
        }
        m_data->facets = std::move(facets);
    });
    return *m_data->facets;
}

std::optional<std::size_t> PluginList::indexOf(const QUuid& id) const {
    const std::vector<Lookup>& lookups = m_data->lookups;
    // A linear search that returns the first product with this id.
    const auto found = std::ranges::find(lookups, id, &Lookup::id);
    if (found == lookups.end())
        return std::nullopt;
    return std::size_t(found - lookups.begin());
}

std::vector<Plugin> PluginList::toVector() const {
    return {begin(), end()};
}

bool operator==(const PluginList& a, const PluginList& b) {
    // The same shared data is equal at once. Otherwise, items match pairwise by pointer or else
    // memberwise.
    return a.isSameList(b) || std::ranges::equal(a.items(), b.items(), [](const auto& x, const auto& y) {
               return x == y || *x == *y;
           });
}

bool operator==(const PluginList& a, const std::vector<Plugin>& b) {
    return std::ranges::equal(a, b);
}

// Starts out sharing every product of `from`, with none owned by the edit.
PluginListEdit::PluginListEdit(const PluginList& from)
    : m_from(from), m_items(from.items()), m_lookups(from.m_data->lookups), m_owned(m_items.size(), false) {}

Plugin& PluginListEdit::change(std::size_t index) {
    m_changedAny = true;
    // The first change copies the product; later changes reuse that copy.
    if (!m_owned[index]) {
        m_items[index] = std::make_shared<Plugin>(*m_items[index]);
        m_owned[index] = true;
    }
    // Made here as a writable product, shared with no one until list().
    Plugin& plugin = const_cast<Plugin&>(*m_items[index]);
    m_changedIDs.insert(plugin.id);
    return plugin;
}

void PluginListEdit::replace(std::size_t index, Plugin plugin) {
    m_changedAny = true;
    // Both the old and the new id are recorded, so whatever follows changedIDs sees both products.
    m_changedIDs.insert(m_items[index]->id);
    m_changedIDs.insert(plugin.id);
    m_items[index] = std::make_shared<Plugin>(std::move(plugin));
    m_owned[index] = true;
}

void PluginListEdit::erase(std::size_t index) {
    m_changedAny = true;
    m_changedIDs.insert(m_items[index]->id);
    // The three vectors are erased at the same index, so they stay parallel.
    m_items.erase(m_items.begin() + std::ptrdiff_t(index));
    m_lookups.erase(m_lookups.begin() + std::ptrdiff_t(index));
    m_owned.erase(m_owned.begin() + std::ptrdiff_t(index));
}

void PluginListEdit::push_back(Plugin plugin) {
    m_changedAny = true;
    m_changedIDs.insert(plugin.id);
    m_items.push_back(std::make_shared<Plugin>(std::move(plugin)));
    // A placeholder lookup; since the product is owned, list() recomputes it.
    m_lookups.emplace_back();
    m_owned.push_back(true);
}

void PluginListEdit::materializeBundleRecords() {
    for (std::size_t index = 0; index < m_items.size(); ++index) {
        const Plugin& plugin = *m_items[index];
        // Only products that Plugin::materializeBundleRecords would actually change are copied.
        if (!plugin.bundles && plugin.status != PluginStatus::hostedByShell && plugin.formats.size() == 1)
            change(index).materializeBundleRecords();
    }
}

std::vector<std::size_t> PluginListEdit::indicesUnderProtectionKeys(const ProductKeySet& keys) const {
    std::vector<std::size_t> indices;
    if (keys.empty())
        return indices;
    // Hashes filter candidates cheaply, and under() then checks the real key, so a hash collision
    // adds nothing wrong.
    std::unordered_set<std::size_t> hashes;
    for (const QString& key : keys)
        hashes.insert(keys.hash_function()(key));
    const auto under = [&keys](const Plugin& plugin) {
        return withProductProtectionKey(plugin.manufacturer, plugin.name,
                                        [&keys](const QString& key) { return keys.contains(key); });
    };
    for (std::size_t index = 0; index < m_items.size(); ++index) {
        // A product of this edit's own may have been renamed: its key is worked out again.
        if ((m_owned[index] || hashes.contains(m_lookups[index].keyHash)) && under(*m_items[index]))
            indices.push_back(index);
    }
    return indices;
}

std::uint64_t PluginListEdit::placeNameBitsAt(std::size_t index) const {
    // An owned product may have changed since its lookup was made, so its bits are recomputed.
    return m_owned[index] ? placeNameBits(*m_items[index]) : m_lookups[index].placeNames;
}

PluginList PluginListEdit::list() {
    // An edit with no changes hands back the original list, sharing its data.
    if (!m_changedAny)
        return m_from;
    for (std::size_t index = 0; index < m_items.size(); ++index) {
        if (m_owned[index])
            m_lookups[index] = PluginList::lookupOf(*m_items[index]);
    }
    // Products now shared with the returned list stop being owned, so a later change copies them
    // again instead of writing into that list.
    m_owned.assign(m_owned.size(), false);
    // Passes copies of the vectors, so the edit stays usable after this call.
    return PluginList(m_items, m_lookups);
}

} // namespace quorvane
