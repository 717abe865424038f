/*
 * Exercises format-cleanup preset runs in the store: beginning a run from a reviewed plan and its
 * confirmed selections, carrying it out as chunks of privileged quarantine child transactions
 * through the journals, and closing it with a final status. The fixture builds single-format VST2
 * products and a plan tied to the current inventory revision. Its driver splits the confirmed
 * selections into chunks of 256, prepares each chunk through a journal, does the file moves
 * itself, completes the journal and then finishes the run. Most store calls are followed by
 * waitForIdle so that saves, notices and callbacks have settled before anything is asserted. The
 * cases cover refusal reasons, chunk sizes, runs that stop partway, the state file's read limit,
 * chunks outside the run, and how open runs are judged at relaunch or when a child journal is
 * settled.
 */
#include "Store/CleanupRuns.h"
#include "Store/TransactionBegin.h"
#include "Store/TransactionJournals.h"
#include "StoreTransactionSupport.h"

#include <QFileInfo>
#include <QTest>

#include <atomic>
#include <future>

namespace quorvane::testing {
namespace {

// Adds run-building and run-driving helpers to TransactionStoreTest; chunkSizes collects the item
// count of every chunk that was actually prepared.
class CleanupRunTest : public TransactionStoreTest {
protected:
    // `count` single-format VST2 products.
    std::vector<Plugin> products(int count) const {
        std::vector<Plugin> plugins;
        // The index is zero-padded to four digits, so index 7 gives the name "P0007" but the path
        // ".../P7.vst" under the second approved system root.
        for (int index = 0; index < count; ++index)
            plugins.push_back(
                product(QStringLiteral("P%1").arg(index, 4, 10, QLatin1Char('0')), {QStringLiteral("VST2")},
                        {policy.approvedSystemPluginRoots().at(1) + QStringLiteral("/P%1.vst").arg(index)}));
        return plugins;
    }
    // One candidate per plugin under the retireVST2 preset, with a fresh id each call.
    FormatCleanupPlan plan(const std::vector<Plugin>& plugins) const {
        FormatCleanupPlan value;
        value.id = makeUuid();
        value.preset = FormatCleanupPresetKind::retireVST2;
        // The revision is captured now; once the inventory changes, beginning a run with this plan
        // is refused as expired.
        value.inventoryRevision = store->inventoryRevision();
        for (const Plugin& plugin : plugins) {
            FormatCleanupCandidate candidate;
            candidate.selection = selection(plugin);
            value.candidates.push_back(candidate);
        }
        return value;
    }
    static std::vector<PluginBundleSelection> selections(const std::vector<Plugin>& plugins) {
        std::vector<PluginBundleSelection> all;
        for (const Plugin& plugin : plugins)
            all.push_back(selection(plugin));
        return all;
    }
    // Precondition: at least one run exists, since front() on an empty list is undefined.
    const FormatCleanupRunRecord& run() const { return store->formatCleanupRuns().front(); }
    // A chunk of the run, begun as the format cleanup screen begins it; the request once its journal
    // is on disk.
    std::optional<PrivilegedQuarantineRequest> prepareChunk(const QUuid& runID,
                                                            const std::vector<PluginBundleSelection>& chunk,
                                                            bool continuesRun = false) {
        std::optional<PrivilegedQuarantineRequest> sent;
        // The chunk is linked to the run through presetRunID. continuesRun marks a chunk that
        // follows an earlier committed one, which changes the refusal wording. The callback fills
        // `sent` only when the request is issued, so a refused chunk returns empty.
        store->journals().begin<PrivilegedKind::quarantine>({.selections = chunk,
                                                             .expectedRevision = store->inventoryRevision(),
                                                             .presetRunID = runID,
                                                             .continuesRun = continuesRun},
                                                            [&](const auto& request) { sent = request; });
        // Waits until the journal save and the callback have run, so that `sent` is read only
        // after both.
        store->waitForIdle();
        return sent;
    }

    // Drives a run as the format cleanup screen does, with the helper's moves done here; a chunk
    // number in `failing` is answered as failed safely, one in `refused` is never prepared.
    void drive(const QUuid& runID, const std::vector<PluginBundleSelection>& confirmed,
               const std::vector<int>& failing = {}, const std::vector<int>& refused = {}) {
        // Counts chunks whose journals completed; it picks the closing status when the run stops,
        // canceled at zero and partiallyCompleted otherwise.
        int commits = 0;
        // chunkNumber is 1-based to match `failing` and `refused`; 600 selections give ranges
        // [0,256), [256,512) and [512,600).
        for (std::size_t start = 0, chunkNumber = 1; start < confirmed.size(); start += 256, ++chunkNumber) {
            // std::min clamps the last chunk, so its end is 600 rather than 768.
            const std::vector<PluginBundleSelection> chunk(
                confirmed.begin() + qsizetype(start),
                confirmed.begin() + qsizetype(std::min(start + 256, confirmed.size())));
            // A refused chunk is never handed to prepareChunk, so no journal is written for it.
            const bool refuse = std::ranges::find(refused, int(chunkNumber)) != refused.end();
            const auto request = refuse ? std::nullopt : prepareChunk(runID, chunk);
            // The same exit covers a chunk skipped here and one the store refused. For example,
            // with 600 bundles and refused {2}, chunk 1 has committed, so commits is 1 and the run
            // closes partiallyCompleted.
            if (!request) {
                store->cleanupRuns().finishCleanupPresetRun(
                    runID, commits == 0 ? FormatCleanupRunStatus::canceled
                                        : FormatCleanupRunStatus::partiallyCompleted);
                store->waitForIdle();
                return;
            }
            // Recorded only for prepared chunks, so a run stopped at chunk 2 contributes a single
            // entry.
            chunkSizes.push_back(request->items.size());
            const bool fails = std::ranges::find(failing, int(chunkNumber)) != failing.end();
            // A failing chunk leaves its files in place and is answered with a failed result, as
            // the helper would report it.
            if (!fails)
                moveAll(*request);
            // `done` is what committed reports for the journal completion; the failed-chunk case
            // of ARunThatStops relies on it being false.
            const bool done = committed([&](auto then) {
                store->journals().complete(fails ? failedResult<PrivilegedQuarantineResult>(
                                                       request->transactionID, QStringLiteral("Refused."))
                                                 : succeededResult<PrivilegedQuarantineResult>(*request),
                                           request->transactionID, request->items, then);
            });
            // Stopping after a failed commit closes the run exactly as a refused chunk does.
            if (!done) {
                store->cleanupRuns().finishCleanupPresetRun(
                    runID, commits == 0 ? FormatCleanupRunStatus::canceled
                                        : FormatCleanupRunStatus::partiallyCompleted);
                store->waitForIdle();
                return;
            }
            ++commits;
        }
        // Reached only when every chunk committed.
        store->cleanupRuns().finishCleanupPresetRun(runID, FormatCleanupRunStatus::completed);
        store->waitForIdle();
    }

    // Opens `plugins`, begins a run over every first record and drives it; the run's id.
    std::optional<QUuid> openAndDrive(const std::vector<Plugin>& plugins,
                                      const std::vector<int>& failing = {},
                                      const std::vector<int>& refused = {}) {
        open(plugins);
        const auto confirmed = selections(plugins);
        // Every plugin's selection is confirmed, so the run covers the whole plan.
        const auto runID = store->cleanupRuns().beginCleanupPresetRun(plan(plugins), confirmed);
        store->waitForIdle();
        // ASSERT_* cannot be used in a function that returns a value, so the failure is only
        // recorded here and the empty id goes back to the caller to assert on.
        EXPECT_TRUE(runID.has_value());
        if (runID)
            drive(*runID, confirmed, failing, refused);
        return runID;
    }

    // Not cleared between drives, so a test that drives twice sees the chunks of both drives.
    std::vector<std::size_t> chunkSizes;
};

// Three confirmed entries, with confirmed[1] given twice, must yield a run holding two selections.
// The new run starts pending, is stamped with the fixture clock, is announced in history and is
// saved.
TEST_F(CleanupRunTest, BeginningKeepsEachConfirmedSelectionOnce) {
    const auto plugins = products(2);
    open(plugins);
    const auto confirmed = selections(plugins);
    const auto runID =
        store->cleanupRuns().beginCleanupPresetRun(plan(plugins), {confirmed[1], confirmed[0], confirmed[1]});
    store->waitForIdle();
    ASSERT_TRUE(runID.has_value());
    EXPECT_EQ(run().id, *runID);
    EXPECT_EQ(run().status, FormatCleanupRunStatus::pending);
    EXPECT_EQ(run().selections.size(), 2u);
    EXPECT_EQ(run().createdAt, clock);
    EXPECT_EQ(store->history()[0].kind, HistoryKind::cleanupPresetStarted);
    EXPECT_EQ(store->history()[0].plugin, QStringLiteral("Retire VST2"));
    EXPECT_EQ(store->history()[0].detail,
              QStringLiteral("2 reviewed format bundles queued for reversible quarantine"));
    EXPECT_EQ(store->history()[0].presetRunID, runID);
    // The saved record must equal the one in memory.
    EXPECT_EQ(storedState().formatCleanupRuns->front(), run());
}

// Covers four refusals in turn: an empty list, a selection outside the preview, a failed save, and
// a preview made stale by an inventory change.
TEST_F(CleanupRunTest, BeginningRefusesWithItsReasons) {
    const auto plugins = products(2);
    open(plugins);
    const FormatCleanupPlan preview = plan({plugins[0]});
    // An empty confirmed list is refused.
    EXPECT_FALSE(store->cleanupRuns().beginCleanupPresetRun(preview, {}).has_value());
    EXPECT_EQ(
        store->notice()->message,
        QStringLiteral("The confirmed format list is empty or no longer matches the reviewed preview."));
    // plugins[1] is not among the preview's single candidate, so the confirmed list no longer
    // matches it.
    EXPECT_FALSE(store->cleanupRuns().beginCleanupPresetRun(preview, selections(plugins)).has_value());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Cleanup Preset Blocked"));

    // While saves fail, the callback form reports no run, and neither the run list nor history
    // gains an entry.
    failSaves = true;
    // The nested optional tells "callback never ran" (outer empty) apart from "ran without a run"
    // (inner empty).
    std::optional<std::optional<QUuid>> started;
    store->cleanupRuns().beginCleanupPresetRun(preview, {selection(plugins[0])},
                                               [&](const std::optional<QUuid>& runID) { started = runID; });
    store->waitForIdle();
    ASSERT_TRUE(started.has_value());
    EXPECT_FALSE(started->has_value());
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("Quorvane could not save the preset-run journal. No plugin files were moved."));
    EXPECT_TRUE(store->formatCleanupRuns().empty());
    EXPECT_TRUE(store->history().empty());
    failSaves = false;

    // Quarantining plugins[1] changes the inventory after the preview's revision was captured, so
    // the next begin reports the preview as expired.
    quarantineThroughJournal({selection(plugins[1])});
    EXPECT_FALSE(store->cleanupRuns().beginCleanupPresetRun(preview, {selection(plugins[0])}).has_value());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Cleanup Preview Expired"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("The inventory changed after this preset was previewed. Build "
                             "a new preview before moving any files."));
}

// 600 bundles split into 256, 256 and 88. Each chunk becomes one child transaction, every bundle
// record carries the run id, and all 600 can be restored through the run.
TEST_F(CleanupRunTest, SixHundredBundlesRunAsThreeChildTransactions) {
    const auto plugins = products(600);
    const auto runID = openAndDrive(plugins);
    ASSERT_TRUE(runID.has_value());
    EXPECT_EQ(chunkSizes, (std::vector<std::size_t>{256, 256, 88}));
    EXPECT_EQ(run().status, FormatCleanupRunStatus::completed);
    EXPECT_EQ(run().childTransactionIDs.size(), 3u);
    EXPECT_EQ(store->quarantinedBundleCount(), 600);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Cleanup Preset Completed"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("600 reviewed format bundles moved into reversible quarantine"));
    for (const Plugin& plugin : store->plugins())
        EXPECT_EQ(plugin.bundleRecords()[0].presetRunID, runID);
    EXPECT_EQ(store->cleanupRuns().presetRunRestoreSelections(*runID).size(), 600u);
}

// Both rounds stop at chunk 2 after chunk 1 committed, so each closes partiallyCompleted with one
// child counted, whether the chunk was skipped or failed.
TEST_F(CleanupRunTest, ARunThatStopsCountsOnlyTheChildTransactionsThatCommitted) {
    const auto plugins = products(600);
    // The second chunk refused before its journal was written, or sent and failed.
    for (const auto& [refused, failing, expected] :
         std::vector<std::tuple<std::vector<int>, std::vector<int>, QString>>{
             {{2}, {}, QStringLiteral("1 child transactions completed before the run stopped")},
             {{}, {2}, QStringLiteral("1 child transactions completed before the run stopped")}}) {
        // Each round begins a new run over the same plugins with the original 600 files back in
        // place.
        ASSERT_TRUE(openAndDrive(plugins, failing, refused).has_value());
        EXPECT_EQ(run().status, FormatCleanupRunStatus::partiallyCompleted);
        EXPECT_EQ(store->history()[0].kind, HistoryKind::cleanupPresetPartiallyCompleted);
        EXPECT_EQ(store->history()[0].detail, expected);
        EXPECT_EQ(store->notice()->title, QStringLiteral("Cleanup Preset Stopped"));
        EXPECT_EQ(store->notice()->message, expected);
        EXPECT_EQ(store->notice()->style, NoticeStyle::warning);
        // Undo the moves for the next round.
        for (const Plugin& plugin : store->plugins()) {
            const PluginBundleRecord record = plugin.bundleRecords()[0];
            if (record.isQuarantined())
                moveBundle(*record.quarantinePath, record.path);
        }
    }
}

// Only chunk 1 exists for three bundles; its failure leaves commits at 0, so the run closes
// canceled.
TEST_F(CleanupRunTest, AFirstChildThatFailsCancelsTheRun) {
    const auto plugins = products(3);
    const auto runID = openAndDrive(plugins, {1});
    ASSERT_TRUE(runID.has_value());
    EXPECT_EQ(run().status, FormatCleanupRunStatus::canceled);
    EXPECT_EQ(store->history()[0].detail,
              QStringLiteral("The cleanup preset was canceled; no additional bundles were moved"));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Cleanup Preset Stopped"));

    // A finished run stays as it is.
    const auto history = store->history();
    // Finishing a run that is already closed changes neither its status nor history.
    store->cleanupRuns().finishCleanupPresetRun(*runID, FormatCleanupRunStatus::completed);
    EXPECT_EQ(run().status, FormatCleanupRunStatus::canceled);
    EXPECT_EQ(store->history(), history);
    // A chunk linked to the closed run is refused at begin.
    EXPECT_FALSE(prepareChunk(*runID, {selection(plugins[0])}).has_value());
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("The preset-run journal is missing or no longer pending."));
}

// A chunk whose commit the state file's read limit would refuse is never begun, and the run stays
// as it was.
// A chunk whose journal the read limit refuses is never begun; after an earlier chunk moved files,
// the refusal says that the rest of the run was not begun, not that nothing moved.
TEST_F(CleanupRunTest, AChunkTooLargeToRecordIsNeverBegun) {
    // In the first round the oversized product is the first chunk. In the second round a small
    // product commits first, so the oversized one becomes a continuation and gets the "rest of the
    // run" wording.
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "a later chunk" : "the first chunk");
        // The limit is reset to its maximum so that opening and beginning the run are not blocked
        // by the previous round's tighter limit.
        stateFileLimit = maximumStateFileBytes;
        // The 20000-character name makes any record of this bundle large.
        std::vector<Plugin> plugins{
            product(QString(20000, u'N'), {QStringLiteral("VST2")},
                    {policy.approvedSystemPluginRoots().at(1) + QStringLiteral("/N.vst")})};
        if (later)
            plugins.push_back(product(QStringLiteral("First"), {QStringLiteral("VST2")},
                                      {policy.approvedSystemPluginRoots().at(1) + QStringLiteral("/F.vst")}));
        open(plugins);
        const auto runID = store->cleanupRuns().beginCleanupPresetRun(plan(plugins), selections(plugins));
        store->waitForIdle();
        ASSERT_TRUE(runID.has_value());
        if (later) {
            const auto first = prepareChunk(*runID, {selection(plugins[1])});
            ASSERT_TRUE(first.has_value());
            moveAll(*first);
            ASSERT_TRUE(committed([&](auto then) {
                store->journals().complete(succeededResult<PrivilegedQuarantineResult>(*first),
                                           first->transactionID, first->items, then);
            }));
        }
        // Leaves 10000 bytes of headroom, fewer than the 20000-character name needs, so recording
        // the chunk is expected to exceed the limit.
        stateFileLimit = QFileInfo(statePath()).size() + 10000;

        // `later` doubles as continuesRun, which picks which message is expected.
        EXPECT_FALSE(prepareChunk(*runID, {selection(plugins[0])}, later).has_value());
        const OperationNotice notice = store->notice().value_or(OperationNotice{});
        EXPECT_EQ(notice.title, QStringLiteral("Privileged Quarantine Blocked"));
        EXPECT_EQ(
            notice.message,
            later ? QStringLiteral("Recording this run’s next transaction would make the inventory state "
                                   "file larger than %1 bytes, the most Quorvane can read back, so the "
                                   "rest of the run was not begun. The plugin files its earlier "
                                   "transactions moved stay recorded where they are.")
                        .arg(stateFileLimit)
                  : QStringLiteral("Recording this transaction would make the inventory state file larger "
                                   "than %1 bytes, the most Quorvane can read back, so it was not begun. No "
                                   "plugin files were moved.")
                        .arg(stateFileLimit));
        // After the refusal no journal is pending, the child count is unchanged (1 or 0), and the
        // oversized bundle is still at its original path.
        EXPECT_FALSE(store->journals().hasPending());
        EXPECT_EQ(run().childTransactionIDs.size(), later ? 1U : 0U);
        EXPECT_TRUE(onDisk(plugins[0].path));
    }
}

// Near the read limit a run's record is written only with room for its closing line: once written,
// the run closes, and is never left pending on disk to be announced again at every launch.
TEST_F(CleanupRunTest, ARunNearTheReadLimitNeverStaysPending) {
    const std::vector<Plugin> plugins = products(3);
    // Sweeps 41 headroom values from 0 to 1600 bytes. Each one either refuses the run with the
    // not-begun message or begins it and cancels it at once.
    for (qint64 headroom = 0; headroom <= 1600; headroom += 40) {
        SCOPED_TRACE(headroom);
        stateFileLimit = maximumStateFileBytes;
        open(plugins);
        // The limit is tightened only after opening, so only the run's own writes are measured
        // against it.
        stateFileLimit = QFileInfo(statePath()).size() + headroom;
        std::optional<QUuid> started;
        store->cleanupRuns().beginCleanupPresetRun(
            plan(plugins), selections(plugins), [&](const std::optional<QUuid>& runID) { started = runID; });
        store->waitForIdle();
        if (started) {
            store->cleanupRuns().finishCleanupPresetRun(*started, FormatCleanupRunStatus::canceled);
            store->waitForIdle();
        } else {
            EXPECT_EQ(
                store->notice().value_or(OperationNotice{}).message,
                QStringLiteral("Recording this transaction would make the inventory state file larger "
                               "than %1 bytes, the most Quorvane can read back, so it was not begun. No "
                               "plugin files were moved.")
                    .arg(stateFileLimit));
        }
        // Reading the file back under the same limit proves it stayed readable; no stored run may
        // be left pending.
        const auto stored = readStateFile(statePath(), stateFileLimit);
        ASSERT_TRUE(stored.has_value());
        for (const FormatCleanupRunRecord& record :
             stored->formatCleanupRuns.value_or(std::vector<FormatCleanupRunRecord>{}))
            EXPECT_NE(record.status, FormatCleanupRunStatus::pending);
    }
}

// An empty chunk and a chunk holding plugins[1], which is absent from the one-candidate plan, get
// the same refusal and leave no journal pending.
TEST_F(CleanupRunTest, AChunkOutsideTheRunIsRefused) {
    const auto plugins = products(2);
    open(plugins);
    const auto runID =
        store->cleanupRuns().beginCleanupPresetRun(plan({plugins[0]}), {selection(plugins[0])});
    ASSERT_TRUE(runID.has_value());
    for (const auto& chunk : {std::vector<PluginBundleSelection>{}, std::vector{selection(plugins[1])}}) {
        EXPECT_FALSE(prepareChunk(*runID, chunk).has_value());
        EXPECT_EQ(store->notice()->message,
                  QStringLiteral("This child transaction contains a format that was not "
                                 "part of the reviewed preset preview."));
    }
    EXPECT_FALSE(store->journals().hasPending());
}

// Against a finished run, begin returns false directly, and writeAttempts proves nothing was
// written before the refusal.
TEST_F(CleanupRunTest, AQuarantineLinkedToAFinishedRunIsRefusedBeforeAnythingIsSaved) {
    const auto plugins = products(1);
    open(plugins);
    const auto runID = store->cleanupRuns().beginCleanupPresetRun(plan(plugins), selections(plugins));
    ASSERT_TRUE(runID.has_value());
    store->cleanupRuns().finishCleanupPresetRun(*runID, FormatCleanupRunStatus::completed);
    store->waitForIdle();
    const int writes = writeAttempts;
    EXPECT_FALSE(
        store->journals().begin<PrivilegedKind::quarantine>({.selections = selections(plugins),
                                                             .expectedRevision = store->inventoryRevision(),
                                                             .presetRunID = runID},
                                                            [](const auto&) {}));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Cleanup Preset Blocked"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("The preset-run journal is missing or no longer pending."));
    EXPECT_EQ(writeAttempts, writes);
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
}

// Two runs cover the same selections, but only `all` has its chunk committed. On reopen, `all`
// holds every bundle in quarantine and closes completed, while `none` holds none and closes
// canceled.
TEST_F(CleanupRunTest, AtLaunchOpenRunsAreJudgedByWhatIsStillQuarantined) {
    const auto plugins = products(2);
    open(plugins);
    const auto confirmed = selections(plugins);
    const auto all = store->cleanupRuns().beginCleanupPresetRun(plan(plugins), confirmed);
    const auto none = store->cleanupRuns().beginCleanupPresetRun(plan(plugins), confirmed);
    ASSERT_TRUE(all && none);
    ASSERT_TRUE(prepareChunk(*all, confirmed).has_value());
    // The request is read back from the pending journal instead of from prepareChunk's return
    // value.
    auto request = *store->journals().pending<PrivilegedKind::quarantine>();
    moveAll(request);
    ASSERT_TRUE(store->journals().complete(succeededResult<PrivilegedQuarantineResult>(request),
                                           request.transactionID, request.items));
    reopen();
    // Returns pending for an unknown id, which makes either expectation below fail.
    const auto status = [&](const QUuid& id) {
        for (const auto& run : store->formatCleanupRuns())
            if (run.id == id)
                return run.status;
        return FormatCleanupRunStatus::pending;
    };
    EXPECT_EQ(status(*all), FormatCleanupRunStatus::completed);
    EXPECT_EQ(status(*none), FormatCleanupRunStatus::canceled);

    // A restored bundle no longer counts for its run.
    const auto restore = beginAndWait<PrivilegedKind::restore>(
        *store, {{store->cleanupRuns().presetRunRestoreSelections(*all)[0]}});
    ASSERT_TRUE(restore.has_value());
    moveAll(*restore);
    ASSERT_TRUE(store->journals().complete(succeededResult<PrivilegedRestoreResult>(*restore),
                                           restore->transactionID, restore->items));
    EXPECT_EQ(store->cleanupRuns().presetRunRestoreSelections(*all).size(), 1u);
}

// A run whose first chunk could not be verified stays open until the chunk's journal is resolved:
// settled from the window, the run is closed once that is on disk, by what it holds in quarantine. A
// run begun after it is not closed with it.
TEST_F(CleanupRunTest, ARunWhoseChildJournalIsSettledIsClosedByWhatItHolds) {
    const auto plugins = products(3);
    open(plugins);
    // The run covers only plugins 0 and 1; plugins[2] is kept for a second run begun later.
    const std::vector<Plugin> chunk{plugins[0], plugins[1]};
    const auto runID = store->cleanupRuns().beginCleanupPresetRun(plan(chunk), selections(chunk));
    store->waitForIdle();
    ASSERT_TRUE(runID.has_value());
    const auto request = prepareChunk(*runID, selections(chunk));
    ASSERT_TRUE(request.has_value());
    // Only the first item is moved, yet the chunk is reported failed, so completing returns false
    // and the journal stays pending for settling.
    ASSERT_TRUE(moveBundle(request->items[0].sourcePath, request->items[0].destinationPath));
    EXPECT_FALSE(store->journals().complete(
        failedResult<PrivilegedQuarantineResult>(request->transactionID, QStringLiteral("Stopped."), false),
        request->transactionID, request->items));
    ASSERT_TRUE(store->journals().canSettlePendingJournal());
    std::promise<void> release;
    std::atomic<int> writes = 0;
    // The second state write blocks on the shared future until release is set, so `later` is begun
    // while that write is still held.
    duringWrite = [&, held = release.get_future().share()](const PersistedInventory&) {
        if (++writes == 2)
            held.wait();
    };

    store->journals().settlePendingJournal();
    // Polls the event loop for up to 10 seconds until settling has cleared the pending journal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->journals().hasPending(); }, 10000));
    const auto later =
        store->cleanupRuns().beginCleanupPresetRun(plan({plugins[2]}), {selection(plugins[2])});
    release.set_value();
    store->waitForIdle();

    const auto status = [&](const QUuid& id) {
        // Dereferences the find result, so the id must be present in the run list.
        return std::ranges::find(store->formatCleanupRuns(), id, &FormatCleanupRunRecord::id)->status;
    };
    // One of the run's two bundles is in quarantine, so it closes partiallyCompleted, while the
    // run begun during the held write stays pending.
    EXPECT_EQ(status(*runID), FormatCleanupRunStatus::partiallyCompleted);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(status(*later), FormatCleanupRunStatus::pending);
    const auto closing =
        std::ranges::find(store->history(), HistoryKind::cleanupPresetPartiallyCompleted, &HistoryItem::kind);
    ASSERT_NE(closing, store->history().end());
    EXPECT_EQ(closing->detail, QStringLiteral("1 child transactions completed before the run stopped"));
    // The saved runs must match memory once the held write has finished.
    EXPECT_EQ(storedState().formatCleanupRuns, store->formatCleanupRuns());
}

// Only plugins[0] of the two bundles is quarantined before relaunch, so at reopen the run counts
// one child and closes partiallyCompleted.
TEST_F(CleanupRunTest, AtLaunchARunWithSomeBundlesQuarantinedIsPartiallyCompleted) {
    const auto plugins = products(2);
    open(plugins);
    const auto confirmed = selections(plugins);
    const auto runID = store->cleanupRuns().beginCleanupPresetRun(plan(plugins), confirmed);
    ASSERT_TRUE(runID.has_value());
    ASSERT_TRUE(prepareChunk(*runID, {selection(plugins[0])}).has_value());
    auto request = *store->journals().pending<PrivilegedKind::quarantine>();
    moveAll(request);
    ASSERT_TRUE(store->journals().complete(succeededResult<PrivilegedQuarantineResult>(request),
                                           request.transactionID, request.items));
    reopen();
    EXPECT_EQ(run().status, FormatCleanupRunStatus::partiallyCompleted);
    EXPECT_EQ(store->history()[0].detail,
              QStringLiteral("1 child transactions completed before the run stopped"));
}

} // namespace
} // namespace quorvane::testing
