/*
 * Tests how the inventory store starts from what it finds where its state file belongs: nothing, a
 * current file, an older schema, a legacy copy, a read-only folder, many kinds of unreadable file,
 * and copies left by an interrupted write. Each test prepares the disk through the StoreFixture
 * helpers, builds a store with makeStore or an altered StoreEnvironment, then checks what it
 * shows, the notice and errors it posts, and whether anything was written. The fixture's
 * writeAttempts counter, together with byte or fingerprint comparisons of the state file, is how
 * "nothing written" is proven. UnreadableStateTest runs one test body over a table of
 * UnreadableCase entries.
 */
#include "Store/TransactionBegin.h"
#include "StoreTestSupport.h"

#include "Model/SampleInventory.h"
#include "Persistence/PersistedInventory.h"
#include "Store/TransactionJournals.h"
#include "Support/Paths.h"

#include <QDir>
#include <QSignalSpy>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::testing {
namespace {

// An empty subclass that gives these tests their own suite name over the shared fixture.
class StoreStartupTest : public StoreFixture {};

// Without a file the store falls back to sampleInventory, and a zero write count plus a
// still-missing file show that starting alone creates nothing.
TEST_F(StoreStartupTest, withoutAnyStateFileShowsTheSampleInventoryAndWritesNothing) {
    const auto store = makeStore();

    EXPECT_EQ(store->plugins(), sampleInventory());
    EXPECT_FALSE(store->lastScanDate());
    EXPECT_FALSE(store->fileActionsBlockedByStorage());
    EXPECT_FALSE(store->notice());
    EXPECT_FALSE(store->lastStorageError());
    EXPECT_TRUE(store->history().empty());
    EXPECT_EQ(writeAttempts, 0);
    EXPECT_FALSE(QFile::exists(statePath()));
}

TEST_F(StoreStartupTest, aCurrentFileIsLoadedAndNotRewritten) {
    Plugin proQ = product(
        QStringLiteral("Pro-Q 3"), QStringLiteral("FabFilter"),
        {activeRecord(QStringLiteral("VST3"), QStringLiteral("/Library/Audio/Plug-Ins/VST3/Pro-Q 3.vst3"))});
    // Every optional field is filled, so a load that dropped or changed any one of them shows up
    // in the comparisons below.
    PersistedInventory state = stateWith({proQ});
    state.lastScanDate = Timestamp{700000000.25};
    state.protectedKeys = {QStringLiteral("soundtoys|decapitator")};
    state.inaccessibleLocations = QStringList{QStringLiteral("/Library/Audio/Plug-Ins/CLAP")};
    state.lastReconciliation = ScanReconciliationSummary{2, 1, 0, false};
    state.permanentQuarantineRules =
        std::vector<PermanentQuarantineRule>{{QStringLiteral("Acme"), Timestamp{5}}};
    HistoryItem line{makeUuid(),
                     QStringLiteral("All Plugins"),
                     HistoryKind::scan,
                     QStringLiteral("1 plugins"),
                     QStringLiteral("9:00 AM"),
                     {},
                     {},
                     {},
                     {}};
    state.history = {line};
    writeState(state);
    // Captured so that the final check proves the loaded file is left byte for byte as it was, not
    // merely rewritten with equal content.
    const QByteArray before = stateBytes();

    const auto store = makeStore();

    EXPECT_EQ(store->plugins(), std::vector<Plugin>{proQ});
    EXPECT_EQ(store->lastScanDate(), Timestamp{700000000.25});
    EXPECT_EQ(store->protectedKeys(),
              PluginInventoryStore::ProtectedKeySet{QStringLiteral("soundtoys|decapitator")});
    EXPECT_EQ(store->inaccessibleLocations(), QStringList{QStringLiteral("/Library/Audio/Plug-Ins/CLAP")});
    EXPECT_EQ(store->lastReconciliation(), (ScanReconciliationSummary{2, 1, 0, false}));
    EXPECT_EQ(store->history(), std::vector<HistoryItem>{line});
    EXPECT_EQ(store->permanentQuarantineRules().size(), 1u);
    EXPECT_FALSE(store->notice());
    EXPECT_EQ(writeAttempts, 0);
    EXPECT_EQ(stateBytes(), before);
}

TEST_F(StoreStartupTest, aCurrentFileOfAnOlderSchemaIsMigratedAndWrittenBack) {
    PersistedInventory state = stateWith(
        {bareProduct(QStringLiteral("Decapitator"), QStringLiteral("Soundtoys"), {QStringLiteral("AU")},
                     QStringLiteral("/Library/Audio/Plug-Ins/Components/Decapitator.component"))});
    // A schema below currentInventorySchemaVersion, so loading must migrate it and save exactly
    // once.
    state.schemaVersion = 2;
    state.protectedKeys = {QStringLiteral("soundtoys|decapitator")};
    writeState(state);

    const auto store = makeStore();

    EXPECT_EQ(writeAttempts, 1);
    const PersistedInventory stored = storedState();
    EXPECT_EQ(stored.schemaVersion, currentInventorySchemaVersion);
    ASSERT_EQ(store->plugins().size(), 1u);
    // The migration gives the single-format product its record, protected through its key.
    ASSERT_TRUE(store->plugins()[0].bundles);
    ASSERT_EQ(store->plugins()[0].bundles->size(), 1u);
    EXPECT_TRUE(store->plugins()[0].bundles->front().isProtected);
    // What was written back is exactly what the store now shows.
    EXPECT_EQ(stored.plugins, store->plugins());
}

// A read-only data folder: the inventory is shown (migrated in memory), nothing is written, and
// scans and file actions are refused with a message that says why.
TEST_F(StoreStartupTest, aReadOnlyDataFolderShowsTheInventoryWithFileActionsBlocked) {
    PersistedInventory state = stateWith(
        {bareProduct(QStringLiteral("Decapitator"), QStringLiteral("Soundtoys"), {QStringLiteral("AU")},
                     QStringLiteral("/Library/Audio/Plug-Ins/Components/Decapitator.component"))});
    state.schemaVersion = 2;
    writeState(state);
    const QByteArray before = stateBytes();
    StoreEnvironment readOnly = environment();
    QString asked;
    bool readOnlyNow = true;
    // Records the folder the store asks about and answers through readOnlyNow, so the test can
    // change the answer later in the run.
    readOnly.isReadOnlyFolder = [&](const QString& folder) {
        asked = folder;
        return readOnlyNow;
    };

    PluginInventoryStore store(readOnly);
    // The store checks the folder holding the state file, not the file itself.
    EXPECT_EQ(asked, deletingLastPathComponent(statePath()));
    ASSERT_EQ(store.plugins().size(), 1u);
    EXPECT_EQ(store.plugins()[0].name, QStringLiteral("Decapitator"));
    EXPECT_TRUE(store.fileActionsBlockedByStorage());
    const QString message =
        QStringLiteral(
            "Quorvane\u2019s data folder %1 is on a read-only file system. The inventory is shown as "
            "last saved; scans and plugin file actions are blocked, and nothing is saved while Quorvane "
            "runs: changes made now are lost when it quits. Make the folder writable, then start "
            "Quorvane again.")
            .arg(deletingLastPathComponent(statePath()));
    EXPECT_EQ(store.lastStorageError(), message);
    ASSERT_TRUE(store.notice().has_value());
    EXPECT_EQ(store.notice()->title, QStringLiteral("Data Folder Read-Only"));

    // Refused at once: no scan is left running.
    store.startScan({}, nullptr);
    EXPECT_FALSE(store.isScanning());
    EXPECT_EQ(store.lastOperationError(),
              QStringLiteral("Quorvane\u2019s data folder is on a read-only file system, so a scan could not "
                             "be saved. No inventory or plugin files were changed."));
    // Each refusal says the folder is read-only, not that the inventory could not be upgraded.
    const PluginBundleSelection decapitator{store.plugins()[0].id,
                                            store.plugins()[0].bundleRecords()[0].id()};
    const QString actionsBlocked = QStringLiteral(
        "Quorvane\u2019s data folder is on a read-only file system. Plugin file actions are blocked.");
    // The planning call returns the refusal text itself, the same text the begun transaction
    // leaves as the operation error.
    EXPECT_EQ(store.journals().bundleActionPlan(BundleActionKind::quarantine, {decapitator}), actionsBlocked);
    EXPECT_FALSE(beginAndWait<PrivilegedKind::trash>(store, {{decapitator}}).has_value());
    EXPECT_EQ(store.lastOperationError(), actionsBlocked);
    EXPECT_FALSE(store.setFormatProtection(decapitator, true));
    EXPECT_EQ(
        store.lastOperationError(),
        QStringLiteral("Quorvane\u2019s data folder is on a read-only file system, so format protection "
                       "cannot change."));
    // A product change is kept in memory, but its save is refused with a notice explaining the
    // launch-time decision.
    store.setProtection(store.plugins()[0], true);
    EXPECT_EQ(
        store.notice()->message,
        QStringLiteral("Quorvane could not save its inventory record: Quorvane\u2019s data folder was on "
                       "a read-only file system when Quorvane started, so nothing is saved while it "
                       "runs: changes made now are lost when Quorvane quits. Make the folder "
                       "writable, then start Quorvane again."));
    // Lets any queued save finish before the folder is reported writable.
    store.waitForIdle();
    // A folder made writable meanwhile changes nothing: the change is not written as the window closes.
    readOnlyNow = false;
    // The read-only answer taken at launch holds for the whole run: closing neither reports an
    // error nor writes, though the folder now reads as writable.
    EXPECT_EQ(store.saveUnsavedChanges(), std::nullopt);
    EXPECT_EQ(writeAttempts, 0);
    EXPECT_EQ(stateBytes(), before);
}

// One write makes the copy at statePath, and the legacy file keeps its exact bytes, so it is
// copied and not moved.
TEST_F(StoreStartupTest, aLegacyFileIsCopiedToTheCurrentLocationEvenAtTheCurrentSchema) {
    const Plugin proQ =
        product(QStringLiteral("Pro-Q 3"), QStringLiteral("FabFilter"),
                {activeRecord(QStringLiteral("AU"),
                              QStringLiteral("/Library/Audio/Plug-Ins/Components/Pro-Q 3.component"))});
    ASSERT_TRUE(writeStateFile(stateWith({proQ}), legacyStatePath()));
    const QByteArray legacyBefore = readBytes(legacyStatePath());

    const auto store = makeStore();

    EXPECT_EQ(store->plugins(), std::vector<Plugin>{proQ});
    EXPECT_EQ(writeAttempts, 1);
    EXPECT_EQ(storedState().plugins, std::vector<Plugin>{proQ});
    EXPECT_EQ(readBytes(legacyStatePath()), legacyBefore);
}

// failSaves makes the fixture's saves fail with "Disk full", so copying the legacy file fails and
// the store must stay blocked.
TEST_F(StoreStartupTest, aLegacyFileWhoseCopyCannotBeWrittenBlocksTheStore) {
    ASSERT_TRUE(writeStateFile(stateWith({}), legacyStatePath()));
    failSaves = true;

    const auto store = makeStore();

    EXPECT_TRUE(store->fileActionsBlockedByStorage());
    EXPECT_TRUE(store->plugins().empty());
    EXPECT_EQ(store->lastStorageError(),
              StateFileError(StateFileFailure::fileNotWritten, statePath(), QStringLiteral("Disk full"))
                  .description());
}

// One way the state file can be unreadable; name also becomes the test's instance name.
struct UnreadableCase {
    const char* name;
    // Puts the unreadable file where the state file belongs.
    std::function<void(const QString& path)> make;
    // The storage error, with %1 for the file; empty where it is only checked to be there.
    const char* error = "";
};

// An ASSERT inside the lambda ends only the lambda, yet it still marks the test failed.
std::function<void(const QString&)> writing(const QByteArray& bytes) {
    return [bytes](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
}

// A document that loads, with `extra` put in the top-level object and `member` in its product.
QByteArray documentWith(const QByteArray& extra, const QByteArray& member = {}) {
    // The trailing ", " after isProtected means member must be a complete key and value, the name
    // by default, and extra follows the plugins array, so it must begin with a comma. Example:
    // extra of , "plugins": [] gives a top-level object that holds plugins twice.
    return R"({"schemaVersion": 3, "protectedKeys": [], "history": [], "plugins": [{"id": "6F1C2B8E-5D7A-4C1F-9E3B-2A4D6C8E0F12", "manufacturer": "B", "version": "1", "formats": ["AU"], "architecture": "Intel", "size": "1 KB", "path": "/a", "status": "OK", "isProtected": false, )" +
           (member.isEmpty() ? QByteArray(R"("name": "A")") : member) + "}]" + extra + "}";
}

// What any write would change: kind, inode (a replacing write renames a new file in place), size,
// time of change and link target; and the bytes of a small regular file. Never opens anything else.
QString fingerprintOf(const QString& path) {
    // lstat, not stat: a symbolic link is described as the link itself and never followed, so a
    // link to /dev/zero is never read.
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    // symLinkTarget is empty for anything but a link, so for a regular file only mode, inode, size
    // and change time count here.
    QString print = QStringLiteral("%1 %2 %3 %4.%5 %6")
                        .arg(status.st_mode)
                        .arg(status.st_ino)
                        .arg(status.st_size)
                        .arg(status.st_mtim.tv_sec)
                        .arg(status.st_mtim.tv_nsec)
                        .arg(QFile::symLinkTarget(path));
    QFile file(path);
    // Only regular files under 1 MiB are opened, so a FIFO, which would block on open, and the
    // sparse file just above maximumStateFileBytes are compared by their metadata alone.
    if (S_ISREG(status.st_mode) && status.st_size < 1024 * 1024 && file.open(QIODevice::ReadOnly))
        print += QString::fromLatin1(file.readAll().toHex());
    return print;
}

// Runs the same test body once for each UnreadableCase given to INSTANTIATE_TEST_SUITE_P.
class UnreadableStateTest : public StoreFixture, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableStateTest, blocksScansAndFileActionsAndNeverWritesTheFile) {
    // The state file's folder may not exist yet, and the maker only creates the file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(statePath()).path()));
    GetParam().make(statePath());
    const QString before = fingerprintOf(statePath());
    // Guards against a maker that silently failed, which would let the test pass on a missing
    // file.
    ASSERT_NE(before, QStringLiteral("missing"));

    const auto store = makeStore();

    EXPECT_TRUE(store->fileActionsBlockedByStorage());
    EXPECT_TRUE(store->plugins().empty());
    EXPECT_FALSE(store->lastScanDate());
    ASSERT_TRUE(store->notice());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Inventory Upgrade Blocked"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral(
                  "Quorvane kept the existing Build 39 inventory unchanged. Scanning and plugin file actions "
                  "are blocked until the local state can be safely upgraded."));
    EXPECT_EQ(store->notice()->style, NoticeStyle::warning);
    ASSERT_TRUE(store->lastStorageError());
    EXPECT_FALSE(store->lastStorageError()->isEmpty());
    // A non-empty error text means the exact storage error is known and is checked with the state
    // path put in.
    if (*GetParam().error) {
        EXPECT_EQ(store->lastStorageError(), QString::fromUtf8(GetParam().error).arg(statePath()));
    }

    store->startScan(allFolders(), nullptr);
    EXPECT_FALSE(store->isScanning());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Scan Blocked"));
    EXPECT_EQ(store->lastOperationError(),
              QStringLiteral(
                  "The Build 39 inventory could not be upgraded safely. No inventory or plugin files were "
                  "changed."));

    const Plugin someProduct = bareProduct(QStringLiteral("Pro-Q 3"), QStringLiteral("FabFilter"),
                                           {QStringLiteral("VST3")}, QStringLiteral("/x/Pro-Q 3.vst3"));
    // Format protection consults the blocked flag and returns false without touching the state.
    EXPECT_FALSE(store->setFormatProtection(selectionOf(someProduct, QStringLiteral("VST3")), true));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Protection Change Blocked"));
    EXPECT_EQ(
        store->notice()->message,
        QStringLiteral("The local inventory must be upgraded safely before format protection can change."));

    // Product, batch and rule changes do not consult the flag; the write itself is refused.
    const QString refused = QStringLiteral("The inventory state file could not be read when Quorvane "
                                           "started, so it is left unchanged until it can be "
                                           "upgraded safely.");
    store->setProtection(someProduct, true);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Local State Not Saved"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("Quorvane could not save its inventory record: ") + refused);
    store->setBatchProtection({someProduct}, false);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Local State Not Saved"));
    // The rule is not kept: the list stays empty after the refused write.
    store->setPermanentQuarantine(QStringLiteral("FabFilter"), true);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Rule Change Not Saved"));
    EXPECT_TRUE(store->permanentQuarantineRules().empty());
    EXPECT_EQ(store->lastStorageError(), refused);
    // An explicit save is refused the same way.
    store->saveStateReportingFailure();

    // The final proof: no write was tried, and kind, inode, size, change time and small-file bytes
    // are all unchanged.
    EXPECT_EQ(writeAttempts, 0);
    EXPECT_EQ(fingerprintOf(statePath()), before);
}

// Shared expected errors, each with %1 for the state path.
const char* const notARegularFile = "The inventory state file %1 could not be read: Not a regular file.";
const char* const repeatedKey = "The inventory state file %1 is not a readable inventory record: The data is "
                                "not valid JSON (an object repeats a key).";

// Cases without an error text (bad JSON, a schema above what loads, a wrong type, an unknown
// status) are only checked to report something; the last argument names each instance after its
// name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableStateTest,
    ::testing::Values(
        UnreadableCase{"notJson", writing("{ this is not json")},
        UnreadableCase{"newerSchema",
                       writing(R"({"schemaVersion": 4, "plugins": [], "protectedKeys": [], "history": []})")},
        UnreadableCase{"wrongType",
                       writing(R"({"schemaVersion": 3, "plugins": 5, "protectedKeys": [], "history": []})")},
        UnreadableCase{"unknownStatus", writing(documentWith({}).replace(R"("OK")", R"("Broken")"))},
        // A second list would otherwise win, and the next save would drop every record of the first.
        UnreadableCase{"repeatedTopLevelKey", writing(documentWith(R"(, "plugins": [])")), repeatedKey},
        UnreadableCase{"repeatedNestedKey", writing(documentWith({}, R"("name": "A", "name": "B")")),
                       repeatedKey},
        UnreadableCase{"rawNulInAString", writing(documentWith({}, QByteArray("\"name\": \"A\0B\"", 13))),
                       "The inventory state file %1 is not a readable inventory record: The data is not "
                       "valid JSON (a string holds a control character)."},
        // Opening a FIFO for reading would wait for a writer that never comes.
        UnreadableCase{
            "fifo",
            [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
            notARegularFile},
        UnreadableCase{
            "linkToEndlessDevice",
            [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); },
            notARegularFile},
        UnreadableCase{"aboveTheSizeLimit",
                       [](const QString& path) {
                           // The file is created empty and then extended by ftruncate, so it
                           // exceeds the limit by one byte.
                           QFile file(path);
                           ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                           // Sparse: no disk space is used.
                           ASSERT_EQ(::ftruncate(file.handle(), maximumStateFileBytes + 1), 0);
                       },
                       "The inventory state file %1 could not be read: Too large (Quorvane reads at most "
                       "256 MiB)."}),
    [](const ::testing::TestParamInfo<UnreadableCase>& param) { return std::string(param.param.name); });

// A directory at the state path blocks the store, and the directory is left in place rather than
// replaced.
TEST_F(StoreStartupTest, aFolderInPlaceOfTheStateFileBlocksTheStore) {
    ASSERT_TRUE(QDir().mkpath(statePath()));
    const auto store = makeStore();
    EXPECT_TRUE(store->fileActionsBlockedByStorage());
    EXPECT_TRUE(QFileInfo(statePath()).isDir());
}

// With the fixture's support location cleared, the store has nowhere to keep its state and posts
// the same upgrade-blocked notice.
TEST_F(StoreStartupTest, withoutAnApplicationSupportFolderTheStoreIsBlocked) {
    support.clear();
    const auto store = makeStore();
    EXPECT_TRUE(store->fileActionsBlockedByStorage());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Inventory Upgrade Blocked"));
}

// Of three quarantined products, only the single-format one with an operation ID gains a record;
// the two-format one and the one without an operation ID load unchanged.
TEST_F(StoreStartupTest, aQuarantinedSingleFormatProductWithoutRecordsGainsItsRecord) {
    const QString original = QStringLiteral("/Library/Audio/Plug-Ins/VST3/Echo.vst3");
    Plugin complete = bareProduct(QStringLiteral("Echo"), QStringLiteral("Acme"), {QStringLiteral("VST3")},
                                  original, PluginStatus::quarantined);
    complete.isProtected = true;
    complete.originalPath = original;
    complete.quarantinePath = QStringLiteral("/Library/Application Support/Quorvane/Quarantine/OP/Echo.vst3");
    complete.quarantineOperationID = QStringLiteral("OP");
    Plugin twoFormats = complete;
    twoFormats.id = makeUuid();
    twoFormats.name = QStringLiteral("Delay");
    twoFormats.formats = {QStringLiteral("VST3"), QStringLiteral("AU")};
    Plugin noOperation = complete;
    noOperation.id = makeUuid();
    noOperation.name = QStringLiteral("Chorus");
    noOperation.quarantineOperationID.reset();
    writeState(stateWith({complete, twoFormats, noOperation}));

    const auto store = makeStore();

    ASSERT_EQ(store->plugins().size(), 3u);
    // The expected record takes its path from the original location, not from the quarantine path,
    // and carries over the product's protection.
    PluginBundleRecord expected;
    expected.format = QStringLiteral("VST3");
    expected.architecture = complete.architecture;
    expected.size = complete.size;
    expected.path = original;
    expected.originalPath = complete.originalPath;
    expected.quarantinePath = complete.quarantinePath;
    expected.quarantineOperationID = complete.quarantineOperationID;
    expected.isProtected = true;
    EXPECT_EQ(store->plugins()[0].bundles, std::vector<PluginBundleRecord>{expected});
    // Whole-product equality shows that neither of the other two gained records or changed in any
    // field.
    EXPECT_EQ(store->plugins()[1], twoFormats);
    EXPECT_EQ(store->plugins()[2], noOperation);
}

TEST_F(StoreStartupTest, savesWriteProtectedKeysSortedSoThatRepeatedSavesAreIdentical) {
    PersistedInventory state = stateWith({});
    // Keys are given out of order; a save must write them in the order checked below.
    state.protectedKeys = {QStringLiteral("zeta|b"), QStringLiteral("Alpha|a"), QStringLiteral("beta|c")};
    writeState(state);
    const auto store = makeStore();

    store->saveStateReportingFailure();
    store->waitForIdle();
    const QByteArray first = stateBytes();
    // A second save of the same state must produce identical bytes, which sorting guarantees
    // whatever order the set yields.
    store->saveStateReportingFailure();
    store->waitForIdle();

    EXPECT_EQ(stateBytes(), first);
    EXPECT_EQ(storedState().protectedKeys,
              (QStringList{QStringLiteral("Alpha|a"), QStringLiteral("beta|c"), QStringLiteral("zeta|b")}));
    EXPECT_FALSE(store->lastStorageError());
}

// Even a failed save moves the inventory revision on, keeps the change in memory, and posts
// exactly one notice.
TEST_F(StoreStartupTest, aFailedSaveKeepsTheChangeReplacesTheRevisionAndReports) {
    writeState(stateWith({}));
    const auto store = makeStore();
    const InventoryRevisionToken before = store->inventoryRevision();
    QSignalSpy noticeSpy(store.get(), &PluginInventoryStore::noticeChanged);
    failSaves = true;

    store->saveStateReportingFailure();
    store->waitForIdle();

    const QString description =
        StateFileError(StateFileFailure::fileNotWritten, statePath(), QStringLiteral("Disk full"))
            .description();
    EXPECT_NE(store->inventoryRevision(), before);
    EXPECT_EQ(store->lastStorageError(), description);
    ASSERT_TRUE(store->notice());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Local State Not Saved"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("Quorvane could not save its inventory record: ") + description);
    EXPECT_EQ(store->notice()->style, NoticeStyle::warning);
    EXPECT_EQ(noticeSpy.count(), 1);
}

TEST_F(StoreStartupTest, reportOperationErrorKeepsTheMessageAndPostsAWarning) {
    const auto store = makeStore();
    QSignalSpy errorSpy(store.get(), &PluginInventoryStore::lastOperationErrorChanged);

    // The same title and message are reported twice, but only the first changes the error, so the
    // signal fires once.
    store->reportOperationError(QStringLiteral("Title"), QStringLiteral("Message."));
    store->reportOperationError(QStringLiteral("Title"), QStringLiteral("Message."));

    EXPECT_EQ(store->lastOperationError(), QStringLiteral("Message."));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Title"));
    EXPECT_EQ(store->notice()->style, NoticeStyle::warning);
    // The same message again is no change.
    EXPECT_EQ(errorSpy.count(), 1);
}

// Only a copy this program made is removed: a regular file of the user's own under the name a write
// gives it. A user's own backup stays, and so does whatever merely looks like a copy.
TEST_F(StoreStartupTest, copiesLeftByAnInterruptedWriteAreRemovedAndNothingElse) {
    writeState(stateWith({}));
    const QString folder = deletingLastPathComponent(statePath());
    // The exact shape of a leftover copy: a hidden name, the write marker, and a six-character
    // suffix.
    const QString copy = QStringLiteral(".inventory-state.json.quorvane-write-Ab3xYq");
    enum class Kind { file, directory, link, othersFile };
    struct Entry {
        QString name;
        Kind kind;
        bool removed;
    };
    // Only the first entry matches that shape as a regular file; a backup, a plain suffix, a
    // suffix one character longer, a directory and a link must all survive.
    std::vector<Entry> entries{
        {copy, Kind::file, true},
        {QStringLiteral("inventory-state.json.backup"), Kind::file, false},
        {QStringLiteral("inventory-state.json.Ab3xY9"), Kind::file, false},
        {QStringLiteral(".inventory-state.json.quorvane-write-Ab3xYqz"), Kind::file, false},
        {QStringLiteral(".inventory-state.json.quorvane-write-Folder"), Kind::directory, false},
        {QStringLiteral(".inventory-state.json.quorvane-write-LinkTo"), Kind::link, false},
    };
    // Ownership can be given away only by root.
    if (::geteuid() == 0)
        entries.push_back(
            {QStringLiteral(".inventory-state.json.quorvane-write-Others"), Kind::othersFile, false});
    // The link target lies outside the data folder, so a link removed by mistake would leave it,
    // and its survival is checked separately.
    const QString target = tree.writeFile(QStringLiteral("elsewhere"), "mine");
    for (const Entry& entry : entries) {
        const QString path = folder + u'/' + entry.name;
        if (entry.kind == Kind::directory)
            ASSERT_TRUE(QDir().mkpath(path));
        else if (entry.kind == Kind::link)
            ASSERT_TRUE(QFile::link(target, path));
        else
            ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
        if (entry.kind == Kind::othersFile) {
            // Makes the file belong to another user, so it is not the user's own and must stay.
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4242, 4242), 0);
        }
    }

    const auto store = makeStore();

    for (const Entry& entry : entries) {
        const QFileInfo info(folder + u'/' + entry.name);
        // exists() follows links, so isSymLink is needed to see the link entry itself whatever its
        // target.
        EXPECT_EQ(info.exists() || info.isSymLink(), !entry.removed) << entry.name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(target));
    // The state file beside the copies must survive the cleanup.
    EXPECT_TRUE(QFile::exists(statePath()));
}

} // namespace
} // namespace quorvane::testing
