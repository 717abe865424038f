/*
 * Tests the store's privileged transaction journals through three entry points. begin writes a
 * pending request to the state file before handing it to a callback. complete checks a helper's
 * result against that journal and the disk, then commits, clears or keeps it. finalise applies
 * moved bundles to the inventory records and history. The TransactionStoreTest fixture supplies an
 * opened store, a write hook (duringWrite), a save-failure switch (failSaves), a write counter and
 * a state-file size limit, so each test can stall, fail or count the background writes and settle
 * them with waitForIdle. CommitRoomTest covers the room a journal keeps for its commit under that
 * size limit, and FinaliserTest calls finalise directly to check record matching.
 */
#include "Platform/TransactionLockFile.h"
#include "Shared/FrameCodec.h"
#include "Store/TransactionBegin.h"
#include "Store/TransactionJournals.h"
#include "StoreTransactionSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace quorvane::testing {
namespace {

// The refusal text that bundleActionPlan returns, and that a blocked begin puts in the notice,
// while another transaction's journal is still pending.
const QString pendingReason =
    QStringLiteral("A previous privileged plugin transaction still needs reconciliation.");

// Fixture that can stall one background write and then fail it, so a test can queue further store
// changes behind a commit's write before that write returns.
class StoreJournalsTest : public TransactionStoreTest {
protected:
    // The next write is held until `releaseHeldWrite` is set, then fails; the writes after it succeed.
    void holdAndFailTheNextWrite() {
        // The hook counts every write. Only the first one after this call blocks on
        // heldWriteReleased, which lets the test queue later changes and then call
        // releaseHeldWrite.set_value(). The hook must run off the test thread: the test polls
        // heldWrites with qWaitFor while the write is blocked, and a wait on the test thread could
        // never be released.
        duringWrite = [this](const PersistedInventory&) {
            if (++heldWrites == 1)
                heldWriteReleased.wait();
            // Recomputed on each write, so only the held write sees failSaves true; the second and
            // later writes reset it to false and succeed without further test code.
            failSaves = heldWrites == 1;
        };
    }

    // Set at most once per test, because a second set_value on a std::promise throws; each fixture
    // instance therefore holds back a single write.
    std::promise<void> releaseHeldWrite;
    // Taken from the promise when the fixture is built. A shared_future can be waited on again, so
    // writes that reach the hook after the release return at once.
    std::shared_future<void> heldWriteReleased = releaseHeldWrite.get_future().share();
    // The writes since holdAndFailTheNextWrite.
    std::atomic<int> heldWrites = 0;
};

// begin may hand its request out only after the journal's write has returned, and what is on disk
// at that moment must equal the request.
TEST_F(StoreJournalsTest, BeginWritesTheJournalBeforeTheRequestLeaves) {
    const Plugin plugin = synth();
    open({plugin});
    // An empty optional means nothing blocks the quarantine, so the test starts from a store with
    // no pending journal.
    EXPECT_EQ(store->journals().bundleActionPlan(BundleActionKind::quarantine, {selection(plugin)}),
              std::nullopt);
    // A slow disk: the write waits until the test lets it go.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // Captures the shared_future by value, so the hook does not depend on the test's local
    // promise; every write waits until release.set_value() runs.
    duringWrite = [released](const PersistedInventory&) { released.wait(); };
    // Holds each value passed to the callback; exactly one entry is expected, so a repeated or
    // early call shows up in its size.
    std::vector<std::optional<PrivilegedQuarantineRequest>> sent;
    std::optional<PrivilegedQuarantineRequest> onDiskWhenSent;
    ASSERT_TRUE(store->journals().begin<PrivilegedKind::quarantine>(
        {{selection(plugin)}}, [&](const std::optional<PrivilegedQuarantineRequest>& ready) {
            sent.push_back(ready);
            // Read inside the callback, so it records the persisted journal at the instant the
            // request would leave, not after the write settles.
            onDiskWhenSent = storedState().pendingPrivilegedQuarantine;
        }));
    // Gives any queued events a chance to run; while the write is held the callback must still not
    // have been called.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.empty());
    release.set_value();
    // After the release, waitForIdle lets the journal write finish and the callback run before the
    // checks below.
    store->waitForIdle();
    ASSERT_EQ(sent.size(), 1u);
    const std::optional<PrivilegedQuarantineRequest> request = sent[0];
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(onDiskWhenSent, request);
    // The transaction ID must parse as a UUID and be written in upper case;
    // AResultThatDoesNotBelongToTheJournalChangesNothing shows that a lowercased ID no longer
    // matches.
    EXPECT_EQ(parseUuid(request->transactionID).has_value(), true);
    EXPECT_EQ(request->transactionID, request->transactionID.toUpper());
    ASSERT_EQ(request->items.size(), 1u);
    EXPECT_EQ(request->items[0].sourcePath, plugin.path);
    // The pending request is kept both in memory and in the state file, and both must equal what
    // the callback received.
    EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), request);
    EXPECT_EQ(storedState().pendingPrivilegedQuarantine, request);
    EXPECT_EQ(store->lastStorageError(), std::nullopt);
}

// When begin's journal write fails, the callback receives one empty request, no journal is
// pending, a notice and storage error explain it, and the state file stays byte-identical.
TEST_F(StoreJournalsTest, ASaveFailureInBeginLeavesEverythingAsItWas) {
    const Plugin plugin = synth();
    open({plugin});
    // Snapshot of the state file's bytes before the failed begin; it is an empty array if the file
    // cannot be opened.
    const QByteArray before = [&] {
        QFile file(statePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    failSaves = true;
    std::vector<std::optional<PrivilegedQuarantineRequest>> sent;
    // The return value is ignored here; the callback and the store's state are the only things
    // checked.
    store->journals().begin<PrivilegedKind::quarantine>(
        {{selection(plugin)}},
        [&](const std::optional<PrivilegedQuarantineRequest>& ready) { sent.push_back(ready); });
    store->waitForIdle();
    // Exactly one call carrying std::nullopt: the callback is how the caller learns that nothing
    // was sent, so it must still be called on failure.
    EXPECT_EQ(sent, (std::vector<std::optional<PrivilegedQuarantineRequest>>{std::nullopt}));
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
    ASSERT_TRUE(store->notice().has_value());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Privileged Quarantine Blocked"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral(
                  "Quorvane could not save the pending transaction journal. No plugin files were moved."));
    EXPECT_TRUE(store->lastStorageError().has_value());
    QFile file(statePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The failed save must not have written anything, not even part of a file.
    EXPECT_EQ(file.readAll(), before);
}

// pendingChanged fires only after the operation that opened or cleared the journal has returned,
// and never for a journal that a failed save rolled back.
TEST_F(StoreJournalsTest, APendingJournalIsToldOnceTheOperationThatOpensOrClearsItHasReturned) {
    const Plugin plugin = synth();
    open({plugin});
    QSignalSpy told(&store->journals(), &TransactionJournals::pendingChanged);
    // The writes' outcomes first, then what the event loop was asked to do meanwhile.
    const auto settle = [&] {
        // waitForIdle settles the writes' outcomes first, then processEvents delivers signals
        // queued while they ran, in that order.
        store->waitForIdle();
        QCoreApplication::processEvents();
    };

    // A journal written and put back again by a failed save was never there.
    failSaves = true;
    // The journal is written in memory and then put back when the save fails, so no signal may be
    // emitted for it.
    beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(plugin)}});
    settle();
    EXPECT_FALSE(store->journals().hasPending());
    EXPECT_EQ(told.count(), 0);

    failSaves = false;
    // beginAndWait returns with the request, but the signal is still queued; it counts only after
    // the events are processed.
    const auto request = beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(plugin)}});
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(told.count(), 0);
    settle();
    EXPECT_EQ(told.count(), 1);

    // A commit that cannot be saved keeps the journal: nothing to tell.
    moveAll(*request);
    failSaves = true;
    // The commit's save fails, so the commit reports failure and the journal stays pending, which
    // is no change to report.
    ASSERT_FALSE(committed([&](auto then) {
        store->journals().complete(succeededResult<PrivilegedQuarantineResult>(*request),
                                   request->transactionID, request->items, then);
    }));
    settle();
    EXPECT_EQ(told.count(), 1);

    failSaves = false;
    ASSERT_TRUE(committed([&](auto then) {
        store->journals().complete(succeededResult<PrivilegedQuarantineResult>(*request),
                                   request->transactionID, request->items, then);
    }));
    settle();
    // The successful commit clears the journal, and that clearing is told once more, making two
    // signals in all.
    EXPECT_EQ(told.count(), 2);
    EXPECT_FALSE(store->journals().hasPending());
}

// A state file that cannot be parsed blocks every file action, and each preview and begin answers
// with the same upgrade text.
TEST_F(StoreJournalsTest, WithAnUnreadableStateFileEveryPreviewAnswersTheUpgradeText) {
    QDir().mkpath(deletingLastPathComponent(statePath()));
    QFile file(statePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written before reopening, so the store reads invalid JSON at open and sets
    // fileActionsBlockedByStorage.
    file.write("{ not json");
    file.close();
    reopen();
    ASSERT_TRUE(store->fileActionsBlockedByStorage());
    const QString text = QStringLiteral(
        "The Build 39 inventory could not be upgraded safely. Plugin file actions are blocked.");
    // Every kind, even with an empty selection, gets the same text, so the storage block is
    // reported whatever the selection.
    for (const auto kind : {BundleActionKind::quarantine, BundleActionKind::restore, BundleActionKind::trash})
        EXPECT_EQ(store->journals().bundleActionPlan(kind, {}), text);
    // A restore with no selections is refused too, and the notice's message is the upgrade text
    // rather than anything about the selection.
    EXPECT_FALSE(beginAndWait<PrivilegedKind::restore>(*store, {{}}).has_value());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Privileged Restore Blocked"));
    EXPECT_EQ(store->notice()->message, text);
}

// While a quarantine journal is pending, previews of other kinds return pendingReason and a begin
// of another kind is refused without a write.
TEST_F(StoreJournalsTest, APendingJournalBlocksEveryOtherBundleAction) {
    const Plugin plugin = synth();
    open({plugin});
    ASSERT_TRUE(beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(plugin)}}).has_value());
    store->waitForIdle();
    // Write counter snapshot once the journal's own write has settled; the refusal below must not
    // add to it.
    const int writes = writeAttempts;
    EXPECT_EQ(store->journals().bundleActionPlan(BundleActionKind::restore, {selection(plugin)}),
              pendingReason);
    // A Trash move of the same plugin is refused; beginAndWait returns no request and the notice
    // names the Trash move.
    EXPECT_FALSE(beginAndWait<PrivilegedKind::trash>(*store, {{selection(plugin)}}).has_value());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Privileged Trash Move Blocked"));
    EXPECT_EQ(store->notice()->message, pendingReason);
    EXPECT_EQ(writeAttempts, writes);
}

// A result whose transaction ID or kind does not match the pending journal is refused and leaves
// the journal and the plugins as they were.
TEST_F(StoreJournalsTest, AResultThatDoesNotBelongToTheJournalChangesNothing) {
    const Plugin plugin = synth();
    open({plugin});
    const auto request = beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(plugin)}});
    ASSERT_TRUE(request.has_value());
    moveAll(*request);
    auto result = succeededResult<PrivilegedQuarantineResult>(*request);
    const QString mismatch = QStringLiteral(
        "The helper response does not match Quorvane’s pending transaction journal. Stop before retrying.");

    // The expected ID passed to complete is a fresh random UUID, unrelated to the journal, so the
    // result is refused.
    EXPECT_FALSE(store->journals().complete(result, uuidText(makeUuid()), request->items));
    // The same UUID in lower case: matching is case-sensitive against the journal's upper-case ID,
    // so this is refused as well.
    result.transactionID = request->transactionID.toLower();
    EXPECT_FALSE(store->journals().complete(result, request->transactionID, request->items));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Quarantine Needs Attention"));
    EXPECT_EQ(store->notice()->message, mismatch);
    // The journal is still pending and the plugin record unchanged after both refusals, even
    // though the files were moved.
    EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), request);
    EXPECT_EQ(store->plugins().front(), plugin);

    // A restore result while a quarantine journal is pending is refused, and the message names the
    // journal kind the result claims.
    EXPECT_FALSE(store->journals().complete(
        succeededResult<PrivilegedRestoreResult>(PrivilegedRestoreRequest{request->transactionID, {}}),
        request->transactionID, {}));
    EXPECT_EQ(
        store->notice()->message,
        QStringLiteral(
            "The helper response does not match Quorvane’s pending restore journal. Stop before retrying."));
}

// A failed result that the disk confirms, with every source still in place, clears the journal and
// reports the helper's message.
TEST_F(StoreJournalsTest, AFailureProvedOnDiskClearsTheJournal) {
    const Plugin plugin = synth();
    open({plugin});
    const auto request = beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(plugin)}});
    ASSERT_TRUE(request.has_value());
    const auto result =
        failedResult<PrivilegedQuarantineResult>(request->transactionID, QStringLiteral("Nothing moved."));
    // complete returns false even though it clears the journal: false means nothing was committed.
    EXPECT_FALSE(store->journals().complete(result, request->transactionID, request->items));
    // The journal is cleared in memory at once; the file loses it only after the background write
    // settles, hence the wait before reading it.
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
    store->waitForIdle();
    EXPECT_FALSE(storedState().pendingPrivilegedQuarantine.has_value());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Quarantine Failed Safely"));
    EXPECT_EQ(store->notice()->message, QStringLiteral("Nothing moved."));
    EXPECT_EQ(store->lastOperationError(), QStringLiteral("Nothing moved."));
}

// A failed result that the disk contradicts keeps the journal and asks the user to check the
// plugin locations.
TEST_F(StoreJournalsTest, AFailureTheDiskDoesNotProveKeepsTheJournal) {
    const Plugin first = synth(QStringLiteral("One"));
    const Plugin second = synth(QStringLiteral("Two"));
    open({first, second});
    const auto request =
        beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(first), selection(second)}});
    ASSERT_TRUE(request.has_value());
    const QString kept =
        QStringLiteral(" Quorvane kept the pending transaction journal. Stop and verify the listed "
                       "plugin locations before retrying.");
    // One source went missing although the helper says it rolled back; then a rollback it admits
    // is incomplete.
    ASSERT_TRUE(moveBundle(request->items[1].sourcePath, request->items[1].destinationPath));
    // rollbackComplete true is a helper claiming a full rollback that the disk disproves; false is
    // a helper admitting an incomplete one. Both must keep the journal.
    for (const bool rollbackComplete : {true, false}) {
        const auto result = failedResult<PrivilegedQuarantineResult>(
            request->transactionID, QStringLiteral("Move failed."), rollbackComplete);
        EXPECT_FALSE(store->journals().complete(result, request->transactionID, request->items));
        EXPECT_EQ(store->notice()->title, QStringLiteral("Quarantine Needs Attention"));
        // The helper's own message comes first, followed by the fixed text that the journal was
        // kept.
        EXPECT_EQ(store->notice()->message, QStringLiteral("Move failed.") + kept);
        EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), request);
    }
}

// A success result is accepted only when its destinations belong to this transaction and the disk
// shows the bundles there.
TEST_F(StoreJournalsTest, ASuccessIsAcceptedOnlyWhenPathsAndDiskAgree) {
    const Plugin first = synth(QStringLiteral("One"));
    const Plugin second = synth(QStringLiteral("Two"));
    open({first, second});
    const auto request =
        beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(first), selection(second)}});
    ASSERT_TRUE(request.has_value());
    const QString unverified =
        QStringLiteral("The helper reported success, but Quorvane could not verify every final "
                       "bundle location. Stop before retrying.");
    auto result = succeededResult<PrivilegedQuarantineResult>(*request);

    // Nothing has moved yet.
    EXPECT_FALSE(store->journals().complete(result, request->transactionID, request->items));
    EXPECT_EQ(store->notice()->message, unverified);
    moveAll(*request);
    // A destination of another transaction.
    auto foreign = result;
    // A destination under another operation's folder in the quarantine root is refused, even
    // though the files themselves have moved.
    foreign.destinationPaths[1] = policy.quarantineRoot() + QStringLiteral("/OTHER/Two.vst3");
    EXPECT_FALSE(store->journals().complete(foreign, request->transactionID, request->items));
    EXPECT_EQ(store->notice()->message, unverified);
    EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), request);

    // Another order, and a repeat, pass.
    result.destinationPaths = {result.destinationPaths[1], result.destinationPaths[0],
                               result.destinationPaths[1]};
    // Revision token snapshot taken before the commit; a successful commit must change it, which
    // is what makes older plans stale.
    const InventoryRevisionToken before = store->inventoryRevision();
    EXPECT_TRUE(store->journals().complete(result, request->transactionID, request->items));
    store->waitForIdle();
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
    EXPECT_NE(store->inventoryRevision(), before);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugins Moved to Quarantine"));
    // The message counts the items that moved, 2 here.
    EXPECT_EQ(
        store->notice()->message,
        QStringLiteral(
            "2 format bundles moved through the administrator-approved helper as one verified transaction."));
    EXPECT_EQ(store->notice()->style, NoticeStyle::success);
    // The product's status follows its bundle record into quarantined.
    EXPECT_EQ(store->plugins()[0].status, PluginStatus::quarantined);
}

// A begin carrying the revision token from before a commit is refused as stale and writes nothing.
TEST_F(StoreJournalsTest, APlanMadeBeforeACommitIsStale) {
    const Plugin first = synth(QStringLiteral("One"));
    const Plugin second = synth(QStringLiteral("Two"));
    open({first, second});
    const InventoryRevisionToken before = store->inventoryRevision();
    // This commit changes the inventory revision, so the token taken above no longer matches.
    quarantineThroughJournal({selection(first)});
    EXPECT_EQ(
        store->notice()->message,
        QStringLiteral(
            "1 format bundles moved through the administrator-approved helper as one verified transaction."));
    const int writes = writeAttempts;
    // The second field of the request carries the old token; the refusal comes before any journal
    // write, as the unchanged counter shows.
    EXPECT_FALSE(beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(second)}, before}).has_value());
    EXPECT_TRUE(store->notice()->message.contains(QStringLiteral("changed")));
    EXPECT_EQ(writeAttempts, writes);
}

// When a quarantine commit cannot be saved, the journal stays pending and the in-memory records
// keep the quarantine already applied.
TEST_F(StoreJournalsTest, AQuarantineCommitThatCannotBeSavedKeepsTheJournalAndTheAppliedRecords) {
    const Plugin plugin = synth();
    open({plugin});
    const auto request = beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(plugin)}});
    ASSERT_TRUE(request.has_value());
    moveAll(*request);
    // Lets the journal's own write finish first; otherwise that write could also see failSaves and
    // fail.
    store->waitForIdle();
    failSaves = true;
    EXPECT_FALSE(committed([&](auto then) {
        store->journals().complete(succeededResult<PrivilegedQuarantineResult>(*request),
                                   request->transactionID, request->items, then);
    }));
    EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), request);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Quarantine Needs Attention"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral(
                  "The files moved successfully, but Quorvane could not finish its inventory journal. Do "
                  "not rescan or retry; reopen the app to reconcile the pending transaction."));
    EXPECT_TRUE(store->lastStorageError().has_value());
    // The record is quarantined in memory even though the save failed;
    // ARestoreCommitThatCannotBeSavedPutsTheInventoryBack shows that a restore behaves
    // differently.
    EXPECT_TRUE(store->plugins()[0].bundleRecords()[0].isQuarantined());
}

// Unlike a quarantine, a restore commit that cannot be saved puts plugins and history back to
// their state before the commit while keeping the journal.
TEST_F(StoreJournalsTest, ARestoreCommitThatCannotBeSavedPutsTheInventoryBack) {
    const Plugin plugin = synth();
    open({plugin});
    quarantineThroughJournal({selection(plugin)});
    // Plugins and history snapshots taken after the quarantine settled and before the restore
    // begins.
    const std::vector<Plugin> plugins = store->plugins().toVector();
    const std::vector<HistoryItem> history = store->history();
    const auto request = beginAndWait<PrivilegedKind::restore>(*store, {{selection(store->plugins()[0])}});
    // On failure the store's last operation error is printed, to show why the restore was refused.
    ASSERT_TRUE(request.has_value()) << store->lastOperationError().value_or(QString()).toStdString();
    moveAll(*request);
    store->waitForIdle();
    failSaves = true;
    EXPECT_FALSE(committed([&](auto then) {
        store->journals().complete(succeededResult<PrivilegedRestoreResult>(*request), request->transactionID,
                                   request->items, then);
    }));
    // Both equal the snapshots, so the restore's records and history entries were undone in
    // memory.
    EXPECT_EQ(store->plugins(), plugins);
    EXPECT_EQ(store->history(), history);
    EXPECT_EQ(store->journals().pending<PrivilegedKind::restore>(), request);
    EXPECT_EQ(store->notice()->message,
              QStringLiteral(
                  "The files returned successfully, but Quorvane could not finish its inventory journal. "
                  "Do not rescan or retry; reopen the app to reconcile the pending transaction."));
}

// The commit's write fails after a later change was handed to the writer: that later state holds
// the commit too, so putting the inventory back would lose the change, and writing the journal
// again beside the finalised records would have the next launch finalise it twice.
TEST_F(StoreJournalsTest, ACommitWriteThatFailsAfterALaterChangeLosesNeitherOfThem) {
    // Two products: the restore acts on the first, and a protection change on the other is queued
    // behind the commit's held write.
    const Plugin plugin = synth();
    const Plugin other = synth(QStringLiteral("Other"));
    open({plugin, other});
    quarantineThroughJournal({selection(plugin)});
    const auto request = beginAndWait<PrivilegedKind::restore>(*store, {{selection(store->plugins()[0])}});
    ASSERT_TRUE(request.has_value());
    store->waitForIdle();
    moveAll(*request);
    // The commit's write is held, then fails; the writes after it succeed.
    holdAndFailTheNextWrite();
    std::optional<bool> outcome;
    store->journals().complete(succeededResult<PrivilegedRestoreResult>(*request), request->transactionID,
                               request->items, [&](bool value) { outcome = value; });
    // Waits up to 10 seconds until the commit's write has entered the hook, so the protection
    // change below is queued after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldWrites == 1; }, 10000));
    // Its write is the second after holdAndFailTheNextWrite and succeeds; the state it writes
    // already holds the commit's records.
    store->setProtection(*findPlugin(other.id), true);
    releaseHeldWrite.set_value();
    store->waitForIdle();

    // The commit reports failure, because its own write failed even though the later write stored
    // its records.
    EXPECT_EQ(outcome, false);
    // The protection's notice follows its own write, after this one.
    EXPECT_EQ(store->lastOperationError(),
              QStringLiteral(
                  "The files returned successfully, but Quorvane could not finish its inventory journal. "
                  "Do not rescan or retry; reopen the app to reconcile the pending transaction."));
    // Neither change is lost in memory: the protection stays, and the restored record stays active
    // rather than being put back.
    EXPECT_TRUE(findPlugin(other.id)->isProtected);
    EXPECT_TRUE(findPlugin(plugin.id)->bundleRecords()[0].isActive());
    // The journal stays pending in memory, but the file holds no restore journal, since the later
    // successful write stored the finalised records without it.
    EXPECT_TRUE(store->journals().hasPending());
    EXPECT_FALSE(storedState().pendingPrivilegedRestore.has_value());

    // Clears the hook so the reopened store's writes run without it.
    duringWrite = {};
    reopen();
    // After a reopen nothing is pending, and the history count stays at 3, which a second
    // finalisation of the restore would raise.
    EXPECT_FALSE(store->journals().hasPending());
    EXPECT_TRUE(findPlugin(other.id)->isProtected);
    EXPECT_TRUE(findPlugin(plugin.id)->bundleRecords()[0].isActive());
    EXPECT_EQ(store->history().size(), 3u);
}

// A format lock's write fails while a quarantine of the same product commits; the commit's write,
// which holds the lock too, succeeds.
TEST_F(StoreJournalsTest, AFailedFormatLockNeverUndoesAQuarantineCommittedAfterIt) {
    // A product with two formats: index 0 is the VST3 bundle and index 1 the AU component.
    const Plugin plugin =
        product(QStringLiteral("Duo"), {QStringLiteral("VST3"), QStringLiteral("AU")},
                {vst3(QStringLiteral("Duo.vst3")), component(QStringLiteral("Duo.component"))});
    open({plugin});
    // Only the AU bundle, format index 1, is quarantined.
    const auto request = beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(plugin, 1)}});
    ASSERT_TRUE(request.has_value());
    moveAll(*request);
    // The next write is the format lock's, so the lock's write is held and then fails.
    holdAndFailTheNextWrite();
    std::optional<bool> locked;
    // Locks the VST3 format; the callback records whether the lock is in effect.
    store->setFormatProtection(selection(plugin, 0), true, [&](bool inEffect) { locked = inEffect; });
    // Waits until the lock's write is held before completing, so the commit's write comes after
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldWrites == 1; }, 10000));
    std::optional<bool> outcome;
    store->journals().complete(succeededResult<PrivilegedQuarantineResult>(*request), request->transactionID,
                               request->items, [&](bool value) { outcome = value; });
    releaseHeldWrite.set_value();
    store->waitForIdle();
    duringWrite = {};

    // The commit succeeds, and the lock counts as in effect: the commit's later write carried the
    // lock, so its own failed write does not undo it.
    EXPECT_EQ(outcome, true);
    EXPECT_EQ(locked, true);
    // Checked both in memory and in the state file: record 0 protected and record 1 quarantined.
    for (const PluginList& plugins : {store->plugins(), storedState().plugins}) {
        ASSERT_EQ(plugins.size(), 1u);
        const std::vector<PluginBundleRecord> records = plugins[0].bundleRecords();
        EXPECT_TRUE(records.at(0).isProtected);
        EXPECT_TRUE(records.at(1).isQuarantined());
    }
}

// The state file's read limit: a transaction whose commit it would refuse never begins, and a commit
// it refuses anyway says so without calling the moved files a change not made.
class CommitRoomTest : public TransactionStoreTest {
protected:
    // A transaction of `kind` begun on a store opened for it: over a product called `name` (for a
    // Trash recovery, a Trash record), beside a product whose record every commit first stores. With
    // `headroom`, the state file may grow only that much beyond the file opened, kept in `opened`.
    struct Begun {
        // False when begin refused the transaction; complete and move are then empty and must not
        // be called.
        bool sent = false;
        // Does the helper's moves and completes the transaction; whether it committed.
        std::function<bool()> complete;
        // Only the helper's moves.
        std::function<void()> move;
    };
    // Builds a fresh store for one transaction kind and begins it, returning what the test can do
    // next. With headroom, stateFileLimit is set to the opened file's size plus headroom.
    Begun openAndBegin(PrivilegedKind kind, const QString& name, std::optional<qint64> headroom = {}) {
        // A new stem on each call keeps bundle paths from earlier rows or calls in the same test
        // from colliding on disk.
        const QString stem = QStringLiteral("Bundle%1").arg(++round);
        const Plugin plain =
            productWithoutRecords(QStringLiteral("Plain"), QStringLiteral("Orsolind"),
                                  {QStringLiteral("VST3")}, vst3(stem + QStringLiteral("-plain.vst3")));
        Plugin plugin = product(name, {QStringLiteral("VST3")}, {vst3(stem + QStringLiteral(".vst3"))});
        const TrashedBundleRecord trashed = [&] {
            TrashedBundleRecord record = trashRecord(stem + QStringLiteral("-trashed"), OnDisk::inTrash);
            record.pluginName = name;
            return record;
        }();
        // A restore or Trash move starts from a quarantined product, so its bundle is moved to its
        // quarantine path on disk first.
        if (kind == PrivilegedKind::restore || kind == PrivilegedKind::trash) {
            plugin = quarantinedUnder(plugin, uuidText(makeUuid()));
            const PluginBundleRecord& record = plugin.bundles->front();
            EXPECT_TRUE(moveBundle(record.path, *record.quarantinePath));
        }
        // A Trash recovery works on a Trash record injected into the state at open, beside the
        // plain product only.
        if (kind == PrivilegedKind::trashRecovery)
            open({plain}, [&](PersistedInventory& state) { state.trashedBundles = {trashed}; });
        else
            open({plugin, plain});
        // The file as opened, before begin; tests compare against it to show that a refused begin
        // wrote nothing.
        opened = stored();
        if (headroom)
            stateFileLimit = opened.size() + *headroom;
        switch (kind) {
        case PrivilegedKind::quarantine:
            return completing(beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(plugin)}}));
        case PrivilegedKind::restore:
            return completing(beginAndWait<PrivilegedKind::restore>(*store, {{selection(plugin)}}));
        case PrivilegedKind::trash:
            return completing(beginAndWait<PrivilegedKind::trash>(*store, {{selection(plugin)}}));
        case PrivilegedKind::trashRecovery:
            return completing(beginAndWait(*store, {trashed.id}));
        }
        // Reached only if kind is none of the four handled enumerators; it returns a Begun that
        // was not sent.
        return {};
    }
    template <PrivilegedKind kind>
    Begun completing(const std::optional<PrivilegedRequest<kind>>& request) {
        // An empty request means begin refused the transaction, so the Begun keeps its defaults
        // with sent false.
        if (!request)
            return {};
        // Both closures capture a copy of the request, so they stay usable after the optional
        // passed in is gone.
        return {true,
                [this, request = *request] {
                    using Result = PrivilegedResult<kind>;
                    // moveAll makes the disk match the request before the helper's success result
                    // is built, so complete can verify the destinations.
                    moveAll(request);
                    return committed([&](auto then) {
                        store->journals().complete<kind>(succeededResult<Result>(request),
                                                         request.transactionID, request.items, then);
                    });
                },
                [request = *request] { moveAll(request); }};
    }
    // The state file's current bytes, or an empty array if it cannot be opened.
    QByteArray stored() const {
        QFile file(statePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // One transaction kind, with the title of its refused-begin notice and the message shown when
    // its commit cannot be recorded.
    struct Row {
        const char* name;
        PrivilegedKind kind;
        QString refusalTitle;
        QString unfinished;
    };
    // One row per kind, four in all, so each test below runs over every kind of transaction.
    const std::vector<Row> rows{
        {"a quarantine", PrivilegedKind::quarantine, QStringLiteral("Privileged Quarantine Blocked"),
         QStringLiteral(
             "The files moved successfully, but Quorvane could not finish its inventory journal. Do "
             "not rescan or retry; reopen the app to reconcile the pending transaction.")},
        {"a restore", PrivilegedKind::restore, QStringLiteral("Privileged Restore Blocked"),
         QStringLiteral("The files returned successfully, but Quorvane could not finish its inventory "
                        "journal. Do not rescan or retry; reopen the app to reconcile the pending "
                        "transaction.")},
        {"a Trash move", PrivilegedKind::trash, QStringLiteral("Privileged Trash Move Blocked"),
         QStringLiteral(
             "The files moved successfully, but Quorvane could not finish its recovery journal. Do "
             "not rescan or retry; reopen the app to reconcile the pending transaction.")},
        {"a Trash recovery", PrivilegedKind::trashRecovery, QStringLiteral("Finder Trash Restore Blocked"),
         QStringLiteral(
             "The files returned successfully, but Quorvane could not finish its recovery journal. "
             "Do not rescan or retry; reopen the app to reconcile the pending transaction.")},
    };
    // Far longer than the room a journal takes: only the lines and records that carry it outgrow it.
    const QString longName = QString(20000, u'N');
    // The state file as openAndBegin found it after opening, before the transaction began.
    QByteArray opened;
    // Counts openAndBegin calls to make each stem unique.
    int round = 0;
};

// With 10000 bytes of headroom and a 20000-character name, the commit could not fit, so begin
// refuses before writing any journal.
TEST_F(CommitRoomTest, ATransactionWhoseCommitWouldPassTheReadLimitIsNeverBegun) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset on each row so the previous row's limit cannot affect opening this row's store.
        stateFileLimit = maximumStateFileBytes;
        const Begun begun = openAndBegin(row.kind, longName, 10000);
        EXPECT_FALSE(begun.sent);
        EXPECT_FALSE(store->journals().hasPending());
        ASSERT_TRUE(store->notice().has_value());
        EXPECT_EQ(store->notice()->title, row.refusalTitle);
        EXPECT_EQ(store->notice()->message,
                  QStringLiteral("Recording this transaction would make the inventory state file larger than "
                                 "%1 bytes, the most Quorvane can read back, so it was not begun. No plugin "
                                 "files were moved.")
                      .arg(stateFileLimit));
        // The refused begin left the state file byte-identical to the opened one.
        EXPECT_EQ(stored(), opened);
    }
}

// Whatever a commit writes (lines and Trash records carrying text the encoder escapes, records it
// stores for the first time), it fits in the room its journal left, and that room is not much more.
TEST_F(CommitRoomTest, TheRoomKeptCoversTheCommit) {
    // A name of escaped characters, quotes, a control character and 500 emoji makes the commit's
    // encoded text larger than the name's character count.
    const QString name = QStringLiteral("Ünïcode \"quoted\" \x01 ") + QStringLiteral("🎵").repeated(500);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Begun begun = openAndBegin(row.kind, name);
        ASSERT_TRUE(begun.sent);
        // The room the pending journal keeps for its commit, read before completing.
        const qint64 room = store->journals().commitRoom();
        const qint64 withJournal = stored().size();
        ASSERT_TRUE(begun.complete());
        const qint64 committed = stored().size();
        // The commit fits within the room kept, and the room exceeds the actual growth by less
        // than 1000 bytes.
        EXPECT_LE(committed, withJournal + room);
        EXPECT_LT(room, committed - withJournal + 1000);
        // Once committed, the transaction keeps no room.
        EXPECT_EQ(store->journals().commitRoom(), 0);
    }
}

// A change made while a transaction is out may not take the room its commit needs.
TEST_F(CommitRoomTest, AChangeMadeMeanwhileLeavesTheCommitItsRoom) {
    // A change made while a transaction is out may not use the room its commit needs.
    const Begun begun = openAndBegin(PrivilegedKind::quarantine, QStringLiteral("Synth"));
    ASSERT_TRUE(begun.sent);
    // The limit is set exactly to the current size plus the commit's room, so any growth from
    // another change would eat into that room.
    stateFileLimit = stored().size() + store->journals().commitRoom();
    const QUuid plain = store->plugins()[1].id;

    // The protection change is refused, and the plugin stays unprotected, while the commit still
    // succeeds afterwards.
    store->setProtection(store->plugins()[1], true);
    store->waitForIdle();
    EXPECT_FALSE(findPlugin(plain)->isProtected);
    EXPECT_TRUE(begun.complete());
}

// If the reader's limit shrinks after begin, the commit is refused with a storage error naming the
// limit, but the notice still says the files moved.
TEST_F(CommitRoomTest, ACommitTheReadLimitRefusesNamesItAndNeverCallsItNotMade) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stateFileLimit = maximumStateFileBytes;
        const Begun begun = openAndBegin(row.kind, longName);
        ASSERT_TRUE(begun.sent);
        // A reader made stricter meanwhile.
        stateFileLimit = stored().size();
        EXPECT_FALSE(begun.complete());
        EXPECT_TRUE(store->journals().hasPending());
        // value_or yields a default notice, so a missing notice fails the comparison instead of
        // dereferencing an empty optional.
        EXPECT_EQ(store->notice().value_or(OperationNotice{}).message, row.unfinished);
        EXPECT_EQ(store->lastStorageError(),
                  QStringLiteral("The inventory state file would grow beyond %1 bytes, the most Quorvane can "
                                 "read back, so the transaction could not be recorded.")
                      .arg(stateFileLimit));
    }
}

// The room is never below nothing, whatever a commit takes out of the file: a restore drops a
// quarantine path (of escaped control characters, say), a Trash move a whole product with its long
// version text.
TEST_F(CommitRoomTest, TheRoomIsNeverNegative) {
    // Each case builds a commit that removes text from the file, either a quarantine path or a
    // product's version, to check that the room never goes below zero.
    const struct {
        const char* name;
        PrivilegedKind kind;
        QString file;
        QString version;
    } cases[] = {
        {"a restore of control characters", PrivilegedKind::restore, QString(40, QChar(1)), {}},
        {"a restore of quotes", PrivilegedKind::restore, QStringLiteral("\"q\" 🎵"), {}},
        {"a Trash move of a long version", PrivilegedKind::trash, QStringLiteral("Long"),
         QString(5000, u'9')},
        {"a Trash move of control characters", PrivilegedKind::trash, QString(40, QChar(2)),
         QString(500, u'\x03')},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The product starts quarantined under a fresh operation ID, with its bundle moved into
        // the quarantine path to match.
        Plugin plugin = quarantinedUnder(product(QStringLiteral("S"), {QStringLiteral("VST3")},
                                                 {vst3(test.file + QStringLiteral(".vst3"))}),
                                         uuidText(makeUuid()));
        plugin.version = test.version;
        ASSERT_TRUE(moveBundle(plugin.bundles->front().path, *plugin.bundles->front().quarantinePath));
        open({plugin});
        const bool sent =
            test.kind == PrivilegedKind::restore
                ? beginAndWait<PrivilegedKind::restore>(*store, {{selection(plugin)}}).has_value()
                : beginAndWait<PrivilegedKind::trash>(*store, {{selection(plugin)}}).has_value();
        ASSERT_TRUE(sent);
        // Checked once after begin and again after reopening, when the journal is read back from
        // the file.
        EXPECT_GE(store->journals().commitRoom(), 0);
        // Read back at launch too, while the helper holds its lock.
        const QString lockPath = helperTransactionLockPath(roots);
        QDir().mkpath(deletingLastPathComponent(lockPath));
        const auto lock = TransactionLockFile::acquire(lockPath);
        ASSERT_TRUE(lock.has_value());
        reopen();
        ASSERT_TRUE(store->journals().hasPending());
        EXPECT_GE(store->journals().commitRoom(), 0);
        // Drops the store and empties the quarantine root so the next case starts without bundles
        // or a store from this one.
        store.reset();
        QDir(policy.quarantineRoot()).removeRecursively();
        QDir().mkpath(policy.quarantineRoot());
    }
}

// A journal read back at launch keeps its commit's room while it waits for the helper: changes made
// meanwhile are refused, saying why, and the commit lands once the helper lets go.
TEST_F(CommitRoomTest, AJournalReadBackAtLaunchKeepsItsRoom) {
    // The lock's folder is created once; each row acquires and releases the lock itself.
    const QString lockPath = helperTransactionLockPath(roots);
    QDir().mkpath(deletingLastPathComponent(lockPath));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stateFileLimit = maximumStateFileBytes;
        const Begun begun = openAndBegin(row.kind, QStringLiteral("Synth"));
        ASSERT_TRUE(begun.sent);
        const qint64 room = store->journals().commitRoom();
        // The app dies with the request out; the helper carries it out and still holds its lock.
        begun.move();
        auto lock = TransactionLockFile::acquire(lockPath);
        ASSERT_TRUE(lock.has_value());
        // Reopened while the lock is held, so the pending journal is read back and not yet
        // settled.
        reopen();
        ASSERT_TRUE(store->journals().hasPending());
        // The room after a launch is at least the room begin kept.
        EXPECT_GE(store->journals().commitRoom(), room);
        // The limit leaves the kept room plus 3000 spare bytes for changes made while the
        // transaction waits.
        stateFileLimit = stored().size() + room + 3000;

        const auto plain = std::ranges::find(store->plugins(), QStringLiteral("Plain"), &Plugin::name);
        ASSERT_NE(plain, store->plugins().end());
        const Plugin product = *plain;
        // Toggles protection, at most 100 times, until a change is refused with a storage error.
        for (int change = 0; change < 100 && !store->lastStorageError(); ++change) {
            store->setProtection(product, change % 2 == 0);
            store->waitForIdle();
        }
        EXPECT_EQ(store->lastStorageError(),
                  QStringLiteral("The room left in the inventory state file %1 below %2 bytes, the most "
                                 "Quorvane can read back, is kept for a transaction still to be recorded, "
                                 "so the change was not made. It can be made once the transaction under "
                                 "way has finished.")
                      .arg(statePath())
                      .arg(stateFileLimit));

        // Releasing the lock lets the store settle the pending journal by itself; qWaitFor allows
        // up to 10 seconds.
        lock->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->journals().hasPending(); }, 10000))
            << store->lastOperationError().value_or(QString()).toStdString();
        store->waitForIdle();
        EXPECT_EQ(store->lastStorageError(), std::nullopt);
        // The file must still read back under the limit, and its history must match the store's.
        const auto onDisk = readStateFile(statePath(), stateFileLimit);
        ASSERT_TRUE(onDisk.has_value());
        EXPECT_EQ(onDisk->history, store->history());
    }
}

// A quarantine followed by a restore brings the record back to active at its original path, with
// one history entry per transaction.
TEST_F(StoreJournalsTest, QuarantineThenRestoreReturnsTheRecordToActive) {
    const Plugin plugin = synth();
    open({plugin});
    quarantineThroughJournal({selection(plugin)});
    const auto request = beginAndWait<PrivilegedKind::restore>(*store, {{selection(store->plugins()[0])}});
    ASSERT_TRUE(request.has_value());
    // The restore's destination is the path the plugin had before it was quarantined.
    EXPECT_EQ(request->items[0].destinationPath, plugin.path);
    moveAll(*request);
    EXPECT_TRUE(store->journals().complete(succeededResult<PrivilegedRestoreResult>(*request),
                                           request->transactionID, request->items));
    store->waitForIdle();
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugins Restored"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("1 format bundles returned through the administrator-approved helper as one "
                             "verified transaction."));
    const PluginBundleRecord record = store->plugins()[0].bundleRecords()[0];
    EXPECT_TRUE(record.isActive());
    EXPECT_EQ(record.originalPath, plugin.path);
    EXPECT_EQ(store->plugins()[0].status, PluginStatus::ok);
    // History lists newest first: the restore at index 0, the quarantine at index 1.
    ASSERT_EQ(store->history().size(), 2u);
    EXPECT_EQ(store->history()[0].kind, HistoryKind::restore);
    EXPECT_EQ(store->history()[0].detail,
              QStringLiteral("Restored VST3 bundle through the privileged atomic restore transaction"));
    // The restore's history entry carries the restore request's transaction ID.
    EXPECT_EQ(store->history()[0].transactionID, request->transactionID);
    EXPECT_EQ(store->history()[1].detail,
              QStringLiteral("Moved VST3 bundle through the privileged atomic quarantine transaction"));
}

// A restore into a plugin folder removed since its bundle was quarantined is refused before anything
// moves, naming the folder and what to do; as a later chunk of a run, it never says that none moved.
TEST_F(StoreJournalsTest, ARestoreIntoARemovedPluginFolderNamesItAndWhatToDo) {
    // The folder that holds the bundle; it is removed after the quarantine so the restore's
    // destination folder is missing.
    const QString folder = vst3(QStringLiteral("Vendor"));
    // false is a plain restore and true a later chunk of a run, set through continuesRun; only the
    // message differs.
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "a later chunk of a run" : "a restore");
        const Plugin plugin = product(QStringLiteral("Synth"), {QStringLiteral("VST3")},
                                      {folder + QStringLiteral("/Synth.vst3")});
        open({plugin});
        quarantineThroughJournal({selection(plugin)});
        ASSERT_TRUE(QDir(folder).removeRecursively());

        EXPECT_FALSE(beginAndWait<PrivilegedKind::restore>(
                         *store, {.selections = {selection(store->plugins()[0])}, .continuesRun = later})
                         .has_value());
        EXPECT_EQ(store->notice()->title, QStringLiteral("Privileged Restore Blocked"));
        // A later chunk says the earlier transactions' files stay recorded, instead of saying no
        // files moved.
        EXPECT_EQ(
            store->notice()->message,
            later ? QStringLiteral("The plugin folder %1, where a bundle of this run’s next transaction "
                                   "returns, no longer exists, so the rest of the run was not begun. The "
                                   "plugin files its earlier transactions moved stay recorded where they "
                                   "are. Create the folder again, then try again.")
                        .arg(folder)
                  : QStringLiteral("The plugin folder %1, where a selected bundle returns, no longer "
                                   "exists, so the transaction was not begun. No plugin files were moved. "
                                   "Create the folder again, then try again.")
                        .arg(folder));
        // The refusal leaves no pending journal.
        EXPECT_FALSE(store->journals().hasPending());
    }
}

TEST_F(StoreJournalsTest, ANewProductAtAQuarantinedBundlesOldPlaceCanBeQuarantinedToo) {
    // The vendor installs a new version where the quarantined one was, under another product name.
    const Plugin old = synth(QStringLiteral("Synth"));
    open({old});
    quarantineThroughJournal({selection(old)});
    // The old product as recorded after its quarantine; it must come through the later
    // transactions unchanged.
    const Plugin quarantinedOld = store->plugins()[0];
    // A different product whose bundle sits at the old product's original path.
    const Plugin fresh = product(QStringLiteral("Synth 2"), {QStringLiteral("VST3")}, {old.path});
    open({quarantinedOld, fresh});
    const PrivilegedQuarantineRequest request = quarantineThroughJournal({selection(fresh)});
    ASSERT_EQ(request.items.size(), 1u);
    EXPECT_FALSE(store->journals().hasPending());
    EXPECT_EQ(*findPlugin(old.id), quarantinedOld);
    // The new product's record takes the new transaction's destination, while the old quarantined
    // record is left alone.
    EXPECT_EQ(findPlugin(fresh.id)->bundleRecords()[0].quarantinePath, request.items[0].destinationPath);
    ASSERT_FALSE(store->history().empty());
    // The newest history entry belongs to the new transaction.
    EXPECT_EQ(store->history()[0].transactionID, request.transactionID);

    // Found again at a launch, the same journal settles the same way.
    const Plugin newer = product(QStringLiteral("Synth 3"), {QStringLiteral("VST3")}, {old.path});
    open({quarantinedOld, newer});
    const auto again = beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(newer)}});
    ASSERT_TRUE(again.has_value());
    // Lets the journal write finish before the files move, so the reopened store finds the journal
    // on disk.
    store->waitForIdle();
    moveAll(*again);
    // Reopened with no helper lock held, so the journal is settled at launch.
    reopen();
    EXPECT_FALSE(store->journals().hasPending());
    EXPECT_EQ(store->lastOperationError(), std::nullopt);
    EXPECT_TRUE(findPlugin(newer.id)->bundleRecords()[0].isQuarantined());
    EXPECT_EQ(*findPlugin(old.id), quarantinedOld);
}

// Finalisers.

class FinaliserTest : public TransactionStoreTest {
protected:
    // Builds an item whose destination is quarantineRoot/operation/lastPathComponent(source); for
    // a source ending in Synth.vst3 with operation OP, that is quarantineRoot/OP/Synth.vst3.
    PrivilegedQuarantineItem quarantineItem(const QString& source,
                                            const QString& operation = QStringLiteral("OP")) {
        return {source, policy.quarantineRoot() + u'/' + operation + u'/' + lastPathComponent(source),
                operation};
    }
};

// A second finalise of the same transaction and items succeeds without changing plugins or
// history.
TEST_F(FinaliserTest, QuarantineFinalisedTwiceChangesNothingTheSecondTime) {
    const Plugin plugin = synth();
    open({plugin});
    const std::vector<PrivilegedQuarantineItem> items{quarantineItem(plugin.path)};
    ASSERT_TRUE(
        store->journals().finalise<PrivilegedKind::quarantine>(QStringLiteral("TX"), items).has_value());
    const auto plugins = store->plugins();
    const auto history = store->history();
    ASSERT_EQ(history.size(), 1u);
    // The repeat still returns a value rather than an error, yet the snapshots taken above must
    // stay equal.
    ASSERT_TRUE(
        store->journals().finalise<PrivilegedKind::quarantine>(QStringLiteral("TX"), items).has_value());
    EXPECT_EQ(store->plugins(), plugins);
    EXPECT_EQ(store->history(), history);
    const PluginBundleRecord record = plugins[0].bundleRecords()[0];
    // The record keeps its original path and path, and gains the quarantine path and operation ID
    // from the item.
    EXPECT_EQ(record.originalPath, plugin.path);
    EXPECT_EQ(record.quarantinePath, items[0].destinationPath);
    EXPECT_EQ(record.quarantineOperationID, QStringLiteral("OP"));
    EXPECT_EQ(record.path, plugin.path);
}

// finalise matches at most one record per product for each item; two matching products is an
// error, and none is another.
TEST_F(FinaliserTest, QuarantineMatchesOneRecordPerProduct) {
    const QString path = vst3(QStringLiteral("Shared.vst3"));
    // One product with two records at the same path; only the first is quarantined.
    Plugin twice =
        product(QStringLiteral("Twice"), {QStringLiteral("VST3"), QStringLiteral("VST3")}, {path, path});
    Plugin other = product(QStringLiteral("Other"), {QStringLiteral("VST3")}, {path});
    // The same bundle, written differently.
    other.bundles->front().path = vst3(QStringLiteral("./SHARED.vst3"));
    open({twice});
    ASSERT_TRUE(store->journals()
                    .finalise<PrivilegedKind::quarantine>(QStringLiteral("TX"), {quarantineItem(path)})
                    .has_value());
    EXPECT_TRUE((*store->plugins()[0].bundles)[0].isQuarantined());
    EXPECT_FALSE((*store->plugins()[0].bundles)[1].isQuarantined());

    // With both products open, the item matches a record in each, so finalise returns
    // duplicateInventoryRecord.
    open({twice, other});
    EXPECT_EQ(
        store->journals().finalise<PrivilegedKind::quarantine>(QStringLiteral("TX"), {quarantineItem(path)}),
        std::unexpected(PrivilegedInventoryCommitError::duplicateInventoryRecord));
    // A path that no record holds gives missingInventoryRecord.
    EXPECT_EQ(store->journals().finalise<PrivilegedKind::quarantine>(QStringLiteral("TX"),
                                                                     {quarantineItem(vst3("None.vst3"))}),
              std::unexpected(PrivilegedInventoryCommitError::missingInventoryRecord));
}

// A product with no stored bundle records sits beside the one being quarantined.
TEST_F(FinaliserTest, QuarantineStoresTheSynthesisedRecordOfASingleFormatProduct) {
    Plugin legacy = synth(QStringLiteral("Legacy"));
    legacy.bundles.reset();
    const Plugin plugin = synth();
    open({legacy, plugin});
    ASSERT_TRUE(store->journals()
                    .finalise<PrivilegedKind::quarantine>(QStringLiteral("TX"), {quarantineItem(plugin.path)})
                    .has_value());
    // After the finalise, plugins()[0] holds exactly one stored record.
    ASSERT_TRUE(store->plugins()[0].bundles.has_value());
    EXPECT_EQ(store->plugins()[0].bundles->size(), 1u);
}

// Three items for one product give three history entries, with the last item's entry first.
TEST_F(FinaliserTest, ThreeItemsWriteThreeLinesTheLastFirst) {
    const Plugin plugin = product(
        QStringLiteral("Multi"), {QStringLiteral("AU"), QStringLiteral("VST3"), QStringLiteral("CLAP")},
        {component(QStringLiteral("Multi.component")), vst3(QStringLiteral("Multi.vst3")),
         policy.approvedSystemPluginRoots().at(3) + QStringLiteral("/Multi.clap")});
    open({plugin});
    std::vector<PrivilegedQuarantineItem> items;
    for (const PluginBundleRecord& record : *plugin.bundles)
        items.push_back(quarantineItem(record.path));
    ASSERT_TRUE(
        store->journals().finalise<PrivilegedKind::quarantine>(QStringLiteral("TX"), items).has_value());
    ASSERT_EQ(store->history().size(), 3u);
    // Items were in AU, VST3, CLAP order, so CLAP is history[0] and AU is history[2].
    EXPECT_EQ(store->history()[0].format, QStringLiteral("CLAP"));
    EXPECT_EQ(store->history()[2].format, QStringLiteral("AU"));
    EXPECT_EQ(store->plugins()[0].status, PluginStatus::quarantined);
}

// Restore matching requires the exact operation ID; two items for one record are refused, and once
// restored a record no longer matches.
TEST_F(FinaliserTest, RestoreMatchesExactlyAndTwiceIsMissing) {
    const Plugin plugin = synth();
    open({plugin});
    const auto item = quarantineItem(plugin.path, QStringLiteral("OP-A"));
    ASSERT_TRUE(
        store->journals().finalise<PrivilegedKind::quarantine>(QStringLiteral("TX"), {item}).has_value());
    const auto plugins = store->plugins();

    // The operation id must match exactly.
    const PrivilegedRestoreItem wrongCase{item.destinationPath, item.sourcePath, QStringLiteral("op-a")};
    EXPECT_EQ(store->journals().finalise<PrivilegedKind::restore>(QStringLiteral("R"), {wrongCase}),
              std::unexpected(PrivilegedInventoryCommitError::missingInventoryRecord));
    // Two items naming one record.
    const PrivilegedRestoreItem restore{item.destinationPath, item.sourcePath, item.operationID};
    // The same restore item twice names one record, giving duplicateInventoryRecord and no change.
    EXPECT_EQ(store->journals().finalise<PrivilegedKind::restore>(QStringLiteral("R"), {restore, restore}),
              std::unexpected(PrivilegedInventoryCommitError::duplicateInventoryRecord));
    EXPECT_EQ(store->plugins(), plugins);

    // Paths differing in letter case and by "." segments match.
    const PrivilegedRestoreItem loose{
        item.destinationPath.toUpper().replace(QStringLiteral("/OP-A/"), QStringLiteral("/./OP-A/")),
        deletingLastPathComponent(item.sourcePath) + QStringLiteral("/../VST3/Synth.vst3"), item.operationID};
    ASSERT_TRUE(
        store->journals().finalise<PrivilegedKind::restore>(QStringLiteral("R"), {loose}).has_value());
    EXPECT_TRUE(store->plugins()[0].bundleRecords()[0].isActive());
    // The record is active after the restore, so restoring it again finds no quarantined record.
    EXPECT_EQ(store->journals().finalise<PrivilegedKind::restore>(QStringLiteral("R"), {restore}),
              std::unexpected(PrivilegedInventoryCommitError::missingInventoryRecord));
}

// A quarantine whose transaction belongs to a recorded cleanup run takes the run's ID; the
// restore's history entry keeps it, and the record drops it.
TEST_F(FinaliserTest, RestoreOfAPresetRunBundleCarriesTheRunIdAndDropsIt) {
    const Plugin plugin = synth();
    const QUuid runID = makeUuid();
    const QString transactionID = uuidText(makeUuid());
    // Seeds a completed run record whose transaction list holds transactionID, so the quarantine
    // below is linked to the run.
    open({plugin}, [&](PersistedInventory& state) {
        state.formatCleanupRuns = std::vector<FormatCleanupRunRecord>{{runID,
                                                                       makeUuid(),
                                                                       FormatCleanupPresetKind::retireVST2,
                                                                       clock,
                                                                       FormatCleanupRunStatus::completed,
                                                                       {selection(plugin)},
                                                                       {*parseUuid(transactionID)}}};
    });
    const auto item = quarantineItem(plugin.path);
    // Finalised under the run's transaction ID, so both the record and the history entry carry
    // runID.
    ASSERT_TRUE(store->journals().finalise<PrivilegedKind::quarantine>(transactionID, {item}).has_value());
    EXPECT_EQ(store->plugins()[0].bundleRecords()[0].presetRunID, runID);
    EXPECT_EQ(store->history()[0].presetRunID, runID);
    // Restored under an unrelated transaction ID; the run ID comes from the quarantined record,
    // not from the transaction.
    ASSERT_TRUE(store->journals()
                    .finalise<PrivilegedKind::restore>(
                        QStringLiteral("R"), {{item.destinationPath, item.sourcePath, item.operationID}})
                    .has_value());
    // history[0] is now the restore's entry, and it carries the run ID.
    EXPECT_EQ(store->history()[0].presetRunID, runID);
    EXPECT_EQ(store->plugins()[0].bundleRecords()[0].presetRunID, std::nullopt);
}

} // namespace
} // namespace quorvane::testing
