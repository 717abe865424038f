#pragma once

// Where the bundles of an inventory's records are now, and a look-up of paths by the record key
// (which folds case and Unicode form).

#include "Model/BundlePlaces.h"
#include "Model/Identity.h"
#include "Model/Plugin.h"
#include "Planning/PlannerRecords.h"
#include "Support/PlainText.h"

#include <QString>

#include <unordered_map>
#include <utility>

namespace quorvane {

// Calls visit(index, record) for each of plannerRecords(plugin), without copying the stored ones.
template <class Visit>
void forEachPlannerRecord(const Plugin& plugin, Visit visit) {
    if (plugin.bundles && !plugin.bundles->empty()) {
        for (std::size_t index = 0; index < plugin.bundles->size(); ++index)
            visit(index, (*plugin.bundles)[index]);
        return;
    }
    for (const PluginBundleRecord& record : plannerRecords(plugin))
        visit(0, record);
}

// Paths filed under their record key, found again by the place of a record.
template <class Value>
class PlaceKeys {
public:
    Value& operator[](const QString& path) { return m_byKey[pathKey(path)]; }

    const Value* find(const QString& place) const {
        const auto found = m_byKey.find(pathKey(place));
        return found == m_byKey.end() ? nullptr : &found->second;
    }
    Value* find(const QString& place) { return const_cast<Value*>(std::as_const(*this).find(place)); }

private:
    std::unordered_map<QString, Value, PlainHash, PlainEqualTo> m_byKey;
};

} // namespace quorvane
