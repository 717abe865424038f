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
// several chunks tells its total once) sets `successToldByCaller`; one whose earlier transactions of
// the same run moved files (a later chunk or phase) sets `continuesRun`, so that a journal that cannot
// be written says that the rest of the run was not begun, not that no file moved.
struct BundleTransaction {
    std::vector<PluginBundleSelection> selections;
    std::optional<InventoryRevisionToken> expectedRevision = {};
    std::optional<QUuid> presetRunID = {};
    bool successToldByCaller = false;
    bool continuesRun = false;
};

} // namespace quorvane
