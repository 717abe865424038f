/*
 * Kills the privileged helper in the middle of a three-bundle transaction, relaunches the
 * application against the half-moved disk, and checks that the helper and the inventory store
 * agree on where each bundle ended up. The fixture writes a state file, builds a store over it and
 * starts a testbed helper with pause and fault flags. It then runs the preparation transactions,
 * starts the faulted one, waits for the pause message and kills the helper. After that it rebuilds
 * the store with a launch handshake whose connections start the helper again through
 * StartedOnConnect. Finally it compares disk, ledger, Trash info files and store records against
 * the paths each request carried.
 */
#include "EndToEndSupport.h"
#include "HelperClient/LaunchHandshake.h"
#include "Persistence/PersistedInventory.h"
#include "Persistence/StateFile.h"
#include "Persistence/StateFileLocations.h"
#include "Store/IsolatedStoreTest.h"
#include "Store/PluginInventoryStore.h"
#include "Store/TransactionBegin.h"
#include "Store/TransactionJournals.h"
#include "Support/Fixtures/FixtureRecords.h"
#include "Support/Paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

// The four transactions under test; trashRecovery begins from the store's trashed-bundle records
// rather than from plug-in selections.
enum class Kind { quarantine, restore, trash, trashRecovery };

// One request item's paths; after recovery each bundle must exist at exactly one of them.
struct PathPair {
    QString source;
    QString destination;
};

// Socket activation in small: the helper counts as enabled while it is not running, and a connection
// to it starts it, answered once it is ready, as the socket keeps a client waiting until then.
class StartedOnConnect final : public ServiceRegistry {
public:
    // Only a reference is kept, so the supervised registry has to outlive every use of this object
    // and of the factories it hands out.
    explicit StartedOnConnect(SupervisedChildRegistry& child) : m_child(child) {}

    // Reports enabled even while the child is not running, so the helper looks registered before
    // any connection has started it.
    ServiceRegistrationStatus status() override { return ServiceRegistrationStatus::enabled; }
    void registerService(Completion done) override { m_child.registerService(std::move(done)); }
    void unregisterService(Completion done) override { m_child.unregisterService(std::move(done)); }
    HelperEndpoint endpoint() const override { return m_child.endpoint(); }

    // Each connection first registers (starts) the child and spins the event loop for up to 30
    // seconds until that completes. The timeout result is ignored, so the socket is opened either
    // way. The flag is shared so a late completion still writes to live memory.
    HelperConnectionFactory connections() {
        return [this](const HelperEndpoint& endpoint) -> std::unique_ptr<HelperConnection> {
            const auto started = std::make_shared<bool>(false);
            m_child.registerService([started](auto) { *started = true; });
            (void)QTest::qWaitFor([&] { return *started; }, 30000);
            return std::make_unique<UnixSocketHelperConnection>(endpoint);
        };
    }

private:
    SupervisedChildRegistry& m_child;
};

// The helper killed in the middle of a three-bundle transaction, then the application launched,
// whose handshake starts the helper again: the real store, the real client and the testbed helper.
class CrashRecoveryEndToEndTest : public ::testing::Test {
protected:
    // The helper keeps its ledger, staging folder and transaction file in the parent of the
    // quarantine root; the checks at the end of the test read them there.
    void SetUp() override {
        machine.makeConsoleTrash();
        support = machine.tree.makeDirectory(QStringLiteral("support"));
        helperFolder = deletingLastPathComponent(machine.policy.quarantineRoot());
    }

    // Built fresh on each call; the relaunch takes a copy and adds a handshake to it.
    StoreEnvironment environment() const {
        return StoreEnvironment::isolated(support, machine.roots, machine.home);
    }

    // Every bundle record of every plug-in, so each transaction covers all three bundles of the
    // round.
    std::vector<PluginBundleSelection> selections() const {
        std::vector<PluginBundleSelection> all;
        for (const Plugin& plugin : store->plugins())
            for (const PluginBundleRecord& record : plugin.bundleRecords())
                all.push_back({plugin.id, record.id()});
        return all;
    }

    // Begins the kind's transaction over everything the store holds and sends it; `committed` is
    // set once its commit is on disk (or refused). The items' paths, none when nothing could begin.
    template <class Result, class Request, class Send>
    std::vector<PathPair> dispatch(const std::optional<Request>& request, Send send,
                                   std::optional<bool>& committed) {
        // EXPECT rather than ASSERT because this function returns a value; the store's last error
        // explains a failed begin.
        EXPECT_TRUE(request.has_value()) << store->lastOperationError().value_or("").toStdString();
        if (!request)
            return {};
        // The completion hands the helper's result to the journals, which persist the outcome and
        // report through the callback. `committed` is captured by reference, so callers must keep
        // it alive until it is set.
        send(*request, [this, request, &committed](const Result& result) {
            store->journals().complete(result, request->transactionID, request->items,
                                       [&committed](bool value) { committed = value; });
        });
        // The paths come from the request itself, so they are known before the helper has moved
        // anything.
        std::vector<PathPair> paths;
        for (const auto& item : request->items)
            paths.push_back({item.sourcePath, item.destinationPath});
        return paths;
    }

    // All four cases share one shape and differ only in the result type and in how the transaction
    // begins.
    std::vector<PathPair> start(Kind kind, std::optional<bool>& committed) {
        PluginManagementService& service = *testbed->service;
        switch (kind) {
        case Kind::quarantine:
            return dispatch<PrivilegedQuarantineResult>(
                beginAndWait<PrivilegedKind::quarantine>(*store, {selections()}),
                [&](auto& request, auto done) { service.send(request, done); }, committed);
        case Kind::restore:
            return dispatch<PrivilegedRestoreResult>(
                beginAndWait<PrivilegedKind::restore>(*store, {selections()}),
                [&](auto& request, auto done) { service.send(request, done); }, committed);
        case Kind::trash:
            return dispatch<PrivilegedTrashResult>(
                beginAndWait<PrivilegedKind::trash>(*store, {selections()}),
                [&](auto& request, auto done) { service.send(request, done); }, committed);
        case Kind::trashRecovery: {
            std::vector<QUuid> records;
            for (const TrashedBundleRecord& record : store->trashedBundles())
                records.push_back(record.id);
            return dispatch<PrivilegedTrashRestoreResult>(
                beginAndWait(*store, records), [&](auto& request, auto done) { service.send(request, done); },
                committed);
        }
        }
        // Reached only for a value outside the enum; callers treat an empty result as nothing
        // begun.
        return {};
    }

    // True only if a transaction began, its completion arrived within 60 seconds and it reported a
    // commit.
    bool transact(Kind kind) {
        std::optional<bool> committed;
        if (start(kind, committed).empty())
            return false;
        return QTest::qWaitFor([&] { return committed.has_value(); }, 60000) && *committed;
    }

    // The Trash paths the helper's ledger holds a record for.
    QStringList ledgerPaths() const {
        // A missing or unreadable ledger gives an empty list, and so does malformed JSON, which
        // parses to an empty object.
        QFile file(helperFolder + QStringLiteral("/TrashLedger.json"));
        QStringList paths;
        if (!file.open(QIODevice::ReadOnly))
            return paths;
        for (const auto& record : QJsonDocument::fromJson(file.readAll()).object()[u"records"].toArray())
            paths.append(record.toObject()[u"trashPath"].toString());
        return paths;
    }

    // Where the store's records say each bundle is: in its plug-in folder, in quarantine, in the
    // Trash or recovered from it.
    QStringList knownPaths() const {
        // Each plug-in bundle contributes its quarantine path when quarantined, otherwise its
        // plug-in folder path.
        QStringList paths;
        for (const Plugin& plugin : store->plugins())
            for (const PluginBundleRecord& record : plugin.bundleRecords())
                paths.append(record.isQuarantined() ? *record.quarantinePath : record.path);
        // A recovered bundle keeps its Trash record, settled, until the next scan lists it again.
        for (const TrashedBundleRecord& record : store->trashedBundles())
            paths.append(record.restoreTransactionID ? record.originalPath : record.trashPath);
        return paths;
    }

    // lstat does not follow a symlink, and anything other than a directory counts as absent.
    // Comparing identities shows the same directory was moved rather than recreated.
    static std::optional<FileIdentity> identityAt(const QString& path) {
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return std::nullopt;
        return identityOf(status);
    }

    TestMachine machine;
    QString support;
    QString helperFolder;
    // Both are recreated in every round, and the store is always reset before the testbed.
    std::unique_ptr<TestbedService> testbed;
    std::unique_ptr<PluginInventoryStore> store;
};

// Killed before its last move is done, a transaction is undone; killed after it but before its commit
// mark, it stands, as the application, which settles a journal whose every bundle moved as done,
// takes it. Either way the helper and the inventory agree on where each bundle is.
TEST_F(CrashRecoveryEndToEndTest, AKilledTransactionEndsWithEveryBundleInOnePlaceTheInventoryKnows) {
    struct Row {
        Kind kind;
        // The testbed's pause, where the helper is killed.
        const char* pause;
        // Passed after the pause flag; the helper's pause message repeats it as the move number.
        int step;
    };
    // Move pauses sit at steps 2 and 3 for every kind, placement pauses only for the Trash kinds,
    // and commit pauses at step 1.
    const std::vector<Row> rows{
        {Kind::quarantine, "pause-before-move", 2},    {Kind::quarantine, "pause-before-move", 3},
        {Kind::restore, "pause-before-move", 2},       {Kind::restore, "pause-before-move", 3},
        {Kind::trash, "pause-before-move", 2},         {Kind::trash, "pause-before-move", 3},
        {Kind::trashRecovery, "pause-before-move", 2}, {Kind::trashRecovery, "pause-before-move", 3},
        {Kind::trash, "pause-before-placement", 2},    {Kind::trashRecovery, "pause-before-placement", 3},
        {Kind::quarantine, "pause-before-commit", 1},  {Kind::restore, "pause-before-commit", 1},
        {Kind::trash, "pause-before-commit", 1},       {Kind::trashRecovery, "pause-before-commit", 1},
    };
    // The transactions that put the bundles where each kind starts from.
    const std::map<Kind, std::vector<Kind>> preparation{
        {Kind::quarantine, {}},
        {Kind::restore, {Kind::quarantine}},
        {Kind::trash, {Kind::quarantine}},
        {Kind::trashRecovery, {Kind::quarantine, Kind::trash}}};
    // Suffixing names with the round keeps each round's bundles apart, e.g. round 3 creates
    // One3.vst3, Two3.vst3 and Three3.vst3.
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << int(row.kind) << ", " << row.pause << " " << row.step);
        ++round;
        std::vector<Plugin> plugins;
        for (const char* name : {"One", "Two", "Three"}) {
            const QString bundle = QStringLiteral("%1%2.vst3").arg(QLatin1String(name)).arg(round);
            plugins.push_back(productOfRecords(
                QStringLiteral("%1%2").arg(QLatin1String(name)).arg(round), QStringLiteral("Orsolind"),
                {bundleRecord(QStringLiteral("VST3"), makeBundle(machine.vst3(bundle)), false, {})}, {}));
        }
        // The state file must exist before the store is built, since the store loads its inventory
        // from it.
        ASSERT_TRUE(writeStateFile(stateWith(plugins), inventoryStateFileURL(support)).has_value());
        store = std::make_unique<PluginInventoryStore>(environment());
        const std::vector<Kind>& before = preparation.at(row.kind);
        // The fault number counts the preparation transactions plus one. For trashRecovery the
        // preparations are quarantine and trash, so the flags become "--fault-transaction 3",
        // aimed at the transaction started after them.
        testbed = std::make_unique<TestbedService>(
            machine, QStringList{QLatin1String("--") + QLatin1String(row.pause), QString::number(row.step),
                                 QStringLiteral("--pause-ms"), QStringLiteral("60000"),
                                 QStringLiteral("--fault-transaction"), QString::number(before.size() + 1)});
        ASSERT_TRUE(testbed->start());
        for (const Kind kind : before)
            ASSERT_TRUE(transact(kind));

        // Snapshots from before the faulted transaction; an undone transaction must leave the
        // store equal to them.
        const auto pluginsBefore = store->plugins();
        const auto trashedBefore = store->trashedBundles();
        const auto historyBefore = store->history();
        std::optional<bool> committed;
        const std::vector<PathPair> items = start(row.kind, committed);
        ASSERT_EQ(items.size(), 3u);
        // Identities are taken from the sources right after sending, then compared against
        // wherever each bundle is found after recovery.
        std::vector<std::optional<FileIdentity>> identities;
        for (const PathPair& item : items)
            identities.push_back(identityAt(item.source));
        const std::string pause = row.pause;
        const bool finished = pause == "pause-before-commit";
        // The helper's log line for the chosen pause, e.g. "pausing before move 2"; waiting for it
        // ensures the kill lands at that point.
        const QString paused = finished ? QStringLiteral("pausing before the commit")
                               : pause == "pause-before-move"
                                   ? QStringLiteral("pausing before move %1").arg(row.step)
                                   : QStringLiteral("pausing before placing move %1").arg(row.step);
        ASSERT_TRUE(testbed->registry->waitForOutput(paused, 30000))
            << testbed->registry->output().toStdString();
        // The 60-second pause holds the helper at the pause long enough for this kill.
        testbed->registry->kill();
        // The killed request still has to complete, committed or refused, before the store is torn
        // down.
        ASSERT_TRUE(QTest::qWaitFor([&] { return committed.has_value(); }, 30000));
        store.reset();
        testbed.reset();

        // The application is launched on the half-moved disk; its handshake starts the helper again.
        EXPECT_FALSE(identityAt(items[0].source).has_value());
        // A testbed without pause or fault flags, so the restarted helper runs normally.
        testbed = std::make_unique<TestbedService>(machine);
        const auto socket = std::make_shared<StartedOnConnect>(*testbed->registry);
        StoreEnvironment launched = environment();
        // The handshake connects through the socket's factory, so connecting is what starts the
        // helper.
        launched.helperHandshake = launchHandshake(socket, socket->connections());
        store = std::make_unique<PluginInventoryStore>(launched);
        // No pending journal means the new store has settled the killed transaction; the output is
        // attached in case it has not.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->journals().hasPending(); }, 30000))
            << store->lastOperationError().value_or("").toStdString()
            << testbed->registry->output().toStdString();
        store->waitForIdle();
        // The helper has started (for a journal whose bundles all moved, only at the next connection)
        // and settled its record before it answers.
        bool answered = false;
        // A second handshake must be accepted and answered, showing the helper is running again
        // and reachable.
        ASSERT_TRUE(launched.helperHandshake([&answered] { answered = true; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
        EXPECT_EQ(testbed->registry->status(), ServiceRegistrationStatus::enabled);

        EXPECT_EQ(store->lastOperationError(), std::nullopt);
        const auto stored = readStateFile(inventoryStateFileURL(support));
        ASSERT_TRUE(stored.has_value());
        // None of the four pending-transaction fields may survive recovery in the persisted state.
        EXPECT_FALSE(stored->pendingPrivilegedQuarantine || stored->pendingPrivilegedRestore ||
                     stored->pendingPrivilegedTrash || stored->pendingPrivilegedTrashRestore);
        // Only an undone transaction restores the records exactly; a finished one changes them, so
        // those are checked through paths below.
        if (!finished) {
            EXPECT_EQ(store->plugins(), pluginsBefore);
            EXPECT_EQ(store->trashedBundles(), trashedBefore);
            EXPECT_EQ(store->history(), historyBefore);
        }
        const QStringList known = knownPaths();
        for (std::size_t index = 0; index < items.size(); ++index) {
            SCOPED_TRACE(items[index].source.toStdString());
            // A finished transaction leaves the bundle at its destination, an undone one at its
            // source.
            const QString& here = finished ? items[index].destination : items[index].source;
            const QString& gone = finished ? items[index].source : items[index].destination;
            EXPECT_TRUE(identities[index].has_value());
            EXPECT_EQ(identityAt(here), identities[index]);
            EXPECT_FALSE(QFileInfo::exists(gone));
            EXPECT_TRUE(known.contains(here));
            EXPECT_FALSE(known.contains(gone));
            if (row.kind == Kind::trash || row.kind == Kind::trashRecovery) {
                // For trash the destination lies in the Trash, for trashRecovery the source does.
                const QString trashPath =
                    row.kind == Kind::trashRecovery ? items[index].source : items[index].destination;
                // E.g. trash killed before move 2: here is the source and trashPath the
                // destination, so inTrash is false and neither a trashinfo file nor a ledger
                // record may remain.
                const bool inTrash = trashPath == here;
                const QString info = HomeTrash::infoFolder(machine.home) + u'/' +
                                     lastPathComponent(trashPath) + QStringLiteral(".trashinfo");
                EXPECT_EQ(QFile::exists(info), inTrash);
                EXPECT_EQ(ledgerPaths().contains(trashPath), inTrash);
            }
        }
        // Recovery must also clear the helper's staging folder and transaction file.
        EXPECT_FALSE(QFileInfo::exists(helperFolder + QStringLiteral("/Staging")));
        EXPECT_FALSE(QFileInfo::exists(helperFolder + QStringLiteral("/Transaction.json")));
        store.reset();
        testbed.reset();
    }
}

} // namespace
} // namespace quorvane::testing
