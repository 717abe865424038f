/*
 * Takes one change of the product list back. Before and after are indexed by id, and current is
 * walked keeping each product unless it is still the very item the change left and differs from
 * before. Products the change removed and current lacks are then put back near their old index.
 */
#include "Store/TakeBack.h"

namespace quorvane {

PluginList takingBack(const PluginList& current, const PluginList& before, const PluginList& after,
                      QSet<QUuid>* taken) {
    // When current is still the very list the change produced and no ids are wanted, before is the
    // answer whole, with no walk needed.
    if (current.isSameList(after) && !taken)
        return before;
    QHash<QUuid, PluginList::Item> was;
    QHash<QUuid, PluginList::Item> left;
    for (const PluginList::Item& item : before.items())
        was.insert(item->id, item);
    for (const PluginList::Item& item : after.items())
        left.insert(item->id, item);
    bool changed = false;
    std::vector<PluginList::Item> items;
    items.reserve(current.size());
    QSet<QUuid> present;
    for (const PluginList::Item& item : current.items()) {
        present.insert(item->id);
        // Shared products compare by address: one changed since is a product of its own.
        const PluginList::Item old = was.value(item->id);
        // Items compare as shared handles, so a product edited since, or one the change did not
        // touch, stays as current has it.
        if (left.value(item->id) != item || old == item) {
            items.push_back(item);
            continue;
        }
        changed = true;
        if (taken)
            taken->insert(item->id);
        // A product the change added has no earlier item, so it is dropped.
        if (old)
            items.push_back(old);
    }
    for (std::size_t index = 0; index < before.size(); ++index) {
        const PluginList::Item& item = before.item(index);
        if (left.contains(item->id) || present.contains(item->id))
            continue;
        if (taken)
            taken->insert(item->id);
        // The old index is clamped to the list's end: a product at index 5 put back into 3 items
        // is appended.
        items.insert(items.begin() + qsizetype(std::min(index, items.size())), item);
        changed = true;
    }
    // With nothing taken back, current itself comes back rather than a rebuilt copy.
    return changed ? PluginList(std::move(items)) : current;
}

} // namespace quorvane
