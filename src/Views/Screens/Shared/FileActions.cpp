/*
 * Shared helpers for screens that act on plugin bundles. They connect the signals that can change
 * whether an action is offered, and re-resolve confirmed bundle selections against the current
 * inventory. They also run a quarantine, restore or trash through the journals and compute why
 * such an action is blocked. The two templates are defined only here and explicitly instantiated
 * below for quarantine, restore and trash, so other files can use only those kinds.
 * runSelectionAction resolves the selections just as it hands them to journals.run, so the request
 * follows the inventory as it is at send time rather than when the confirmation was built.
 */
#include "Views/Screens/Shared/FileActions.h"

#include "HelperClient/PluginManagementService.h"
#include "Store/PluginInventoryStore.h"
#include "Store/TransactionJournals.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace quorvane {

void connectTransactionReadiness(const PluginInventoryStore& store, const TransactionJournals& journals,
                                 const PluginManagementService& service, const QObject* context,
                                 const std::function<void()>& onChange) {
    // Each of the three service signals gets its own connection to the same callback. Because
    // `context` is the receiver, Qt drops every connection when that object is destroyed.
    for (const auto signal :
         {&PluginManagementService::statusChanged, &PluginManagementService::helperIsReachableChanged,
          &PluginManagementService::isWorkingChanged})
        QObject::connect(&service, signal, context, onChange);
    QObject::connect(&journals, &TransactionJournals::pendingChanged, context, onChange);
    QObject::connect(&store, &PluginInventoryStore::isScanningChanged, context, onChange);
}

std::vector<PluginBundleSelection> selectionsHeldNow(std::vector<PluginBundleSelection> named,
                                                     const PluginList& plugins) {
    // The products holding each named bundle: first among the named products, which is enough
    // unless the inventory changed beneath the confirmation.
    QSet<QUuid> namedProducts;
    // The keys are only the named bundle ids, so collect ignores every other record. Each value
    // lists the distinct products found holding that bundle.
    QHash<QString, QList<QUuid>> holders;
    for (const PluginBundleSelection& selection : named) {
        namedProducts.insert(selection.pluginID);
        holders.insert(selection.bundleID, {});
    }
    const auto collect = [&](const Plugin& plugin) {
        plugin.forEachBundleRecord([&](const PluginBundleRecord& record) {
            const auto found = holders.find(record.id());
            // The contains check keeps each product listed once, even when it yields the same
            // record id more than once.
            if (found != holders.end() && !found->contains(plugin.id))
                found->append(plugin.id);
        });
    };
    // First pass, over the named products only. When nothing has moved, this is the only pass.
    for (const Plugin& plugin : plugins) {
        if (namedProducts.contains(plugin.id))
            collect(plugin);
    }
    const auto heldAsNamed = [&](const PluginBundleSelection& selection) {
        return holders.value(selection.bundleID).contains(selection.pluginID);
    };
    // Every selection is still held by the product it names, so the input is returned unchanged
    // and the other products are never read.
    if (std::ranges::all_of(named, heldAsNamed))
        return named;
    // Second pass, over the rest of the inventory, so that each bundle's holder list now covers
    // every product.
    for (const Plugin& plugin : plugins) {
        if (!namedProducts.contains(plugin.id))
            collect(plugin);
    }
    for (PluginBundleSelection& selection : named) {
        const QList<QUuid> holding = holders.value(selection.bundleID);
        // Only an unambiguous move is followed. For example, take bundle B named under P1. If P1
        // no longer holds B and only P2 does, holding is [P2] and the selection becomes P2. If P2
        // and P3 both hold it, or no product does, it stays under P1.
        if (!holding.contains(selection.pluginID) && holding.size() == 1)
            selection.pluginID = holding.front();
    }
    return named;
}

template <PrivilegedKind kind>
requires(kind != PrivilegedKind::trashRecovery) void runSelectionAction(
    const PluginInventoryStore& store, TransactionJournals& journals, PluginManagementService& service,
    const std::vector<PluginBundleSelection>& selections, QObject* screen,
    std::function<void()> onCommitted) {
    // No request starts while the service is not ready, and onCommitted never runs in that case.
    if (!service.isReadyForPrivilegedRequests())
        return;
    // The QPointer becomes null once the screen is deleted, so a late completion skips
    // onCommitted. A completion with committed false skips it as well.
    journals.run<kind>({selectionsHeldNow(selections, store.plugins())}, service,
                       [screen = QPointer(screen), onCommitted = std::move(onCommitted)](
                           const std::optional<PrivilegedRequest<kind>>&, bool committed) {
                           if (committed && screen && onCommitted)
                               onCommitted();
                       });
}

// Explicit instantiations: the template body exists only in this file.
template void runSelectionAction<PrivilegedKind::quarantine>(const PluginInventoryStore&,
                                                             TransactionJournals&, PluginManagementService&,
                                                             const std::vector<PluginBundleSelection>&,
                                                             QObject*, std::function<void()>);
template void runSelectionAction<PrivilegedKind::restore>(const PluginInventoryStore&, TransactionJournals&,
                                                          PluginManagementService&,
                                                          const std::vector<PluginBundleSelection>&, QObject*,
                                                          std::function<void()>);
template void runSelectionAction<PrivilegedKind::trash>(const PluginInventoryStore&, TransactionJournals&,
                                                        PluginManagementService&,
                                                        const std::vector<PluginBundleSelection>&, QObject*,
                                                        std::function<void()>);

template <PrivilegedKind kind>
std::optional<QString>
selectionActionBlockingReason(const TransactionJournals& journals, const PluginManagementService& service,
                              const std::function<std::vector<PluginBundleSelection>()>& selections) {
    std::optional<QString> reason;
    // action starts at quarantine and is overwritten in the other branches. The static_assert
    // makes any kind besides these three fail to compile.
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
    // When the service gives a reason, that reason wins. Otherwise the result of bundleActionPlan
    // for the current selection is the answer.
    return reason ? reason : journals.bundleActionPlan(action, selections());
}

// Instantiated for the same three kinds as runSelectionAction.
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
