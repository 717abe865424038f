/*
 * Widget tests for the format cleanup screen. Each fixture starts FormatCleanupTest with a set of
 * VST2 products, builds a FormatCleanupView over the resulting service, store and run, and shows
 * it. Tests then drive it through clicks, key presses, resizes and direct view-model calls, and
 * check widget state, painted pixels and geometry. Most checks first run processEvents or
 * sendPostedEvents, because layout, painting and deleteLater teardown only happen once Qt's event
 * loop turns.
 */
#include "Views/Screens/FormatCleanup/FormatCleanupView.h"
#include "FormatCleanupTestSupport.h"
#include "Views/Kit/ConfirmAlert.h"
#include "Views/Kit/MetricCard.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/TextStyle.h"
#include "Views/Screens/FormatCleanup/FormatCleanupReview.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace quorvane::testing {
namespace {

// Fixture with three VST2 products and a shown 1200×900 view; the default preset is whatever the
// view model chooses on its own.
class FormatCleanupViewTest : public FormatCleanupTest {
protected:
    // The closing processEvents lets the first layout finish, so tests can read visibility and
    // geometry straight away.
    void SetUp() override {
        FormatCleanupTest::SetUp();
        start(vst2Products(3));
        // Made after start so the view reads the started state; it is given the service, store and
        // run by reference and must not outlive them.
        view = std::make_unique<FormatCleanupView>(*service, *store, store->journals(), store->cleanupRuns(),
                                                   *run, ScreenServices::production());
        view->resize(1200, 900);
        view->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The view goes first, so it is destroyed before the base teardown can release the objects
        // it refers to.
        view.reset();
        FormatCleanupTest::TearDown();
    }
    // Defaults to QAbstractButton so that find(name)->click() reads naturally. A missing widget
    // records a non-fatal failure naming it, and the pointer is returned as found.
    template <class T = QAbstractButton>
    T* find(const QString& name) const {
        auto* widget = view->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // Page 0 is the screen before a preview and page 1 is the candidate review, as the tests below
    // expect.
    int reviewPage() const { return find<QStackedWidget>(QStringLiteral("reviewArea"))->currentIndex(); }

    std::unique_ptr<FormatCleanupView> view;
};

// Choosing the custom preset reveals the per-format ticks, and a preview can be built only once at
// least one format is ticked.
TEST_F(FormatCleanupViewTest, PresetsCustomFormatsAndPreviewFollowTheViewModel) {
    EXPECT_TRUE(find<PresetCard>(QStringLiteral("presetCard_auAndVST3"))->isCurrent());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("customFormatRow"))->isVisible());
    EXPECT_EQ(reviewPage(), 0);

    find(QStringLiteral("presetCard_custom"))->click();
    EXPECT_TRUE(find<QWidget>(QStringLiteral("customFormatRow"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("buildPreviewButton"))->isEnabled());
    find<QCheckBox>(QStringLiteral("customFormat_VST2"))->click();
    // Asserted, because clicking a disabled button does nothing and every later check would then
    // fail for an unrelated reason.
    ASSERT_TRUE(find(QStringLiteral("buildPreviewButton"))->isEnabled());
    find(QStringLiteral("buildPreviewButton"))->click();
    EXPECT_EQ(reviewPage(), 1);
    auto* list = find<QListView>(QStringLiteral("candidateList"));
    // One candidate for each of the three VST2 products started in SetUp.
    ASSERT_EQ(list->model()->rowCount(), 3);

    // Unticking a row reaches the selection and the alert's message.
    list->model()->setData(list->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    // Three rows less the unticked one leaves 2 in the view model's selection.
    EXPECT_EQ(view->viewModel().selected().size(), 2u);
    // The "Selected" card keeps the new count when the window is resized.
    view->resize(1100, 900);
    QCoreApplication::processEvents();
    // Card 1 is checked through both its value accessor and its painted label, so a label that
    // went stale during the relayout would be caught.
    const QList<MetricCard*> cards = view->findChildren<MetricCard*>(QStringLiteral("metricCard"));
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[1]->findChild<QLabel*>(QStringLiteral("metricTitle"))->text(),
              QStringLiteral("Selected"));
    EXPECT_EQ(cards[1]->value(), QStringLiteral("2"));
    EXPECT_EQ(cards[1]->findChild<QLabel*>(QStringLiteral("metricValue"))->text(), QStringLiteral("2"));
    find(QStringLiteral("quarantineSelectedButton"))->click();
    // A QPointer clears itself when the box is deleted, which the check after the preset change
    // relies on.
    QPointer<QMessageBox> alert = view->confirmation();
    ASSERT_FALSE(alert.isNull());
    EXPECT_TRUE(alert->informativeText().startsWith(
        QStringLiteral("Quorvane will move 2 exact format bundles across 2 products")));
    // The buttons stand in the desktop's order, the same as in every other alert.
    QPointer<QMessageBox> other = presentConfirmation(view.get(), QStringLiteral("Restore All Formats"),
                                                      QString(), QStringLiteral("Restore All"), {});
    QCoreApplication::processEvents();
    // Returns whether Cancel stands left of the action button in the box's own coordinates.
    // Comparing the answer for both alerts checks that they agree, whatever order the platform
    // uses.
    const auto cancelFirst = [](QMessageBox* box, const QString& actionText) {
        auto* cancel = box->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        auto* action = box->findChild<QPushButton*>(QStringLiteral("actionButton"));
        EXPECT_TRUE(cancel && action);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(action->text(), actionText);
        return cancel->mapTo(box, QPoint()).x() < action->mapTo(box, QPoint()).x();
    };
    EXPECT_EQ(cancelFirst(alert, QStringLiteral("Start Cleanup Preset")),
              cancelFirst(other, QStringLiteral("Restore All")));
    // Closed so the second alert does not linger while the preset change is checked.
    other->close();

    // Another preset drops the preview and closes the alert.
    find(QStringLiteral("presetCard_noAAX"))->click();
    // Runs pending deleteLater calls, so an alert closed by the preset change is actually
    // destroyed and the QPointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alert.isNull());
    EXPECT_EQ(reviewPage(), 0);
    EXPECT_FALSE(view->viewModel().showConfirmation());
}

// A card takes the keyboard focus with a ring in the accent, and Space chooses its preset.
TEST_F(FormatCleanupViewTest, PresetCardShowsFocusAndSpaceChoosesIt) {
    // This card is not current at first, so the space key has a change to make.
    auto* card = find<PresetCard>(QStringLiteral("presetCard_retireVST2"));
    // The window is made active so that setFocus really gives the card the focus and the key click
    // reaches it.
    QApplication::setActiveWindow(view.get());
    const QImage before = card->grab().toImage();
    card->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(card->hasFocus());
    const QImage focused = card->grab().toImage();
    // Column 1 at half height lies on the card's left edge, where the ring is drawn; it must
    // change with focus and take the accent's colour.
    EXPECT_NE(before.pixelColor(1, card->height() / 2), focused.pixelColor(1, card->height() / 2));
    EXPECT_EQ(focused.pixelColor(1, card->height() / 2).rgb(), Palette::accent().rgb());
    QTest::keyClick(card, Qt::Key_Space);
    EXPECT_EQ(view->viewModel().preset(), FormatCleanupPresetKind::retireVST2);
    EXPECT_TRUE(card->isCurrent());
}

// The candidate the arrows and Space act on is outlined in the accent while the list has the
// keyboard, and only then.
TEST_F(FormatCleanupViewTest, TheFocusedCandidateListShowsItsCurrentRow) {
    // Builds a preview with the default preset so that the candidate list has rows.
    find(QStringLiteral("buildPreviewButton"))->click();
    auto* list = find<QListView>(QStringLiteral("candidateList"));
    ASSERT_GE(list->model()->rowCount(), 2);
    QApplication::setActiveWindow(view.get());
    list->setFocus(Qt::TabFocusReason);
    // Down moves the current index, so there is a row for the outline to mark.
    QTest::keyClick(list, Qt::Key_Down);
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->hasFocus());
    const QRect current = list->visualRect(list->currentIndex());
    ASSERT_TRUE(current.isValid());
    const auto edge = [&] {
        // Samples one pixel just inside the left edge of the current row, on the viewport, where
        // the outline is drawn.
        return list->viewport()->grab().toImage().pixelColor(current.left() + 1, current.center().y()).rgb();
    };
    EXPECT_EQ(edge(), Palette::accent().rgb());
    // Moving the focus to another widget must remove the outline even though the current row stays
    // the same.
    find(QStringLiteral("buildPreviewButton"))->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_NE(edge(), Palette::accent().rgb());
}

// However narrow the cards, a description shows whole lines that fit, and all of them: the cards
// stand as tall as the longest description needs.
TEST_F(FormatCleanupViewTest, PresetDescriptionsAreNeverCut) {
    // The narrow width forces descriptions to wrap; the wide one checks that nothing regresses
    // when they fit.
    for (const int width : {700, 1200}) {
        view->resize(width, 900);
        QCoreApplication::processEvents();
        for (PresetCard* card : view->findChildren<PresetCard*>()) {
            const QStringList lines = card->descriptionLinesShown();
            ASSERT_FALSE(lines.isEmpty());
            // Measured with the caption2 text style, the font the descriptions are expected to
            // use.
            const QFontMetrics metrics(textFont(TextStyle::caption2));
            // A line's trailing blank is not drawn.
            for (const QString& line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), card->width() - 24)
                    << line.toStdString();
            // Joining the shown lines and collapsing whitespace must give the tool tip's full
            // text, so no word is dropped between lines.
            EXPECT_EQ(lines.join(QString()).simplified().toStdString(),
                      card->toolTip().simplified().toStdString());
            // At least two lines of description, plus one title line, plus 24. For example, 3
            // lines at 15 px spacing with a 16 px title font need 3×15+16+24 = 85 px.
            EXPECT_GE(card->height(),
                      qsizetype(std::max<qsizetype>(2, lines.size())) * metrics.lineSpacing() +
                          QFontMetrics(card->font()).height() + 24);
        }
    }
}

// After a completed retire-VST2 run, restoring it from the recent runs panel must empty Quarantine
// and remove both the row and the panel.
TEST_F(FormatCleanupViewTest, RestoringTheLastRecentRunRemovesItsRowAndThePanel) {
    // The view model is driven directly: it chooses retire VST2, builds its preview and starts the
    // run on the three products.
    view->viewModel().setPreset(FormatCleanupPresetKind::retireVST2);
    view->viewModel().buildCleanupPreview();
    view->viewModel().startCleanupPresetRun();
    // The run finishes on the store's own work, so the test waits for it before the panel can be
    // expected.
    store->waitForIdle();
    auto* panel = find<QWidget>(QStringLiteral("recentRunsPanel"));
    ASSERT_TRUE(panel->isVisibleTo(view.get()));
    // All three VST2 bundles were moved, one per product.
    EXPECT_EQ(find<QLabel>(QStringLiteral("recentRunCaption"))->text(),
              QStringLiteral("3 format bundles remain in Quarantine"));
    // The helper answers at once: the row goes away while its button is still being clicked.
    QTest::mouseClick(find(QStringLiteral("restoreCompletedRunButton")), Qt::LeftButton);
    store->waitForIdle();
    // The restored row is deleted through deleteLater; flushing deferred deletes lets findChild
    // see it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(store->quarantinedBundleCount(), 0);
    EXPECT_FALSE(panel->isVisibleTo(view.get()));
    EXPECT_EQ(view->findChild<QAbstractButton*>(QStringLiteral("restoreCompletedRunButton")), nullptr);
}

// Products with VST2 alone, so that retiring VST2 warns for each of them: the first warning short,
// the others long.
class FormatCleanupNotesTest : public FormatCleanupTest {
protected:
    // One short product name and two long ones, so the warnings come out in both lengths.
    void SetUp() override {
        FormatCleanupTest::SetUp();
        std::vector<Plugin> plugins = vst2Products(1, true, QStringLiteral("A"));
        for (Plugin& plugin : vst2Products(2, true, QStringLiteral("Marrow and Pike Vintage Channel Strip ")))
            plugins.push_back(std::move(plugin));
        start(plugins);
        view = std::make_unique<FormatCleanupView>(*service, *store, store->journals(), store->cleanupRuns(),
                                                   *run, ScreenServices::production());
        // Shown without a resize; each test sets its own widths.
        view->show();
    }
    void TearDown() override {
        view.reset();
        FormatCleanupTest::TearDown();
    }
    std::unique_ptr<FormatCleanupView> view;
};

// A warning row is as tall as its own text wrapped at the list's width, however narrow the window.
TEST_F(FormatCleanupNotesTest, WarningRowsAreAsTallAsTheirWrappedText) {
    // Building the preview is what produces the warnings in the note list.
    view->viewModel().setPreset(FormatCleanupPresetKind::retireVST2);
    view->viewModel().buildCleanupPreview();
    // The group is opened so the note list is laid out with real row heights.
    view->findChild<DisclosureGroup*>(QStringLiteral("warningsAndExclusions"))->setOpen(true);
    auto* notes = view->findChild<QListView*>(QStringLiteral("noteList"));
    ASSERT_NE(notes, nullptr);
    ASSERT_GT(notes->model()->rowCount(), 0);
    // The screen's width in the smallest window, and a wide one.
    for (const int width : {900, 1600}) {
        view->resize(width, 1400);
        QCoreApplication::processEvents();
        const QFontMetrics metrics(notes->font());
        for (int row = 0; row < notes->model()->rowCount(); ++row) {
            const QModelIndex index = notes->model()->index(row, 0);
            const QRect shown = notes->visualRect(index);
            // The text's column: the row less its icon and the spacing either side.
            const int column = shown.width() - notes->iconSize().width() - 12;
            // A 10000-pixel-tall bound keeps boundingRect from clipping, so the height is that of
            // the text fully wrapped at the column's width.
            const int needed = metrics
                                   .boundingRect(QRect(0, 0, column, 10000), Qt::TextWordWrap,
                                                 index.data(Qt::DisplayRole).toString())
                                   .height();
            // The row must hold all its wrapped text and add at most 8 pixels of padding.
            EXPECT_GE(shown.height(), needed) << width << " row " << row;
            EXPECT_LE(shown.height(), needed + 8) << width << " row " << row;
            if (width == 900 && row > 0) {
                // At 900 wide, the long-name rows must take more than one line, or this test would
                // not exercise wrapping at all.
                EXPECT_GT(needed, metrics.lineSpacing() + 2) << "the long warnings no longer wrap here";
            }
        }
    }
}

} // namespace
} // namespace quorvane::testing
