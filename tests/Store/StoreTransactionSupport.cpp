/*
 * Drives a quarantine or a Trash move through the store's journal the way the helper would: it
 * begins the transaction, moves each bundle on disk, then completes the journal with a successful
 * result and waits for that commit to reach disk.
 */
#include "Store/StoreTransactionSupport.h"

#include "Store/TransactionJournals.h"

namespace quorvane::testing {

// Returns an empty request when the begin fails; the expectation above that return reports the
// store's last operation error.
template <PrivilegedKind kind>
PrivilegedRequest<kind>
TransactionStoreTest::throughJournal(const std::vector<PluginBundleSelection>& selections) {
    const auto request = beginAndWait<kind>(*store, {selections});
    EXPECT_TRUE(request.has_value()) << store->lastOperationError().value_or(QString()).toStdString();
    if (!request)
        return {};
    moveAll(*request);
    EXPECT_TRUE(committed([&](auto then) {
        store->journals().complete(succeededResult<PrivilegedResult<kind>>(*request), request->transactionID,
                                   request->items, then);
    }));
    return *request;
}

// Explicit instantiations for the only two kinds the tests pass, so the template body can stay in
// this source file.
template PrivilegedQuarantineRequest
TransactionStoreTest::throughJournal<PrivilegedKind::quarantine>(const std::vector<PluginBundleSelection>&);
template PrivilegedTrashRequest
TransactionStoreTest::throughJournal<PrivilegedKind::trash>(const std::vector<PluginBundleSelection>&);

} // namespace quorvane::testing
