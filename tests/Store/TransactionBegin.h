#pragma once

#include "Store/PluginInventoryStore.h"
#include "Store/TransactionJournals.h"

#include <optional>
#include <vector>

namespace quorvane::testing {

// Begins a transaction on the store's journals, as a caller that sends its request does, and waits
// until its journal's write is known: the request it may send, or none after a refusal or a failed
// write. The journals then take the request to be at the helper until its result is completed.
template <PrivilegedKind kind>
std::optional<PrivilegedRequest<kind>> beginAndWait(PluginInventoryStore& store,
                                                    TransactionJournals::BundleTransaction transaction) {
    std::optional<PrivilegedRequest<kind>> sent;
    store.journals().begin<kind>(transaction, [&](const auto& request) { sent = request; });
    store.waitForIdle();
    return sent;
}

inline std::optional<PrivilegedTrashRestoreRequest> beginAndWait(PluginInventoryStore& store,
                                                                 const std::vector<QUuid>& recordIDs) {
    std::optional<PrivilegedTrashRestoreRequest> sent;
    store.journals().beginTrashRecovery(recordIDs, [&](const auto& request) { sent = request; });
    store.waitForIdle();
    return sent;
}

} // namespace quorvane::testing
