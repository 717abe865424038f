/*
 * Builds the roads that screens pass to runPrivilegedAction. Each road bundles four steps: a
 * readiness check, a begin step that asks the journals to plan, a send step through the helper
 * service, and a complete step back through the journals. selectionRoad serves quarantine, restore
 * and trash on bundle selections, and trashRecoveryRoad serves recovery by record ids; both
 * assemble their road through makeRoad. The file also defines the signal wiring, the re-resolution
 * of selections and the blocking-reason helpers that screens use to decide whether to offer an
 * action.
 */
#include "Views/Screens/Shared/PrivilegedActionRoad.h"

#include "HelperClient/PluginManagementService.h"
#include "Store/PluginInventoryStore.h"
#include "Store/TransactionJournals.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace quorvane {

namespace {

// Readiness through a guard: a road kept past the service's life reports not ready.
std::function<bool()> readiness(PluginManagementService& service) {
    // The guard turns null when the service is destroyed, so the check answers false rather than
    // calling into a deleted object.
    return [service = QPointer<PluginManagementService>(&service)] {
        return service && service->isReadyForPrivilegedRequests();
    };
}

// The road of one kind: `begin` asks the journals, then the service sends and the journals
// complete, each through its overload for the request type.
template <class Request, class Result, class Begin>
PrivilegedActionRoad<Request, Result> makeRoad(TransactionJournals& journals,
                                               PluginManagementService& service, Begin begin) {
    // The send step passes each request and its completion to the service's send overload for
    // Request. completeThrough supplies the journals' completion step for the pair.
    return {readiness(service), std::move(begin),
            [&service](const Request& request, std::function<void(const Result&)> completion) {
                service.send(request, std::move(completion));
            },
            completeThrough<Request, Result>(journals)};
}

} // namespace

void connectTransactionReadiness(const PluginInventoryStore& store, const TransactionJournals& journals,
                                 const PluginManagementService& service, const QObject* context,
                                 const std::function<void()>& onChange) {
    // Each service signal gets its own connection. With `context` as receiver, all five
    // connections drop when that object is destroyed.
    for (const auto signal :
         {&PluginManagementService::statusChanged, &PluginManagementService::helperIsReachableChanged,
          &PluginManagementService::isWorkingChanged})
        QObject::connect(&service, signal, context, onChange);
    // Journal and scan changes share the same callback, so a screen recomputes its reasons from a
    // single place.
    QObject::connect(&journals, &TransactionJournals::pendingChanged, context, onChange);
    QObject::connect(&store, &PluginInventoryStore::isScanningChanged, context, onChange);
}

std::vector<PluginBundleSelection> selectionsHeldNow(std::vector<PluginBundleSelection> named,
                                                     const PluginList& plugins) {
    // The products holding each named bundle: first among the named products, which is enough
    // unless the inventory changed beneath the confirmation.
    QSet<QUuid> namedProducts;
    // Keyed only by the named bundle ids. Each value lists the distinct products found holding
    // that bundle, so collect skips every other record.
    QHash<QString, QList<QUuid>> holders;
    for (const PluginBundleSelection& selection : named) {
        namedProducts.insert(selection.pluginID);
        holders.insert(selection.bundleID, {});
    }
    const auto collect = [&](const Plugin& plugin) {
        plugin.forEachBundleRecord([&](const PluginBundleRecord& record) {
            // A record counts only when its id is one of the named bundles. A product that yields
            // the same id twice is still listed once.
            const auto found = holders.find(record.id());
            if (found != holders.end() && !found->contains(plugin.id))
                found->append(plugin.id);
        });
    };
    // First pass, over the named products only. When nothing has moved since the confirmation, no
    // other product is read.
    for (const Plugin& plugin : plugins) {
        if (namedProducts.contains(plugin.id))
            collect(plugin);
    }
    const auto heldAsNamed = [&](const PluginBundleSelection& selection) {
        return holders.value(selection.bundleID).contains(selection.pluginID);
    };
    // All selections are still held as named, so they are returned unchanged.
    if (std::ranges::all_of(named, heldAsNamed))
        return named;
    // Second pass, over the remaining products, so that each holder list spans the whole
    // inventory.
    for (const Plugin& plugin : plugins) {
        if (!namedProducts.contains(plugin.id))
            collect(plugin);
    }
    for (PluginBundleSelection& selection : named) {
        const QList<QUuid> holding = holders.value(selection.bundleID);
        // Example: bundle B named under P1 but now held only by P2 gives holding [P2], and the
        // selection moves to P2. With two holders, or none, it stays under P1.
        if (!holding.contains(selection.pluginID) && holding.size() == 1)
            selection.pluginID = holding.front();
    }
    return named;
}

// It begins with the bundles the selections name in the inventory as it is then.
template <PrivilegedKind kind>
PrivilegedActionRoad<PrivilegedRequest<kind>, PrivilegedResult<kind>>
selectionRoad(const PluginInventoryStore& store, TransactionJournals& journals,
              PluginManagementService& service, std::vector<PluginBundleSelection> selections) {
    // The begin lambda keeps store and journals by reference and owns the moved selections.
    // selectionsHeldNow runs only when the road begins, so a scan between building the road and
    // running it is taken into account.
    return makeRoad<PrivilegedRequest<kind>, PrivilegedResult<kind>>(
        journals, service, [&store, &journals, selections = std::move(selections)](auto send) {
            // The journals plan from the resolved selections and receive `send`, the step that
            // carries the planned request on to the service.
            journals.begin<kind>({selectionsHeldNow(selections, store.plugins())}, std::move(send));
        });
}

// Explicit instantiations: only these three kinds of selectionRoad exist for callers in other
// files.
template QuarantineRoad selectionRoad<PrivilegedKind::quarantine>(const PluginInventoryStore&,
                                                                  TransactionJournals&,
                                                                  PluginManagementService&,
                                                                  std::vector<PluginBundleSelection>);
template RestoreRoad selectionRoad<PrivilegedKind::restore>(const PluginInventoryStore&, TransactionJournals&,
                                                            PluginManagementService&,
                                                            std::vector<PluginBundleSelection>);
template TrashRoad selectionRoad<PrivilegedKind::trash>(const PluginInventoryStore&, TransactionJournals&,
                                                        PluginManagementService&,
                                                        std::vector<PluginBundleSelection>);

// Recovery names trash record ids rather than bundle selections, so it needs no store and no
// re-resolution against the inventory.
TrashRecoveryRoad trashRecoveryRoad(TransactionJournals& journals, PluginManagementService& service,
                                    std::vector<QUuid> recordIDs) {
    return makeRoad<PrivilegedTrashRestoreRequest, PrivilegedTrashRestoreResult>(
        journals, service, [&journals, recordIDs = std::move(recordIDs)](auto send) {
            // The ids are moved into the lambda and handed to the journals only when the road
            // begins.
            journals.beginTrashRecovery(recordIDs, std::move(send));
        });
}

template <PrivilegedKind kind>
std::optional<QString>
selectionActionBlockingReason(const TransactionJournals& journals, const PluginManagementService& service,
                              const std::function<std::vector<PluginBundleSelection>()>& selections) {
    std::optional<QString> reason;
    // action starts at quarantine and is overwritten in the restore and trash branches. The
    // static_assert stops any other kind, trashRecovery included, from compiling.
    BundleActionKind action = BundleActionKind::quarantine;
    if constexpr (kind == PrivilegedKind::quarantine) {
        reason = service.quarantineBlockingReason();
    } else if constexpr (kind == PrivilegedKind::restore) {
        reason = service.restoreBlockingReason();
        action = BundleActionKind::restore;
    } else {
        static_assert(kind == PrivilegedKind::trash);
        reason = service.trashBlockingReason();
        action = BundleActionKind::trash;
    }
    // A service reason takes precedence. Otherwise the answer comes from bundleActionPlan for the
    // selection built at this moment.
    return reason ? reason : journals.bundleActionPlan(action, selections());
}

// Instantiated for quarantine, restore and trash only.
template std::optional<QString> selectionActionBlockingReason<PrivilegedKind::quarantine>(
    const TransactionJournals&, const PluginManagementService&,
    const std::function<std::vector<PluginBundleSelection>()>&);
template std::optional<QString> selectionActionBlockingReason<PrivilegedKind::restore>(
    const TransactionJournals&, const PluginManagementService&,
    const std::function<std::vector<PluginBundleSelection>()>&);
template std::optional<QString> selectionActionBlockingReason<PrivilegedKind::trash>(
    const TransactionJournals&, const PluginManagementService&,
    const std::function<std::vector<PluginBundleSelection>()>&);

} // namespace quorvane
