// A screen that did not start a privileged transaction follows it to its end: once the helper has
// answered and the store has settled the journal, the screen offers its actions again.

#include "InventoryTestSupport.h"
#include "Model/Identity.h"
#include "Shared/FrameCodec.h"
#include "Store/TransactionJournals.h"
#include "TransactionScreenTest.h"
#include "Views/Kit/SymbolLabel.h"
#include "Views/Screens/FormatCleanup/FormatCleanupRunController.h"
#include "Views/Screens/FormatCleanup/FormatCleanupViewModel.h"
#include "Views/Screens/Inventory/InventoryView.h"
#include "Views/Screens/Quarantine/QuarantineView.h"
#include "Views/Screens/ScreenTestSupport.h"
#include "Views/Screens/Shared/FileActions.h"
#include "Views/Screens/TrashRecovery/TrashRecoveryView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <array>
#include <future>

namespace quorvane {
namespace {

using testing::makeBundle;
using testing::moveAll;
using testing::moveBundle;
using testing::succeededResult;

// The screen that watches a transaction it did not start. Its integer value also indexes the
// ready-text and name arrays in the scan tests, so the enumerator order matters.
enum class Observer { inventory, quarantine, trashRecovery };

// openMachine writes a state file and builds the store, a ready service and a cleanup-run
// controller from it. showObserver builds one of three screens as the observer. Each start method
// then begins a transaction somewhere other than that observer.
class ScreensFollowTransactions : public testing::TransactionScreenTest {
public:
    // The screens, folder access, starting model and cleanup controller were built over the store
    // and service, so they are released before the base teardown.
    void TearDown() override {
        observer.reset();
        folderAccess.reset();
        started.reset();
        run.reset();
        TransactionScreenTest::TearDown();
    }

    // One product in quarantine ("Held"), one record in the Trash ("Binned"), one product with a
    // VST2 bundle to clean up ("Old") and a reinstalled copy of a retired product ("Again").
    void openMachine() {
        // Held is quarantined in its record, and its bundle is moved to the quarantine path on
        // disk.
        held = quarantinedUnder(synth(QStringLiteral("Held")), uuidText(makeUuid()));
        moveBundle(held.bundles->front().path, *held.bundles->front().quarantinePath);
        // Old pairs an AU component with a VST2 bundle under the second approved system root,
        // which the retire-VST2 preset in startCleanupChunk picks up.
        const Plugin old = product(QStringLiteral("Old"), {QStringLiteral("AU"), QStringLiteral("VST2")},
                                   {component(QStringLiteral("Old.component")),
                                    policy.approvedSystemPluginRoots().at(1) + QStringLiteral("/Old.vst")});
        // retired and reinstalled share the name Again. The retired copy sits in quarantine and is
        // the target the permanent-quarantine run matches reinstalled to.
        retired = quarantinedUnder(product(QStringLiteral("Again"), {QStringLiteral("VST3")},
                                           {vst3(QStringLiteral("Old/Again.vst3"))}),
                                   uuidText(makeUuid()));
        moveBundle(retired.bundles->front().path, *retired.bundles->front().quarantinePath);
        reinstalled =
            product(QStringLiteral("Again"), {QStringLiteral("VST3")}, {vst3(QStringLiteral("Again.vst3"))});

        // A Trash record whose bundle is created at its Trash path, so a Trash recovery has a file
        // to move back.
        const TrashedBundleRecord binned = testing::trashedVst3Record(
            QStringLiteral("Binned"), QStringLiteral("Orsolind"), vst3(QStringLiteral("Binned.vst3")),
            trashFolder() + QStringLiteral("/Binned.vst3"));
        makeBundle(binned.trashPath);
        binnedID = binned.id;

        // The state is written to disk before the store is built from it, so the store opens
        // holding these products and the Trash record.
        PersistedInventory state = testing::stateWith({held, old, retired, reinstalled});
        state.trashedBundles = std::vector<TrashedBundleRecord>{binned};
        ASSERT_TRUE(writeStateFile(state, statePath()).has_value());
        store = std::make_unique<PluginInventoryStore>(environment());
        startReadyService();
        run = std::make_unique<FormatCleanupRunController>(*store, store->journals(), store->cleanupRuns(),
                                                           *service);
    }

    void showObserver(Observer kind) {
        // The inventory observer ticks reinstalled, whose quarantine button is its action. The
        // quarantine observer ticks held and refreshes, and the Trash recovery observer lists the
        // Binned record.
        if (kind == Observer::inventory) {
            folderAccess = std::make_unique<PluginFolderAccess>(PluginFolderAccess::Services{
                std::make_shared<QSettings>(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
                std::make_shared<testing::NoFolderPicker>(),
                std::make_shared<PlatformFolderSecurityScope>()});
            auto view = std::make_unique<InventoryView>(
                *folderAccess, *service, *store, store->journals(),
                Binding<std::optional<QUuid>>{[this] { return inspected; },
                                              [this](std::optional<QUuid> value) { inspected = value; }},
                Binding<QString>{[] { return QString(); }, [](QString) {}}, fakes.services());
            view->model().setSelectedPluginIDs({reinstalled.id});
            observer = std::move(view);
        } else if (kind == Observer::quarantine) {
            auto view = std::make_unique<QuarantineView>(
                *service, *store, store->journals(),
                Binding<std::optional<QUuid>>{[this] { return inspected; },
                                              [this](std::optional<QUuid> value) { inspected = value; }});
            view->model().setSelectedPluginIDs({held.id});
            view->refresh();
            observer = std::move(view);
        } else {
            observer =
                std::make_unique<TrashRecoveryView>(*service, *store, store->journals(), fakes.services());
        }
        observerKind = kind;
        // Lets the new observer process its pending events before the test reads its widgets.
        QApplication::processEvents();
    }
    // The button the observer offers for its own records: moving what it lists into quarantine, or
    // restoring it.
    QPushButton* observerAction() const {
        switch (observerKind) {
        case Observer::inventory:
            return observer->findChild<QPushButton*>(QStringLiteral("quarantineSelectedButton"));
        case Observer::quarantine:
            return observer->findChild<QPushButton*>(QStringLiteral("restoreSelectedButton"));
        case Observer::trashRecovery:
            // Trash recovery leaves the switch and uses the restoreFormatButton lookup below it.
            break;
        }
        return observer->findChild<QPushButton*>(QStringLiteral("restoreFormatButton"));
    }
    // Only labels visible within the observer count, so hidden note text is not taken as shown.
    bool observerShowsText(const QString& part) const {
        for (const QLabel* label : observer->findChildren<QLabel*>())
            if (label->isVisibleTo(observer.get()) && label->text().contains(part))
                return true;
        return false;
    }

    void startCleanupChunk();
    void startPermanentRun();
    void startRestoreFromQuarantine();
    void startTrashMoveFromQuarantine();
    void startTrashRecovery();

    // Does the moves of every request sent so far and answers it as the helper would, in order;
    // a request sent from an answer is answered too.
    void answerEverySent() {
        // sentCount is re-read on each pass, so a request sent while an earlier one is answered is
        // reached too. The request at index pairs with call index + 1 on the last connection. Any
        // method other than quarantine, restore or move-to-Trash is answered as a Trash recovery.
        for (std::size_t index = 0; index < sentCount(); ++index) {
            const QString method = connections.made.back()->calls.at(index + 1).method;
            const QJsonObject request = sentRequest(index);
            if (method == QLatin1String(FrameMethod::quarantine))
                answerWith<PrivilegedKind::quarantine>(request, index);
            else if (method == QLatin1String(FrameMethod::restore))
                answerWith<PrivilegedKind::restore>(request, index);
            else if (method == QLatin1String(FrameMethod::moveToTrash))
                answerWith<PrivilegedKind::trash>(request, index);
            else
                answerWith<PrivilegedKind::trashRecovery>(request, index);
        }
    }
    // Parses the sent request as the given kind and performs its file moves. It then answers the
    // request as succeeded at the same index.
    template <PrivilegedKind kind>
    void answerWith(const QJsonObject& sent, std::size_t index) {
        const auto request = privilegedRequestFromJson<kind>(sent);
        ASSERT_TRUE(request.has_value());
        moveAll(*request);
        answer(succeededResult<PrivilegedResult<kind>>(*request), index);
    }

    Plugin held;
    Plugin retired;
    Plugin reinstalled;
    QUuid binnedID;
    // Made in openMachine; startCleanupChunk starts its run through it.
    std::unique_ptr<FormatCleanupRunController> run;
    // Holds the quarantine model that began a transaction, until a section-switching road resets
    // it.
    std::unique_ptr<QuarantineViewModel> started;
    std::optional<QUuid> inspected;
    testing::FakeScreenServices fakes;
    std::unique_ptr<PluginFolderAccess> folderAccess;
    std::unique_ptr<QWidget> observer;
    Observer observerKind = Observer::quarantine;
};

// Each starts a transaction from somewhere other than the observing screen and sends its first
// request.
void ScreensFollowTransactions::startCleanupChunk() {
    // Builds a retire-VST2 preview and starts a run over every candidate it plans. That sends the
    // first request for Old's VST2 bundle.
    FormatCleanupViewModel cleanup(*store, store->journals(), store->cleanupRuns(), *service, *run,
                                   std::make_shared<Formatters>());
    cleanup.setPreset(FormatCleanupPresetKind::retireVST2);
    cleanup.buildCleanupPreview();
    ASSERT_TRUE(cleanup.plan().has_value());
    std::vector<PluginBundleSelection> selections;
    for (const FormatCleanupCandidate& candidate : cleanup.plan()->candidates)
        selections.push_back(candidate.selection);
    run->start(*cleanup.plan(), selections);
}

void ScreensFollowTransactions::startPermanentRun() {
    // Matches reinstalled against the retired quarantined copy and starts the permanent quarantine
    // through the store's cleanup runs.
    const PermanentQuarantineMatch match{selection(reinstalled), selection(retired), reinstalled.name,
                                         reinstalled.manufacturer, QStringLiteral("VST3")};
    store->cleanupRuns().runPermanentQuarantine({match}, *service);
}

void ScreensFollowTransactions::startRestoreFromQuarantine() {
    // The starting model's binding reads no id and ignores writes, so it shares nothing with the
    // observer.
    auto quarantine = std::make_unique<QuarantineViewModel>(
        *service, *store, store->journals(),
        Binding<std::optional<QUuid>>{[] { return std::optional<QUuid>(); }, [](std::optional<QUuid>) {}});
    quarantine->restore(QuarantineViewModel::pluginSelections(held));
    started = std::move(quarantine);
}

void ScreensFollowTransactions::startTrashMoveFromQuarantine() {
    auto quarantine = std::make_unique<QuarantineViewModel>(
        *service, *store, store->journals(),
        Binding<std::optional<QUuid>>{[] { return std::optional<QUuid>(); }, [](std::optional<QUuid>) {}});
    quarantine->moveToTrash(QuarantineViewModel::pluginSelections(held));
    started = std::move(quarantine);
}

void ScreensFollowTransactions::startTrashRecovery() {
    // Starts recovery of the Binned record directly through the journals, with no screen involved.
    store->journals().run<PrivilegedKind::trashRecovery>({binnedID}, *service);
}

// One parameter row: the observer to show, the member that starts the transaction, and whether the
// observer is made only after the request is sent.
struct Road {
    const char* name;
    Observer observer;
    void (ScreensFollowTransactions::*start)();
    // The section changes while the request is at the helper: the observer is made only then.
    bool switchSections;
};

// Lets gtest print a Road by its name in test output.
void PrintTo(const Road& road, std::ostream* out) {
    *out << road.name;
}

class EveryRoad : public ScreensFollowTransactions, public ::testing::WithParamInterface<Road> {};

// For a switching road, the starting model is released and the observer built while the request is
// still unanswered. Either way the observer's action stays disabled until every request is
// answered and events are processed. After that, no journal is pending, the service is idle, no
// reconciliation note shows and the action is enabled.
TEST_P(EveryRoad, TheScreenThatDidNotStartItOffersItsActionsOnceItIsSettled) {
    const Road& road = GetParam();
    openMachine();
    if (!road.switchSections)
        showObserver(road.observer);
    (this->*road.start)();
    ASSERT_GE(sentCount(), 1u);
    if (road.switchSections) {
        started.reset();
        showObserver(road.observer);
    }
    ASSERT_NE(observerAction(), nullptr);
    EXPECT_FALSE(observerAction()->isEnabled());

    answerEverySent();
    QApplication::processEvents();
    ASSERT_FALSE(store->journals().hasPending());
    ASSERT_FALSE(service->isWorking());
    EXPECT_FALSE(observerShowsText(QStringLiteral("still needs reconciliation")));
    ASSERT_NE(observerAction(), nullptr);
    EXPECT_TRUE(observerAction()->isEnabled());
}

// Test names come from Road::name. Only the two roads starting from a quarantine model switch
// sections; the others show the observer first.
INSTANTIATE_TEST_SUITE_P(
    ScreensFollowTransactions, EveryRoad,
    ::testing::Values(
        Road{"cleanupChunk", Observer::quarantine, &ScreensFollowTransactions::startCleanupChunk, false},
        Road{"permanentRun", Observer::trashRecovery, &ScreensFollowTransactions::startPermanentRun, false},
        Road{"restoreAfterSwitch", Observer::trashRecovery,
             &ScreensFollowTransactions::startRestoreFromQuarantine, true},
        Road{"trashMoveAfterSwitch", Observer::trashRecovery,
             &ScreensFollowTransactions::startTrashMoveFromQuarantine, true},
        Road{"trashRecoveryWatchedFromQuarantine", Observer::quarantine,
             &ScreensFollowTransactions::startTrashRecovery, false},
        Road{"trashRecoveryWatchedFromInventory", Observer::inventory,
             &ScreensFollowTransactions::startTrashRecovery, false}),
    [](const ::testing::TestParamInfo<Road>& road) { return std::string(road.param.name); });

// While a scan runs no screen offers to move a bundle: each says why, and offers it again once the
// scan is over.
class ScanRunning : public ScreensFollowTransactions {
public:
    // Opens the machine with a scan held until `walkAllowed` is set, which finds the products the
    // inventory holds as active, and starts it.
    void startHeldScan() {
        // The scan callable is set before openMachine builds the store, and found is filled only
        // afterwards with the store's active products. The callable blocks on the shared future
        // until walkAllowed is set, then returns those products as the scan result.
        auto found = std::make_shared<std::vector<Plugin>>();
        scan = [found, allowed = walkAllowed.get_future().share()](const QList<QUrl>&, ScanControl&,
                                                                   const PluginScanner::ProgressCallback&) {
            allowed.wait();
            return ScanSummary{*found, {}, false};
        };
        openMachine();
        *found = store->activePlugins().toVector();
        // Starts the held scan and lets events run so the screens see it running.
        store->startScan({}, nullptr);
        QApplication::processEvents();
    }
    void finishScan() {
        // Releases the held scan and waits up to ten seconds for scanning to end. It then waits
        // for the store to go idle and processes events so the screens show the scan's end.
        walkAllowed.set_value();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isScanning(); }, 10000));
        store->waitForIdle();
        QApplication::processEvents();
    }

    const QString reason = QStringLiteral(
        "A plugin scan is in progress. Plugin file actions are available again once it finishes.");
    // finishScan sets it, and a promise can be set only once, so each test finishes the scan at
    // most once.
    std::promise<void> walkAllowed;
};

class WhileAScanRuns : public ScanRunning, public ::testing::WithParamInterface<Observer> {
public:
    // The header's chip of the screens that have one; none on the Inventory.
    QString chipText() const {
        // Returns the text of the first visible statusChip, or an empty string when none is
        // visible, as on the inventory.
        for (const SymbolLabel* chip : observer->findChildren<SymbolLabel*>(QStringLiteral("statusChip")))
            if (chip->isVisibleTo(observer.get()))
                return chip->text();
        return {};
    }
};

// The header's chip says so too, instead of calling its actions ready.
TEST_P(WhileAScanRuns, TheScreensFileActionWaitsWithTheReason) {
    // Ready chip text indexed by the Observer value: none for inventory, the restore-ready text
    // for quarantine, and the recovery-ready text for Trash recovery.
    const QString ready = std::array{QString(), QuarantineTexts::restoreReady,
                                     TrashRecoveryTexts::recoveryReady}[int(GetParam())];
    startHeldScan();
    showObserver(GetParam());
    ASSERT_NE(observerAction(), nullptr);
    EXPECT_FALSE(observerAction()->isEnabled());
    EXPECT_TRUE(observerShowsText(reason));
    // Only screens with a chip are expected to show the reason there.
    if (!ready.isEmpty()) {
        EXPECT_EQ(chipText().toStdString(), reason.toStdString());
    }

    finishScan();
    ASSERT_NE(observerAction(), nullptr);
    EXPECT_TRUE(observerAction()->isEnabled());
    EXPECT_FALSE(observerShowsText(reason));
    // Once the scan is over, the chip returns to its ready text, or stays empty on the inventory.
    EXPECT_EQ(chipText().toStdString(), ready.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    ScreensFollowTransactions, WhileAScanRuns,
    ::testing::Values(Observer::inventory, Observer::quarantine, Observer::trashRecovery),
    [](const ::testing::TestParamInfo<Observer>& observer) {
        // Names are indexed by the Observer value, in enumerator order.
        return std::string(std::array{"inventory", "quarantine", "trashRecovery"}[int(observer.param)]);
    });

// A cleanup model built during the held scan still selects products but allows neither
// quarantining them nor restoring runs, and the scan reason is among its notes. After the scan,
// both are allowed again.
TEST_F(ScanRunning, TheFormatCleanupRunAndItsRestoreWait) {
    startHeldScan();
    FormatCleanupViewModel cleanup(*store, store->journals(), store->cleanupRuns(), *service, *run,
                                   std::make_shared<Formatters>());
    cleanup.setPreset(FormatCleanupPresetKind::retireVST2);
    cleanup.buildCleanupPreview();
    ASSERT_GT(cleanup.selectedProductCount(), 0);
    EXPECT_FALSE(cleanup.canQuarantineSelected());
    EXPECT_FALSE(cleanup.canRestoreRuns());
    EXPECT_TRUE(std::ranges::any_of(cleanup.notes(), [&](const auto& note) { return note.text == reason; }));

    finishScan();
    // The preview is rebuilt after the scan before the checks.
    cleanup.buildCleanupPreview();
    EXPECT_TRUE(cleanup.canQuarantineSelected());
    EXPECT_TRUE(cleanup.canRestoreRuns());
}

} // namespace
} // namespace quorvane
