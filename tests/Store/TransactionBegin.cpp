/*
 * Begins a transaction on the store's journals and returns the privileged request that their
 * callback hands over, if any, once the store has gone idle. The template serves the quarantine,
 * restore and Trash kinds through explicit instantiations. The overload takes record IDs and
 * begins a Trash recovery instead.
 */
#include "Store/TransactionBegin.h"

#include "Store/PluginInventoryStore.h"
#include "Store/TransactionJournals.h"

namespace quorvane::testing {

template <PrivilegedKind kind>
std::optional<PrivilegedRequest<kind>> beginAndWait(PluginInventoryStore& store,
                                                    BundleTransaction transaction) {
    std::optional<PrivilegedRequest<kind>> sent;
    // The lambda writes sent by reference, and waitForIdle lets that callback run before sent is
    // read. A refusal or failed write leaves sent empty.
    store.journals().begin<kind>(transaction, [&](const auto& request) { sent = request; });
    store.waitForIdle();
    return sent;
}

// The template body lives only here, so only these three explicitly instantiated kinds link from
// other test files.
template std::optional<PrivilegedQuarantineRequest>
beginAndWait<PrivilegedKind::quarantine>(PluginInventoryStore&, BundleTransaction);
template std::optional<PrivilegedRestoreRequest> beginAndWait<PrivilegedKind::restore>(PluginInventoryStore&,
                                                                                       BundleTransaction);
template std::optional<PrivilegedTrashRequest> beginAndWait<PrivilegedKind::trash>(PluginInventoryStore&,
                                                                                   BundleTransaction);

std::optional<PrivilegedTrashRestoreRequest> beginAndWait(PluginInventoryStore& store,
                                                          const std::vector<QUuid>& recordIDs) {
    std::optional<PrivilegedTrashRestoreRequest> sent;
    store.journals().beginTrashRecovery(recordIDs, [&](const auto& request) { sent = request; });
    store.waitForIdle();
    return sent;
}

} // namespace quorvane::testing
