/*
 * Exercises PluginDetailPane through a recording fake of its Actions callbacks. Each test builds
 * an InspectorCalls, hands its actions() to the pane and feeds setPlugin a Plugin plus bundle
 * records. It then finds widgets by object name and checks their text, colour, enabled state and
 * placement. The fake returns scripted quarantine reasons, one for the product and one per bundle
 * format, and logs each quarantine the pane requests, so a test can tell whether a confirmation
 * alert acted. Some tests change a scripted reason and call refresh() to check that the pane asks
 * again and updates in place.
 */
#include "KitTestSupport.h"

#include "Views/Kit/DetailRow.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PathBox.h"
#include "Views/Kit/PluginDetailPane.h"
#include "Views/Kit/SymbolLabel.h"
#include "Views/Kit/TextStyle.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace quorvane::testing;

// The Actions lambdas capture this, so an InspectorCalls must outlive the pane it feeds; each test
// declares it before the pane for that reason.
struct InspectorCalls {
    // An empty optional means nothing blocks the whole-product quarantine; a string is shown as
    // the blocking reason and disables the button.
    std::optional<QString> productReason;
    std::map<QString, QString> bundleReasons; // by format
    // Counted so tests can check how often the pane queries the product reason: zero times with no
    // product, once per setPlugin.
    int productReasonAsked = 0;
    // Product names passed to onQuarantine, in call order; stays empty when an alert is cancelled.
    std::vector<QString> quarantined;
    // One "product/format" entry per bundle quarantine, e.g. "Aster/VST3".
    std::vector<QString> quarantinedBundles;

    PluginDetailPane::Actions actions() {
        PluginDetailPane::Actions result;
        // Ignores the plugin and returns whatever productReason holds at call time, so a test can
        // change the reason and then refresh() to see the pane follow it.
        result.quarantineReason = [this](const Plugin&) {
            ++productReasonAsked;
            return productReason;
        };
        result.bundleQuarantineReason = [this](const Plugin&,
                                               const PluginBundleRecord& b) -> std::optional<QString> {
            // Looks the reason up by the record's format string; a format with no entry is treated
            // as not blocked.
            if (auto found = bundleReasons.find(b.format); found != bundleReasons.end())
                return found->second;
            return std::nullopt;
        };
        result.onQuarantine = [this](const Plugin& p) { quarantined.push_back(p.name); };
        result.onQuarantineBundle = [this](const Plugin& p, const PluginBundleRecord& b) {
            quarantinedBundles.push_back(p.name + QStringLiteral("/") + b.format);
        };
        return result;
    }
};

// Returns the first bundle card whose bundleFormat label reads exactly the given format, or
// nullptr when no card matches.
QWidget* cardFor(const QWidget* root, const QString& format) {
    for (QWidget* card : root->findChildren<QWidget*>(QStringLiteral("bundleCard"))) {
        if (child<QLabel>(card, QStringLiteral("bundleFormat"))->text() == format)
            return card;
    }
    return nullptr;
}

TEST(PluginDetailPane, DetailRowsJoinFormatsInStoredOrder) {
    InspectorCalls calls;
    PluginDetailPane inspector(calls.actions());
    Plugin product =
        plugin(QStringLiteral("Larkspur"), {bundle(QStringLiteral("VST3"), QStringLiteral("/p/L.vst3")),
                                            bundle(QStringLiteral("AU"), QStringLiteral("/p/L.component")),
                                            bundle(QStringLiteral("CLAP"), QStringLiteral("/p/L.clap"))});
    // Formats are given as VST3, AU, CLAP; the expected "VST3, AU, CLAP" shows they are joined in
    // stored order, not sorted.
    inspector.setPlugin(product, product.bundleRecords());
    std::vector<std::pair<QString, QString>> rows;
    // Rows are read in the order findChildren returns them, so the expected vector also pins the
    // row order.
    for (DetailRow* row : inspector.findChildren<DetailRow*>())
        rows.emplace_back(row->label(), row->value());
    const std::vector<std::pair<QString, QString>> expected = {
        {"Version", "1.2"}, {"Formats", "VST3, AU, CLAP"}, {"Architecture", "Universal"}, {"Size", "24 MB"}};
    EXPECT_EQ(rows, expected);

    // With no formats the Formats row (index 1) is still built, and its value is an empty string
    // rather than the row being dropped.
    product.formats.clear();
    inspector.setPlugin(product, {});
    EXPECT_EQ(inspector.findChildren<DetailRow*>().at(1)->value(), QString());
}

TEST(PluginDetailPane, NoProductShowsOnlyTheEmptyStateAndItsAlertDoesNothing) {
    InspectorCalls calls;
    PluginDetailPane inspector(calls.actions());
    inspector.show();
    // A cleared selection shows the empty state and builds no detail rows.
    inspector.setPlugin(std::nullopt, {});
    EXPECT_NE(child<QWidget>(&inspector, QStringLiteral("emptyState")), nullptr);
    EXPECT_TRUE(inspector.findChildren<DetailRow*>().isEmpty());
    // Without a product the pane has nothing to ask a reason for.
    EXPECT_EQ(calls.productReasonAsked, 0);

    // The alert can still be raised with no product; its text says "this plugin" instead of a
    // name, and confirming it calls no action.
    inspector.presentQuarantineConfirmation();
    QMessageBox* alert = openAlert(&inspector);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Move Plugin to Quarantine?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral(
                  "Quorvane will move every active detected format for this plugin as one transaction. If "
                  "any format fails, completed moves will be rolled back."));
    press(alert, QStringLiteral("actionButton"));
    EXPECT_TRUE(calls.quarantined.empty());
}

TEST(PluginDetailPane, HostedProductHasNoQuarantineControlOfAnyKind) {
    InspectorCalls calls;
    PluginDetailPane inspector(calls.actions());
    // A shell-hosted product is given one AU bundle record, so the missing controls and cards
    // below come from the status, not from a lack of records.
    const Plugin hosted = plugin(QStringLiteral("SSL Channel"), {}, PluginStatus::hostedByShell);
    inspector.setPlugin(hosted, {bundle(QStringLiteral("AU"), QStringLiteral("/p/S.component"))});
    EXPECT_TRUE(testing::labelTexts(&inspector).contains(QStringLiteral("WaveShell Hosting")));
    QStringList infos;
    for (InfoBar* bar : inspector.findChildren<InfoBar*>())
        infos << bar->text();
    EXPECT_TRUE(infos.contains(QStringLiteral("This registered Waves Audio Unit is hosted by a shared "
                                              "WaveShell. Quorvane lists it by product name but "
                                              "never treats it as an independently movable bundle.")));
    // The path box is retitled and shows the product's own path in place of a bundle location.
    EXPECT_EQ(inspector.findChild<PathBox*>()->title(), QStringLiteral("Discovery Source"));
    EXPECT_EQ(inspector.findChild<PathBox*>()->path(), hosted.path);
    EXPECT_EQ(child<QWidget>(&inspector, QStringLiteral("quarantinePluginButton")), nullptr);
    EXPECT_EQ(child<QWidget>(&inspector, QStringLiteral("bundleQuarantineControl")), nullptr);
    EXPECT_TRUE(inspector.findChildren<QWidget*>(QStringLiteral("bundleCard")).isEmpty());
}

TEST(PluginDetailPane, NoRecordsShowsTheRescanHintAndNoWholeProductButton) {
    InspectorCalls calls;
    PluginDetailPane inspector(calls.actions());
    // No bundle records at all, as after a scan that produced none.
    inspector.setPlugin(plugin(QStringLiteral("Larkspur")), {});
    EXPECT_TRUE(testing::labelTexts(&inspector).contains(QStringLiteral("Format Bundles")));
    // The rescan hint is the last info bar in the pane.
    EXPECT_EQ(inspector.findChildren<InfoBar*>().last()->text(),
              QStringLiteral("Run a new scan to create per-format path records for this plugin."));
    EXPECT_EQ(child<QWidget>(&inspector, QStringLiteral("quarantinePluginButton")), nullptr);
}

TEST(PluginDetailPane, ReasonIsShownAboveTheButtonItDisables) {
    InspectorCalls calls;
    // Set before setPlugin, because the pane asks for the reason while it builds.
    calls.productReason = QStringLiteral("Plugin Management is not enabled.");
    PluginDetailPane inspector(calls.actions());
    const Plugin product =
        plugin(QStringLiteral("Larkspur"), {bundle(QStringLiteral("AU"), QStringLiteral("/p/L.component"))});
    inspector.setPlugin(product, product.bundleRecords());
    EXPECT_EQ(calls.productReasonAsked, 1);
    auto* button = child<KitButton>(&inspector, QStringLiteral("quarantinePluginButton"));
    EXPECT_EQ(button->text(), QStringLiteral("Quarantine Plugin\u2026"));
    EXPECT_EQ(button->buttonStyle(), ButtonStyle::borderedProminent);
    EXPECT_FALSE(button->isEnabled());
    QLabel* reason = nullptr;
    // Bundle cards may also hold labels named blockingReason, so the one for the product button is
    // the one sharing the button's parent.
    for (QLabel* label : inspector.findChildren<QLabel*>(QStringLiteral("blockingReason"))) {
        if (label->parentWidget() == button->parentWidget())
            reason = label;
    }
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), QStringLiteral("Plugin Management is not enabled."));
    EXPECT_EQ(foreground(reason), Palette::amber());
    EXPECT_EQ(reason->font().pixelSize(), textFont(TextStyle::caption2).pixelSize());
    // Geometry is only laid out once the pane is shown and pending events are processed.
    inspector.show();
    QApplication::processEvents();
    EXPECT_LT(reason->geometry().bottom(), button->geometry().top());

    // The reason goes and comes back with the same product: the pane follows it in place.
    const QWidget* content = inspector.content();
    // Clearing the reason and refreshing re-enables the button and removes the reason line.
    calls.productReason.reset();
    inspector.refresh();
    button = child<KitButton>(&inspector, QStringLiteral("quarantinePluginButton"));
    EXPECT_TRUE(button->isEnabled());
    // Direct children only, so reason labels nested inside bundle cards are not counted.
    EXPECT_EQ(button->parentWidget()
                  ->findChildren<QLabel*>(QStringLiteral("blockingReason"), Qt::FindDirectChildrenOnly)
                  .size(),
              0);
    calls.productReason = QStringLiteral("Busy.");
    inspector.refresh();
    QApplication::processEvents();
    // The button pointer from before this refresh is still the live button, so refresh updates
    // widgets rather than rebuilding them.
    EXPECT_FALSE(button->isEnabled());
    const QList<QLabel*> lines = button->parentWidget()->findChildren<QLabel*>(
        QStringLiteral("blockingReason"), Qt::FindDirectChildrenOnly);
    // Exactly one line: a reason that returns must not stack a second label.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->text(), QStringLiteral("Busy."));
    EXPECT_LT(lines[0]->geometry().bottom(), button->geometry().top());
    // The same content widget, confirming the pane updated in place for an unchanged product.
    EXPECT_EQ(inspector.content(), content);
}

TEST(PluginDetailPane, WholeProductQuarantineIsConfirmedFirst) {
    InspectorCalls calls;
    PluginDetailPane inspector(calls.actions());
    inspector.show();
    const Plugin product =
        plugin(QStringLiteral("Larkspur"), {bundle(QStringLiteral("AU"), QStringLiteral("/p/L.component"))});
    inspector.setPlugin(product, product.bundleRecords());
    // Clicking only opens a confirmation; the action runs when the alert's action button is
    // pressed.
    child<QPushButton>(&inspector, QStringLiteral("quarantinePluginButton"))->click();
    QMessageBox* alert = openAlert(&inspector);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral(
                  "Quorvane will move every active detected format for Larkspur as one transaction. If any "
                  "format fails, completed moves will be rolled back."));
    EXPECT_EQ(alert->findChild<QPushButton*>(QStringLiteral("actionButton"))->text(),
              QStringLiteral("Move All Formats"));
    // Cancelling records nothing, and the button can be clicked again to reopen the alert.
    press(alert, QStringLiteral("cancelButton"));
    EXPECT_TRUE(calls.quarantined.empty());
    child<QPushButton>(&inspector, QStringLiteral("quarantinePluginButton"))->click();
    press(openAlert(&inspector), QStringLiteral("actionButton"));
    EXPECT_EQ(calls.quarantined, std::vector<QString>{QStringLiteral("Larkspur")});
}

TEST(PluginDetailPane, CardStatesFollowTheBothFieldsQuarantineTest) {
    InspectorCalls calls;
    PluginDetailPane inspector(calls.actions());
    // Three records differing in their quarantine fields: moved has both a quarantine path and an
    // operation id, pathOnly only a path, idOnly only an operation id.
    PluginBundleRecord moved = quarantinedBundle(QStringLiteral("AU"), QStringLiteral("/p/A.component"));
    PluginBundleRecord pathOnly = bundle(QStringLiteral("VST3"), QStringLiteral("/p/A.vst3"));
    pathOnly.quarantinePath = QStringLiteral("/q/A.vst3");
    PluginBundleRecord idOnly = bundle(QStringLiteral("CLAP"), QStringLiteral("/p/A.clap"), true);
    idOnly.quarantineOperationID = QStringLiteral("OP-9");
    const Plugin product = plugin(QStringLiteral("Aster"), {moved, pathOnly, idOnly});
    inspector.setPlugin(product, {moved, pathOnly, idOnly});

    struct Expect {
        QString format, state, location;
        QColor colour;
        bool controls;
    };
    // Only the record with both fields counts as quarantined: its card shows the quarantine
    // location and the managed label, while the other two keep their controls, even though
    // pathOnly shows its quarantine path as the location.
    const std::vector<Expect> rows = {
        {"AU", "Quarantined", *moved.quarantinePath, Palette::amber(), false},
        {"VST3", "Universal", "/q/A.vst3", Palette::secondaryText(), true},
        {"CLAP", "Protected", "/p/A.clap", Palette::amber(), true},
    };
    for (const Expect& row : rows) {
        QWidget* card = cardFor(&inspector, row.format);
        // The format is streamed into the failure message so a missing card names itself.
        ASSERT_NE(card, nullptr) << row.format.toStdString();
        auto* state = child<QLabel>(card, QStringLiteral("bundleState"));
        EXPECT_EQ(state->text(), row.state);
        EXPECT_EQ(foreground(state), row.colour);
        EXPECT_EQ(child<WrappingText>(card, QStringLiteral("bundleLocation"))->toPlainText(), row.location);
        // Per card, the quarantine and protection controls and the managed-from-quarantine label
        // are mutually exclusive.
        EXPECT_EQ(child<QWidget>(card, QStringLiteral("bundleQuarantineControl")) != nullptr, row.controls);
        EXPECT_EQ(child<QWidget>(card, QStringLiteral("bundleProtectionControl")) != nullptr, row.controls);
        EXPECT_EQ(child<QWidget>(card, QStringLiteral("managedFromQuarantineLabel")) != nullptr,
                  !row.controls);
        EXPECT_EQ(child<QPushButton>(card, QStringLiteral("revealFormatButton"))->text(),
                  QStringLiteral("Reveal %1 in Finder").arg(row.format));
    }
    auto* managed =
        cardFor(&inspector, "AU")->findChild<SymbolLabel*>(QStringLiteral("managedFromQuarantineLabel"));
    EXPECT_EQ(managed->text(), QStringLiteral("Managed from the Quarantine screen"));
    EXPECT_EQ(managed->color(), Palette::amber());
}

TEST(BundleQuarantineControl, BlockedShowsTheReasonAndAllowedAsksBeforeActing) {
    InspectorCalls calls;
    // Only AU is given a reason; VST3 has no entry and stays allowed.
    calls.bundleReasons[QStringLiteral("AU")] =
        QStringLiteral("Aster \u2014 AU: Protected bundles cannot be quarantined.");
    PluginDetailPane inspector(calls.actions());
    inspector.show();
    const Plugin product =
        plugin(QStringLiteral("Aster"), {bundle(QStringLiteral("AU"), QStringLiteral("/p/A.component")),
                                         bundle(QStringLiteral("VST3"), QStringLiteral("/p/A.vst3"))});
    inspector.setPlugin(product, product.bundleRecords());

    QWidget* au = cardFor(&inspector, "AU");
    auto* blocked = child<QPushButton>(au, QStringLiteral("quarantineFormatButton"));
    EXPECT_FALSE(blocked->isEnabled());
    // The blocked card shows its reason inside the card.
    EXPECT_EQ(child<QLabel>(au, QStringLiteral("blockingReason"))->text(),
              QStringLiteral("Aster \u2014 AU: Protected bundles cannot be quarantined."));

    QWidget* vst3 = cardFor(&inspector, "VST3");
    auto* allowed = child<QPushButton>(vst3, QStringLiteral("quarantineFormatButton"));
    // An allowed card has no reason label at all, not an empty one.
    EXPECT_EQ(child<QLabel>(vst3, QStringLiteral("blockingReason")), nullptr);
    EXPECT_EQ(allowed->text(), QStringLiteral("Quarantine VST3 Format\u2026"));
    allowed->click();
    QMessageBox* alert = openAlert(&inspector);
    ASSERT_NO_FATAL_FAILURE(expectAlert(
        alert, QStringLiteral("Quarantine VST3 Format?"),
        QStringLiteral("Only the selected VST3 bundle will move. Every other installed format for Aster will "
                       "remain in place."),
        QStringLiteral("Move VST3 to Quarantine")));
    // Cancel records nothing; the second click confirms and records exactly one "product/format"
    // entry.
    press(alert, QStringLiteral("cancelButton"));
    EXPECT_TRUE(calls.quarantinedBundles.empty());
    allowed->click();
    press(openAlert(&inspector), QStringLiteral("actionButton"));
    EXPECT_EQ(calls.quarantinedBundles, std::vector<QString>{QStringLiteral("Aster/VST3")});
}

TEST(PluginDetailPane, AlertSurvivesARebuildAndActsOnTheProductItWasOpenedFor) {
    InspectorCalls calls;
    PluginDetailPane inspector(calls.actions());
    inspector.show();
    const Plugin product =
        plugin(QStringLiteral("Aster"), {bundle(QStringLiteral("VST3"), QStringLiteral("/p/A.vst3"))});
    inspector.setPlugin(product, product.bundleRecords());
    // The alert is opened for the VST3 bundle before the pane rebuilds.
    child<QPushButton>(cardFor(&inspector, "VST3"), QStringLiteral("quarantineFormatButton"))->click();
    // A product-level reason now blocks the pane, and refresh rebuilds it while the alert is still
    // open.
    calls.productReason = QStringLiteral("Busy.");
    inspector.refresh();
    // Lets the rebuild and any queued events run before the alert is looked up.
    testing::settle();
    QMessageBox* alert = openAlert(&inspector);
    ASSERT_NE(alert, nullptr);
    press(alert, QStringLiteral("actionButton"));
    // The open alert still acts on the bundle it was opened for; the product reason set meanwhile
    // does not stop it.
    EXPECT_EQ(calls.quarantinedBundles, std::vector<QString>{QStringLiteral("Aster/VST3")});
}

} // namespace
} // namespace quorvane
