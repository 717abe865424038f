/*
 * Checks the kit's basic widgets by building each one and reading its child labels by object name:
 * their text, text format, font and palette colour. It also reads the fill, stroke and size values
 * the widgets report. FilterMenu is driven through a Binding over a small state struct that counts
 * writes. PathBox and MetricCard are shown and their events processed, so that sizing and elision
 * that depend on layout take effect. The file-manager test installs a recorder that captures what
 * revealInFileManager and openParentFolder ask for.
 */
#include "KitTestSupport.h"

#include "Views/Kit/DetailRow.h"
#include "Views/Kit/FilterMenu.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/MetricCard.h"
#include "Views/Kit/PageHeader.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PathBox.h"
#include "Views/Kit/StatusPill.h"
#include "Views/Kit/SymbolLabel.h"
#include "Views/Kit/TextStyle.h"

#include "Support/Fixtures/TemporaryTree.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using testing::child;

TEST(PageHeader, ShowsTitleAndSubtitleVerbatimWithActionsAfterTheSpacer) {
    // actions starts without a parent; the header takes it, as the parentWidget check below
    // confirms, so the header owns it.
    auto* actions = new QWidget;
    // The markup and the ampersand check that both strings are shown exactly as typed.
    PageHeader header(QStringLiteral("<b>Inventory</b>"), QStringLiteral("Every bundle & more"), actions);
    auto* title = child<QLabel>(&header, QStringLiteral("pageTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Inventory</b>"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->font().pixelSize(), 30);
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    auto* subtitle = child<QLabel>(&header, QStringLiteral("pageSubtitle"));
    EXPECT_EQ(subtitle->text(), QStringLiteral("Every bundle & more"));
    EXPECT_EQ(foreground(subtitle), Palette::secondaryText());
    EXPECT_EQ(header.actions(), actions);
    EXPECT_EQ(actions->parentWidget(), &header);

    // With an empty subtitle and no actions, the title must still sit at the left edge. That needs
    // the widget shown at a real size so the layout runs.
    PageHeader bare(QStringLiteral("History"), QString());
    bare.resize(800, 80);
    bare.show();
    EXPECT_EQ(child<QLabel>(&bare, QStringLiteral("pageTitle"))->x(), 0);
}

struct FilterState {
    QString selection;
    int writes = 0;
    // Returns a getter and a setter over this struct. Both lambdas capture this, so the binding
    // must not outlive the FilterState.
    Binding<QString> binding() {
        return {[this] { return selection; },
                [this](QString value) {
                    selection = value;
                    ++writes;
                }};
    }
};

// An option counts as checked only when its action carries a non-null icon. The option is reported
// by the action's data string, not its text.
QStringList checkedOptions(const FilterMenu& menu) {
    QStringList checked;
    for (QAction* action : menu.menu()->actions()) {
        if (!action->icon().isNull())
            checked << action->data().toString();
    }
    return checked;
}

TEST(FilterMenu, LabelShowsTheTitleForAllAndOtherwiseTheSelection) {
    // Aggregate initialisation sets selection to "All" and leaves writes at 0.
    FilterState state{QStringLiteral("All")};
    const QStringList options = {QStringLiteral("All"), QStringLiteral("AU"), QStringLiteral("VST3")};
    FilterMenu menu(QStringLiteral("Format"), state.binding(), options);
    EXPECT_EQ(menu.labelText(), QStringLiteral("Format"));
    EXPECT_EQ(checkedOptions(menu), QStringList{QStringLiteral("All")});

    // A selection outside the options is shown as it is in the label, and no option is checked.
    state.selection = QStringLiteral("CLAP");
    menu.refresh();
    EXPECT_EQ(menu.labelText(), QStringLiteral("CLAP"));
    EXPECT_TRUE(checkedOptions(menu).isEmpty());

    QStringList shown;
    for (QAction* action : menu.menu()->actions())
        shown << action->data().toString();
    // The actions hold every option in the given order, "All" included.
    EXPECT_EQ(shown, options);
}

TEST(FilterMenu, ChoosingAnOptionWritesTheBindingAndMovesTheCheckmark) {
    FilterState state{QStringLiteral("All")};
    FilterMenu menu(QStringLiteral("Format"), state.binding(),
                    {QStringLiteral("All"), QStringLiteral("AU"), QStringLiteral("Rock & Roll")});
    // Index 2 is "Rock & Roll". Triggering it must write the binding exactly once and update both
    // the label and the check without a separate refresh.
    menu.menu()->actions().at(2)->trigger();
    EXPECT_EQ(state.selection, QStringLiteral("Rock & Roll"));
    EXPECT_EQ(state.writes, 1);
    EXPECT_EQ(menu.labelText(), QStringLiteral("Rock & Roll"));
    EXPECT_EQ(checkedOptions(menu), QStringList{QStringLiteral("Rock & Roll")});
}

TEST(FilterMenu, RefreshFollowsTheBindingChangedElsewhereAndBack) {
    FilterState state{QStringLiteral("All")};
    FilterMenu menu(QStringLiteral("Format"), state.binding(), {QStringLiteral("All"), QStringLiteral("AU")});
    // "AU" twice checks that a refresh with no change still leaves exactly one option checked; the
    // test then goes back to "All".
    for (const QString& chosen : {QStringLiteral("AU"), QStringLiteral("AU"), QStringLiteral("All")}) {
        state.selection = chosen;
        menu.refresh();
        EXPECT_EQ(checkedOptions(menu), QStringList{chosen});
    }
}

TEST(FilterMenu, WidthLimitDependsOnTheExactManufacturerTitle) {
    FilterState state{QStringLiteral("All")};
    // The wider limit of 190 applies only to the exact title "Manufacturer". The lowercase
    // spelling gets the same 145 as any other title.
    EXPECT_EQ(FilterMenu(QStringLiteral("Manufacturer"), state.binding(), {}).maximumWidth(), 190);
    EXPECT_EQ(FilterMenu(QStringLiteral("manufacturer"), state.binding(), {}).maximumWidth(), 145);
    EXPECT_EQ(FilterMenu(QStringLiteral("Status"), state.binding(), {}).maximumWidth(), 145);
    // With no options the menu has no actions, and the label falls back to the title.
    FilterMenu empty(QStringLiteral("Status"), state.binding(), {});
    EXPECT_TRUE(empty.menu()->actions().isEmpty());
    EXPECT_EQ(empty.labelText(), QStringLiteral("Status"));
}

TEST(InfoBar, TintsItsFillStrokeAndText) {
    InfoBar bar(QStringLiteral("Some <i>text</i>"), Palette::amber());
    // The fill is the tint at 8% opacity and the stroke the tint at 50%.
    EXPECT_EQ(bar.fillColor(), withOpacity(Palette::amber(), 0.08));
    EXPECT_EQ(bar.strokeColor(), withOpacity(Palette::amber(), 0.5));
    EXPECT_EQ(bar.radius(), 8);
    auto* label = bar.findChild<SymbolLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Some <i>text</i>"));
    EXPECT_EQ(label->symbol(), QStringLiteral("info.circle"));
    EXPECT_EQ(foreground(label->textLabel()), Palette::amber());
    EXPECT_EQ(label->textLabel()->textFormat(), Qt::PlainText);
}

TEST(DetailRow, LabelInSecondaryTextAndValueAsGiven) {
    // An empty value must still produce a value label: the text read below dereferences it.
    DetailRow row(QStringLiteral("Formats"), QString());
    EXPECT_EQ(foreground(child<QLabel>(&row, QStringLiteral("detailLabel"))), Palette::secondaryText());
    EXPECT_EQ(child<QLabel>(&row, QStringLiteral("detailLabel"))->text(), QStringLiteral("Formats"));
    EXPECT_EQ(child<QLabel>(&row, QStringLiteral("detailValue"))->text(), QString());
}

TEST(PathBox, CopyPutsTheWholePathOnTheClipboardEvenWhenCutOnScreen) {
    // Forty extra folder names make the path far wider than 300 pixels, so it wraps past three
    // lines and must be cut.
    QString path = QStringLiteral("/Library/Application Support/Quorvane/Quarantine");
    for (int level = 0; level < 40; ++level)
        path += QStringLiteral("/FolderNumber%1").arg(level);
    PathBox box(QStringLiteral("Current Quarantine Location"), path);
    box.setFixedWidth(300);
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.pathText()->text(), path);
    EXPECT_GT(box.pathText()->lineCount(), 3);
    // lineCount is the full wrapped count, while shownLineCount is what stays visible.
    EXPECT_EQ(box.pathText()->shownLineCount(), 3);
    // What is cut says so: the third line ends in the ellipsis, and the tooltip holds the whole path.
    const QString shown = box.pathText()->toPlainText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Lines are split on either a newline or U+2028, since the shown text may use either between
    // lines.
    const QStringList lines = shown.split(QRegularExpression(QStringLiteral("[\n\u2028]")));
    EXPECT_EQ(lines.size(), 3);
    // Only the first line must match the start of the path; later lines may break differently.
    EXPECT_TRUE(path.startsWith(lines.front()));
    EXPECT_EQ(box.pathText()->toolTip(), path);
    // The height is three line spacings plus 2 pixels; a 16-pixel line spacing gives 50.
    EXPECT_EQ(box.pathText()->height(), 3 * QFontMetrics(box.pathText()->font()).lineSpacing() + 2);
    EXPECT_EQ(box.fillColor(), withOpacity(Palette::background(), 0.55));
    EXPECT_FALSE(box.strokeColor().has_value());

    // Other text goes on the clipboard first, so a pass proves the button wrote the whole path and
    // not the cut text.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    box.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
}

TEST(MetricCard, IconColumnStaysThirtyEightWideWhateverTheTexts) {
    // The short card has an empty caption and the long one has 200- and 300-character texts.
    // Together they bound the range over which the icon column must stay 38 wide.
    MetricCard shortCard(QStringLiteral("externaldrive"), QStringLiteral("A"), QStringLiteral("1"), QString(),
                         Palette::accent());
    MetricCard longCard(QStringLiteral("externaldrive"), QString(200, u'W'), QStringLiteral("123456789"),
                        QString(300, u'x'), Palette::green());
    for (MetricCard* card : {&shortCard, &longCard}) {
        card->show();
        QApplication::processEvents();
        EXPECT_EQ(child<QLabel>(card, QStringLiteral("metricIcon"))->width(), 38);
    }
    EXPECT_EQ(child<QLabel>(&longCard, QStringLiteral("metricValue"))->font().pixelSize(), 26);
    EXPECT_EQ(foreground(child<QLabel>(&longCard, QStringLiteral("metricTitle"))), Palette::secondaryText());
    EXPECT_EQ(longCard.color(), Palette::green());
    EXPECT_EQ(longCard.fillColor(), Palette::panel());
    EXPECT_EQ(longCard.strokeColor(), Palette::hairline());
    EXPECT_EQ(longCard.radius(), 10);
}

// The narrowest card of a metric row in the smallest window, holding the longest values the screens show.
TEST(MetricCard, ValueIsShownWholeInTheNarrowestCard) {
    for (const QString& value : {QStringLiteral("Approval Required"), QStringLiteral("Status Unavailable"),
                                 QStringLiteral("Not Connected"), QStringLiteral("Helper Missing")}) {
        MetricCard card(QStringLiteral("gear"), QStringLiteral("Helper Status"), value,
                        QStringLiteral("Action required"), Palette::amber());
        // 250 pixels is the narrowest card width; the height follows the card's own size hint.
        card.resize(250, card.sizeHint().height());
        card.show();
        QApplication::processEvents();
        auto* label = child<QLabel>(&card, QStringLiteral("metricValue"));
        ASSERT_EQ(card.width(), 250);
        EXPECT_EQ(label->text(), value);
        // An empty tooltip means the value was not elided.
        EXPECT_TRUE(label->toolTip().isEmpty()) << value.toStdString();
        // The text's advance in the label's own font must fit its contents rect, at whatever size
        // the label chose.
        EXPECT_LE(QFontMetrics(label->font(), label).horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << value.toStdString();
        EXPECT_LE(label->geometry().right(), card.contentsRect().right());
        EXPECT_EQ(label->font().weight(), QFont::DemiBold);
    }
}

TEST(MetricCard, ValueTooLongForAnyStepIsElidedWithTheWholeValueAsTooltip) {
    const QString value = QStringLiteral("Approval Required Under Login Items");
    MetricCard card(QStringLiteral("gear"), QStringLiteral("A"), value, QString(), Palette::amber());
    // At 160 pixels the value does not fit even at the smallest size, so it is cut with an
    // ellipsis.
    card.resize(160, card.sizeHint().height());
    card.show();
    QApplication::processEvents();
    auto* label = child<QLabel>(&card, QStringLiteral("metricValue"));
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), value);
    EXPECT_EQ(card.value(), value);
    // The value shrinks to smallestPixelSize before any eliding happens.
    EXPECT_EQ(label->font().pixelSize(), MetricValueLabel::smallestPixelSize);

    // A short value later shown in place goes back to the full size, without the tooltip.
    card.setValue(QStringLiteral("7"));
    EXPECT_EQ(label->text(), QStringLiteral("7"));
    EXPECT_TRUE(label->toolTip().isEmpty());
    EXPECT_EQ(label->font().pixelSize(), MetricValueLabel::largestPixelSize);
}

TEST(StatusPill, TextAndColourPerStatus) {
    // Each status with its expected pill text and colour; note that quarantined reads "Ready to
    // Restore".
    const std::vector<std::tuple<PluginStatus, QString, QColor>> rows = {
        {PluginStatus::ok, QStringLiteral("OK"), Palette::green()},
        {PluginStatus::legacy, QStringLiteral("Legacy"), Palette::amber()},
        {PluginStatus::protected_, QStringLiteral("Protected"), Palette::amber()},
        {PluginStatus::partiallyProtected, QStringLiteral("Partially Protected"), Palette::amber()},
        {PluginStatus::quarantined, QStringLiteral("Ready to Restore"), Palette::amber()},
        {PluginStatus::partiallyQuarantined, QStringLiteral("Partially Quarantined"), Palette::amber()},
        {PluginStatus::sharedShell, QStringLiteral("Shared Shell"), Palette::accent()},
        {PluginStatus::hostedByShell, QStringLiteral("Hosted by WaveShell"), Palette::accent()},
    };
    for (const auto& [status, text, colour] : rows) {
        StatusPill pill(status);
        auto* label = child<QLabel>(&pill, QStringLiteral("statusText"));
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(foreground(label), colour) << text.toStdString();
        EXPECT_EQ(statusColor(status), colour);
        EXPECT_EQ(child<QWidget>(&pill, QStringLiteral("statusDot"))->size(), QSize(7, 7));
    }
}

TEST(FileManager, SelectsAnExistingItemAndOpensTheParentOfAMissingOne) {
    quorvane::testing::TemporaryTree tree;
    // Only this bundle is created on disk; Gone.vst3 never exists.
    const QString bundlePath = tree.path() + QStringLiteral("/Plug-Ins/Larkspur.vst3");
    ASSERT_TRUE(QDir().mkpath(bundlePath));
    testing::FileManagerRecorder recorder;

    // The "/./" segment is resolved away: the expected select path is bundlePath without it.
    revealInFileManager(tree.path() + QStringLiteral("/Plug-Ins/./Larkspur.vst3"));
    // A missing item opens its parent folder instead of being selected.
    revealInFileManager(tree.path() + QStringLiteral("/Plug-Ins/Gone.vst3"));
    // This path exists nowhere; openParentFolder still drops the last component and opens the
    // rest.
    openParentFolder(QStringLiteral("/Nowhere/At/All.component"));
    const std::vector<testing::FileManagerCall> expected = {
        {QStringLiteral("select"), bundlePath},
        {QStringLiteral("open"), tree.path() + QStringLiteral("/Plug-Ins")},
        {QStringLiteral("open"), QStringLiteral("/Nowhere/At")},
    };
    EXPECT_EQ(recorder.calls, expected);
}

} // namespace
} // namespace quorvane
