/*
 * Tests the quarantine screen's model and view over a fixture store and privileged service. It
 * covers the summary cards, how ticked products drive the inspected one, and the reasons actions
 * are refused. It also covers how restore and Trash requests are sent and answered, and how
 * confirmations and Shift-arrow range selection behave. Products are quarantined both in their
 * stored record and on disk, by moving the bundle. Requests the model sends to the helper are read
 * back with sentRequest and answered with answer, after the test performs the file moves itself
 * with moveAll.
 */
#include "Views/Screens/Quarantine/QuarantineView.h"
#include "Model/Identity.h"
#include "Store/TransactionBegin.h"
#include "Store/TransactionJournals.h"
#include "TransactionScreenTest.h"
#include "Views/Kit/PluginTable.h"
#include "Views/Kit/QuarantineDetailPane.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace quorvane {
namespace {

namespace T = QuarantineTexts;
using testing::moveAll;
using testing::moveBundle;

class QuarantineScreenTest : public testing::TransactionScreenTest {
protected:
    // A product whose one bundle sits in quarantine on disk.
    Plugin quarantined(const QString& name) {
        // quarantinedUnder gives the product a new quarantine id. The bundle is then moved from
        // its original path to its quarantine path so the disk agrees with the record, and the
        // move must succeed.
        Plugin plugin = quarantinedUnder(synth(name), uuidText(makeUuid()));
        const PluginBundleRecord& record = plugin.bundles->front();
        EXPECT_TRUE(moveBundle(*record.originalPath, *record.quarantinePath));
        return plugin;
    }
    // Replaces any earlier model. Tests call it again after reopening the store or restarting the
    // service, so the new model is built over those.
    void makeModel() {
        screen = std::make_unique<QuarantineViewModel>(
            *service, *store, store->journals(),
            Binding<std::optional<QUuid>>{[this] { return inspected; },
                                          [this](std::optional<QUuid> id) { inspected = id; }});
    }
    // Looks the inspected id up in the store. It gives an empty string when nothing is inspected
    // or the id is no longer found.
    QString inspectedName() const {
        const Plugin* plugin = inspected ? findPlugin(*inspected) : nullptr;
        return plugin ? plugin->name : QString();
    }
    // Parses the first sent request as a restore request. One that fails to parse yields a default
    // request, so item-count checks fail rather than crash.
    PrivilegedRestoreRequest sentRestore() const {
        return privilegedRequestFromJson<PrivilegedKind::restore>(sentRequest())
            .value_or(PrivilegedRestoreRequest{});
    }
    // Trash cases create the folder before they run.
    void makeTrashFolder() const { QDir().mkpath(trashFolder()); }

    // The id of the inspected product, as the root view keeps it.
    std::optional<QUuid> inspected;
    std::unique_ptr<QuarantineViewModel> screen;
};

// Cards are compared in order as title=value strings. With only an active product, both counts are
// 0 and storage reads Empty. With two single-bundle quarantined products, Quarantined and
// Restorable are both 2 and storage reads Local.
TEST_F(QuarantineScreenTest, CardsCountQuarantinedBundlesTwiceAndTellWhetherStorageIsUsed) {
    const auto values = [this] {
        QStringList result;
        for (const MetricFigures& card : screen->cards())
            result << card.title + u'=' + card.value;
        return result;
    };
    open({synth(QStringLiteral("Active"))});
    startService(ServiceRegistrationStatus::notRegistered);
    makeModel();
    EXPECT_EQ(values(), (QStringList{QStringLiteral("Quarantined=0"), QStringLiteral("Storage=Empty"),
                                     QStringLiteral("Restorable=0")}));

    open({quarantined(QStringLiteral("One")), quarantined(QStringLiteral("Two")),
          synth(QStringLiteral("Active"))});
    makeModel();
    EXPECT_EQ(values(), (QStringList{QStringLiteral("Quarantined=2"), QStringLiteral("Storage=Local"),
                                     QStringLiteral("Restorable=2")}));
}

// Steps apply in order to one model, so each tick set is judged against the product inspected
// before it. {Two} inspects Two. Adding One keeps Two. {One, Three} drops Two, so One, the first
// ticked in store order, is inspected. {Three} inspects Three, and the empty set clears it.
TEST_F(QuarantineScreenTest, TheInspectorFollowsTheTicks) {
    const Plugin one = quarantined(QStringLiteral("One"));
    const Plugin two = quarantined(QStringLiteral("Two"));
    const Plugin three = quarantined(QStringLiteral("Three"));
    open({one, two, three});
    startService(ServiceRegistrationStatus::notRegistered);
    makeModel();
    struct Step {
        QSet<QUuid> ticked;
        QString inspected;
    };
    // Ticking a first product inspects it, more ticks keep it, unticking it moves to the first
    // still ticked in store order, and an empty set inspects nothing.
    const std::vector<Step> steps{{{two.id}, QStringLiteral("Two")},
                                  {{two.id, one.id}, QStringLiteral("Two")},
                                  {{one.id, three.id}, QStringLiteral("One")},
                                  {{three.id}, QStringLiteral("Three")},
                                  {{}, QString()}};
    for (const Step& step : steps) {
        screen->setSelectedPluginIDs(step.ticked);
        EXPECT_EQ(inspectedName(), step.inspected);
    }
}

// Ticks one quarantined and one active product, then checks what reconcileWithStore keeps and what
// it re-reads from the store.
TEST_F(QuarantineScreenTest, ReconciliationDropsTicksOutsideQuarantineAndRefreshesTheInspectedProduct) {
    const Plugin one = quarantined(QStringLiteral("One"));
    const Plugin active = synth(QStringLiteral("Active"));
    open({one, active});
    startService(ServiceRegistrationStatus::notRegistered);
    makeModel();
    screen->setSelectedPluginIDs({one.id, active.id});
    // The tick set still holds the active id here, but the quarantined view and the bundle count
    // already leave it out.
    EXPECT_EQ(screen->selectedQuarantinedPlugins().size(), 1u);
    EXPECT_EQ(screen->selectedQuarantinedBundleCount(), 1);

    store->setProtection(one, true);
    screen->reconcileWithStore();
    // Reconciling drops the active id and keeps One, now protected in the store.
    EXPECT_EQ(screen->selectedPluginIDs(), QSet<QUuid>{one.id});
    ASSERT_TRUE(screen->selectedPlugin().has_value());
    // The inspected product is re-read, so it shows the protection set after ticking.
    EXPECT_TRUE(screen->selectedPlugin()->isProtected);

    screen->setSelectedPluginIDs({active.id});
    screen->reconcileWithStore();
    // A tick set with no quarantined product reconciles to empty and clears the inspected id.
    EXPECT_TRUE(screen->selectedPluginIDs().isEmpty());
    EXPECT_FALSE(inspected.has_value());
}

// Each case expects the same restore reason and the same Trash reason from the batch, per-product
// and per-bundle queries. An unregistered service gives both an enable-management reason. With a
// ready service, a protected bundle refuses only Trash, with a reason naming the product and
// format. When both actions are allowed, every reason is absent.
TEST_F(QuarantineScreenTest, ReasonsComeFromTheServiceFirstAndTheLineShowsTheFirstOfTheFour) {
    const Plugin one = quarantined(QStringLiteral("One"));
    Plugin locked = one;
    // locked is One with its first bundle and the product flagged protected. It keeps One's id, so
    // ticking one.id names whichever copy is open.
    locked.bundles->front().isProtected = true;
    locked.isProtected = true;
    struct Case {
        const char* name;
        bool ready;
        Plugin plugin;
        std::optional<QString> restore;
        std::optional<QString> trash;
    };
    const std::vector<Case> cases{
        {"not enabled", false, one,
         QStringLiteral("Enable Plugin Management before restoring system plugin bundles."),
         QStringLiteral("Enable Plugin Management before moving quarantined bundles to Finder Trash.")},
        {"restore planned, Trash refused by its plan", true, locked, std::nullopt,
         QStringLiteral("One \u2014 VST3: Remove format protection before moving this bundle to Trash.")},
        {"both allowed", true, one, std::nullopt, std::nullopt},
    };
    makeTrashFolder();
    // Each case reopens the store, restarts the service and rebuilds the model, so cases share no
    // state.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        open({test.plugin});
        if (test.ready)
            startReadyService();
        else
            startService(ServiceRegistrationStatus::notRegistered);
        makeModel();
        screen->setSelectedPluginIDs({one.id});
        EXPECT_EQ(screen->batchRestoreReason(), test.restore);
        EXPECT_EQ(screen->batchTrashReason(), test.trash);
        EXPECT_EQ(screen->restoreReason(test.plugin), test.restore);
        EXPECT_EQ(screen->trashReason(test.plugin), test.trash);
        EXPECT_EQ(screen->bundleTrashReason(test.plugin, test.plugin.bundleRecords()[0]), test.trash);
        // The restore reason comes first. Only without one does the Trash reason fill the line,
        // and with neither there is no line.
        const auto first = test.restore ? test.restore : test.trash;
        EXPECT_EQ(screen->batchReasonLine(),
                  first ? std::optional(T::batchUnavailable + *first) : std::nullopt);
    }
}

// A one-bundle selection keys the bundle by its format and original path. It does not use the
// quarantine path where the bundle now sits on disk.
TEST_F(QuarantineScreenTest, AOneFormatActionSelectsTheBundleByItsOriginalPath) {
    const Plugin one = quarantined(QStringLiteral("One"));
    const PluginBundleRecord record = one.bundleRecords().at(0);
    const auto selections = QuarantineViewModel::bundleSelections(one, record);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].bundleID, bundleKey(record.format, *record.originalPath));
    EXPECT_NE(selections[0].bundleID, bundleKey(record.format, *record.quarantinePath));
}

// With an unregistered service, restore stops before the store: no restore journal entry is
// pending and no notice is posted. With a ready service but a bundle key matching none of One's
// bundles, the store refuses. Nothing reaches the helper, and a blocked notice is posted.
TEST_F(QuarantineScreenTest, ARoadStopsBeforeTheStoreWhenNotReadyAndBeforeTheHelperWhenTheStoreRefuses) {
    const Plugin one = quarantined(QStringLiteral("One"));
    open({one});
    startService(ServiceRegistrationStatus::notRegistered);
    makeModel();
    screen->restore(QuarantineViewModel::pluginSelections(one));
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::restore>().has_value());
    EXPECT_FALSE(store->notice().has_value());

    startReadyService();
    makeModel();
    screen->restore({{one.id, QStringLiteral("VST3|/nowhere.vst3")}});
    EXPECT_EQ(sentCount(), 0u);
    ASSERT_TRUE(store->notice().has_value());
    EXPECT_EQ(store->notice()->title, QStringLiteral("Privileged Restore Blocked"));
}

// A batch restore of two ticked products sends one request with both items. A failed answer keeps
// the ticks and the inspected product. The second attempt is request index 1; once it is moved and
// answered as succeeded, ticks and inspection clear and nothing stays quarantined.
TEST_F(QuarantineScreenTest, AVerifiedRestoreClearsTheSelectionAndAFailedOneKeepsIt) {
    const Plugin one = quarantined(QStringLiteral("One"));
    const Plugin two = quarantined(QStringLiteral("Two"));
    open({one, two});
    startReadyService();
    makeModel();

    screen->setSelectedPluginIDs({one.id, two.id});
    screen->restoreBatch();
    ASSERT_EQ(sentCount(), 1u);
    EXPECT_EQ(sentRestore().items.size(), 2u);
    // While the request runs every reason says so.
    EXPECT_EQ(screen->batchReasonLine(),
              T::batchUnavailable +
                  QStringLiteral("A privileged plugin transaction is already in progress."));
    // The failure is answered for the sent transaction id with no files moved.
    answer(testing::failedResult<PrivilegedRestoreResult>(sentRestore().transactionID,
                                                          QStringLiteral("Nothing moved.")));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Restore Failed Safely"));
    EXPECT_EQ(screen->selectedPluginIDs(), (QSet<QUuid>{one.id, two.id}));
    EXPECT_EQ(inspectedName(), QStringLiteral("One"));

    // The ticks were kept, so the same batch goes out again as a second request.
    screen->restoreBatch();
    ASSERT_EQ(sentCount(), 2u);
    const auto request = privilegedRequestFromJson<PrivilegedKind::restore>(sentRequest(1)).value();
    moveAll(request);
    answer(testing::succeededResult<PrivilegedRestoreResult>(request), 1);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugins Restored"));
    EXPECT_TRUE(screen->selectedPluginIDs().isEmpty());
    EXPECT_FALSE(inspected.has_value());
    EXPECT_TRUE(store->quarantinedPlugins().empty());
}

// The model is destroyed after sending a Trash request and before the answer arrives. The answer
// still reaches the store: it posts the success notice, settles the pending Trash journal and
// records one trashed bundle.
TEST_F(QuarantineScreenTest, AReplyAfterTheScreenIsGoneStillReachesTheStore) {
    const Plugin one = quarantined(QStringLiteral("One"));
    makeTrashFolder();
    open({one});
    startReadyService();
    makeModel();
    screen->setSelectedPluginIDs({one.id});
    screen->moveBatchToTrash();
    ASSERT_EQ(sentCount(), 1u);
    const auto request = privilegedRequestFromJson<PrivilegedKind::trash>(sentRequest()).value();
    screen.reset();
    moveAll(request);
    answer(testing::succeededResult<PrivilegedTrashResult>(request));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugins Moved to Finder Trash"));
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::trash>().has_value());
    EXPECT_EQ(store->trashedBundles().size(), 1u);
}

// The active product is ticked too, but the message counts only the ticked product still in
// quarantine: 1 plugin with 1 bundle.
TEST_F(QuarantineScreenTest, TheBatchAlertCountsTheTickedProductsStillInQuarantine) {
    const Plugin one = quarantined(QStringLiteral("One"));
    open({one, synth(QStringLiteral("Active"))});
    startService(ServiceRegistrationStatus::notRegistered);
    makeModel();
    screen->setSelectedPluginIDs({one.id, store->plugins()[1].id});
    EXPECT_EQ(screen->batchRestoreMessage(),
              QStringLiteral("Quorvane will restore 1 selected plugins (1 format bundles) to their recorded "
                             "original locations. Existing files will never be overwritten."));
}

// Each confirmation acts on what it named when it opened, re-planned: the inspector's for the
// product inspected then, the batch alert and sheet for the ticked products then. One restored
// meanwhile (and so unticked) refuses the whole action rather than moving the rest alone.
TEST_F(QuarantineScreenTest, AConfirmationActsOnWhatItNamedWhenItOpened) {
    using Step = std::function<void(QuarantineView&)>;
    const auto pane = [](QuarantineView& view) { return view.findChild<QuarantineDetailPane*>(); };
    // Fails when the named button is missing, then clicks it. An ASSERT inside a void lambda
    // returns only from the lambda, so the test body continues after a failure.
    const auto click = [](QWidget* parent, const QString& name) {
        auto* button = parent->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    };
    // Confirms by clicking the action button of the view's confirmationAlert message box.
    const Step confirmAlert = [&](QuarantineView& view) {
        auto* alert = view.findChild<QMessageBox*>(QStringLiteral("confirmationAlert"));
        ASSERT_NE(alert, nullptr);
        click(alert, QStringLiteral("actionButton"));
    };
    // Ticks the sheet's acknowledgement box before clicking confirm.
    const auto confirmSheet = [](TrashSheetFrame* sheet) {
        ASSERT_NE(sheet, nullptr);
        sheet->acknowledgement()->setChecked(true);
        sheet->confirmButton()->click();
    };
    // Each case opens its confirmation either from the inspector pane's button or from the view's
    // batch entry point. It then confirms it in the matching way: restore through the alert, Trash
    // through a sheet.
    struct Case {
        QString name;
        Step present;
        Step confirm;
    };
    const std::vector<Case> cases{
        {QStringLiteral("Restore"), [&](QuarantineView& view) { click(pane(view), "restorePluginButton"); },
         confirmAlert},
        {QStringLiteral("Trash"), [&](QuarantineView& view) { click(pane(view), "trashPluginButton"); },
         [&](QuarantineView& view) { confirmSheet(pane(view)->trashSheet()); }},
        {QStringLiteral("BatchRestore"), [](QuarantineView& view) { view.presentBatchRestore(); },
         confirmAlert},
        {QStringLiteral("BatchTrash"), [](QuarantineView& view) { view.presentBatchTrash(); },
         [&](QuarantineView& view) { confirmSheet(view.batchTrashSheet()); }},
    };
    makeTrashFolder();
    // Product names are prefixed with the case name, so each iteration's products differ from
    // earlier ones.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        const Plugin named = quarantined(test.name + QStringLiteral("Named"));
        const Plugin other = quarantined(test.name + QStringLiteral("Other"));
        open({named, other});
        startReadyService();
        QuarantineView view(
            *service, *store, store->journals(),
            {[this] { return inspected; }, [this](std::optional<QUuid> id) { inspected = id; }});
        // Ticks both products. refresh makes the view inspect the first ticked one, named.
        view.model().setSelectedPluginIDs({named.id, other.id});
        view.refresh();
        ASSERT_EQ(inspected, named.id);
        test.present(view);

        // Another road restores the named product while the confirmation is open: it leaves the
        // ticks, and the inspector moves on to the other ticked one.
        const auto request = testing::beginAndWait<PrivilegedKind::restore>(
            *store, {QuarantineViewModel::pluginSelections(named)});
        // beginAndWait starts a restore of named directly on the store, outside the view. The test
        // moves the files and completes the journal itself, so the helper connection is never
        // used.
        ASSERT_TRUE(request.has_value());
        moveAll(*request);
        ASSERT_TRUE(store->journals().complete(testing::succeededResult<PrivilegedRestoreResult>(*request),
                                               request->transactionID, request->items));
        // Waits until the store has applied the completion. By then named has left quarantine, its
        // tick is dropped, and the inspector has moved to other.
        store->waitForIdle();
        ASSERT_EQ(inspected, other.id);
        ASSERT_EQ(view.model().selectedPluginIDs(), QSet<QUuid>{other.id});

        // Confirming acts on what was named, which has the restored product in it.
        test.confirm(view);
        // The confirmation re-plans what it named when it opened, which includes the restored
        // product. The whole action is refused: nothing is sent, a notice ending in Blocked is
        // posted, and other stays in quarantine.
        EXPECT_EQ(sentCount(), 0u);
        ASSERT_TRUE(store->notice().has_value());
        EXPECT_TRUE(store->notice()->title.endsWith(QStringLiteral("Blocked")))
            << store->notice()->title.toStdString();
        EXPECT_EQ(store->quarantinedPlugins().size(), 1u);
    }
}

// Clicks the first row, then presses Shift+Down three times. Each press ticks one more product and
// advances the current row, ending on row 3 with four ticked. The inspected product stays on the
// first ticked, One.
TEST_F(QuarantineScreenTest, ShiftDownExtendsTheTickedRange) {
    std::vector<Plugin> plugins;
    for (const QString& name :
         {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four")})
        plugins.push_back(quarantined(name));
    open(plugins);
    startService(ServiceRegistrationStatus::notRegistered);
    QuarantineView view(*service, *store, store->journals(),
                        {[this] { return inspected; }, [this](std::optional<QUuid> id) { inspected = id; }});
    // The view is sized and shown so visualRect gives a real cell for the mouse click.
    view.resize(1200, 800);
    view.show();
    QTableView* table = view.findChild<MultiSelectPluginTable*>()->view();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(0, 0)).center());
    ASSERT_EQ(view.model().selectedPluginIDs().size(), 1);
    for (qsizetype ticked = 2; ticked <= 4; ++ticked) {
        QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(view.model().selectedPluginIDs().size(), ticked);
    }
    EXPECT_EQ(table->currentIndex().row(), 3);
    EXPECT_EQ(inspectedName(), QStringLiteral("One"));
}

} // namespace
} // namespace quorvane
