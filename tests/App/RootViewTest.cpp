/*
 * Tests the main window built over isolated root objects. They cover which section screen is shown
 * and highlighted in the sidebar, how the section, query and selected plugin behave across
 * switches, how notices and the unsaved-changes alert are worded, how a blocked mixed quarantine
 * is settled, and the window's size and palette bounds. Most tests start from makeWindow. The
 * helpers map the current screen back to a section by object name and read the sidebar's selected
 * row. settle pumps events and flushes deferred deletes, so replaced screens and closed alerts are
 * gone before the assertions run.
 */
#include "App/RootView.h"
#include "App/NoticePresenter.h"
#include "App/QuorvaneApp.h"
#include "App/SectionListModel.h"
#include "App/Sidebar.h"
#include "App/UnsavedChangesAlert.h"
#include "IsolatedRootObjects.h"
#include "Shared/PathPolicy.h"
#include "Store/TransactionJournals.h"
#include "Support/Fixtures/FixturePluginBundles.h"
#include "Support/Fixtures/FixtureRecords.h"
#include "Support/Paths.h"
#include "Support/Uuid.h"
#include "Views/Kit/FileManager.h"
#include "Views/Kit/Palette.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Image loader handed to each RootView here: it returns an empty pixmap for any name, so no
// artwork is loaded in tests.
QPixmap noImage(const QString&) {
    return {};
}

// Members are destroyed in reverse order of declaration, so the view goes first and the isolated
// objects it was built from outlive it.
struct Window {
    std::unique_ptr<testing::IsolatedRootObjects> isolated = std::make_unique<testing::IsolatedRootObjects>();
    std::unique_ptr<RootView> view;
};

// Builds the view at 1440x900, shows it and processes events once, so the first screen exists and
// is laid out before any test reads it.
Window makeWindow() {
    Window window;
    window.view = std::make_unique<RootView>(window.isolated->objects(), &noImage);
    window.view->resize(1440, 900);
    window.view->show();
    QApplication::processEvents();
    return window;
}

// Each section's screen, by its object name and page title.
struct SectionScreen {
    AppSection section;
    QString objectName;
    QString title;
};
// Built once on first use; both lookups below scan it linearly, so entry order only matters for
// readability.
const std::vector<SectionScreen>& sectionScreens() {
    static const std::vector<SectionScreen> screens{
        {AppSection::inventory, QStringLiteral("inventoryView"), QStringLiteral("Plugin Inventory")},
        {AppSection::formatCleanup, QStringLiteral("formatCleanupView"), QStringLiteral("Format Cleanup")},
        {AppSection::history, QStringLiteral("historyView"), QStringLiteral("Operation History")},
        {AppSection::safetyGuide, QStringLiteral("safetyGuideView"), QStringLiteral("Safety Guide")},
        {AppSection::pluginManagement, QStringLiteral("pluginManagementView"),
         QStringLiteral("Plugin Management")},
        {AppSection::about, QStringLiteral("aboutView"), QStringLiteral("About Quorvane")},
        {AppSection::protected_, QStringLiteral("protectedView"), QStringLiteral("Protected Plugins")},
        {AppSection::quarantine, QStringLiteral("quarantineView"), QStringLiteral("Quarantine")},
        {AppSection::permanentQuarantine, QStringLiteral("permanentQuarantineView"),
         QStringLiteral("Permanent Quarantine")},
        {AppSection::trashRecovery, QStringLiteral("trashRecoveryView"), QStringLiteral("Trash Recovery")},
    };
    return screens;
}

// Returns an empty string for a section missing from the table, so the title comparison fails
// instead of crashing.
QString pageTitle(AppSection section) {
    for (const SectionScreen& screen : sectionScreens()) {
        if (screen.section == section)
            return screen.title;
    }
    return {};
}

// Gives nullopt when there is no current screen or its object name is not in the table.
std::optional<AppSection> shownSection(const RootView& view) {
    for (const SectionScreen& screen : sectionScreens()) {
        if (view.currentScreen() && view.currentScreen()->objectName() == screen.objectName)
            return screen.section;
    }
    return std::nullopt;
}

// Reads the sidebar's first selected row, or -1 when nothing is selected, which is what a cleared
// selection looks like.
int highlightedRow(const RootView& view) {
    const auto rows = view.sidebar()->list()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// processEvents alone does not run deleteLater outside an event loop, so DeferredDelete events are
// sent explicitly. A second pass then handles anything those deletions posted, after which
// QPointers to replaced screens or closed alerts read null.
void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Row 0 of the sidebar is Inventory; a fresh launch has no query, no selected plugin and no alert.
TEST(RootView, FreshLaunchShowsInventoryWithItsRowHighlightedAndAnEmptyQuery) {
    Window window = makeWindow();
    EXPECT_EQ(window.view->navigation().section(), AppSection::inventory);
    EXPECT_EQ(shownSection(*window.view), AppSection::inventory);
    EXPECT_EQ(highlightedRow(*window.view), 0);
    EXPECT_TRUE(window.view->navigation().query().isEmpty());
    EXPECT_FALSE(window.view->navigation().selectedPluginID().has_value());
    EXPECT_EQ(window.view->noticePresenter()->alert(), nullptr);
    EXPECT_EQ(window.view->windowTitle(), QStringLiteral("Quorvane"));
}

// Offscreen there is nothing that opens folders, as on a desktop without a file manager.
TEST(RootView, AFolderTheDesktopCannotOpenIsNamedInAWarningNotice) {
    // The bundle folder must really exist for the reveal road; the original-folder road uses a
    // path that does not exist.
    QTemporaryDir folder;
    const QString bundle = folder.filePath(QStringLiteral("Pro-Q 3.vst3"));
    ASSERT_TRUE(QDir().mkdir(bundle));
    // One way of asking the desktop to open a folder, with the folder the resulting notice must
    // name.
    struct Road {
        const char* name;
        std::function<void()> request;
        QString expectedFolder;
    };
    // Opening the parent of a missing bundle names its parent path; revealing an existing bundle
    // names the temporary folder that holds it.
    const std::vector<Road> roads{
        {"original folder",
         [] { openParentFolder(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Gone.vst3")); },
         QStringLiteral("/Library/Audio/Plug-Ins/VST3")},
        {"reveal", [bundle] { revealInFileManager(bundle); }, folder.path()},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A fresh window per road, so a notice left by the first road cannot satisfy the wait for
        // the second.
        Window window = makeWindow();
        PluginInventoryStore& store = window.view->inventoryStore();
        road.request();
        // The notice arrives asynchronously, so this polls for up to ten seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.notice().has_value(); }, 10000));
        EXPECT_EQ(store.notice()->title, QStringLiteral("Folder Not Opened"));
        EXPECT_EQ(store.notice()->message, QStringLiteral("Quorvane could not open the folder ") +
                                               road.expectedFolder +
                                               QStringLiteral(". No file manager is available to show it."));
        EXPECT_EQ(store.notice()->style, NoticeStyle::warning);
        // Once events settle, the presenter shows the notice as an alert.
        settle();
        EXPECT_NE(window.view->noticePresenter()->alert(), nullptr);
    }
}

// A quarantine of which one bundle moved and one did not: it blocks every action until settled.
void writeMixedQuarantine(testing::IsolatedRootObjects& isolated) {
    const PathPolicy policy(isolated.roots());
    const QString operation = uuidText(makeUuid());
    std::vector<Plugin> plugins;
    PrivilegedQuarantineRequest journal{uuidText(makeUuid()), {}};
    for (const QString& name : {QStringLiteral("Moved"), QStringLiteral("Kept")}) {
        // at(2) needs at least three approved roots.
        const QString path = testing::makeBundle(policy.approvedSystemPluginRoots().at(2) + u'/' + name +
                                                 QStringLiteral(".vst3"));
        plugins.push_back(testing::productOfRecords(name, QStringLiteral("Orsolind"),
                                                    {testing::bundleRecord(QStringLiteral("VST3"), path)}));
        journal.items.push_back(
            {path, policy.quarantineRoot() + u'/' + operation + u'/' + lastPathComponent(path), operation});
    }
    // The rename below does not create directories, so the destination's parent is made first.
    QDir().mkpath(deletingLastPathComponent(journal.items[0].destinationPath));
    ASSERT_TRUE(QDir().rename(journal.items[0].sourcePath, journal.items[0].destinationPath));
    PersistedInventory state;
    state.schemaVersion = currentInventorySchemaVersion;
    state.plugins = plugins;
    // Persisting the pending journal makes the store start with an unsettled transaction.
    state.pendingPrivilegedQuarantine = journal;
    ASSERT_TRUE(isolated.writeState(state));
}

// Waits for the store's work to finish and flushes events. The journal must then have nothing
// pending, and the store's notice must report the settlement.
void expectSettled(RootView& view) {
    view.inventoryStore().waitForIdle();
    settle();
    EXPECT_FALSE(view.inventoryStore().journals().hasPending());
    ASSERT_TRUE(view.inventoryStore().notice().has_value());
    EXPECT_EQ(view.inventoryStore().notice()->title, QStringLiteral("Transaction Settled"));
}

// The Inventory screen's "Settle From Disk" records what the disk shows.
TEST(RootView, AMixedTransactionIsSettledFromTheInventoryScreen) {
    testing::IsolatedRootObjects isolated;
    writeMixedQuarantine(isolated);

    // The view is built here, not with makeWindow, because the state must be written before
    // RootView reads it.
    RootView view(isolated.objects(), &noImage);
    view.resize(1440, 900);
    view.show();
    settle();
    // Inventory is the screen shown at launch, so the button is looked for there.
    auto* button = view.currentScreen()->findChild<QPushButton*>(QStringLiteral("settleJournalButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    button->click();
    expectSettled(view);
    // The blocked bar hides once nothing is pending.
    EXPECT_FALSE(button->isVisible());
}

// The other screens that show the blocked bar offer the same way out, reached with keys alone.
TEST(RootView, AMixedTransactionIsSettledWithTheKeyboardFromTheScreensItBlocks) {
    // Each section gets its own isolated state and window, since settling in one would leave
    // nothing to settle in the next.
    for (const AppSection section : {AppSection::quarantine, AppSection::trashRecovery}) {
        SCOPED_TRACE(pageTitle(section).toStdString());
        testing::IsolatedRootObjects isolated;
        writeMixedQuarantine(isolated);
        RootView view(isolated.objects(), &noImage);
        view.resize(1440, 900);
        view.show();
        // The window is activated so a focus widget exists to send Tab presses to.
        view.activateWindow();
        view.navigation().setSection(section);
        settle();

        QWidget* screen = view.currentScreen();
        const auto onSettle = [&] {
            auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
            return button && screen->isAncestorOf(button) &&
                   button->text() == QStringLiteral("Settle From Disk");
        };
        // Up to 80 Tab presses, stopping early when focus lands on the Settle button inside the
        // current screen or when no widget has focus.
        for (int press = 0; press < 80 && QApplication::focusWidget() && !onSettle(); ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(onSettle()) << "Tab never reaches \"Settle From Disk\"";
        // QPointer turns null if the button is deleted, so the check below can tell hidden from
        // destroyed.
        QPointer<QWidget> button = QApplication::focusWidget();
        QTest::keyClick(button, Qt::Key_Space);
        expectSettled(view);
        // The button survives settling and is only hidden.
        ASSERT_FALSE(button.isNull());
        EXPECT_FALSE(button->isVisible());
    }
}

// A protection whose write failed on a full disk is written again as the window closes; when that
// write fails too, the window stays and says what quitting would lose until the user chooses.
TEST(RootView, ClosingWritesAChangeItCouldNotSaveOrSaysWhatQuittingWouldLose) {
    // One alert button to click, and whether the disk is full at the moment of that click.
    struct Click {
        const char* button;
        bool diskFull;
    };
    // Each case gives the disk state at close, the alert clicks in order, and whether the
    // protection ends up stored. In "still full at try again, then quit", close fails, the retry
    // fails and a new alert appears, then quit closes the window without saving.
    const struct {
        const char* name;
        bool fullAtClose;
        std::vector<Click> clicks;
        bool saved;
    } cases[] = {
        {"space back before closing", false, {}, true},
        {"space back, then try again", true, {{"tryAgainButton", false}}, true},
        {"still full at try again, then quit", true, {{"tryAgainButton", true}, {"quitButton", true}}, false},
        {"quit", true, {{"quitButton", true}}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::IsolatedRootObjects isolated;
        PersistedInventory state;
        state.schemaVersion = currentInventorySchemaVersion;
        state.plugins = {testing::productOfRecords(
            QStringLiteral("Serum"), QStringLiteral("Xfer"),
            {testing::bundleRecord(QStringLiteral("VST3"),
                                   QStringLiteral("/Library/Audio/Plug-Ins/VST3/Serum.vst3"))})};
        ASSERT_TRUE(isolated.writeState(state));
        RootView view(isolated.objects(), &noImage);
        view.show();
        settle();
        PluginInventoryStore& store = view.inventoryStore();
        *isolated.diskFull = true;
        store.setProtection(store.plugins()[0], true);
        store.waitForIdle();
        ASSERT_EQ(store.notice()->title, QStringLiteral("Local State Not Saved"));

        *isolated.diskFull = test.fullAtClose;
        // close() succeeds only when the write retried at close succeeds; otherwise the window
        // stays and shows the alert.
        EXPECT_EQ(view.close(), !test.fullAtClose);
        for (const Click& click : test.clicks) {
            ASSERT_TRUE(view.isVisible());
            // Looked up again on every click, so the new alert that follows a failed retry is
            // found.
            QPointer<QMessageBox> alert = view.findChild<QMessageBox*>(QStringLiteral("unsavedChangesAlert"));
            ASSERT_TRUE(alert);
            ASSERT_TRUE(alert->isVisible());
            EXPECT_EQ(alert->text(), QStringLiteral("Changes Not Saved"));
            EXPECT_EQ(
                alert->informativeText(),
                QStringLiteral("Quorvane could not save its inventory record: The inventory state file %1 "
                               "could not be written: No space left on device. If Quorvane quits now, "
                               "the protection of Serum will be lost. Free space or check the data "
                               "folder, then try again.")
                    .arg(isolated.stateFile()));
            *isolated.diskFull = click.diskFull;
            // Alert buttons are found by object name, not by their text.
            auto* button = alert->findChild<QPushButton*>(QString::fromLatin1(click.button));
            ASSERT_NE(button, nullptr);
            button->click();
            settle();
            // Each click closes its alert; once deferred deletes are flushed the QPointer is null.
            EXPECT_TRUE(alert.isNull());
        }
        // Whatever the clicks, the window ends up hidden.
        EXPECT_FALSE(view.isVisible());
        const auto stored = readStateFile(isolated.stateFile());
        ASSERT_TRUE(stored.has_value());
        // The protection is saved under the key "xfer|serum" only in the cases where a write
        // finally succeeded.
        EXPECT_EQ(stored->protectedKeys.contains(QStringLiteral("xfer|serum")), test.saved);
    }
}

// Several changes are listed as a sentence lists them, each once; the advice follows the cause of
// the failure: space, permission, or the read limit, which trying again cannot pass.
TEST(RootView, TheUnsavedChangesAlertListsEachChangeOnceAndAdvisesByTheCause) {
    using Change = PluginInventoryStore::UnsavedChange;
    // The same protection appears twice in some cases to check that it is listed once.
    const Change serum{Change::Kind::protection, QStringLiteral("Serum")};
    const Change scan{Change::Kind::scan};
    // A count of 2 is what the listing spells out as "2 Trash records".
    const Change records{Change::Kind::trashRecords, {}, 2};
    // Builds a state-file error with a fixed path and size text and the given errno, so only the
    // kind and errno vary between cases.
    const auto failure = [](StateFileFailure kind, int error) {
        return StoreStateError{
            StateFileError{kind, QStringLiteral("/data/state.json"), QStringLiteral("256 MiB"), error}};
    };
    // Advice shared by the out-of-space and I/O-error cases.
    const QString space = QStringLiteral("Free space or check the data folder, then try again.");
    const struct {
        std::vector<Change> changes;
        const char* listed;
        StoreStateError failure;
        QString advice;
    } cases[] = {
        {{serum, serum}, "the protection of Serum", failure(StateFileFailure::fileNotWritten, ENOSPC), space},
        {{serum, scan},
         "the protection of Serum and the result of the last scan",
         failure(StateFileFailure::fileNotSynced, EIO),
         space},
        {{serum, scan, serum, records},
         "the protection of Serum, the result of the last scan, and 2 Trash records found restored or "
         "missing",
         failure(StateFileFailure::fileNotOpened, EACCES),
         QStringLiteral("Make sure you may write to the data folder, then try again.")},
        {{serum},
         "the protection of Serum",
         failure(StateFileFailure::fileNotCommitted, EROFS),
         QStringLiteral("Make sure you may write to the data folder, then try again.")},
        {{serum},
         "the protection of Serum",
         failure(StateFileFailure::documentTooLarge, 0),
         QStringLiteral("Trying again will not help.")},
        {{serum},
         "the protection of Serum",
         failure(StateFileFailure::roomKept, 0),
         QStringLiteral("Trying again will not help.")},
    };
    // Parent for the alerts. Each alert is deleted at the end of its case, so they do not build
    // up.
    QWidget window;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.listed);
        // Both callbacks do nothing; only the alert's text is checked.
        QMessageBox* alert = presentUnsavedChangesAlert(
            &window, test.failure, test.changes, [] {}, [] {});
        // The expected text puts the failure's own description first, then the changes as listed
        // (one, "A and B", or "A, B, and C"), then the advice chosen by the cause.
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("Quorvane could not save its inventory record: %1 If Quorvane quits now, %2 "
                                 "will be lost. %3")
                      .arg(test.failure.description(), QString::fromUtf8(test.listed), test.advice));
        delete alert;
    }
}

// For every section, the screen, its pageTitle label and the highlighted sidebar row must all
// agree with navigation.
TEST(RootView, EverySectionShowsItsScreen) {
    Window window = makeWindow();
    for (AppSection section : allAppSections()) {
        window.view->navigation().setSection(section);
        EXPECT_EQ(shownSection(*window.view), section);
        auto* title = window.view->currentScreen()->findChild<QLabel*>(QStringLiteral("pageTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), pageTitle(section));
        EXPECT_EQ(highlightedRow(*window.view), window.view->sidebar()->model()->row(section));
    }
}

// Selecting through the selection model drives navigation directly; model row 6 is expected to be
// History.
TEST(RootView, ClickingARowSwitchesTheScreenAndClearingItShowsInventoryUnhighlighted) {
    Window window = makeWindow();
    QItemSelectionModel* rows = window.view->sidebar()->list()->selectionModel();
    rows->select(window.view->sidebar()->model()->index(6), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(window.view->navigation().section(), AppSection::history);
    EXPECT_EQ(shownSection(*window.view), AppSection::history);

    // Clearing the selection leaves no section, yet the Inventory screen is still shown and no row
    // is highlighted.
    rows->clearSelection();
    EXPECT_EQ(window.view->navigation().section(), std::nullopt);
    EXPECT_EQ(shownSection(*window.view), AppSection::inventory);
    EXPECT_EQ(highlightedRow(*window.view), -1);
}

// Setting no section keeps the same Inventory screen object. Going away and back builds a new one,
// and the old one is deleted. The detail column keeps exactly one direct child widget, so old
// screens do not pile up.
TEST(RootView, ScreensAreBuiltAfreshButNoSectionAndInventoryShareOne) {
    Window window = makeWindow();
    QPointer<QWidget> first = window.view->currentScreen();
    window.view->navigation().setSection(std::nullopt);
    EXPECT_EQ(window.view->currentScreen(), first.data());
    window.view->navigation().setSection(AppSection::protected_);
    window.view->navigation().setSection(AppSection::inventory);
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(window.view->currentScreen(), nullptr);
    auto* detail = window.view->findChild<QWidget*>(QStringLiteral("detailColumn"));
    EXPECT_EQ(detail->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
}

// The selected plugin and query are set before any switch, so each later check shows which screens
// keep them and which replace the plugin.
TEST(RootView, SelectedPluginAndQuerySurviveSectionSwitchesUntilAScreenOverwritesThePlugin) {
    Window window = makeWindow();
    Plugin product;
    product.id = QUuid::createUuid();
    product.name = QStringLiteral("Larkspur");
    NavigationState& navigation = window.view->navigation();
    navigation.selectedPluginIDBinding().set(product.id);
    navigation.queryBinding().set(QStringLiteral("lark"));
    // None of these screens touches the selection or the query.
    for (AppSection section :
         {AppSection::trashRecovery, AppSection::permanentQuarantine, AppSection::about, AppSection::history})
        navigation.setSection(section);
    EXPECT_EQ(navigation.selectedPluginIDBinding().get(), product.id);
    EXPECT_EQ(window.view->navigation().queryBinding().get(), QStringLiteral("lark"));

    // The quarantine and protected screens overwrite it when they come into view; the sample
    // inventory quarantines nothing and protects its shells.
    navigation.setSection(AppSection::quarantine);
    // The quarantine screen clears the selection when it comes into view.
    EXPECT_FALSE(navigation.selectedPluginID().has_value());
    navigation.selectedPluginIDBinding().set(product.id);
    navigation.setSection(AppSection::protected_);
    const std::optional<QUuid> shown = navigation.selectedPluginID();
    const PluginList& plugins = window.view->inventoryStore().plugins();
    // If the protected screen selects anything, it is a plugin with a nonzero protection level and
    // never the one set above.
    EXPECT_TRUE(!shown || plugins[plugins.indexOf(*shown).value()].protectionLevel() != 0);
    EXPECT_NE(shown, product.id);
    // So does Inventory; the search text stays.
    navigation.selectedPluginIDBinding().set(product.id);
    navigation.setSection(AppSection::inventory);
    // Inventory clears the selected plugin but keeps the search text.
    EXPECT_EQ(navigation.selectedPluginIDBinding().get(), std::nullopt);
    EXPECT_EQ(window.view->navigation().queryBinding().get(), QStringLiteral("lark"));
}

// The window's minimum is 1180x720, and a smaller resize is clamped to it.
TEST(RootView, WindowAndSidebarBounds) {
    Window window = makeWindow();
    EXPECT_EQ(window.view->minimumSize(), QSize(1180, 720));
    window.view->resize(900, 500);
    QApplication::processEvents();
    EXPECT_GE(window.view->width(), 1180);
    EXPECT_GE(window.view->height(), 720);
    Sidebar* sidebar = window.view->sidebar();
    EXPECT_EQ(sidebar->minimumWidth(), 235);
    EXPECT_EQ(sidebar->maximumWidth(), 285);
    // Splitter sizes outside 235–285 are clamped by the sidebar's own width bounds, both above and
    // below.
    window.view->splitter()->setSizes({600, 840});
    QApplication::processEvents();
    EXPECT_LE(sidebar->width(), 285);
    window.view->splitter()->setSizes({10, 1430});
    QApplication::processEvents();
    EXPECT_GE(sidebar->width(), 235);

    const testing::IsolatedRootObjects isolated;
    // The application's own factory opens its window at 1440x900.
    const auto made = QuorvaneApp::makeWindow(isolated.objects());
    EXPECT_EQ(made->size(), QSize(1440, 900));
}

// A light system palette is installed first, to show that the detail column and sidebar still take
// their colours from Palette.
TEST(RootView, DetailColumnAndWindowAreDarkWhateverTheSystemPalette) {
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(light);
    Window window = makeWindow();
    auto* detail = window.view->findChild<QWidget*>(QStringLiteral("detailColumn"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->palette().color(QPalette::Window), Palette::background());
    EXPECT_EQ(window.view->sidebar()->palette().color(QPalette::Window), Palette::sidebarBackground());
    // Restores the default application palette so later tests do not inherit the white window
    // colour.
    QApplication::setPalette(QPalette());
}

} // namespace
} // namespace quorvane
