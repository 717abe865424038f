#pragma once

#include "Model/HistoryItem.h"
#include "Model/PermanentQuarantineRule.h"
#include "Model/PluginList.h"
#include "Model/ScanReconciliationSummary.h"
#include "Model/TrashedBundleRecord.h"
#include "Planning/FormatCleanupRunRecord.h"
#include "Planning/InventoryRevisionToken.h"
#include "Support/PlainText.h"
#include "Support/Timestamp.h"

#include <QStringList>

#include <optional>
#include <unordered_set>
#include <vector>

namespace quorvane {

// The inventory the store holds and saves, in declaration order of its state file, with the revision
// that a plan made against it names.
struct InventoryState {
    using KeySet = std::unordered_set<QString, PlainHash, PlainEqualTo>;

    // The inventory is never changed in place: a change makes a new list that shares the products it
    // did not touch, so that the writer and the screens can hold the one they were given.
    PluginList plugins;
    std::optional<Timestamp> lastScanDate;
    QStringList inaccessibleLocations;
    // Newest first.
    std::vector<HistoryItem> history;
    std::optional<ScanReconciliationSummary> lastReconciliation;
    KeySet protectedKeys;
    std::vector<TrashedBundleRecord> trashedBundles;
    std::vector<FormatCleanupRunRecord> formatCleanupRuns;
    std::vector<PermanentQuarantineRule> permanentQuarantineRules;
    InventoryRevisionToken revision;
};

} // namespace quorvane
