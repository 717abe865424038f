/*
 * Tests how the plugin inventory store resolves a privileged transaction journal that is already
 * in the persisted state when the store is opened. Each test seeds the state with a journal of one
 * kind: quarantine, restore, Trash move or Trash recovery. It then arranges the bundles on disk so
 * the journal's moves show fully, partly or not at all. Finally it checks whether the store drops
 * the journal, finalises it into inventory and history, or keeps it with an error that blocks
 * bundle actions. Further cases cover journals naming places the helper could not have used,
 * records that are missing or claimed twice, a state file with two journals, the helper's
 * transaction lock and the launch handshake. The fixture builders place quarantine destinations
 * under the policy's quarantine root in a folder named after the operation.
 */
#include "Platform/TransactionLockFile.h"
#include "Shared/FrameCodec.h"
#include "Store/TransactionBegin.h"
#include "Store/TransactionJournals.h"
#include "StoreTransactionSupport.h"

#include <QTest>
#include <QTimer>

#include <map>

namespace quorvane::testing {
namespace {

// The exact reason that bundleActionPlan is expected to return for any selection while a journal
// stays pending. Several tests compare against this text verbatim.
const QString pendingReason =
    QStringLiteral("A previous privileged plugin transaction still needs reconciliation.");

// Fixture extending TransactionStoreTest with one shared operation identifier and two builders for
// quarantine fixtures.
class LaunchResolutionTest : public TransactionStoreTest {
protected:
    // GoogleTest builds a new fixture for each test, so each test gets a fresh identifier. It is
    // used wherever a journal item, a quarantine folder and a record must agree on one operation.
    const QString operationID = uuidText(makeUuid());
    // A product whose VST3 record is quarantined under `operation`, its bundle in quarantine.
    Plugin quarantined(const QString& name, const QString& operation) const {
        Plugin plugin = quarantinedUnder(synth(name), operation);
        // front() requires the plugin to have at least one bundle record. The reference stays
        // valid because plugin is returned by value after the move.
        const PluginBundleRecord& record = plugin.bundles->front();
        // Moves the bundle from its active path to the recorded quarantine path, so the test
        // starts with disk and record in agreement.
        moveBundle(record.path, *record.quarantinePath);
        return plugin;
    }
    // Each bundle is quarantined by an operation of its own.
    PrivilegedQuarantineItem quarantineItem(const Plugin& plugin,
                                            const QString& operation = uuidText(makeUuid())) const {
        // The destination is <quarantine root>/<operation>/<last path component>. For example, a
        // plugin at …/Synth.vst3 with operation X maps to <root>/X/Synth.vst3. Nothing is moved
        // here, so the bundle is still at its source. The default argument is evaluated on each
        // call, so two calls without one get different operations.
        return {plugin.path,
                policy.quarantineRoot() + u'/' + operation + u'/' + lastPathComponent(plugin.path),
                operation};
    }
};

// Source still in place and destination absent means none of the journal's moves happened. The
// store removes the journal from memory and from the stored file, reports no error and no notice,
// and leaves the plugin as it was.
TEST_F(LaunchResolutionTest, AJournalWhoseBundlesNeverMovedIsDroppedSilently) {
    const Plugin plugin = synth();
    const PrivilegedQuarantineRequest journal{uuidText(makeUuid()), {quarantineItem(plugin)}};
    // The lambda puts the journal into the state the store is launched from.
    open({plugin}, [&](PersistedInventory& state) { state.pendingPrivilegedQuarantine = journal; });
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
    EXPECT_FALSE(storedState().pendingPrivilegedQuarantine.has_value());
    EXPECT_EQ(store->lastOperationError(), std::nullopt);
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(store->plugins()[0], plugin);
}

// A restore whose single bundle is already back at its record path is finalised. The record turns
// active and exactly one restore history line carries the journal's transaction ID.
TEST_F(LaunchResolutionTest, AJournalWhoseBundlesAllMovedIsFinalised) {
    const Plugin plugin = quarantined(QStringLiteral("Synth"), operationID);
    const PluginBundleRecord& record = plugin.bundles->front();
    const PrivilegedRestoreRequest journal{uuidText(makeUuid()),
                                           {{*record.quarantinePath, record.path, operationID}}};
    // Undoes the quarantine so the disk shows the restore as done: the bundle is at its record
    // path and nothing is left at the quarantine path.
    moveBundle(*record.quarantinePath, record.path);
    open({plugin}, [&](PersistedInventory& state) { state.pendingPrivilegedRestore = journal; });
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::restore>().has_value());
    EXPECT_FALSE(storedState().pendingPrivilegedRestore.has_value());
    EXPECT_TRUE(store->plugins()[0].bundleRecords()[0].isActive());
    ASSERT_EQ(store->history().size(), 1u);
    EXPECT_EQ(store->history()[0].kind, HistoryKind::restore);
    EXPECT_EQ(store->history()[0].transactionID, journal.transactionID);
    EXPECT_EQ(store->lastStorageError(), std::nullopt);
}

// Two Trash items of which only the first moved. The journal is kept in memory and in the file, an
// operation error is raised, no notice is shown, and both restore and Trash actions are refused.
TEST_F(LaunchResolutionTest, AMixedTrashJournalStaysAndBlocksEveryAction) {
    const Plugin first = quarantined(QStringLiteral("One"), uuidText(makeUuid()));
    const Plugin second = quarantined(QStringLiteral("Two"), uuidText(makeUuid()));
    std::vector<PrivilegedTrashItem> items;
    // Each item moves a bundle from its quarantine folder to a Trash path with the same bundle
    // name, keeping the operation ID its record carries.
    for (const Plugin* plugin : {&first, &second}) {
        const PluginBundleRecord& record = plugin->bundles->front();
        items.push_back({*record.quarantinePath, trashFolder() + u'/' + lastPathComponent(record.path),
                         *record.quarantineOperationID});
    }
    // Only the first item is carried out, leaving the journal half done on disk.
    moveBundle(items[0].sourcePath, items[0].destinationPath);
    const PrivilegedTrashRequest journal{uuidText(makeUuid()), items};
    open({first, second}, [&](PersistedInventory& state) { state.pendingPrivilegedTrash = journal; });
    EXPECT_EQ(store->journals().pending<PrivilegedKind::trash>(), journal);
    EXPECT_EQ(storedState().pendingPrivilegedTrash, journal);
    EXPECT_EQ(
        store->lastOperationError(),
        QStringLiteral("A pending privileged Trash move has a mixed disk state. Stop and verify Finder Trash "
                       "and Quarantine before taking another file action."));
    // The second plugin's bundle never moved, yet its actions are refused too. A pending journal
    // blocks actions on every selection, not only on its own items.
    EXPECT_EQ(store->journals().bundleActionPlan(BundleActionKind::restore, {selection(second)}),
              pendingReason);
    EXPECT_EQ(store->journals().bundleActionPlan(BundleActionKind::trash, {selection(second)}),
              pendingReason);
    EXPECT_EQ(store->notice(), std::nullopt);
}

// The source bundle is still in place and a bundle also exists at the destination. The store
// counts this as mixed, neither done nor untouched, so it keeps the journal and raises the
// mixed-state error.
TEST_F(LaunchResolutionTest, AnItemPresentAtBothEndsIsMixed) {
    const Plugin plugin = synth();
    const PrivilegedQuarantineItem item = quarantineItem(plugin);
    makeBundle(item.destinationPath);
    open({plugin}, [&](PersistedInventory& state) {
        state.pendingPrivilegedQuarantine = PrivilegedQuarantineRequest{uuidText(makeUuid()), {item}};
    });
    EXPECT_TRUE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
    EXPECT_EQ(store->lastOperationError(),
              QStringLiteral("A pending privileged quarantine has a mixed disk state. Stop and verify plugin "
                             "locations before taking another file action."));
}

// A Trash recovery journal with an empty item list is removed with no error and no history line,
// since there is nothing to record.
TEST_F(LaunchResolutionTest, AJournalWithoutItemsIsFinalisedAndCleared) {
    open({synth()}, [&](PersistedInventory& state) {
        state.pendingPrivilegedTrashRestore = PrivilegedTrashRestoreRequest{uuidText(makeUuid()), {}};
    });
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::trashRecovery>().has_value());
    EXPECT_EQ(store->lastOperationError(), std::nullopt);
    EXPECT_TRUE(store->history().empty());
}

// Runs twice. When nothing moved, the journal is dropped, the operation folder stays and no bundle
// is listed as trashed. When the bundle moved, the journal is finalised, the emptied operation
// folder is gone and one trashed bundle is listed.
TEST_F(LaunchResolutionTest, TrashJournalsAreDroppedOrFinalisedByTheDisk) {
    for (const bool moved : {false, true}) {
        const Plugin plugin = quarantined(QStringLiteral("Synth"), uuidText(makeUuid()));
        const PluginBundleRecord& record = plugin.bundles->front();
        const PrivilegedTrashItem item{*record.quarantinePath, trashFolder() + QStringLiteral("/Synth.vst3"),
                                       *record.quarantineOperationID};
        // Makes sure the Trash folder exists before a bundle is moved into it.
        QDir().mkpath(trashFolder());
        if (moved)
            moveBundle(item.sourcePath, item.destinationPath);
        // The quarantine operation folder that holds the bundle. Whether it still exists
        // afterwards shows whether the journal was finalised or dropped.
        const QString operationFolder = deletingLastPathComponent(item.sourcePath);
        open({plugin}, [&](PersistedInventory& state) {
            state.pendingPrivilegedTrash = PrivilegedTrashRequest{uuidText(makeUuid()), {item}};
        });
        EXPECT_FALSE(store->journals().pending<PrivilegedKind::trash>().has_value());
        EXPECT_EQ(onDisk(operationFolder), !moved);
        EXPECT_EQ(store->trashedBundles().size(), moved ? 1u : 0u);
        // Clears the Trash folder and the quarantine root, recreating the root empty, so the
        // second round sees nothing from the first.
        QDir(trashFolder()).removeRecursively();
        QDir(policy.quarantineRoot()).removeRecursively();
        QDir().mkpath(policy.quarantineRoot());
    }
}

// Every journal here looks fully moved, so only the inventory commit can fail. The test checks the
// journal survives in memory and across a save, and that the operation and storage errors both
// name the failure.
TEST_F(LaunchResolutionTest, AFinaliserErrorKeepsTheJournalAndReportsIt) {
    // Each journal looks fully moved on disk, but names a record the inventory does not have, or one
    // that two products claim. Whatever the kind, its bundles must stay findable by the journal.
    enum class Kind { quarantine, restore, trash };
    // One case: a trace label, the journal kind, whether two products claim the same bundle, the
    // expected commit error and the expected operation error text.
    struct Row {
        const char* name;
        Kind kind;
        bool twoClaimants;
        PrivilegedInventoryCommitError error;
        const char* text;
    };
    const std::vector<Row> rows{
        {"restore of an unknown record", Kind::restore, false,
         PrivilegedInventoryCommitError::missingInventoryRecord,
         "A completed privileged restore still needs inventory reconciliation. Do not retry the operation."},
        {"quarantine of an unknown record", Kind::quarantine, false,
         PrivilegedInventoryCommitError::missingInventoryRecord,
         "A completed privileged quarantine still needs inventory reconciliation. Do not retry the "
         "operation."},
        {"quarantine of a bundle two products claim", Kind::quarantine, true,
         PrivilegedInventoryCommitError::duplicateInventoryRecord,
         "A completed privileged quarantine still needs inventory reconciliation. Do not retry the "
         "operation."},
        {"Trash move of an unknown record", Kind::trash, false,
         PrivilegedInventoryCommitError::missingInventoryRecord,
         "A completed privileged Trash move still needs inventory reconciliation. Do not retry the "
         "operation."},
    };
    // Created once; every Trash row moves a bundle into it.
    QDir().mkpath(trashFolder());
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Numbers each round so names like Synth1 and Other1.vst3 differ per row, and bundles left
        // by earlier rows cannot match.
        const QString tag = QString::number(++round);
        const Plugin plugin = synth(QStringLiteral("Synth") + tag);
        std::vector<Plugin> plugins{plugin};
        const QString name = QStringLiteral("Other") + tag + QStringLiteral(".vst3");
        // placed is an active VST3 path that no record names, except in the two-claimant row. held
        // is its quarantine place under the fixture's operation.
        const QString placed = vst3(name);
        const QString held = policy.quarantineRoot() + u'/' + operationID + u'/' + name;
        std::function<void(PersistedInventory&)> journal;
        switch (row.kind) {
        case Kind::quarantine: {
            // Both products carry an identical bundle record at placed and differ only in ID and
            // name, so the journal's source matches two records.
            if (row.twoClaimants) {
                Plugin first = product(QStringLiteral("First") + tag, {QStringLiteral("VST3")}, {placed});
                Plugin second = first;
                second.id = makeUuid();
                second.name = QStringLiteral("Second") + tag;
                plugins = {first, second};
            }
            // Shows the quarantine as done: a bundle exists at held and nothing is at placed. Both
            // removals are used so placed is cleared whether it is a file or a folder.
            makeBundle(held);
            QFile::remove(placed);
            QDir(placed).removeRecursively();
            const PrivilegedQuarantineRequest request{uuidText(makeUuid()), {{placed, held, operationID}}};
            journal = [request](PersistedInventory& state) { state.pendingPrivilegedQuarantine = request; };
            break;
        }
        case Kind::restore: {
            // Shows the restore as done: a bundle exists at placed, and held was never created.
            makeBundle(placed);
            const PrivilegedRestoreRequest request{uuidText(makeUuid()), {{held, placed, operationID}}};
            journal = [request](PersistedInventory& state) { state.pendingPrivilegedRestore = request; };
            break;
        }
        case Kind::trash: {
            // Shows the Trash move as done: a bundle exists in the Trash folder and nothing is at
            // held.
            const QString trashed = trashFolder() + u'/' + name;
            makeBundle(trashed);
            const PrivilegedTrashRequest request{uuidText(makeUuid()), {{held, trashed, operationID}}};
            journal = [request](PersistedInventory& state) { state.pendingPrivilegedTrash = request; };
            break;
        }
        }
        open(plugins, journal);
        // The expected state is built from the same plugin list and journal function. Each
        // comparison therefore checks that the store kept exactly the journal it was given, with
        // the other kinds left empty.
        PersistedInventory expected = stateWith(plugins);
        journal(expected);
        EXPECT_TRUE(store->journals().hasPending());
        EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(),
                  expected.pendingPrivilegedQuarantine);
        EXPECT_EQ(store->journals().pending<PrivilegedKind::restore>(), expected.pendingPrivilegedRestore);
        EXPECT_EQ(store->journals().pending<PrivilegedKind::trash>(), expected.pendingPrivilegedTrash);
        // The next write keeps it too.
        store->saveState();
        store->waitForIdle();
        const PersistedInventory stored = storedState();
        EXPECT_EQ(stored.pendingPrivilegedQuarantine, expected.pendingPrivilegedQuarantine);
        EXPECT_EQ(stored.pendingPrivilegedRestore, expected.pendingPrivilegedRestore);
        EXPECT_EQ(stored.pendingPrivilegedTrash, expected.pendingPrivilegedTrash);
        // The operation error says reconciliation is still needed and not to retry. The storage
        // error is the description of the row's commit error.
        EXPECT_EQ(store->lastOperationError(), QString::fromUtf8(row.text));
        EXPECT_EQ(store->lastStorageError(), description(row.error));
        // Quarantine of plugins[0] is refused with the pending reason. That is the row's own
        // plugin, or First in the two-claimant row.
        EXPECT_EQ(store->journals().bundleActionPlan(BundleActionKind::quarantine, {selection(plugins[0])}),
                  pendingReason);
        // The failed commit leaves the inventory record untouched.
        EXPECT_EQ(store->plugins()[0], plugins[0]);
    }
}

// Each kind of journal names a place outside where that kind may move a bundle. When none of its
// moves shows, the journal is dropped with a warning. When they show, it is kept with a
// kind-specific warning, and settling then records nothing at the outside place.
TEST_F(LaunchResolutionTest, AJournalTheHelperCouldNotHaveCarriedOutIsNeverFinalised) {
    // Each forged journal is refused: dropped with a warning while none of its moves shows, kept with
    // one when the disk shows them, and then settled without recording the place outside.
    enum class Kind { quarantine, restore, trash, trashRecovery };
    // Each kind paired with a trace label.
    const std::vector<std::pair<Kind, const char*>> cases{
        {Kind::quarantine, "quarantine into a folder of its own choosing"},
        {Kind::restore, "restore outside the plug-in folders"},
        {Kind::trash, "Trash move outside the user's Trash"},
        {Kind::trashRecovery, "Trash recovery from outside the user's Trash"},
    };
    // The notice title expected for each kind when the journal is kept.
    const std::map<Kind, QString> attentionTitles{
        {Kind::quarantine, QStringLiteral("Quarantine Needs Attention")},
        {Kind::restore, QStringLiteral("Restore Needs Attention")},
        {Kind::trash, QStringLiteral("Trash Move Needs Attention")},
        {Kind::trashRecovery, QStringLiteral("Trash Recovery Needs Attention")},
    };
    QDir().mkpath(trashFolder());
    int round = 0;
    // Runs each of the four kinds first with nothing moved, then with the moves shown. The round
    // counter keeps names unique across all eight rounds.
    for (const bool movesShow : {false, true}) {
        for (const auto& [kind, name] : cases) {
            SCOPED_TRACE(std::string(name) + (movesShow ? ", moved" : ", nothing moved"));
            const QString tag = QString::number(++round);
            // The forbidden place: a path under home in a folder named elsewhere.
            const QString outside = home + QStringLiteral("/elsewhere/Synth") + tag + QStringLiteral(".vst3");
            const QString transaction = uuidText(makeUuid());
            // A quarantine starts from an active plugin. The other kinds start from a plugin
            // quarantined under operationID with its bundle already in quarantine.
            const Plugin plugin = kind == Kind::quarantine
                                      ? synth(QStringLiteral("Synth") + tag)
                                      : quarantined(QStringLiteral("Synth") + tag, operationID);
            // Where the bundle lies now: its quarantine path if it has one, otherwise its active
            // path.
            const QString held = plugin.bundles->front().quarantinePath.value_or(plugin.path);
            // A path in the plug-in folder that the recovery journal names as its destination.
            const QString lost = vst3(QStringLiteral("Lost") + tag + QStringLiteral(".vst3"));
            // Trash recovery reads from outside, so a bundle must exist there for it to move.
            if (kind == Kind::trashRecovery)
                makeBundle(outside);
            // A recovery shows by moving outside into lost; every other kind shows by moving held
            // to outside. The ASSERT stops the round if the fixture move itself fails.
            if (movesShow) {
                ASSERT_TRUE(kind == Kind::trashRecovery ? moveBundle(outside, lost)
                                                        : moveBundle(held, outside));
            }

            // Each journal names outside as its destination, or as its source for Trash recovery.
            open({plugin}, [&](PersistedInventory& state) {
                switch (kind) {
                case Kind::quarantine:
                    state.pendingPrivilegedQuarantine =
                        PrivilegedQuarantineRequest{transaction, {{held, outside, operationID}}};
                    break;
                case Kind::restore:
                    state.pendingPrivilegedRestore =
                        PrivilegedRestoreRequest{transaction, {{held, outside, operationID}}};
                    break;
                case Kind::trash:
                    state.pendingPrivilegedTrash =
                        PrivilegedTrashRequest{transaction, {{held, outside, operationID}}};
                    break;
                case Kind::trashRecovery:
                    state.pendingPrivilegedTrashRestore =
                        PrivilegedTrashRestoreRequest{transaction,
                                                      {{outside, lost, uuidText(makeUuid()),
                                                        lastPathComponent(lost), QStringLiteral("VST3")}}};
                    break;
                }
            });
            // Both branches raise a warning notice whose message is also the operation error. No
            // storage error is raised, because nothing was committed.
            ASSERT_TRUE(store->notice().has_value());
            EXPECT_EQ(store->notice()->style, NoticeStyle::warning);
            EXPECT_EQ(store->lastOperationError(), store->notice()->message);
            EXPECT_EQ(store->lastStorageError(), std::nullopt);
            // Nothing moved: the journal is gone from memory and from every stored field, and the
            // plugin is unchanged. continue skips the settle checks, which apply only when the
            // moves show.
            if (!movesShow) {
                EXPECT_FALSE(store->journals().hasPending());
                const PersistedInventory stored = storedState();
                EXPECT_FALSE(stored.pendingPrivilegedQuarantine || stored.pendingPrivilegedRestore ||
                             stored.pendingPrivilegedTrash || stored.pendingPrivilegedTrashRestore);
                EXPECT_EQ(store->notice()->title, QStringLiteral("Privileged Journal Dropped"));
                ASSERT_NE(findPlugin(plugin.id), nullptr);
                EXPECT_EQ(*findPlugin(plugin.id), plugin);
                continue;
            }
            // The moves show: the journal is kept and the notice says so. The test then settles it
            // by hand.
            EXPECT_TRUE(store->journals().hasPending());
            EXPECT_EQ(store->notice()->title, attentionTitles.at(kind));
            EXPECT_TRUE(store->notice()->message.contains(QStringLiteral("It kept the journal")));
            ASSERT_TRUE(store->journals().canSettlePendingJournal());
            store->journals().settlePendingJournal();
            store->waitForIdle();
            EXPECT_FALSE(store->journals().hasPending());
            EXPECT_EQ(store->notice().value_or(OperationNotice{}).title,
                      QStringLiteral("Transaction Settled"));
            // After settling, no bundle is listed as trashed and no record's current place,
            // quarantined or active, is the outside path.
            EXPECT_TRUE(store->trashedBundles().empty());
            for (const Plugin& product : store->plugins()) {
                for (const PluginBundleRecord& record : product.bundleRecords())
                    EXPECT_NE(record.quarantinePath.value_or(record.path), outside);
            }
            // Any history line for this transaction is a reconciliation line, never one of the
            // journal's own kind.
            for (const HistoryItem& line : store->history()) {
                if (line.transactionID == transaction) {
                    EXPECT_EQ(line.kind, HistoryKind::reconciliation);
                }
            }
        }
    }
}

// Only one transaction is ever under way, so a file naming two is not this program's: it is not
// read, and not written over, even where one of them could be finalised.
TEST_F(LaunchResolutionTest, AStateFileWithTwoJournalsIsRefusedAndKept) {
    const Plugin plugin = synth();
    const Plugin back = quarantined(QStringLiteral("Back"), operationID);
    const PluginBundleRecord& record = back.bundles->front();
    // Brings back's bundle home, so the restore journal on its own would look finalisable.
    moveBundle(*record.quarantinePath, record.path);
    open({plugin, back}, [&](PersistedInventory& state) {
        state.pendingPrivilegedQuarantine =
            PrivilegedQuarantineRequest{uuidText(makeUuid()), {quarantineItem(plugin)}};
        state.pendingPrivilegedRestore = PrivilegedRestoreRequest{
            uuidText(makeUuid()), {{*record.quarantinePath, record.path, operationID}}};
    });
    // File actions are blocked, the storage error mentions more than one pending journal, and the
    // notice reports the inventory upgrade as blocked.
    EXPECT_TRUE(store->fileActionsBlockedByStorage());
    EXPECT_TRUE(
        store->lastStorageError().value_or(QString()).contains(QStringLiteral("more than one pending")));
    EXPECT_EQ(store->notice().value_or(OperationNotice{}).title, QStringLiteral("Inventory Upgrade Blocked"));
    // Neither journal is loaded into memory.
    EXPECT_FALSE(store->journals().hasPending());
    const PersistedInventory stored = storedState();
    // The file still holds both journals and the original plugin list, so nothing was written over
    // it.
    EXPECT_TRUE(stored.pendingPrivilegedQuarantine && stored.pendingPrivilegedRestore);
    EXPECT_EQ(stored.plugins, (std::vector<Plugin>{plugin, back}));
}

TEST_F(LaunchResolutionTest, AJournalThatWouldGiveOneBundleTwoRecordsIsNeverFinalised) {
    // Fully moved on disk, but finalising either would record a move against the wrong record: each
    // is kept, and settling records each bundle by its exact path.
    const QString twinName = QStringLiteral("SYNTH.vst3");
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "a restore onto a case twin's bundle" : "a quarantine of one bundle twice");
        const Plugin plugin = synth();
        std::vector<Plugin> plugins{plugin};
        std::function<void(PersistedInventory&)> journal;
        const QString other = uuidText(makeUuid());
        QString twinPlace;
        // Quarantine case: the plugin's own item is really moved. The twin item's destination is
        // also created, so both items look done on disk.
        if (!restore) {
            const PrivilegedQuarantineItem item = quarantineItem(plugin);
            const PrivilegedQuarantineItem twin{
                vst3(twinName), policy.quarantineRoot() + u'/' + other + u'/' + twinName, other};
            ASSERT_TRUE(moveBundle(item.sourcePath, item.destinationPath));
            makeBundle(twin.destinationPath);
            twinPlace = twin.destinationPath;
            journal = [=](PersistedInventory& state) {
                state.pendingPrivilegedQuarantine =
                    PrivilegedQuarantineRequest{uuidText(makeUuid()), {item, twin}};
            };
        } else {
            Plugin back = quarantinedUnder(
                product(QStringLiteral("Back"), {QStringLiteral("VST3")}, {vst3(twinName)}), other);
            const PluginBundleRecord& record = back.bundles->front();
            ASSERT_TRUE(moveBundle(record.path, *record.quarantinePath));
            plugins.push_back(back);
            const PrivilegedRestoreItem item{*record.quarantinePath, record.path, other};
            ASSERT_TRUE(moveBundle(item.sourcePath, item.destinationPath));
            twinPlace = record.path;
            journal = [=](PersistedInventory& state) {
                state.pendingPrivilegedRestore = PrivilegedRestoreRequest{uuidText(makeUuid()), {item}};
            };
        }
        // The journal is kept, no history line is written and the inventory equals what was
        // launched.
        open(plugins, journal);
        EXPECT_TRUE(store->journals().hasPending());
        EXPECT_TRUE(store->history().empty());
        EXPECT_EQ(store->plugins(), plugins);
        ASSERT_TRUE(store->journals().canSettlePendingJournal());

        store->journals().settlePendingJournal();
        store->waitForIdle();
        EXPECT_FALSE(store->journals().hasPending());
        // Both bundles are recorded, each where it lies.
        QStringList places;
        for (const Plugin& product : store->plugins())
            for (const PluginBundleRecord& record : product.bundleRecords())
                places.append(record.quarantinePath.value_or(record.path));
        EXPECT_TRUE(places.contains(twinPlace));
        EXPECT_EQ(places.size(), 2);
        // Removes the twin-named bundle so the next round starts without it.
        QDir(vst3(twinName)).removeRecursively();
    }
}

// The helper restored Alder.vst3, but alder.vst3, another bundle on this disk, is recorded there too:
// the completion may not finalise the restore, nor drop it as though nothing had moved. It keeps it,
// and settling restores the record.
TEST_F(LaunchResolutionTest, ACompletionNeverDropsAJournalWhoseMovesShow) {
    // Alder is quarantined under its own operation. The twin bundle stays active at a path that
    // differs from Alder's only in letter case.
    const QString other = uuidText(makeUuid());
    const Plugin twin =
        product(QStringLiteral("Twin"), {QStringLiteral("VST3")}, {vst3(QStringLiteral("alder.vst3"))});
    const Plugin alder = quarantinedUnder(
        product(QStringLiteral("Alder"), {QStringLiteral("VST3")}, {vst3(QStringLiteral("Alder.vst3"))}),
        other);
    const PluginBundleRecord& record = alder.bundles->front();
    ASSERT_TRUE(moveBundle(record.path, *record.quarantinePath));
    const PrivilegedRestoreRequest journal{uuidText(makeUuid()),
                                           {{*record.quarantinePath, record.path, other}}};
    // The request is still with the helper when the application starts.
    const QString lockPath = helperTransactionLockPath(roots);
    QDir().mkpath(deletingLastPathComponent(lockPath));
    // Holding the lock at launch keeps the store from concluding the journal on open, as if the
    // helper were still at work.
    auto lock = TransactionLockFile::acquire(lockPath);
    ASSERT_TRUE(lock.has_value());
    open({alder, twin}, [&](PersistedInventory& state) { state.pendingPrivilegedRestore = journal; });
    ASSERT_EQ(store->journals().pending<PrivilegedKind::restore>(), journal);

    // moveAll carries out the journal's moves. complete is then given a succeeded result, as when
    // the helper reports back.
    moveAll(journal);
    store->journals().complete(succeededResult<PrivilegedRestoreResult>(journal), journal.transactionID,
                               journal.items);
    store->waitForIdle();
    // The completion neither finalises nor drops the journal. It stays in memory and in the file
    // with a Restore Needs Attention notice.
    EXPECT_EQ(store->journals().pending<PrivilegedKind::restore>(), journal);
    EXPECT_EQ(storedState().pendingPrivilegedRestore, journal);
    EXPECT_EQ(store->notice().value_or(OperationNotice{}).title, QStringLiteral("Restore Needs Attention"));

    // The lock is released first, before settling.
    lock->release();
    ASSERT_TRUE(store->journals().canSettlePendingJournal());
    store->journals().settlePendingJournal();
    store->waitForIdle();
    EXPECT_FALSE(store->journals().hasPending());
    // Settling makes Alder's record active and leaves the twin's record at its own path.
    EXPECT_TRUE(findPlugin(alder.id)->bundleRecords()[0].isActive());
    EXPECT_EQ(findPlugin(twin.id)->bundleRecords()[0].path, twin.path);
}

TEST_F(LaunchResolutionTest, TheApplicationsOwnJournalsAreBelieved) {
    // Each kind's journal as the store writes it, found again at the next launch with its moves done.
    const Plugin plugin = synth();
    open({plugin});
    // beginAndWait starts a transaction of this kind for the selection, and moveAll then performs
    // its moves. After reopen the store must finalise the journal it wrote itself, with no journal
    // left.
    const auto quarantine = beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(plugin)}});
    ASSERT_TRUE(quarantine.has_value());
    moveAll(*quarantine);
    reopen();
    EXPECT_FALSE(store->journals().hasPending());
    EXPECT_TRUE(findPlugin(plugin.id)->bundleRecords()[0].isQuarantined());

    // The plugin is now quarantined, so this Trash move starts from its quarantine place. After
    // reopen, one trashed bundle is listed.
    const auto trash = beginAndWait<PrivilegedKind::trash>(*store, {{selection(plugin)}});
    ASSERT_TRUE(trash.has_value());
    moveAll(*trash);
    reopen();
    EXPECT_FALSE(store->journals().hasPending());
    EXPECT_EQ(store->trashedBundles().size(), 1u);

    const Plugin other = quarantined(QStringLiteral("Other"), operationID);
    // Opens a fresh store holding only the quarantined plugin for the restore round.
    open({other});
    const auto restore = beginAndWait<PrivilegedKind::restore>(*store, {{selection(other)}});
    ASSERT_TRUE(restore.has_value());
    moveAll(*restore);
    reopen();
    EXPECT_FALSE(store->journals().hasPending());
    EXPECT_TRUE(findPlugin(other.id)->bundleRecords()[0].isActive());
    // None of the three reopens raised a notice.
    EXPECT_EQ(store->notice(), std::nullopt);
}

// A pending format cleanup run stays pending while a journal is kept. When the store opens with no
// journal, the run is canceled.
TEST_F(LaunchResolutionTest, OpenCleanupRunsCloseOnlyWhenNoJournalIsLeft) {
    const Plugin plugin = synth();
    const FormatCleanupRunRecord run{makeUuid(),
                                     makeUuid(),
                                     FormatCleanupPresetKind::noAAX,
                                     clock,
                                     FormatCleanupRunStatus::pending,
                                     {selection(plugin)},
                                     {}};
    const PrivilegedQuarantineItem item = quarantineItem(plugin);
    // A bundle at the destination while the source stays makes the journal mixed, so it is kept at
    // launch.
    makeBundle(item.destinationPath);
    open({plugin}, [&](PersistedInventory& state) {
        state.formatCleanupRuns = std::vector<FormatCleanupRunRecord>{run};
        state.pendingPrivilegedQuarantine = PrivilegedQuarantineRequest{uuidText(makeUuid()), {item}};
    });
    EXPECT_EQ(store->formatCleanupRuns()[0].status, FormatCleanupRunStatus::pending);

    // Same run, no journal.
    open({plugin}, [&](PersistedInventory& state) {
        state.formatCleanupRuns = std::vector<FormatCleanupRunRecord>{run};
    });
    EXPECT_EQ(store->formatCleanupRuns()[0].status, FormatCleanupRunStatus::canceled);
}

TEST_F(LaunchResolutionTest, NothingIsConcludedWhileTheHelperHoldsItsTransactionLock) {
    const Plugin plugin = synth();
    const PrivilegedQuarantineRequest journal{uuidText(makeUuid()), {quarantineItem(plugin)}};
    const QString lockPath = helperTransactionLockPath(roots);
    QDir().mkpath(deletingLastPathComponent(lockPath));
    auto lock = TransactionLockFile::acquire(lockPath);
    ASSERT_TRUE(lock.has_value());
    // At launch the source is still in place, but the lock makes the store wait instead of
    // dropping the journal.
    open({plugin}, [&](PersistedInventory& state) { state.pendingPrivilegedQuarantine = journal; });
    // Everything is still at its source, but the helper may be about to move it.
    EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), journal);
    EXPECT_EQ(store->lastOperationError(),
              QStringLiteral("The privileged helper is still finishing a plugin transaction. Quorvane will "
                             "reconcile it as soon as the helper is done."));
    // Lets 700 ms of the event loop pass while the lock is held. The journal must still be kept
    // afterwards.
    QTest::qWait(700);
    EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), journal);

    // The helper finishes the move, then lets go.
    moveBundle(journal.items[0].sourcePath, journal.items[0].destinationPath);
    lock->release();
    // With the move done and the lock released, the store finalises the journal on its own, within
    // 10 seconds and without being reopened.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !store->journals().pending<PrivilegedKind::quarantine>().has_value(); }, 10000));
    // The record is now quarantined and the waiting message is cleared.
    EXPECT_TRUE(store->plugins()[0].bundleRecords()[0].isQuarantined());
    EXPECT_EQ(store->lastOperationError(), std::nullopt);
}

TEST_F(LaunchResolutionTest, AMixedJournalIsSettledOnlyAfterTheHelperWasAsked) {
    // The helper undoes a transaction it was killed in at its next start, which the handshake causes.
    struct Row {
        const char* name;
        bool hook;
        bool enabled;
        bool helperUndoes;
    };
    const std::vector<Row> rows{
        {"no helper to ask", false, false, false},
        {"the helper is not enabled", true, false, false},
        {"the helper undoes the transaction", true, true, true},
        {"the helper finds nothing to undo", true, true, false},
    };
    const QString mixed = QStringLiteral("A pending privileged quarantine has a mixed disk state. Stop and "
                                         "verify plugin locations before taking another file action.");
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Names such as One1 and Two1 change each round, so earlier bundles are not matched.
        const Plugin first = synth(QStringLiteral("One%1").arg(++round));
        const Plugin second = synth(QStringLiteral("Two%1").arg(round));
        const PrivilegedQuarantineRequest journal{uuidText(makeUuid()),
                                                  {quarantineItem(first), quarantineItem(second)}};
        // Only the first item is moved, leaving the journal mixed.
        ASSERT_TRUE(moveBundle(journal.items[0].sourcePath, journal.items[0].destinationPath));
        PersistedInventory state = stateWith({first, second});
        state.pendingPrivilegedQuarantine = journal;
        // The state is written by hand and the store built below, so the launch environment can
        // carry the handshake hook.
        ASSERT_TRUE(writeStateFile(state, statePath()).has_value());

        StoreEnvironment launched = environment();
        int asked = 0;
        if (row.hook)
            launched.helperHandshake = [&](std::function<void()> done) {
                ++asked;
                if (!row.enabled)
                    return false;
                QTimer::singleShot(50, [&, done] {
                    if (row.helperUndoes)
                        moveBundle(journal.items[0].destinationPath, journal.items[0].sourcePath);
                    done();
                });
                return true;
            };
        store = std::make_unique<PluginInventoryStore>(launched);
        // Building the store asks the hook exactly once when one is installed.
        EXPECT_EQ(asked, row.hook ? 1 : 0);
        EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>(), journal);
        // The mixed error is raised at once only when no enabled helper was asked. With one, the
        // store waits for done.
        EXPECT_EQ(store->lastOperationError() == mixed, !row.enabled);
        if (row.enabled) {
            // Waits until the journal is gone or an error appears, for at most 10 seconds.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return !store->journals().pending<PrivilegedKind::quarantine>() ||
                           store->lastOperationError();
                },
                10000));
        }
        EXPECT_EQ(asked, row.hook ? 1 : 0);
        // After an undo every item is back at its source, so the journal is dropped with no error.
        // Otherwise it is kept with the mixed-state error.
        EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>().has_value(), !row.helperUndoes);
        EXPECT_EQ(store->lastOperationError(), row.helperUndoes ? std::nullopt : std::optional(mixed));
        // Destroys the store before clearing the quarantine root for the next round.
        store.reset();
        QDir(policy.quarantineRoot()).removeRecursively();
        QDir().mkpath(policy.quarantineRoot());
    }
}

} // namespace
} // namespace quorvane::testing
