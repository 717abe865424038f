/*
 * Runs the real PluginInventoryStore on a temporary machine against a testbed helper process,
 * driving privileged transactions end to end and then checking both the disk and the store's
 * records. Each test writes a state file and opens a store, then begins a request with
 * beginAndWait. It sends that request through the service and hands the result to the store's
 * journals to complete, spinning Qt's event loop until the commit decision arrives. Testbed flags
 * make the helper fail or pause at a chosen move, so tests can check rollback, a killed helper and
 * what a freshly opened store concludes from the journal left on disk.
 */
#include "EndToEndSupport.h"
#include "Persistence/PersistedInventory.h"
#include "Persistence/StateFile.h"
#include "Persistence/StateFileLocations.h"
#include "Store/CleanupRuns.h"
#include "Store/IsolatedStoreTest.h"
#include "Store/PluginInventoryStore.h"
#include "Store/TransactionBegin.h"
#include "Store/TransactionJournals.h"
#include "Support/Fixtures/FixtureRecords.h"
#include "Support/Paths.h"
#include "Support/Uuid.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvane::testing {
namespace {

// The real store on temporary roots and the real client against the testbed helper.
class StoreEndToEndTest : public ::testing::Test {
protected:
    // Prepares the machine's console trash, which the trash tests move into, and the support
    // directory where openStore writes the state file.
    void SetUp() override {
        machine.makeConsoleTrash();
        support = machine.tree.makeDirectory(QStringLiteral("support"));
    }

    // Each call builds a new isolated environment over the same support directory and roots, so a
    // store opened later reads the same state and journals as an earlier one.
    StoreEnvironment environment() const {
        return StoreEnvironment::isolated(support, machine.roots, machine.home);
    }
    // Creates a real .vst3 bundle on disk and wraps it as a one-record product with a fixed 1 MB
    // size, so every move acts on an existing directory.
    Plugin product(const QString& name) const {
        const QString path = makeBundle(machine.vst3(name + QStringLiteral(".vst3")));
        return productOfRecords(
            name, QStringLiteral("Orsolind"),
            {bundleRecord(QStringLiteral("VST3"), path, false, {.size = QStringLiteral("1 MB")})},
            {.size = QStringLiteral("1 MB")});
    }
    // The state file is written before the store is constructed so the store opens on these
    // plugins; a failed write is reported, but a store is still returned.
    std::unique_ptr<PluginInventoryStore> openStore(const std::vector<Plugin>& plugins) const {
        EXPECT_TRUE(writeStateFile(stateWith(plugins), inventoryStateFileURL(support)).has_value());
        return std::make_unique<PluginInventoryStore>(environment());
    }
    // Selects every bundle record of every plugin, in store order, as the set a request acts on.
    static std::vector<PluginBundleSelection> selectionsOf(const PluginInventoryStore& store) {
        std::vector<PluginBundleSelection> selections;
        for (const Plugin& plugin : store.plugins())
            for (const PluginBundleRecord& record : plugin.bundleRecords())
                selections.push_back({plugin.id, record.id()});
        return selections;
    }

    // begin → sender → complete, waiting until the commit is on disk.
    template <class Result, class Request, class Send, class Complete>
    std::optional<bool> transact(const Request& request, Send send, Complete complete,
                                 Result* seen = nullptr) {
        // Stays empty until the completion callback fires; after at most 120 seconds of waiting,
        // an empty result tells the caller no decision came.
        std::optional<bool> committed;
        // The helper's result arrives asynchronously; it is copied to seen when one was given,
        // then passed on with the request's transaction ID and items so the journal can decide
        // whether to commit.
        send(request, [&](const Result& result) {
            if (seen)
                *seen = result;
            complete(result, request.transactionID, request.items, [&](bool value) { committed = value; });
        });
        (void)QTest::qWaitFor([&] { return committed.has_value(); }, 120000);
        // Empty means no decision within the timeout; true means committed; false means the
        // transaction failed.
        return committed;
    }

    // Quarantines every bundle in the store; if the request cannot begin it returns false before
    // sending, and a timeout also becomes false through value_or.
    bool quarantineAll(PluginInventoryStore& store, PluginManagementService& service) {
        const auto request = beginAndWait<PrivilegedKind::quarantine>(store, {selectionsOf(store)});
        if (!request)
            return false;
        return transact<PrivilegedQuarantineResult>(
                   *request, [&](auto& r, auto done) { service.send(r, done); },
                   [&](auto& result, auto& id, auto& items, auto then) {
                       store.journals().complete(result, id, items, then);
                   })
            .value_or(false);
    }

    TestMachine machine;
    QString support;
};

TEST_F(StoreEndToEndTest, QuarantineThenRestore) {
    TestbedService testbed(machine);
    ASSERT_TRUE(testbed.start());
    const Plugin plugin = product(QStringLiteral("Synth"));
    auto store = openStore({plugin});
    ASSERT_TRUE(quarantineAll(*store, *testbed.service))
        << store->lastOperationError().value_or("").toStdString();
    // Read after completion: the record now carries a quarantine path, and the original bundle
    // directory is gone.
    const PluginBundleRecord quarantined = store->plugins()[0].bundleRecords()[0];
    ASSERT_TRUE(quarantined.isQuarantined());
    EXPECT_TRUE(TestMachine::isDirectory(*quarantined.quarantinePath));
    EXPECT_FALSE(TestMachine::isDirectory(plugin.path));

    // Restore selects the same records, now quarantined, and moves them back to plugin.path.
    const auto request = beginAndWait<PrivilegedKind::restore>(*store, {selectionsOf(*store)});
    ASSERT_TRUE(request.has_value()) << store->lastOperationError().value_or("").toStdString();
    const auto committed = transact<PrivilegedRestoreResult>(
        *request, [&](auto& r, auto done) { testbed.service->send(r, done); },
        [&](auto& result, auto& id, auto& items, auto then) {
            store->journals().complete(result, id, items, then);
        });
    ASSERT_EQ(committed, true) << store->notice()->message.toStdString();
    EXPECT_TRUE(TestMachine::isDirectory(plugin.path));
    EXPECT_TRUE(store->plugins()[0].bundleRecords()[0].isActive());
    // A committed restore leaves no pending journal behind.
    EXPECT_FALSE(store->journals().hasPending());
}

TEST_F(StoreEndToEndTest, QuarantineThenTrashThenRecovery) {
    TestbedService testbed(machine);
    ASSERT_TRUE(testbed.start());
    const Plugin plugin = product(QStringLiteral("Synth"));
    auto store = openStore({plugin});
    ASSERT_TRUE(quarantineAll(*store, *testbed.service));

    // Trash acts on the quarantined records; after the commit the plugin list is empty and the
    // bundle appears once among the trashed bundles.
    const auto trash = beginAndWait<PrivilegedKind::trash>(*store, {selectionsOf(*store)});
    ASSERT_TRUE(trash.has_value()) << store->lastOperationError().value_or("").toStdString();
    const auto trashed = transact<PrivilegedTrashResult>(
        *trash, [&](auto& r, auto done) { testbed.service->send(r, done); },
        [&](auto& result, auto& id, auto& items, auto then) {
            store->journals().complete(result, id, items, then);
        });
    ASSERT_EQ(trashed, true) << store->notice()->message.toStdString();
    EXPECT_TRUE(store->plugins().empty());
    ASSERT_EQ(store->trashedBundles().size(), 1u);
    const TrashedBundleRecord record = store->trashedBundles()[0];
    // The trash info file expected beside the moved bundle: the home trash info folder, plus the
    // bundle's last path component, plus ".trashinfo".
    const QString info = HomeTrash::infoFolder(machine.home) + u'/' + lastPathComponent(record.trashPath) +
                         QStringLiteral(".trashinfo");
    EXPECT_TRUE(TestMachine::isDirectory(record.trashPath));
    EXPECT_TRUE(QFile::exists(info));
    // The emptied operation folder was pruned.
    EXPECT_FALSE(TestMachine::isDirectory(deletingLastPathComponent(trash->items[0].sourcePath)));

    // There must be no blocking reason before recovery begins; this beginAndWait overload takes
    // trashed-record ids instead of bundle selections.
    ASSERT_EQ(store->trashRecoveryBlockingReason({record.id}), std::nullopt);
    const auto recovery = beginAndWait(*store, {record.id});
    ASSERT_TRUE(recovery.has_value());
    const auto recovered = transact<PrivilegedTrashRestoreResult>(
        *recovery, [&](auto& r, auto done) { testbed.service->send(r, done); },
        [&](auto& result, auto& id, auto& items, auto then) {
            store->journals().complete(result, id, items, then);
        });
    ASSERT_EQ(recovered, true) << store->notice()->message.toStdString();
    EXPECT_TRUE(TestMachine::isDirectory(plugin.path));
    EXPECT_FALSE(TestMachine::isDirectory(record.trashPath));
    EXPECT_FALSE(QFile::exists(info));
    // Recovery keeps the trashed record and stamps it with a reconciled date rather than removing
    // it.
    EXPECT_TRUE(store->trashedBundles()[0].reconciledDate.has_value());
}

TEST_F(StoreEndToEndTest, AMoveFailureInTheHelperClearsTheJournalAndMovesNothing) {
    // The flag makes the helper fail a move inside the two-bundle transaction; the checks below
    // require a complete rollback, with both bundles still in place.
    TestbedService testbed(machine, {QStringLiteral("--fail-move"), QStringLiteral("2")});
    ASSERT_TRUE(testbed.start());
    const Plugin first = product(QStringLiteral("One"));
    const Plugin second = product(QStringLiteral("Two"));
    auto store = openStore({first, second});
    const auto request = beginAndWait<PrivilegedKind::quarantine>(*store, {selectionsOf(*store)});
    ASSERT_TRUE(request.has_value());
    // Captured through transact's seen pointer so the helper's own message can be compared with
    // the store's notice and the service's last error.
    PrivilegedQuarantineResult result;
    const auto committed = transact<PrivilegedQuarantineResult>(
        *request, [&](auto& r, auto done) { testbed.service->send(r, done); },
        [&](auto& value, auto& id, auto& items, auto then) {
            store->journals().complete(value, id, items, then);
        },
        &result);
    ASSERT_EQ(committed, false);
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.rollbackComplete);
    // A fully rolled-back failure clears the journal, unlike the killed-helper case below, where a
    // bundle had already moved.
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Quarantine Failed Safely"));
    EXPECT_EQ(store->notice()->message, result.message);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_TRUE(TestMachine::isDirectory(first.path));
    EXPECT_TRUE(TestMachine::isDirectory(second.path));
    EXPECT_EQ(testbed.service->lastError(), result.message);
}

TEST_F(StoreEndToEndTest, AHelperKilledMidTransactionLeavesAJournalTheNextLaunchResolves) {
    // The helper pauses 60 seconds before move 2, long enough for the test to open a second store
    // and then kill the helper while the transaction is open.
    TestbedService testbed(machine, {QStringLiteral("--pause-before-move"), QStringLiteral("2"),
                                     QStringLiteral("--pause-ms"), QStringLiteral("60000")});
    ASSERT_TRUE(testbed.start());
    const Plugin first = product(QStringLiteral("One"));
    const Plugin second = product(QStringLiteral("Two"));
    auto store = openStore({first, second});
    const auto request = beginAndWait<PrivilegedKind::quarantine>(*store, {selectionsOf(*store)});
    ASSERT_TRUE(request.has_value());
    std::optional<bool> committed;
    testbed.service->send(*request, [&](const PrivilegedQuarantineResult& result) {
        // This overload of complete returns the commit decision directly rather than through a
        // callback.
        committed = store->journals().complete(result, request->transactionID, request->items);
    });
    // Waiting for the helper's own log line means move 1 is done before the second store opens.
    ASSERT_TRUE(testbed.registry->waitForOutput(QStringLiteral("pausing before move 2"), 30000));

    // A second launch while the helper is still inside the transaction concludes nothing.
    auto relaunched = std::make_unique<PluginInventoryStore>(environment());
    // The second store reads the same journal from disk and, because the helper is still busy,
    // defers rather than resolving it.
    EXPECT_EQ(relaunched->journals().pending<PrivilegedKind::quarantine>(), request);
    EXPECT_EQ(relaunched->lastOperationError(),
              QStringLiteral(
                  "The privileged helper is still finishing a plugin transaction. Quorvane will reconcile "
                  "it as soon as the helper is done."));

    // Killing the helper ends the transaction without a success, so the first store's completion
    // fires with false.
    testbed.registry->kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return committed.has_value(); }, 30000));
    EXPECT_EQ(committed, false);
    // One bundle moved before the helper died: the first store keeps its journal.
    EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), request);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Quarantine Needs Attention"));

    const QString mixed =
        QStringLiteral("A pending privileged quarantine has a mixed disk state. Stop and verify "
                       "plugin locations before taking another file action.");
    // After the helper is gone, the second store reaches the mixed-disk verdict by itself; the
    // wait allows up to 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relaunched->lastOperationError() == mixed; }, 10000))
        << relaunched->lastOperationError().value_or("").toStdString();
    EXPECT_EQ(relaunched->journals().pending<PrivilegedKind::quarantine>(), request);
    // Closing both stores and opening a third shows the verdict is rebuilt from disk, and the
    // journal still blocks any new bundle action.
    store.reset();
    relaunched.reset();
    auto third = std::make_unique<PluginInventoryStore>(environment());
    EXPECT_EQ(third->lastOperationError(), mixed);
    EXPECT_EQ(third->journals().bundleActionPlan(BundleActionKind::quarantine, selectionsOf(*third)),
              QStringLiteral("A previous privileged plugin transaction still needs reconciliation."));
}

TEST_F(StoreEndToEndTest, ACleanupPresetOverMoreThan256BundlesRunsInChunks) {
    TestbedService testbed(machine);
    ASSERT_TRUE(testbed.start());
    std::vector<Plugin> plugins;
    // 300 products give 300 bundle selections, more than one chunk of 256.
    for (int index = 0; index < 300; ++index)
        plugins.push_back(product(QStringLiteral("P%1").arg(index)));
    auto store = openStore(plugins);
    FormatCleanupPlan plan;
    plan.id = makeUuid();
    plan.preset = FormatCleanupPresetKind::custom;
    plan.inventoryRevision = store->inventoryRevision();
    for (const PluginBundleSelection& selection : selectionsOf(*store)) {
        FormatCleanupCandidate candidate;
        candidate.selection = selection;
        plan.candidates.push_back(candidate);
    }
    const auto confirmed = selectionsOf(*store);
    // The run is registered with the confirmed selections before any chunk is sent, and its ID
    // goes with each chunk so both chunks are recorded as its child transactions.
    const auto runID = store->cleanupRuns().beginCleanupPresetRun(plan, confirmed);
    ASSERT_TRUE(runID.has_value());

    // The format cleanup screen's chain: each chunk starts from the completion of the one before.
    std::vector<std::size_t> chunkSizes;
    bool finished = false;
    // Recursive through std::function: each chunk's completion calls next with the following
    // offset. With 300 selections that gives [0,256) and then [256,300), so sizes 256 and 44;
    // start 512 is at least 300, so the run is finished as completed.
    std::function<void(std::size_t)> next = [&](std::size_t start) {
        if (start >= confirmed.size()) {
            store->cleanupRuns().finishCleanupPresetRun(*runID, FormatCleanupRunStatus::completed);
            finished = true;
            return;
        }
        // The end is clamped to the vector size so the last chunk stops at the final selection;
        // each chunk reads the store's revision when it is sent, not once up front.
        const std::vector<PluginBundleSelection> chunk(
            confirmed.begin() + qsizetype(start),
            confirmed.begin() + qsizetype(std::min(start + 256, confirmed.size())));
        // Each chunk through the road the format cleanup screen takes.
        store->journals().run<PrivilegedKind::quarantine>(
            {.selections = chunk, .expectedRevision = store->inventoryRevision(), .presetRunID = *runID},
            *testbed.service,
            [&, start](const std::optional<PrivilegedQuarantineRequest>& sent, bool committed) {
                // sent can be empty, in which case no chunk size is recorded.
                if (sent)
                    chunkSizes.push_back(sent->items.size());
                // A chunk that does not commit stops the chain without finishing the run, and the
                // run-status check below then fails.
                if (!committed)
                    finished = true;
                else
                    next(start + 256);
            });
    };
    next(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 240000));
    EXPECT_EQ(chunkSizes, (std::vector<std::size_t>{256, 44}));
    EXPECT_EQ(store->formatCleanupRuns().front().status, FormatCleanupRunStatus::completed)
        << store->notice()->message.toStdString();
    EXPECT_EQ(store->quarantinedBundleCount(), 300);
    // One child transaction per chunk.
    EXPECT_EQ(store->formatCleanupRuns().front().childTransactionIDs.size(), 2u);
}

} // namespace
} // namespace quorvane::testing
