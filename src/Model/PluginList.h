#pragma once

#include "Model/Plugin.h"
#include "Support/PlainText.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

namespace quorvane {

using ProductKeySet = std::unordered_set<QString, PlainHash, PlainEqualTo>;

// An inventory that is never changed in place: a list of shared, immutable products. Copying one
// costs a reference count; a change (PluginListEdit) makes a new list that shares every product it
// did not touch, so whoever holds the old one (the writer, a screen) keeps it as it was.
class PluginList {
public:
    using Item = std::shared_ptr<const Plugin>;
    using value_type = Plugin;
    using size_type = std::size_t;

    // Iterates the products as `const Plugin&`.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = Plugin;
        using difference_type = std::ptrdiff_t;
        using pointer = const Plugin*;
        using reference = const Plugin&;

        const_iterator() = default;
        explicit const_iterator(const Item* at) : m_at(at) {}

        reference operator*() const { return **m_at; }
        pointer operator->() const { return m_at->get(); }
        reference operator[](difference_type offset) const { return *m_at[offset]; }
        const_iterator& operator++() { return ++m_at, *this; }
        const_iterator operator++(int) { return const_iterator(m_at++); }
        const_iterator& operator--() { return --m_at, *this; }
        const_iterator operator--(int) { return const_iterator(m_at--); }
        const_iterator& operator+=(difference_type offset) { return m_at += offset, *this; }
        const_iterator& operator-=(difference_type offset) { return m_at -= offset, *this; }
        friend const_iterator operator+(const_iterator it, difference_type offset) { return it += offset; }
        friend const_iterator operator+(difference_type offset, const_iterator it) { return it += offset; }
        friend const_iterator operator-(const_iterator it, difference_type offset) { return it -= offset; }
        friend difference_type operator-(const_iterator a, const_iterator b) { return a.m_at - b.m_at; }
        friend bool operator==(const_iterator a, const_iterator b) = default;
        friend auto operator<=>(const_iterator a, const_iterator b) = default;

    private:
        const Item* m_at = nullptr;
    };
    using iterator = const_iterator;

    PluginList();
    // Each product moved into a shared one of its own.
    PluginList(std::vector<Plugin> plugins);
    PluginList(std::initializer_list<Plugin> plugins);
    explicit PluginList(std::vector<Item> items);

    std::size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const Plugin& operator[](std::size_t index) const { return *items()[index]; }
    const Plugin& at(std::size_t index) const { return *items().at(index); }
    const Plugin& front() const { return *items().front(); }
    const Plugin& back() const { return *items().back(); }
    const_iterator begin() const { return const_iterator(items().data()); }
    const_iterator end() const { return const_iterator(items().data() + items().size()); }
    // The shared product at `index`, for a list built from this one.
    const Item& item(std::size_t index) const { return items()[index]; }
    const std::vector<Item>& items() const { return m_data->items; }
    const QUuid& idAt(std::size_t index) const { return m_data->lookups[index].id; }
    // Plugin::protectionLevel of the product at `index`.
    int protectionLevelAt(std::size_t index) const { return m_data->lookups[index].protectionLevel; }
    // The place of the first product with `id`.
    std::optional<std::size_t> indexOf(const QUuid& id) const;

    // A copy of every product.
    std::vector<Plugin> toVector() const;
    // The active products (isActiveProduct), in order, sharing each; this very list when every
    // product is active.
    PluginList activeOnly() const;
    // The products at `indices`, in that order, sharing each.
    PluginList subset(const std::vector<std::size_t>& indices) const;
    // isQuarantinedProduct of the product at `index`, and the number of its quarantined records.
    bool isQuarantinedAt(std::size_t index) const;
    qsizetype quarantinedBundlesAt(std::size_t index) const {
        return items()[index]->quarantinedRecordCount();
    }
    // placeNameBits of the product at `index`.
    std::uint64_t placeNameBitsAt(std::size_t index) const;
    struct Counts {
        qsizetype active = 0;
        // Products with Plugin::isProtected.
        qsizetype protectedProducts = 0;
        qsizetype quarantinedBundles = 0;
    };
    const Counts& counts() const { return m_data->counts; }
    // Among the active products: how many list each format (once per format listed), have each
    // manufacturer, architecture and status (its raw value), and how many list two formats or more.
    struct ActiveFacets {
        // One bit per facet, for what came or went.
        enum Facet : std::uint8_t { format = 1, manufacturer = 2, architecture = 4, status = 8 };

        QHash<QString, int> formats;
        QHash<QString, int> manufacturers;
        QHash<QString, int> architectures;
        QHash<QString, int> statuses;
        int multipleFormats = 0;

        // Counts `plugin` in `times` times, or takes it away when `times` is negative. Returns the
        // facets (Facet bits) that gained or lost a value.
        std::uint8_t count(const Plugin& plugin, int times = 1);
        // Follows a change from `previous` to `current` that touched only the products with
        // `changedIDs`: the active ones among them are counted in as they are now and taken away as
        // they were. Returns the facets that gained or lost a value.
        std::uint8_t follow(const PluginList& previous, const PluginList& current,
                            const QSet<QUuid>& changedIDs);

        bool operator==(const ActiveFacets&) const = default;
    };
    // Worked out once per list, by whichever thread asks first, and kept with it: a scan's merge asks
    // on its worker, so that the window's thread finds them ready.
    const ActiveFacets& activeFacets() const;

    // The very same list: no product was replaced since one was copied from the other.
    bool isSameList(const PluginList& other) const { return m_data == other.m_data; }
    // Product by product (shared products compare equal without looking inside).
    friend bool operator==(const PluginList& a, const PluginList& b);
    friend bool operator==(const PluginList& a, const std::vector<Plugin>& b);

private:
    friend class PluginListEdit;
    // What the passes over a whole list read of each product, kept beside the products in one array:
    // reading the products themselves at 20,000 takes the store benchmark's setBatchProtection from
    // 2.0-2.3x to 2.4-2.8x of its 10,000 figure (target 2.3x), and the Inventory's select all from
    // 8 ms to 13 ms (against Qt's table at 6-9 ms, target 2x). The place bits, worked out on the
    // window's thread at every transaction instead, take the actions benchmark's window-thread run for
    // quarantining one bundle at 20,000 products from 16 ms to 27 ms.
    struct Lookup {
        QUuid id;
        // The hash of the product's protection key.
        std::size_t keyHash = 0;
        std::int8_t protectionLevel = 0;
        // placeNameBits of the product.
        std::uint64_t placeNames = 0;
    };
    struct Data {
        std::vector<Item> items;
        std::vector<Lookup> lookups;
        Counts counts;
        // activeFacets(), once asked.
        std::unique_ptr<std::once_flag> facetsOnce = std::make_unique<std::once_flag>();
        mutable std::unique_ptr<ActiveFacets> facets;
    };
    static Lookup lookupOf(const Plugin& plugin);
    PluginList(std::vector<Item> items, std::vector<Lookup> lookups);

    std::shared_ptr<const Data> m_data;
};

// A change being made to a PluginList: reads see the change so far, change(index) gives a product
// of its own to write to (copied from the shared one the first time), and list() makes the new list.
// Every product written, added or removed is remembered by id.
class PluginListEdit {
public:
    explicit PluginListEdit(const PluginList& from);
    // A copy would share the products this edit owns and writes in place.
    PluginListEdit(const PluginListEdit&) = delete;
    PluginListEdit& operator=(const PluginListEdit&) = delete;
    PluginListEdit(PluginListEdit&&) = default;
    PluginListEdit& operator=(PluginListEdit&&) = default;

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const Plugin& operator[](std::size_t index) const { return *m_items[index]; }
    PluginList::const_iterator begin() const { return PluginList::const_iterator(m_items.data()); }
    PluginList::const_iterator end() const {
        return PluginList::const_iterator(m_items.data() + m_items.size());
    }

    Plugin& change(std::size_t index);
    void replace(std::size_t index, Plugin plugin);
    void erase(std::size_t index);
    void push_back(Plugin plugin);
    // Stores the synthesised record of every single-format product without records.
    void materializeBundleRecords();

    // The positions of the products whose protection key is one of `keys`, in order.
    std::vector<std::size_t> indicesUnderProtectionKeys(const ProductKeySet& keys) const;
    // As the list's, for the product at `index` as it is now.
    qsizetype quarantinedBundlesAt(std::size_t index) const {
        return m_items[index]->quarantinedRecordCount();
    }
    std::uint64_t placeNameBitsAt(std::size_t index) const;

    bool changedAny() const { return m_changedAny; }
    const QSet<QUuid>& changedIDs() const { return m_changedIDs; }
    // The list as changed; the list edited from when nothing was. The products it holds are shared
    // from then on: a later change of this edit copies them again.
    PluginList list();

private:
    PluginList m_from;
    std::vector<PluginList::Item> m_items;
    // The lookup of every product not owned; an owned product's may be out of date.
    std::vector<PluginList::Lookup> m_lookups;
    // One flag per product: it is this edit's own, written in place from now on.
    std::vector<bool> m_owned;
    QSet<QUuid> m_changedIDs;
    bool m_changedAny = false;
};

// A change of a published product list: the list before and after it, and the ids of the products
// it replaced, added or removed; none when it may have changed any of them (a load, a scan).
struct PluginListChange {
    PluginList previous;
    PluginList current;
    std::optional<QSet<QUuid>> changedIDs;
};

// Lower-cased standardised `path` of every active record of every product (no format prefix).
// Hashed and compared as plain text.
std::unordered_set<QString, PlainHash, PlainEqualTo> activeBundlePaths(const PluginList& plugins);

} // namespace quorvane
