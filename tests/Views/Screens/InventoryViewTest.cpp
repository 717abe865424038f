/*
 * Tests the inventory screen by building a real InventoryView over a chosen set of plugins,
 * driving it through child widgets found by object name, and checking what they show against the
 * screen model, the store and its journals. The fixture owns the view and resets it before the
 * base teardown. The view was built from the fixture's folder access, service and store, so it
 * goes before the base fixture's own teardown runs. Several tests leave an alert open while the
 * store changes underneath it, through a journal quarantine or a scan, and then confirm it. They
 * check that the action still acts on exactly what the alert named. Pending events are flushed
 * after each interaction so queued updates reach the widgets before the assertions.
 */
#include "InventoryTestSupport.h"
#include "Store/TransactionJournals.h"
#include "Views/Kit/BatchSelectionBar.h"
#include "Views/Kit/FilterMenu.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/PluginDetailPane.h"
#include "Views/Kit/PluginTable.h"
#include "Views/Kit/PluginTableModel.h"
#include "Views/Kit/TextStyle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

// Adds a live InventoryView to the inventory fixture, plus lookup helpers keyed by object name.
class InventoryViewTest : public InventoryFixture {
protected:
    // The view is reset first so it is destroyed before anything the base fixture tears down.
    void TearDown() override {
        view.reset();
        InventoryFixture::TearDown();
    }
    // openScreen prepares the store and plugins. The search binding reads and writes the fixture's
    // searchText, so tests can assert on what typing stored. The fixed size and the final
    // processEvents let layout and the first visibility updates settle before any assertion runs.
    void show(const std::vector<Plugin>& plugins,
              ServiceRegistrationStatus status = ServiceRegistrationStatus::enabled,
              const std::function<void(PersistedInventory&)>& adjust = {}) {
        openScreen(plugins, status, adjust);
        model.reset(); // the view makes its own
        view = std::make_unique<InventoryView>(
            *folderAccess, *service, *store, store->journals(), inspectedBinding(),
            Binding<QString>{[this] { return searchText; }, [this](QString text) { searchText = text; }},
            fakes.services());
        view->resize(1300, 900);
        view->show();
        QApplication::processEvents();
    }
    // findChild searches all descendants and returns nullptr when no child has that name. Callers
    // that dereference the result are asserting that the widget exists.
    template <class T = QWidget>
    T* find(const QString& name) const {
        return view->findChild<T*>(name);
    }
    // isVisibleTo is measured against the view rather than the screen. A hidden ancestor inside
    // the view makes this false, and so does a missing widget.
    bool shown(const QString& name) const {
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(view.get());
    }
    // Reads the rows as the table displays them after filtering, so the list reflects the search
    // text and the filter menus.
    QStringList rowNames() const {
        QStringList names;
        for (int row = 0; row < view->table()->shownRowCount(); ++row)
            names << view->table()->shownPlugin(row).name;
        return names;
    }

    InventoryViewModel* screenModel() const { return &view->model(); }
    // Selects every row and asks "Quarantine Selected Plugins?".
    QMessageBox* openBatchAlert() {
        // The events are processed before the click so the selection reaches the screen model and
        // can enable the button. The return is null if clicking opened no alert.
        view->table()->view()->selectAll();
        QApplication::processEvents();
        find<QPushButton>(QStringLiteral("quarantineSelectedButton"))->click();
        return view->findChild<QMessageBox*>(QStringLiteral("batchQuarantineAlert"));
    }

    std::unique_ptr<InventoryView> view;
};

// With the helper not registered, the blocking bar must show the model's text, and the scan
// controls and selection block must start hidden.
TEST_F(InventoryViewTest, ShowsTheModelsTextsAndEnableRules) {
    show({listed(QStringLiteral("Alpha"), QStringLiteral("North"),
                 {QStringLiteral("AU"), QStringLiteral("VST3")}),
          listed(QStringLiteral("Beta"), QStringLiteral("South"), {QStringLiteral("VST3")},
                 QStringLiteral("Intel"))},
         ServiceRegistrationStatus::notRegistered);
    EXPECT_EQ(find<QLabel>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Plugin Inventory"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("pageSubtitle"))->text(), screenModel()->header().subtitle);
    QStringList values;
    for (QLabel* label :
         find(QStringLiteral("metricCards"))->findChildren<QLabel*>(QStringLiteral("metricValue")))
        values << label->text();
    // The four card values are compared as an ordered list, so the cards' order in the row matters
    // as well as their values.
    EXPECT_EQ(values, (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1"),
                                   QStringLiteral("1")}));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("exportCSVButton"))->isEnabled());
    EXPECT_TRUE(shown(QStringLiteral("scanPluginsButton")));
    EXPECT_FALSE(shown(QStringLiteral("cancelScanButton")));
    EXPECT_FALSE(shown(QStringLiteral("authorizedFoldersLabel")));
    EXPECT_FALSE(shown(QStringLiteral("scanStatusArea")));
    EXPECT_FALSE(shown(QStringLiteral("selectionBlock")));
    // ASSERT stops the test before the bar is read; helperBlockingText is an optional, and
    // dereferencing it requires the model to have text for this status.
    ASSERT_TRUE(shown(QStringLiteral("helperBlockingBar")));
    EXPECT_EQ(find<InfoBar>(QStringLiteral("helperBlockingBar"))->text(),
              *screenModel()->helperBlockingText());
    for (const QString& name : {QStringLiteral("formatFilter"), QStringLiteral("manufacturerFilter"),
                                QStringLiteral("architectureFilter"), QStringLiteral("statusFilter")})
        EXPECT_NE(find<FilterMenu>(name), nullptr) << name.toStdString();
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("searchField"))->placeholderText(),
              QStringLiteral("Search plugins…"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("shownCountLabel"))->text(),
              QStringLiteral("2 of 2 active plugins shown"));
    EXPECT_FALSE(shown(QStringLiteral("clearFiltersButton")));
}

TEST_F(InventoryViewTest, TypingFiltersTheRowsAndSelectingShowsTheBatchBar) {
    // Marking the first bundle protected makes this plugin one that batch quarantine must refuse
    // once it is selected.
    Plugin guarded = synth(QStringLiteral("Guarded"));
    (*guarded.bundles)[0].isProtected = true;
    show({synth(QStringLiteral("Alpha")), synth(QStringLiteral("Beta")), guarded});
    EXPECT_EQ(rowNames(),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Guarded")}));

    // keyClicks types one character at a time through the binding. "ta" occurs in Beta but not in
    // Alpha or Guarded, so exactly one row remains.
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("searchField")), QStringLiteral("ta"));
    EXPECT_EQ(searchText, QStringLiteral("ta"));
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(find<QLabel>(QStringLiteral("shownCountLabel"))->text(),
              QStringLiteral("1 of 3 active plugins shown"));
    ASSERT_TRUE(shown(QStringLiteral("clearFiltersButton")));
    // "Clear Filters" is the one way to clear: the field has no clear button of its own beside it.
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("searchField"))->isClearButtonEnabled());
    // Clicking clear empties both the field and the bound text, which brings all three rows back.
    find<QPushButton>(QStringLiteral("clearFiltersButton"))->click();
    EXPECT_EQ(rowNames().size(), 3);
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("searchField"))->text().isEmpty());

    // Selecting all three rows includes Guarded, so the button is disabled and the notice names
    // Guarded's VST3 bundle. The first row, Alpha, is still the inspected plugin.
    view->table()->view()->selectAll();
    QApplication::processEvents();
    ASSERT_TRUE(shown(QStringLiteral("selectionBlock")));
    EXPECT_EQ(find<BatchSelectionBar>(QStringLiteral("batchSelectionBar"))->text(),
              QStringLiteral("3 plugins selected"));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("quarantineSelectedButton"))->isEnabled());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("batchQuarantineUnavailable"))
                    ->text()
                    .startsWith(QStringLiteral("Batch quarantine unavailable: Guarded — VST3")));
    EXPECT_EQ(screenModel()->selectedPlugin()->name, QStringLiteral("Alpha"));

    // Two selected without the protected one: the alert asks, and its action takes the road.
    view->table()->view()->selectionModel()->clearSelection();
    // selectRow replaces the selection with Alpha's row. The Select|Rows call then adds Beta's
    // row, leaving exactly the two unprotected plugins selected.
    view->table()->view()->selectRow(0);
    view->table()->view()->selectionModel()->select(view->table()->view()->model()->index(1, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::processEvents();
    auto* quarantine = find<QPushButton>(QStringLiteral("quarantineSelectedButton"));
    ASSERT_TRUE(quarantine->isEnabled());
    quarantine->click();
    auto* alert = view->findChild<QMessageBox*>(QStringLiteral("batchQuarantineAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Quarantine Selected Plugins?"));
    EXPECT_TRUE(alert->informativeText().startsWith(
        QStringLiteral("Quorvane will move 2 selected plugins (2 format bundles)")));
    // Confirming clears the model's pending-confirmation flag. It also records one journal item
    // per bundle, which gives two items for two single-bundle plugins.
    alert->findChild<QPushButton*>(QStringLiteral("actionButton"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(screenModel()->confirmBatchQuarantine());
    ASSERT_TRUE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
    EXPECT_EQ(store->journals().pending<PrivilegedKind::quarantine>()->items.size(), 2u);
}

// The message bars show what the store and the folder access say, as they say it.
TEST_F(InventoryViewTest, MessageBarsFollowTheStoreAndTheFolderAccess) {
    show({synth(QStringLiteral("Alpha"))});
    // Texts are collected in child order, so the expected list also fixes which bar comes first.
    const auto barTexts = [&] {
        QStringList texts;
        for (InfoBar* bar : find(QStringLiteral("messageBars"))->findChildren<InfoBar*>())
            texts << bar->text();
        return texts;
    };
    EXPECT_FALSE(shown(QStringLiteral("messageBars")));
    // Both sources report at once to show that each gets its own bar, with the folder error placed
    // before the store's.
    folderAccess->setLastError(QStringLiteral("No access."));
    store->reportOperationError(QStringLiteral("Blocked"), QStringLiteral("Refused here."));
    QApplication::processEvents();
    ASSERT_TRUE(shown(QStringLiteral("messageBars")));
    EXPECT_EQ(barTexts(), (QStringList{QStringLiteral("Folder authorization failed: No access."),
                                       *store->lastOperationError()}));
    // Clearing only the folder error removes only its bar, and the store's bar stays.
    folderAccess->setLastError(std::nullopt);
    QApplication::processEvents();
    EXPECT_EQ(barTexts(), QStringList{*store->lastOperationError()});
}

// Protecting one product changes its row only: the table keeps the user's selection and current row.
TEST_F(InventoryViewTest, ProtectingOneProductKeepsTheSelectionAndTheCurrentRow) {
    show({synth(QStringLiteral("Alpha")), synth(QStringLiteral("Beta")), synth(QStringLiteral("Gamma"))});
    QTableView* table = view->table()->view();
    QItemSelectionModel* selection = table->selectionModel();
    // Row 0 is selected, and making row 2 current with Select adds it to the selection. That
    // leaves two selected rows with the current row on the last.
    selection->select(table->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(table->model()->index(2, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::processEvents();
    // The spies are created after the selection is set up, so they count only what the protection
    // change causes.
    QSignalSpy resets(table->model(), &QAbstractItemModel::modelReset);
    QSignalSpy selectionChanges(selection, &QItemSelectionModel::selectionChanged);

    const Plugin gamma = view->table()->shownPlugin(2);
    // A change in place must emit neither a model reset nor a selection change. The row keeps its
    // position, and the batch count stays at two.
    screenModel()->setProtection(gamma, true);
    QApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(selectionChanges.count(), 0);
    EXPECT_EQ(table->currentIndex().row(), 2);
    EXPECT_EQ(selection->selectedRows().size(), 2);
    EXPECT_NE(view->table()->shownPlugin(2).protectionLevel(), 0);
    EXPECT_EQ(screenModel()->batchBar().count, 2);
}

// A product a change takes out of the chosen filter leaves the rows shown, and the selection, at once.
TEST_F(InventoryViewTest, AProductThatNoLongerPassesTheFilterLeavesTheRows) {
    show({synth(QStringLiteral("Alpha")), synth(QStringLiteral("Beta")), synth(QStringLiteral("Gamma"))});
    // With the status filter on "OK", all three plugins still show before Beta is protected.
    screenModel()->filters().setFilter(InventoryFilterModel::Filter::status, QStringLiteral("OK"));
    QTableView* table = view->table()->view();
    table->selectRow(1);
    QApplication::processEvents();
    const Plugin beta = view->table()->shownPlugin(1);
    ASSERT_EQ(beta.name, QStringLiteral("Beta"));
    QSignalSpy resets(view->table()->model(), &QAbstractItemModel::modelReset);

    // Protecting Beta takes it out of the filter. Its row goes without a model reset, and both the
    // table's selection and the model's selected ids lose it, which leaves 2 of 3 shown.
    screenModel()->setProtection(beta, true);
    QApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Gamma")}));
    EXPECT_TRUE(screenModel()->selectedPluginIDs().isEmpty());
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(find<QLabel>(QStringLiteral("shownCountLabel"))->text(),
              QStringLiteral("2 of 3 active plugins shown"));
}

// Typing re-filters the rows the table has, without handing it its products again: a selected row
// still shown stays selected and current.
TEST_F(InventoryViewTest, TypingRefiltersWithoutRebuildingTheRows) {
    show({synth(QStringLiteral("Alpha")), synth(QStringLiteral("Beta")), synth(QStringLiteral("Zeta"))});
    QTableView* table = view->table()->view();
    // ClearAndSelect makes Beta the only selected row and the current one.
    table->selectionModel()->setCurrentIndex(table->model()->index(1, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    const QUuid beta = view->table()->shownPlugin(1).id;
    QSignalSpy resets(view->table()->model(), &QAbstractItemModel::modelReset);

    // "ta" keeps Beta and Zeta, so Beta moves from row 1 to row 0. The table must follow it there
    // without a reset and keep exactly that one row selected.
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("searchField")), QStringLiteral("ta"));
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Zeta")}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(table->currentIndex().row(), 0);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(screenModel()->selectedPluginIDs(), QSet<QUuid>{beta});
}

TEST_F(InventoryViewTest, MoveAllFormatsActsOnTheProductTheAlertNamed) {
    const Plugin named = synth(QStringLiteral("Named"));
    const Plugin other = synth(QStringLiteral("Other"));
    show({named, other});
    // Selecting everything makes the first row, Named, the inspected plugin, so the inspector's
    // quarantine alert names it.
    view->table()->view()->selectAll();
    QApplication::processEvents();
    ASSERT_EQ(inspected, named.id);
    view->inspector()->findChild<QPushButton*>(QStringLiteral("quarantinePluginButton"))->click();
    auto* alert = view->inspector()->findChild<QMessageBox*>(QStringLiteral("confirmationAlert"));
    ASSERT_NE(alert, nullptr);

    // Another road quarantines the named product meanwhile: the inspector moves to the other one.
    quarantineThroughJournal({selection(named)});
    ASSERT_EQ(inspected, other.id);

    // Confirming must not fall through to the now-inspected plugin. Only the helper handshake is
    // called, a blocked notice is raised, and Other stays active.
    alert->findChild<QPushButton*>(QStringLiteral("actionButton"))->click();
    EXPECT_EQ(helper().calls.size(), 1u); // the handshake only
    EXPECT_EQ(store->notice()->title, QStringLiteral("Privileged Quarantine Blocked"));
    EXPECT_EQ(store->activePlugins().size(), 1u);
}

// The batch alert acts on the products it named, re-planned: one of them quarantined meanwhile
// (and so dropped from the selection) refuses the whole batch rather than moving the rest alone.
TEST_F(InventoryViewTest, TheBatchAlertActsOnExactlyWhatItNamed) {
    const Plugin first = synth(QStringLiteral("First"));
    const Plugin second = synth(QStringLiteral("Second"));
    show({first, second});
    QMessageBox* alert = openBatchAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("Quorvane will move 2 selected plugins")));

    // First leaves the selection, so the live selection is Second alone. The alert still covers
    // both plugins, and confirming refuses the batch instead of moving Second by itself.
    quarantineThroughJournal({selection(first)});
    ASSERT_EQ(screenModel()->selectedPluginIDs(), QSet<QUuid>{second.id});

    alert->findChild<QPushButton*>(QStringLiteral("actionButton"))->click();
    QApplication::processEvents();
    // No pending journal, a blocked notice and one active plugin together show that nothing was
    // moved.
    EXPECT_EQ(helper().calls.size(), 1u); // the handshake only
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::quarantine>().has_value());
    ASSERT_TRUE(store->notice().has_value());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Privileged Quarantine Blocked"));
    EXPECT_EQ(store->activePlugins().size(), 1u);
}

// A scan while the batch alert is open gives the products it finds new ids, and so empties the
// selection: confirming still moves exactly the bundles the alert named, found under their new
// products, or refuses when one of them is gone.
TEST_F(InventoryViewTest, TheBatchAlertFollowsItsBundlesThroughAScan) {
    // secondStillFound decides whether the scan finds Second again. moved is the number of journal
    // items expected after confirming.
    struct Case {
        const char* name;
        bool secondStillFound;
        std::size_t moved;
    };
    for (const Case& test : {Case{"both found again", true, 2}, Case{"one gone", false, 0}}) {
        SCOPED_TRACE(test.name);
        // The first three letters of each case name ("bot", "one") are appended so the two runs
        // create plugins with different names.
        const Plugin first = synth(QStringLiteral("First") + QString::fromLatin1(test.name).left(3));
        const Plugin second = synth(QStringLiteral("Second") + QString::fromLatin1(test.name).left(3));
        std::vector<Plugin> found{first};
        if (test.secondStillFound)
            found.push_back(second);
        // Fresh ids make the scan report these as new products at the same bundle paths, which is
        // why the selection empties.
        for (Plugin& plugin : found)
            plugin.id = makeUuid();
        scan = [found](const QList<QUrl>&, ScanControl&, const PluginScanner::ProgressCallback&) {
            return ScanSummary{found, {}, false};
        };
        show({first, second});
        QMessageBox* alert = openBatchAlert();
        ASSERT_NE(alert, nullptr);

        // The scan runs without a service. The wait allows up to five seconds for it to finish,
        // and waitForIdle lets the store finish its follow-up work before the selection is
        // checked.
        store->startScan({}, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 5000));
        store->waitForIdle();
        ASSERT_TRUE(screenModel()->selectedPluginIDs().isEmpty());

        alert->findChild<QPushButton*>(QStringLiteral("actionButton"))->click();
        QApplication::processEvents();
        const auto& journal = store->journals().pending<PrivilegedKind::quarantine>();
        QStringList moved;
        // An empty vector stands in when there is no pending journal, so one loop covers both
        // cases.
        for (const auto& item : journal ? journal->items : std::vector<PrivilegedQuarantineItem>{})
            moved << item.sourcePath;
        EXPECT_EQ(std::size_t(moved.size()), test.moved);
        if (test.moved > 0) {
            // Both bundles are expected in the journal, in the alert's order (First, then Second),
            // under their rescanned products.
            EXPECT_EQ(moved, (QStringList{first.bundles->front().path, second.bundles->front().path}));
        } else {
            ASSERT_TRUE(store->notice().has_value());
            EXPECT_EQ(store->notice()->title, QStringLiteral("Privileged Quarantine Blocked"));
        }
        // The view is reset so the next case's show builds a fresh one rather than reusing this
        // alert's screen.
        view.reset();
    }
}

// The view asks for the file; nothing is written when the panel is cancelled.
TEST_F(InventoryViewTest, AFailedExportShowsItsAlertUntilDismissed) {
    show({}, ServiceRegistrationStatus::enabled,
         [](PersistedInventory& state) { state.lastScanDate = Timestamp{725900645}; });
    auto* exportButton = find<QPushButton>(QStringLiteral("exportCSVButton"));
    // No answer has been set, so the panel behaves as cancelled. It was asked exactly once with
    // the export title and file name, and neither an export error nor a store notice results.
    exportButton->click();
    ASSERT_EQ(fakes.panel->asked.size(), 1u);
    EXPECT_EQ(fakes.panel->asked[0].title, QStringLiteral("Export Quorvane Inventory"));
    EXPECT_EQ(fakes.panel->asked[0].defaultFileName, QStringLiteral("Quorvane-Plugin-Inventory.csv"));
    EXPECT_EQ(screenModel()->exportError(), std::nullopt);
    EXPECT_EQ(store->notice(), std::nullopt);

    // The answer is a path inside a folder the test expects to be absent, so writing the CSV there
    // fails.
    fakes.panel->answer = tree.path(QStringLiteral("missing/inventory.csv"));
    exportButton->click();
    QApplication::processEvents();
    auto* alert = view->findChild<QMessageBox*>(QStringLiteral("exportFailedAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Export Failed"));
    ASSERT_TRUE(screenModel()->exportError().has_value());
    EXPECT_FALSE(screenModel()->exportError()->isEmpty());
    // The alert's detail is the model's error text itself. Dismissing it with OK clears that
    // error, so the alert stays only until it is dismissed.
    EXPECT_EQ(alert->informativeText(), *screenModel()->exportError());
    EXPECT_EQ(alert->findChild<QPushButton*>(QStringLiteral("okButton"))->text(), QStringLiteral("OK"));
    alert->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    QApplication::processEvents();
    EXPECT_EQ(screenModel()->exportError(), std::nullopt);
}

TEST_F(InventoryViewTest, LongFolderPathsNeverWidenTheScreen) {
    // The 400 extra characters make the path far wider than any screen, so any widget that sizes
    // itself to the full path would show in the size hint.
    const QString longPath = QStringLiteral("/Library/Audio/Plug-Ins/VST3/") + QString(400, u'x');
    // The held scan reports this progress with the long path and then waits until release is
    // called.
    ScanHold hold;
    scan = hold.function(ScanProgress{QStringLiteral("VST3"), longPath, 0, 3, 7});
    show({}, ServiceRegistrationStatus::enabled,
         [&](PersistedInventory& state) { state.inaccessibleLocations = QStringList{longPath}; });
    view->resize(1100, 800);
    QApplication::processEvents();
    // This is the path's width when drawn in the monospaced 10-point font. A minimum width below
    // it means the path does not set the screen's width.
    const int pathWidth = QFontMetrics(monospacedFont(10)).horizontalAdvance(longPath);
    // The inaccessible location set in the persisted state brings up the limited access panel,
    // which is the first place the long path appears.
    ASSERT_TRUE(shown(QStringLiteral("limitedAccessPanel")));
    EXPECT_LT(view->minimumSizeHint().width(), pathWidth);

    store->startScan({}, service.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("scanProgressPanel")); }, 5000));
    EXPECT_LT(view->minimumSizeHint().width(), pathWidth);
    // The label's tooltip still carries the whole path even when the label itself cannot fit it.
    EXPECT_EQ(find<QLabel>(QStringLiteral("scanProgressLocation"))->toolTip(), longPath);
    // Releasing the held scan and waiting for it to end keeps a running scan from outliving the
    // test into teardown.
    hold.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 5000));
}

} // namespace
} // namespace quorvane::testing
