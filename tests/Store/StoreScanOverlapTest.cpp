#include "Store/TransactionBegin.h"
#include "StoreTransactionSupport.h"

#include "Store/CleanupRuns.h"
#include "Store/StoreTexts.h"
#include "Store/TransactionJournals.h"

#include <QTest>

#include <future>

// A scan and a file action never overlap: while a scan runs every file action is refused with the
// reason and moves nothing, and a scan never starts while a transaction is open. The scan's merge
// goes by the walk and the inventory alone.

namespace quorvane::testing {
namespace {

const QString scanReason =
    QStringLiteral("A plugin scan is in progress. Plugin file actions are available again once it finishes.");

class ScanOverlapTest : public TransactionStoreTest {
protected:
    // The scanner finds `found` (under new ids, as a real walk would), having walked every folder
    // once `walkAllowed` is set.
    void walkFinding(std::vector<Plugin> found) {
        for (Plugin& plugin : found)
            plugin.id = makeUuid();
        scan = [found, allowed = walkAllowed.get_future().share()](const QList<QUrl>&, ScanControl&,
                                                                   const PluginScanner::ProgressCallback&) {
            allowed.wait();
            return ScanSummary{found, {}, false};
        };
    }
    void finishScan() {
        walkAllowed.set_value();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 10000));
        store->waitForIdle();
    }
    // `begin` (true when it began) is refused with the scan's reason, and nothing is written.
    void expectRefusedWhileScanning(const std::function<bool()>& begin) {
        ASSERT_TRUE(store->isScanning());
        const int writes = writeAttempts;
        EXPECT_FALSE(begin());
        EXPECT_EQ(store->lastOperationError(), scanReason);
        EXPECT_FALSE(store->journals().hasPending());
        store->waitForIdle();
        EXPECT_EQ(writeAttempts, writes);
    }
    // The scan's merge, once worked out off the window's thread, waits for `handBack` before it
    // goes back to the store.
    void holdTheMerge() {
        scanMerged = [this, allowed = handBack.get_future().share()] {
            merged.set_value();
            allowed.wait();
        };
    }
    void waitForTheMerge() {
        ASSERT_TRUE(QTest::qWaitFor(
            [done = merged.get_future()] {
                return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            },
            10000));
    }
    // The records whose bundle is (or was, for a quarantined one) at `path`.
    std::vector<PluginBundleRecord> recordsAt(const QString& path) const {
        std::vector<PluginBundleRecord> found;
        for (const Plugin& plugin : store->plugins())
            for (const PluginBundleRecord& record : plugin.bundleRecords())
                if (record.path == path)
                    found.push_back(record);
        return found;
    }

    std::promise<void> walkAllowed;
    std::promise<void> merged;
    std::promise<void> handBack;
};

// A bundle that the disk tells apart from another only by case or Unicode form arrives during the
// scan; a restore or quarantine of the other asked for meanwhile waits, and both keep records of
// their own.
TEST_F(ScanOverlapTest, AFileActionBesideATwinTheScanFindsIsRefusedAndBothKeepTheirRecords) {
    struct Case {
        const char* name;
        QString file;
        QString twinFile;
        bool quarantined;
    };
    const QString nfc = QStringLiteral("Caf\u00e9");
    const QString nfd = QStringLiteral("Cafe\u0301");
    for (const Case& test : {Case{"restore", QStringLiteral("Alder"), QStringLiteral("alder"), true},
                             Case{"quarantine", QStringLiteral("Alder"), QStringLiteral("alder"), false},
                             Case{"quarantineUnicode", nfc, nfd, false}}) {
        SCOPED_TRACE(test.name);
        Plugin plugin = synth(test.file);
        const QString path = plugin.bundleRecords()[0].path;
        if (test.quarantined) {
            plugin = quarantinedUnder(plugin, uuidText(makeUuid()));
            ASSERT_TRUE(moveBundle(path, *plugin.bundleRecords()[0].quarantinePath));
        }
        const Plugin twin =
            product(test.twinFile, {QStringLiteral("VST3")}, {vst3(test.twinFile + QStringLiteral(".vst3"))},
                    QStringLiteral("Velmora"));
        walkAllowed = {};
        walkFinding(test.quarantined ? std::vector{twin} : std::vector{synth(test.file), twin});
        open({plugin});

        store->startScan({}, nullptr);
        expectRefusedWhileScanning([&] {
            return test.quarantined
                       ? beginAndWait<PrivilegedKind::restore>(*store, {{selection(plugin)}}).has_value()
                       : beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(plugin)}}).has_value();
        });
        finishScan();

        const std::vector<PluginBundleRecord> own = recordsAt(path);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].isQuarantined(), test.quarantined);
        EXPECT_EQ(onDisk(path), !test.quarantined);
        const std::vector<PluginBundleRecord> twins = recordsAt(twin.bundleRecords()[0].path);
        ASSERT_EQ(twins.size(), 1u);
        EXPECT_TRUE(twins[0].isActive());
        EXPECT_EQ(storedState().plugins, store->plugins());
        EXPECT_FALSE(storedState().pendingPrivilegedQuarantine || storedState().pendingPrivilegedRestore);
    }
}

// A record whose bundle went while the application was closed, and a Trash record of an older
// bundle at the same place: the recovery waits for the scan, which drops the stale record, and
// can then be made.
TEST_F(ScanOverlapTest, ATrashRecoveryIsRefusedWhileTheScanDropsAStaleRecordAtItsPlace) {
    const Plugin stale = synth();
    const QString path = stale.bundleRecords()[0].path;
    ASSERT_TRUE(QDir(path).removeRecursively());
    const TrashedBundleRecord trashed = trashRecord(QStringLiteral("Synth"), OnDisk::inTrash);
    walkFinding({});
    open({stale}, [&](PersistedInventory& state) { state.trashedBundles = {trashed}; });

    store->startScan({}, nullptr);
    expectRefusedWhileScanning([&] { return beginAndWait(*store, {trashed.id}).has_value(); });
    finishScan();

    EXPECT_TRUE(recordsAt(path).empty());
    EXPECT_TRUE(onDisk(trashed.trashPath));
    EXPECT_EQ(store->trashRecoveryBlockingReason({trashed.id}), std::nullopt);
}

// Every other road that would begin moving bundles: a Trash move, a cleanup run and the
// permanent-quarantine run.
TEST_F(ScanOverlapTest, EveryOtherFileActionIsRefusedWhileAScanRuns) {
    const Plugin held = quarantinedUnder(synth(QStringLiteral("Held")), uuidText(makeUuid()));
    const PluginBundleRecord heldRecord = held.bundleRecords()[0];
    ASSERT_TRUE(moveBundle(heldRecord.path, *heldRecord.quarantinePath));
    const Plugin old = product(QStringLiteral("Old"), {QStringLiteral("VST2")},
                               {policy.approvedSystemPluginRoots().at(1) + QStringLiteral("/Old.vst")});
    const Plugin again =
        product(QStringLiteral("Held"), {QStringLiteral("VST3")}, {vst3(QStringLiteral("Again/Held.vst3"))});
    walkFinding({old, again});
    ASSERT_TRUE(writeStateFile(stateWith({held, old, again}), statePath()).has_value());
    store = std::make_unique<PluginInventoryStore>(environment());
    FormatCleanupPlan plan;
    plan.id = makeUuid();
    plan.preset = FormatCleanupPresetKind::retireVST2;
    plan.inventoryRevision = store->inventoryRevision();
    plan.candidates.emplace_back().selection = selection(old);

    store->startScan({}, nullptr);
    expectRefusedWhileScanning(
        [&] { return beginAndWait<PrivilegedKind::trash>(*store, {{selection(held)}}).has_value(); });
    expectRefusedWhileScanning(
        [&] { return store->cleanupRuns().beginCleanupPresetRun(plan, {selection(old)}).has_value(); });
    FakePrivilegedSender helper;
    store->cleanupRuns().runPermanentQuarantine(
        {{selection(again), selection(held), again.name, again.manufacturer, QStringLiteral("VST3")}},
        helper);
    store->waitForIdle();
    EXPECT_EQ(helper.calls, 0);
    EXPECT_EQ(store->lastOperationError(), scanReason);
    EXPECT_FALSE(storedState().pendingPrivilegedTrash);
    finishScan();

    EXPECT_TRUE(onDisk(*heldRecord.quarantinePath));
    EXPECT_TRUE(onDisk(old.bundleRecords()[0].path));
    EXPECT_TRUE(store->formatCleanupRuns().empty());
    EXPECT_TRUE(store->trashedBundles().empty());
}

// A scan is refused from the moment a transaction's journal is set until its commit is on disk:
// while the journal is written, while the helper has the request and while the commit is written.
TEST_F(ScanOverlapTest, NoScanStartsWhileATransactionIsOpen) {
    const Plugin plugin = synth();
    walkFinding({});
    open({plugin});
    const auto scanRefused = [&] {
        store->startScan({}, nullptr);
        return !store->isScanning() &&
               store->lastOperationError() == StoreTexts::Notice::scanBlockedByJournalMessage;
    };
    std::promise<void> release;
    duringWrite = [held = release.get_future().share()](const PersistedInventory&) { held.wait(); };
    std::optional<PrivilegedQuarantineRequest> sent;
    store->journals().begin<PrivilegedKind::quarantine>(
        {{selection(plugin)}},
        [&](const std::optional<PrivilegedQuarantineRequest>& request) { sent = request; });
    EXPECT_TRUE(scanRefused()) << "journal being written";
    release.set_value();
    store->waitForIdle();
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(scanRefused()) << "request at the helper";

    moveAll(*sent);
    std::promise<void> releaseCommit;
    duringWrite = [held = releaseCommit.get_future().share()](const PersistedInventory&) { held.wait(); };
    std::optional<bool> outcome;
    store->journals().complete(succeededResult<PrivilegedQuarantineResult>(*sent), sent->transactionID,
                               sent->items, [&](bool committed) { outcome = committed; });
    EXPECT_TRUE(scanRefused()) << "commit being written";
    releaseCommit.set_value();
    store->waitForIdle();
    EXPECT_EQ(outcome, true);
}

// A cancel that arrives after the walk, while the merge is worked out, keeps the previous inventory.
TEST_F(ScanOverlapTest, ACancelBeforeTheMergeIsAppliedKeepsThePreviousInventory) {
    const Plugin plugin = synth();
    walkFinding({synth(QStringLiteral("Other"))});
    holdTheMerge();
    open({plugin}, [&](PersistedInventory& state) { state.lastScanDate = clock; });
    const PluginList before = store->plugins();

    store->startScan({}, nullptr);
    walkAllowed.set_value();
    waitForTheMerge();
    store->scanControl()->requestCancellation();
    handBack.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 10000));
    store->waitForIdle();

    EXPECT_EQ(store->plugins(), before);
    EXPECT_EQ(store->lastScanDate(), clock);
    EXPECT_EQ(store->notice()->title, StoreTexts::Notice::scanCanceledTitle);
    EXPECT_EQ(store->history().front().kind, HistoryKind::scanCanceled);
    EXPECT_EQ(storedState().plugins, before.toVector());
}

// The merge is worked out off the window's thread against the store as it was when the walk
// ended; a protection changed meanwhile is not undone by it.
TEST_F(ScanOverlapTest, AProtectionChangedWhileTheMergeIsWorkedOutSurvivesIt) {
    const Plugin plugin = synth();
    walkFinding({synth()});
    holdTheMerge();
    open({plugin});

    store->startScan({}, nullptr);
    walkAllowed.set_value();
    waitForTheMerge();
    ASSERT_TRUE(store->setFormatProtection(selection(plugin), true));
    handBack.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 10000));
    store->waitForIdle();

    const std::vector<PluginBundleRecord> records = recordsAt(plugin.bundleRecords()[0].path);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].isProtected);
    EXPECT_EQ(storedState().plugins, store->plugins());
}

// The merge looks for the matches of the permanent-quarantine rules it was given; a rule enabled
// while it is worked out counts at the scan's completion.
TEST_F(ScanOverlapTest, ARuleEnabledWhileTheMergeIsWorkedOutFindsItsMatch) {
    const QString maker = QStringLiteral("Orsolind");
    const Plugin retired = quarantinedUnder(product(QStringLiteral("Synth"), {QStringLiteral("VST3")},
                                                    {vst3(QStringLiteral("Old/Synth.vst3"))}, maker),
                                            uuidText(makeUuid()));
    const PluginBundleRecord& record = retired.bundles->front();
    ASSERT_TRUE(moveBundle(record.path, *record.quarantinePath));
    walkFinding({product(QStringLiteral("Synth"), {QStringLiteral("VST3")},
                         {vst3(QStringLiteral("Synth.vst3"))}, maker)});
    holdTheMerge();
    open({retired});

    store->startScan({}, nullptr);
    walkAllowed.set_value();
    waitForTheMerge();
    store->setPermanentQuarantine(maker, true);
    handBack.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 10000));
    store->waitForIdle();

    EXPECT_EQ(store->lastScanNotice(), StoreTexts::ScanNotice::permanentQuarantineUnavailable(1));
}

} // namespace
} // namespace quorvane::testing
