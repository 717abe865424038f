/*
 * Starts and ends inventory scans and stores a finished scan's merge: products, reconciliation
 * summary, scan date, inaccessible locations, history lines, new shell protection keys and Trash
 * records restored outside the application. startScan refuses while a scan runs, storage is
 * blocked or a journal is pending. endScan clears the scanning state and is called by both the
 * cancel and the merge paths here. applyScanMerge snapshots what it replaces and gives
 * saveStateReportingFailure a put-back that restores each part only while it still holds the
 * scan's value, then hands any permanent quarantine matches to the cleanup runs.
 */
#include "Store/PluginInventoryStore.h"

#include "Model/Identity.h"
#include "Store/CleanupRuns.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/ScanSession.h"
#include "Store/StoreTexts.h"
#include "Store/TransactionJournals.h"

#include <QSet>

namespace quorvane {

namespace {

// Counts every bundle record of every product, for the scan's history line and notice.
qsizetype bundleRecordCount(const PluginList& plugins) {
    qsizetype count = 0;
    for (const Plugin& plugin : plugins)
        plugin.forEachBundleRecord([&](const PluginBundleRecord&) { ++count; });
    return count;
}

} // namespace

void PluginInventoryStore::startScan(const QList<QUrl>& authorizedFolders, PrivilegedRequestSender* service) {
    // A second start while scanning is ignored without an error.
    if (m_isScanning)
        return;
    if (m_fileActionsBlockedByStorage) {
        reportOperationError(StoreTexts::Notice::scanBlockedTitle,
                             m_dataFolderReadOnly ? StoreTexts::Notice::scanBlockedByReadOnlyFolderMessage
                                                  : StoreTexts::Notice::scanBlockedByStorageMessage);
        return;
    }
    if (m_journals->hasPending()) {
        reportOperationError(StoreTexts::Notice::scanBlockedTitle,
                             StoreTexts::Notice::scanBlockedByJournalMessage);
        return;
    }
    setIsScanning(true);
    setLastOperationError(std::nullopt);
    setLastScanNotice(std::nullopt);

    // The second argument tells the session whether an earlier scan date exists.
    m_scan->start(authorizedFolders, m_inventory.lastScanDate.has_value(), service);
}

const std::shared_ptr<ScanControl>& PluginInventoryStore::scanControl() const {
    return m_scan->control();
}

// Also read by the Trash recovery checks, which refuse with this text while a scan runs.
std::optional<QString> PluginInventoryStore::runningScanReason() const {
    if (!m_isScanning)
        return std::nullopt;
    return PrivilegedTransactionTexts::scanInProgress;
}

void PluginInventoryStore::endScan() {
    setIsScanning(false);
    setScanProgress(std::nullopt);
    m_scan->end();
}

void PluginInventoryStore::finishCanceledScan() {
    const HistoryItem line = makeHistoryItem(StoreTexts::History::allPlugins, HistoryKind::scanCanceled,
                                             StoreTexts::History::scanCanceled);
    insertHistoryFront(line);
    endScan();
    setLastScanNotice(StoreTexts::ScanNotice::canceled);
    postNotice(StoreTexts::Notice::scanCanceledTitle, StoreTexts::Notice::scanCanceledMessage,
               NoticeStyle::warning);
    // A failed write takes back only the canceled-scan history line; the scan stays ended.
    saveStateReportingFailure(UnsavedChange{UnsavedChange::Kind::canceledScan}, {},
                              [this, id = line.id] { removeHistoryLines({id}); });
}

void PluginInventoryStore::applyScanMerge(ScanMerge merge, const ScanSummary& summary,
                                          const ScanContext& context) {
    const PluginList before = m_inventory.plugins;
    const std::optional<Timestamp> dateBefore = m_inventory.lastScanDate;
    const QStringList inaccessibleBefore = m_inventory.inaccessibleLocations;
    const std::optional<ScanReconciliationSummary> reconciliationBefore = m_inventory.lastReconciliation;
    ProtectedKeySet addedKeys;
    for (QString& key : merge.shellKeys) {
        // Only keys not protected before are recorded, so the put-back never erases a key that was
        // protected before this scan.
        if (m_inventory.protectedKeys.insert(key).second)
            addedKeys.insert(std::move(key));
    }
    const ScanReconciliationSummary reconciliation = merge.reconciliation;
    const std::vector<TrashedBundleRecord>& restored = merge.restored;
    // Copied before merge.merged is moved into setPlugins, to tell later whether the products are
    // still exactly what this merge set.
    const PluginList merged = merge.merged;
    setPlugins(std::move(merge.merged));
    setInaccessibleLocations(summary.inaccessibleLocations);
    setLastReconciliation(reconciliation);
    const Timestamp finished = now();
    setLastScanDate(finished);

    const auto mergedCount = static_cast<qsizetype>(plugins().size());
    const qsizetype bundleCount = bundleRecordCount(plugins());
    // Example: a rescan adding, missing and restoring 0 bundles with no inaccessible location
    // counts as unchanged: no reconciliation line, and the notice reads no changes.
    const bool anythingChanged = reconciliation.addedBundles != 0 || reconciliation.missingBundles != 0 ||
                                 reconciliation.manuallyRestoredBundles != 0 ||
                                 !summary.inaccessibleLocations.isEmpty();

    // Newest first: the scan line, the reconciliation line, then the restored bundles, the last one
    // first.
    std::vector<HistoryItem> history;
    history.reserve(m_inventory.history.size() + restored.size() + 2);
    history.push_back(makeHistoryItem(StoreTexts::History::allPlugins, HistoryKind::scan,
                                      StoreTexts::History::scanned(mergedCount, bundleCount)));
    if (context.hadPreviousScan && anythingChanged)
        history.push_back(makeHistoryItem(StoreTexts::History::allPlugins, HistoryKind::reconciliation,
                                          reconciliation.summaryText()));
    for (auto record = restored.rbegin(); record != restored.rend(); ++record)
        history.push_back(
            makeHistoryItem(record->pluginName, HistoryKind::externalRestore,
                            StoreTexts::History::externalRestore(record->format, record->originalPath)));
    // Collected before the old history is appended, so only this scan's lines are taken back.
    QSet<QUuid> lineIDs;
    for (const HistoryItem& line : history)
        lineIDs.insert(line.id);
    history.insert(history.end(), m_inventory.history.begin(), m_inventory.history.end());
    setHistory(std::move(history));

    if (!restored.empty()) {
        QSet<QUuid> restoredIDs;
        for (const TrashedBundleRecord& record : restored)
            restoredIDs.insert(record.id);
        std::vector<TrashedBundleRecord> trashed = m_inventory.trashedBundles;
        for (TrashedBundleRecord& record : trashed) {
            // The finish time marks the records this scan reconciled; the put-back looks for it.
            if (restoredIDs.contains(record.id))
                record.reconciledDate = finished;
        }
        setTrashedBundles(std::move(trashed));
    }

    endScan();

    // The merge found the matches of the rules it was given; they are looked for again when the
    // rules changed since, or a handler of the signals above changed the products.
    const std::vector<PermanentQuarantineMatch> matches =
        plugins().isSameList(merged) && m_inventory.permanentQuarantineRules == merge.matchedRules
            ? std::move(merge.permanentQuarantineMatches)
            : permanentQuarantineMatches(plugins(), m_inventory.permanentQuarantineRules);
    const QString scanNotice =
        anythingChanged ? reconciliation.summaryText() : StoreTexts::ScanNotice::noChanges;
    setLastScanNotice(scanNotice);
    postNotice(StoreTexts::Notice::scanCompleteTitle,
               StoreTexts::Notice::scanCompleteMessage(mergedCount, bundleCount), NoticeStyle::success);
    // A result too large to be written leaves the inventory as the last scan left it, each part only
    // while no later change replaced it. Captured by name: the summary holds every scanned product,
    // and a copy of it here would cost the window's thread tens of milliseconds at 20,000 products.
    auto putBack = [this, merged, before, finished, dateBefore, inaccessible = summary.inaccessibleLocations,
                    inaccessibleBefore, reconciliation, reconciliationBefore, scanNotice,
                    addedKeys = std::move(addedKeys), lineIDs = std::move(lineIDs)] {
        // Products go back to before only when no edit has touched them since the merge.
        if (plugins().isSameList(merged))
            setPlugins(before);
        // The scan's start cleared the previous scan's notice.
        if (m_lastScanNotice == scanNotice)
            setLastScanNotice(std::nullopt);
        if (m_inventory.lastScanDate == finished)
            setLastScanDate(dateBefore);
        if (m_inventory.inaccessibleLocations == inaccessible)
            setInaccessibleLocations(inaccessibleBefore);
        if (m_inventory.lastReconciliation == reconciliation)
            setLastReconciliation(reconciliationBefore);
        // Keys this scan added are erased without checking later changes.
        for (const QString& key : addedKeys)
            m_inventory.protectedKeys.erase(key);
        std::vector<TrashedBundleRecord> trashed = m_inventory.trashedBundles;
        for (TrashedBundleRecord& record : trashed) {
            // Records carrying this scan's finish time lose their reconciled date.
            if (record.reconciledDate == finished)
                record.reconciledDate.reset();
        }
        setTrashedBundles(std::move(trashed));
        removeHistoryLines(lineIDs);
    };
    saveStateReportingFailure(UnsavedChange{UnsavedChange::Kind::scan}, {}, std::move(putBack));
    // Matches are handed on only when there are any, with the context's live service.
    if (!matches.empty())
        m_cleanupRuns->applyPermanentQuarantineAfterScan(matches, context.liveService());
}

// Merges scanned products into a copy of the current list through ScanSession; nothing is stored
// here.
std::vector<Plugin> PluginInventoryStore::mergeScanResult(std::vector<Plugin> scanned) const {
    return ScanSession::mergeScanned(plugins(), std::move(scanned));
}

} // namespace quorvane
