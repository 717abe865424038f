// The quarantine, Trash recovery and permanent-quarantine screens driven through the real window
// in the sandbox, with the testbed as the helper; each case checks the disk, the state file and the
// history afterwards.

#include "App/RootView.h"
#include "App/Sandbox/Sandbox.h"
#include "Persistence/StateFile.h"
#include "Platform/HomeTrash.h"
#include "Store/TransactionBegin.h"
#include "Store/TransactionJournals.h"
#include "Support/Fixtures/TemporaryTree.h"
#include "Support/Paths.h"
#include "Views/Kit/TrashConfirmationSheet.h"
#include "Views/Screens/PermanentQuarantine/PermanentQuarantineView.h"
#include "Views/Screens/Quarantine/QuarantineView.h"
#include "Views/Screens/TrashRecovery/TrashRecoveryView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Whether anything, file or folder, is present at this path on disk.
bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

// Each test opens one sandbox and one window beneath its own temporary tree; open() must run
// before any other helper, since store() and service() reach through the window.
class InventoryScreensEndToEnd : public ::testing::Test {
protected:
    // The window is built over the sandbox's objects and shown, the helper must answer, then a
    // scan runs so every case starts with a scanned inventory; a failed assertion returns from
    // open() only, not from the test.
    void open(Sandbox::Options options = {}) {
        auto made = Sandbox::create(dir.path(QStringLiteral("sandbox")), std::move(options));
        ASSERT_TRUE(made) << made.error().toStdString();
        sandbox = std::move(*made);
        window = std::make_unique<RootView>(sandbox->objects());
        window->resize(1440, 900);
        window->show();
        // The failure message shows the service's last error, or nothing when it has none.
        ASSERT_TRUE(Sandbox::waitUntil([&] { return service().helperIsReachable(); }))
            << service().lastError().value_or(QString()).toStdString();
        scan();
    }
    // The window goes first, before the sandbox and the temporary tree it works in are destroyed.
    void TearDown() override { window.reset(); }

    PluginInventoryStore& store() { return window->inventoryStore(); }
    PluginManagementService& service() { return window->managementService(); }
    // Scans the window's authorized folders with the service attached, then waits until both the
    // scan and any helper work it started have ended.
    void scan() {
        store().startScan(window->folderAccess().authorizedFolders(), &service());
        ASSERT_TRUE(Sandbox::waitUntil([&] { return !store().isScanning() && !service().isWorking(); }));
    }
    // A copy of the first product of this name in the store; with no match it records a non-fatal
    // failure and returns a default-built Plugin so the test can go on.
    Plugin product(const QString& name) {
        for (const Plugin& plugin : store().plugins())
            if (plugin.name == name)
                return plugin;
        ADD_FAILURE() << "no product " << name.toStdString();
        return {};
    }
    // Quarantines one bundle of a product through the store and the helper, as the inventory
    // screen would; one bundle per transaction.
    void quarantine(const QString& name, const QString& format) {
        const Plugin plugin = product(name);
        for (const PluginBundleRecord& record : plugin.bundleRecords()) {
            // Only the first bundle of the matching format is quarantined; the return after it
            // skips the rest.
            if (record.format != format)
                continue;
            // A one-item transaction naming the product and the bundle; the request is empty when
            // the store refused to begin it.
            const auto request =
                testing::beginAndWait<PrivilegedKind::quarantine>(store(), {{{plugin.id, record.id()}}});
            ASSERT_TRUE(request) << store().lastOperationError().value_or(QString()).toStdString();
            std::optional<bool> committed;
            // The helper's result is handed to the store's journals, whose callback tells whether
            // the transaction committed; committed stays empty until then.
            service().send(*request, [&](const PrivilegedQuarantineResult& result) {
                store().journals().complete(result, request->transactionID, request->items,
                                            [&](bool value) { committed = value; });
            });
            ASSERT_TRUE(Sandbox::waitUntil([&] { return committed.has_value(); }));
            ASSERT_TRUE(*committed);
            return;
        }
        // Reached only when the product has no bundle of that format.
        ADD_FAILURE() << "no " << format.toStdString() << " bundle of " << name.toStdString();
    }
    // Switches the sidebar section, lets events run so the screen is swapped in, and casts it;
    // null when the screen shown is not of type View.
    template <class View>
    View* show(AppSection section) {
        window->navigation().setSection(section);
        QApplication::processEvents();
        return qobject_cast<View*>(window->currentScreen());
    }
    // Ticks the rows of these products in the quarantine table, as a user's clicks would.
    void tick(QuarantineView* view, const QStringList& names) {
        // Rows whose first column holds a listed name are added to the selection as whole rows;
        // rows already selected stay selected.
        auto* table = view->findChild<QTableView*>(QStringLiteral("pluginTableView"));
        ASSERT_NE(table, nullptr);
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (names.contains(table->model()->index(row, 0).data().toString()))
                table->selectionModel()->select(table->model()->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // A fatal assertion fails when the button is missing or disabled, then events run so the
    // click's effects settle before the caller goes on.
    void click(QWidget* root, const QString& name) {
        auto* button = root->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
        QApplication::processEvents();
    }
    // Presses the action of the alert open in the window.
    void confirmAlert(const QString& name) {
        // Several boxes may carry this name; the last visible one found is the one pressed.
        QMessageBox* alert = nullptr;
        for (QMessageBox* box : window->findChildren<QMessageBox*>(name))
            if (box->isVisible())
                alert = box;
        ASSERT_NE(alert, nullptr) << name.toStdString();
        click(alert, QStringLiteral("actionButton"));
    }
    // Waits for no helper work and a notice of this title; a miss is a non-fatal failure showing
    // the notice present, so the disk checks still run.
    void waitForNotice(const QString& title) {
        EXPECT_TRUE(Sandbox::waitUntil([&] {
            return !service().isWorking() && store().notice() && store().notice()->title == title;
        })) << (store().notice()
                    ? store().notice()->title.toStdString() + ": " + store().notice()->message.toStdString()
                    : std::string("no notice"));
    }
    // What is on disk once every write handed over has landed: a notice may come before the write
    // that goes with it (a failed transaction's journal is dropped after its notice).
    PersistedInventory stateFile() {
        // Waiting for the store to go idle first lets every handed-over write land before the file
        // is read.
        store().waitForIdle();
        auto state = readStateFile(sandbox->stateFile());
        EXPECT_TRUE(state.has_value());
        // A default-built inventory stands in when the file cannot be read, after the failure is
        // recorded.
        return state.value_or(PersistedInventory{});
    }
    // The pointer points into state, so it is valid only while that state lives.
    static const Plugin* find(const PersistedInventory& state, const QString& name) {
        for (const Plugin& plugin : state.plugins)
            if (plugin.name == name)
                return &plugin;
        return nullptr;
    }
    static std::vector<TrashedBundleRecord> trashed(const PersistedInventory& state) {
        // Empty when the state file holds no trashed bundles.
        return state.trashedBundles.value_or(std::vector<TrashedBundleRecord>{});
    }
    // The first count kinds, newest first, or fewer when the history is shorter; count 2 over a
    // one-line history gives one kind.
    static std::vector<HistoryKind> kinds(const std::vector<HistoryItem>& history, std::size_t count) {
        std::vector<HistoryKind> result;
        for (std::size_t index = 0; index < std::min(count, history.size()); ++index)
            result.push_back(history[index].kind);
        return result;
    }

    testing::TemporaryTree dir;
    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<RootView> window;
};

// Quarantines the VST3 bundle of Pro-R 2 through the store, then restores it from the quarantine
// screen as a user would.
TEST_F(InventoryScreensEndToEnd, RestoreReturnsAQuarantinedBundleToItsRecordedOriginalLocation) {
    open();
    quarantine(QStringLiteral("Pro-R 2"), QStringLiteral("VST3"));
    // Copied after the quarantine, so both its original and its quarantine paths are set and can
    // be checked once the restore has moved the bundle.
    const PluginBundleRecord held = product(QStringLiteral("Pro-R 2")).bundleRecords().at(0);
    ASSERT_TRUE(held.isQuarantined());
    ASSERT_FALSE(exists(*held.originalPath));

    auto* view = show<QuarantineView>(AppSection::quarantine);
    ASSERT_NE(view, nullptr);
    tick(view, {QStringLiteral("Pro-R 2")});
    click(view, QStringLiteral("restoreSelectedButton"));
    confirmAlert(QStringLiteral("confirmationAlert"));
    waitForNotice(QStringLiteral("Plugins Restored"));

    EXPECT_TRUE(exists(*held.originalPath));
    EXPECT_FALSE(exists(*held.quarantinePath));
    EXPECT_TRUE(view->model().selectedPluginIDs().isEmpty());
    const PersistedInventory state = stateFile();
    const Plugin* restored = find(state, QStringLiteral("Pro-R 2"));
    ASSERT_NE(restored, nullptr);
    EXPECT_FALSE(restored->bundleRecords().at(0).isQuarantined());
    // The restored record's path is again the recorded original path.
    EXPECT_EQ(restored->bundleRecords().at(0).path, *held.originalPath);
    EXPECT_FALSE(state.pendingPrivilegedRestore.has_value());
    // Newest first: the restore line stands above the quarantine that came before it.
    EXPECT_EQ(kinds(state.history, 2),
              (std::vector<HistoryKind>{HistoryKind::restore, HistoryKind::quarantine}));
}

// A quarantined bundle goes to the home Trash from the quarantine screen, then comes back to its
// original path from the Trash recovery screen.
TEST_F(InventoryScreensEndToEnd, ABundleMovedToTheTrashComesBackFromTrashRecovery) {
    open();
    quarantine(QStringLiteral("Pro-R 2"), QStringLiteral("VST3"));
    const PluginBundleRecord held = product(QStringLiteral("Pro-R 2")).bundleRecords().at(0);

    auto* quarantineView = show<QuarantineView>(AppSection::quarantine);
    ASSERT_NE(quarantineView, nullptr);
    tick(quarantineView, {QStringLiteral("Pro-R 2")});
    click(quarantineView, QStringLiteral("trashSelectedButton"));
    TrashSheetFrame* sheet = quarantineView->batchTrashSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet's confirm acts only once the acknowledgement is ticked.
    sheet->acknowledgement()->setChecked(true);
    sheet->confirmButton()->click();
    waitForNotice(QStringLiteral("Plugins Moved to Finder Trash"));

    ASSERT_EQ(store().trashedBundles().size(), 1u);
    const TrashedBundleRecord trashed = store().trashedBundles()[0];
    const QString name = lastPathComponent(trashed.trashPath);
    // The Trash's info file for the item is named after the trashed item's file name with
    // ".trashinfo" added, inside the home Trash info folder.
    const QString info = HomeTrash::infoFolder(sandbox->home) + u'/' + name + QStringLiteral(".trashinfo");
    EXPECT_TRUE(exists(trashed.trashPath));
    EXPECT_TRUE(exists(info));
    EXPECT_FALSE(exists(*held.quarantinePath));
    EXPECT_EQ(trashed.originalPath, *held.originalPath);
    PersistedInventory state = stateFile();
    // Qualified because the local variable trashed hides the static helper of the same name.
    ASSERT_EQ(InventoryScreensEndToEnd::trashed(state).size(), 1u);
    EXPECT_EQ(InventoryScreensEndToEnd::trashed(state)[0].trashPath, trashed.trashPath);
    EXPECT_EQ(state.history.at(0).kind, HistoryKind::trash);

    auto* recovery = show<TrashRecoveryView>(AppSection::trashRecovery);
    ASSERT_NE(recovery, nullptr);
    auto* row = recovery->findChild<QWidget*>(QStringLiteral("trashRecoveryRow"));
    ASSERT_NE(row, nullptr);
    click(row, QStringLiteral("restoreFormatButton"));
    confirmAlert(QStringLiteral("trashRecoveryAlert"));
    waitForNotice(QStringLiteral("Plugins Restored from Finder Trash"));

    EXPECT_TRUE(exists(trashed.originalPath));
    EXPECT_FALSE(exists(trashed.trashPath));
    EXPECT_FALSE(exists(info));
    // The recovery screen keeps the entry and marks it as already restored.
    EXPECT_EQ(recovery->model().entries().at(0).state, TrashRecoveryState::alreadyRestored);
    state = stateFile();
    ASSERT_EQ(InventoryScreensEndToEnd::trashed(state).size(), 1u);
    // The trashed record stays in the state file but now carries a reconciled date.
    EXPECT_TRUE(InventoryScreensEndToEnd::trashed(state)[0].reconciledDate.has_value());
    EXPECT_FALSE(state.pendingPrivilegedTrashRestore.has_value());
    EXPECT_EQ(state.history.at(0).kind, HistoryKind::trashRestore);
}

TEST_F(InventoryScreensEndToEnd, AFailedSecondMoveLeavesEveryBundleAndTheSelectionWhereTheyWere) {
    Sandbox::Options options;
    // The testbed starts with these arguments; the three quarantines below still commit, and the
    // batch restore that follows is expected to fail.
    options.testbedArguments = {QStringLiteral("--fail-move"), QStringLiteral("2")};
    open(options);
    quarantine(QStringLiteral("Massive"), QStringLiteral("VST2"));
    quarantine(QStringLiteral("Massive"), QStringLiteral("VST3"));
    quarantine(QStringLiteral("Pro-R 2"), QStringLiteral("VST3"));
    // Both bundles of Massive plus the one of Pro-R 2: three bundles over two products.
    std::vector<PluginBundleRecord> held = product(QStringLiteral("Massive")).bundleRecords();
    held.push_back(product(QStringLiteral("Pro-R 2")).bundleRecords().at(0));
    // A restore that fails must add no history line, so the count is taken before it.
    const std::size_t historyBefore = store().history().size();

    auto* view = show<QuarantineView>(AppSection::quarantine);
    ASSERT_NE(view, nullptr);
    tick(view, {QStringLiteral("Massive"), QStringLiteral("Pro-R 2")});
    ASSERT_EQ(view->model().selectedQuarantinedBundleCount(), 3);
    click(view, QStringLiteral("restoreSelectedButton"));
    confirmAlert(QStringLiteral("confirmationAlert"));
    waitForNotice(QStringLiteral("Restore Failed Safely"));

    // Every bundle is back in quarantine and none is at its original path, so nothing is left half
    // restored.
    for (const PluginBundleRecord& record : held) {
        EXPECT_TRUE(exists(*record.quarantinePath)) << record.quarantinePath->toStdString();
        EXPECT_FALSE(exists(*record.originalPath)) << record.originalPath->toStdString();
    }
    // The selection survives the failure: two products and their three bundles stay ticked.
    EXPECT_EQ(view->model().selectedPluginIDs().size(), 2);
    EXPECT_EQ(view->model().selectedQuarantinedBundleCount(), 3);
    const PersistedInventory state = stateFile();
    EXPECT_FALSE(state.pendingPrivilegedRestore.has_value());
    for (const QString& name : {QStringLiteral("Massive"), QStringLiteral("Pro-R 2")}) {
        const Plugin* plugin = find(state, name);
        ASSERT_NE(plugin, nullptr);
        for (const PluginBundleRecord& record : plugin->bundleRecords())
            EXPECT_TRUE(record.isQuarantined()) << name.toStdString();
    }
    EXPECT_EQ(state.history.size(), historyBefore);
}

// With a permanent rule on FabFilter, a reinstalled copy of the quarantined Pro-R 2 is sent back
// to quarantine by the next scan and the older quarantined copy goes to the Trash.
TEST_F(InventoryScreensEndToEnd, APermanentRuleSendsAReinstalledCopyBackToQuarantineAndTheOldOneToTheTrash) {
    open();
    quarantine(QStringLiteral("Pro-R 2"), QStringLiteral("VST3"));
    const PluginBundleRecord old = product(QStringLiteral("Pro-R 2")).bundleRecords().at(0);

    auto* rules = show<PermanentQuarantineView>(AppSection::permanentQuarantine);
    ASSERT_NE(rules, nullptr);
    QCheckBox* toggle = nullptr;
    // Rule rows carry their manufacturer as a property; the FabFilter row's switch is the one
    // toggled.
    for (QWidget* row : rules->findChildren<QWidget*>(QStringLiteral("ruleRow")))
        if (row->property("manufacturer").toString() == QStringLiteral("FabFilter"))
            toggle = row->findChild<QCheckBox*>(QStringLiteral("ruleSwitch"));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    store().waitForIdle();
    ASSERT_TRUE(store().notice());
    EXPECT_EQ(store().notice()->title, QStringLiteral("Permanent Quarantine Enabled"));
    EXPECT_TRUE(store().isPermanentQuarantineEnabled(QStringLiteral("FabFilter")));

    // An installer puts the same bundle back into a vendor folder of the same plug-in folder (one
    // at the very original path would show only as the quarantined record), then a scan runs.
    const QString reinstalled = deletingLastPathComponent(*old.originalPath) + QStringLiteral("/FabFilter/") +
                                lastPathComponent(*old.originalPath);
    ASSERT_TRUE(QDir().mkpath(deletingLastPathComponent(reinstalled)));
    // cp -a copies the quarantined bundle to the reinstalled path, keeping its attributes; the
    // copy must exit with status 0.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), *old.quarantinePath, reinstalled}), 0);
    scan();
    // Each phase leaves once the one before is on disk; no journal is left when both are done.
    ASSERT_TRUE(Sandbox::waitUntil([&] {
        // Waits for no helper work, exactly one trashed bundle and no pending journal.
        return !service().isWorking() && store().trashedBundles().size() == 1 &&
               !store().journals().hasPending();
    }));

    // The old copy went to the Trash under its recorded original path, and the reinstalled copy
    // has left its folder.
    const TrashedBundleRecord trashed = store().trashedBundles()[0];
    EXPECT_EQ(trashed.originalPath, *old.originalPath);
    EXPECT_TRUE(exists(trashed.trashPath));
    EXPECT_FALSE(exists(*old.quarantinePath));
    EXPECT_FALSE(exists(reinstalled));
    const PluginBundleRecord fresh = product(QStringLiteral("Pro-R 2")).bundleRecords().at(0);
    ASSERT_TRUE(fresh.isQuarantined());
    // The fresh record is quarantined under a new quarantine path, with the reinstalled path as
    // its original one.
    EXPECT_NE(fresh.quarantinePath, old.quarantinePath);
    EXPECT_TRUE(exists(*fresh.quarantinePath));
    EXPECT_EQ(fresh.originalPath, reinstalled);
    // The rest of that manufacturer's products stay installed.
    for (const PluginBundleRecord& record : product(QStringLiteral("Pro-Q 3")).bundleRecords())
        EXPECT_TRUE(exists(record.path)) << record.path.toStdString();

    const PersistedInventory state = stateFile();
    // Exactly one rule and one trashed bundle are on disk.
    ASSERT_EQ(state.permanentQuarantineRules.value_or(std::vector<PermanentQuarantineRule>{}).size(), 1u);
    ASSERT_EQ(InventoryScreensEndToEnd::trashed(state).size(), 1u);
    const Plugin* stored = find(state, QStringLiteral("Pro-R 2"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->bundleRecords().at(0).quarantinePath, fresh.quarantinePath);
    std::vector<HistoryKind> recorded;
    for (const HistoryItem& item : state.history)
        recorded.push_back(item.kind);
    // At least one trash line and two quarantine lines: the quarantine at the start and the one
    // the rule made.
    EXPECT_NE(std::ranges::find(recorded, HistoryKind::trash), recorded.end());
    EXPECT_GE(std::ranges::count(recorded, HistoryKind::quarantine), 2);
}

} // namespace
} // namespace quorvane
