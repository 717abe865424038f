#include "Platform/TransactionLockFile.h"
#include "Shared/FrameCodec.h"
#include "Store/TransactionBegin.h"
#include "Store/TransactionJournals.h"
#include "StoreTransactionSupport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <future>

// A journal the disk contradicts blocks scans and file actions at every launch until it is settled
// from the window, which records each item where the disk shows it.

namespace quorvane::testing {
namespace {

const QString settledTitle = QStringLiteral("Transaction Settled");

class SettleTest : public TransactionStoreTest {
protected:
    const QString operationID = uuidText(makeUuid());
    // Each bundle is quarantined by an operation of its own.
    PrivilegedQuarantineItem quarantineItem(const Plugin& plugin,
                                            const QString& operation = uuidText(makeUuid())) const {
        return {plugin.path,
                policy.quarantineRoot() + u'/' + operation + u'/' + lastPathComponent(plugin.path),
                operation};
    }
    static qsizetype linesOf(const std::vector<HistoryItem>& history, HistoryKind kind) {
        return std::ranges::count(history, kind, &HistoryItem::kind);
    }
    // Settles the pending journal, its write held while `meanwhile` makes a change, and failing, as the
    // write of that change does too (a full disk).
    void settleFailingWithAChangeMeanwhile(const std::function<void()>& meanwhile) {
        std::promise<void> started;
        std::promise<void> release;
        std::atomic<int> writes = 0;
        duringWrite = [&, held = release.get_future().share()](const PersistedInventory&) {
            const int write = ++writes;
            failSaves = write <= 2;
            if (write == 1) {
                started.set_value();
                held.wait();
            }
        };
        store->journals().settlePendingJournal();
        started.get_future().wait();
        meanwhile();
        release.set_value();
        store->waitForIdle();
        QCoreApplication::processEvents();
        duringWrite = nullptr;
    }
    // The helper's answer to a request begun here: it stopped part way, so the journal waits to be
    // settled.
    void answerStoppedPartWay(const PrivilegedQuarantineRequest& journal) {
        EXPECT_FALSE(store->journals().complete(failedResult<PrivilegedQuarantineResult>(
                                                    journal.transactionID, QStringLiteral("Stopped."), false),
                                                journal.transactionID, journal.items));
    }
};

// One bundle moved, one still in place, one removed by someone while the helper worked, and one
// moved whose old place an installer has filled again: the quarantine copy is still this item's.
TEST_F(SettleTest, AMixedQuarantineIsRecordedAsTheDiskShowsIt) {
    const Plugin moved = synth(QStringLiteral("Moved"));
    const Plugin kept = synth(QStringLiteral("Kept"));
    const Plugin gone = synth(QStringLiteral("Gone"));
    const Plugin refilled = synth(QStringLiteral("Refilled"));
    const PrivilegedQuarantineRequest journal{
        uuidText(makeUuid()),
        {quarantineItem(moved), quarantineItem(kept), quarantineItem(gone), quarantineItem(refilled)}};
    ASSERT_TRUE(moveBundle(journal.items[0].sourcePath, journal.items[0].destinationPath));
    ASSERT_TRUE(QDir(gone.path).removeRecursively());
    ASSERT_TRUE(moveBundle(journal.items[3].sourcePath, journal.items[3].destinationPath));
    ASSERT_TRUE(QDir().mkpath(refilled.path));
    open({moved, kept, gone, refilled},
         [&](PersistedInventory& state) { state.pendingPrivilegedQuarantine = journal; });
    ASSERT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), journal);
    ASSERT_TRUE(store->journals().canSettlePendingJournal());

    store->journals().settlePendingJournal();
    store->waitForIdle();
    EXPECT_FALSE(store->journals().hasPending());
    EXPECT_FALSE(storedState().pendingPrivilegedQuarantine.has_value());
    EXPECT_FALSE(store->journals().canSettlePendingJournal());
    EXPECT_EQ(store->lastOperationError(), std::nullopt);
    ASSERT_TRUE(store->notice().has_value());
    EXPECT_EQ(store->notice()->title, settledTitle);
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("Quorvane recorded what the disk shows: 2 moved, 1 still where they were, 1 "
                             "found at neither place (noted in History). Scans and file actions are "
                             "available again."));

    ASSERT_EQ(store->plugins().size(), 3u);
    for (const auto& [plugin, item] : {std::pair{&moved, 0}, std::pair{&refilled, 3}}) {
        const Plugin* quarantined = findPlugin(plugin->id);
        ASSERT_NE(quarantined, nullptr) << plugin->name.toStdString();
        EXPECT_EQ(quarantined->bundleRecords()[0].quarantinePath, journal.items[item].destinationPath);
        EXPECT_EQ(quarantined->status, PluginStatus::quarantined);
    }
    ASSERT_NE(findPlugin(kept.id), nullptr);
    EXPECT_TRUE(findPlugin(kept.id)->bundleRecords()[0].isActive());
    EXPECT_EQ(findPlugin(gone.id), nullptr);
    EXPECT_EQ(linesOf(store->history(), HistoryKind::quarantine), 2);
    ASSERT_EQ(linesOf(store->history(), HistoryKind::reconciliation), 1);
    const HistoryItem& goneLine =
        *std::ranges::find(store->history(), HistoryKind::reconciliation, &HistoryItem::kind);
    EXPECT_EQ(goneLine.plugin, QStringLiteral("Gone"));
    EXPECT_EQ(goneLine.transactionID, journal.transactionID);
    EXPECT_EQ(storedState().plugins, store->plugins());
    EXPECT_EQ(
        store->journals().bundleActionPlan(BundleActionKind::quarantine, {selection(*findPlugin(kept.id))}),
        std::nullopt);
}

// The bundle of an item is gone, and only its case twin, another product's, is at a place the
// folded key would match: that record is no item's and stays.
TEST_F(SettleTest, AGoneItemNeverTakesItsCaseTwinsRecord) {
    const Plugin twin = synth(QStringLiteral("cirrus"));
    const Plugin gone = quarantinedUnder(synth(QStringLiteral("Cirrus")), uuidText(makeUuid()));
    const PrivilegedQuarantineRequest journal{uuidText(makeUuid()),
                                              {quarantineItem(synth(QStringLiteral("Cirrus")))}};
    ASSERT_TRUE(QDir(journal.items[0].sourcePath).removeRecursively());
    open({twin, gone}, [&](PersistedInventory& state) { state.pendingPrivilegedQuarantine = journal; });
    ASSERT_TRUE(store->journals().canSettlePendingJournal())
        << store->lastOperationError().value_or(QString()).toStdString();

    store->journals().settlePendingJournal();
    store->waitForIdle();

    EXPECT_FALSE(store->journals().hasPending());
    ASSERT_NE(findPlugin(twin.id), nullptr);
    EXPECT_EQ(findPlugin(twin.id)->bundleRecords()[0].path, twin.path);
}

// A journal whose two items share one operation, settled, leaves both bundles recorded in that
// operation's folder. A restore of both is refused before the helper moves anything, rather than
// after; each can be restored on its own.
TEST_F(SettleTest, BundlesSettledUnderOneOperationAreRestoredOneAtATime) {
    const Plugin first = synth(QStringLiteral("First"));
    const Plugin second = synth(QStringLiteral("Second"));
    const PrivilegedQuarantineRequest journal{
        uuidText(makeUuid()), {quarantineItem(first, operationID), quarantineItem(second, operationID)}};
    for (const auto& item : journal.items)
        ASSERT_TRUE(moveBundle(item.sourcePath, item.destinationPath));
    open({first, second}, [&](PersistedInventory& state) { state.pendingPrivilegedQuarantine = journal; });
    ASSERT_TRUE(store->journals().canSettlePendingJournal());
    store->journals().settlePendingJournal();
    store->waitForIdle();
    ASSERT_FALSE(store->journals().hasPending());

    const std::vector<PluginBundleSelection> both{selection(*findPlugin(first.id)),
                                                  selection(*findPlugin(second.id))};
    // As a later chunk of a run, after earlier chunks moved files, it never says that none moved.
    for (const bool later : {false, true}) {
        EXPECT_FALSE(
            beginAndWait<PrivilegedKind::restore>(*store, {.selections = both, .continuesRun = later})
                .has_value());
        EXPECT_EQ(
            store->lastOperationError(),
            later ? QStringLiteral("Two bundles of this run’s next transaction lie in the quarantine folder "
                                   "of one operation, which one transaction cannot carry, so the rest of "
                                   "the run was not begun. The plugin files its earlier transactions "
                                   "moved stay recorded where they are. Restore or move them one at a "
                                   "time.")
                  : QStringLiteral("Two of the selected bundles lie in the quarantine folder of one "
                                   "operation, which one transaction cannot carry. Restore or move them "
                                   "one at a time. No plugin files were moved."));
    }
    EXPECT_FALSE(store->journals().hasPending());
    for (const PluginBundleSelection& one : both) {
        const auto request = beginAndWait<PrivilegedKind::restore>(*store, {{one}});
        ASSERT_TRUE(request.has_value());
        moveAll(*request);
        EXPECT_TRUE(committed([&](auto then) {
            store->journals().complete<PrivilegedKind::restore>(
                succeededResult<PrivilegedRestoreResult>(*request), request->transactionID, request->items,
                then);
        }));
    }
    EXPECT_TRUE(onDisk(first.path));
    EXPECT_TRUE(onDisk(second.path));
    EXPECT_TRUE(findPlugin(first.id)->bundleRecords()[0].isActive());
    EXPECT_TRUE(findPlugin(second.id)->bundleRecords()[0].isActive());
}

// A journal whose finaliser fails (its bundle has no record, or its record's case twin claims the
// bundle too) is offered for settling; settling records where the disk shows the bundle.
TEST_F(SettleTest, EveryJournalOfferedForSettlingCanBeSettled) {
    enum class Kind { quarantine, restore, trash, recovery };
    struct Row {
        const char* name;
        Kind kind;
        bool caseTwin = false;
    };
    const std::vector<Row> rows{
        {"a quarantine of a bundle no record names", Kind::quarantine},
        {"a quarantine whose record's case twin claims the bundle too", Kind::quarantine, true},
        {"a restore no record names", Kind::restore},
        {"a Trash move no record names", Kind::trash},
        {"a Trash recovery no record names", Kind::recovery},
    };
    QDir().mkpath(trashFolder());
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString stem = QStringLiteral("Lone%1").arg(++round);
        const QString placed = vst3(stem + QStringLiteral(".vst3"));
        const QString held =
            quarantineItem(product(stem, {QStringLiteral("VST3")}, {placed}), operationID).destinationPath;
        const QString trashed = trashFolder() + u'/' + lastPathComponent(placed);
        const QString twin = vst3(stem.toLower() + QStringLiteral(".vst3"));
        const QString transaction = uuidText(makeUuid());
        std::vector<Plugin> plugins;
        std::function<void(PersistedInventory&)> journal;
        QString settledPlace = placed;
        switch (row.kind) {
        case Kind::quarantine:
            if (row.caseTwin)
                plugins = {product(stem, {QStringLiteral("VST3")}, {placed}),
                           product(QStringLiteral("Twin"), {QStringLiteral("VST3")}, {twin})};
            ASSERT_TRUE(moveBundle(placed, held));
            journal = [&](PersistedInventory& state) {
                state.pendingPrivilegedQuarantine = {transaction, {{placed, held, operationID}}};
            };
            settledPlace = held;
            break;
        case Kind::restore:
            QDir(held).removeRecursively();
            journal = [&](PersistedInventory& state) {
                state.pendingPrivilegedRestore = {transaction, {{held, placed, operationID}}};
            };
            break;
        case Kind::trash:
            ASSERT_TRUE(moveBundle(placed, trashed));
            journal = [&](PersistedInventory& state) {
                state.pendingPrivilegedTrash = {transaction, {{held, trashed, operationID}}};
            };
            settledPlace = trashed;
            break;
        case Kind::recovery:
            journal = [&](PersistedInventory& state) {
                state.pendingPrivilegedTrashRestore = {transaction,
                                                       {{trashed, placed, uuidText(makeUuid()),
                                                         lastPathComponent(placed), QStringLiteral("VST3")}}};
            };
            break;
        }
        open(plugins, journal);
        ASSERT_TRUE(store->journals().canSettlePendingJournal());

        store->journals().settlePendingJournal();
        store->waitForIdle();
        EXPECT_FALSE(store->journals().hasPending());
        EXPECT_EQ(store->notice().value_or(OperationNotice{}).title, settledTitle);
        const bool recorded =
            row.kind == Kind::trash
                ? std::ranges::any_of(
                      store->trashedBundles(),
                      [&](const TrashedBundleRecord& record) { return record.trashPath == trashed; })
                : std::ranges::any_of(store->plugins(), [&](const Plugin& plugin) {
                      return std::ranges::any_of(
                          plugin.bundleRecords(), [&](const PluginBundleRecord& record) {
                              return record.quarantinePath.value_or(record.path) == settledPlace;
                          });
                  });
        EXPECT_TRUE(recorded);
        if (row.caseTwin) {
            ASSERT_NE(findPlugin(plugins[1].id), nullptr);
            EXPECT_TRUE(findPlugin(plugins[1].id)->bundleRecords()[0].isActive());
        }
        EXPECT_TRUE(std::ranges::any_of(
            store->history(), [&](const HistoryItem& line) { return line.transactionID == transaction; }));
    }
}

// The Trash name of a moved bundle is an older record's too, whose copy was emptied from the Trash
// since: that record is another transaction's, and the move gets a record of its own, as its commit
// would have given it.
TEST_F(SettleTest, ASettledTrashMoveRecordsItsOwnMoveUnderAnOlderRecordsTrashName) {
    QDir().mkpath(trashFolder());
    const TrashedBundleRecord older = trashRecord(QStringLiteral("Cirrus"), OnDisk::nowhere);
    const Plugin moved = quarantinedUnder(synth(QStringLiteral("Cirrus")), uuidText(makeUuid()));
    const Plugin kept = quarantinedUnder(synth(QStringLiteral("Kept")), uuidText(makeUuid()));
    PrivilegedTrashRequest journal{uuidText(makeUuid()), {}};
    for (const Plugin* plugin : {&moved, &kept}) {
        const PluginBundleRecord& record = plugin->bundles->front();
        ASSERT_TRUE(moveBundle(record.path, *record.quarantinePath));
        journal.items.push_back({*record.quarantinePath,
                                 trashFolder() + u'/' + lastPathComponent(record.path),
                                 *record.quarantineOperationID});
    }
    ASSERT_EQ(journal.items[0].destinationPath, older.trashPath);
    ASSERT_TRUE(moveBundle(journal.items[0].sourcePath, journal.items[0].destinationPath));
    open({moved, kept}, [&](PersistedInventory& state) {
        state.trashedBundles = {older};
        state.pendingPrivilegedTrash = journal;
    });
    ASSERT_TRUE(store->journals().canSettlePendingJournal());

    store->journals().settlePendingJournal();
    store->waitForIdle();
    EXPECT_FALSE(store->journals().hasPending());
    EXPECT_EQ(findPlugin(moved.id), nullptr);
    ASSERT_NE(findPlugin(kept.id), nullptr);
    const std::vector<TrashedBundleRecord> records = store->trashedBundles();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], older);
    EXPECT_EQ(records[1].trashPath, older.trashPath);
    EXPECT_EQ(records[1].originalPath, moved.path);
    EXPECT_EQ(records[1].trashTransactionID, journal.transactionID);
    EXPECT_EQ(linesOf(store->history(), HistoryKind::trash), 1);
    EXPECT_EQ(storedState().trashedBundles, records);
}

// A Trash move kept because its Trash path is not spelled as the application writes it. Through a
// link it still leads into the Trash, where the bundle gets its record under the Trash's own path; a
// relative path names no place, whatever the working folder, and nothing is recorded by it.
TEST_F(SettleTest, ATrashPathIsTakenAsTheDiskFindsItNeverFromTheWorkingFolder) {
    QDir().mkpath(trashFolder());
    ASSERT_TRUE(QFile::link(trashFolder(), home + QStringLiteral("/TrashLink")));
    const QString workingFolder = QDir::currentPath();
    struct Row {
        const char* name;
        QString folder;
        bool relative;
    };
    const std::vector<Row> rows{
        {"through a link", home + QStringLiteral("/TrashLink/"), false},
        {"relative to the working folder", QStringLiteral(".local/share/Trash/files/"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Plugin plugin =
            quarantinedUnder(synth(row.relative ? QStringLiteral("Relative") : QStringLiteral("Linked")),
                             uuidText(makeUuid()));
        const PluginBundleRecord& record = plugin.bundles->front();
        const QString name = lastPathComponent(record.path);
        const QString trashed = trashFolder() + u'/' + name;
        ASSERT_TRUE(moveBundle(record.path, trashed));
        const PrivilegedTrashRequest journal{
            uuidText(makeUuid()),
            {{*record.quarantinePath, row.folder + name, *record.quarantineOperationID}}};
        if (row.relative)
            QDir::setCurrent(home);
        open({plugin}, [&](PersistedInventory& state) { state.pendingPrivilegedTrash = journal; });
        ASSERT_TRUE(store->journals().canSettlePendingJournal());

        store->journals().settlePendingJournal();
        store->waitForIdle();
        QDir::setCurrent(workingFolder);
        EXPECT_FALSE(store->journals().hasPending());
        EXPECT_EQ(findPlugin(plugin.id), nullptr);
        std::vector<QString> recorded;
        for (const TrashedBundleRecord& trashRecord : store->trashedBundles()) {
            if (trashRecord.trashTransactionID == journal.transactionID)
                recorded.push_back(trashRecord.trashPath);
        }
        EXPECT_EQ(recorded, row.relative ? std::vector<QString>{} : std::vector<QString>{trashed});
    }
}

// A Trash recovery whose Trash copy went elsewhere: the record stays, missing from both places.
TEST_F(SettleTest, ARecoveryWhoseBundleIsNowhereMarksItsRecordMissing) {
    const TrashedBundleRecord back = trashRecord(QStringLiteral("Back"), OnDisk::atOriginal);
    const TrashedBundleRecord lost = trashRecord(QStringLiteral("Lost"), OnDisk::nowhere);
    PrivilegedTrashRestoreRequest journal{uuidText(makeUuid()), {}};
    for (const TrashedBundleRecord* record : {&back, &lost})
        journal.items.push_back({record->trashPath, record->originalPath, uuidText(record->id),
                                 lastPathComponent(record->originalPath), record->format});
    open({}, [&](PersistedInventory& state) {
        state.trashedBundles = {back, lost};
        state.pendingPrivilegedTrashRestore = journal;
    });
    ASSERT_TRUE(store->journals().canSettlePendingJournal());

    store->journals().settlePendingJournal();
    store->waitForIdle();
    EXPECT_FALSE(storedState().pendingPrivilegedTrashRestore.has_value());
    const std::vector<TrashedBundleRecord> records = store->trashedBundles();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].restoreTransactionID, journal.transactionID);
    EXPECT_FALSE(records[1].reconciledDate.has_value());
    EXPECT_TRUE(records[1].missingDetectedDate.has_value());
    EXPECT_EQ(linesOf(store->history(), HistoryKind::trashRestore), 1);
    EXPECT_EQ(linesOf(store->history(), HistoryKind::missingTrashItem), 1);
}

// The helper is asked first, once, and the disk is read after its answer: a helper that undoes
// the transaction as it starts leaves nothing moved, and the records as they were.
TEST_F(SettleTest, TheDiskIsReadOnceTheHelperHasAnswered) {
    for (const bool helperUndoes : {false, true}) {
        SCOPED_TRACE(helperUndoes ? "the helper undoes it" : "the helper leaves it");
        const Plugin first = synth(helperUndoes ? QStringLiteral("UndoneOne") : QStringLiteral("KeptOne"));
        const Plugin second = synth(helperUndoes ? QStringLiteral("UndoneTwo") : QStringLiteral("KeptTwo"));
        store.reset();
        ASSERT_TRUE(writeStateFile(stateWith({first, second}), statePath()).has_value());
        StoreEnvironment asking = environment();
        int asked = 0;
        std::function<void()> answer;
        asking.helperHandshake = [&](std::function<void()> done) {
            ++asked;
            answer = std::move(done);
            return true;
        };
        store = std::make_unique<PluginInventoryStore>(asking);
        const auto journal =
            beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(first), selection(second)}});
        ASSERT_TRUE(journal.has_value());
        store->waitForIdle();
        ASSERT_TRUE(moveBundle(journal->items[0].sourcePath, journal->items[0].destinationPath));
        answerStoppedPartWay(*journal);

        store->journals().settlePendingJournal();
        EXPECT_FALSE(store->journals().canSettlePendingJournal());
        store->journals().settlePendingJournal();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), journal);
        if (helperUndoes) {
            ASSERT_TRUE(moveBundle(journal->items[0].destinationPath, journal->items[0].sourcePath));
        }
        answer();
        QCoreApplication::processEvents();
        store->waitForIdle();

        EXPECT_FALSE(store->journals().hasPending());
        EXPECT_FALSE(storedState().pendingPrivilegedQuarantine.has_value());
        EXPECT_EQ(store->notice()->title, settledTitle);
        EXPECT_EQ(findPlugin(first.id)->status, helperUndoes ? PluginStatus::ok : PluginStatus::quarantined);
        EXPECT_EQ(linesOf(store->history(), HistoryKind::quarantine), helperUndoes ? 0 : 1);
    }
}

// A request that left for the helper and has had no answer may still be carried out, whatever the
// disk shows now: its journal is not settled until the answer (or the connection's end) comes.
TEST_F(SettleTest, AJournalWhoseRequestAwaitsItsAnswerIsNotSettled) {
    const Plugin first = synth(QStringLiteral("First"));
    const Plugin second = synth(QStringLiteral("Second"));
    open({first, second});
    std::optional<PrivilegedQuarantineRequest> sent;
    store->journals().begin<PrivilegedKind::quarantine>(
        {{selection(first), selection(second)}},
        [&](std::optional<PrivilegedQuarantineRequest> request) { sent = request; });
    store->waitForIdle();
    ASSERT_TRUE(sent.has_value());
    ASSERT_TRUE(moveBundle(sent->items[0].sourcePath, sent->items[0].destinationPath));

    EXPECT_FALSE(store->journals().canSettlePendingJournal());
    store->journals().settlePendingJournal();
    store->waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), sent);
    EXPECT_EQ(store->lastOperationError(),
              QStringLiteral("The privileged helper is still working on this transaction. Wait until it has "
                             "finished, then settle it."));

    // The answer comes: a failure that left the first bundle moved; now the disk can be read.
    PrivilegedQuarantineResult failed = succeededResult<PrivilegedQuarantineResult>(*sent);
    failed.succeeded = false;
    failed.rollbackComplete = false;
    EXPECT_FALSE(store->journals().complete(failed, sent->transactionID, sent->items));
    EXPECT_TRUE(store->journals().canSettlePendingJournal());
}

// A journal still being written has not sent its request yet, which leaves once it is on disk: it is
// not settled meanwhile.
TEST_F(SettleTest, AJournalStillBeingWrittenIsNotSettled) {
    const Plugin first = synth(QStringLiteral("First"));
    const Plugin second = synth(QStringLiteral("Second"));
    open({first, second});
    std::promise<void> release;
    duringWrite = [held = release.get_future().share()](const PersistedInventory&) { held.wait(); };
    std::optional<std::optional<PrivilegedQuarantineRequest>> sent;
    store->journals().begin<PrivilegedKind::quarantine>(
        {{selection(first), selection(second)}},
        [&](std::optional<PrivilegedQuarantineRequest> request) { sent = request; });
    const auto journal = store->journals().pending<PrivilegedKind::quarantine>();
    ASSERT_TRUE(journal.has_value());
    ASSERT_TRUE(QDir(journal->items[0].sourcePath).removeRecursively());

    EXPECT_FALSE(store->journals().canSettlePendingJournal());
    release.set_value();
    store->waitForIdle();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(sent->has_value());
}

// The journal stays set while its settling is written: no scan or file action starts in that gap,
// and a write that fails (a full disk) leaves the journal and the inventory as they were.
TEST_F(SettleTest, TheJournalStaysUntilItsSettlingIsOnDisk) {
    const Plugin moved = synth(QStringLiteral("Moved"));
    const Plugin kept = synth(QStringLiteral("Kept"));
    const PrivilegedQuarantineRequest journal{uuidText(makeUuid()),
                                              {quarantineItem(moved), quarantineItem(kept)}};
    ASSERT_TRUE(moveBundle(journal.items[0].sourcePath, journal.items[0].destinationPath));
    open({moved, kept}, [&](PersistedInventory& state) { state.pendingPrivilegedQuarantine = journal; });
    ASSERT_TRUE(store->journals().canSettlePendingJournal());
    std::promise<void> release;
    duringWrite = [held = release.get_future().share()](const PersistedInventory&) { held.wait(); };
    failSaves = true;

    store->journals().settlePendingJournal();
    EXPECT_TRUE(store->journals().hasPending());
    store->journals().settlePendingJournal();
    EXPECT_EQ(store->lastOperationError(),
              QStringLiteral("No interrupted transaction is waiting to be settled."));
    store->startScan({}, nullptr);
    EXPECT_FALSE(store->isScanning());
    EXPECT_TRUE(
        store->journals().bundleActionPlan(BundleActionKind::quarantine, {selection(kept)}).has_value());
    release.set_value();
    store->waitForIdle();
    QCoreApplication::processEvents();

    EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), journal);
    EXPECT_EQ(store->plugins(), (std::vector<Plugin>{moved, kept}));
    EXPECT_EQ(storedState().pendingPrivilegedQuarantine, journal);
    EXPECT_NE(store->notice().value_or(OperationNotice{}).title, settledTitle);
}

// A settling the state file's read limit refuses says so: neither freeing space nor settling again
// would help.
TEST_F(SettleTest, ASettlingTooLargeToReadBackNamesTheLimit) {
    const Plugin moved =
        product(QString(20000, u'N'), {QStringLiteral("VST3")}, {vst3(QStringLiteral("M.vst3"))});
    const Plugin kept = synth(QStringLiteral("Kept"));
    const PrivilegedQuarantineRequest journal{uuidText(makeUuid()),
                                              {quarantineItem(moved), quarantineItem(kept)}};
    ASSERT_TRUE(moveBundle(journal.items[0].sourcePath, journal.items[0].destinationPath));
    open({moved, kept}, [&](PersistedInventory& state) { state.pendingPrivilegedQuarantine = journal; });
    stateFileLimit = QFileInfo(statePath()).size() + 10000;

    store->journals().settlePendingJournal();
    store->waitForIdle();
    EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), journal);
    EXPECT_EQ(store->lastOperationError(),
              QStringLiteral("The settled transaction could not be saved; it is still pending: the inventory "
                             "state file would grow beyond %1 bytes, the most Quorvane can read back.")
                  .arg(stateFileLimit));
    // Settling moves nothing: the settling is what was not made.
    EXPECT_EQ(store->lastStorageError(),
              QStringLiteral("The inventory state file %1 would grow beyond %2 bytes, the most Quorvane can "
                             "read back, so the change was not made.")
                  .arg(statePath())
                  .arg(stateFileLimit));
}

// The settling's write fails while a later state already waits for the writer, holding the settled
// records without the journal: once that state is on disk the journal is gone; when its write fails
// too, the journal and the records are as they were and the journal can be settled again.
TEST_F(SettleTest, ASettlingWhoseWriteFailsEndsWithTheLaterWriteThatHoldsIt) {
    for (const bool laterFails : {false, true}) {
        SCOPED_TRACE(laterFails ? "the later write fails too" : "the later write lands");
        const QString suffix = laterFails ? QStringLiteral("Again") : QString();
        const Plugin moved = synth(QStringLiteral("Moved") + suffix);
        const Plugin kept = synth(QStringLiteral("Kept") + suffix);
        const PrivilegedQuarantineRequest journal{uuidText(makeUuid()),
                                                  {quarantineItem(moved), quarantineItem(kept)}};
        ASSERT_TRUE(moveBundle(journal.items[0].sourcePath, journal.items[0].destinationPath));
        open({moved, kept}, [&](PersistedInventory& state) { state.pendingPrivilegedQuarantine = journal; });
        std::promise<void> started;
        std::promise<void> release;
        std::atomic<int> writes = 0;
        duringWrite = [&, held = release.get_future().share()](const PersistedInventory&) {
            const int write = ++writes;
            failSaves = write == 1 || (write == 2 && laterFails);
            if (write == 1) {
                started.set_value();
                held.wait();
            }
        };

        store->journals().settlePendingJournal();
        started.get_future().wait();
        store->saveState();
        release.set_value();
        store->waitForIdle();
        QCoreApplication::processEvents();

        if (laterFails) {
            EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), journal);
            EXPECT_EQ(store->plugins(), (std::vector<Plugin>{moved, kept}));
            EXPECT_EQ(storedState().pendingPrivilegedQuarantine, journal);
            ASSERT_TRUE(store->journals().canSettlePendingJournal())
                << store->lastOperationError().value_or(QString()).toStdString();
            store->journals().settlePendingJournal();
            store->waitForIdle();
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(store->journals().hasPending());
        EXPECT_FALSE(storedState().pendingPrivilegedQuarantine.has_value());
        EXPECT_EQ(findPlugin(moved.id)->status, PluginStatus::quarantined);
        EXPECT_EQ(storedState().plugins, store->plugins());
        EXPECT_EQ(store->notice().value_or(OperationNotice{}).title, settledTitle);
        duringWrite = nullptr;
    }
}

// A change the user makes while the settling is with the writer, when both writes fail (a full
// disk): settling takes back only its own records and lines, the change stays in memory, is listed
// among the unsaved changes and is written by the close's write, and the journal can be settled again.
// A product the change touched keeps what settling recorded of it, its History line with it.
TEST_F(SettleTest, AChangeMadeDuringTheSettlingsWriteOutlivesItsPutBack) {
    using Kind = PluginInventoryStore::UnsavedChange::Kind;
    struct Row {
        const char* name;
        bool protectedBefore;
        bool protect;
        bool batch;
        // The change protects the product whose bundle settling records as quarantined.
        bool settledProduct;
    };
    for (const Row& row :
         {Row{"protect", false, true, false, false}, Row{"unprotect", true, false, false, false},
          Row{"protect a batch", false, true, true, false},
          Row{"protect the settled product", false, true, false, true}}) {
        SCOPED_TRACE(row.name);
        const QString suffix = QString::fromLatin1(row.name).remove(u' ');
        const Plugin moved = synth(QStringLiteral("Moved") + suffix);
        const Plugin kept = synth(QStringLiteral("Kept") + suffix);
        const Plugin other = synth(QStringLiteral("Other") + suffix);
        const Plugin another = synth(QStringLiteral("Another") + suffix);
        const Plugin& changed = row.settledProduct ? moved : other;
        const PrivilegedQuarantineRequest journal{uuidText(makeUuid()),
                                                  {quarantineItem(moved), quarantineItem(kept)}};
        ASSERT_TRUE(moveBundle(journal.items[0].sourcePath, journal.items[0].destinationPath));
        open({moved, kept, other, another},
             [&](PersistedInventory& state) { state.pendingPrivilegedQuarantine = journal; });
        if (row.protectedBefore) {
            store->setProtection(other, true);
            store->waitForIdle();
        }
        const std::vector<Plugin> productsBefore = store->plugins().toVector();
        settleFailingWithAChangeMeanwhile([&] {
            if (row.batch)
                store->setBatchProtection({other, another}, row.protect);
            else
                store->setProtection(changed, row.protect);
        });

        EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), journal);
        if (row.settledProduct)
            EXPECT_TRUE(findPlugin(moved.id)->bundleRecords()[0].isQuarantined());
        else
            EXPECT_EQ(*findPlugin(moved.id), productsBefore[0]);
        EXPECT_EQ(linesOf(store->history(), HistoryKind::quarantine), row.settledProduct ? 1 : 0);
        EXPECT_EQ(findPlugin(changed.id)->isProtected, row.protect);
        EXPECT_EQ(findPlugin(another.id)->isProtected, row.batch);
        EXPECT_EQ(store->protectedKeys().contains(productProtectionKey(changed)), row.protect);
        EXPECT_EQ(
            linesOf(store->history(), row.protect ? HistoryKind::protection : HistoryKind::protectionRemoved),
            row.batch ? 2 : 1);
        ASSERT_EQ(store->unsavedChanges().size(), 1U);
        EXPECT_EQ(store->unsavedChanges()[0].kind, row.protect ? Kind::protection : Kind::protectionRemoved);
        EXPECT_TRUE(store->journals().canSettlePendingJournal())
            << store->lastOperationError().value_or(QString()).toStdString();

        // The window's close writes it, with the journal still to settle.
        failSaves = false;
        store->saveUnsavedChanges();
        EXPECT_TRUE(store->unsavedChanges().empty());
        const PersistedInventory stored = storedState();
        EXPECT_EQ(stored.pendingPrivilegedQuarantine, journal);
        EXPECT_EQ(stored.plugins, store->plugins());
        EXPECT_EQ(stored.protectedKeys.contains(productProtectionKey(changed)), row.protect);
        EXPECT_EQ(stored.history, store->history());

        // Settled again, the moved bundle has its one line.
        store->journals().settlePendingJournal();
        store->waitForIdle();
        QCoreApplication::processEvents();
        EXPECT_FALSE(store->journals().hasPending());
        EXPECT_TRUE(findPlugin(moved.id)->bundleRecords()[0].isQuarantined());
        EXPECT_EQ(linesOf(store->history(), HistoryKind::quarantine), 1);
    }
}

// A product settling took away (its one bundle moved to the Trash) and brings back after both writes
// failed: a protection of its key made meanwhile never reached it, and it takes that protection then.
TEST_F(SettleTest, AProductASettlingBringsBackTakesTheProtectionOfItsKeyMadeMeanwhile) {
    QDir().mkpath(trashFolder());
    for (const bool protect : {true, false}) {
        SCOPED_TRACE(protect ? "protect" : "unprotect");
        const QString name = protect ? QStringLiteral("Locked") : QStringLiteral("Unlocked");
        const Plugin retired =
            quarantinedUnder(product(name, {QStringLiteral("VST3")},
                                     {vst3(QStringLiteral("Old/") + name + QStringLiteral(".vst3"))}),
                             uuidText(makeUuid()));
        const Plugin active = synth(name);
        // A mixed journal, kept for settling: the other bundle is still in quarantine.
        const Plugin kept = quarantinedUnder(synth(name + QStringLiteral("Kept")), uuidText(makeUuid()));
        PrivilegedTrashRequest journal{uuidText(makeUuid()), {}};
        for (const Plugin* plugin : {&retired, &kept}) {
            const PluginBundleRecord& record = plugin->bundles->front();
            ASSERT_TRUE(moveBundle(record.path, *record.quarantinePath));
            journal.items.push_back({*record.quarantinePath,
                                     trashFolder() + u'/' + lastPathComponent(record.path),
                                     *record.quarantineOperationID});
        }
        ASSERT_TRUE(moveBundle(journal.items[0].sourcePath, journal.items[0].destinationPath));
        open({retired, active, kept},
             [&](PersistedInventory& state) { state.pendingPrivilegedTrash = journal; });
        if (!protect) {
            store->setProtection(active, true);
            store->waitForIdle();
            ASSERT_TRUE(findPlugin(retired.id)->isProtected);
        }
        ASSERT_TRUE(store->journals().canSettlePendingJournal())
            << store->lastOperationError().value_or(QString()).toStdString();
        settleFailingWithAChangeMeanwhile([&] { store->setProtection(active, protect); });
        failSaves = false;

        EXPECT_TRUE(store->journals().hasPending());
        ASSERT_NE(findPlugin(retired.id), nullptr);
        EXPECT_EQ(findPlugin(retired.id)->isProtected, protect);
        EXPECT_EQ(findPlugin(retired.id)->bundleRecords()[0].isProtected, protect);
        EXPECT_EQ(findPlugin(active.id)->isProtected, protect);
        EXPECT_EQ(store->protectedKeys().contains(productProtectionKey(active)), protect);
    }
}

TEST_F(SettleTest, NothingIsSettledWhileTheHelperMayStillActOrTheWriteFails) {
    struct Row {
        const char* name;
        bool anyMoved;
        bool helperHoldsLock;
        bool writeFails;
    };
    const std::vector<Row> rows{
        {"no move shows yet", false, false, false},
        {"the helper holds its transaction lock", true, true, false},
        {"the settled state cannot be written", true, false, true},
    };
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Plugin first = synth(QStringLiteral("One%1").arg(++round));
        const Plugin second = synth(QStringLiteral("Two%1").arg(round));
        open({first, second});
        const auto begun =
            beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(first), selection(second)}});
        ASSERT_TRUE(begun.has_value());
        store->waitForIdle();
        const PrivilegedQuarantineRequest journal = *begun;
        if (row.anyMoved) {
            ASSERT_TRUE(moveBundle(journal.items[0].sourcePath, journal.items[0].destinationPath));
        }
        answerStoppedPartWay(journal);
        std::optional<TransactionLockFile> lock;
        if (row.helperHoldsLock) {
            const QString path = helperTransactionLockPath(roots);
            QDir().mkpath(deletingLastPathComponent(path));
            auto held = TransactionLockFile::tryAcquire(path);
            ASSERT_TRUE(held.has_value());
            lock.emplace(std::move(*held));
        }
        failSaves = row.writeFails;
        EXPECT_EQ(store->journals().canSettlePendingJournal(), row.writeFails);

        store->journals().settlePendingJournal();
        store->waitForIdle();
        QCoreApplication::processEvents();
        EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), journal);
        EXPECT_EQ(store->plugins(), (std::vector<Plugin>{first, second}));
        EXPECT_EQ(storedState().pendingPrivilegedQuarantine, journal);
        ASSERT_TRUE(store->notice().has_value());
        EXPECT_NE(store->notice()->title, settledTitle);
        failSaves = false;
        store.reset();
        QDir(policy.quarantineRoot()).removeRecursively();
        QDir().mkpath(policy.quarantineRoot());
    }
}

} // namespace
} // namespace quorvane::testing
