/*
 * Tests the store's Finder Trash work. It covers moving quarantined bundles into the user's home
 * Trash through the journal, the Trash finaliser's refusals and exact matching, pruning of
 * quarantine operation folders, and recovery of trashed records. For recovery it checks the states
 * read from disk, the blocking reasons, verification of changes made outside the app and restores
 * through the journal. Each test writes a state file and opens a store on it through
 * TransactionStoreTest. It then drives the journals, either with beginAndWait plus moveAll or by
 * calling finalise and complete directly. Last, it checks plugins, trashedBundles, history and the
 * notice.
 */
#include "Model/TrashRecoveryEntry.h"
#include "Store/DisplayTime.h"
#include "Store/TransactionBegin.h"
#include "Store/TransactionJournals.h"
#include "StoreTransactionSupport.h"

namespace quorvane::testing {
namespace {

class StoreTrashTest : public TransactionStoreTest {
protected:
    // Begins a Trash transaction, does the helper's moves and completes it with a successful
    // result; returns the request so tests can read its transaction ID and destinations.
    PrivilegedTrashRequest trashThroughJournal(const std::vector<PluginBundleSelection>& selections) {
        return throughJournal<PrivilegedKind::trash>(selections);
    }
    // Reads the records from the store, not from the product given to open, so the selections
    // match the records as earlier transactions left them; the product must still be in the store,
    // since findPlugin's result is dereferenced.
    std::vector<PluginBundleSelection> selectionsOf(const QUuid& id) const {
        std::vector<PluginBundleSelection> selections;
        for (const PluginBundleRecord& record : findPlugin(id)->bundleRecords())
            selections.push_back({id, record.id()});
        return selections;
    }
};

TEST_F(StoreTrashTest, TheApplicationCreatesTheHomeTrashPrivateToTheUser) {
    const Plugin plugin = synth();
    open({plugin});
    // Only a quarantined record is moved to the Trash, so the product is quarantined first.
    quarantineThroughJournal({selection(plugin)});
    // The Trash folder is absent here, so the folders checked below are made by the plan request
    // that follows.
    ASSERT_FALSE(onDisk(trashFolder()));
    EXPECT_EQ(store->journals().bundleActionPlan(BundleActionKind::trash, selectionsOf(plugin.id)),
              std::nullopt);
    for (const QString& folder : {trashFolder(), HomeTrash::infoFolder(home)}) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
        // Only the owner may read, write or enter each folder: mode 0700 with no group or other
        // bits.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
}

TEST_F(StoreTrashTest, MovingTheLastFormatRemovesTheProductAndKeepsARecoveryRecord) {
    const Plugin plugin = synth();
    const Plugin bystander =
        product(QStringLiteral("Bystander"), {QStringLiteral("AU"), QStringLiteral("VST3")},
                {component(QStringLiteral("B.component")), vst3(QStringLiteral("B.vst3"))});
    open({plugin, bystander});
    // The request is kept so the quarantine operation folder can be found after the Trash move
    // empties it.
    const auto quarantine = quarantineThroughJournal({selection(plugin)});
    const auto request = trashThroughJournal(selectionsOf(plugin.id));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugins Moved to Finder Trash"));
    // The message counts the bundles moved, here 1.
    EXPECT_EQ(
        store->notice()->message,
        QStringLiteral("1 format bundles moved through the administrator-approved helper as one recoverable "
                       "transaction."));
    // Synth loses its only format and leaves the product list, while the two-format bystander
    // stays exactly as it was opened.
    ASSERT_EQ(store->plugins().size(), 1u);
    EXPECT_EQ(store->plugins()[0], bystander);
    ASSERT_EQ(store->trashedBundles().size(), 1u);
    const TrashedBundleRecord& record = store->trashedBundles()[0];
    EXPECT_EQ(record.pluginName, QStringLiteral("Synth"));
    EXPECT_EQ(record.manufacturer, QStringLiteral("Orsolind"));
    EXPECT_EQ(record.format, QStringLiteral("VST3"));
    EXPECT_EQ(record.originalPath, plugin.path);
    EXPECT_EQ(record.trashPath, request.items[0].destinationPath);
    // The record is stamped with the fixture's fixed clock, Timestamp 760000000.
    EXPECT_EQ(record.operationDate, clock);
    EXPECT_EQ(record.trashTransactionID, request.transactionID);
    // A fresh Trash record is unreconciled until a restore or a verification pass closes it.
    EXPECT_FALSE(record.reconciledDate.has_value());
    EXPECT_EQ(store->history()[0].kind, HistoryKind::trash);
    EXPECT_EQ(store->history()[0].detail,
              QStringLiteral("Moved quarantined VST3 bundle to Finder Trash through the privileged atomic "
                             "transaction; original location: ") +
                  plugin.path);
    // The emptied operation folder went with the pruning.
    EXPECT_FALSE(onDisk(deletingLastPathComponent(quarantine.items[0].destinationPath)));
}

TEST_F(StoreTrashTest, MovingOneOfTwoFormatsKeepsTheOtherAlone) {
    const Plugin plugin =
        product(QStringLiteral("Dual"), {QStringLiteral("AU"), QStringLiteral("VST3")},
                {component(QStringLiteral("Dual.component")), vst3(QStringLiteral("Dual.vst3"))});
    open({plugin});
    // Index 1 is the VST3 record, Dual.vst3; the AU record is left active.
    quarantineThroughJournal({selection(plugin, 1)});
    // The record ID is read from the store again because quarantine changed the record the
    // selection must name.
    trashThroughJournal({{plugin.id, findPlugin(plugin.id)->bundleRecords()[1].id()}});
    const Plugin* remaining = findPlugin(plugin.id);
    ASSERT_NE(remaining, nullptr);
    // With its quarantined VST3 gone, the product keeps only AU and its status is expected to be
    // ok again.
    EXPECT_EQ(remaining->formats, QStringList{QStringLiteral("AU")});
    ASSERT_EQ(remaining->bundles->size(), 1u);
    EXPECT_EQ(remaining->status, PluginStatus::ok);
}

// Builds quarantined states purely in the state file, with nothing moved on disk, so the finaliser
// can be called straight on the journals without a helper.
class TrashFinaliserTest : public TransactionStoreTest {
protected:
    // A product whose one VST3 record sits in quarantine under `operation`.
    Plugin quarantined(const QString& name, const QString& operation, bool withOriginal = true) const {
        Plugin plugin = quarantinedUnder(synth(name), operation);
        // A record without an original path is one the finaliser cannot match, as the third
        // refusal below shows.
        if (!withOriginal)
            plugin.bundles->front().originalPath.reset();
        return plugin;
    }
    // The Trash item runs from the record's quarantine copy to the Trash under the bundle's own
    // file name, carrying the record's quarantine operation ID.
    PrivilegedTrashItem trashItem(const Plugin& plugin) const {
        const PluginBundleRecord& record = plugin.bundles->front();
        return {*record.quarantinePath, trashFolder() + u'/' + lastPathComponent(record.path),
                *record.quarantineOperationID};
    }
};

TEST_F(TrashFinaliserTest, RefusesBeforeRemovingAnything) {
    const Plugin plugin = quarantined(QStringLiteral("Synth"), QStringLiteral("OP"));
    const Plugin noOriginal = quarantined(QStringLiteral("Bare"), QStringLiteral("OP2"), false);
    open({plugin, noOriginal});
    const auto plugins = store->plugins();
    // The same item twice is refused as a duplicate inventory record.
    EXPECT_EQ(store->journals().finalise<PrivilegedKind::trash>(QStringLiteral("TX"),
                                                                {trashItem(plugin), trashItem(plugin)}),
              std::unexpected(PrivilegedInventoryCommitError::duplicateInventoryRecord));
    auto otherOperation = trashItem(plugin);
    otherOperation.operationID = QStringLiteral("OTHER");
    // An item whose operation ID names no record is refused as missing.
    EXPECT_EQ(store->journals().finalise<PrivilegedKind::trash>(QStringLiteral("TX"), {otherOperation}),
              std::unexpected(PrivilegedInventoryCommitError::missingInventoryRecord));
    // One unmatched item makes the whole batch fail, even though its first item matches.
    EXPECT_EQ(store->journals().finalise<PrivilegedKind::trash>(QStringLiteral("TX"),
                                                                {trashItem(plugin), trashItem(noOriginal)}),
              std::unexpected(PrivilegedInventoryCommitError::missingInventoryRecord));
    // No refused call has removed a product, added a Trash record or written history, so the batch
    // is checked before anything is changed.
    EXPECT_EQ(store->plugins(), plugins);
    EXPECT_TRUE(store->trashedBundles().empty());
    EXPECT_TRUE(store->history().empty());
}

TEST_F(TrashFinaliserTest, RemovesExactlyTheMatchedRecord) {
    // Two records with one bundle key: an older quarantined copy first, the one being trashed second.
    Plugin plugin = quarantined(QStringLiteral("Synth"), QStringLiteral("OLD"));
    // The copy shares the first record's bundle key and differs only in its quarantine path and
    // operation.
    PluginBundleRecord second = plugin.bundles->front();
    second.quarantinePath = policy.quarantineRoot() + QStringLiteral("/NEW/Synth.vst3");
    second.quarantineOperationID = QStringLiteral("NEW");
    plugin.bundles->push_back(second);
    open({plugin});
    const PrivilegedTrashItem item{*second.quarantinePath, trashFolder() + QStringLiteral("/Synth.vst3"),
                                   QStringLiteral("NEW")};
    // The item names operation NEW, so only the second record may go; the OLD record must stay.
    ASSERT_TRUE(store->journals().finalise<PrivilegedKind::trash>(QStringLiteral("TX"), {item}).has_value());
    ASSERT_EQ(store->plugins()[0].bundles->size(), 1u);
    EXPECT_EQ(store->plugins()[0].bundles->front().quarantineOperationID, QStringLiteral("OLD"));
}

TEST_F(TrashFinaliserTest, ACommitThatCannotBeSavedPutsEverythingBack) {
    const Plugin plugin = synth();
    open({plugin});
    quarantineThroughJournal({selection(plugin)});
    const auto plugins = store->plugins();
    const auto history = store->history();
    const auto request = beginAndWait<PrivilegedKind::trash>(*store, {{selection(plugins[0])}});
    ASSERT_TRUE(request.has_value()) << store->lastOperationError().value_or(QString()).toStdString();
    moveAll(*request);
    // Waits for the begin's journal write first, so only the commit's save is made to fail.
    store->waitForIdle();
    failSaves = true;
    // The bundles are already in the Trash, but the commit's save fails and complete reports
    // false.
    EXPECT_FALSE(committed([&](auto then) {
        store->journals().complete(succeededResult<PrivilegedTrashResult>(*request), request->transactionID,
                                   request->items, then);
    }));
    // Memory is rolled back to the state before the commit, and the journal stays pending with the
    // same request, to be reconciled at the next launch.
    EXPECT_EQ(store->plugins(), plugins);
    EXPECT_EQ(store->history(), history);
    EXPECT_TRUE(store->trashedBundles().empty());
    EXPECT_EQ(store->journals().pending<PrivilegedKind::trash>(), request);
    EXPECT_EQ(store->notice()->message,
              QStringLiteral(
                  "The files moved successfully, but Quorvane could not finish its recovery journal. Do not "
                  "rescan or retry; reopen the app to reconcile the pending transaction."));
}

TEST_F(TrashFinaliserTest, PruningRemovesOnlyEmptyOperationFoldersNamedByAUuid) {
    const QString root = policy.quarantineRoot();
    // Cases: an empty UUID folder, a non-UUID name, a UUID folder holding only a hidden file, one
    // holding a bundle, and an empty UUID folder under the legacy quarantine location.
    const QString empty = root + u'/' + uuidText(makeUuid());
    const QString named = root + QStringLiteral("/Keep");
    const QString hidden = root + u'/' + uuidText(makeUuid());
    const QString full = root + u'/' + uuidText(makeUuid());
    const QString legacy = legacyQuarantineFolderURL(support) + u'/' + uuidText(makeUuid());
    for (const QString& folder : {empty, named, hidden, full, legacy})
        QDir().mkpath(folder);
    // A hidden file alone keeps the folder, so only a folder with no entries at all counts as
    // empty.
    QFile(hidden + QStringLiteral("/.DS_Store")).open(QIODevice::WriteOnly);
    makeBundle(full + QStringLiteral("/Synth.vst3"));
    // Opening the store, even with an empty inventory, is enough to prune.
    open({});
    EXPECT_FALSE(onDisk(empty));
    EXPECT_FALSE(onDisk(legacy));
    EXPECT_TRUE(onDisk(named));
    EXPECT_TRUE(onDisk(hidden));
    EXPECT_TRUE(onDisk(full));
}

// Trash recovery.

class TrashRecoveryTest : public TransactionStoreTest {
protected:
    // A state file with no products and only these Trash records.
    void openWith(const std::vector<TrashedBundleRecord>& records) {
        open({}, [&](PersistedInventory& state) { state.trashedBundles = records; });
    }
};

TEST_F(TrashRecoveryTest, StatesComeFromTheDiskAndNewestComesFirst) {
    auto unsafe = trashRecord(QStringLiteral("Unsafe"), OnDisk::inTrash, Timestamp{5});
    // An original path directly under /tmp is outside the approved plugin roots, so this record
    // needs verification even though its bundle is in the Trash.
    unsafe.originalPath = QStringLiteral("/tmp/Unsafe.vst3");
    // Disk layout picks each state: Trash only is ready, both places is occupied, original only is
    // already restored, neither is missing.
    const std::vector<TrashedBundleRecord> records{
        trashRecord(QStringLiteral("Ready"), OnDisk::inTrash, Timestamp{1}),
        trashRecord(QStringLiteral("Occupied"), OnDisk::both, Timestamp{4}),
        trashRecord(QStringLiteral("Back"), OnDisk::atOriginal, Timestamp{3}),
        trashRecord(QStringLiteral("Gone"), OnDisk::nowhere, Timestamp{3}),
        unsafe,
    };
    openWith(records);
    const auto entries = store->trashRecoveryEntries();
    std::vector<std::pair<QString, TrashRecoveryState>> seen;
    for (const auto& entry : entries)
        seen.emplace_back(entry.record.pluginName, entry.state);
    // Newest operation date first; Back and Gone share date 3 and keep their stored order.
    const std::vector<std::pair<QString, TrashRecoveryState>> expected{
        {QStringLiteral("Unsafe"), TrashRecoveryState::needsVerification},
        {QStringLiteral("Occupied"), TrashRecoveryState::destinationOccupied},
        {QStringLiteral("Back"), TrashRecoveryState::alreadyRestored},
        {QStringLiteral("Gone"), TrashRecoveryState::missingFromTrash},
        {QStringLiteral("Ready"), TrashRecoveryState::readyToRestore},
    };
    EXPECT_EQ(seen, expected);
    // Only Ready can be restored; every other state blocks.
    EXPECT_EQ(store->restorableTrashRecordCount(), 1);
}

// A later Trash move may take the Trash name of an older record's bundle once that bundle has left
// the Trash: what lies there then is the later record's, never the older one's to restore.
TEST_F(TrashRecoveryTest, ARecordFollowsItsOwnBundleNotALaterOneUnderItsTrashName) {
    struct Case {
        const char* name;
        bool reconciled;
        TrashRecoveryState olderState;
        QString olderReason;
    };
    // The older record's bundle has left the Trash; whether it was reconciled decides if it reads
    // as already restored or as missing.
    const Case cases[] = {
        {"Pro-R 2", true, TrashRecoveryState::alreadyRestored,
         QStringLiteral("Pro-R 2 — VST3 has already been reconciled.")},
        {"Pro-Q 3", false, TrashRecoveryState::missingFromTrash,
         QStringLiteral("Pro-Q 3 — VST3: Missing from Trash.")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString name = QString::fromUtf8(test.name);
        auto older = trashRecord(name, OnDisk::nowhere, Timestamp{1});
        if (test.reconciled)
            older.reconciledDate = Timestamp{2};
        const auto later = trashRecord(name, OnDisk::inTrash, Timestamp{3});
        // Both records name the same Trash path, and a bundle lies there, yet it belongs only to
        // the later record.
        ASSERT_EQ(older.trashPath, later.trashPath);
        openWith({older, later});
        std::vector<std::pair<QUuid, TrashRecoveryState>> seen;
        for (const auto& entry : store->trashRecoveryEntries())
            seen.emplace_back(entry.id(), entry.state);
        // The later record comes first by date and is ready; the older one does not claim the
        // later bundle.
        EXPECT_EQ(seen, (std::vector<std::pair<QUuid, TrashRecoveryState>>{
                            {later.id, TrashRecoveryState::readyToRestore}, {older.id, test.olderState}}));
        EXPECT_EQ(store->restorableTrashRecordCount(), 1);
        EXPECT_EQ(store->trashRecoveryBlockingReason({older.id}), test.olderReason);
        EXPECT_EQ(store->trashRecoveryBlockingReason({later.id}), std::nullopt);
        store->verifyTrashRecords();
        // Index 0 is the older record in stored order; verification marks it missing only when it
        // was not already reconciled.
        EXPECT_EQ(store->trashedBundles()[0].missingDetectedDate.has_value(), !test.reconciled);
    }
}

// On a disk that tells case apart, a later move's Trash name in another case is another entry: the
// older record still holds its own copy, and finding its original place taken restores nothing.
TEST_F(TrashRecoveryTest, ATrashNameInAnotherCaseIsAnotherEntry) {
    const auto older = trashRecord(QStringLiteral("Cirrus"), OnDisk::both, Timestamp{1});
    const auto later = trashRecord(QStringLiteral("cirrus"), OnDisk::both, Timestamp{2});
    // Each record's own bundle sits in the Trash and at its original place, so both read as
    // occupied.
    openWith({older, later});
    for (const auto& entry : store->trashRecoveryEntries())
        EXPECT_EQ(entry.state, TrashRecoveryState::destinationOccupied)
            << entry.record.pluginName.toStdString();
    // An occupied original place is not taken as an outside restore: neither record is reconciled
    // and no history is written.
    store->verifyTrashRecords();
    for (const auto& record : store->trashedBundles())
        EXPECT_FALSE(record.reconciledDate.has_value()) << record.pluginName.toStdString();
    EXPECT_TRUE(store->history().empty());
}

TEST_F(TrashRecoveryTest, BlockingReasonsInTheirOrder) {
    const auto ready = trashRecord(QStringLiteral("Ready"), OnDisk::inTrash);
    const auto occupied = trashRecord(QStringLiteral("Occupied"), OnDisk::both);
    auto reconciled = trashRecord(QStringLiteral("Done"), OnDisk::inTrash);
    reconciled.reconciledDate = Timestamp{9};
    openWith({ready, occupied, reconciled});
    EXPECT_EQ(store->trashRecoveryBlockingReason({}),
              QStringLiteral("No Finder Trash recovery records are selected."));
    // 257 copies of one ID hit the count limit before the duplicate check, so the count is checked
    // first.
    EXPECT_EQ(store->trashRecoveryBlockingReason(std::vector<QUuid>(257, ready.id)),
              QStringLiteral("A Trash recovery transaction can contain no more than 256 bundles."));
    EXPECT_EQ(store->trashRecoveryBlockingReason({ready.id, ready.id}),
              QStringLiteral("The Trash recovery selection contains a duplicate record."));
    EXPECT_EQ(store->trashRecoveryBlockingReason({makeUuid()}),
              QStringLiteral("A selected Trash recovery record no longer exists."));
    EXPECT_EQ(store->trashRecoveryBlockingReason({reconciled.id}),
              QStringLiteral("Done — VST3 has already been reconciled."));
    // Ready passes, so the reason names the occupied record and its state.
    EXPECT_EQ(store->trashRecoveryBlockingReason({ready.id, occupied.id}),
              QStringLiteral("Occupied — VST3: Destination Occupied."));
    EXPECT_EQ(store->trashRecoveryBlockingReason({ready.id}), std::nullopt);
}

// 256 is the largest selection that still passes; 257 was refused above.
TEST_F(TrashRecoveryTest, TwoHundredFiftySixReadyRecordsPass) {
    std::vector<TrashedBundleRecord> records;
    std::vector<QUuid> ids;
    for (int index = 0; index < 256; ++index) {
        records.push_back(trashRecord(QStringLiteral("R%1").arg(index), OnDisk::inTrash));
        ids.push_back(records.back().id);
    }
    openWith(records);
    EXPECT_EQ(store->trashRecoveryBlockingReason(ids), std::nullopt);
}

TEST_F(TrashRecoveryTest, VerificationNoticesWhatHappenedOutsideTheApplication) {
    const auto back = trashRecord(QStringLiteral("Back"), OnDisk::atOriginal);
    const auto gone = trashRecord(QStringLiteral("Gone"), OnDisk::nowhere);
    const auto ready = trashRecord(QStringLiteral("Ready"), OnDisk::inTrash);
    openWith({back, gone, ready});
    // Back is found at its original place, Gone in neither place, and Ready is left as it is.
    store->verifyTrashRecords();
    ASSERT_EQ(store->history().size(), 2u);
    // New history lines go to the front: Back was checked first, so its line is at index 1 and
    // Gone's at index 0.
    EXPECT_EQ(store->history()[1].kind, HistoryKind::externalRestore);
    EXPECT_EQ(
        store->history()[1].detail,
        QStringLiteral("Detected VST3 bundle restored outside Quorvane at its recorded original location"));
    EXPECT_EQ(store->history()[0].kind, HistoryKind::missingTrashItem);
    EXPECT_EQ(
        store->history()[0].detail,
        QStringLiteral("VST3 bundle is absent from both its recorded Finder Trash path and original plugin "
                       "location"));
    EXPECT_EQ(store->trashedBundles()[0].reconciledDate, clock);
    // An outside restore carries no restore transaction because the app moved nothing.
    EXPECT_FALSE(store->trashedBundles()[0].restoreTransactionID.has_value());
    EXPECT_EQ(store->trashedBundles()[1].missingDetectedDate, clock);
    EXPECT_EQ(store->trashRecoveryBlockingReason({back.id}),
              QStringLiteral("Back — VST3 has already been reconciled."));

    // Waits so the first pass's writes are counted before the second pass.
    store->waitForIdle();
    const int writes = writeAttempts;
    // The second pass finds nothing new: no history lines and not even an attempt to write the
    // state file.
    store->verifyTrashRecords();
    store->waitForIdle();
    EXPECT_EQ(store->history().size(), 2u);
    EXPECT_EQ(writeAttempts, writes);
}

TEST_F(TrashRecoveryTest, VerificationWaitsWhileAJournalIsPending) {
    const auto back = trashRecord(QStringLiteral("Back"), OnDisk::atOriginal);
    const Plugin plugin = synth();
    // Both ends of the journal's item exist: a mixed disk, so the journal stays pending.
    const QString operation = uuidText(makeUuid());
    const QString destination =
        makeBundle(policy.quarantineRoot() + u'/' + operation + QStringLiteral("/Synth.vst3"));
    open({plugin}, [&](PersistedInventory& state) {
        state.trashedBundles = std::vector<TrashedBundleRecord>{back};
        state.pendingPrivilegedQuarantine =
            PrivilegedQuarantineRequest{uuidText(makeUuid()), {{plugin.path, destination, operation}}};
    });
    // The journal must still be pending once the store is open, or the check below would prove
    // nothing.
    ASSERT_TRUE(store->journals().hasPending());
    // While a journal is pending, verification changes no record and writes no history.
    store->verifyTrashRecords();
    EXPECT_FALSE(store->trashedBundles()[0].reconciledDate.has_value());
    EXPECT_TRUE(store->history().empty());
}

TEST_F(TrashRecoveryTest, ARecoveryThroughTheJournalReconcilesTheRecords) {
    const auto first = trashRecord(QStringLiteral("First"), OnDisk::inTrash);
    const auto second = trashRecord(QStringLiteral("Second"), OnDisk::inTrash);
    openWith({first, second});
    // Begins a Trash recovery for the two records, selected by record ID.
    const auto request = beginAndWait(*store, {first.id, second.id});
    ASSERT_TRUE(request.has_value());
    store->waitForIdle();
    // The journal is on disk before any bundle moves.
    EXPECT_EQ(storedState().pendingPrivilegedTrashRestore, request);
    // Each item carries the Trash path, the original path, the record ID as text, the file name
    // and the format.
    const PrivilegedTrashRestoreItem expectedItem{first.trashPath, first.originalPath, uuidText(first.id),
                                                  QStringLiteral("First.vst3"), QStringLiteral("VST3")};
    EXPECT_EQ(request->items[0], expectedItem);
    moveAll(*request);
    auto result = succeededResult<PrivilegedTrashRestoreResult>(*request);
    auto missingOne = result;
    // With one destination path missing, complete refuses to finalise and warns the user to stop.
    missingOne.destinationPaths.removeLast();
    EXPECT_FALSE(store->journals().complete(missingOne, request->transactionID, request->items));
    EXPECT_EQ(
        store->notice()->message,
        QStringLiteral("The helper reported success, but Quorvane could not verify every restored plugin "
                       "location. Stop before retrying."));
    // The same paths in reverse order are accepted, so the paths are not matched by position.
    std::reverse(result.destinationPaths.begin(), result.destinationPaths.end());
    EXPECT_TRUE(store->journals().complete(result, request->transactionID, request->items));
    store->waitForIdle();
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugins Restored from Finder Trash"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral(
                  "2 format bundles returned to their exact recorded original locations. Run a read-only "
                  "scan to refresh Inventory."));
    // Both records close at the one fixed clock moment and carry the recovery's transaction ID.
    for (const TrashedBundleRecord& done : store->trashedBundles()) {
        EXPECT_EQ(done.reconciledDate, clock);
        EXPECT_EQ(done.restoreTransactionID, request->transactionID);
    }
    EXPECT_EQ(store->history()[0].kind, HistoryKind::trashRestore);
    EXPECT_EQ(
        store->history()[0].detail,
        QStringLiteral("Restored VST3 bundle from Finder Trash to its exact recorded original location"));
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::trashRecovery>().has_value());
}

TEST_F(TrashRecoveryTest, ItsOwnJournalIsBelievedAtTheNextLaunch) {
    const auto first = trashRecord(QStringLiteral("First"), OnDisk::inTrash);
    openWith({first});
    const auto request = beginAndWait(*store, {first.id});
    ASSERT_TRUE(request.has_value());
    // The bundles moved, but no result ever reached the store before it was closed.
    moveAll(*request);
    // At launch the pending recovery journal is finalised from what lies on disk, with no notice
    // raised.
    reopen();
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::trashRecovery>().has_value());
    EXPECT_EQ(store->trashedBundles()[0].restoreTransactionID, request->transactionID);
    EXPECT_EQ(store->notice(), std::nullopt);
}

TEST_F(TrashRecoveryTest, AFailureWhoseTrashCopiesAreGoneKeepsTheJournal) {
    const auto first = trashRecord(QStringLiteral("First"), OnDisk::inTrash);
    openWith({first});
    const auto request = beginAndWait(*store, {first.id});
    ASSERT_TRUE(request.has_value());
    // With the Trash copy gone after a reported failure, the bundle's place cannot be shown.
    QDir(first.trashPath).removeRecursively();
    // So complete refuses, keeps the journal and puts the helper's message first in the notice.
    EXPECT_FALSE(store->journals().complete(
        failedResult<PrivilegedTrashRestoreResult>(request->transactionID, QStringLiteral("It failed.")),
        request->transactionID, request->items));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Trash Recovery Needs Attention"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral(
                  "It failed. Quorvane kept the pending Trash recovery journal. Stop and verify the listed "
                  "locations before retrying."));
    EXPECT_EQ(store->journals().pending<PrivilegedKind::trashRecovery>(), request);
}

TEST_F(TrashRecoveryTest, FinalisingMatchesIdPathsAndFormat) {
    const auto first = trashRecord(QStringLiteral("First"), OnDisk::inTrash);
    openWith({first});
    // The item's format is lower case while the record's is VST3, and it still finalises below, so
    // the format match ignores case.
    const PrivilegedTrashRestoreItem item{first.trashPath, first.originalPath, uuidText(first.id),
                                          QStringLiteral("First.vst3"), QStringLiteral("vst3")};
    auto notUuid = item;
    notUuid.recoveryRecordID = QStringLiteral("not-a-uuid");
    EXPECT_EQ(store->journals().finalise<PrivilegedKind::trashRecovery>(QStringLiteral("TX"), {notUuid}),
              std::unexpected(PrivilegedInventoryCommitError::missingInventoryRecord));
    // A duplicate item is refused here as missing, not as a duplicate as in the Trash finaliser.
    EXPECT_EQ(store->journals().finalise<PrivilegedKind::trashRecovery>(QStringLiteral("TX"), {item, item}),
              std::unexpected(PrivilegedInventoryCommitError::missingInventoryRecord));
    EXPECT_FALSE(store->trashedBundles()[0].reconciledDate.has_value());
    ASSERT_TRUE(
        store->journals().finalise<PrivilegedKind::trashRecovery>(QStringLiteral("TX"), {item}).has_value());
    // Finalising an already reconciled record again succeeds but changes nothing: the first
    // transaction ID stays and no second history line is written.
    ASSERT_TRUE(
        store->journals().finalise<PrivilegedKind::trashRecovery>(QStringLiteral("TX2"), {item}).has_value());
    EXPECT_EQ(store->trashedBundles()[0].restoreTransactionID, QStringLiteral("TX"));
    EXPECT_EQ(store->history().size(), 1u);
}

// A pass over several records reads the clock once: every record it closes and every history line
// it writes carry that one moment, even while the clock runs.
TEST_F(TrashRecoveryTest, APassTakesItsMomentOnce) {
    for (const bool recovery : {false, true}) {
        SCOPED_TRACE(recovery ? "recovery" : "verification");
        const QString prefix = recovery ? QStringLiteral("Recovered") : QStringLiteral("Verified");
        const OnDisk where = recovery ? OnDisk::inTrash : OnDisk::atOriginal;
        const auto first = trashRecord(prefix + QStringLiteral("First"), where);
        const auto second = trashRecord(prefix + QStringLiteral("Second"), where);
        openWith({first, second});
        // With tickSeconds at 60 the clock moves on as the pass runs, so a second clock read would
        // give another moment.
        tickSeconds = 60;
        if (recovery) {
            std::vector<PrivilegedTrashRestoreItem> items;
            for (const TrashedBundleRecord& each : {first, second})
                items.push_back({each.trashPath, each.originalPath, uuidText(each.id),
                                 each.pluginName + QStringLiteral(".vst3"), each.format});
            ASSERT_TRUE(store->journals()
                            .finalise<PrivilegedKind::trashRecovery>(QStringLiteral("TX"), items)
                            .has_value());
        } else {
            store->verifyTrashRecords();
        }
        // Stops the clock before the checks, so they read a still clock.
        tickSeconds = 0;
        ASSERT_EQ(store->history().size(), 2u);
        const auto moment = store->trashedBundles()[0].reconciledDate;
        ASSERT_TRUE(moment.has_value());
        EXPECT_EQ(store->trashedBundles()[1].reconciledDate, moment);
        // Both history lines show the short time text of that one moment.
        EXPECT_EQ(store->history()[0].time, shortTimeText(*moment));
        EXPECT_EQ(store->history()[1].time, shortTimeText(*moment));
    }
}

} // namespace
} // namespace quorvane::testing
