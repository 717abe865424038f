// The format cleanup screen driven through the real window in the sandbox, with the testbed as the
// helper, over more bundles than one helper transaction may hold.

#include "App/RootView.h"
#include "App/Sandbox/Sandbox.h"
#include "Store/TransactionJournals.h"
#include "Support/Fixtures/FixturePluginBundles.h"
#include "Support/Fixtures/TemporaryTree.h"
#include "Views/Screens/FormatCleanup/FormatCleanupRunController.h"
#include "Views/Screens/FormatCleanup/FormatCleanupView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// With the two VST2 bundles the sandbox already has, the plan holds 302 candidates. The chunk size
// of 256 the tests assert gives two helper transactions of 256 and 46.
constexpr int extraProducts = 300;

// Creates the parent folders first and ignores that result, since the open fails anyway if they
// are missing; true only when every byte was written.
bool writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

class FormatCleanupEndToEnd : public ::testing::Test {
protected:
    // The sandbox with `extraProducts` more products, each with an AU and a VST2 bundle, scanned.
    void open(Sandbox::Options options = {}) {
        // On failure the assertion prints the sandbox's error and returns from this helper only,
        // leaving sandbox empty.
        auto made = Sandbox::create(dir.path(QStringLiteral("sandbox")), std::move(options));
        ASSERT_TRUE(made) << made.error().toStdString();
        sandbox = std::move(*made);
        for (int index = 0; index < extraProducts; ++index) {
            // Zero-padded to three digits: index 7 gives "Bulk 007".
            const QString name = QStringLiteral("Bulk %1").arg(index, 3, 10, QLatin1Char('0'));
            // Each product gets its own bundle identifier, so the 300 are never merged into one.
            QVariantMap info = testing::bundleInfo(name, QStringLiteral("com.bulkworks.bulk%1").arg(index),
                                                   QStringLiteral("1.0"));
            info.insert(QStringLiteral("Manufacturer"), QStringLiteral("Bulkworks"));
            for (const auto& [folder, extension] :
                 {std::pair{QStringLiteral("/Library/Audio/Plug-Ins/Components"),
                            QStringLiteral(".component")},
                  std::pair{QStringLiteral("/Library/Audio/Plug-Ins/VST"), QStringLiteral(".vst")}}) {
                // For example <roots>/Library/Audio/Plug-Ins/VST/Bulk 007.vst/Contents/, with the
                // system folder mapped into the sandbox's roots.
                const QString contents = sandbox->roots.path(folder) + u'/' + name + extension + "/Contents/";
                ASSERT_TRUE(writeFile(contents + "Info.plist", testing::xmlPropertyList(info)));
                // A thin arm64 Mach-O executable, so each bundle has a binary to inspect.
                ASSERT_TRUE(writeFile(contents + "MacOS/Plugin", testing::thinMachO(testing::cpuTypeArm64)));
            }
        }
        // The window is built only after every bundle is on disk, so the scan below finds them
        // all.
        window = std::make_unique<RootView>(sandbox->objects());
        window->resize(1440, 900);
        window->show();
        // The testbed helper must answer before scanning; a timeout reports the service's last
        // error.
        ASSERT_TRUE(Sandbox::waitUntil([&] { return service().helperIsReachable(); }))
            << service().lastError().value_or(QString()).toStdString();
        store().startScan(window->folderAccess().authorizedFolders(), &service());
        // Waits for both the store and the service, so the inventory is settled before a preview
        // is built.
        ASSERT_TRUE(Sandbox::waitUntil([&] { return !store().isScanning() && !service().isWorking(); }));
    }
    // Closes the window at the end of each test, ahead of the sandbox and temporary tree it uses.
    void TearDown() override { window.reset(); }

    PluginInventoryStore& store() { return window->inventoryStore(); }
    PluginManagementService& service() { return window->managementService(); }
    FormatCleanupRunController& run() { return window->cleanupRun(); }

    // Switching sections builds the screen, and processing events lets it become current. The
    // result is null when the current screen is not the cleanup view.
    FormatCleanupView* showCleanup() {
        window->navigation().setSection(AppSection::formatCleanup);
        QApplication::processEvents();
        return qobject_cast<FormatCleanupView*>(window->currentScreen());
    }
    // A failed assertion here returns from this helper only; the test goes on but is marked
    // failed.
    void click(QWidget* root, const QString& name) {
        auto* button = root->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
        QApplication::processEvents();
    }
    // Previews "Retire VST2" and confirms every proposed bundle; the plan that was confirmed.
    FormatCleanupPlan startRetireVST2() {
        // Returns an empty plan when the screen is missing, so callers fail on the candidate count
        // instead of dereferencing null.
        FormatCleanupView* view = showCleanup();
        EXPECT_NE(view, nullptr);
        if (!view)
            return {};
        click(view, QStringLiteral("presetCard_retireVST2"));
        click(view, QStringLiteral("buildPreviewButton"));
        // The plan exists only after the preview click above.
        const FormatCleanupPlan plan = *view->viewModel().plan();
        // The candidate list shows one row per proposed bundle, so every candidate is confirmed.
        EXPECT_EQ(view->findChild<QListView*>(QStringLiteral("candidateList"))->model()->rowCount(),
                  int(plan.candidates.size()));
        click(view, QStringLiteral("quarantineSelectedButton"));
        // Confirming the alert starts the run, so the run is busy when this returns.
        QMessageBox* alert = view->confirmation();
        EXPECT_NE(alert, nullptr);
        if (alert) {
            EXPECT_EQ(alert->text(), QStringLiteral("Quarantine Reviewed Formats?"));
            click(alert, QStringLiteral("actionButton"));
        }
        return plan;
    }
    bool waitForRunEnd() {
        // Allows up to 120 seconds, since two helper transactions move over 300 bundles.
        if (!Sandbox::waitUntil([&] { return !run().isBusy(); }, 120000))
            return false;
        // The run's closing notice comes once its record is on disk.
        store().waitForIdle();
        return true;
    }

    testing::TemporaryTree dir;
    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<RootView> window;
};

// A run over more than 256 bundles commits chunk after chunk, also while another section is shown,
// and "Restore Completed Run" puts every bundle back.
TEST_F(FormatCleanupEndToEnd, RunsInChunksAcrossSectionSwitchesAndRestoresEveryBundle) {
    open();
    const FormatCleanupPlan plan = startRetireVST2();
    // At least 257 candidates, so one helper transaction cannot hold them all.
    ASSERT_GT(plan.candidates.size(), 256u);
    EXPECT_EQ(plan.candidates.size(), std::size_t(extraProducts + 2));
    ASSERT_TRUE(run().isBusy());

    // Away from the screen while its first chunk is at the helper, and back while the run goes on.
    QPointer<QWidget> screen = window->currentScreen();
    // Leaving the section schedules the screen for deletion while the first chunk is still at the
    // helper.
    window->navigation().setSection(AppSection::history);
    // Runs the pending deleteLater now, so the QPointer is cleared if the screen is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(screen.isNull());
    // The run lives in the controller, not in the deleted screen, so it carries on.
    EXPECT_TRUE(run().isBusy());
    ASSERT_TRUE(waitForRunEnd());

    const FormatCleanupRunRecord record = store().formatCleanupRuns().front();
    EXPECT_EQ(record.status, FormatCleanupRunStatus::completed);
    // Two children: 256 bundles in the first and 46 in the second.
    EXPECT_EQ(record.childTransactionIDs.size(), 2u);
    EXPECT_EQ(record.selections.size(), plan.candidates.size());
    EXPECT_EQ(store().notice()->title, QStringLiteral("Cleanup Preset Completed"));
    // Every source path is gone after the move.
    for (const FormatCleanupCandidate& candidate : plan.candidates)
        EXPECT_FALSE(QFileInfo::exists(candidate.path)) << candidate.path.toStdString();
    // All 302 bundles are counted as quarantined.
    EXPECT_EQ(store().quarantinedBundleCount(), qsizetype(plan.candidates.size()));

    // Shown again, the screen offers the run for restore.
    FormatCleanupView* view = showCleanup();
    ASSERT_NE(view, nullptr);
    // The freshly built screen finds the one completed run, with all 302 bundles still to restore.
    ASSERT_EQ(view->viewModel().recentRuns().size(), 1u);
    EXPECT_EQ(view->viewModel().recentRuns()[0].remaining, qsizetype(plan.candidates.size()));
    click(view, QStringLiteral("restoreCompletedRunButton"));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(store().notice()->title, QStringLiteral("Plugins Restored"));
    for (const FormatCleanupCandidate& candidate : plan.candidates)
        EXPECT_TRUE(QFileInfo::exists(candidate.path)) << candidate.path.toStdString();
    EXPECT_EQ(store().quarantinedBundleCount(), 0);
    // A run fully put back is no longer offered.
    EXPECT_TRUE(view->viewModel().recentRuns().empty());
}

// A move that fails in the second chunk stops the run: the first chunk stays committed, the rest
// is never moved.
TEST_F(FormatCleanupEndToEnd, FailureInTheSecondChunkLeavesTheRunPartiallyCompleted) {
    Sandbox::Options options;
    // The testbed fails a move inside its second transaction, so the first chunk commits and the
    // second stops the run.
    options.testbedArguments = {QStringLiteral("--fail-move"), QStringLiteral("5"),
                                QStringLiteral("--fault-transaction"), QStringLiteral("2")};
    open(options);
    const FormatCleanupPlan plan = startRetireVST2();
    // The run still needs two chunks, so the failing transaction is the second one.
    ASSERT_GT(plan.candidates.size(), 256u);
    ASSERT_TRUE(waitForRunEnd());

    const FormatCleanupRunRecord record = store().formatCleanupRuns().front();
    EXPECT_EQ(record.status, FormatCleanupRunStatus::partiallyCompleted);
    // Both children were begun; only the first committed.
    EXPECT_EQ(record.childTransactionIDs.size(), 2u);
    // Only the first chunk counts as completed, although two were begun.
    EXPECT_EQ(run().completedChunkCount(), 1);
    EXPECT_EQ(store().notice()->title, QStringLiteral("Cleanup Preset Stopped"));
    EXPECT_EQ(store().notice()->message,
              QStringLiteral("1 child transactions completed before the run stopped"));
    // Exactly the first chunk's 256 bundles.
    EXPECT_EQ(store().quarantinedBundleCount(), 256);
    // Candidates 0 to 255 are gone and 256 to 301 are still in place: the failed chunk moved
    // nothing that stayed moved.
    for (std::size_t index = 0; index < plan.candidates.size(); ++index)
        EXPECT_EQ(QFileInfo::exists(plan.candidates[index].path), index >= 256)
            << plan.candidates[index].path.toStdString();
    // The stopped chunk leaves no quarantine journal pending.
    EXPECT_FALSE(store().journals().pending<PrivilegedKind::quarantine>().has_value());
}

} // namespace
} // namespace quorvane
