/*
 * Tests QuarantineDetailPane: the product-wide restore and trash buttons with their reason line,
 * the per-format cards and actions, the confirmation alerts and the trash sheets. QuarantineCalls
 * builds the pane's Actions. The reason callbacks read its optional fields each time they are
 * called, so a test can change a field and call `refresh()` to see the new state. The action
 * callbacks append lines such as "restore Quillon" or "trash Quillon/AU" to `calls`. Tests then
 * check that list after cancelling or confirming, and `testing::settle()` runs pending work before
 * checking that sheets are gone.
 */
#include "KitTestSupport.h"

#include "Views/Kit/KitButton.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PathBox.h"
#include "Views/Kit/QuarantineDetailPane.h"
#include "Views/Kit/SymbolLabel.h"
#include "Views/Kit/TrashConfirmationSheet.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace quorvane::testing;

// All reasons start unset, which leaves every action enabled. Setting one to a string blocks the
// matching action and supplies its reason text.
struct QuarantineCalls {
    std::optional<QString> restoreReason;
    std::optional<QString> trashReason;
    std::optional<QString> bundleRestoreReason;
    std::optional<QString> bundleTrashReason;
    std::vector<QString> calls;

    // Every lambda captures `this` and reads the current field value when called, not a copy taken
    // here. This struct must outlive the pane built from these actions.
    QuarantineDetailPane::Actions actions() {
        QuarantineDetailPane::Actions result;
        result.restoreReason = [this](const Plugin&) { return restoreReason; };
        result.trashReason = [this](const Plugin&) { return trashReason; };
        result.bundleRestoreReason = [this](const Plugin&, const PluginBundleRecord&) {
            return bundleRestoreReason;
        };
        result.bundleTrashReason = [this](const Plugin&, const PluginBundleRecord&) {
            return bundleTrashReason;
        };
        // Product actions record "restore <name>" or "trash <name>". Bundle actions below add
        // "/<format>".
        result.onRestore = [this](const Plugin& p) { calls.push_back(QStringLiteral("restore ") + p.name); };
        result.onTrash = [this](const Plugin& p) { calls.push_back(QStringLiteral("trash ") + p.name); };
        result.onRestoreBundle = [this](const Plugin& p, const PluginBundleRecord& b) {
            calls.push_back(QStringLiteral("restore ") + p.name + QStringLiteral("/") + b.format);
        };
        result.onTrashBundle = [this](const Plugin& p, const PluginBundleRecord& b) {
            calls.push_back(QStringLiteral("trash ") + p.name + QStringLiteral("/") + b.format);
        };
        return result;
    }
};

// The reason line directly inside the detail pane's content, not inside a card.
QString productReasonLine(const QWidget* inspector) {
    // Only labels named `blockingReason` that sit directly in the restore button's parent are
    // searched, so a reason label inside a bundle card is never returned. Returns the first one,
    // or an empty QString when none exists.
    auto* button = child<QPushButton>(inspector, QStringLiteral("restorePluginButton"));
    for (QLabel* label : button->parentWidget()->findChildren<QLabel*>(QStringLiteral("blockingReason"),
                                                                       Qt::FindDirectChildrenOnly))
        return label->text();
    return {};
}

// Every product here is named Quillon and has quarantined status. Only its records vary.
Plugin quarantinedProduct(std::vector<PluginBundleRecord> records) {
    return plugin(QStringLiteral("Quillon"), std::move(records), PluginStatus::quarantined);
}

TEST(QuarantineDetailPane, ReasonLinePrefersRestoreAndEachButtonFollowsItsOwnReason) {
    struct Row {
        std::optional<QString> restore, trash;
        QString line;
        bool restoreEnabled, trashEnabled;
    };
    // Each row gives the restore and trash reasons, the expected reason line and both enabled
    // states. When both reasons are set, the line shows the restore reason, while each button
    // follows only its own reason.
    const std::vector<Row> rows = {
        {QStringLiteral("Restore blocked."), std::nullopt, QStringLiteral("Restore blocked."), false, true},
        {QStringLiteral("Restore blocked."), QStringLiteral("Trash blocked."),
         QStringLiteral("Restore blocked."), false, false},
        {std::nullopt, QStringLiteral("Trash blocked."), QStringLiteral("Trash blocked."), true, false},
        {std::nullopt, std::nullopt, QString(), true, true},
    };
    const Plugin product =
        quarantinedProduct({quarantinedBundle(QStringLiteral("AU"), QStringLiteral("/p/Q.component"))});
    const auto expectRow = [](const QuarantineDetailPane& inspector, const Row& row) {
        EXPECT_EQ(productReasonLine(&inspector), row.line);
        EXPECT_EQ(child<QPushButton>(&inspector, QStringLiteral("restorePluginButton"))->isEnabled(),
                  row.restoreEnabled);
        EXPECT_EQ(child<QPushButton>(&inspector, QStringLiteral("trashPluginButton"))->isEnabled(),
                  row.trashEnabled);
    };
    // A new pane per row checks the state built from scratch.
    for (const Row& row : rows) {
        QuarantineCalls calls;
        calls.restoreReason = row.restore;
        calls.trashReason = row.trash;
        QuarantineDetailPane inspector(calls.actions());
        inspector.setPlugin(product, product.bundleRecords());
        expectRow(inspector, row);
    }
    // One pane through every row and back, as the helper's readiness moves: the same content
    // follows the reasons.
    QuarantineCalls calls;
    QuarantineDetailPane inspector(calls.actions());
    inspector.setPlugin(product, product.bundleRecords());
    const QWidget* content = inspector.content();
    // The sequence starts and ends with no reasons, covering blocked-to-free changes in both
    // directions.
    for (const Row& row : {rows[3], rows[0], rows[1], rows[2], rows[3]}) {
        calls.restoreReason = row.restore;
        calls.trashReason = row.trash;
        // `refresh()` asks the reason callbacks again. The unchanged `content()` pointer shows the
        // buttons are updated in place, not rebuilt.
        inspector.refresh();
        expectRow(inspector, row);
        EXPECT_EQ(inspector.content(), content);
    }
}

// Cards follow the order of the records passed to `setPlugin`, here {bare, full}, not the
// product's order. Missing quarantine data shows as "Unavailable".
TEST(QuarantineDetailPane, CardShowsPathsWithFallbacksAndRevealsTheRightFolders) {
    testing::FileManagerRecorder recorder;
    QuarantineCalls calls;
    QuarantineDetailPane inspector(calls.actions());
    // A plain record with no quarantine path and no operation ID, used to check the fallbacks.
    PluginBundleRecord bare =
        bundle(QStringLiteral("VST3"), QStringLiteral("/Library/Audio/Plug-Ins/VST3/Gone/Q.vst3"));
    const PluginBundleRecord full = quarantinedBundle(QStringLiteral("AU"), QStringLiteral("/p/Q.component"));
    const Plugin product = quarantinedProduct({full, bare});
    inspector.setPlugin(product, {bare, full});

    const auto cards = inspector.findChildren<QWidget*>(QStringLiteral("bundleCard"));
    ASSERT_EQ(cards.size(), 2);
    // The card title is the bare format name, without the " Format" suffix the protection pane
    // uses.
    EXPECT_EQ(child<QLabel>(cards[0], QStringLiteral("bundleFormat"))->text(), QStringLiteral("VST3"));
    for (QWidget* card : cards) {
        auto* badge = card->findChild<SymbolLabel*>(QStringLiteral("verifiedBadge"));
        EXPECT_EQ(badge->text(), QStringLiteral("Verified"));
        EXPECT_EQ(badge->color(), Palette::green());
    }
    EXPECT_EQ(child<PathBox>(cards[0], QStringLiteral("originalLocation"))->path(), bare.path);
    EXPECT_EQ(child<PathBox>(cards[0], QStringLiteral("originalLocation"))->title(),
              QStringLiteral("Original Location"));
    EXPECT_EQ(child<PathBox>(cards[0], QStringLiteral("currentQuarantineLocation"))->path(),
              QStringLiteral("Unavailable"));
    EXPECT_EQ(child<PathBox>(cards[0], QStringLiteral("operationID"))->path(), QStringLiteral("Unavailable"));
    EXPECT_EQ(child<PathBox>(cards[1], QStringLiteral("currentQuarantineLocation"))->path(),
              *full.quarantinePath);
    // `quarantinedBundle` supplies operation ID "OP-1".
    EXPECT_EQ(child<PathBox>(cards[1], QStringLiteral("operationID"))->path(), QStringLiteral("OP-1"));

    // The bare card has no quarantine path, so its reveal opens the folder of the original path,
    // the same folder as its original-folder button.
    child<QPushButton>(cards[0], QStringLiteral("revealButton"))->click();
    child<QPushButton>(cards[0], QStringLiteral("originalFolderButton"))->click();
    child<QPushButton>(cards[1], QStringLiteral("originalFolderButton"))->click();
    // Requests are recorded in click order, and each one is an "open" of a folder.
    const std::vector<testing::FileManagerCall> expected = {
        {QStringLiteral("open"), QStringLiteral("/Library/Audio/Plug-Ins/VST3/Gone")},
        {QStringLiteral("open"), QStringLiteral("/Library/Audio/Plug-Ins/VST3/Gone")},
        {QStringLiteral("open"), QStringLiteral("/p")},
    };
    EXPECT_EQ(recorder.calls, expected);
}

// With no records there are no cards, but the product reason line and both buttons remain. Trash
// is red and bordered, and restore is bordered-prominent.
TEST(QuarantineDetailPane, NoRecordsStillShowsTheReasonAndBothButtons) {
    QuarantineCalls calls;
    calls.trashReason = QStringLiteral("Trash blocked.");
    QuarantineDetailPane inspector(calls.actions());
    inspector.setPlugin(quarantinedProduct({}), {});
    EXPECT_TRUE(inspector.findChildren<QWidget*>(QStringLiteral("bundleCard")).isEmpty());
    EXPECT_EQ(productReasonLine(&inspector), QStringLiteral("Trash blocked."));
    auto* trash = child<KitButton>(&inspector, QStringLiteral("trashPluginButton"));
    EXPECT_EQ(trash->text(), QStringLiteral("Move Plugin to Trash\u2026"));
    EXPECT_EQ(trash->tint(), Palette::red());
    EXPECT_EQ(trash->buttonStyle(), ButtonStyle::bordered);
    EXPECT_EQ(child<KitButton>(&inspector, QStringLiteral("restorePluginButton"))->buttonStyle(),
              ButtonStyle::borderedProminent);
}

// Restoring the whole product asks through an alert that names the product. Cancel records
// nothing, and confirm records one restore.
TEST(QuarantineDetailPane, WholeProductRestoreIsConfirmedByAnAlert) {
    QuarantineCalls calls;
    QuarantineDetailPane inspector(calls.actions());
    inspector.show();
    const Plugin product =
        quarantinedProduct({quarantinedBundle(QStringLiteral("AU"), QStringLiteral("/p/Q.component"))});
    inspector.setPlugin(product, product.bundleRecords());
    child<QPushButton>(&inspector, QStringLiteral("restorePluginButton"))->click();
    QMessageBox* alert = openAlert(&inspector);
    ASSERT_NO_FATAL_FAILURE(
        expectAlert(alert, QStringLiteral("Restore Plugin?"),
                    QStringLiteral("Quorvane will return every quarantined format for Quillon as one "
                                   "transaction. Existing files will never be overwritten."),
                    QStringLiteral("Restore All Formats")));
    press(alert, QStringLiteral("cancelButton"));
    EXPECT_TRUE(calls.calls.empty());
    child<QPushButton>(&inspector, QStringLiteral("restorePluginButton"))->click();
    press(openAlert(&inspector), QStringLiteral("actionButton"));
    EXPECT_EQ(calls.calls, std::vector<QString>{QStringLiteral("restore Quillon")});

    // After the plugin is cleared, the confirmation can still be opened directly and uses "this
    // plugin" wording. Confirming it records nothing, because there is no product to restore.
    inspector.setPlugin(std::nullopt, {});
    inspector.presentRestoreConfirmation();
    EXPECT_TRUE(openAlert(&inspector)->informativeText().contains(QStringLiteral("for this plugin as one")));
    press(openAlert(&inspector), QStringLiteral("actionButton"));
    EXPECT_EQ(calls.calls.size(), 1u);
}

// Trashing the whole product opens a TrashSheetFrame rather than an alert. The trash action runs
// while that sheet is still visible, and the sheet is deleted afterwards.
TEST(QuarantineDetailPane, WholeProductTrashUsesTheBatchSheetAndActsBeforeClosing) {
    QuarantineCalls calls;
    QuarantineDetailPane::Actions actions = calls.actions();
    // `shown` is filled in after the pane exists, because the replacement `onTrash` below needs
    // the pane it belongs to.
    QuarantineDetailPane* shown = nullptr;
    bool sheetUpDuringAction = false;
    // Replaces the recording action so it also notes whether the sheet was visible when the action
    // ran.
    actions.onTrash = [&](const Plugin& p) {
        sheetUpDuringAction = shown->trashSheet() && shown->trashSheet()->isVisible();
        calls.calls.push_back(QStringLiteral("trash ") + p.name);
    };
    QuarantineDetailPane inspector(actions);
    shown = &inspector;
    inspector.show();
    const Plugin product = quarantinedProduct({});
    inspector.setPlugin(product, {});
    child<QPushButton>(&inspector, QStringLiteral("trashPluginButton"))->click();
    TrashSheetFrame* sheet = inspector.trashSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(child<QLabel>(sheet, QStringLiteral("sheetTitle"))->text(),
              QStringLiteral("Move Selected Plugins to macOS Trash?"));
    EXPECT_EQ(child<QLabel>(sheet, QStringLiteral("sheetSubtitle"))->text(),
              QStringLiteral("1 plugins \u2014 0 format bundles"));

    // Cancelling and settling removes the sheet, so `trashSheet()` returns null and no action is
    // recorded.
    sheet->cancelButton()->click();
    testing::settle();
    EXPECT_EQ(inspector.trashSheet(), nullptr);
    EXPECT_TRUE(calls.calls.empty());

    child<QPushButton>(&inspector, QStringLiteral("trashPluginButton"))->click();
    sheet = inspector.trashSheet();
    ASSERT_NE(sheet, nullptr);
    // QPointer becomes null when the sheet is destroyed, which shows the sheet was deleted and not
    // just hidden.
    QPointer<TrashSheetFrame> watched(sheet);
    // The test ticks the acknowledgement before confirming.
    sheet->acknowledgement()->setChecked(true);
    sheet->confirmButton()->click();
    testing::settle();
    EXPECT_TRUE(sheetUpDuringAction);
    EXPECT_EQ(calls.calls, std::vector<QString>{QStringLiteral("trash Quillon")});
    EXPECT_TRUE(watched.isNull());
}

// Per-format actions: a trash reason disables only the trash button, restore goes through an
// alert, and trash uses a TrashConfirmationSheet named `bundleTrashSheet` that closes after reject
// or confirm.
TEST(BundleQuarantineActions, ReasonsConfirmationsAndTheSingleSheet) {
    QuarantineCalls calls;
    calls.bundleTrashReason = QStringLiteral("Trash blocked.");
    QuarantineDetailPane inspector(calls.actions());
    inspector.show();
    const PluginBundleRecord record =
        quarantinedBundle(QStringLiteral("AU"), QStringLiteral("/p/Q.component"));
    const Plugin product = quarantinedProduct({record});
    inspector.setPlugin(product, {record});
    auto* actions = child<QWidget>(&inspector, QStringLiteral("bundleQuarantineActions"));
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(child<QLabel>(actions, QStringLiteral("blockingReason"))->text(),
              QStringLiteral("Trash blocked."));
    auto* trash = child<KitButton>(actions, QStringLiteral("trashFormatButton"));
    EXPECT_EQ(trash->text(), QStringLiteral("Move AU Format to Trash\u2026"));
    EXPECT_FALSE(trash->isEnabled());
    auto* restore = child<KitButton>(actions, QStringLiteral("restoreFormatButton"));
    EXPECT_EQ(restore->text(), QStringLiteral("Restore AU Format\u2026"));
    EXPECT_TRUE(restore->isEnabled());

    restore->click();
    QMessageBox* alert = openAlert(&inspector);
    ASSERT_NO_FATAL_FAILURE(
        expectAlert(alert, QStringLiteral("Restore AU Format?"),
                    QStringLiteral("Only the selected AU bundle will return to its recorded original "
                                   "location. Existing files will never be overwritten."),
                    QStringLiteral("Restore AU")));
    // Confirming restores only this format, recorded as "restore Quillon/AU".
    press(alert, QStringLiteral("actionButton"));
    EXPECT_EQ(calls.calls, std::vector<QString>{QStringLiteral("restore Quillon/AU")});

    // Swaps the block from trash to restore. The new state is read only when `refresh()` is
    // called.
    calls.bundleTrashReason.reset();
    calls.bundleRestoreReason = QStringLiteral("Restore blocked.");
    inspector.refresh();
    // The actions widget is looked up again after `refresh()` rather than reusing the earlier
    // pointer.
    actions = child<QWidget>(&inspector, QStringLiteral("bundleQuarantineActions"));
    EXPECT_EQ(child<QLabel>(actions, QStringLiteral("blockingReason"))->text(),
              QStringLiteral("Restore blocked."));
    EXPECT_FALSE(child<QPushButton>(actions, QStringLiteral("restoreFormatButton"))->isEnabled());
    child<QPushButton>(actions, QStringLiteral("trashFormatButton"))->click();
    auto* sheet = inspector.findChild<TrashConfirmationSheet*>(QStringLiteral("bundleTrashSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(child<QLabel>(sheet, QStringLiteral("sheetTitle"))->text(),
              QStringLiteral("Move to macOS Trash?"));
    // Rejecting the sheet and settling removes it without a trash call, so the count stays at the
    // single restore.
    sheet->reject();
    testing::settle();
    EXPECT_EQ(inspector.findChild<TrashConfirmationSheet*>(QStringLiteral("bundleTrashSheet")), nullptr);
    EXPECT_EQ(calls.calls.size(), 1u);

    // The buttons are fetched again before the second trash attempt.
    child<QPushButton>(child<QWidget>(&inspector, QStringLiteral("bundleQuarantineActions")),
                       QStringLiteral("trashFormatButton"))
        ->click();
    sheet = inspector.findChild<TrashConfirmationSheet*>(QStringLiteral("bundleTrashSheet"));
    ASSERT_NE(sheet, nullptr);
    sheet->acknowledgement()->setChecked(true);
    sheet->confirmButton()->click();
    testing::settle();
    EXPECT_EQ(calls.calls.back(), QStringLiteral("trash Quillon/AU"));
    // Two calls in total: the restore and exactly one trash.
    EXPECT_EQ(calls.calls.size(), 2u);
    EXPECT_EQ(inspector.findChild<TrashConfirmationSheet*>(QStringLiteral("bundleTrashSheet")), nullptr);
}

} // namespace
} // namespace quorvane
