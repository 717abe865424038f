/*
 * Tests the protection widgets of the detail view: ProtectionControl for a whole product,
 * BundleProtectionControl for one format, DetailShell for the empty state, header and scroll
 * position, and ProtectedDetailPane, which combines them into per-format cards. Each test builds
 * plugins with the `plugin` and `bundle` helpers, finds widgets by object name, clicks buttons and
 * checks what ProtectionCalls recorded. Alerts are fetched with `openAlert` and answered with
 * `press`. A callback list that stays empty after a cancel shows that removal waits for
 * confirmation, while protecting acts at once.
 */
#include "KitTestSupport.h"

#include "Views/Kit/DetailShell.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PathBox.h"
#include "Views/Kit/ProtectedDetailPane.h"
#include "Views/Kit/ProtectionControl.h"
#include "Views/Kit/SymbolLabel.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace quorvane::testing;

// Records every protection callback the controls fire. The returned lambdas capture `this`, so a
// ProtectionCalls must outlive every control given its callbacks. Each test declares it before
// those controls, so it is destroyed after them.
struct ProtectionCalls {
    // One entry per product-wide call: plugin name and the requested protection state.
    std::vector<std::pair<QString, bool>> product;
    // One entry per single-format call: plugin name, bundle format and the requested state.
    std::vector<std::tuple<QString, QString, bool>> format;
    SetProtection setProtection() {
        return [this](const Plugin& p, bool on) { product.emplace_back(p.name, on); };
    }
    SetBundleProtection setBundleProtection() {
        return [this](const Plugin& p, const PluginBundleRecord& b, bool on) {
            format.emplace_back(p.name, b.format, on);
        };
    }
};

// Gathers the text of every InfoBar under `root`, searching recursively. An empty list means no
// info bar was built.
QStringList infoTexts(const QWidget* root) {
    QStringList texts;
    for (InfoBar* bar : root->findChildren<InfoBar*>())
        texts << bar->text();
    return texts;
}

// Skips buttons with empty text, so the result lists only labelled buttons in `findChildren`
// order. An empty list means the control offers no labelled button.
QStringList buttonTexts(const QWidget* root) {
    QStringList texts;
    for (QPushButton* button : root->findChildren<QPushButton*>(Qt::FindChildrenRecursively)) {
        if (!button->text().isEmpty())
            texts << button->text();
    }
    return texts;
}

// Two formats, only the AU one marked protected by the third `bundle` argument: the partly
// protected case.
Plugin partlyProtected() {
    return plugin(QStringLiteral("Tidewater"),
                  {bundle(QStringLiteral("AU"), QStringLiteral("/p/T.component"), true),
                   bundle(QStringLiteral("VST3"), QStringLiteral("/p/T.vst3"))});
}

// The same two formats, both protected. The detail pane test below uses it as a value that differs
// from `partlyProtected` only in protection.
Plugin fullyProtected() {
    return plugin(QStringLiteral("Tidewater"),
                  {bundle(QStringLiteral("AU"), QStringLiteral("/p/T.component"), true),
                   bundle(QStringLiteral("VST3"), QStringLiteral("/p/T.vst3"), true)});
}

// With no format protected, only "Protect All Formats" appears, there is no info bar, and a click
// calls setProtection with `true` directly.
TEST(ProtectionControl, NothingProtectedOffersOnlyProtectAllWhichActsAtOnce) {
    ProtectionCalls calls;
    const Plugin product =
        plugin(QStringLiteral("Larkspur"), {bundle(QStringLiteral("AU"), QStringLiteral("/p/L.component"))});
    ProtectionControl control(product, calls.setProtection());
    EXPECT_EQ(buttonTexts(&control), QStringList{QStringLiteral("Protect All Formats")});
    EXPECT_TRUE(infoTexts(&control).isEmpty());
    auto* protect = child<KitButton>(&control, QStringLiteral("protectAllButton"));
    EXPECT_EQ(protect->buttonStyle(), ButtonStyle::borderedProminent);
    EXPECT_EQ(protect->symbol(), QStringLiteral("shield.checkered"));
    protect->click();
    EXPECT_EQ(calls.product, (std::vector<std::pair<QString, bool>>{{QStringLiteral("Larkspur"), true}}));
    // No alert after the click shows that protecting needs no confirmation.
    EXPECT_EQ(openAlert(&control), nullptr);
}

// A mix of protected and unprotected formats shows an amber note and both buttons, and removal
// goes through an alert.
TEST(ProtectionControl, PartlyProtectedOffersBothAndAsksBeforeRemoving) {
    ProtectionCalls calls;
    ProtectionControl control(partlyProtected(), calls.setProtection());
    control.show();
    EXPECT_EQ(infoTexts(&control),
              QStringList{QStringLiteral("Some formats are protected. Use each format card for precision, or "
                                         "change every format together.")});
    EXPECT_EQ(control.findChild<InfoBar*>()->color(), Palette::amber());
    EXPECT_EQ(buttonTexts(&control), (QStringList{QStringLiteral("Protect All Formats"),
                                                  QStringLiteral("Remove All Protection\u2026")}));

    auto* remove = child<KitButton>(&control, QStringLiteral("removeAllProtectionButton"));
    EXPECT_EQ(remove->buttonStyle(), ButtonStyle::bordered);
    remove->click();
    QMessageBox* alert = openAlert(&control);
    ASSERT_NO_FATAL_FAILURE(expectAlert(
        alert, QStringLiteral("Remove All Protection?"),
        QStringLiteral("Protection will be removed from every Tidewater format. No files will be moved now."),
        QStringLiteral("Remove All Protection")));
    // The alert is open but nothing is recorded yet: removal waits for the answer.
    EXPECT_TRUE(calls.product.empty());
    // Cancelling closes the alert without any callback.
    press(alert, QStringLiteral("cancelButton"));
    EXPECT_TRUE(calls.product.empty());

    // Each click opens a new alert. Confirming records exactly one call that turns protection off
    // for the whole product.
    remove->click();
    press(openAlert(&control), QStringLiteral("actionButton"));
    EXPECT_EQ(calls.product, (std::vector<std::pair<QString, bool>>{{QStringLiteral("Tidewater"), false}}));
    EXPECT_EQ(openAlert(&control), nullptr);
}

// When every format is protected, the remove button is the only one offered, and its alert text
// differs from the partly protected case.
TEST(ProtectionControl, FullyProtectedOffersOnlyRemovalWithItsOwnMessage) {
    ProtectionCalls calls;
    ProtectionControl control(fullyProtected(), calls.setProtection());
    control.show();
    EXPECT_EQ(infoTexts(&control), QStringList{QStringLiteral("All detected formats are protected.")});
    EXPECT_EQ(buttonTexts(&control), QStringList{QStringLiteral("Remove All Protection\u2026")});
    child<QPushButton>(&control, QStringLiteral("removeAllProtectionButton"))->click();
    EXPECT_EQ(openAlert(&control)->informativeText(),
              QStringLiteral("Every Tidewater format will become eligible for future file actions. No files "
                             "will be moved now."));
    // Cancelling here also leaves no recorded call.
    press(openAlert(&control), QStringLiteral("cancelButton"));
    EXPECT_TRUE(calls.product.empty());
}

// Three products count as mandatory shells: a hostedByShell status, a WaveShell name with the
// Waves manufacturer and default status, and a sharedShell status. Only the hosted one gets the
// "Hosted by WaveShell" wording. The name-matched product shares the shared-shell wording.
TEST(ProtectionControl, MandatoryShellsGetANoteWordedByStatus) {
    ProtectionCalls calls;
    const Plugin hosted = plugin(QStringLiteral("SSL Channel"), {}, PluginStatus::hostedByShell);
    Plugin byName = plugin(QStringLiteral("WaveShell1-AU 15"));
    byName.manufacturer = QStringLiteral("Waves");
    const Plugin shared = plugin(QStringLiteral("Shell"), {}, PluginStatus::sharedShell);
    const std::vector<std::pair<Plugin, QString>> rows = {
        {hosted, QStringLiteral("Hosted by WaveShell: mandatory protection cannot be removed.")},
        {byName, QStringLiteral("Shared shell: mandatory protection cannot be removed.")},
        {shared, QStringLiteral("Shared shell: mandatory protection cannot be removed.")},
    };
    // Each row builds a fresh control, which must show the accent-coloured note and no buttons at
    // all.
    for (const auto& [product, note] : rows) {
        ProtectionControl control(product, calls.setProtection());
        EXPECT_EQ(infoTexts(&control), QStringList{note});
        EXPECT_EQ(control.findChild<InfoBar*>()->color(), Palette::accent());
        EXPECT_TRUE(buttonTexts(&control).isEmpty());
    }
}

// A format of a mandatory shell always shows the fixed label and no buttons, whether or not its
// record claims protection.
TEST(BundleProtectionControl, MandatoryShellShowsTheLabelWhateverTheBundleSays) {
    ProtectionCalls calls;
    // Built like `byName` above: default status, a WaveShell name and the Waves manufacturer.
    Plugin shell =
        plugin(QStringLiteral("WaveShell"), {bundle(QStringLiteral("AU"), QStringLiteral("/p/W.component"))});
    shell.manufacturer = QStringLiteral("Waves");
    for (bool isProtected : {false, true}) {
        // `record` is a local copy, so setting `isProtected` changes only what this control
        // receives, not `shell`.
        PluginBundleRecord record = shell.bundleRecords().front();
        record.isProtected = isProtected;
        BundleProtectionControl control(shell, record, calls.setBundleProtection());
        auto* label = control.findChild<SymbolLabel*>(QStringLiteral("mandatoryProtectionLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Mandatory protection"));
        EXPECT_EQ(label->symbol(), QStringLiteral("lock.shield.fill"));
        EXPECT_EQ(label->color(), Palette::accent());
        EXPECT_TRUE(buttonTexts(&control).isEmpty());
    }
}

// For a single format, protecting uses a bordered button and acts at once. Removing uses a
// slash-shield button and asks first.
TEST(BundleProtectionControl, ProtectIsBorderedAndImmediateRemoveAsksFirst) {
    ProtectionCalls calls;
    const Plugin product = partlyProtected();
    // `records` is kept as a named local so the `au` and `vst3` references stay valid for the
    // whole test.
    const auto records = product.bundleRecords();
    const PluginBundleRecord& au = records[0];
    const PluginBundleRecord& vst3 = records[1];

    // VST3 is the unprotected format of `partlyProtected`, so its control offers protection.
    BundleProtectionControl protect(product, vst3, calls.setBundleProtection());
    auto* protectButton = child<KitButton>(&protect, QStringLiteral("protectFormatButton"));
    EXPECT_EQ(protectButton->text(), QStringLiteral("Protect VST3 Format"));
    EXPECT_EQ(protectButton->buttonStyle(), ButtonStyle::bordered);
    protectButton->click();
    // One call is recorded, carrying the plugin name, the format and `true`.
    EXPECT_EQ(calls.format, (std::vector<std::tuple<QString, QString, bool>>{{"Tidewater", "VST3", true}}));

    // AU is the protected format, so its control offers removal instead.
    BundleProtectionControl remove(product, au, calls.setBundleProtection());
    remove.show();
    auto* removeButton = child<KitButton>(&remove, QStringLiteral("removeFormatProtectionButton"));
    EXPECT_EQ(removeButton->text(), QStringLiteral("Remove AU Protection\u2026"));
    EXPECT_EQ(removeButton->symbol(), QStringLiteral("shield.slash"));
    removeButton->click();
    QMessageBox* alert = openAlert(&remove);
    ASSERT_NO_FATAL_FAILURE(expectAlert(
        alert, QStringLiteral("Remove AU Protection?"),
        QStringLiteral(
            "Only the AU format will become eligible for future file actions. No files will be moved now."),
        QStringLiteral("Remove Protection")));
    press(alert, QStringLiteral("cancelButton"));
    // The count is still 1, only the earlier protect call, so cancelling added nothing.
    EXPECT_EQ(calls.format.size(), 1u);
    removeButton->click();
    press(openAlert(&remove), QStringLiteral("actionButton"));
    // Confirming appends the remove call for AU with `false`.
    EXPECT_EQ(calls.format.back(), (std::tuple<QString, QString, bool>{"Tidewater", "AU", false}));
}

// Without a plugin the shell shows the empty state. After `setPlugin` that state is gone and a
// header with name and manufacturer appears above the given content.
TEST(DetailShell, EmptyStateWithoutAProductAndHeaderWithOne) {
    DetailShell shell;
    EXPECT_NE(child<QWidget>(&shell, QStringLiteral("emptyState")), nullptr);
    EXPECT_EQ(child<QLabel>(&shell, QStringLiteral("emptyStateTitle"))->text(),
              QStringLiteral("Select a Plugin"));
    EXPECT_EQ(child<QLabel>(&shell, QStringLiteral("emptyStateDescription"))->text(),
              QStringLiteral("Choose a row to inspect its metadata."));

    auto* content = new QLabel(QStringLiteral("content"));
    // The angle brackets in the name check that the header label shows the text as plain text
    // rather than markup.
    shell.setPlugin(plugin(QStringLiteral("<Larkspur>")), content);
    EXPECT_EQ(child<QWidget>(&shell, QStringLiteral("emptyState")), nullptr);
    EXPECT_EQ(child<QLabel>(&shell, QStringLiteral("inspectorName"))->text(), QStringLiteral("<Larkspur>"));
    EXPECT_EQ(child<QLabel>(&shell, QStringLiteral("inspectorName"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(&shell, QStringLiteral("inspectorManufacturer"))->text(),
              QStringLiteral("Fernhill Audio"));
    // The shell exposes the exact content widget passed to `setPlugin`.
    EXPECT_EQ(shell.content(), content);
    EXPECT_EQ(shell.fillColor(), Palette::panel());
}

// A rebuild of the same product keeps the reader where they were; another product opens at its name.
TEST(DetailShell, OnlyARebuildOfTheSameProductKeepsTheScrollOffset) {
    // A 200-pixel-high shell with 1000-pixel content gives the vertical scroll bar a range, so
    // setting a value of 400 is possible.
    DetailShell shell;
    shell.resize(300, 200);
    shell.show();
    // Builds a new tall content widget for every `setPlugin` call, since each call is handed its
    // own content.
    const auto tall = [] {
        auto* content = new QWidget;
        content->setMinimumHeight(1000);
        return content;
    };
    QScrollBar* scroll = shell.scrollArea()->verticalScrollBar();
    const Plugin larkspur = plugin(QStringLiteral("Larkspur"));
    // First pass: a rebuild of the same product, where offset 400 must survive. Second pass: a
    // different product, where the offset must return to 0.
    for (const auto& [next, kept] :
         {std::pair{larkspur, true}, std::pair{plugin(QStringLiteral("Tidewater")), false}}) {
        shell.setPlugin(larkspur, tall());
        // Processing events lets the layout set the scroll range before `setValue`. QScrollBar
        // clamps values outside its range.
        QApplication::processEvents();
        scroll->setValue(400);
        shell.setPlugin(next, tall());
        QApplication::processEvents();
        // Streams the product name so a failure shows which pass broke.
        EXPECT_EQ(scroll->value(), kept ? 400 : 0) << next.name.toStdString();
    }
}

// The pane is built with empty callbacks. With no plugin it shows the shell's empty state and
// creates no product-wide protection control.
TEST(ProtectedDetailPane, NoProductBuildsNoProtectionControl) {
    ProtectedDetailPane inspector({}, {});
    inspector.setPlugin(std::nullopt, {});
    EXPECT_NE(child<QWidget>(&inspector, QStringLiteral("emptyState")), nullptr);
    EXPECT_EQ(child<QWidget>(&inspector, QStringLiteral("protectionControl")), nullptr);
}

// A hosted product gets no format cards and no reveal button, even when a record is passed. It
// gets two notes and a PathBox titled "Discovery Source" with the product's path.
TEST(ProtectedDetailPane, HostedProductShowsItsSourceAndNeverCards) {
    const Plugin hosted = plugin(QStringLiteral("SSL Channel"), {}, PluginStatus::hostedByShell);
    ProtectedDetailPane inspector({}, {});
    inspector.setPlugin(hosted, {bundle(QStringLiteral("AU"), QStringLiteral("/p/x.component"))});
    EXPECT_TRUE(inspector.findChildren<QWidget*>(QStringLiteral("bundleCard")).isEmpty());
    EXPECT_EQ(child<QWidget>(&inspector, QStringLiteral("revealInFinderButton")), nullptr);
    EXPECT_EQ(infoTexts(&inspector),
              (QStringList{QStringLiteral(
                               "Hosted product: automatically protected with its shared WaveShell. There is "
                               "no independent plugin bundle to reveal or move."),
                           QStringLiteral("Hosted by WaveShell: mandatory protection cannot be removed.")}));
    auto* source = inspector.findChild<PathBox*>();
    EXPECT_EQ(source->title(), QStringLiteral("Discovery Source"));
    EXPECT_EQ(source->path(), hosted.path);
}

// With no records, the product path appears in a "Protected Bundle" box, and its reveal button
// sends exactly one request to the file manager recorder.
TEST(ProtectedDetailPane, NoRecordsShowsTheProductPathAndARevealButton) {
    testing::FileManagerRecorder recorder;
    const Plugin product = plugin(QStringLiteral("Larkspur"));
    ProtectedDetailPane inspector({}, {});
    inspector.setPlugin(product, {});
    auto* box = inspector.findChild<PathBox*>();
    EXPECT_EQ(box->title(), QStringLiteral("Protected Bundle"));
    EXPECT_EQ(box->path(), product.path);
    auto* reveal = child<QPushButton>(&inspector, QStringLiteral("revealInFinderButton"));
    EXPECT_EQ(reveal->text(), QStringLiteral("Reveal in Finder"));
    reveal->click();
    ASSERT_EQ(recorder.calls.size(), 1u);
    // As with the card reveal below, the recorded request carries a folder path.
    EXPECT_EQ(recorder.calls.front().path, QStringLiteral("/Library/Audio/Plug-Ins/VST3"));
}

// A protected record that has a `quarantinePath` shows that path, its own protection control and a
// reveal of the path's folder. A quarantined record shows "Not Protected" and no format control.
TEST(ProtectedDetailPane, CardsUseTheQuarantinePathAndDropControlsOnlyForQuarantinedRecords) {
    testing::FileManagerRecorder recorder;
    PluginBundleRecord pathOnly = bundle(QStringLiteral("AU"), QStringLiteral("/p/A.component"), true);
    // Sets only the path field. The record stays a protected, non-quarantined bundle.
    pathOnly.quarantinePath = QStringLiteral("/q/A.component");
    PluginBundleRecord moved =
        testing::quarantinedBundle(QStringLiteral("VST3"), QStringLiteral("/p/A.vst3"));
    const Plugin product = plugin(QStringLiteral("Aster"), {pathOnly, moved});
    ProtectedDetailPane inspector({}, {});
    inspector.setPlugin(product, {pathOnly, moved});

    const auto cards = inspector.findChildren<QWidget*>(QStringLiteral("bundleCard"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(child<QLabel>(cards[0], QStringLiteral("bundleFormat"))->text(), QStringLiteral("AU Format"));
    auto* badge = cards[0]->findChild<SymbolLabel*>(QStringLiteral("protectionBadge"));
    EXPECT_EQ(badge->text(), QStringLiteral("Protected"));
    EXPECT_EQ(badge->color(), Palette::amber());
    EXPECT_EQ(cards[0]->findChild<PathBox*>()->title(), QStringLiteral("Bundle Location"));
    EXPECT_EQ(cards[0]->findChild<PathBox*>()->path(), QStringLiteral("/q/A.component"));
    EXPECT_NE(child<QWidget>(cards[0], QStringLiteral("bundleProtectionControl")), nullptr);
    auto* reveal = child<QPushButton>(cards[0], QStringLiteral("revealFormatButton"));
    EXPECT_EQ(reveal->text(), QStringLiteral("Reveal AU in Finder"));
    reveal->click();
    // Revealing `/q/A.component` opens its containing folder `/q`.
    EXPECT_EQ(recorder.calls.back().path, QStringLiteral("/q"));

    auto* movedBadge = cards[1]->findChild<SymbolLabel*>(QStringLiteral("protectionBadge"));
    EXPECT_EQ(movedBadge->text(), QStringLiteral("Not Protected"));
    EXPECT_EQ(movedBadge->symbol(), QStringLiteral("shield.slash"));
    EXPECT_EQ(movedBadge->color(), Palette::secondaryText());
    EXPECT_EQ(child<QWidget>(cards[1], QStringLiteral("bundleProtectionControl")), nullptr);
    // The product-wide protection control is still built alongside the cards.
    EXPECT_NE(child<QWidget>(&inspector, QStringLiteral("protectionControl")), nullptr);
}

// Calling `setPlugin` again with equal values keeps the same content widget. Changing only the
// protection states builds new content.
TEST(ProtectedDetailPane, UnchangedValuesKeepTheBuiltContent) {
    const Plugin product = partlyProtected();
    ProtectedDetailPane inspector({}, {});
    inspector.setPlugin(product, product.bundleRecords());
    QWidget* before = inspector.content();
    inspector.setPlugin(product, product.bundleRecords());
    EXPECT_EQ(inspector.content(), before);
    // `fullyProtected` is called twice, producing equal values for the plugin and its records.
    inspector.setPlugin(fullyProtected(), fullyProtected().bundleRecords());
    EXPECT_NE(inspector.content(), before);
}

} // namespace
} // namespace quorvane
