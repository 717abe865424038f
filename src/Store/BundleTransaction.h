#pragma once

#include "Model/PluginBundleSelection.h"
#include "Planning/InventoryRevisionToken.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace quorvane {

// The bundles a quarantine, restore or Trash move is begun with (TransactionJournals::begin): the
// plan is made against the inventory as it is, and refused when it is no longer at
// `expectedRevision`; `presetRunID` links a quarantine to the cleanup preset run it is a chunk of,
// whose bundles it must all be. A caller that tells the success in its own words (a restore of
// several chunks tells its total once) sets `successToldByCaller`.
struct BundleTransaction {
    std::vector<PluginBundleSelection> selections;
    std::optional<InventoryRevisionToken> expectedRevision = {};
    std::optional<QUuid> presetRunID = {};
    bool successToldByCaller = false;
};

} // namespace quorvane
