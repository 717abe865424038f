/*
 * Tests of the Inventory view-model, each built through InventoryFixture::openScreen, which writes
 * a state file, opens the store, the helper service and folder access, then the model over them. A
 * test then drives the model and reads back its header, cards, message bars, filters, selection,
 * batch rules and signals. Store writes happen off the calling thread and replies or scan reports
 * arrive as queued events, so tests call store->waitForIdle(), drainEvents() or QTest::qWaitFor
 * before they check. The quarantine tests answer the helper's request themselves, through the fake
 * connection, and check what the real store commits. The CSV tests call inventoryCsvRow and
 * inventoryCsvDocument directly, and then through exportCSV.
 */
#include "InventoryTestSupport.h"
#include "Store/TransactionJournals.h"
#include "Views/Kit/Palette.h"
#include "Views/Screens/Inventory/InventoryCsv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

using namespace Qt::StringLiterals;
using Filter = InventoryViewModel::Filter;
using Area = InventoryViewModel::ScanStatusArea;

// Adds nothing to the fixture, so every TEST_F below must call openScreen (or openModel after
// making a store) before it uses `model`.
class InventoryViewModelTest : public InventoryFixture {};

// Six products, one of them quarantined, so five are active. Only "Two" has more than one format.
// The Apple Silicon card counts "Two" (Universal) and "Native", which makes 2. "Lower" is left out
// because its lowercase "universal" does not match exactly; a case-blind match would give 3.
TEST_F(InventoryViewModelTest, CardsCountActiveProductsByExactArchitecture) {
    // Its one bundle is also moved under operation "OP", so this product is out of the active
    // inventory and its Apple Silicon architecture counts on no card.
    Plugin quarantined = listed(QStringLiteral("Gone"), QStringLiteral("Orsolind"), {QStringLiteral("AU")},
                                QStringLiteral("Apple Silicon"), PluginStatus::quarantined);
    (*quarantined.bundles)[0] = quarantinedUnderOperation((*quarantined.bundles)[0], QStringLiteral("OP"));
    // notRegistered makes openScreen skip the helper's status reply, so the helper-blocking text
    // below appears.
    openScreen(
        {listed(QStringLiteral("Two"), QStringLiteral("A"), {QStringLiteral("AU"), QStringLiteral("VST3")}),
         listed(QStringLiteral("Native"), QStringLiteral("A"), {QStringLiteral("VST3")},
                QStringLiteral("Apple Silicon")),
         listed(QStringLiteral("Old"), QStringLiteral("B"), {QStringLiteral("AU")}, QStringLiteral("Intel")),
         listed(QStringLiteral("Odd"), QStringLiteral("B"), {QStringLiteral("AU")},
                QStringLiteral("Unknown")),
         listed(QStringLiteral("Lower"), QStringLiteral("B"), {QStringLiteral("AU")},
                QStringLiteral("universal")),
         quarantined},
        ServiceRegistrationStatus::notRegistered);
    // The cards come in this order: products, multiple formats, Apple Silicon, needs review. Each
    // has an icon name, title, value, caption and colour, and the whole struct is compared.
    const std::vector<InventoryViewModel::Metric> expected{
        {QStringLiteral("externaldrive"), QStringLiteral("Plugin Products"), QStringLiteral("5"),
         QStringLiteral("Active inventory"), Palette::accent()},
        {QStringLiteral("doc.on.doc"), QStringLiteral("Multiple Formats"), QStringLiteral("1"),
         QStringLiteral("More than one format"), Palette::amber()},
        {QStringLiteral("cpu"), QStringLiteral("Apple Silicon"), QStringLiteral("2"),
         QStringLiteral("Native or Universal"), Palette::green()},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("Needs Review"), QStringLiteral("2"),
         QStringLiteral("Informational notes"), Palette::amber()},
    };
    EXPECT_EQ(model->metrics(), expected);
    // Before the first scan; the helper is not enabled, which blocks only quarantine.
    EXPECT_EQ(model->header().subtitle,
              QStringLiteral("Sample inventory — run a read-only scan to inspect this Mac."));
    // No last scan date is set in this state, so there is nothing to export yet, while scanning
    // stays allowed.
    EXPECT_FALSE(model->header().canExport);
    EXPECT_TRUE(model->header().canScan);
    EXPECT_EQ(model->header().folderLabel, std::nullopt);
    EXPECT_EQ(
        model->helperBlockingText(),
        QStringLiteral("Enable Plugin Management before moving system plugin bundles. Scanning, search, "
                       "export, and protection remain available."));
    // No inaccessible locations and no running scan, so no status area is shown.
    EXPECT_EQ(model->scanStatus().area, Area::none);
}

TEST_F(InventoryViewModelTest, AfterAScanTheSubtitleDatesItAndUnreadableFoldersShow) {
    // The adjust callback edits the state before openScreen writes it to disk, so the store opens
    // with a scan date and an unreadable folder already recorded.
    openScreen({}, ServiceRegistrationStatus::enabled, [](PersistedInventory& state) {
        state.lastScanDate = Timestamp{725900645};
        state.inaccessibleLocations = QStringList{QStringLiteral("/Library/Audio/Plug-Ins/VST3/Vendor")};
    });
    // Only the fixed start and end of the subtitle are checked; the date between them is formatted
    // text.
    EXPECT_TRUE(model->header().subtitle.startsWith(QStringLiteral("Read-only scan completed ")));
    EXPECT_TRUE(model->header().subtitle.endsWith(u'.'));
    // With a last scan date, export is allowed; with the helper enabled, there is no blocking
    // text.
    EXPECT_TRUE(model->header().canExport);
    EXPECT_EQ(model->helperBlockingText(), std::nullopt);
    // A recorded inaccessible location with no scan running gives the limited-access panel.
    EXPECT_EQ(model->scanStatus().area, Area::limitedAccess);

    // The recorder catches the folders the model asks to open, so nothing is opened for real.
    const InstalledFolderRecorder files;
    // Opens the parent of the path given: ".../VST3/Vendor" becomes ".../VST3".
    model->openParentFolder(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Vendor"));
    EXPECT_EQ(files->opened, QStringList{QStringLiteral("/Library/Audio/Plug-Ins/VST3")});
}

TEST_F(InventoryViewModelTest, ScanStatusFollowsTheRunningScanAndCancelSetsTheFlag) {
    // Declared before openScreen so that it outlives the store whose scan function points at it.
    ScanHold hold;
    // One report, whose last field, 7, becomes the "7 bundles found" text below. After it the scan
    // waits until released or cancelled.
    scan = hold.function(
        ScanProgress{QStringLiteral("VST3"), QStringLiteral("/Library/Audio/Plug-Ins/VST3"), 0, 0, 7});
    openScreen({}, ServiceRegistrationStatus::enabled, [](PersistedInventory& state) {
        state.inaccessibleLocations = QStringList{QStringLiteral("/x/y")};
    });
    // A cancel with no scan running must leave the scan started next unaffected; the checks below
    // show that scan still running.
    model->cancelScan(); // nothing runs: nothing to cancel
    // The held scan runs off the main thread. Otherwise its wait loop would block this test, and
    // the cancel below could never reach it.
    model->scanPlugins();
    EXPECT_TRUE(model->header().isScanning);
    EXPECT_FALSE(model->header().canExport);
    // The running scan hides the limited-access panel; its first report replaces the preparing bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->scanStatus().area == Area::progress; }, 5000));
    EXPECT_EQ(model->scanStatus().progressTitle, QStringLiteral("Scanning VST3 plugins…"));
    EXPECT_EQ(model->scanStatus().progressCount, QStringLiteral("7 bundles found"));
    // The total of 1 comes from the report, not from how many folders were scanned.
    EXPECT_EQ(model->scanStatus().progressTotal, 1);
    // Sets the control's cancellation flag. The hold polls it every 5 ms and returns a summary
    // with wasCancelled set.
    model->cancelScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->header().isScanning; }, 5000));
    // The only bar is the cancel note, shown in the accent colour rather than as a warning.
    EXPECT_EQ(model->messageBars(),
              (std::vector<InventoryViewModel::MessageBar>{
                  {QStringLiteral("Scan canceled. The previous inventory was kept unchanged."),
                   Palette::accent()}}));
}

// A burst of reports reaches the status area a few times, the last report last.
TEST_F(InventoryViewModelTest, ScanProgressIsShownAtMostOncePerIntervalAndTheLatestLast) {
    // Two hundred reports, found = 10, 20, … 2000, all sent back to back with no pause between
    // them.
    ScanHold hold;
    std::vector<ScanProgress> reports;
    for (int found = 10; found <= 2000; found += 10)
        reports.push_back(ScanProgress{u"VST3"_s, u"/Library/Audio/Plug-Ins/VST3"_s, 0, 1, found});
    scan = hold.function(reports);
    openScreen({});
    QStringList shown;
    // With the model as context, the lambda runs on each scanStatusChanged and records the count
    // text shown at that moment.
    QObject::connect(model.get(), &InventoryViewModel::scanStatusChanged, model.get(),
                     [&] { shown.append(model->scanStatus().progressCount); });
    model->scanPlugins();
    // The final report must be the last one shown; coalescing may drop reports in between but
    // never the latest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.endsWith(u"2000 bundles found"_s); }, 5000));
    // Fewer than 20 emissions for 200 reports shows the updates are coalesced rather than passed
    // on one by one.
    EXPECT_LT(shown.size(), 20);
    // Without the release, the held scan would keep waiting and isScanning would never clear.
    hold.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->header().isScanning; }, 5000));
}

// Three sources of bars are checked in their fixed order: storage, then folder authorization, then
// the last operation error.
TEST_F(InventoryViewModelTest, MessageBarsComeInTheirOrderWithTheirPrefixes) {
    const Plugin synth = this->synth();
    openScreen({synth});
    // Makes the store's saves fail, so the protection change below leaves a storage error.
    failSaves = true;
    store->setProtection(synth, true);
    // The save runs asynchronously; the error is only set once the store is idle.
    store->waitForIdle();
    ASSERT_TRUE(store->lastStorageError().has_value());
    folderAccess->setLastError(QStringLiteral("No access."));
    // An operation error shows as its message alone; the "Blocked" title does not appear in the
    // bar.
    store->reportOperationError(QStringLiteral("Blocked"), QStringLiteral("Refused here."));
    EXPECT_EQ(model->messageBars(),
              (std::vector<InventoryViewModel::MessageBar>{
                  {QStringLiteral("Quorvane could not save its local inventory state: ") +
                       *store->lastStorageError(),
                   Palette::amber()},
                  {QStringLiteral("Folder authorization failed: No access."), Palette::amber()},
                  {QStringLiteral("Refused here."), Palette::amber()}}));

    // A state file that cannot be read was never written to: the bar says it was a read.
    model.reset();
    store->waitForIdle();
    store.reset();
    {
        QFile file(statePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A truncated JSON document, which the next store cannot read.
        file.write("{\"schemaVersion\": ");
    }
    store = std::make_unique<PluginInventoryStore>(isolatedEnvironment());
    // An unreadable state file blocks file actions, and the bar's prefix says "read" instead of
    // "save".
    ASSERT_TRUE(store->fileActionsBlockedByStorage());
    // Reuses the same folderAccess, so its "No access." error is still shown. The operation error
    // belonged to the old store and is gone.
    openModel();
    EXPECT_EQ(model->messageBars(),
              (std::vector<InventoryViewModel::MessageBar>{
                  {QStringLiteral("Quorvane could not read its local inventory state: ") +
                       *store->lastStorageError(),
                   Palette::amber()},
                  {QStringLiteral("Folder authorization failed: No access."), Palette::amber()}}));

    // A read-only data folder was neither misread nor failed to save: its own sentence stands.
    model.reset();
    store.reset();
    // No state file and a data folder reported read-only: the store's error comes from the folder
    // check, not from reading or saving.
    QFile::remove(statePath());
    StoreEnvironment readOnly = isolatedEnvironment();
    readOnly.isReadOnlyFolder = [](const QString&) { return true; };
    store = std::make_unique<PluginInventoryStore>(readOnly);
    openModel();
    ASSERT_TRUE(store->lastStorageError().has_value());
    // Only the first bar is checked: the store's own sentence, with neither prefix.
    EXPECT_EQ(model->messageBars().front(),
              (InventoryViewModel::MessageBar{*store->lastStorageError(), Palette::amber()}));
}

TEST_F(InventoryViewModelTest, TheFolderLabelNamesOneFolderAndCountsSeveral) {
    openScreen({});
    // Zero folders give no label, one folder gives its path, and more give a count.
    const struct {
        QStringList folders;
        std::optional<QString> label;
    } cases[] = {
        {{}, std::nullopt},
        {{QStringLiteral("/Volumes/Studio/Plug-Ins")}, QStringLiteral("/Volumes/Studio/Plug-Ins")},
        {{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")},
         QStringLiteral("3 folders authorized")},
    };
    for (const auto& test : cases) {
        QList<QUrl> urls;
        for (const QString& folder : test.folders)
            urls << QUrl::fromLocalFile(folder);
        // Each call replaces the authorized set, so every case starts from its own folders only.
        folderAccess->setAuthorizedFolders(urls);
        EXPECT_EQ(model->header().folderLabel, test.label) << test.folders.join(u',').toStdString();
    }
}

// A scan reads only the standard locations within an authorised folder; choosing one says which
// it covers, or that it covers none.
TEST_F(InventoryViewModelTest, AuthorizingAFolderSaysWhichStandardLocationsItCovers) {
    openScreen({});
    // roots maps the standard path into the test's temporary root; elsewhere is a folder outside
    // every standard location.
    const QString plugIns = roots.path(QStringLiteral("/Library/Audio/Plug-Ins"));
    const QString vst3 = roots.path(QStringLiteral("/Library/Audio/Plug-Ins/VST3"));
    const QString elsewhere = tree.makeDirectory(QStringLiteral("Samples"));
    // mkpath also creates plugIns, since it is the parent of vst3.
    QDir().mkpath(vst3);
    const struct {
        QStringList chosen;
        QString message;
        NoticeStyle style;
    } cases[] = {
        {{vst3},
         QStringLiteral("Scans now look in the standard plugin locations within “%1”: %1 (VST3).").arg(vst3),
         NoticeStyle::success},
        {{elsewhere},
         QStringLiteral(
             "“%1” holds none of the standard plugin locations, so a scan finds nothing in it. Scans "
             "look only in the standard locations (such as Library/Audio/Plug-Ins/VST3) within the "
             "folders you authorize.")
             .arg(elsewhere),
         NoticeStyle::warning},
        // Already authorised: only the new one is told about.
        {{vst3, plugIns},
         QStringLiteral(
             "Scans now look in the standard plugin locations within “%1”: %1/Components (AU), %1/VST "
             "(VST2), %1/VST3 (VST3), %1/CLAP (CLAP).")
             .arg(plugIns),
         NoticeStyle::success},
    };
    // The cases run in order: the third relies on vst3 having been authorized by the first.
    for (const auto& test : cases) {
        QList<QUrl> urls;
        for (const QString& folder : test.chosen)
            urls << QUrl::fromLocalFile(folder);
        // chooseFolders returns this list as though the user had picked it.
        picker->answer = urls;
        model->authorizeFolders();
        ASSERT_TRUE(store->notice().has_value()) << test.chosen.join(u',').toStdString();
        EXPECT_EQ(store->notice()->title, QStringLiteral("Folder Authorized"));
        EXPECT_EQ(store->notice()->message, test.message);
        EXPECT_EQ(store->notice()->style, test.style);
        // Dismissing each notice means the cancelled panel at the end must show none of its own.
        store->dismissNotice(store->notice()->id);
    }
    // A cancelled panel says nothing.
    picker->answer.reset();
    model->authorizeFolders();
    EXPECT_FALSE(store->notice().has_value());
}

TEST_F(InventoryViewModelTest, FiltersMatchExactlyAndSearchNameOrManufacturerOnly) {
    const std::vector<Plugin> plugins{
        listed(QStringLiteral("Alpha Verb"), QStringLiteral("Orsolind"),
               {QStringLiteral("AU"), QStringLiteral("VST3")}),
        listed(QStringLiteral("Beta"), QStringLiteral("orsolind"), {QStringLiteral("VST3")},
               QStringLiteral("Intel")),
        listed(QStringLiteral("Gamma"), QStringLiteral("Fernhill Audio"), {QStringLiteral("CLAP")},
               QStringLiteral("Universal"), PluginStatus::partiallyProtected),
        listed(QStringLiteral("Delta"), QStringLiteral("Zed"), {QStringLiteral("AAX")},
               QStringLiteral("Universal"), PluginStatus::protected_),
    };
    // The format, manufacturer and status menus list "All" and then only the values present,
    // sorted.
    openScreen(plugins);
    EXPECT_EQ(model->filters().options(Filter::format),
              (QStringList{QStringLiteral("All"), QStringLiteral("AAX"), QStringLiteral("AU"),
                           QStringLiteral("CLAP"), QStringLiteral("VST3")}));
    // Sorting is case-sensitive and keeps case variants apart: "orsolind" follows "Zed" as a
    // separate option.
    EXPECT_EQ(model->filters().options(Filter::manufacturer),
              (QStringList{QStringLiteral("All"), QStringLiteral("Fernhill Audio"),
                           QStringLiteral("Orsolind"), QStringLiteral("Zed"), QStringLiteral("orsolind")}));
    // Only statuses held by some product appear, so there is no quarantined or hosted option here.
    EXPECT_EQ(model->filters().options(Filter::status),
              (QStringList{QStringLiteral("All"), QStringLiteral("OK"), QStringLiteral("Partially Protected"),
                           QStringLiteral("Protected")}));

    const struct {
        QString query;
        Filter filter;
        QString value;
        QStringList shown;
    } cases[] = {
        {QStringLiteral("ORSO"),
         Filter::format,
         QStringLiteral("All"),
         {QStringLiteral("Alpha Verb"), QStringLiteral("Beta")}},
        {QStringLiteral(" "),
         Filter::format,
         QStringLiteral("All"),
         {QStringLiteral("Alpha Verb"), QStringLiteral("Gamma")}},
        {QStringLiteral("1.0"), Filter::format, QStringLiteral("All"), {}},  // the version is not searched
        {QStringLiteral("vst3"), Filter::format, QStringLiteral("All"), {}}, // nor are the formats
        {QString(),
         Filter::format,
         QStringLiteral("VST3"),
         {QStringLiteral("Alpha Verb"), QStringLiteral("Beta")}},
        {QString(), Filter::format, QStringLiteral("vst3"), {}},
        {QString(), Filter::manufacturer, QStringLiteral("orsolind"), {QStringLiteral("Beta")}},
        {QString(), Filter::architecture, QStringLiteral("Intel"), {QStringLiteral("Beta")}},
        {QString(), Filter::status, QStringLiteral("Protected"), {QStringLiteral("Delta")}},
        {QString(), Filter::status, QStringLiteral("Partially Protected"), {QStringLiteral("Gamma")}},
        {QStringLiteral("a"),
         Filter::architecture,
         QStringLiteral("Universal"),
         {QStringLiteral("Alpha Verb"), QStringLiteral("Gamma"), QStringLiteral("Delta")}},
    };
    // Each case clears first, so only its own query and menu value apply.
    for (const auto& test : cases) {
        model->filters().clearFilters();
        model->filters().setQuery(test.query);
        model->filters().setFilter(test.filter, test.value);
        EXPECT_EQ(shownNames(), test.shown) << test.query.toStdString() << test.value.toStdString();
        EXPECT_EQ(model->filters().shownCountText(),
                  QStringLiteral("%1 of 4 active plugins shown").arg(test.shown.size()));
        // Every case sets either a query or a menu value other than "All", so each counts as an
        // active filter.
        EXPECT_TRUE(model->filters().hasActiveFilters());
    }
    model->filters().clearFilters();
    EXPECT_FALSE(model->filters().hasActiveFilters());
    // clearFilters also clears the search through the binding, which writes an empty string back
    // to searchText.
    EXPECT_TRUE(searchText.isEmpty());
    EXPECT_EQ(model->filters().shownCountText(), QStringLiteral("4 of 4 active plugins shown"));
}

// A change of a few products is filtered row by row as the rows follow it, the search's folded
// texts included: the rows shown are those a fresh filter of the new list shows.
TEST(InventoryFilterModelTest, TheRowsShownFollowAChangeRowByRow) {
    // Every product gets a VST3 record only, so format never decides a row here.
    const auto named = [](const char* name, const char* maker) {
        return listed(QString::fromUtf8(name), QString::fromUtf8(maker), {QStringLiteral("VST3")});
    };
    // With the query "TA" and the manufacturer North, only Delta is shown before the change.
    const PluginList before{named("Alpha", "North"), named("Beta", "South"), named("Gamma", "North"),
                            named("Delta", "North")};
    QString search;
    PluginTableModel rows;
    rows.setPlugins(before);
    // The binding reads and writes `search` in place, as the fixture does with searchText.
    InventoryFilterModel shown(rows, {[&] { return search; }, [&](QString text) { search = text; }});
    // Fatal mode fails the test on any inconsistent model signal during the row-by-row update
    // below.
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::Fatal);
    shown.setQuery(QStringLiteral("TA"));
    shown.setFilter(Filter::manufacturer, QStringLiteral("North"));
    // After the edit: Alpha is removed, Beta moves to North, Delta is renamed "Dell" (no "ta"),
    // and Zeta (North) is added. A fresh filter would show Beta and Zeta.
    PluginListEdit edit(before);
    edit.erase(0);
    edit.change(0).manufacturer = QStringLiteral("North"); // Beta comes into the menu's choice
    edit.change(2).name = QStringLiteral("Dell");          // Delta leaves the search
    edit.push_back(named("Zeta", "North"));
    // Hands the new list and the changed ids to the table, which updates those rows in place
    // instead of resetting.
    rows.follow(edit.list(), edit.changedIDs());
    QStringList names;
    for (int row = 0; row < shown.rowCount(); ++row)
        names << shown.index(row, 0).data().toString();
    EXPECT_EQ(names, (QStringList{u"Beta"_s, u"Zeta"_s}));
    // The total counts the four products after the edit: Beta, Gamma, Dell, Zeta.
    EXPECT_EQ(shown.shownCountText(), u"2 of 4 active plugins shown"_s);
}

TEST_F(InventoryViewModelTest, AnEmptyInventoryOffersOnlyAll) {
    openScreen({});
    // Every menu, architecture included, offers only "All" when there are no products.
    for (Filter filter : {Filter::format, Filter::manufacturer, Filter::architecture, Filter::status})
        EXPECT_EQ(model->filters().options(filter), QStringList{QStringLiteral("All")});
    EXPECT_EQ(model->filters().shownCountText(), QStringLiteral("0 of 0 active plugins shown"));
    EXPECT_FALSE(model->filters().hasActiveFilters());
}

TEST_F(InventoryViewModelTest, SelectionFollowsTheFiltersAndTheInspectorFollowsTheSelection) {
    const Plugin a = listed(QStringLiteral("Alpha"), QStringLiteral("North"), {QStringLiteral("AU")});
    const Plugin b = listed(QStringLiteral("Beta"), QStringLiteral("South"), {QStringLiteral("AU")});
    const Plugin c = listed(QStringLiteral("Gamma"), QStringLiteral("North"), {QStringLiteral("AU")});
    // A value left in the shared binding before this screen opens.
    inspected = c.id; // left by another screen
    openScreen({a, b, c});
    // openModel ends with clearSelection, which writes nullopt through the binding.
    EXPECT_EQ(inspected, std::nullopt);

    model->setSelectedPluginIDs(ids({a, b, c}));
    // With all three selected, the inspector shows Alpha, the first of them.
    EXPECT_EQ(inspected, a.id);
    // "north" matches Alpha's and Gamma's manufacturer; Beta's row is hidden and drops out of the
    // selection.
    model->filters().setQuery(QStringLiteral("north")); // hides Beta
    EXPECT_EQ(model->selectedPluginIDs(), ids({a, c}));
    EXPECT_EQ(model->selectedPlugins().size(), 2u);
    // Clearing the filters shows Beta again but does not select it again.
    model->filters().clearFilters(); // hidden rows stay deselected
    EXPECT_EQ(model->selectedPluginIDs(), ids({a, c}));
    model->setSelectedPluginIDs(ids({c}));
    EXPECT_EQ(inspected, c.id);
    model->clearSelection();
    EXPECT_TRUE(model->selectedPluginIDs().isEmpty());
    EXPECT_EQ(inspected, std::nullopt);
}

TEST_F(InventoryViewModelTest, BatchProtectionRulesAndTheQuarantineMessage) {
    // Three products over the same two bundles: none protected, the first protected, then both
    // protected. Each copy gets a fresh id so they count as three products.
    const Plugin open =
        listed(QStringLiteral("Open"), QStringLiteral("M"), {QStringLiteral("AU"), QStringLiteral("VST3")});
    Plugin partly = open;
    partly.id = makeUuid();
    partly.name = QStringLiteral("Partly");
    (*partly.bundles)[0].isProtected = true;
    Plugin fully = partly;
    fully.id = makeUuid();
    fully.name = QStringLiteral("Fully");
    (*fully.bundles)[1].isProtected = true;
    // The shell and the hosted product can neither be protected nor unprotected here, so they add
    // nothing to either button.
    Plugin shell = listed(QStringLiteral("WaveShell 14"), QStringLiteral("Waves"), {QStringLiteral("VST3")});
    Plugin hosted = listed(QStringLiteral("Hosted"), QStringLiteral("Waves"), {}, QStringLiteral("Universal"),
                           PluginStatus::hostedByShell);
    // notRegistered gives the helper's reason for the quarantine check at the end.
    openScreen({open, partly, fully, shell, hosted}, ServiceRegistrationStatus::notRegistered);

    const struct {
        QSet<QUuid> selection;
        bool canProtect;
        bool canRemove;
    } cases[] = {
        {ids({fully, shell}), false, true},
        {ids({shell, hosted}), false, false},
        {ids({partly}), true, true},
        {ids({open}), true, false},
    };
    for (const auto& test : cases) {
        model->setSelectedPluginIDs(test.selection);
        EXPECT_EQ(model->batchBar().canProtect, test.canProtect);
        EXPECT_EQ(model->batchBar().canRemoveProtection, test.canRemove);
    }
    // Protecting the selection changes what the same selection can do next.
    model->setBatchProtection(true);
    EXPECT_FALSE(model->batchBar().canProtect);
    EXPECT_TRUE(model->batchBar().canRemoveProtection);
    model->setSelectedPluginIDs(ids({hosted, open}));
    // Open brings two format bundles and Hosted none, giving "2 selected plugins (2 format
    // bundles)".
    EXPECT_EQ(
        model->batchQuarantineMessage(),
        QStringLiteral("Quorvane will move 2 selected plugins (2 format bundles) into reversible quarantine. "
                       "Every bundle has been preflighted; no permanent deletion will occur."));
    // The helper's reason comes first.
    EXPECT_EQ(model->batchQuarantineReason(),
              QStringLiteral("Enable Plugin Management before moving system plugin bundles."));
}

// The menus follow a change of one product: an option goes with its last product and comes with
// its first.
TEST_F(InventoryViewModelTest, FilterOptionsFollowAChangeOfOneProduct) {
    const std::vector<Plugin> plugins{
        listed(QStringLiteral("Alpha"), QStringLiteral("North"), {QStringLiteral("AU")}),
        listed(QStringLiteral("Beta"), QStringLiteral("South"), {QStringLiteral("VST3")}),
        listed(QStringLiteral("Delta"), QStringLiteral("Zed"), {QStringLiteral("AAX")},
               QStringLiteral("Universal"), PluginStatus::protected_),
    };
    // Statuses start as OK and Protected; each step changes one product and rebuilds the status
    // menu.
    openScreen(plugins);
    const QString all = QStringLiteral("All");
    const struct {
        const char* name;
        QString product;
        bool protect;
        QStringList statuses;
    } steps[] = {
        {"the last protected one unprotected", QStringLiteral("Delta"), false, {all, QStringLiteral("OK")}},
        {"one protected",
         QStringLiteral("Beta"),
         true,
         {all, QStringLiteral("OK"), QStringLiteral("Protected")}},
        {"two protected",
         QStringLiteral("Alpha"),
         true,
         {all, QStringLiteral("OK"), QStringLiteral("Protected")}},
        {"all protected", QStringLiteral("Delta"), true, {all, QStringLiteral("Protected")}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto product = std::find_if(model->activePlugins().begin(), model->activePlugins().end(),
                                          [&](const Plugin& plugin) { return plugin.name == step.product; });
        ASSERT_NE(product, model->activePlugins().end());
        // setProtection replaces activePlugins, which would leave `product` dangling, so the
        // plugin is copied first.
        const Plugin chosen = *product; // the action replaces the list it came from
        model->setProtection(chosen, step.protect);
        EXPECT_EQ(model->filters().options(Filter::status), step.statuses);
        // Protection never changes the manufacturer or format menus.
        EXPECT_EQ(
            model->filters().options(Filter::manufacturer),
            (QStringList{all, QStringLiteral("North"), QStringLiteral("South"), QStringLiteral("Zed")}));
        EXPECT_EQ(model->filters().options(Filter::format),
                  (QStringList{all, QStringLiteral("AAX"), QStringLiteral("AU"), QStringLiteral("VST3")}));
    }
}

// In a large inventory neighbours sharing a value are counted as one run; the options and what a
// selection can do come out as for a small one.
TEST_F(InventoryViewModelTest, ALargeInventoryHasEveryOptionAndTheSameProtectionRules) {
    std::vector<Plugin> plugins;
    QStringList makers;
    // std::min(index, 39) with a width of two names "Maker 00" to "Maker 38" once each, then
    // "Maker 39" for indexes 39 to 2099. Every third product (index % 3 == 0) is CLAP, the rest
    // VST3.
    for (int index = 0; index < 2100; ++index) {
        // Forty makers, each but the last named once.
        const QString maker = QStringLiteral("Maker %1").arg(std::min(index, 39), 2, 10, QLatin1Char('0'));
        plugins.push_back(listed(QStringLiteral("Filler %1").arg(index), maker,
                                 {index % 3 ? QStringLiteral("VST3") : QStringLiteral("CLAP")}));
        if (index < 40)
            makers << maker;
    }
    // A protected AU product under the already used "Maker 07", so it adds neither a manufacturer
    // nor a duplicate; it adds only the AU format.
    Plugin fully = listed(QStringLiteral("Fully"), QStringLiteral("Maker 07"), {QStringLiteral("AU")});
    (*fully.bundles)[0].isProtected = true;
    fully.isProtected = true;
    fully.status = PluginStatus::protected_;
    const Plugin shell =
        listed(QStringLiteral("WaveShell 14"), QStringLiteral("Waves"), {QStringLiteral("VST3")});
    // Inserted in the middle, which shifts every later filler up by one.
    plugins.insert(plugins.begin() + 1000, fully);
    plugins.push_back(shell);
    openScreen(plugins, ServiceRegistrationStatus::notRegistered);

    makers << QStringLiteral("Waves");
    // Expects the 40 makers in first-seen order, which is also their sorted order, followed by
    // Waves.
    EXPECT_EQ(model->filters().options(Filter::manufacturer), QStringList{QStringLiteral("All")} + makers);
    EXPECT_EQ(model->filters().options(Filter::format),
              (QStringList{QStringLiteral("All"), QStringLiteral("AU"), QStringLiteral("CLAP"),
                           QStringLiteral("VST3")}));
    EXPECT_EQ(model->filters().options(Filter::status),
              (QStringList{QStringLiteral("All"), QStringLiteral("OK"), QStringLiteral("Protected")}));
    const struct {
        QSet<QUuid> selection;
        bool canProtect;
        bool canRemove;
    } cases[] = {
        {ids({fully}), false, true}, {ids({shell}), false, false}, {ids({plugins[1999]}), true, false}};
    for (const auto& test : cases) {
        model->setSelectedPluginIDs(test.selection);
        EXPECT_EQ(model->batchBar().canProtect, test.canProtect);
        EXPECT_EQ(model->batchBar().canRemoveProtection, test.canRemove);
    }
}

TEST_F(InventoryViewModelTest, TheStoresPlanGivesTheReasonOnceTheHelperIsReady) {
    // The helper is enabled here, so the reasons come from the store's plan instead of from the
    // helper.
    Plugin guarded = synth(QStringLiteral("Guarded"));
    (*guarded.bundles)[0].isProtected = true;
    Plugin hosted = listed(QStringLiteral("Hosted"), QStringLiteral("Waves"), {}, QStringLiteral("Universal"),
                           PluginStatus::hostedByShell);
    const Plugin free = synth(QStringLiteral("Free"));
    openScreen({guarded, hosted, free});
    model->setSelectedPluginIDs(ids({free, guarded}));
    ASSERT_TRUE(model->batchQuarantineReason().has_value());
    // With one guarded bundle among the selection, the reason names the product and the format of
    // the bundle that blocks it.
    EXPECT_TRUE(model->batchQuarantineReason()->startsWith(QStringLiteral("Guarded — VST3")));
    model->setSelectedPluginIDs(ids({hosted}));
    // A hosted product has no format bundles to move.
    EXPECT_EQ(model->batchQuarantineReason(), QStringLiteral("No eligible format bundles are selected."));
    model->setSelectedPluginIDs(ids({free}));
    EXPECT_EQ(model->batchQuarantineReason(), std::nullopt);
    // Guarded has a single bundle, so its product reason is the reason for that bundle.
    EXPECT_EQ(model->quarantineReason(guarded),
              model->bundleQuarantineReason(guarded, guarded.bundleRecords()[0]));
}

TEST_F(InventoryViewModelTest, ProtectingTheInspectedProductKeepsItWithItsNewState) {
    const Plugin a = synth(QStringLiteral("Alpha"));
    const Plugin b = synth(QStringLiteral("Beta"));
    openScreen({a, b});
    model->setSelectedPluginIDs(ids({a}));
    // The protection change replaces the product, yet the selection and the inspected id stay on
    // Alpha.
    model->setProtection(*model->selectedPlugin(), true);
    EXPECT_EQ(inspected, a.id);
    ASSERT_TRUE(model->selectedPlugin().has_value());
    // Its one bundle is protected, giving level 2; unprotecting that bundle below brings it to 0.
    EXPECT_EQ(model->selectedPlugin()->protectionLevel(), 2);
    model->setBundleProtection(*model->selectedPlugin(), model->selectedPlugin()->bundleRecords()[0], false);
    EXPECT_EQ(model->selectedPlugin()->protectionLevel(), 0);
}

// Each part of the screen hears only of changes to what it shows: a change of one product with
// nothing selected touches the rows, a search that keeps the selection neither the batch bar nor
// the inspector.
TEST_F(InventoryViewModelTest, EachPartHearsOnlyOfItsOwnChanges) {
    const Plugin a = synth(QStringLiteral("Alpha"));
    const Plugin b = synth(QStringLiteral("Beta"));
    openScreen({a, b});
    using Signal = void (InventoryViewModel::*)();
    // The seven signals, in the order the step tables below count them.
    const Signal parts[] = {
        &InventoryViewModel::headerChanged,         &InventoryViewModel::scanStatusChanged,
        &InventoryViewModel::helperBlockingChanged, &InventoryViewModel::filtersChanged,
        &InventoryViewModel::selectionChanged,      &InventoryViewModel::inspectorChanged,
        &InventoryViewModel::alertsChanged};
    // An empty table means none of the seven may be emitted; the array is filled with zeros.
    const struct {
        const char* name;
        std::function<void()> change;
        // Emissions of each signal of `parts`, in that order.
        std::array<int, 7> expected;
    } steps[] = {
        {"one product changed, nothing selected",
         [&] { store->setProtection(b, true); },
         {0, 0, 0, 1, 0, 0, 0}},
        {"a folder error", [&] { folderAccess->setLastError(QStringLiteral("No access.")); }, {}},
        {"a selection", [&] { model->setSelectedPluginIDs(ids({a})); }, {0, 0, 0, 0, 1, 1, 0}},
        {"the same selection", [&] { model->setSelectedPluginIDs(ids({a})); }, {}},
        {"a search keeping the selection",
         [&] { model->filters().setQuery(QStringLiteral("alp")); },
         {0, 0, 0, 1, 0, 0, 0}},
        {"the same filter again",
         [&] { model->filters().setFilter(Filter::status, QStringLiteral("All")); },
         {}},
        {"a search hiding the selection",
         [&] { model->filters().setQuery(QStringLiteral("bet")); },
         {0, 0, 0, 1, 1, 1, 0}},
        {"the batch alert asked for", [&] { model->setConfirmBatchQuarantine(true); }, {0, 0, 0, 0, 0, 0, 1}},
        {"the helper disabled",
         [&] {
             // The registry now reports the helper as not registered.
             registry->status = ServiceRegistrationStatus::notRegistered;
             // The service re-reads the registry, which touches only the helper-blocking text.
             service->refreshStatus();
         },
         {0, 0, 1, 0, 0, 0, 0}},
    };
    // Fresh spies for each step, so each counts only its own change.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (Signal part : parts)
            spies.push_back(std::make_unique<QSignalSpy>(model.get(), part));
        step.change();
        // Waits for the store's write and delivers queued emissions before counting, so a late
        // signal still counts against its step.
        store->waitForIdle();
        drainEvents();
        for (size_t index = 0; index < spies.size(); ++index)
            EXPECT_EQ(spies[index]->count(), step.expected[index]) << "signal " << index;
    }
}

// A change that takes a product out of the active list moves the others: what the batch buttons
// allow follows each product to its new place.
TEST_F(InventoryViewModelTest, TheProtectionRulesFollowProductsThatMoved) {
    const Plugin open = synth(QStringLiteral("Open"));
    Plugin guarded = synth(QStringLiteral("Guarded"));
    (*guarded.bundles)[0].isProtected = true;
    openScreen({open, guarded});
    // Open leaves the active list, so Guarded moves to its row.
    quarantineThroughJournal({selection(open)});
    model->setSelectedPluginIDs(ids({guarded}));
    // The buttons follow Guarded's own protected bundle, not what was at its old row.
    EXPECT_FALSE(model->batchBar().canProtect);
    EXPECT_TRUE(model->batchBar().canRemoveProtection);
}

// The cards follow products that leave the active inventory, with what each of them counted.
TEST_F(InventoryViewModelTest, TheCardsFollowProductsThatLeave) {
    // Both has two bundles, so it alone counts on the multiple-formats card.
    Plugin both = product(QStringLiteral("Both"), {QStringLiteral("VST3"), QStringLiteral("AU")},
                          {vst3(QStringLiteral("Both.vst3")), component(QStringLiteral("Both.component"))});
    both.architecture = QStringLiteral("Intel");
    Plugin native = synth(QStringLiteral("Native"));
    native.architecture = QStringLiteral("Apple Silicon");
    Plugin odd = synth(QStringLiteral("Odd"));
    odd.architecture = QStringLiteral("Unknown");
    openScreen({both, native, odd});
    // Products, multiple formats, Apple Silicon, needs review.
    const auto values = [&] {
        QStringList shown;
        for (const InventoryViewModel::Metric& metric : model->metrics())
            shown << metric.value;
        return shown;
    };
    // Removing Both lowers the needs-review count and removing Native does not, so Both and Odd
    // are the two products counted there.
    EXPECT_EQ(values(), (QStringList{u"3"_s, u"1"_s, u"1"_s, u"2"_s}));
    // Both bundles must leave for Both to leave the active list and take its counts with it.
    quarantineThroughJournal({selection(both, 0), selection(both, 1)});
    EXPECT_EQ(values(), (QStringList{u"2"_s, u"0"_s, u"1"_s, u"1"_s}));
    quarantineThroughJournal({selection(native)});
    EXPECT_EQ(values(), (QStringList{u"1"_s, u"0"_s, u"0"_s, u"1"_s}));
}

// The quarantine road through the real store and service, with the helper's answers made here.
class InventoryQuarantineTest : public InventoryFixture {
protected:
    // The two products are made after the base SetUp, and each test opens its own screen over
    // them.
    void SetUp() override {
        InventoryFixture::SetUp();
        a = synth(QStringLiteral("Alpha"));
        b = synth(QStringLiteral("Beta"));
    }
    void selectBothAndConfirm() {
        model->setSelectedPluginIDs(ids({a, b}));
        // Calls quarantinePlugins directly, bypassing the confirmation alert.
        model->quarantinePlugins(model->selectedPlugins());
        // The request leaves once its journal is on disk.
        store->waitForIdle();
    }
    // Answers the request the service sent, moving the bundles first when it succeeds.
    void answer(bool succeed) {
        // The pending journal is the request the service sent; without it there is nothing to
        // answer.
        ASSERT_TRUE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
        const PrivilegedQuarantineRequest request = *store->journals().pending<PrivilegedKind::quarantine>();
        // The answer starts as a failure for this transaction and is replaced on success after the
        // bundles are moved, so the store's commit finds them in quarantine.
        PrivilegedQuarantineResult result = failedResult<PrivilegedQuarantineResult>(
            request.transactionID, QStringLiteral("Helper refused."));
        if (succeed) {
            moveAll(request);
            result = succeededResult<PrivilegedQuarantineResult>(request);
        }
        // Replies to the newest call on the connection with the encoded result. drainEvents
        // delivers the reply, and waitForIdle lets the commit's writes finish.
        helper().reply(helper().calls.size() - 1, {QString::fromUtf8(encode(result))});
        drainEvents();
        store->waitForIdle();
    }
    // Zero when no connection was made; otherwise counts the calls after the first one, the status
    // query openScreen answers.
    std::size_t sentRequests() { return connections.made.empty() ? 0 : helper().calls.size() - 1; }

    Plugin a;
    Plugin b;
};

TEST_F(InventoryQuarantineTest, NotReadyOrRefusedSendsNothing) {
    // A helper that is not registered means no journal is written and no request is sent.
    openScreen({a, b}, ServiceRegistrationStatus::notRegistered);
    selectBothAndConfirm();
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
    // The model refers to the service and the store, so it goes before openScreen replaces them.
    model.reset();
    service.reset();

    // A protected bundle blocks the plan itself, even with the helper ready.
    Plugin guarded = a;
    (*guarded.bundles)[0].isProtected = true;
    openScreen({guarded, b});
    model->setSelectedPluginIDs(ids({guarded, b}));
    model->quarantinePlugins(model->selectedPlugins());
    EXPECT_EQ(sentRequests(), 0u);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Privileged Quarantine Blocked"));
    // A blocked request keeps the selection for the user to change.
    EXPECT_EQ(model->selectedPluginIDs(), ids({guarded, b}));
}

TEST_F(InventoryQuarantineTest, ACommitClearsTheSelectionAndAFailureKeepsIt) {
    openScreen({a, b});
    selectBothAndConfirm();
    // One request beyond the status query is at the helper, not yet answered.
    EXPECT_EQ(sentRequests(), 1u);
    // While the request is at the helper a scan waits too, and the bar does not offer one.
    EXPECT_FALSE(model->header().canScan);
    EXPECT_EQ(model->helperBlockingText(),
              QStringLiteral("A privileged plugin transaction is already in progress. Search, export, and "
                             "protection remain available."));
    // A refused request clears the in-progress text and keeps the selection and the inspector.
    answer(false);
    EXPECT_EQ(model->helperBlockingText(), std::nullopt);
    EXPECT_EQ(model->selectedPluginIDs(), ids({a, b}));
    EXPECT_TRUE(inspected.has_value());

    selectBothAndConfirm();
    // A success commits: both products leave the active list, and the selection and the inspected
    // id are cleared.
    answer(true);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugins Moved to Quarantine"));
    EXPECT_TRUE(model->selectedPluginIDs().isEmpty());
    EXPECT_EQ(inspected, std::nullopt);
    EXPECT_TRUE(model->activePlugins().empty());
}

TEST_F(InventoryQuarantineTest, AnAnswerAfterTheScreenHasGoneStillCommits) {
    openScreen({a, b});
    selectBothAndConfirm();
    // With the screen gone, only the store and the service are left to handle the reply.
    model.reset();
    answer(true);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugins Moved to Quarantine"));
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
    EXPECT_EQ(store->activePlugins().size(), 0u);
}

TEST_F(InventoryQuarantineTest, AnAnswerBeforeTheSendReturnsIsHandledAlike) {
    openScreen({a, b});
    // The connection carries no call: the service answers with a failure before the send returns.
    helper().refuseCalls = true;
    selectBothAndConfirm();
    // That early failure leaves no pending journal behind and keeps the selection as it was.
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Quarantine Failed Safely"));
    EXPECT_EQ(model->selectedPluginIDs(), ids({a, b}));
}

TEST_F(InventoryViewModelTest, CsvRowsFollowTheColumns) {
    // "=cmd" comes out as "'=cmd" in the row. Mixed has one protected AU bundle and one VST3
    // bundle moved under "OP", whose path in the row is its quarantine location.
    Plugin mixed = listed(QStringLiteral("Mixed"), QStringLiteral("=cmd"),
                          {QStringLiteral("AU"), QStringLiteral("VST3")});
    (*mixed.bundles)[0].isProtected = true;
    (*mixed.bundles)[1] = quarantinedUnderOperation((*mixed.bundles)[1], QStringLiteral("OP"));
    mixed.status = PluginStatus::partiallyQuarantined;
    mixed.version = QStringLiteral("2.0");
    EXPECT_EQ(
        inventoryCsvRow(mixed),
        QStringLiteral("Mixed,'=cmd,2.0,AU | VST3,Universal,10 MB,Partially Quarantined,Partially Protected,"
                       "AU [Protected]: /Library/Audio/Plug-Ins/AU/Mixed.au | VST3 [Not Protected]: "
                       "/Library/Application Support/Quorvane/Quarantine/OP/Mixed.vst3"));
    // A field with quotes or a comma is wrapped in quotes, with each inner quote doubled.
    Plugin quoted = listed(QStringLiteral("Say \"Hi\", Now"), QStringLiteral("M"), {});
    EXPECT_TRUE(inventoryCsvRow(quoted).startsWith(QStringLiteral("\"Say \"\"Hi\"\", Now\",M,")));
    Plugin hosted = listed(QStringLiteral("Hosted"), QStringLiteral("Waves"), {QStringLiteral("VST3")},
                           QStringLiteral("Universal"), PluginStatus::hostedByShell);
    Plugin shell = listed(QStringLiteral("WaveShell1"), QStringLiteral("Waves"), {QStringLiteral("VST3")});
    // Hosted and shell products are reported as having mandatory protection.
    EXPECT_TRUE(
        inventoryCsvRow(hosted).endsWith(QStringLiteral(",Hosted by WaveShell,Mandatory Protection,")));
    EXPECT_TRUE(inventoryCsvRow(shell).contains(QStringLiteral(",Mandatory Protection,")));
    // With no products, the document is the header line alone, ending in a newline.
    EXPECT_EQ(
        inventoryCsvDocument({}),
        QByteArray(
            "Plugin,Manufacturer,Version,Formats,Architecture,Size,Status,Protected,Bundle Locations\n"));
}

TEST_F(InventoryViewModelTest, ExportWritesEveryActiveProductIgnoringFiltersAndReportsTheOutcome) {
    const Plugin a = listed(QStringLiteral("Alpha"), QStringLiteral("M"), {QStringLiteral("AU")});
    const Plugin b = listed(QStringLiteral("Beta"), QStringLiteral("M"), {QStringLiteral("AU")});
    openScreen({a, b});
    // The query hides Beta from the table, yet the export below still writes both products.
    model->filters().setQuery(QStringLiteral("Alpha"));

    model->exportCSV(tree.path(QStringLiteral("export.csv")));
    QFile file(tree.path(QStringLiteral("export.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), inventoryCsvDocument({a, b}));
    ASSERT_TRUE(store->notice().has_value());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Inventory Exported"));
    EXPECT_EQ(store->notice()->message,
              QStringLiteral("The CSV report was saved to the location you selected."));

    // A failed export reports through exportError and leaves the store's notice as it was, so the
    // id is unchanged.
    const QUuid before = store->notice()->id;
    // The "missing" folder does not exist, so the file cannot be written.
    model->exportCSV(tree.path(QStringLiteral("missing/export.csv")));
    EXPECT_TRUE(model->exportError().value_or(QString()).contains(u"missing/export.csv"_s));
    EXPECT_EQ(store->notice()->id, before);
    // Dismissing clears the export error and nothing else.
    model->dismissExportError();
    EXPECT_EQ(model->exportError(), std::nullopt);
}

} // namespace
} // namespace quorvane::testing
