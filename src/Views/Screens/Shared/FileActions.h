#pragma once

#include "HelperClient/PluginManagementService.h"
#include "Model/PluginBundleSelection.h"
#include "Model/PluginList.h"
#include "Shared/PrivilegedKinds.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace quorvane {

class PluginInventoryStore;
class TransactionJournals;

// Calls `onChange` whenever something besides the inventory changes what decides a file action's
// blocking reasons: the helper service's status, whether the helper answers, whether a request is
// in flight, whether a journal is still to settle, and whether a scan runs. Every screen with file
// actions follows these, so a transaction another screen started, or a scan, leaves none of them
// stale.
void connectTransactionReadiness(const PluginInventoryStore& store, const TransactionJournals& journals,
                                 const PluginManagementService& service, const QObject* context,
                                 const std::function<void()>& onChange);

// The bundles a confirmation named, under the products that hold them now. A scan gives the
// products it finds new ids; a bundle whose product no longer holds it is followed, by its record
// key, to the one product that does. One that no product holds, or more than one, is left as named,
// for the planner to refuse with its reason: the bundles acted on are always the ones named.
std::vector<PluginBundleSelection> selectionsHeldNow(std::vector<PluginBundleSelection> named,
                                                     const PluginList& plugins);

// Runs a confirmed file action of `kind` on the bundles the confirmation named, where
// selectionsHeldNow finds them in the store's inventory as it is now, through the journals' one road
// (TransactionJournals::run) with the helper service as its sender. Nothing happens while the
// service is not ready. `onCommitted` (the screen's selection reset) runs once the commit is on
// disk, while `screen` exists; a result that arrives after the screen has gone still reaches the
// journals. The store, the journals and the service must outlive every request (the root view owns
// them).
template <PrivilegedKind kind>
requires(kind != PrivilegedKind::trashRecovery) void runSelectionAction(
    const PluginInventoryStore& store, TransactionJournals& journals, PluginManagementService& service,
    const std::vector<PluginBundleSelection>& selections, QObject* screen, std::function<void()> onCommitted);

// Why a screen cannot offer the action of `kind` on a selection now: the helper service's reason,
// else the blocking message of the plan the journals would make for `selections()`; none when it
// may be offered. The selection is made only when the service has no reason: for a selection of
// every product it costs the Inventory's select all several times Qt's own table.
template <PrivilegedKind kind>
std::optional<QString>
selectionActionBlockingReason(const TransactionJournals& journals, const PluginManagementService& service,
                              const std::function<std::vector<PluginBundleSelection>()>& selections);

} // namespace quorvane
