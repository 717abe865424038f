/*
 * Tests the plugin table kit: PluginTableModel's columns, cell roles and its incremental follow()
 * of an edited PluginList; fittedColumnWidths; the single- and multi-select table widgets; and
 * BatchSelectionBar's label. Each table is bound to local test state through a pair of lambdas,
 * one reading the current selection and one writing it, and the tests count writes to see when the
 * table changes the binding. QAbstractItemModelTester in fatal mode checks that the model's
 * signals stay consistent through resets and partial updates. Focus tests place a table after a
 * button in a shown, active window and compare grabbed pixels before and after it takes the focus.
 */
#include "KitTestSupport.h"

#include "Views/Kit/BatchSelectionBar.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PluginTable.h"
#include "Views/Kit/PluginTableModel.h"
#include "Views/Kit/SymbolLabel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>

namespace quorvane {
namespace {

using testing::bundle;
using testing::plugin;

// Three rows that cover each case: Larkspur with one VST3 bundle, Tidewater quarantined with AU
// and VST3, and a shell-hosted product with no formats.
std::vector<Plugin> threePlugins() {
    Plugin two =
        plugin(QStringLiteral("Tidewater"), {bundle(QStringLiteral("AU"), QStringLiteral("/a/T.component")),
                                             bundle(QStringLiteral("VST3"), QStringLiteral("/a/T.vst3"))});
    two.status = PluginStatus::quarantined;
    Plugin none = plugin(QStringLiteral("Shell"), {}, PluginStatus::hostedByShell);
    // Formats are cleared explicitly so the hosted row's format cell is empty.
    none.formats.clear();
    return {plugin(QStringLiteral("Larkspur"), {bundle(QStringLiteral("VST3"), QStringLiteral("/a/L.vst3"))}),
            two, none};
}

// Rows is added to every flag so the whole row is selected; ClearAndSelect replaces the selection,
// while Select and Deselect let multi-select tests add or remove one row.
void selectRow(QTableView* view, int row,
               QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect) {
    view->selectionModel()->select(view->model()->index(row, 0), flags | QItemSelectionModel::Rows);
}

TEST(PluginTableModel, PassesTheModelTesterThroughResets) {
    PluginTableModel model;
    // Attached before any data, so it also checks the reset to an empty list and back.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setPlugins(threePlugins());
    model.setPlugins({});
    model.setPlugins(threePlugins());
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 6);
}

// A change of a few products moves only their rows; one the rows cannot follow so, or one that
// names no products, makes every row again.
TEST(PluginTableModel, FollowsOnlyTheRowsOfTheChangedProducts) {
    std::vector<Plugin> five = threePlugins();
    five.push_back(plugin(QStringLiteral("Fourth"), {}));
    five.push_back(plugin(QStringLiteral("Fifth"), {}));
    const PluginList start(five);
    // Which ids follow() is told changed: those the edit recorded, the id of start[1] alone, or
    // none (nullopt).
    enum class Named { edit, second, nothing };
    struct Case {
        const char* name;
        std::function<void(PluginListEdit&)> change;
        Named named;
        int resets, removedRuns, insertedRuns;
        std::vector<int> changedRows;
    };
    // In the fourth case the list starts Larkspur, Tidewater, Shell, Fourth, Fifth; erase(3) drops
    // Fourth, Shell is renamed, erase(0) drops Larkspur, and two are appended, giving Tidewater,
    // Renamed, Fifth, New, Newer: two removal runs because rows 0 and 3 were not adjacent, one
    // insertion run for both appends, and the renamed row now at index 1.
    const std::vector<Case> cases = {
        {"one renamed",
         [](PluginListEdit& edit) { edit.change(1).name = QStringLiteral("Renamed"); },
         Named::edit,
         0,
         0,
         0,
         {1}},
        {"one gone", [](PluginListEdit& edit) { edit.erase(0); }, Named::edit, 0, 1, 0, {}},
        {"one added",
         [](PluginListEdit& edit) { edit.push_back(plugin(QStringLiteral("New"), {})); },
         Named::edit,
         0,
         0,
         1,
         {}},
        {"two gone apart, one renamed between, two added",
         [](PluginListEdit& edit) {
             edit.erase(3);
             edit.change(2).name = QStringLiteral("Renamed");
             edit.erase(0);
             edit.push_back(plugin(QStringLiteral("New"), {}));
             edit.push_back(plugin(QStringLiteral("Newer"), {}));
         },
         Named::edit,
         0,
         2,
         1,
         {1}},
        {"an unchanged one moved", [](PluginListEdit& edit) { edit.erase(0); }, Named::second, 1, 0, 0, {}},
        {"no products named",
         [](PluginListEdit& edit) { edit.change(1).name = QStringLiteral("Renamed"); },
         Named::nothing,
         1,
         0,
         0,
         {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PluginTableModel model;
        model.setPlugins(start);
        // Attached after the initial fill, so it checks only the signals from follow().
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        PluginListEdit edit(start);
        test.change(edit);
        const PluginList next = edit.list();
        const std::optional<QSet<QUuid>> named = test.named == Named::edit ? std::optional(edit.changedIDs())
                                                 : test.named == Named::second
                                                     ? std::optional(QSet{start[1].id})
                                                     : std::nullopt;
        // Spies are created just before follow() so only its signals are counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy updated(&model, &QAbstractItemModel::dataChanged);
        model.follow(next, named);
        EXPECT_EQ(resets.count(), test.resets);
        EXPECT_EQ(removed.count(), test.removedRuns);
        EXPECT_EQ(inserted.count(), test.insertedRuns);
        std::vector<int> changedRows;
        // The first dataChanged argument is the top-left index; its row is what the case expects.
        for (const QList<QVariant>& signal : updated)
            changedRows.push_back(signal.at(0).toModelIndex().row());
        EXPECT_EQ(changedRows, test.changedRows);
        // Whatever the signals, the model must end holding the new list and showing its names row
        // by row.
        EXPECT_TRUE(model.plugins().isSameList(next));
        ASSERT_EQ(model.rowCount(), static_cast<int>(next.size()));
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.data(model.index(row, 0)).toString(), next[static_cast<size_t>(row)].name);
    }
}

TEST(PluginTableModel, ColumnsAndCells) {
    // Each tuple is title, minimum width, ideal width; the ideal widths sum to 795 and the
    // minimums to 630.
    const std::vector<std::tuple<QString, int, int>> expected = {
        {"Plugin", 180, 230},      {"Manufacturer", 120, 150}, {"Format", 80, 110},
        {"Architecture", 90, 110}, {"Size", 70, 80},           {"Status", 90, 115}};
    ASSERT_EQ(pluginTableColumns().size(), expected.size());
    PluginTableModel model;
    for (size_t column = 0; column < expected.size(); ++column) {
        EXPECT_EQ(pluginTableColumns()[column].title, std::get<0>(expected[column]));
        EXPECT_EQ(pluginTableColumns()[column].minimumWidth, std::get<1>(expected[column]));
        EXPECT_EQ(pluginTableColumns()[column].idealWidth, std::get<2>(expected[column]));
        EXPECT_EQ(model.headerData(static_cast<int>(column), Qt::Horizontal).toString(),
                  std::get<0>(expected[column]));
    }

    model.setPlugins(threePlugins());
    auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
        return model.data(model.index(row, column), role);
    };
    EXPECT_EQ(cell(0, PluginTableModel::pluginColumn).toString(), QStringLiteral("Larkspur"));
    // Product names are drawn demi-bold.
    EXPECT_EQ(cell(0, PluginTableModel::pluginColumn, Qt::FontRole).value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(cell(1, PluginTableModel::formatColumn).toString(), QStringLiteral("AU, VST3"));
    EXPECT_EQ(cell(2, PluginTableModel::formatColumn).toString(), QString());
    EXPECT_EQ(cell(1, PluginTableModel::manufacturerColumn, Qt::ForegroundRole).value<QColor>(),
              Palette::secondaryText());
    EXPECT_EQ(cell(1, PluginTableModel::sizeColumn).toString(), QStringLiteral("24 MB"));
    // A quarantined product reads "Ready to Restore" in amber; the hosted row is accent-coloured
    // and the ordinary row green.
    EXPECT_EQ(cell(1, PluginTableModel::statusColumn).toString(), QStringLiteral("Ready to Restore"));
    EXPECT_EQ(cell(1, PluginTableModel::statusColumn, Qt::ForegroundRole).value<QColor>(), Palette::amber());
    EXPECT_EQ(cell(2, PluginTableModel::statusColumn, Qt::ForegroundRole).value<QColor>(), Palette::accent());
    EXPECT_EQ(cell(0, PluginTableModel::statusColumn, Qt::ForegroundRole).value<QColor>(), Palette::green());
}

// The columns fill the table's width at every size: above their ideal widths all grow, between the
// ideal and the minimum each keeps at least its minimum, and below that the texts shrink alike while
// the Size figure keeps its minimum.
TEST(PluginTables, ColumnsUseTheWidthTheTableHas) {
    int ideal = 0;
    int least = 0;
    for (const auto& column : pluginTableColumns()) {
        ideal += column.idealWidth;
        least += column.minimumWidth;
    }
    // 1400 is above the ideal total, 795 is exactly it, 712 lies between ((795 + 630) / 2 in
    // integer division), 630 is the minimum total and 500 is below it.
    for (const int width : {1400, ideal, (ideal + least) / 2, least, 500}) {
        SCOPED_TRACE(width);
        const std::vector<int> widths = fittedColumnWidths(width);
        ASSERT_EQ(widths.size(), pluginTableColumns().size());
        // The widths must add up to the table's width exactly, so rounding leftovers have to land
        // in some column.
        EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), width);
        for (size_t column = 0; column < widths.size(); ++column) {
            const auto& layout = pluginTableColumns()[column];
            // One pixel of slack for rounding: a column reaches its ideal width exactly when the
            // table is at least as wide as the ideal total.
            EXPECT_EQ(widths[column] >= layout.idealWidth - 1, width >= ideal) << column;
            // Below the minimum total, 500 here, only the Size column is still held to its
            // minimum.
            if (width >= least || column == PluginTableModel::sizeColumn) {
                EXPECT_GE(widths[column], layout.minimumWidth) << column;
            }
        }
    }

    // A shown table: the row ends at the table's edge, with nothing to scroll sideways.
    std::optional<Plugin> selected;
    // The table is built from a getter and a setter over the local selection.
    PluginTable table({[&] { return selected; }, [&](std::optional<Plugin> p) { selected = p; }});
    table.setPlugins(threePlugins());
    // 1200 is wider than the ideal total and 560 narrower than the minimum total, so both the
    // growing and the shrinking layouts are shown.
    for (const int width : {1200, 560}) {
        table.resize(width, 300);
        table.show();
        QApplication::processEvents();
        QHeaderView* header = table.view()->horizontalHeader();
        // The header exactly spans the viewport, so there is no horizontal scrolling.
        EXPECT_EQ(header->length(), table.view()->viewport()->width()) << width;
        EXPECT_FALSE(table.view()->horizontalScrollBar()->isVisible()) << width;
    }
}

TEST(PluginTables, BothShowTheSameColumnsUnsortedInTheGivenOrder) {
    std::optional<Plugin> selected;
    QSet<QUuid> chosen;
    PluginTable single({[&] { return selected; }, [&](std::optional<Plugin> p) { selected = p; }});
    MultiSelectPluginTable multi({[&] { return chosen; }, [&](QSet<QUuid> s) { chosen = s; }});
    const auto plugins = threePlugins();
    single.setPlugins(plugins);
    multi.setPlugins(plugins);
    // Both tables are checked through their shared base.
    for (PluginTableBase* table :
         {static_cast<PluginTableBase*>(&single), static_cast<PluginTableBase*>(&multi)}) {
        EXPECT_FALSE(table->view()->isSortingEnabled());
        EXPECT_FALSE(table->view()->alternatingRowColors());
        QHeaderView* header = table->view()->horizontalHeader();
        // The first five columns start at their ideal widths; the last column is left out of this
        // check.
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(header->sectionSize(column),
                      pluginTableColumns()[static_cast<size_t>(column)].idealWidth);
        // A drag to 50 pixels is held at 180, the Plugin column's minimum.
        header->resizeSection(0, 50);
        EXPECT_EQ(header->sectionSize(0), 180);
        // Row 2 is still the third product given, so nothing sorted the rows.
        EXPECT_EQ(table->model()->data(table->model()->index(2, 0)).toString(), QStringLiteral("Shell"));
        EXPECT_EQ(table->fillColor(), withOpacity(Palette::panel(), 0.42));
        EXPECT_EQ(table->strokeColor(), Palette::hairline());
        EXPECT_EQ(table->radius(), 10);
    }
    EXPECT_EQ(single.view()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(multi.view()->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST(PluginTable, SelectingStoresTheFirstProductWithThatIdAndClearingStoresNone) {
    auto plugins = threePlugins();
    // A copy of row 0 with the same id but a new name, appended as row 3.
    Plugin twin = plugins[0];
    twin.name = QStringLiteral("Same id, later row");
    plugins.push_back(twin);
    std::optional<Plugin> selected;
    int writes = 0;
    PluginTable table({[&] { return selected; },
                       [&](std::optional<Plugin> p) {
                           selected = p;
                           ++writes;
                       }});
    table.setPlugins(plugins);
    // Filling the rows does not write the binding when nothing was selected.
    EXPECT_EQ(writes, 0);

    selectRow(table.view(), 1);
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(*selected, plugins[1]);
    // Selecting the later twin stores the first product with that id, so the name read back is
    // Larkspur.
    selectRow(table.view(), 3);
    EXPECT_EQ(selected->name, QStringLiteral("Larkspur"));
    // Clearing the view's selection writes an empty optional.
    table.view()->selectionModel()->clearSelection();
    EXPECT_FALSE(selected.has_value());
}

TEST(PluginTable, NewRowsKeepTheBindingAndShowItsRowWhenPresent) {
    const auto plugins = threePlugins();
    std::optional<Plugin> selected = plugins[2];
    int writes = 0;
    PluginTable table({[&] { return selected; },
                       [&](std::optional<Plugin> p) {
                           selected = p;
                           ++writes;
                       }});
    // The bound product is shown by selecting its row without writing the binding.
    table.setPlugins(plugins);
    ASSERT_EQ(table.view()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table.view()->selectionModel()->selectedRows().front().row(), 2);

    // When the bound product is absent from the new rows, the view shows no selection but the
    // binding keeps it, with no write.
    table.setPlugins({plugins[0], plugins[1]});
    EXPECT_TRUE(table.view()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(selected, plugins[2]);
    EXPECT_EQ(writes, 0);

    // Changing the bound value from outside and calling refreshSelection moves the view's
    // selection to that row, again without a write.
    selected = plugins[1];
    table.refreshSelection();
    EXPECT_EQ(table.view()->selectionModel()->selectedRows().front().row(), 1);
    EXPECT_EQ(writes, 0);
}

// Tabbing into a table whose row is already selected shows which row the keys act on, on the
// selection's accent fill too.
TEST(PluginTable, TabbingIntoASelectionShowsTheCurrentRow) {
    const auto plugins = threePlugins();
    std::optional<Plugin> selected = plugins[1];
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"), &window);
    auto* table = new PluginTable({[&] { return selected; }, [&](std::optional<Plugin> p) { selected = p; }});
    layout->addWidget(before);
    layout->addWidget(table);
    // The window's selection colour.
    QPalette palette = table->view()->palette();
    // The highlight is set to the accent so the selected row is drawn on that fill, as in the app
    // window.
    palette.setColor(QPalette::Highlight, Palette::accent());
    table->view()->setPalette(palette);
    table->setPlugins(plugins);
    window.resize(900, 400);
    window.show();
    // The window must be active for the focus change below to take effect.
    QApplication::setActiveWindow(&window);
    before->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QRect row = table->view()->visualRect(table->view()->model()->index(1, 1));
    // Samples the pixel just inside the top edge of row 1, where a focus indicator would be drawn
    // over the selection fill.
    const auto edge = [&] {
        return table->view()->viewport()->grab().toImage().pixelColor(row.center().x(), row.top() + 1).rgb();
    };
    const QRgb unfocused = edge();
    QTest::keyClick(before, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_TRUE(table->view()->hasFocus());
    // Tabbing in makes the selected row the current one, so the keys act on it.
    EXPECT_EQ(table->view()->currentIndex().row(), 1);
    EXPECT_NE(edge(), unfocused);
}

// An empty table would take the focus and show nothing of it.
TEST(PluginTables, OnlyATableWithRowsIsATabStop) {
    QSet<QUuid> selection;
    MultiSelectPluginTable table({[&] { return selection; }, [&](QSet<QUuid> ids) { selection = ids; }});
    table.show();
    // The view is a tab stop when its focus policy includes the TabFocus bit.
    const auto tabStop = [&] { return bool(table.view()->focusPolicy() & Qt::TabFocus); };
    EXPECT_FALSE(tabStop());
    table.setPlugins(threePlugins());
    EXPECT_TRUE(tabStop());
    table.setPlugins({});
    EXPECT_FALSE(tabStop());
}

// The focus an emptied screen gives its empty table shows on the table's edge.
TEST(PluginTables, AnEmptyTableGivenTheFocusShowsIt) {
    QSet<QUuid> selection;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"), &window);
    auto* table =
        new MultiSelectPluginTable({[&] { return selection; }, [&](QSet<QUuid> ids) { selection = ids; }});
    layout->addWidget(before);
    layout->addWidget(table);
    window.resize(900, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    before->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The whole table, frame included, is grabbed so a focus indication drawn on its edge shows as
    // a difference.
    const QImage unfocused = table->grab().toImage();
    table->view()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(table->view()->hasFocus());
    EXPECT_NE(table->grab().toImage(), unfocused);
}

TEST(MultiSelectPluginTable, WritesTheSelectedIdsAndKeepsThemAcrossNewRows) {
    const auto plugins = threePlugins();
    QSet<QUuid> chosen{plugins[0].id, plugins[2].id};
    int writes = 0;
    MultiSelectPluginTable table({[&] { return chosen; },
                                  [&](QSet<QUuid> ids) {
                                      chosen = ids;
                                      ++writes;
                                  }});
    // Both bound ids are on screen, so two rows start selected.
    table.setPlugins(plugins);
    EXPECT_EQ(table.view()->selectionModel()->selectedRows().size(), 2);

    // Rows without plugins[2]: the binding keeps its id and is not written, while the view selects
    // the one row still present.
    table.setPlugins({plugins[0], plugins[1]});
    EXPECT_EQ(chosen, (QSet<QUuid>{plugins[0].id, plugins[2].id}));
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(table.view()->selectionModel()->selectedRows().size(), 1);

    // A user change writes the ids selected in the view, so plugins[2]'s id, no longer shown,
    // drops out of the set.
    selectRow(table.view(), 1, QItemSelectionModel::Select);
    EXPECT_EQ(chosen, (QSet<QUuid>{plugins[0].id, plugins[1].id}));
    // Deselecting row 0 leaves only plugins[1].
    selectRow(table.view(), 0, QItemSelectionModel::Deselect);
    EXPECT_EQ(chosen, QSet<QUuid>{plugins[1].id});
}

TEST(BatchSelectionBar, NounTakesAnSForEveryCountButOne) {
    // The noun is plural for every count except 1, including 0 and -1.
    const std::vector<std::pair<int, QString>> rows = {{0, QStringLiteral("0 plugins selected")},
                                                       {1, QStringLiteral("1 plugin selected")},
                                                       {2, QStringLiteral("2 plugins selected")},
                                                       {3, QStringLiteral("3 plugins selected")},
                                                       {-1, QStringLiteral("-1 plugins selected")}};
    for (const auto& [count, text] : rows) {
        BatchSelectionBar bar(count, QStringLiteral("plugin"));
        EXPECT_EQ(bar.text(), text);
        auto* label = bar.findChild<SymbolLabel*>(QStringLiteral("batchSelectionLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->symbol(), QStringLiteral("checkmark.circle.fill"));
        EXPECT_EQ(label->color(), Palette::accent());
    }
    // A noun holding a %1 placeholder keeps it as literal text; the count is not substituted into
    // it.
    EXPECT_EQ(BatchSelectionBar::labelText(2, QStringLiteral("%1 bundle")),
              QStringLiteral("2 %1 bundles selected"));
    auto* actions = new QWidget;
    BatchSelectionBar bar(2, QStringLiteral("bundle"), actions);
    // The bar returns the same actions widget it was given.
    EXPECT_EQ(bar.actions(), actions);
    EXPECT_EQ(bar.fillColor(), withOpacity(Palette::accent(), 0.08));
    EXPECT_EQ(bar.strokeColor(), withOpacity(Palette::accent(), 0.5));
}

} // namespace
} // namespace quorvane
