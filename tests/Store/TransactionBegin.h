#pragma once

#include "Shared/PrivilegedRequests.h"
#include "Store/BundleTransaction.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace quorvane {
class PluginInventoryStore;
}

namespace quorvane::testing {

// Begins a transaction on the store's journals, as a caller that sends its request does, and waits
// until its journal's write is known: the request it may send, or none after a refusal or a failed
// write. The journals then take the request to be at the helper until its result is completed.
// Made for the quarantine, the restore and the Trash move (TransactionBegin.cpp).
template <PrivilegedKind kind>
std::optional<PrivilegedRequest<kind>> beginAndWait(PluginInventoryStore& store,
                                                    BundleTransaction transaction);

std::optional<PrivilegedTrashRestoreRequest> beginAndWait(PluginInventoryStore& store,
                                                          const std::vector<QUuid>& recordIDs);

} // namespace quorvane::testing
