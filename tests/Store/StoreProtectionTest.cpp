/*
 * Exercises the inventory store's protection calls: whole-product, single-format and batch
 * protection, plus permanent-quarantine rules where size and close-time saves are concerned. Each
 * store is made from a state file that the fixture writes first. A test calls a setter, usually
 * drains background writes with waitForIdle, then checks plugins, protected keys, history, notice,
 * revision and the stored state together. The fixture's failSaves, stateFileLimit and
 * writeAttempts let tests force write failures or size refusals and count whether a write was
 * tried at all.
 */
#include "StoreTestSupport.h"

#include <QSignalSpy>

namespace quorvane::testing {
namespace {

// Bundle paths of the fixture's first product; reused for selections, bundle keys and the
// case-twin test.
const QString vst3Path = QStringLiteral("/Library/Audio/Plug-Ins/VST3/Pro-Q 3.vst3");
const QString auPath = QStringLiteral("/Library/Audio/Plug-Ins/Components/Pro-Q 3.component");

// Five products cover the cases: two that differ only in letter case, a bare one-format product, a
// bare two-format product and one hosted by a shell.
class StoreProtectionTest : public StoreFixture {
protected:
    // The state is written before makeStore, so each store loads these products; a test that needs
    // other products must write state and make a new store, as the twin test does.
    void SetUp() override {
        StoreFixture::SetUp();
        // The AU record comes before the VST3 one, so bundles->at(1) in later tests is the VST3
        // record.
        proQ = product(
            QStringLiteral("Pro-Q 3"), QStringLiteral("FabFilter"),
            {activeRecord(QStringLiteral("AU"), auPath), activeRecord(QStringLiteral("VST3"), vst3Path)});
        // The same key in other letters.
        proQUpper = product(
            QStringLiteral("PRO-Q 3"), QStringLiteral("fabfilter"),
            {activeRecord(
                QStringLiteral("AAX"),
                QStringLiteral("/Library/Application Support/Avid/Audio/Plug-Ins/Pro-Q 3.aaxplugin"))});
        // A bare product has no bundle records until protection synthesises one from its path, as
        // the synthesised-record tests check.
        single =
            bareProduct(QStringLiteral("Decapitator"), QStringLiteral("Soundtoys"), {QStringLiteral("VST3")},
                        QStringLiteral("/Library/Audio/Plug-Ins/VST3/Decapitator.vst3"));
        // Two formats but a single path; a format selection on it is refused as a changed format
        // record.
        multi = bareProduct(QStringLiteral("EchoBoy"), QStringLiteral("Soundtoys"),
                            {QStringLiteral("AU"), QStringLiteral("VST3")},
                            QStringLiteral("/Library/Audio/Plug-Ins/VST3/EchoBoy.vst3"));
        // Shell-hosted: removing its protection is ignored, and format changes on it are refused.
        hosted = bareProduct(QStringLiteral("SSL E-Channel"), QStringLiteral("Waves"), {QStringLiteral("AU")},
                             QStringLiteral("Via WaveShell"), PluginStatus::hostedByShell);
        writeState(stateWith({proQ, proQUpper, single, multi, hosted}));
        store = makeStore();
    }

    // The store replaces its list on every change, so the fixture's copies go stale; this finds
    // the live one by id. The result is dereferenced unchecked, so the id must be in the store.
    const Plugin& current(const Plugin& plugin) const {
        const auto found = std::find_if(store->plugins().begin(), store->plugins().end(),
                                        [&](const Plugin& candidate) { return candidate.id == plugin.id; });
        return *found;
    }

    // Fixture copies as loaded; only their ids and names stay meaningful after a change.
    Plugin proQ, proQUpper, single, multi, hosted;
    std::unique_ptr<PluginInventoryStore> store;
};

// Screens hand the store elements of its own list; the change replaces that list while the
// product is still being read, so the store must work on a copy (ASan catches the other way).
TEST_F(StoreProtectionTest, aProductPassedFromThePluginsListItselfIsSafe) {
    // The reference points into the store's own list, which setProtection replaces while still
    // reading it.
    store->setProtection(current(proQ), true);
    EXPECT_TRUE(current(proQ).isProtected);
    // A copy of the whole list, so products whose state does not change are included.
    store->setBatchProtection(store->plugins().toVector(), false);
    EXPECT_FALSE(current(proQ).isProtected);
}

// Each row makes one change and names the ids it should replace; every other item must be carried
// over unchanged.
TEST_F(StoreProtectionTest, eachChangeNamesTheProductsItReplacedAndSharesTheRest) {
    struct Row {
        const char* name;
        std::function<void()> change;
        std::vector<const Plugin*> changed;
    };
    const std::vector<Row> rows{
        {"product protection", [&] { store->setProtection(proQ, true); }, {&proQ, &proQUpper}},
        {"format protection",
         [&] { store->setFormatProtection(selectionOf(proQ, QStringLiteral("VST3")), false); },
         {&proQ}},
        {"batch protection",
         [&] {
             // The hosted product counts as changed here because its stored record is not yet
             // marked protected.
             store->setBatchProtection({single, hosted}, true);
         },
         {&single, &hosted}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Snapshot taken before the call so the signal's previous list can be compared with it.
        const PluginList before = store->plugins();
        std::vector<PluginListChange> changes;
        // The slot captures the loop-local vector, so it is disconnected before the vector goes
        // out of scope.
        const QMetaObject::Connection heard =
            QObject::connect(store.get(), &PluginInventoryStore::pluginsChanged,
                             [&](const PluginListChange& change) { changes.push_back(change); });
        row.change();
        store->waitForIdle();
        QObject::disconnect(heard);
        // One call, one signal, even when several products change.
        ASSERT_EQ(changes.size(), 1u);
        QSet<QUuid> expected;
        for (const Plugin* plugin : row.changed)
            expected.insert(plugin->id);
        EXPECT_EQ(changes[0].changedIDs, expected);
        EXPECT_TRUE(changes[0].previous.isSameList(before));
        EXPECT_TRUE(changes[0].current.isSameList(store->plugins()));
        // A product outside the change must still appear as the same item in the new list, and a
        // replaced one must not.
        for (std::size_t index = 0; index < before.size(); ++index) {
            const bool shared = std::ranges::find(store->plugins().items(), before.item(index)) !=
                                store->plugins().items().end();
            EXPECT_EQ(shared, !expected.contains(before[index].id)) << before[index].name.toStdString();
        }
    }
}

// Each notice carries its own id, so dismissing by a stale id must not clear a newer notice.
TEST_F(StoreProtectionTest, dismissingAnOlderNoticeKeepsTheNewerOne) {
    store->setProtection(proQ, true);
    store->waitForIdle();
    ASSERT_TRUE(store->notice().has_value());
    const QUuid older = store->notice()->id;
    store->setProtection(single, true);
    store->waitForIdle();
    ASSERT_TRUE(store->notice().has_value());
    const QUuid newer = store->notice()->id;
    ASSERT_NE(older, newer);

    // The older id no longer matches, so this is a no-op.
    store->dismissNotice(older);
    ASSERT_TRUE(store->notice().has_value());
    EXPECT_EQ(store->notice()->id, newer);
    store->dismissNotice(newer);
    EXPECT_FALSE(store->notice().has_value());
}

// Protecting one product by key spreads to the case variant; the revision token must move so stale
// plans are caught.
TEST_F(StoreProtectionTest, protectingAProductProtectsEveryProductWithItsKey) {
    const InventoryRevisionToken revision = store->inventoryRevision();

    store->setProtection(proQ, true);
    store->waitForIdle();

    // Both products and every bundle record under them must carry the flag.
    for (const Plugin* plugin : {&current(proQ), &current(proQUpper)}) {
        EXPECT_TRUE(plugin->isProtected);
        EXPECT_EQ(plugin->status, PluginStatus::protected_);
        for (const PluginBundleRecord& record : *plugin->bundles)
            EXPECT_TRUE(record.isProtected);
    }
    // The key is the lower-cased maker and name joined by a bar, which is why both variants map to
    // it.
    EXPECT_TRUE(store->protectedKeys().contains(QStringLiteral("fabfilter|pro-q 3")));
    ASSERT_EQ(store->history().size(), 1u);
    EXPECT_EQ(store->history()[0].kind, HistoryKind::protection);
    EXPECT_EQ(store->history()[0].plugin, QStringLiteral("Pro-Q 3"));
    EXPECT_EQ(store->history()[0].detail, QStringLiteral("All detected formats protected"));
    // A whole-product entry has no format.
    EXPECT_FALSE(store->history()[0].format);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugin Protected"));
    EXPECT_EQ(store->notice()->message, QStringLiteral("Pro-Q 3 is locked against quarantine and Trash."));
    EXPECT_EQ(store->notice()->style, NoticeStyle::success);
    EXPECT_NE(store->inventoryRevision(), revision);
    // The stored file matches memory once the background write has run.
    EXPECT_EQ(storedState().plugins, store->plugins());
    EXPECT_EQ(storedState().protectedKeys, QStringList{QStringLiteral("fabfilter|pro-q 3")});

    // Removing through the other variant clears the shared key, so both products lose protection.
    store->setProtection(proQUpper, false);
    store->waitForIdle();

    EXPECT_FALSE(current(proQ).isProtected);
    EXPECT_EQ(current(proQ).status, PluginStatus::ok);
    EXPECT_TRUE(store->protectedKeys().empty());
    // history()[0] is the newest entry.
    EXPECT_EQ(store->history()[0].kind, HistoryKind::protectionRemoved);
    EXPECT_EQ(store->history()[0].detail, QStringLiteral("Manual protection removed"));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Protection Removed"));
    EXPECT_EQ(store->notice()->message, QStringLiteral("No files were moved."));
}

// No waitForIdle here: the in-memory change is already visible when the call returns.
TEST_F(StoreProtectionTest, aSingleFormatProductGainsItsRecordWhenProtected) {
    store->setProtection(single, true);

    ASSERT_TRUE(current(single).bundles);
    ASSERT_EQ(current(single).bundles->size(), 1u);
    EXPECT_TRUE(current(single).bundles->front().isProtected);
    // The synthesised record takes the product's own path.
    EXPECT_EQ(current(single).bundles->front().path, single.path);
}

TEST_F(StoreProtectionTest, protectionOfAMandatoryShellCannotBeRemoved) {
    QSignalSpy noticeSpy(store.get(), &PluginInventoryStore::noticeChanged);
    // The write count before the calls, to show that neither call tries to save.
    const int writes = writeAttempts;

    store->setProtection(hosted, false);
    // A duplicate in the batch must not turn the ignored request into a change.
    store->setBatchProtection({hosted, hosted}, false);

    EXPECT_EQ(noticeSpy.count(), 0);
    EXPECT_TRUE(store->history().empty());
    EXPECT_EQ(writeAttempts, writes);

    // Adding protection to the same product is still accepted.
    store->setProtection(hosted, true);
    store->waitForIdle();
    EXPECT_TRUE(current(hosted).isProtected);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugin Protected"));
}

// A whole-product change stays in memory when its save fails; contrast the format rollback below.
TEST_F(StoreProtectionTest, aFailedProductSaveKeepsTheChangeAndWarns) {
    failSaves = true;
    store->setProtection(proQ, true);
    store->waitForIdle();

    EXPECT_TRUE(current(proQ).isProtected);
    EXPECT_EQ(store->history().size(), 1u);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Local State Not Saved"));
    EXPECT_TRUE(store->lastStorageError());
}

// A change kept in memory after its write failed is written again as the window closes; when that
// write fails too, the store names each change that would be lost. A change put back (its state too
// large, a format lock, a rule) or a store that may not write leaves nothing to write again.
TEST_F(StoreProtectionTest, aChangeKeptAfterAFailedWriteIsWrittenAgainAtCloseOrNamed) {
    using Kind = PluginInventoryStore::UnsavedChange::Kind;
    // Each row makes a change under a failing write, then checks what the close-time save writes
    // and what it reports as unsaved.
    const struct {
        const char* name;
        std::function<void()> change;
        bool fullAtClose = false;
        bool tooLarge = false;
        bool readOnly = false;
        std::vector<PluginInventoryStore::UnsavedChange> unsaved = {};
        int writesAtClose = 0;
    } rows[] = {
        {.name = "space back", .change = [&] { store->setProtection(proQ, true); }, .writesAtClose = 1},
        {.name = "still full",
         .change = [&] { store->setProtection(proQ, true); },
         .fullAtClose = true,
         .unsaved = {{Kind::protection, proQ.name}},
         .writesAtClose = 1},
        {.name = "a batch, then a product",
         .change =
             [&] {
                 // Reported in call order: the batch as one entry counting two products with no
                 // name, then the single product.
                 store->setBatchProtection({single, multi}, false);
                 store->setProtection(proQ, false);
             },
         .fullAtClose = true,
         .unsaved = {{Kind::protectionRemoved, {}, 2}, {Kind::protectionRemoved, proQ.name}},
         .writesAtClose = 1},
        {.name = "format lock put back",
         .change = [&] { store->setFormatProtection(selectionOf(proQ, QStringLiteral("AU")), true); },
         .fullAtClose = true},
        {.name = "rule put back",
         .change = [&] { store->setPermanentQuarantine(QStringLiteral("FabFilter"), true); },
         .fullAtClose = true},
        {.name = "too large", .change = [&] { store->setProtection(proQ, true); }, .tooLarge = true},
        {.name = "read-only folder", .change = [&] { store->setProtection(proQ, true); }, .readOnly = true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The old store is dropped before its state file is rewritten for the next row.
        store.reset();
        failSaves = false;
        // Earlier rows may have lowered the limit; it is restored before the new store opens.
        stateFileLimit = maximumStateFileBytes;
        writeState(stateWith({proQ, proQUpper, single, multi, hosted}));
        StoreEnvironment opened = environment();
        opened.isReadOnlyFolder = [&](const QString&) { return row.readOnly; };
        store = std::make_unique<PluginInventoryStore>(opened);
        // The limit is set just above the current file, so any growth is refused, rather than the
        // save failing.
        if (row.tooLarge)
            stateFileLimit = stateBytes().size() + 16;
        else
            failSaves = true;
        row.change();
        store->waitForIdle();

        // Whether the close-time write fails as well.
        failSaves = row.fullAtClose;
        const int attempts = writeAttempts;
        store->saveUnsavedChanges();
        EXPECT_EQ(writeAttempts - attempts, row.writesAtClose);
        EXPECT_EQ(store->unsavedChanges(), row.unsaved);
        // The stored plugins equal memory exactly when nothing is left unsaved; the read-only row
        // skips the check.
        if (!row.readOnly) {
            EXPECT_EQ(storedState().plugins == store->plugins(), row.unsaved.empty());
        }
    }
}

// A change whose state would be larger than the reader accepts is never written: it is refused with
// the limit named, put back, and the file stays as it was.
TEST_F(StoreProtectionTest, aChangeTooLargeToReadBackIsRefusedAndPutBack) {
    QFile file(statePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();
    // With a 4000-byte file the limit is 4016, so each change below grows the state past it.
    stateFileLimit = stored.size() + 16;
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"product protection", [&] { store->setProtection(proQ, true); }},
        {"batch protection",
         [&] {
             store->setBatchProtection({single, multi}, true);
         }},
        {"format protection",
         [&] { store->setFormatProtection(selectionOf(proQ, QStringLiteral("AU")), true); }},
        {"a permanent-quarantine rule",
         [&] { store->setPermanentQuarantine(QStringLiteral("FabFilter"), true); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Snapshots taken before each change; the refusal must leave all three as they were.
        const PluginList plugins = store->plugins();
        const std::vector<HistoryItem> history = store->history();
        const auto keys = store->protectedKeys();
        change();
        store->waitForIdle();
        EXPECT_EQ(store->plugins(), plugins);
        EXPECT_EQ(store->history(), history);
        EXPECT_EQ(store->protectedKeys(), keys);
        // The rule change is refused as well, so no rule is ever held.
        EXPECT_TRUE(store->permanentQuarantineRules().empty());
        EXPECT_TRUE(store->lastStorageError().value_or(QString()).contains(
            QStringLiteral("would grow beyond %1 bytes, the most Quorvane can read back")
                .arg(stateFileLimit)));
        // The file must be byte-for-byte what it was, proving no partial write.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), stored);
        file.close();
    }
}

TEST_F(StoreProtectionTest, oneFormatIsProtectedAndUnprotectedWithItsOwnLinesAndNotices) {
    const InventoryRevisionToken revision = store->inventoryRevision();

    // true means the request was accepted, not that it has been saved.
    EXPECT_TRUE(store->setFormatProtection(selectionOf(proQ, QStringLiteral("VST3")), true));
    store->waitForIdle();

    EXPECT_TRUE(current(proQ).isProtected);
    // One protected format out of two gives partial status and no product key.
    EXPECT_EQ(current(proQ).status, PluginStatus::partiallyProtected);
    EXPECT_TRUE(store->protectedKeys().empty());
    EXPECT_NE(store->inventoryRevision(), revision);
    EXPECT_FALSE(store->lastOperationError());
    ASSERT_EQ(store->history().size(), 1u);
    EXPECT_EQ(store->history()[0].kind, HistoryKind::formatProtection);
    EXPECT_EQ(store->history()[0].detail, QStringLiteral("VST3 format protected"));
    EXPECT_EQ(store->history()[0].format, QStringLiteral("VST3"));
    EXPECT_EQ(store->notice()->title, QStringLiteral("VST3 Format Protected"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("Only the selected VST3 bundle is locked against file actions."));
    EXPECT_EQ(storedState().plugins, store->plugins());

    // Removing the same format returns the product to fully unprotected.
    EXPECT_TRUE(store->setFormatProtection(selectionOf(proQ, QStringLiteral("VST3")), false));
    store->waitForIdle();

    EXPECT_FALSE(current(proQ).isProtected);
    EXPECT_EQ(store->history()[0].kind, HistoryKind::formatProtectionRemoved);
    EXPECT_EQ(store->history()[0].detail, QStringLiteral("VST3 format protection removed; no files moved"));
    EXPECT_EQ(store->notice()->title, QStringLiteral("VST3 Protection Removed"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("Only the selected VST3 bundle changed. No files were moved."));
}

TEST_F(StoreProtectionTest, unprotectingOneFormatOfAProtectedProductDropsItsKey) {
    store->setProtection(proQ, true);

    // Unprotecting the AU format of a fully protected product drops the key, while the VST3 record
    // at index 1 stays locked.
    EXPECT_TRUE(store->setFormatProtection(selectionOf(proQ, QStringLiteral("AU")), false));

    EXPECT_FALSE(store->protectedKeys().contains(QStringLiteral("fabfilter|pro-q 3")));
    EXPECT_EQ(current(proQ).status, PluginStatus::partiallyProtected);
    EXPECT_TRUE(current(proQ).bundles->at(1).isProtected);
}

TEST_F(StoreProtectionTest, aRequestForTheStateInEffectChangesNothing) {
    const int writes = writeAttempts;
    const InventoryRevisionToken revision = store->inventoryRevision();

    // AU is already unprotected: the call succeeds with a notice, writes nothing and adds no
    // history.
    EXPECT_TRUE(store->setFormatProtection(selectionOf(proQ, QStringLiteral("AU")), false));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Protection Already Removed"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("AU already has the requested protection state. No files were moved."));

    // The one real change, and the one write expected.
    ASSERT_TRUE(store->setFormatProtection(selectionOf(proQ, QStringLiteral("AU")), true));
    store->waitForIdle();
    const int afterChange = writeAttempts;
    // Repeating the same request writes nothing more.
    EXPECT_TRUE(store->setFormatProtection(selectionOf(proQ, QStringLiteral("AU")), true));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Format Already Protected"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("AU already has the requested protection state. No files were moved."));
    EXPECT_EQ(store->notice()->style, NoticeStyle::success);
    EXPECT_EQ(writeAttempts, afterChange);
    // Only the real change wrote: one attempt in total.
    EXPECT_EQ(afterChange, writes + 1);
    EXPECT_EQ(store->history().size(), 1u);
    // The revision moved because of the real change alone.
    EXPECT_NE(store->inventoryRevision(), revision);
}

// Refusals cover an unknown product id, a format it lacks, a two-format bare product and a
// shell-hosted product.
TEST_F(StoreProtectionTest, refusedFormatChangesReportWhy) {
    struct Case {
        PluginBundleSelection selection;
        QString message;
    };
    const std::vector<Case> cases{
        {PluginBundleSelection{makeUuid(), bundleKey(QStringLiteral("VST3"), vst3Path)},
         QStringLiteral("This plugin record changed. Run a new scan and try again.")},
        {PluginBundleSelection{proQ.id, bundleKey(QStringLiteral("CLAP"), vst3Path)},
         QStringLiteral("This format record changed. Run a new scan and try again.")},
        {selectionOf(multi, QStringLiteral("AU")),
         QStringLiteral("This format record changed. Run a new scan and try again.")},
        {selectionOf(hosted, QStringLiteral("AU")),
         QStringLiteral("Shared shells and WaveShell-hosted products have mandatory protection.")},
    };
    // No refusal may reach storage.
    const int writes = writeAttempts;
    for (const Case& refused : cases) {
        EXPECT_FALSE(store->setFormatProtection(refused.selection, true));
        EXPECT_EQ(store->notice()->title, QStringLiteral("Protection Change Blocked"));
        EXPECT_EQ(store->notice()->message, refused.message);
        EXPECT_EQ(store->notice()->style, NoticeStyle::warning);
        // The refusal text is also kept as the last operation error.
        EXPECT_EQ(store->lastOperationError(), refused.message);
    }
    EXPECT_EQ(writeAttempts, writes);
    EXPECT_TRUE(store->history().empty());
}

// Two bundles of one product that differ only in case share a key: a lock could land on either, so
// it is refused, naming both.
TEST_F(StoreProtectionTest, aLockThatCannotTellTwoBundlesApartIsRefused) {
    // Differs from the first path only in letter case, so both bundles share a bundle key.
    const QString twinPath = QStringLiteral("/Library/Audio/Plug-Ins/VST3/pro-q 3.vst3");
    proQ = product(
        QStringLiteral("Pro-Q 3"), QStringLiteral("FabFilter"),
        {activeRecord(QStringLiteral("VST3"), vst3Path), activeRecord(QStringLiteral("VST3"), twinPath)});
    writeState(stateWith({proQ}));
    store = makeStore();
    const int writes = writeAttempts;

    // Selecting the twin's key is ambiguous and must be refused without touching either record.
    EXPECT_FALSE(store->setFormatProtection({proQ.id, bundleKey(QStringLiteral("VST3"), twinPath)}, true));

    ASSERT_TRUE(store->notice());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Protection Change Blocked"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("Quorvane cannot tell this bundle apart from another one it records: %1 and %2. "
                             "Rename or remove one of them, then scan again.")
                  .arg(vst3Path, twinPath));
    // Neither twin record may carry the lock.
    for (const PluginBundleRecord& record : current(proQ).bundleRecords())
        EXPECT_FALSE(record.isProtected);
    EXPECT_EQ(writeAttempts, writes);
}

// Three earlier changes give a history and keys to roll back to.
TEST_F(StoreProtectionTest, aFailedFormatSaveRollsEverythingBackButTheStoredRecord) {
    store->setProtection(single, true);
    store->setProtection(single, false);
    store->setProtection(proQ, true);
    const auto pluginsBefore = store->plugins();
    const auto keysBefore = store->protectedKeys();
    const auto historyBefore = store->history();
    const InventoryRevisionToken revision = store->inventoryRevision();
    failSaves = true;

    // The change is in effect until its write fails.
    EXPECT_TRUE(store->setFormatProtection(selectionOf(proQ, QStringLiteral("VST3")), false));
    store->waitForIdle();

    EXPECT_EQ(store->plugins(), pluginsBefore);
    EXPECT_EQ(store->protectedKeys(), keysBefore);
    EXPECT_EQ(store->history(), historyBefore);
    // The revision is restored as well, so plans made before the failed change stay valid.
    EXPECT_EQ(store->inventoryRevision(), revision);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Protection Change Not Saved"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral(
                  "Quorvane restored the previous protection state because the local inventory could not be "
                  "saved."));
    // The notice text doubles as the operation error.
    EXPECT_EQ(store->lastOperationError(), store->notice()->message);
    EXPECT_TRUE(store->lastStorageError());
}

TEST_F(StoreProtectionTest, aFailedSaveAfterStoringASynthesisedRecordKeepsThatRecord) {
    failSaves = true;
    ASSERT_FALSE(current(single).bundles);

    // Protecting a format of a bare product first stores a synthesised record, then the lock.
    store->setFormatProtection(selectionOf(single, QStringLiteral("VST3")), true);
    store->waitForIdle();

    ASSERT_TRUE(current(single).bundles);
    // The record is kept after the rollback, but without the lock.
    EXPECT_FALSE(current(single).bundles->front().isProtected);
    EXPECT_FALSE(current(single).isProtected);
}

TEST_F(StoreProtectionTest, aBatchCountsEachKeyOnceAndWritesOneLinePerProduct) {
    // The clock advances sixty seconds per reading, so separately stamped lines would show
    // different dates.
    tickSeconds = 60;
    // Four entries, but only two distinct keys: the two case variants share one, and the repeat
    // adds nothing.
    store->setBatchProtection({proQ, proQUpper, single, proQ}, true);
    store->waitForIdle();

    EXPECT_TRUE(current(proQ).isProtected);
    EXPECT_TRUE(current(proQUpper).isProtected);
    EXPECT_TRUE(current(single).isProtected);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugins Protected"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("2 selected plugins are locked against quarantine and Trash."));
    // One history line per distinct key, not per entry.
    ASSERT_EQ(store->history().size(), 2u);
    for (const HistoryItem& line : store->history()) {
        EXPECT_EQ(line.kind, HistoryKind::protection);
        EXPECT_EQ(line.detail, QStringLiteral("Protected as part of a batch selection"));
        // One action, one instant.
        EXPECT_EQ(line.date, store->history().front().date);
    }
    // Keys are stored in this order.
    EXPECT_EQ(storedState().protectedKeys,
              (QStringList{QStringLiteral("fabfilter|pro-q 3"), QStringLiteral("soundtoys|decapitator")}));

    // The hosted product's removal is ignored, so only one product counts.
    store->setBatchProtection({single, hosted}, false);
    store->waitForIdle();

    EXPECT_FALSE(current(single).isProtected);
    EXPECT_TRUE(current(proQ).isProtected);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Protection Removed"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("Protection was removed from 1 selected plugins. No files were moved."));
    EXPECT_EQ(store->history()[0].kind, HistoryKind::protectionRemoved);
    EXPECT_EQ(store->history()[0].detail, QStringLiteral("Protection removed as part of a batch selection"));
    // The two protection lines plus this removal line.
    EXPECT_EQ(store->history().size(), 3u);
}

TEST_F(StoreProtectionTest, anEmptyBatchDoesNothing) {
    QSignalSpy noticeSpy(store.get(), &PluginInventoryStore::noticeChanged);
    // No selection means no notice, no history and no write.
    store->setBatchProtection({}, true);
    EXPECT_EQ(noticeSpy.count(), 0);
}

TEST_F(StoreProtectionTest, changesSignalOnlyWhatChanged) {
    QSignalSpy pluginsSpy(store.get(), &PluginInventoryStore::pluginsChanged);
    QSignalSpy historySpy(store.get(), &PluginInventoryStore::historyChanged);
    QSignalSpy rulesSpy(store.get(), &PluginInventoryStore::permanentQuarantineRulesChanged);
    QSignalSpy scanningSpy(store.get(), &PluginInventoryStore::isScanningChanged);

    // A format lock emits plugins and history once each, and no other signal.
    store->setFormatProtection(selectionOf(proQ, QStringLiteral("AU")), true);

    EXPECT_EQ(pluginsSpy.count(), 1);
    EXPECT_EQ(historySpy.count(), 1);
    EXPECT_EQ(rulesSpy.count(), 0);
    EXPECT_EQ(scanningSpy.count(), 0);
}

} // namespace
} // namespace quorvane::testing
