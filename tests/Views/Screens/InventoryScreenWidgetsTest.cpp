/*
 * Widget tests for inventory screens, run with Plugin Management off. TrashRecoveryRow is built
 * alone for three entry states. QuarantineView and TrashRecoveryView are built over a
 * TransactionScreenTest store whose helper service reports not registered. Widgets are found by
 * object name and visible InfoBar texts are compared, which pins down which widgets exist, which
 * are enabled, and the reasons shown.
 */
#include "TransactionScreenTest.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Screens/Quarantine/QuarantineView.h"
#include "Views/Screens/ScreenTestSupport.h"
#include "Views/Screens/Shared/ScreenServices.h"
#include "Views/Screens/TrashRecovery/TrashRecoveryRow.h"
#include "Views/Screens/TrashRecovery/TrashRecoveryView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace quorvane {
namespace {

// Returns null when no child has that name, so tests can check for absence as well as presence.
template <class T = QWidget>
T* named(const QObject* root, const QString& name) {
    return root->findChild<T*>(name);
}

// Only bars visible within the screen count, in the order findChildren returns them.
QStringList infoBarTexts(const QWidget* screen) {
    QStringList texts;
    for (const InfoBar* bar : screen->findChildren<InfoBar*>())
        if (bar->isVisibleTo(screen))
            texts << bar->text();
    return texts;
}

// The row shows what its look decides: buttons, their enabled state and the reason line.
TEST(TrashRecoveryRowWidget, ShowsTheButtonsAndTheReasonOnlyWhileReady) {
    const Formatters formatters;
    const QString reason =
        QStringLiteral("Enable Plugin Management before restoring bundles from Finder Trash.");
    // transaction is the count passed to the row; buttons and transactionButton say which widgets
    // should exist.
    struct Case {
        TrashRecoveryState state;
        qsizetype transaction;
        bool buttons;
        bool transactionButton;
    };
    // Ready with three bundles shows every button, ready with none drops the transaction button,
    // and already restored shows no buttons and no reason.
    for (const Case& test : {Case{TrashRecoveryState::readyToRestore, 3, true, true},
                             Case{TrashRecoveryState::readyToRestore, 0, true, false},
                             Case{TrashRecoveryState::alreadyRestored, 3, false, false}}) {
        TrashRecoveryEntry entry;
        entry.state = test.state;
        // Markup in the name tests that the label shows it as plain text.
        entry.record.pluginName = QStringLiteral("Larkspur <b>Compressor</b>");
        bool ticked = true;
        // The selection is read and written through lambdas on a local flag, so the toggle starts
        // checked.
        TrashRecoveryRow row(entry, {[&] { return ticked; }, [&](bool on) { ticked = on; }}, reason,
                             test.transaction, {}, formatters);
        const auto* reveal = named<QPushButton>(&row, QStringLiteral("revealButton"));
        const auto* restore = named<QPushButton>(&row, QStringLiteral("restoreFormatButton"));
        const auto* transaction = named<QPushButton>(&row, QStringLiteral("restoreTransactionButton"));
        EXPECT_EQ(reveal != nullptr, test.buttons);
        EXPECT_EQ(restore != nullptr, test.buttons);
        EXPECT_EQ(transaction != nullptr, test.transactionButton);
        if (reveal) {
            EXPECT_TRUE(reveal->isEnabled());
        }
        if (restore) {
            // With a reason given, both restore buttons stay disabled while reveal stays usable.
            EXPECT_FALSE(restore->isEnabled());
        }
        if (transaction) {
            EXPECT_FALSE(transaction->isEnabled());
            // The label carries the transaction count of 3 and ends in an ellipsis.
            EXPECT_EQ(transaction->text(), QStringLiteral("Restore Transaction (3)\u2026"));
        }
        const auto* reasonLine = named<QLabel>(&row, QStringLiteral("rowReason"));
        EXPECT_EQ(reasonLine != nullptr, test.buttons);
        const auto* toggle = named<QCheckBox>(&row, QStringLiteral("selectToggle"));
        ASSERT_NE(toggle, nullptr);
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_EQ(toggle->isEnabled(), test.state == TrashRecoveryState::readyToRestore);
        // Shown verbatim, never as rich text.
        EXPECT_EQ(named<QLabel>(&row, QStringLiteral("recordName"))->textFormat(), Qt::PlainText);
    }
}

class InventoryScreenWidgetTest : public testing::TransactionScreenTest {};

TEST_F(InventoryScreenWidgetTest, QuarantineWithoutTheHelperShowsWhyAndDisablesBothBatchButtons) {
    Plugin plugin = quarantinedUnder(synth(QStringLiteral("One")), uuidText(makeUuid()));
    open({plugin});
    startService(ServiceRegistrationStatus::notRegistered);
    // Starts pointing at the plugin; building the view clears it, as the next check shows.
    std::optional<QUuid> inspected = plugin.id;
    QuarantineView view(*service, *store, store->journals(),
                        {[&] { return inspected; }, [&](std::optional<QUuid> value) { inspected = value; }});
    EXPECT_FALSE(inspected.has_value());
    // No selection yet, so the batch bar is not created.
    EXPECT_EQ(named(&view, QStringLiteral("batchSelectionBar")), nullptr);

    auto* table = named<QTableView>(&view, QStringLiteral("pluginTableView"));
    ASSERT_NE(table, nullptr);
    // Selecting the row reports its plugin through the inspection setter.
    table->selectRow(0);
    QApplication::processEvents();
    EXPECT_EQ(inspected, plugin.id);
    EXPECT_FALSE(named<QPushButton>(&view, QStringLiteral("restoreSelectedButton"))->isEnabled());
    EXPECT_FALSE(named<QPushButton>(&view, QStringLiteral("trashSelectedButton"))->isEnabled());
    EXPECT_TRUE(named<QPushButton>(&view, QStringLiteral("clearSelectionButton"))->isEnabled());
    EXPECT_EQ(
        named<QLabel>(&view, QStringLiteral("batchReason"))->text(),
        QStringLiteral("Batch action unavailable: Enable Plugin Management before restoring system plugin "
                       "bundles."));
    EXPECT_EQ(named(&view, QStringLiteral("statusChip"))->findChild<QLabel*>(QStringLiteral("text"))->text(),
              QStringLiteral("Plugin Management required"));
    EXPECT_EQ(
        infoBarTexts(&view),
        (QStringList{QStringLiteral("Enable Plugin Management before moving quarantined bundles to Finder "
                                    "Trash."),
                     QuarantineTexts::reversibleNote}));
}

TEST_F(InventoryScreenWidgetTest, TrashRecoveryShowsItsEmptyStateOrItsRows) {
    open({});
    startService(ServiceRegistrationStatus::notRegistered);
    testing::FakeScreenServices fakes;
    TrashRecoveryView view(*service, *store, store->journals(), fakes.services());
    // With no journal records the screen shows its empty state and builds no rows.
    EXPECT_TRUE(named(&view, QStringLiteral("trashRecoveryEmpty"))->isVisibleTo(&view));
    EXPECT_TRUE(view.findChildren<TrashRecoveryRow*>().isEmpty());
    EXPECT_EQ(infoBarTexts(&view),
              (QStringList{
                  TrashRecoveryTexts::ownRecordsNote,
                  QStringLiteral("Enable Plugin Management before restoring bundles from Finder Trash.")}));
}

} // namespace
} // namespace quorvane
