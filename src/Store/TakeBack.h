#pragma once

#include "Model/PluginList.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <vector>

// Taking back one change of the inventory after its write failed, when other changes may have come
// since: each element the change touched goes back to how it was only where it is still as the change
// left it, so that nothing made meanwhile is lost.

namespace quorvane {

// `current` with the change from `before` to `after` taken back, product by product: a product the
// change replaced or added and that `current` still holds as the change left it goes back to how it
// was (or goes, when the change added it); one the change removed and that `current` no longer holds
// comes back at its old place. `current` itself when there is nothing to take back. The ids of the
// products taken back are added to `taken`, when given.
PluginList takingBack(const PluginList& current, const PluginList& before, const PluginList& after,
                      QSet<QUuid>* taken = nullptr);

// The same for records with an `id` that are compared whole (history lines, Trash records), each
// taken back only when `accepts` it too.
template <class Record, class Accept>
std::vector<Record> takingBack(const std::vector<Record>& current, const std::vector<Record>& before,
                               const std::vector<Record>& after, QSet<QUuid>* taken, Accept accepts) {
    QHash<QUuid, const Record*> was;
    QHash<QUuid, const Record*> left;
    for (const Record& record : before)
        was.insert(record.id, &record);
    for (const Record& record : after)
        left.insert(record.id, &record);
    std::vector<Record> result;
    result.reserve(current.size());
    QSet<QUuid> present;
    for (const Record& record : current) {
        present.insert(record.id);
        const Record* changed = left.value(record.id);
        const Record* old = was.value(record.id);
        const bool ours = changed && *changed == record && !(old && *old == record);
        if (!ours || !accepts(record)) {
            result.push_back(record);
            continue;
        }
        if (taken)
            taken->insert(record.id);
        if (old)
            result.push_back(*old);
    }
    for (std::size_t index = 0; index < before.size(); ++index) {
        const Record& record = before[index];
        if (left.contains(record.id) || present.contains(record.id) || !accepts(record))
            continue;
        if (taken)
            taken->insert(record.id);
        result.insert(result.begin() + qsizetype(std::min(index, result.size())), record);
    }
    return result;
}

template <class Record>
std::vector<Record> takingBack(const std::vector<Record>& current, const std::vector<Record>& before,
                               const std::vector<Record>& after) {
    return takingBack(current, before, after, nullptr, [](const Record&) { return true; });
}

} // namespace quorvane
