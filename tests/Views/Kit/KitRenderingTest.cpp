/*
 * Renders kit widgets to images and reads their pixels to check what is actually painted. It
 * covers the inspector shell's panel fill and scroll-bar palette, the kit style's check-box
 * indicator across tick, focus and enabled states, and a selected table row. render shows a
 * widget, processes events and grabs it as RGB32. colourDistance sums the per-channel differences,
 * so checks can allow a tolerance.
 */
#include "KitTestSupport.h"

#include "Views/Kit/DetailShell.h"
#include "Views/Kit/KitAppearance.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PluginTable.h"
#include "Views/Kit/PluginTableModel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <memory>

namespace quorvane {
namespace {

using testing::bundle;
using testing::plugin;

QImage render(QWidget* widget) {
    widget->show();
    QApplication::processEvents();
    // Converting every grab to RGB32 gives each image the same pixel format before pixels are
    // read.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int colourDistance(const QColor& a, const QColor& b) {
    // Sums the absolute differences of red, green and blue, ignoring alpha, so the range is 0 to
    // 765. For example, (10,20,30) against (13,18,30) gives 3 + 2 + 0 = 5.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The inspector's page must not paint the window colour over the panel, which also hid the
// panel's rounded corners.
TEST(KitRendering, InspectorShowsThePanelFillBehindItsPage) {
    for (const bool withPlugin : {false, true}) {
        DetailShell shell;
        shell.resize(320, 420);
        if (withPlugin)
            shell.setPlugin(plugin(QStringLiteral("Larkspur")), new QWidget);
        const QImage image = render(&shell);
        // A point near the bottom middle and one at the left edge of the 320 by 420 shell must
        // show the panel colour, with or without a page set.
        EXPECT_EQ(image.pixelColor(160, 400).rgb(), Palette::panel().rgb()) << withPlugin;
        EXPECT_EQ(image.pixelColor(3, 210).rgb(), Palette::panel().rgb()) << withPlugin;
    }
}

// Only the page is see-through: the scroll bar beside it keeps the window's colours, where a
// transparent one shows as a black bar.
TEST(KitRendering, InspectorScrollBarKeepsItsColours) {
    DetailShell shell;
    const QPalette colours = shell.scrollArea()->verticalScrollBar()->palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        EXPECT_EQ(colours.color(role).alpha(), 255) << role;
    // Only the viewport's window colour is fully transparent, alpha 0, so the panel behind shows
    // through it.
    EXPECT_EQ(shell.scrollArea()->viewport()->palette().color(QPalette::Window).alpha(), 0);
}

// An enabled check box stands out from the dark background, filled with the accent when ticked; a
// focused one wears a ring in the accent (lighter on the accent fill); a disabled one is faint and
// never shows the accent, ticked or not.
TEST(KitRendering, CheckBoxIndicatorShowsTickFocusAndDisabledState) {
    // Declared before the loop so that it outlives every page whose box uses it.
    const std::unique_ptr<QStyle> style(createKitStyle());
    struct Case {
        bool ticked, enabled, focused;
        bool accentFill, ring, faint;
    };
    // Fields follow Case: ticked, enabled and focused, then the expected accent fill, ring and
    // faintness.
    const Case cases[] = {
        {false, true, false, false, false, false}, {true, true, false, true, false, false},
        {false, true, true, false, true, false},   {true, true, true, true, true, false},
        {false, false, false, false, false, true}, {true, false, false, false, false, true},
    };
    // The strongest contrast of an enabled box, ticked and not, that a disabled one stays well under.
    std::map<bool, int> enabledContrast;
    // Rows run in order, so the two enabled, unfocused rows fill enabledContrast before the
    // disabled rows read it with at().
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << row.ticked << row.enabled << row.focused);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette colours = page.palette();
        colours.setColor(QPalette::Window, Palette::background());
        colours.setColor(QPalette::Base, Palette::panel());
        page.setPalette(colours);
        auto* box = new QCheckBox(QStringLiteral("I understand"), &page);
        // A second box gives focus somewhere to go when the box under test must stay unfocused.
        auto* other = new QCheckBox(QStringLiteral("Other"), &page);
        box->setStyle(style.get());
        box->setChecked(row.ticked);
        box->setEnabled(row.enabled);
        box->move(10, 10);
        box->adjustSize();
        other->move(10, 40);
        page.resize(200, 70);
        page.show();
        // The window must be active for setFocus to take effect, which the assertion below checks.
        QApplication::setActiveWindow(&page);
        (row.focused ? static_cast<QWidget*>(box) : other)->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(box->hasFocus(), row.focused);
        const QImage image = render(&page);

        QStyleOptionButton option;
        option.initFrom(box);
        // The indicator rect is in the box's coordinates, so it is moved by the box's position
        // into page coordinates.
        const QRect indicator =
            style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->pos());
        int strongest = 0;
        bool accent = false;
        bool ring = false;
        // On a ticked box the ring is the accent lightened to 170%, so it shows against the accent
        // fill.
        const QColor ringColour = row.ticked ? Palette::accent().lighter(170) : Palette::accent();
        for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
            for (int x = indicator.left(); x <= indicator.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                strongest = std::max(strongest, colourDistance(pixel, Palette::background()));
                accent = accent || colourDistance(pixel, Palette::accent()) < 30;
                // Only the two outermost columns on each side count as edge pixels for the ring.
                const bool edge = x <= indicator.left() + 1 || x >= indicator.right() - 1;
                ring = ring || (edge && colourDistance(pixel, ringColour) < 30);
            }
        }
        if (row.enabled && !row.focused)
            enabledContrast[row.ticked] = strongest;
        if (row.faint) {
            // A disabled box must stay more than 100 below the enabled contrast of the same tick
            // state.
            EXPECT_LT(strongest, enabledContrast.at(row.ticked) - 100);
        } else {
            EXPECT_GT(strongest, 180);
        }
        // An unticked focused box shows plain accent in its ring, so accent pixels appear there
        // even without a fill.
        EXPECT_EQ(accent, row.accentFill || (row.ring && !row.ticked));
        EXPECT_EQ(ring, row.ring);
    }
}

struct SelectedTable {
    SelectedTable() {
        table.resize(900, 200);
        table.setPlugins({plugin(QStringLiteral("Larkspur Compressor")), plugin(QStringLiteral("Tidewater")),
                          plugin(QStringLiteral("Quillon EQ"))});
        table.show();
        // The window is made active and the view focused, so the selection is drawn in the active
        // highlight.
        QApplication::setActiveWindow(&table);
        table.view()->setFocus();
        table.view()->selectRow(1);
        image = render(table.view()->viewport());
    }
    int rowMiddle(int row) const {
        return table.view()->rowViewportPosition(row) + table.view()->rowHeight(row) / 2;
    }
    // The blank end of a column's cell.
    int cellEnd(int column) const {
        // 4 pixels before the column's right edge, past where its text ends.
        return table.view()->columnViewportPosition(column) + table.view()->columnWidth(column) - 4;
    }
    // Pixels of the status colour to the right of the status dot.
    int statusTextPixels(int row) const {
        // Starts 20 pixels into the column to skip the dot, scans 60 pixels across, and counts
        // pixels within 90 of green.
        const int left = table.view()->columnViewportPosition(PluginTableModel::statusColumn) + 20;
        const int top = table.view()->rowViewportPosition(row);
        int count = 0;
        for (int y = top; y < top + table.view()->rowHeight(row); ++y) {
            for (int x = left; x < left + 60; ++x)
                count += colourDistance(image.pixelColor(x, y), Palette::green()) < 90 ? 1 : 0;
        }
        return count;
    }

    MultiSelectPluginTable table{{}};
    QImage image;
};

TEST(KitRendering, SelectedRowIsOneColourAcrossItsCells) {
    SelectedTable selected;
    const QColor first = selected.image.pixelColor(selected.cellEnd(0), selected.rowMiddle(1));
    // Every column before the status column is sampled at its cell end on the selected row 1.
    for (int column = 1; column < PluginTableModel::statusColumn; ++column)
        EXPECT_EQ(selected.image.pixelColor(selected.cellEnd(column), selected.rowMiddle(1)).rgb(),
                  first.rgb())
            << column;
    EXPECT_LT(colourDistance(first, selected.table.view()->palette().color(QPalette::Highlight)), 30);
}

TEST(KitRendering, StatusTextOnTheSelectionIsWhite) {
    SelectedTable selected;
    // The unselected row 0 shows green status text; the selected row 1 shows none.
    EXPECT_GT(selected.statusTextPixels(0), 0);
    EXPECT_EQ(selected.statusTextPixels(1), 0);
}

} // namespace
} // namespace quorvane
