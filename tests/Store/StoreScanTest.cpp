/*
 * Drives PluginInventoryStore through scans against bundle folders written by the fixture, then
 * checks what each scan leaves behind: the merged inventory, reconciliation counts, history lines,
 * notices, protection flags, Trash records and the saved state file. Tests seed persisted state
 * with writeState before makeStore() reads it, or replace the fixture's `scan` function to return
 * chosen results without touching disk. gateTheScanner and `gate` hold a scan open on the store's
 * worker, so a test can act while isScanning() is true and then open the gate and wait.
 * PermanentQuarantineAfterScanTest seeds 300 quarantined products and a scan reporting their
 * replacements, to exercise the privileged run that follows a scan.
 */
#include "StoreTestSupport.h"
#include "StoreTransactionSupport.h"

#include "Model/SampleInventory.h"
#include "Model/TrashRecoveryEntry.h"
#include "Store/TransactionJournals.h"

#include <QSignalSpy>

#include <atomic>
#include <utility>

namespace quorvane::testing {
namespace {

// Literal system folder paths; tests pass them through system() where they need the path the store
// sees for a bundle written under them, as the Trash records' original paths do.
const QString vst3Folder = QStringLiteral("/Library/Audio/Plug-Ins/VST3");
const QString componentsFolder = QStringLiteral("/Library/Audio/Plug-Ins/Components");
// Manufacturer and product names the scanned bundles yield; findProduct looks products up by
// product name.
const QString fabFilter = QStringLiteral("FabFilter");
const QString proQ = QStringLiteral("Pro-Q 3");

// Records the standard tree's three bundle paths so tests can delete, recreate or point stored
// records at them, and owns the gate that a gated scan waits on.
class StoreScanTest : public StoreFixture {
protected:
    // Pro-Q 3 as VST3 and AU, Decapitator as VST3, all in the system folders.
    void writeStandardTree() {
        // Both formats are written with the same name and identifier, so a scan merges them into
        // one product with two bundle records: the first test counts 2 products across 3 bundles.
        proQVst3 = writeBundleAt(vst3Folder, QStringLiteral("Pro-Q 3.vst3"), proQ,
                                 QStringLiteral("com.fabfilter.ProQ3"));
        proQAu = writeBundleAt(componentsFolder, QStringLiteral("Pro-Q 3.component"), proQ,
                               QStringLiteral("com.fabfilter.ProQ3"));
        decapitator =
            writeBundleAt(vst3Folder, QStringLiteral("Decapitator.vst3"), QStringLiteral("Decapitator"),
                          QStringLiteral("com.soundtoys.Decapitator"));
    }

    // The standard tree, and a state holding only a Trash record of its Decapitator bundle.
    TrashedBundleRecord writeTreeWithDecapitatorTrashed() {
        writeStandardTree();
        TrashedBundleRecord trashed;
        trashed.id = makeUuid();
        trashed.pluginName = QStringLiteral("Decapitator");
        trashed.manufacturer = QStringLiteral("Soundtoys");
        trashed.format = QStringLiteral("VST3");
        // The record's original path is the live bundle on disk, so a scan finds a bundle at the
        // place the record says it was trashed from.
        trashed.originalPath = decapitator;
        // Only a string here; whether this path exists on disk decides whether the record still
        // counts as recoverable, which the newer-bundle test sets up by creating it.
        trashed.trashPath = home + QStringLiteral("/.local/share/Trash/files/Decapitator.vst3");
        // No products and no last scan date, so the next scan is a first scan with only the Trash
        // record to compare against.
        PersistedInventory state = stateWith({});
        state.trashedBundles = std::vector<TrashedBundleRecord>{trashed};
        writeState(state);
        return trashed;
    }

    // A scan function that waits at `gate` and then runs the real scanner.
    void gateTheScanner() {
        // Captures `this`, so the function must not outlive the fixture; it builds a fresh
        // environment() when it runs so the real scanner gets the fixture's current settings.
        scan = [this](const QList<QUrl>& folders, ScanControl& control,
                      const PluginScanner::ProgressCallback& progress) {
            // If the wait gives up because the scan was canceled, an empty summary with its flag
            // set is returned; the cancellation test relies on this path.
            if (!gate.wait(control))
                return ScanSummary{{}, {}, true};
            StoreEnvironment real = environment();
            return PluginScanner::scan(folders, control, progress, real.scanner);
        };
    }

    // Per-operation folder under the quarantine root derived from the fixture's roots, so records
    // built with it point inside the area the store treats as quarantine.
    QString quarantineFolder(const QString& operation) const {
        return PathPolicy(roots).quarantineRoot() + u'/' + operation;
    }

    // Set by writeStandardTree and empty until it runs; some tests assign their own bundle to the
    // third one.
    QString proQVst3;
    QString proQAu;
    QString decapitator;
    // Shared by the gated scan function and the tests, which open it to let a held scan finish and
    // close it again before a second scan.
    ScanGate gate;
};

TEST_F(StoreScanTest, aFirstScanReplacesTheSampleInventoryThroughTheEventLoop) {
    writeStandardTree();
    const auto store = makeStore();
    QSignalSpy scanning(store.get(), &PluginInventoryStore::isScanningChanged);
    QSignalSpy pluginsSpy(store.get(), &PluginInventoryStore::pluginsChanged);
    QSignalSpy noticeSpy(store.get(), &PluginInventoryStore::noticeChanged);
    const InventoryRevisionToken before = store->inventoryRevision();

    // startScan returns at once and the scan runs on the worker, so the scanning flag and control
    // are already set when it returns.
    store->startScan(allFolders(), nullptr);
    EXPECT_TRUE(store->isScanning());
    ASSERT_TRUE(store->scanControl());
    // Waiting on the spy runs the event loop that delivers the scan's result; waitForIdle then
    // lets the following save finish before the checks.
    ASSERT_TRUE(noticeSpy.wait(10000));
    store->waitForIdle();

    // Exactly two changes: on at start and off at completion.
    EXPECT_EQ(scanning.count(), 2);

    EXPECT_FALSE(store->isScanning());
    EXPECT_FALSE(store->scanControl());
    EXPECT_FALSE(store->scanProgress());
    ASSERT_EQ(pluginsSpy.count(), 1);
    // A scan may have changed any product.
    EXPECT_EQ(pluginsSpy.at(0).at(0).value<PluginListChange>().changedIDs, std::nullopt);
    ASSERT_EQ(store->plugins().size(), 2u);
    const Plugin* product = findProduct(store->plugins(), proQ);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->manufacturer, fabFilter);
    EXPECT_EQ(product->bundleRecords().size(), 2u);
    EXPECT_EQ(store->lastScanDate(), clock);
    // A first scan has no previous scan to compare against, so added, missing and restored are all
    // zero and nothing was deferred.
    EXPECT_EQ(store->lastReconciliation(), (ScanReconciliationSummary{0, 0, 0, false}));
    EXPECT_EQ(store->lastScanNotice(), QStringLiteral("Scan complete. No inventory changes detected."));
    ASSERT_TRUE(store->notice());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Scan Complete"));
    EXPECT_EQ(store->notice()->message, QStringLiteral("Indexed 2 plugin products across 3 format bundles."));
    EXPECT_EQ(store->notice()->style, NoticeStyle::success);
    // A single line: a first scan with no changes adds no reconciliation line beside its scan
    // line.
    ASSERT_EQ(store->history().size(), 1u);
    EXPECT_EQ(store->history()[0].plugin, QStringLiteral("All Plugins"));
    EXPECT_EQ(store->history()[0].kind, HistoryKind::scan);
    EXPECT_EQ(store->history()[0].detail, QStringLiteral("2 plugins across 3 format bundles"));
    // The time is formatted from the fixture's clock, with a narrow no-break space before the
    // period marker.
    EXPECT_EQ(store->history()[0].time, QStringLiteral("3:04\u202FPM"));
    EXPECT_EQ(store->history()[0].date, clock);
    // Any completed scan moves the revision token, whether or not its content changed.
    EXPECT_NE(store->inventoryRevision(), before);
    // The saved state matches memory, so the scan's result was written through.
    EXPECT_EQ(storedState().plugins, store->plugins());
    EXPECT_EQ(storedState().history, store->history());
    EXPECT_EQ(storedState().lastScanDate, clock);
}

TEST_F(StoreScanTest, aRescanCountsAddedAndMissingBundlesAgainstThePreviousScan) {
    writeStandardTree();
    const auto store = makeStore();
    // Baseline scan of three bundles; the next steps remove one and add two.
    runScan(*store, allFolders());
    ASSERT_TRUE(QDir(decapitator).removeRecursively());
    writeBundleAt(vst3Folder, QStringLiteral("EchoBoy.vst3"), QStringLiteral("EchoBoy"),
                  QStringLiteral("com.soundtoys.EchoBoy"));
    writeBundleAt(vst3Folder, QStringLiteral("Crystallizer.vst3"), QStringLiteral("Crystallizer"),
                  QStringLiteral("com.soundtoys.Crystallizer"));

    runScan(*store, allFolders());

    const QString summary = QStringLiteral("Rescan: 2 added, 1 missing, 0 manually restored.");
    // Traced from the baseline of 3 bundles: 2 new bundles give 2 added, 1 deleted gives 1
    // missing, and false means every folder was readable.
    EXPECT_EQ(store->lastReconciliation(), (ScanReconciliationSummary{2, 1, 0, false}));
    EXPECT_EQ(store->lastScanNotice(), summary);
    // Newest first: [0] this scan, [1] its reconciliation line, [2] the baseline scan.
    ASSERT_GE(store->history().size(), 3u);
    EXPECT_EQ(store->history()[0].kind, HistoryKind::scan);
    // The two-format product keeps 2 bundles and the two new products add 1 each, giving 3
    // products across 4 bundles.
    EXPECT_EQ(store->history()[0].detail, QStringLiteral("3 plugins across 4 format bundles"));
    EXPECT_EQ(store->history()[1].kind, HistoryKind::reconciliation);
    EXPECT_EQ(store->history()[1].plugin, QStringLiteral("All Plugins"));
    EXPECT_EQ(store->history()[1].detail, summary);
    EXPECT_EQ(store->history()[2].kind, HistoryKind::scan);
}

TEST_F(StoreScanTest, quarantinedRecordsSurviveARescanBesideTheirScannedFormats) {
    writeStandardTree();
    // Only the VST3 copy stays on disk; the AU exists only as the quarantined record.
    ASSERT_TRUE(QDir(proQAu).removeRecursively());
    // A fixed operation id names the quarantine folder for both quarantined records.
    const QString operation = QStringLiteral("9A0C7E1B-2D3F-4A5B-8C6D-7E8F9A0B1C2D");
    // Where the AU sat before quarantine, now empty on disk.
    const QString auOriginal = system(componentsFolder) + QStringLiteral("/Pro-Q 3.component");
    const PluginBundleRecord quarantinedAu =
        quarantinedRecord(QStringLiteral("AU"), auOriginal,
                          quarantineFolder(operation) + QStringLiteral("/Pro-Q 3.component"), operation);
    const Plugin stored =
        product(proQ, fabFilter, {activeRecord(QStringLiteral("VST3"), proQVst3), quarantinedAu});
    // A product that exists only in quarantine, with no bundle for the scan to find.
    const QString onlyOriginal = system(componentsFolder) + QStringLiteral("/Tremolator.component");
    const Plugin onlyInQuarantine =
        product(QStringLiteral("Tremolator"), QStringLiteral("Soundtoys"),
                {quarantinedRecord(QStringLiteral("AU"), onlyOriginal,
                                   quarantineFolder(operation) + QStringLiteral("/Tremolator.component"),
                                   operation)});
    PersistedInventory state = stateWith({stored, onlyInQuarantine});
    // A previous scan date makes this a rescan, so reconciliation counts apply.
    state.lastScanDate = Timestamp{1};
    writeState(state);
    const auto store = makeStore();

    runScan(*store, allFolders());

    const Plugin* merged = findProduct(store->plugins(), proQ);
    ASSERT_NE(merged, nullptr);
    ASSERT_TRUE(merged->bundles);
    // The scanned VST3 and the stored quarantined AU merge into one product, scanned record first.
    ASSERT_EQ(merged->bundles->size(), 2u);
    EXPECT_EQ((*merged->bundles)[0].format, QStringLiteral("VST3"));
    EXPECT_EQ((*merged->bundles)[0].path, proQVst3);
    EXPECT_EQ((*merged->bundles)[1], quarantinedAu);
    // The format list includes the quarantined AU, in the order AU then VST3.
    EXPECT_EQ(merged->formats, (QStringList{QStringLiteral("AU"), QStringLiteral("VST3")}));
    EXPECT_EQ(merged->status, PluginStatus::partiallyQuarantined);
    // The merged product's id comes from the scan rather than the stored product.
    EXPECT_NE(merged->id, stored.id);

    const Plugin* kept = findProduct(store->plugins(), QStringLiteral("Tremolator"));
    ASSERT_NE(kept, nullptr);
    // A product with no scanned bundle keeps its stored id and its records as they were.
    EXPECT_EQ(kept->id, onlyInQuarantine.id);
    EXPECT_EQ(kept->status, PluginStatus::quarantined);
    EXPECT_EQ(kept->bundles, onlyInQuarantine.bundles);
    // One quarantined bundle in each of the two products.
    EXPECT_EQ(store->quarantinedBundleCount(), 2);
    // Traced: the stored VST3 record matches its scanned bundle, the standard tree's other VST3
    // bundle is new (1 added), and quarantined records are not counted missing (0 missing).
    EXPECT_EQ(store->lastReconciliation(), (ScanReconciliationSummary{1, 0, 0, false}));

    // The reinstalled AU at the quarantined record's original path shows only as that record (a
    // name in another case is another bundle on this disk).
    writeBundleAt(componentsFolder, QStringLiteral("Pro-Q 3.component"), proQ,
                  QStringLiteral("com.fabfilter.ProQ3"));
    // A second rescan after the AU is reinstalled at the quarantined record's original path.
    runScan(*store, allFolders());
    merged = findProduct(store->plugins(), proQ);
    ASSERT_NE(merged, nullptr);
    // Still two records: the reinstalled AU adds no active record beside the quarantined one.
    ASSERT_EQ(merged->bundles->size(), 2u);
    EXPECT_EQ((*merged->bundles)[1], quarantinedAu);
}

TEST_F(StoreScanTest, aBundlePutBackFromTheTrashByHandIsCountedOnce) {
    writeStandardTree();
    TrashedBundleRecord trashed;
    trashed.id = makeUuid();
    trashed.pluginName = QStringLiteral("EchoBoy");
    trashed.manufacturer = QStringLiteral("Soundtoys");
    trashed.format = QStringLiteral("VST3");
    trashed.originalPath = system(vst3Folder) + QStringLiteral("/EchoBoy.vst3");
    trashed.trashPath = home + QStringLiteral("/.local/share/Trash/files/EchoBoy.vst3");
    trashed.operationDate = Timestamp{100};
    // A second record that is never put back, showing that only the matching record is marked.
    TrashedBundleRecord elsewhere = trashed;
    elsewhere.id = makeUuid();
    elsewhere.pluginName = QStringLiteral("Little Plate");
    elsewhere.originalPath = system(vst3Folder) + QStringLiteral("/Little Plate.vst3");
    PersistedInventory state = stateWith({});
    state.trashedBundles = std::vector<TrashedBundleRecord>{trashed, elsewhere};
    writeState(state);
    const auto store = makeStore();
    // First scan: the record's original path is empty, so nothing counts as restored.
    runScan(*store, allFolders());
    // The bundle now appears at the record's original path, as if put back by hand.
    writeBundleAt(vst3Folder, QStringLiteral("EchoBoy.vst3"), QStringLiteral("EchoBoy"),
                  QStringLiteral("com.soundtoys.EchoBoy"));
    // A new clock value so the reconciled date can be traced to the next scan.
    clock = Timestamp{725990000};

    runScan(*store, allFolders());

    const QString summary = QStringLiteral("Rescan: 0 added, 0 missing, 1 manually restored.");
    // The bundle at the record's path counts as restored, not as added.
    EXPECT_EQ(store->lastReconciliation(), (ScanReconciliationSummary{0, 0, 1, false}));
    EXPECT_EQ(store->lastScanNotice(), summary);
    ASSERT_GE(store->history().size(), 3u);
    EXPECT_EQ(store->history()[1].detail, summary);
    // One externalRestore line per restored record, after the scan and reconciliation lines.
    EXPECT_EQ(store->history()[2].kind, HistoryKind::externalRestore);
    EXPECT_EQ(store->history()[2].plugin, QStringLiteral("EchoBoy"));
    EXPECT_EQ(store->history()[2].detail,
              QStringLiteral("Detected VST3 bundle restored outside Quorvane at ") + trashed.originalPath);
    // No format is attached to this line; the format appears only in its detail text.
    EXPECT_FALSE(store->history()[2].format);
    ASSERT_EQ(store->trashedBundles().size(), 2u);
    // Only the matching record is stamped with the current clock, and it stays in the list rather
    // than being removed.
    EXPECT_EQ(store->trashedBundles()[0].reconciledDate, Timestamp{725990000});
    EXPECT_FALSE(store->trashedBundles()[1].reconciledDate);
    EXPECT_EQ(storedState().trashedBundles, store->trashedBundles());

    // A further scan with no change: the stamped record is not counted again and only a scan line
    // is added.
    const std::size_t lines = store->history().size();
    runScan(*store, allFolders());
    EXPECT_EQ(store->lastReconciliation(), (ScanReconciliationSummary{0, 0, 0, false}));
    EXPECT_EQ(store->history().size(), lines + 1);
}

// A bundle at a Trash record's original place counts as put back by hand only once the record's own
// copy has left the Trash: a newer version installed there leaves the older one recoverable.
TEST_F(StoreScanTest, aNewerBundleAtTheOriginalPlaceLeavesARecordWhoseCopyIsStillInTheTrash) {
    const TrashedBundleRecord trashed = writeTreeWithDecapitatorTrashed();
    // Creating the Trash copy keeps the record recoverable, so the bundle at its original place is
    // not counted as put back.
    ASSERT_TRUE(QDir().mkpath(trashed.trashPath));
    const auto store = makeStore();

    runScan(*store, allFolders());
    // Checks the records against disk after the scan; waitForIdle lets that finish before the
    // checks.
    store->verifyTrashRecords();
    store->waitForIdle();

    EXPECT_EQ(store->lastReconciliation()->manuallyRestoredBundles, 0);
    EXPECT_EQ(store->trashedBundles(), std::vector<TrashedBundleRecord>{trashed});
    ASSERT_EQ(store->trashRecoveryEntries().size(), 1u);
    // The record's original place holds another bundle, so its recovery entry reports the
    // destination as occupied.
    EXPECT_EQ(store->trashRecoveryEntries()[0].state, TrashRecoveryState::destinationOccupied);
    EXPECT_EQ(std::ranges::count(store->history(), HistoryKind::externalRestore, &HistoryItem::kind), 0);
}

TEST_F(StoreScanTest, aFirstScanReportsNoCountsButStillReportsManualRestores) {
    // No stored products and no last scan date, so this is a first scan; the record's original
    // path holds a live bundle and its Trash copy was never created.
    writeTreeWithDecapitatorTrashed();
    const auto store = makeStore();

    runScan(*store, allFolders());

    // Added and missing stay 0 on a first scan, but the restore is still counted.
    EXPECT_EQ(store->lastReconciliation(), (ScanReconciliationSummary{0, 0, 1, false}));
    EXPECT_EQ(store->lastScanNotice(), QStringLiteral("Rescan: 0 added, 0 missing, 1 manually restored."));
    // Two lines: the scan and the externalRestore; no reconciliation line is added although the
    // notice carries counts.
    ASSERT_EQ(store->history().size(), 2u);
    EXPECT_EQ(store->history()[0].kind, HistoryKind::scan);
    EXPECT_EQ(store->history()[1].kind, HistoryKind::externalRestore);
}

TEST_F(StoreScanTest, anUnreadableFolderDefersTheMissingCheckButStillCountsAdditions) {
    writeStandardTree();
    const auto store = makeStore();
    runScan(*store, allFolders());
    // Removing the AU would count as missing if the check ran.
    ASSERT_TRUE(QDir(proQAu).removeRecursively());
    writeBundleAt(componentsFolder, QStringLiteral("EchoBoy.component"), QStringLiteral("EchoBoy"),
                  QStringLiteral("com.soundtoys.EchoBoy"));
    // The unreadable VST3 folder hides bundles the baseline had, so the missing check is put off
    // for the whole scan.
    unreadable.insert(system(vst3Folder));

    runScan(*store, allFolders());

    const QString summary = QStringLiteral("Rescan: 1 added, missing-bundle check deferred because some "
                                           "folders were unreadable, 0 manually restored.");
    EXPECT_EQ(store->inaccessibleLocations(), QStringList{system(vst3Folder)});
    // 1 added for the new component; missing stays 0 although the AU was removed, and the flag
    // records the deferral.
    EXPECT_EQ(store->lastReconciliation(), (ScanReconciliationSummary{1, 0, 0, true}));
    EXPECT_EQ(store->lastScanNotice(), summary);
    // [1] is the reconciliation line, under this scan's line at [0].
    EXPECT_EQ(store->history()[1].detail, summary);
}

TEST_F(StoreScanTest, protectionSurvivesByBundleKeyAndByProductKey) {
    writeStandardTree();
    // The stored product protects only its VST3 record; the scan must carry that flag onto the
    // matching scanned bundle.
    const Plugin storedProQ = product(
        proQ, fabFilter,
        {activeRecord(QStringLiteral("AU"), proQAu), activeRecord(QStringLiteral("VST3"), proQVst3, true)});
    PersistedInventory state = stateWith({storedProQ});
    // A lowercase manufacturer|name key matching the standard tree's other product, which has no
    // stored record at all.
    state.protectedKeys = {QStringLiteral("soundtoys|decapitator")};
    writeState(state);
    const auto store = makeStore();

    runScan(*store, allFolders());

    const Plugin* scannedProQ = findProduct(store->plugins(), proQ);
    ASSERT_NE(scannedProQ, nullptr);
    ASSERT_TRUE(scannedProQ->bundles);
    // Each scanned record takes the flag of the stored record with the same bundle key: VST3
    // protected, AU not.
    for (const PluginBundleRecord& record : *scannedProQ->bundles)
        EXPECT_EQ(record.isProtected, record.format == QStringLiteral("VST3")) << record.format.toStdString();
    // One protected bundle out of two makes the product protected but only partially.
    EXPECT_TRUE(scannedProQ->isProtected);
    EXPECT_EQ(scannedProQ->status, PluginStatus::partiallyProtected);

    const Plugin* scannedDecapitator = findProduct(store->plugins(), QStringLiteral("Decapitator"));
    ASSERT_NE(scannedDecapitator, nullptr);
    // The product key protects every bundle of the product, giving the fully protected status.
    EXPECT_TRUE(scannedDecapitator->isProtected);
    for (const PluginBundleRecord& record : scannedDecapitator->bundleRecords())
        EXPECT_TRUE(record.isProtected);
    EXPECT_EQ(scannedDecapitator->status, PluginStatus::protected_);
}

// The bundle key folds case; this disk does not. A scanned bundle takes the protection of the
// record at its own path, and a protected key speaks for it only when no record is at its path
// (the vendor renamed it in another case).
TEST_F(StoreScanTest, aCaseTwinTakesTheProtectionOfItsOwnRecord) {
    // Another product's bundle whose file name differs only in case from the quarantined record's
    // original path.
    const QString twin = writeBundleAt(vst3Folder, QStringLiteral("pro-q 3.vst3"), QStringLiteral("Heron"),
                                       QStringLiteral("com.orsolind.Heron"));
    decapitator = writeBundleAt(vst3Folder, QStringLiteral("Decapitator.vst3"), QStringLiteral("Decapitator"),
                                QStringLiteral("com.soundtoys.Decapitator"));
    PluginBundleRecord quarantined = quarantinedRecord(
        QStringLiteral("VST3"), system(vst3Folder) + QStringLiteral("/Pro-Q 3.vst3"),
        quarantineFolder(QStringLiteral("OP")) + QStringLiteral("/Pro-Q 3.vst3"), QStringLiteral("OP"));
    quarantined.isProtected = true;
    // The twin's own record is unprotected at its exact path; the third product's protected record
    // sits at a path differing only in case from the scanned bundle.
    writeState(
        stateWith({product(proQ, fabFilter, {quarantined}),
                   product(QStringLiteral("Heron"), QStringLiteral("Orsolind"),
                           {activeRecord(QStringLiteral("VST3"), twin)}),
                   product(QStringLiteral("Decapitator"), QStringLiteral("Soundtoys"),
                           {activeRecord(QStringLiteral("VST3"),
                                         system(vst3Folder) + QStringLiteral("/DECAPITATOR.vst3"), true)})}));
    const auto store = makeStore();

    runScan(*store, allFolders());

    // Returns the flag of the first record found at exactly this path, or empty when no record has
    // it.
    const auto lockAt = [&](const QString& path) {
        for (const Plugin& plugin : store->plugins())
            for (const PluginBundleRecord& record : plugin.bundleRecords())
                if (record.path == path)
                    return std::optional<bool>(record.isProtected);
        return std::optional<bool>();
    };
    // The twin keeps its own record's false even though the protected quarantined record's path
    // folds to the same key.
    EXPECT_EQ(lockAt(twin), false);
    // No record sits at the scanned path exactly, so the protected record at the differently cased
    // path speaks for it.
    EXPECT_EQ(lockAt(decapitator), true);
}

// A quarantined record's lock speaks for its copy in quarantine: another product's bundle installed
// at its original place takes the lock of its own record, and the quarantined one keeps its own.
TEST_F(StoreScanTest, aQuarantinedLockDoesNotLockAnotherBundleAtItsOriginalPlace) {
    // Another product's bundle written at exactly the quarantined record's original path.
    const QString place = writeBundleAt(vst3Folder, QStringLiteral("Pro-Q 3.vst3"), QStringLiteral("Heron"),
                                        QStringLiteral("com.orsolind.Heron"));
    PluginBundleRecord quarantined = quarantinedRecord(
        QStringLiteral("VST3"), place,
        quarantineFolder(QStringLiteral("OP")) + QStringLiteral("/Pro-Q 3.vst3"), QStringLiteral("OP"));
    quarantined.isProtected = true;
    writeState(stateWith(
        {product(proQ, fabFilter, {quarantined}), product(QStringLiteral("Heron"), QStringLiteral("Orsolind"),
                                                          {activeRecord(QStringLiteral("VST3"), place)})}));
    const auto store = makeStore();

    runScan(*store, allFolders());

    qsizetype records = 0;
    for (const Plugin& plugin : store->plugins())
        for (const PluginBundleRecord& record : plugin.bundleRecords()) {
            // Only the quarantined record is protected; the live bundle at its original place
            // keeps its own record's unprotected flag.
            EXPECT_EQ(record.isProtected, record.isQuarantined()) << plugin.name.toStdString();
            ++records;
        }
    // Exactly two records: the quarantined one and the scanned one, with no duplicate from the
    // shared path.
    EXPECT_EQ(records, 2);
}

TEST_F(StoreScanTest, shellProductsAreAlwaysProtectedAndTheirKeysKept) {
    // The registry supplies one component and the disk one shell bundle, giving the two products
    // checked below.
    registry = std::make_shared<FakeAudioUnitRegistry>(std::vector<AudioUnitComponent>{
        {QStringLiteral("Waves"), QStringLiteral("Waves: SSL E-Channel Stereo"), QStringLiteral("14.0.0")}});
    writeBundleAt(vst3Folder, QStringLiteral("WaveShell1-VST3 14.0.vst3"),
                  QStringLiteral("WaveShell1-VST3 14.0"), QStringLiteral("com.waves.WaveShell1-VST3.14.0"));
    const auto store = makeStore();

    runScan(*store, allFolders());

    ASSERT_EQ(store->plugins().size(), 2u);
    for (const Plugin& plugin : store->plugins()) {
        EXPECT_TRUE(plugin.isMandatoryShell()) << plugin.name.toStdString();
        EXPECT_TRUE(plugin.isProtected) << plugin.name.toStdString();
        // Each shell's product key is added to the protected keys so it outlasts the scan.
        EXPECT_TRUE(store->protectedKeys().contains(productProtectionKey(plugin)))
            << plugin.name.toStdString();
    }
}

// A shell's key protects the products after it under the same key; a stored key protects every
// product under it, and the protected keys gain only the keys they lacked.
TEST_F(StoreScanTest, shellAndStoredKeysProtectTheProductsUnderThem) {
    Plugin shell = product(QStringLiteral("SSL"), QStringLiteral("Waves"),
                           {activeRecord(QStringLiteral("VST3"), QStringLiteral("/v/SSL.vst3"))});
    // This status marks the first product as the shell whose key reaches later products.
    shell.status = PluginStatus::hostedByShell;
    // Same key as the shell after case folding, and placed after it in the scan results.
    const Plugin sameKeyAfter =
        product(QStringLiteral("ssl"), QStringLiteral("waves"),
                {activeRecord(QStringLiteral("AU"), QStringLiteral("/c/ssl.component"))});
    const Plugin storedKey =
        product(QStringLiteral("Tape"), QStringLiteral("Zed"),
                {activeRecord(QStringLiteral("AU"), QStringLiteral("/c/Tape.component"))});
    const Plugin unprotected =
        product(QStringLiteral("Zip"), QStringLiteral("Zed"),
                {activeRecord(QStringLiteral("AU"), QStringLiteral("/c/Zip.component"))});
    PersistedInventory state = stateWith({});
    state.protectedKeys = {QStringLiteral("zed|tape")};
    writeState(state);
    // Returns these four products in this order without touching disk; the order matters because a
    // shell's key reaches only the products after it.
    scan = [&](const QList<QUrl>&, ScanControl&, const PluginScanner::ProgressCallback&) {
        return ScanSummary{{shell, storedKey, unprotected, sameKeyAfter}, {}, false};
    };
    const auto store = makeStore();

    runScan(*store, allFolders());

    QStringList protectedNames;
    for (const Plugin& plugin : store->plugins()) {
        if (plugin.isProtected)
            protectedNames.push_back(plugin.name);
    }
    // The shell, the stored-key product and the shell's case twin are protected; the other product
    // of the stored key's manufacturer is not.
    EXPECT_EQ(protectedNames,
              (QStringList{QStringLiteral("SSL"), QStringLiteral("Tape"), QStringLiteral("ssl")}));
    // Two keys: the stored one plus the shell's, which it lacked; the case twin adds no third key.
    EXPECT_EQ(store->protectedKeys().size(), 2u);
    EXPECT_TRUE(store->protectedKeys().contains(QStringLiteral("waves|ssl")));
}

// A protection change made while the scan runs is not undone by its completion.
TEST_F(StoreScanTest, aFormatProtectionChangedDuringTheScanSurvivesItsCompletion) {
    writeStandardTree();
    const auto store = makeStore();
    // The baseline scan saves state, and `rebuilt` reads it, so its products carry the stored
    // records the selections refer to.
    runScan(*store, allFolders());
    gateTheScanner();
    const auto rebuilt = makeStore();
    const Plugin before = *findProduct(rebuilt->plugins(), proQ);
    const Plugin decapitatorBefore = *findProduct(rebuilt->plugins(), QStringLiteral("Decapitator"));
    // Protected before the scan starts and unprotected while it runs, so completion must not bring
    // back the earlier value.
    ASSERT_TRUE(rebuilt->setFormatProtection(selectionOf(decapitatorBefore, QStringLiteral("VST3")), true));

    rebuilt->startScan(allFolders(), nullptr);
    ASSERT_TRUE(rebuilt->isScanning());
    ASSERT_TRUE(rebuilt->setFormatProtection(selectionOf(before, QStringLiteral("AU")), true));
    ASSERT_TRUE(rebuilt->setFormatProtection(selectionOf(decapitatorBefore, QStringLiteral("VST3")), false));
    // Changes are made while the scan is held; only now may it complete.
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rebuilt->isScanning(); }, 10000));
    rebuilt->waitForIdle();

    const Plugin* after = findProduct(rebuilt->plugins(), proQ);
    ASSERT_NE(after, nullptr);
    for (const PluginBundleRecord& record : after->bundleRecords())
        EXPECT_EQ(record.isProtected, record.format == QStringLiteral("AU")) << record.format.toStdString();
    EXPECT_EQ(after->status, PluginStatus::partiallyProtected);
    const Plugin* decapitatorAfter = findProduct(rebuilt->plugins(), QStringLiteral("Decapitator"));
    ASSERT_NE(decapitatorAfter, nullptr);
    EXPECT_FALSE(decapitatorAfter->isProtected);
    // The saved state also holds the changes made during the scan.
    EXPECT_EQ(storedState().plugins, rebuilt->plugins());
}

TEST_F(StoreScanTest, aSecondStartWhileScanningDoesNothing) {
    gateTheScanner();
    const auto store = makeStore();
    store->startScan(allFolders(), nullptr);
    // Kept to show that the second call leaves the running scan's control in place.
    const std::shared_ptr<ScanControl> control = store->scanControl();
    QSignalSpy noticeSpy(store.get(), &PluginInventoryStore::noticeChanged);

    store->startScan(allFolders(), nullptr);

    // The second start neither replaced the control nor posted a notice.
    EXPECT_EQ(store->scanControl(), control);
    EXPECT_EQ(noticeSpy.count(), 0);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 10000));
}

// Scans run on the store's one long-lived worker, not on threads started per scan.
TEST_F(StoreScanTest, everyScanWalksOnTheSameWorkerThread) {
    // Each thread that runs the scan function has its own flag and sets it once, so threadsSeen
    // counts distinct threads.
    static thread_local bool counted = false;
    std::atomic<int> threadsSeen = 0;
    scan = [&](const QList<QUrl>&, ScanControl&, const PluginScanner::ProgressCallback&) {
        if (!std::exchange(counted, true))
            ++threadsSeen;
        return ScanSummary{};
    };
    const auto store = makeStore();
    for (int run = 0; run < 3; ++run)
        runScan(*store, allFolders());
    // Three scans, one thread.
    EXPECT_EQ(threadsSeen.load(), 1);
}

TEST_F(StoreScanTest, aPendingJournalBlocksTheScan) {
    // Both ends of the journal's move exist: a mixed disk keeps the journal pending.
    const QString operation = uuidText(makeUuid());
    const QString source = writeBundleAt(vst3Folder, QStringLiteral("A.vst3"), QStringLiteral("A"),
                                         QStringLiteral("com.example.A"));
    // The move's destination, written under the literal quarantine root with the same operation
    // id.
    const QString destination =
        writeBundleAt(PathPolicy::literalQuarantineRoot() + u'/' + operation, QStringLiteral("A.vst3"),
                      QStringLiteral("A"), QStringLiteral("com.example.A"));
    PersistedInventory state = stateWith({});
    // One pending privileged quarantine move whose source and destination both exist on disk.
    state.pendingPrivilegedQuarantine =
        PrivilegedQuarantineRequest{uuidText(makeUuid()), {{source, destination, operation}}};
    writeState(state);
    const auto store = makeStore();
    ASSERT_TRUE(store->journals().pending<PrivilegedKind::quarantine>());

    store->startScan(allFolders(), nullptr);

    // Refused before starting: no scan runs and no control is created.
    EXPECT_FALSE(store->isScanning());
    EXPECT_FALSE(store->scanControl());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Scan Blocked"));
    EXPECT_EQ(
        store->notice()->message,
        QStringLiteral("A privileged plugin transaction still needs reconciliation. Do not rescan until that "
                       "transaction is resolved."));
    // The operation error carries the same text as the notice.
    EXPECT_EQ(store->lastOperationError(), store->notice()->message);
}

TEST_F(StoreScanTest, aCanceledScanKeepsTheInventoryAndStillSaves) {
    writeStandardTree();
    gateTheScanner();
    PersistedInventory state =
        stateWith({product(proQ, fabFilter, {activeRecord(QStringLiteral("VST3"), proQVst3)})});
    // A previous scan date, so the cancel can be shown to keep it.
    state.lastScanDate = Timestamp{42};
    writeState(state);
    const auto store = makeStore();
    const std::vector<Plugin> before = store->plugins().toVector();
    const InventoryRevisionToken revision = store->inventoryRevision();

    store->startScan(allFolders(), nullptr);
    // Cancels while the gated scan waits; the wait then gives up and the scan returns its canceled
    // summary.
    store->scanControl()->requestCancellation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 10000));
    store->waitForIdle();

    EXPECT_EQ(store->plugins(), before);
    EXPECT_EQ(store->lastScanDate(), Timestamp{42});
    EXPECT_FALSE(store->lastReconciliation());
    EXPECT_FALSE(store->scanControl());
    EXPECT_EQ(store->lastScanNotice(),
              QStringLiteral("Scan canceled. The previous inventory was kept unchanged."));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Scan Canceled"));
    EXPECT_EQ(store->notice()->message, QStringLiteral("The previous inventory remains unchanged."));
    EXPECT_EQ(store->notice()->style, NoticeStyle::warning);
    // The single history line is the cancel's; no scan line is added.
    ASSERT_EQ(store->history().size(), 1u);
    EXPECT_EQ(store->history()[0].kind, HistoryKind::scanCanceled);
    EXPECT_EQ(store->history()[0].plugin, QStringLiteral("All Plugins"));
    EXPECT_EQ(store->history()[0].detail,
              QStringLiteral("Scan canceled; the previous inventory was kept unchanged"));
    // One save: the cancel's history line is still written.
    EXPECT_EQ(writeAttempts, 1);
    // The revision still moves, because the history changed.
    EXPECT_NE(store->inventoryRevision(), revision);
    EXPECT_EQ(storedState().history, store->history());
}

TEST_F(StoreScanTest, progressIsShownOnlyWhileItsOwnScanRuns) {
    // Kept so the test can call a scan's callback after that scan ended or was superseded.
    PluginScanner::ProgressCallback firstScanProgress;
    PluginScanner::ProgressCallback currentProgress;
    // The callbacks are stored on the worker and read here, so both sides take this mutex.
    std::mutex callbacks;
    scan = [&](const QList<QUrl>&, ScanControl& control, const PluginScanner::ProgressCallback& progress) {
        {
            const std::lock_guard guard(callbacks);
            if (!firstScanProgress)
                firstScanProgress = progress;
            currentProgress = progress;
        }
        // Reports once before waiting, so the test can see this progress while the scan is held.
        progress(
            ScanProgress{QStringLiteral("VST3"), QStringLiteral("/Library/Audio/Plug-Ins/VST3"), 0, 10, 0});
        if (!gate.wait(control))
            return ScanSummary{{}, {}, true};
        return ScanSummary{};
    };
    const auto store = makeStore();
    const ScanProgress first{QStringLiteral("VST3"), QStringLiteral("/Library/Audio/Plug-Ins/VST3"), 0, 10,
                             0};

    store->startScan(allFolders(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->scanProgress() == first; }, 10000));
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 10000));
    // Progress is cleared when its scan completes.
    EXPECT_FALSE(store->scanProgress());

    // Late: after its scan completed.
    firstScanProgress(ScanProgress{QStringLiteral("AU"), QStringLiteral("late"), 5, 10, 3});
    // Delivers the queued report so the check sees its effect, if any.
    drainQueuedCalls();
    // A report from a finished scan is dropped.
    EXPECT_FALSE(store->scanProgress());

    // Superseded: the first scan's report while a second scan runs.
    gate.close();
    store->startScan(allFolders(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->scanProgress() == first; }, 10000));
    firstScanProgress(ScanProgress{QStringLiteral("AU"), QStringLiteral("superseded"), 5, 10, 3});
    drainQueuedCalls();
    // The first scan's report is ignored while a second scan runs.
    EXPECT_EQ(store->scanProgress(), first);
    const ScanProgress own{QStringLiteral("CLAP"), QStringLiteral("own"), 9, 10, 4};
    {
        const std::lock_guard guard(callbacks);
        // The current scan's own callback still updates progress.
        currentProgress(own);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->scanProgress() == own; }, 10000));
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 10000));
}

TEST_F(StoreScanTest, aFailedSaveAfterTheScanReplacesTheNoticeAndKeepsTheMerge) {
    writeStandardTree();
    const auto store = makeStore();
    // Every save from here on fails.
    failSaves = true;

    runScan(*store, allFolders());

    EXPECT_EQ(store->plugins().size(), 2u);
    // The save failure replaces the scan's notice, while the merged inventory stays in memory.
    EXPECT_EQ(store->notice()->title, QStringLiteral("Local State Not Saved"));
    EXPECT_TRUE(store->lastStorageError());
    // The state file was never written.
    EXPECT_FALSE(QFile::exists(statePath()));
}

// A scan whose result would make the state file larger than the reader accepts is not kept, nor is
// its notice, whether it found a change or none.
TEST_F(StoreScanTest, aResultTooLargeToReadBackLeavesTheLastScanInPlace) {
    writeStandardTree();
    const auto store = makeStore();
    runScan(*store, allFolders());
    QFile file(statePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();
    // 16 bytes over the current file, so a scan that adds a history line or a product pushes the
    // file past the limit.
    stateFileLimit = stored.size() + 16;
    const PluginList plugins = store->plugins();
    const std::vector<HistoryItem> history = store->history();
    const auto scanned = store->lastScanDate();
    const auto reconciliation = store->lastReconciliation();

    const QString echoBoy = writeBundleAt(vst3Folder, QStringLiteral("EchoBoy.vst3"),
                                          QStringLiteral("EchoBoy"), QStringLiteral("com.soundtoys.EchoBoy"));
    // The first pass adds a bundle; the second removes it again, leaving no change against the
    // kept inventory, yet that scan too would add a history line.
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "a new bundle" : "no change");
        if (!found) {
            ASSERT_TRUE(QDir(echoBoy).removeRecursively());
        }
        runScan(*store, allFolders());
        EXPECT_EQ(store->plugins(), plugins);
        EXPECT_EQ(store->history(), history);
        EXPECT_EQ(store->lastScanDate(), scanned);
        EXPECT_EQ(store->lastReconciliation(), reconciliation);
        // The scan's notice is dropped with its result.
        EXPECT_EQ(store->lastScanNotice(), std::nullopt);
        EXPECT_EQ(store->notice()->title, QStringLiteral("Local State Not Saved"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file on disk is byte-for-byte the one from the baseline scan.
        EXPECT_EQ(file.readAll(), stored);
        file.close();
    }
}

TEST_F(StoreScanTest, aStoreDestroyedDuringItsScanStopsTheScanAndDropsTheResult) {
    gateTheScanner();
    auto store = makeStore();
    store->startScan(allFolders(), nullptr);
    ASSERT_TRUE(store->isScanning());

    // The store is destroyed while its scan waits at the gate; drainQueuedCalls then delivers
    // anything queued.
    store.reset();
    drainQueuedCalls();

    // No save follows the destroyed store's scan.
    EXPECT_EQ(writeAttempts, 0);
}

// Exact permanent-quarantine replacements: reinstalled copies in the user's folder of products
// whose older copies sit in quarantine.
class PermanentQuarantineAfterScanTest : public StoreScanTest {
protected:
    void SetUp() override {
        StoreScanTest::SetUp();
        std::vector<Plugin> stored;
        std::vector<Plugin> scanned;
        // 300 products, so a first privileged chunk of 256 leaves 44 for later; names pad to three
        // digits so text order matches number order.
        for (int i = 0; i < 300; ++i) {
            const QString name = QStringLiteral("Plug %1").arg(i, 3, 10, QLatin1Char('0'));
            const QString file = name + QStringLiteral(".vst3");
            const QString operation = uuidText(makeUuid());
            // The stored copy is quarantined from the system VST3 folder.
            stored.push_back(
                product(name, QStringLiteral("Acme"),
                        {quarantinedRecord(QStringLiteral("VST3"), system(vst3Folder) + u'/' + file,
                                           quarantineFolder(operation) + u'/' + file, operation)}));
            // The scanned copy is an active bundle of the same name and manufacturer in the user's
            // own VST3 folder.
            scanned.push_back(
                product(name, QStringLiteral("Acme"),
                        {activeRecord(QStringLiteral("VST3"),
                                      home + QStringLiteral("/Library/Audio/Plug-Ins/VST3/") + file)}));
        }
        PersistedInventory state = stateWith(stored);
        state.lastScanDate = Timestamp{1};
        state.permanentQuarantineRules =
            std::vector<PermanentQuarantineRule>{{QStringLiteral("ACME "), Timestamp{2}}};
        writeState(state);
        // Captures the list by value, so the function can outlive SetUp's locals.
        scan = [scanned](const QList<QUrl>&, ScanControl&, const PluginScanner::ProgressCallback&) {
            return ScanSummary{scanned, {}, false};
        };
    }
};

TEST_F(PermanentQuarantineAfterScanTest, aReadyHelperGetsTheFirst256AndTheRestForLater) {
    const auto store = makeStore();
    for (const Plugin& plugin : store->plugins())
        QDir().mkpath(*plugin.bundleRecords().front().quarantinePath);
    // The first chunk's first phase is answered as failed safely, which ends the run.
    FakePrivilegedSender ready;
    ready.failCall = 1;

    runScan(*store, allFolders(), &ready);
    store->waitForIdle();

    // One request: the failed first phase stops the run before later chunks are sent.
    ASSERT_EQ(ready.trashRequests.size(), 1u);
    const std::vector<PrivilegedTrashItem>& items = ready.trashRequests[0].items;
    // The chunk is capped at 256 items, taken in name order from the first to the 256th product.
    ASSERT_EQ(items.size(), 256u);
    EXPECT_TRUE(items.front().sourcePath.endsWith(QStringLiteral("/Plug 000.vst3")));
    EXPECT_TRUE(items.back().sourcePath.endsWith(QStringLiteral("/Plug 255.vst3")));
    EXPECT_EQ(
        store->lastScanNotice(),
        QStringLiteral("Permanent Quarantine stopped: the retired quarantine copy could not be verified in "
                       "Finder Trash. The reinstalled bundle remains active."));
}

// Also a QObject, so the store can observe this sender's destruction during a scan.
class ObjectReadiness : public QObject, public FakePrivilegedSender {};

TEST_F(PermanentQuarantineAfterScanTest, withoutAReadyHelperOnlyTheScanNoticeReportsTheCount) {
    const QString unavailable = QStringLiteral("Scan complete. 300 exact permanent-quarantine replacements "
                                               "found, but Plugin Management was unavailable; no "
                                               "files were moved.");
    FakePrivilegedSender notReady;
    notReady.ready = false;
    // A sender that reports not ready, and no sender at all.
    for (PrivilegedRequestSender* service :
         {static_cast<PrivilegedRequestSender*>(&notReady), static_cast<PrivilegedRequestSender*>(nullptr)}) {
        const auto store = makeStore();
        const int writesBefore = writeAttempts;
        runScan(*store, allFolders(), service);
        // The sender that is not ready is never called.
        EXPECT_EQ(notReady.calls, 0);
        EXPECT_EQ(store->lastScanNotice(), unavailable);
        EXPECT_EQ(store->notice()->title, QStringLiteral("Scan Complete"));
        // The scan's save and the run's; the second may take the first's place while it waits.
        EXPECT_GE(writeAttempts, writesBefore + 1);
        EXPECT_LE(writeAttempts, writesBefore + 2);
        // The scan's result is saved although no files were moved.
        EXPECT_EQ(storedState().plugins, store->plugins());
    }

    // A service destroyed while the scan ran counts as absent.
    ScanGate wait;
    // The SetUp scan function, called after the gate, so the same 300 replacements are reported.
    const StoreEnvironment::ScanFunction immediate = scan;
    scan = [&](const QList<QUrl>& folders, ScanControl& control,
               const PluginScanner::ProgressCallback& progress) {
        wait.wait(control);
        return immediate(folders, control, progress);
    };
    const auto store = makeStore();
    auto service = std::make_unique<ObjectReadiness>();
    store->startScan(allFolders(), service.get());
    // Destroyed while the scan is held, before it can be used.
    service.reset();
    wait.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 10000));
    // The destroyed service gets the same notice as a missing or unready one.
    EXPECT_EQ(store->lastScanNotice(), unavailable);
}

} // namespace
} // namespace quorvane::testing
