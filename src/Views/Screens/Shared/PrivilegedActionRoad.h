#pragma once

#include "HelperClient/PluginManagementService.h"
#include "Model/PluginBundleSelection.h"
#include "Model/PluginList.h"
#include "Shared/PrivilegedRequests.h"
#include "Shared/PrivilegedResults.h"
#include "Store/PrivilegedTransactionRun.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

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

// The road every confirmed file action of a screen takes: the helper must be ready (otherwise
// nothing happens), then the transaction's own road (PrivilegedTransactionRun.h) through the
// journals and the helper service. The journals verify, commit and post the notice once the commit
// is on disk.
template <class Request, class Result>
struct PrivilegedActionRoad {
    using Steps = PrivilegedTransactionSteps<Request, Result>;
    using Send = typename Steps::Sent;
    std::function<bool()> isReady;
    typename Steps::Begin begin;
    typename Steps::Send send;
    typename Steps::Complete complete;
};

// Runs `road`; `onCommitted` (the screen's selection reset) runs only when the store committed and
// `screen` still exists. A result that arrives after the screen has gone still reaches the store.
template <class Request, class Result>
void runPrivilegedAction(const PrivilegedActionRoad<Request, Result>& road, QObject* screen,
                         std::function<void()> onCommitted) {
    if (!road.isReady())
        return;
    runPrivilegedTransaction<Request, Result>(
        {road.begin, road.send, road.complete},
        [guard = QPointer<QObject>(screen),
         onCommitted = std::move(onCommitted)](const std::optional<Request>&, bool committed) {
            if (committed && guard && onCommitted)
                onCommitted();
        });
}

using QuarantineRoad = PrivilegedActionRoad<PrivilegedQuarantineRequest, PrivilegedQuarantineResult>;
using RestoreRoad = PrivilegedActionRoad<PrivilegedRestoreRequest, PrivilegedRestoreResult>;
using TrashRoad = PrivilegedActionRoad<PrivilegedTrashRequest, PrivilegedTrashResult>;
using TrashRecoveryRoad = PrivilegedActionRoad<PrivilegedTrashRestoreRequest, PrivilegedTrashRestoreResult>;

// The bundles a confirmation named, under the products that hold them now. A scan gives the
// products it finds new ids; a bundle whose product no longer holds it is followed, by its record
// key, to the one product that does. One that no product holds, or more than one, is left as named,
// for the planner to refuse with its reason: the bundles acted on are always the ones named.
std::vector<PluginBundleSelection> selectionsHeldNow(std::vector<PluginBundleSelection> named,
                                                     const PluginList& plugins);

// The road of a kind that acts on bundle selections, through the application's journals and helper
// service, planned against the store's inventory as it is when it begins, with its bundles where
// selectionsHeldNow finds them. Every object must outlive every request (the root view owns them).
template <PrivilegedKind kind>
PrivilegedActionRoad<PrivilegedRequest<kind>, PrivilegedResult<kind>>
selectionRoad(const PluginInventoryStore& store, TransactionJournals& journals,
              PluginManagementService& service, std::vector<PluginBundleSelection> selections);
TrashRecoveryRoad trashRecoveryRoad(TransactionJournals& journals, PluginManagementService& service,
                                    std::vector<QUuid> recordIDs);

// Why a screen cannot offer the action of `kind` on a selection now: the helper service's reason,
// else the blocking message of the plan the journals would make for `selections()`; none when it
// may be offered. The selection is made only when the service has no reason: for a selection of
// every product it costs the Inventory's select all several times Qt's own table.
template <PrivilegedKind kind>
std::optional<QString>
selectionActionBlockingReason(const TransactionJournals& journals, const PluginManagementService& service,
                              const std::function<std::vector<PluginBundleSelection>()>& selections);

} // namespace quorvane
