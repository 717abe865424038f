// Renders the window and each kit component to PNG files so a reviewer can look at them:
//   quorvane-screenshots --screenshot DIR
// Runs offscreen; not a feature of the application.

#include "App/FileDialogFolderPicker.h"
#include "App/QuorvaneApp.h"
#include "App/RootView.h"
#include "App/Sandbox/Sandbox.h"
#include "App/Sidebar.h"
#include "HelperClient/FakeHelperClient.h"
#include "IsolatedRootObjects.h"
#include "Platform/HomeTrash.h"
#include "Support/Fixtures/FixtureRecords.h"
#include "Views/Kit/BatchSelectionBar.h"
#include "Views/Kit/DetailRow.h"
#include "Views/Kit/DetailShell.h"
#include "Views/Kit/FilterMenu.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/MetricCard.h"
#include "Views/Kit/PageHeader.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PathBox.h"
#include "Views/Kit/PluginDetailPane.h"
#include "Views/Kit/PluginTable.h"
#include "Views/Kit/ProtectedDetailPane.h"
#include "Views/Kit/ProtectionControl.h"
#include "Views/Kit/QuarantineDetailPane.h"
#include "Views/Kit/StatusPill.h"
#include "Views/Kit/TrashConfirmationSheet.h"
#include "Views/Screens/FormatCleanup/FormatCleanupReview.h"
#include "Views/Screens/FormatCleanup/FormatCleanupView.h"
#include "Views/Screens/Quarantine/QuarantineView.h"
#include "Views/Screens/TrashRecovery/TrashRecoveryView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUuid>
#include <QVBoxLayout>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

using namespace quorvane;

namespace {

// The folder every picture goes into, taken from the argument after --screenshot; write() joins
// each picture name to it.
QString outputFolder;
// Counts every picture that could not be written and every expected widget, screen or setup step
// that was missing or failed; main exits with 1 when it is not zero.
int failures = 0;
// The staged pages, gone before the application is.
std::vector<std::unique_ptr<QWidget>> stagedPages;

// Renders the widget into a pixmap with grab() and saves it as `name`.png. The saved path goes to
// standard output; a failure goes to standard error and to the failure count.
void write(QWidget* widget, const QString& name) {
    const QString file = QDir(outputFolder).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(file)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
        ++failures;
    } else {
        std::printf("%s\n", qPrintable(file));
    }
}

// A whole window is also shown at its smallest size, where cramped layouts show first, and at a
// large one, where stretched ones do.
void save(QWidget* widget, const QString& name, bool fitContent = true) {
    // Showing the widget and then processing events lets the layout run before any size is
    // measured.
    widget->show();
    QApplication::processEvents();
    // adjustSize fits a staged page to its contents; windows keep the size the caller gave them.
    if (fitContent)
        widget->adjustSize();
    QApplication::processEvents();
    write(widget, name);
    // The extra sizes apply only to a RootView saved at its own size. The large height never drops
    // below the current one: a window at 1440 by 1900 is also written at 1920 by 1900, and one at
    // 1440 by 900 at 1920 by 1200.
    if (qobject_cast<RootView*>(widget) && !fitContent) {
        const QSize size = widget->size();
        for (const auto& [other, suffix] :
             {std::pair{widget->minimumSize(), QStringLiteral("-smallest")},
              std::pair{QSize(1920, qMax(1200, size.height())), QStringLiteral("-large")}}) {
            widget->resize(other);
            QApplication::processEvents();
            write(widget, name + suffix);
        }
        // The window goes back to its earlier size, so the caller keeps working at that size after
        // the extra pictures.
        widget->resize(size);
        QApplication::processEvents();
    }
}

// A dark stage of a fixed width holding the widgets of one picture.
QWidget* stage(int width, const std::function<void(QWidget*, QVBoxLayout*)>& fill) {
    // The page is created without a parent. stagedPages owns it, and the returned pointer stays
    // valid until main clears that vector.
    auto* page = new QWidget;
    // Auto-fill with the palette's Window colour paints the dark background into the grab.
    page->setAutoFillBackground(true);
    QPalette colours = page->palette();
    colours.setColor(QPalette::Window, Palette::background());
    page->setPalette(colours);
    // Only the width is fixed; the height comes from the contents when save() adjusts the size.
    page->setFixedWidth(width);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // The callback runs at once, so callers may capture their locals by reference.
    fill(page, column);
    stagedPages.emplace_back(page);
    return page;
}

PluginBundleRecord record(const QString& format, const QString& path, bool isProtected = false) {
    // A fixture bundle record with a fixed size text, so every row shows the same size.
    return quorvane::testing::bundleRecord(format, path, isProtected, {.size = QStringLiteral("18.4 MB")});
}

Plugin product(const QString& name, const QString& manufacturer, PluginStatus status,
               std::vector<PluginBundleRecord> bundles) {
    // Every sample product gets the same version and size texts.
    Plugin plugin = quorvane::testing::productOfRecords(
        name, manufacturer, std::move(bundles),
        {.version = QStringLiteral("2.4.1"), .size = QStringLiteral("36.8 MB")});
    // A product with no bundles (the hosted and shell products below) gets a shell component path,
    // so its rows still have a location to show.
    if (plugin.bundles->empty())
        plugin.path = QStringLiteral("/Library/Audio/Plug-Ins/Components/WaveShell1-AU 15.component");
    plugin.status = status;
    return plugin;
}

std::vector<Plugin> samplePlugins() {
    // Six products, each with a different status. The render functions pick them by position: 0
    // plain, 1 partly protected with a protected AU, 3 quarantined, 4 hosted by a shell.
    return {
        product(
            QStringLiteral("Larkspur Compressor"), QStringLiteral("Fernhill Audio"), PluginStatus::ok,
            {record(QStringLiteral("AU"),
                    QStringLiteral("/Library/Audio/Plug-Ins/Components/Larkspur.component")),
             record(QStringLiteral("VST3"), QStringLiteral("/Library/Audio/Plug-Ins/VST3/Larkspur.vst3"))}),
        product(
            QStringLiteral("Tidewater Reverb"), QStringLiteral("Oxbow Labs"),
            PluginStatus::partiallyProtected,
            {record(QStringLiteral("AU"),
                    QStringLiteral("/Library/Audio/Plug-Ins/Components/Tidewater.component"), true),
             record(QStringLiteral("VST3"), QStringLiteral("/Library/Audio/Plug-Ins/VST3/Tidewater.vst3"))}),
        product(QStringLiteral("Old Tape Echo"), QStringLiteral("Fernhill Audio"), PluginStatus::legacy,
                {record(QStringLiteral("VST2"),
                        QStringLiteral("/Library/Audio/Plug-Ins/VST/Old Tape Echo.vst"))}),
        product(QStringLiteral("Quillon EQ"), QStringLiteral("Marrow & Pike"), PluginStatus::quarantined,
                {quorvane::testing::quarantinedUnderOperation(
                    record(QStringLiteral("AU"),
                           QStringLiteral("/Library/Audio/Plug-Ins/Components/Quillon.component")),
                    QStringLiteral("6F1C2B9E-3D4A-4E5F-8A7B-1C2D3E4F5A6B"))}),
        product(QStringLiteral("SSL Channel Mono"), QStringLiteral("Waves"), PluginStatus::hostedByShell, {}),
        product(QStringLiteral("WaveShell1-AU 15"), QStringLiteral("Waves"), PluginStatus::sharedShell, {}),
    };
}

// Writes `state` for the store to load and opens the window on it at 1440×900.
std::unique_ptr<RootView> windowOver(const quorvane::testing::IsolatedRootObjects& isolated,
                                     const PersistedInventory& state) {
    // A failed write is counted, but the window still opens.
    if (!isolated.writeState(state))
        ++failures;
    // Callers declare `isolated` before the returned window, so the window is destroyed before the
    // isolated objects it was built from.
    auto window = std::make_unique<RootView>(isolated.objects());
    window->resize(1440, 900);
    window->show();
    return window;
}

// The window's screen of `section`, shown; none, counted as a failure, when it is not a `View`.
template <class View>
View* showScreen(RootView& window, AppSection section) {
    // Events are processed after navigating, so the section's screen exists before it is looked
    // up.
    window.navigation().setSection(section);
    QApplication::processEvents();
    // qobject_cast gives null when the current screen is of another type; callers then stop
    // rendering that screen.
    auto* view = qobject_cast<View*>(window.currentScreen());
    if (!view)
        ++failures;
    return view;
}

void renderWindow() {
    // The real store with no state file beneath a temporary folder: the sample inventory's badges.
    const quorvane::testing::IsolatedRootObjects isolated;
    // Pictures of the main window at three sections, the sidebar, a notice alert and the folder
    // panel.
    RootView window(isolated.objects());
    window.resize(1440, 900);
    // Passing false keeps 1440 by 900 and adds the smallest and large variants.
    save(&window, QStringLiteral("window-inventory"), false);
    window.navigation().setSection(AppSection::trashRecovery);
    save(&window, QStringLiteral("window-trash-recovery"), false);
    // A null section shows the window with nothing selected.
    window.navigation().setSection(std::nullopt);
    save(&window, QStringLiteral("window-no-section"), false);
    // The sidebar is not a RootView, so it is fitted to its contents and written once.
    save(window.sidebar(), QStringLiteral("sidebar"));

    // Reporting an error makes the store raise a notice, which the window shows as a message box
    // named noticeAlert once events have run.
    window.inventoryStore().reportOperationError(
        QStringLiteral("Quarantine Blocked"),
        QStringLiteral("Larkspur Compressor is protected. Remove protection before quarantining it."));
    QApplication::processEvents();
    if (QMessageBox* alert = window.findChild<QMessageBox*>(QStringLiteral("noticeAlert")))
        save(alert, QStringLiteral("window-notice-alert"));
    else
        ++failures;
    // The notice is dismissed by its id, so the window no longer holds it.
    if (const auto notice = window.shellSource().notice())
        window.shellSource().dismissNotice(notice->id);

    // The folder dialog is built as the app's folder picker builds it for a panel request, then
    // pointed at the isolated home so no real folder appears.
    const auto panel = FileDialogFolderPicker::makeDialog(PluginFolderAccess::panelRequest());
    panel->setDirectory(isolated.home());
    panel->resize(820, 520);
    save(panel.get(), QStringLiteral("window-folder-panel"), false);
}

void renderBasics() {
    // Three metric cards side by side, one for each accent colour.
    QWidget* cards = stage(900, [](QWidget* page, QVBoxLayout* column) {
        auto* row = new QHBoxLayout;
        row->addWidget(new MetricCard(QStringLiteral("externaldrive"), QStringLiteral("Plugins"),
                                      QStringLiteral("128"), QStringLiteral("Active products"),
                                      Palette::accent(), page));
        row->addWidget(new MetricCard(QStringLiteral("shield.checkered"), QStringLiteral("Protected"),
                                      QStringLiteral("14"), QStringLiteral("Locked against file actions"),
                                      Palette::amber(), page));
        row->addWidget(new MetricCard(QStringLiteral("arrow.uturn.backward.circle"),
                                      QStringLiteral("Restorable"), QStringLiteral("3"),
                                      QStringLiteral("Ready in Trash"), Palette::green(), page));
        column->addLayout(row);
    });
    save(cards, QStringLiteral("kit-metric-cards"));

    QWidget* pills = stage(360, [](QWidget* page, QVBoxLayout* column) {
        // One pill for each entry of the plugin status table.
        for (const auto& entry : pluginStatusTable().entries())
            column->addWidget(new StatusPill(entry.first, page));
    });
    save(pills, QStringLiteral("kit-status-pills"));

    // The filter menus read and write these values through captureless lambdas, which can reach
    // only static storage; static storage also outlives the staged page that keeps the menus.
    static QString manufacturer = QStringLiteral("All");
    static QString format = QStringLiteral("VST3");
    QWidget* header = stage(900, [](QWidget* page, QVBoxLayout* column) {
        auto* actions = new QWidget;
        auto* buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->addWidget(new FilterMenu(QStringLiteral("Manufacturer"),
                                          {[] { return manufacturer; }, [](QString v) { manufacturer = v; }},
                                          {QStringLiteral("All"), QStringLiteral("Fernhill Audio")},
                                          actions));
        buttons->addWidget(
            new FilterMenu(QStringLiteral("Format"), {[] { return format; }, [](QString v) { format = v; }},
                           {QStringLiteral("All"), QStringLiteral("AU"), QStringLiteral("VST3")}, actions));
        buttons->addWidget(new KitButton(QStringLiteral("Scan"), QStringLiteral("arrow.clockwise"),
                                         ButtonStyle::borderedProminent, actions));
        buttons->addWidget(new KitButton(QStringLiteral("Export CSV"), QStringLiteral("square.and.arrow.up"),
                                         ButtonStyle::bordered, actions));
        column->addWidget(new PageHeader(
            QStringLiteral("Inventory"),
            QStringLiteral("Every plug-in bundle found in the standard and authorised folders."), actions,
            page));
    });
    save(header, QStringLiteral("kit-page-header"));
    // The first FilterMenu that findChild returns is popped open and its menu saved as a picture
    // of its own, then hidden again.
    if (auto* menu = header->findChild<FilterMenu*>()) {
        menu->menu()->popup(QPoint(0, 0));
        QApplication::processEvents();
        save(menu->menu(), QStringLiteral("kit-filter-menu-open"));
        menu->menu()->hide();
    }

    // Info bars, detail rows, a short and a very long path, and each button style, including a
    // red-tinted button and a disabled one.
    QWidget* small = stage(520, [](QWidget* page, QVBoxLayout* column) {
        column->addWidget(
            new InfoBar(QStringLiteral("All detected formats are protected."), Palette::amber(), page));
        column->addWidget(
            new InfoBar(QStringLiteral("This bundle will leave Quorvane quarantine. It will not be "
                                       "permanently deleted and will remain tracked in Trash Recovery."),
                        Palette::red(), page));
        column->addWidget(new DetailRow(QStringLiteral("Version"), QStringLiteral("2.4.1"), page));
        column->addWidget(new DetailRow(QStringLiteral("Formats"), QStringLiteral("AU, VST3, AAX"), page));
        column->addWidget(new PathBox(QStringLiteral("Bundle Location"),
                                      QStringLiteral("/Library/Audio/Plug-Ins/VST3/Larkspur.vst3"), page));
        // A path far wider than the 520-pixel page, to show how PathBox handles overlong text.
        column->addWidget(new PathBox(
            QStringLiteral("Current Quarantine Location"),
            QStringLiteral(
                "/Library/Application Support/Quorvane/Quarantine/6F1C2B9E-3D4A-4E5F-8A7B-1C2D3E4F5A6B/"
                "Some/Very/Deep/Folder/Structure/That/Goes/On/And/On/Larkspur Compressor Extended "
                "Edition.vst3"),
            page));
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(new KitButton(QStringLiteral("Prominent"), QStringLiteral("shippingbox"),
                                         ButtonStyle::borderedProminent, page));
        buttons->addWidget(
            new KitButton(QStringLiteral("Bordered"), QStringLiteral("folder"), ButtonStyle::bordered, page));
        auto* red = new KitButton(QStringLiteral("Move to Trash…"), QStringLiteral("trash"),
                                  ButtonStyle::bordered, page);
        red->setTint(Palette::red());
        buttons->addWidget(red);
        auto* disabled = new KitButton(QStringLiteral("Disabled"), QStringLiteral("shippingbox"),
                                       ButtonStyle::borderedProminent, page);
        disabled->setEnabled(false);
        buttons->addWidget(disabled);
        column->addLayout(buttons);
    });
    save(small, QStringLiteral("kit-info-detail-path-buttons"));

    QWidget* toggles = stage(420, [](QWidget* page, QVBoxLayout* column) {
        // One box in each state; NoFocus keeps a focus ring out of the picture.
        for (const bool ticked : {false, true}) {
            auto* box = new QCheckBox(ticked ? QStringLiteral("Ticked") : QStringLiteral("Not ticked"), page);
            box->setChecked(ticked);
            box->setFocusPolicy(Qt::NoFocus);
            column->addWidget(box);
        }
    });
    save(toggles, QStringLiteral("kit-checkboxes"));
}

void renderTables() {
    // Static again, so the tables' captureless binding lambdas can reach these values after this
    // function returns.
    static std::optional<Plugin> selected;
    static QSet<QUuid> chosen;
    const std::vector<Plugin> plugins = samplePlugins();
    // Plugin 1 is shown selected in the single-selection table; plugins 0 and 3 are ticked in the
    // multi-select one.
    selected = plugins[1];
    chosen = {plugins[0].id, plugins[3].id};
    QWidget* single = stage(1000, [&](QWidget* page, QVBoxLayout* column) {
        auto* table =
            new PluginTable({[] { return selected; }, [](std::optional<Plugin> p) { selected = p; }}, page);
        table->setPlugins(plugins);
        table->setMinimumHeight(240);
        column->addWidget(table);
        auto* actions = new QWidget;
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new KitButton(QStringLiteral("Quarantine Selected…"), QStringLiteral("shippingbox"),
                                     ButtonStyle::borderedProminent, actions));
        // The bar's count of 2 matches the two ticked products.
        column->addWidget(new BatchSelectionBar(2, QStringLiteral("plugin"), actions, page));
        auto* multi =
            new MultiSelectPluginTable({[] { return chosen; }, [](QSet<QUuid> s) { chosen = s; }}, page);
        multi->setPlugins(plugins);
        multi->setMinimumHeight(240);
        column->addWidget(multi);
    });
    save(single, QStringLiteral("kit-plugin-tables"));
}

void renderInspectors() {
    const std::vector<Plugin> plugins = samplePlugins();
    // Three protected inspectors side by side: one with nothing chosen, the partly protected
    // product with its bundles, and the hosted product with no bundles.
    QWidget* protectedPage = stage(1200, [&](QWidget* page, QVBoxLayout*) {
        auto* row = new QHBoxLayout;
        // The column parameter is unnamed; the row goes into the page's layout, which is that
        // column.
        page->layout()->addItem(row);
        auto* empty = new ProtectedDetailPane({}, {}, page);
        empty->setPlugin(std::nullopt, {});
        auto* partly = new ProtectedDetailPane({}, {}, page);
        partly->setPlugin(plugins[1], plugins[1].bundleRecords());
        auto* hosted = new ProtectedDetailPane({}, {}, page);
        hosted->setPlugin(plugins[4], {});
        for (auto* inspector : {empty, partly, hosted}) {
            inspector->setFixedSize(380, 760);
            row->addWidget(inspector);
        }
    });
    save(protectedPage, QStringLiteral("kit-protected-inspectors"));

    // Only the first plugin inspector gets these callbacks: a reason for the whole product, and a
    // bundle reason only when the bundle is protected; the other inspectors use empty actions.
    PluginDetailPane::Actions actions;
    actions.quarantineReason = [](const Plugin&) -> std::optional<QString> {
        return QStringLiteral("Tidewater Reverb \u2014 AU: Protected bundles cannot be quarantined.");
    };
    actions.bundleQuarantineReason = [](const Plugin&,
                                        const PluginBundleRecord& b) -> std::optional<QString> {
        if (b.isProtected)
            return QStringLiteral("Tidewater Reverb \u2014 AU: Protected bundles cannot be quarantined.");
        return std::nullopt;
    };
    QWidget* pluginPage = stage(1200, [&](QWidget* page, QVBoxLayout*) {
        auto* row = new QHBoxLayout;
        page->layout()->addItem(row);
        auto* partly = new PluginDetailPane(actions, page);
        partly->setPlugin(plugins[1], plugins[1].bundleRecords());
        auto* ok = new PluginDetailPane({}, page);
        ok->setPlugin(plugins[0], plugins[0].bundleRecords());
        auto* hosted = new PluginDetailPane({}, page);
        hosted->setPlugin(plugins[4], {});
        for (auto* inspector : {partly, ok, hosted}) {
            inspector->setFixedSize(380, 1100);
            row->addWidget(inspector);
        }
    });
    save(pluginPage, QStringLiteral("kit-plugin-inspectors"));

    QuarantineDetailPane::Actions quarantineActions;
    // A reason is always returned, so the quarantine inspector always has one to show.
    quarantineActions.trashReason = [](const Plugin&) -> std::optional<QString> {
        return QStringLiteral("Plugin Management is not enabled.");
    };
    QWidget* quarantinePage = stage(520, [&](QWidget* page, QVBoxLayout* column) {
        auto* inspector = new QuarantineDetailPane(quarantineActions, page);
        // Plugin 3 is the quarantined product.
        inspector->setPlugin(plugins[3], plugins[3].bundleRecords());
        inspector->setFixedSize(480, 900);
        column->addWidget(inspector);
    });
    save(quarantinePage, QStringLiteral("kit-quarantine-inspector"));
}

void renderSheets() {
    const std::vector<Plugin> plugins = samplePlugins();
    // The sheets are top-level widgets saved at their fitted size; the single sheet covers the
    // quarantined product's first bundle.
    auto* single = new TrashConfirmationSheet(plugins[3], plugins[3].bundleRecords().front(), {}, {});
    save(single, QStringLiteral("kit-trash-sheet"));
    auto* batch = new BatchTrashConfirmationSheet(1, 3, {}, {});
    // The acknowledgement box is ticked for the batch picture.
    batch->acknowledgement()->setChecked(true);
    save(batch, QStringLiteral("kit-batch-trash-sheet"));

    QWidget* host = stage(500, [&](QWidget* page, QVBoxLayout* column) {
        // The protection control of the partly protected product.
        column->addWidget(new ProtectionControl(plugins[1], {}, page));
    });
    save(host, QStringLiteral("kit-protection-control-partial"));
    // Clicking remove-all-protection is expected to open a confirmation alert; a missing button or
    // alert skips that picture without counting a failure.
    if (auto* button = host->findChild<QPushButton*>(QStringLiteral("removeAllProtectionButton"))) {
        button->click();
        QApplication::processEvents();
        if (auto* alert = host->findChild<QMessageBox*>(QStringLiteral("confirmationAlert")))
            save(alert, QStringLiteral("kit-confirmation-alert"));
    }
}

// One history line of every kind, the product transactions of several formats each.
std::vector<HistoryItem> historyOfEveryKind() {
    // Lines come out newest first: the clock minute falls and, from the ninth line on, the
    // timestamp belongs to an earlier day.
    std::vector<HistoryItem> lines;
    // Minute trace: the four preset lines take 10:59 down to 10:56. A line with a transaction
    // steps the minute only when it makes the count even, so the first two T1 lines share 10:55
    // and the third moves on to 10:54.
    int minute = 59;
    const auto add = [&](HistoryKind kind, const QString& plugin, const QString& detail,
                         std::optional<QString> transaction = {}, std::optional<QString> format = {}) {
        lines.push_back(HistoryItem{
            QUuid::createUuid(),
            plugin,
            kind,
            detail,
            QStringLiteral("10:%1 AM").arg(minute, 2, 10, QLatin1Char('0')),
            std::move(transaction),
            std::move(format),
            {},
            // The older lines are of another day, which their rows show.
            lines.size() < 8 ? Timestamp::now()
                             : Timestamp::fromDateTime(QDateTime(QDate(2026, 12, 1), QTime(10, minute)))});
        if (!lines.back().transactionID || lines.size() % 2 == 0)
            --minute;
    };
    // One detail text shared by every transaction line.
    const QString moved = QStringLiteral("Moved through the administrator-approved helper.");
    add(HistoryKind::cleanupPresetCompleted, QStringLiteral("AU + VST3"),
        QStringLiteral("412 reviewed format bundles moved into reversible quarantine"));
    add(HistoryKind::cleanupPresetPartiallyCompleted, QStringLiteral("Retire VST2"),
        QStringLiteral("1 child transactions completed before the run stopped"));
    add(HistoryKind::cleanupPresetCanceled, QStringLiteral("No AAX"),
        QStringLiteral("The cleanup preset was canceled; no additional bundles were moved"));
    add(HistoryKind::cleanupPresetStarted, QStringLiteral("AU + VST3"),
        QStringLiteral("412 reviewed format bundles queued for reversible quarantine"));
    // Three lines of one transaction, one format each; the restore and trash loops below add two
    // lines each.
    for (const char* format : {"AU", "VST3", "CLAP"})
        add(HistoryKind::quarantine, QStringLiteral("Larkspur Compressor"), moved, QStringLiteral("T1"),
            QString::fromLatin1(format));
    for (const char* format : {"VST3", "AU"})
        add(HistoryKind::restore, QStringLiteral("Tidewater Reverb"), moved, QStringLiteral("T2"),
            QString::fromLatin1(format));
    for (const char* format : {"VST2", "AAX"})
        add(HistoryKind::trash, QStringLiteral("Old Tape Echo"), moved, QStringLiteral("T3"),
            QString::fromLatin1(format));
    add(HistoryKind::trashRestore, QStringLiteral("Quillon EQ"), moved, QStringLiteral("T4"),
        QStringLiteral("AU"));
    add(HistoryKind::missingTrashItem, QStringLiteral("Quillon EQ"),
        QStringLiteral("The AU bundle is no longer in the Trash or at its original location."));
    add(HistoryKind::externalRestore, QStringLiteral("Quillon EQ"),
        QStringLiteral("The AU bundle was put back outside Quorvane."));
    add(HistoryKind::reconciliation, QStringLiteral("Inventory"),
        QStringLiteral("Rescan: 3 added, 0 missing, 1 manually restored."));
    add(HistoryKind::canceled, QStringLiteral("Old Tape Echo"),
        QStringLiteral("The move to the Trash was canceled before any file moved."));
    add(HistoryKind::formatProtectionRemoved, QStringLiteral("Tidewater Reverb"),
        QStringLiteral("Protection removed from the VST3 bundle"));
    add(HistoryKind::formatProtection, QStringLiteral("Tidewater Reverb"),
        QStringLiteral("Protected the AU bundle"));
    add(HistoryKind::protectionRemoved, QStringLiteral("Larkspur Compressor"),
        QStringLiteral("Protection removed as part of a batch selection"));
    add(HistoryKind::protection, QStringLiteral("Larkspur Compressor"),
        QStringLiteral("Protected as part of a batch selection"));
    add(HistoryKind::scanCanceled, QStringLiteral("Inventory"),
        QStringLiteral("Scan canceled. The previous inventory was kept unchanged."));
    add(HistoryKind::scan, QStringLiteral("Inventory"),
        QStringLiteral("Scan complete. 6 plugin products found across 9 format bundles."));
    return lines;
}

void renderScreens() {
    const quorvane::testing::IsolatedRootObjects isolated;
    PersistedInventory state;
    // A window over the sample products, the full history, two inaccessible locations and a
    // reconciliation summary, saved at the history, safety guide and about sections.
    state.schemaVersion = currentInventorySchemaVersion;
    state.plugins = samplePlugins();
    state.history = historyOfEveryKind();
    state.inaccessibleLocations =
        QStringList{QStringLiteral("/Library/Audio/Plug-Ins/VST"),
                    isolated.home() + QStringLiteral("/Library/Audio/Plug-Ins/VST3")};
    state.lastScanDate = Timestamp::now();
    state.lastReconciliation = ScanReconciliationSummary{3, 0, 1, false};
    auto owned = windowOver(isolated, state);
    RootView& window = *owned;
    window.navigation().setSection(AppSection::history);
    save(&window, QStringLiteral("window-history"), false);
    // The older half of the kinds, below the first screenful.
    if (auto* list = window.findChild<QAbstractItemView*>(QStringLiteral("historyList"))) {
        list->scrollToBottom();
        save(&window, QStringLiteral("window-history-older"), false);
    } else {
        ++failures;
    }
    window.navigation().setSection(AppSection::safetyGuide);
    save(&window, QStringLiteral("window-safety-guide"), false);
    window.navigation().setSection(AppSection::about);
    save(&window, QStringLiteral("window-about"), false);

    // A second set of isolated objects with no state written, used for the empty history picture.
    const quorvane::testing::IsolatedRootObjects blank;
    RootView empty(blank.objects());
    empty.resize(1440, 900);
    empty.navigation().setSection(AppSection::history);
    save(&empty, QStringLiteral("window-history-empty"), false);
}

// A Trash record of `name` under the isolated roots and home; what exists on disk is up to the caller.
TrashedBundleRecord trashRecord(const quorvane::testing::IsolatedRootObjects& isolated, const QString& name,
                                double minutesAgo, const QString& transaction) {
    TrashedBundleRecord record;
    record.id = QUuid::createUuid();
    record.pluginName = name;
    record.manufacturer = QStringLiteral("Fernhill Audio");
    record.format = QStringLiteral("VST3");
    // The original path lies under the isolated system roots and the Trash path in the isolated
    // home's Trash files folder, both named after the product.
    record.originalPath = isolated.roots().path(QStringLiteral("/Library/Audio/Plug-Ins/VST3/")) + name +
                          QStringLiteral(".vst3");
    record.trashPath = HomeTrash::filesFolder(isolated.home()) + u'/' + name + QStringLiteral(".vst3");
    // `minutesAgo` is multiplied by 60 and subtracted from now: 90 gives an operation date 5400
    // back.
    record.operationDate = Timestamp{Timestamp::now().sinceReferenceDate - minutesAgo * 60};
    record.trashTransactionID = transaction;
    return record;
}

// Answers every call still open on the fake connections as a helper reporting `build`.
void answerHandshakes(quorvane::testing::FakeConnections& connections, const QString& build) {
    // Each connection's calls are scanned by index, and every call not yet answered gets a reply
    // naming the helper and `build`.
    for (const auto& connection : connections.made) {
        for (std::size_t index = 0; index < connection->calls.size(); ++index) {
            if (!connection->calls[index].answered)
                connection->reply(index, {QStringLiteral("QuorvaneHelper"), build});
        }
    }
    // Draining events delivers the replies before the caller moves on.
    quorvane::testing::drainEvents();
}

// The Inventory and Quarantine screens during a scan, the Inventory after a partial scan with
// unreadable folders and with a selection; the scan is held after its first report until the
// pictures are taken.
void renderInventory() {
    const quorvane::testing::IsolatedRootObjects scanning;
    // The held scan waits until this flag turns true; it is shared so the scan and this function
    // see the same flag.
    auto release = std::make_shared<std::atomic<bool>>(false);
    RootViewObjects objects = scanning.objectsWithHeldScan(
        release,
        ScanProgress{QStringLiteral("VST3"), QStringLiteral("/Library/Audio/Plug-Ins/VST3"), 2, 5, 38});
    {
        RootView window(objects);
        window.resize(1440, 900);
        window.show();
        window.inventoryStore().startScan({}, &window.managementService());
        // Waits up to 5000 ms for the first progress report, so the picture shows a scan under
        // way.
        Sandbox::waitUntil([&] { return window.inventoryStore().scanProgress().has_value(); }, 5000);
        save(&window, QStringLiteral("window-inventory-scanning"), false);
        *release = true;
        // The scan is released and waited out before the block ends, so the window is not
        // destroyed mid-scan.
        Sandbox::waitUntil([&] { return !window.inventoryStore().isScanning(); }, 5000);
    }
    {
        // With the helper ready, the Quarantine header says what its actions wait for.
        *release = false;
        // The same objects with the flag reset, now with a management service over a fake registry
        // that is already enabled and fake connections.
        auto registry = std::make_shared<quorvane::testing::FakeRegistryState>();
        registry->status = ServiceRegistrationStatus::enabled;
        quorvane::testing::FakeConnections connections;
        objects.makeManagementService = [&] {
            return std::make_unique<PluginManagementService>(
                std::make_unique<quorvane::testing::FakeServiceRegistry>(registry), connections.factory(),
                Sandbox::buildTree());
        };
        RootView window(objects);
        window.resize(1440, 900);
        window.show();
        // The handshake is answered with build 40, the build the enabled state uses in
        // renderPluginManagement, where 39 is the one shown as needing an update.
        answerHandshakes(connections, QStringLiteral("40"));
        window.inventoryStore().startScan({}, &window.managementService());
        Sandbox::waitUntil([&] { return window.inventoryStore().scanProgress().has_value(); }, 5000);
        // The Quarantine section is opened only after the scan has reported progress.
        window.navigation().setSection(AppSection::quarantine);
        save(&window, QStringLiteral("window-quarantine-scanning"), false);
        *release = true;
        Sandbox::waitUntil([&] { return !window.inventoryStore().isScanning(); }, 5000);
    }

    const quorvane::testing::IsolatedRootObjects isolated;
    PersistedInventory state;
    state.schemaVersion = currentInventorySchemaVersion;
    // A window over stored sample products and two unreadable folders, as after a partial scan.
    state.plugins = samplePlugins();
    state.lastScanDate = Timestamp::now();
    state.inaccessibleLocations = QStringList{QStringLiteral("/Library/Audio/Plug-Ins/VST3/Oxbow Labs"),
                                              QStringLiteral("/Users/Shared/Plug-Ins/Fernhill Audio")};
    auto owned = windowOver(isolated, state);
    RootView& window = *owned;
    save(&window, QStringLiteral("window-inventory-limited-access"), false);
    // Without the table, a failure is counted and the rest of this function is skipped.
    auto* table = window.currentScreen()->findChild<QTableView*>(QStringLiteral("pluginTableView"));
    if (!table) {
        ++failures;
        return;
    }
    // Rows 0 and 1 are selected as whole rows.
    for (int row : {0, 1})
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    save(&window, QStringLiteral("window-inventory-selection"), false);
    // The 4K picture uses write(), not save(), so no smallest or large variant is made.
    window.resize(3840, 2160);
    QApplication::processEvents();
    write(&window, QStringLiteral("window-inventory-selection-4k"));
    window.resize(1440, 900);
}

// Creates the folder and its parents only when `exists` is true; false leaves the disk as it is
// and removes nothing.
void makeFolder(const QString& path, bool exists) {
    if (exists && !QDir().mkpath(path))
        ++failures;
}

// The quarantine, protected, permanent-quarantine and Trash recovery screens, empty and filled; the
// Trash list holds one record in each state, three of them one restorable transaction.
void renderInventoryScreens() {
    const quorvane::testing::IsolatedRootObjects blank;
    PersistedInventory nothing;
    nothing.schemaVersion = currentInventorySchemaVersion;
    // The state is written but empty, so each screen below shows its empty look.
    if (!blank.writeState(nothing))
        ++failures;
    RootView empty(blank.objects());
    empty.resize(1440, 900);
    for (const auto& [section, name] : std::vector<std::pair<AppSection, QString>>{
             {AppSection::protected_, QStringLiteral("protected")},
             {AppSection::quarantine, QStringLiteral("quarantine")},
             {AppSection::permanentQuarantine, QStringLiteral("permanent-quarantine")},
             {AppSection::trashRecovery, QStringLiteral("trash-recovery")}}) {
        empty.navigation().setSection(section);
        save(&empty, QStringLiteral("window-") + name + QStringLiteral("-empty"), false);
    }

    const quorvane::testing::IsolatedRootObjects isolated;
    // One uppercase transaction id shared by the first three records, which makes them one
    // restorable transaction.
    const QString transaction = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    std::vector<TrashedBundleRecord> records{
        trashRecord(isolated, QStringLiteral("Larkspur Compressor"), 5, transaction),
        trashRecord(isolated, QStringLiteral("Tidewater Reverb"), 5, transaction),
        trashRecord(isolated, QStringLiteral("Quillon EQ"), 5, transaction),
        trashRecord(isolated, QStringLiteral("Old Tape Echo"), 90, QStringLiteral("A")),
        trashRecord(isolated, QStringLiteral("Marrow Delay"), 600, QStringLiteral("B")),
        trashRecord(isolated, QStringLiteral("Fennel Chorus"), 3000, QStringLiteral("C")),
        trashRecord(isolated, QStringLiteral("Unsafe Path"), 6000, QStringLiteral("D")),
    };
    // An original path outside the isolated roots: this is the needs-verification record.
    records.back().originalPath = QStringLiteral("/tmp/Unsafe Path.vst3");
    // Reconciling record 3 now makes it the already-restored record.
    records[3].reconciledDate = Timestamp::now();
    // Ready ×3, already restored, destination occupied, missing from Trash, needs verification.
    const std::vector<std::pair<bool, bool>> onDisk{{true, false}, {true, false}, {true, false},
                                                    {false, true}, {true, true},  {false, false},
                                                    {true, false}};
    // Each pair is (in Trash, at original). Index 3 exists only at its original path, index 4 at
    // both (the occupied one), and index 5 at neither (the missing one).
    for (std::size_t index = 0; index < records.size(); ++index) {
        makeFolder(records[index].trashPath, onDisk[index].first);
        makeFolder(records[index].originalPath, onDisk[index].second);
    }
    PersistedInventory state;
    state.schemaVersion = currentInventorySchemaVersion;
    state.plugins = samplePlugins();
    state.trashedBundles = records;
    state.permanentQuarantineRules =
        std::vector<PermanentQuarantineRule>{{QStringLiteral("Marrow & Pike"), Timestamp::now()}};
    auto owned = windowOver(isolated, state);
    RootView& window = *owned;
    window.navigation().setSection(AppSection::protected_);
    save(&window, QStringLiteral("window-protected"), false);
    window.navigation().setSection(AppSection::permanentQuarantine);
    save(&window, QStringLiteral("window-permanent-quarantine"), false);

    window.navigation().setSection(AppSection::quarantine);
    QApplication::processEvents();
    // Selecting the first quarantine row fills the inspector before the picture.
    if (auto* table = window.currentScreen()->findChild<QTableView*>(QStringLiteral("pluginTableView")))
        table->selectionModel()->select(table->model()->index(0, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    else
        ++failures;
    save(&window, QStringLiteral("window-quarantine"), false);
    // On a 4K display at one pixel per point: how wide the inspector grows.
    window.resize(3840, 2160);
    QApplication::processEvents();
    // The 4K picture shows how wide the inspector grows; write() adds no variants.
    write(&window, QStringLiteral("window-quarantine-4k"));
    window.resize(1440, 900);
    if (auto* view = qobject_cast<QuarantineView*>(window.currentScreen())) {
        // The batch restore alert is opened and saved only if it appears as a child of the window.
        view->presentBatchRestore();
        QApplication::processEvents();
        if (auto* alert = window.findChild<QMessageBox*>(QStringLiteral("confirmationAlert")))
            save(alert, QStringLiteral("quarantine-batch-restore-alert"));
        else
            ++failures;
    }

    window.navigation().setSection(AppSection::trashRecovery);
    QApplication::processEvents();
    // Tall enough to show a row in every state.
    window.resize(1440, 1900);
    save(&window, QStringLiteral("window-trash-recovery-rows"), false);
    window.resize(1440, 900);
    if (auto* view = qobject_cast<TrashRecoveryView*>(window.currentScreen())) {
        // Ticks a ready record and the occupied one; refresh then redraws the view from the model
        // before the picture.
        view->model().setSelected(records[0].id, true);
        view->model().setSelected(records[4].id, true);
        view->refresh();
        save(&window, QStringLiteral("window-trash-recovery-selection"), false);
    }
}

// The Plugin Management screen in each state of the helper, with a fake registry and fake
// connections, and once with the sandbox's testbed as a real helper.
void renderPluginManagement() {
    // `reportedBuild` is what the fake helper answers; `testHelper` also clicks the test button,
    // and `registering` leaves a registration unanswered.
    struct State {
        const char* name;
        ServiceRegistrationStatus status;
        QString reportedBuild;
        bool testHelper = false;
        bool registering = false;
    };
    const State states[] = {
        {"not-enabled", ServiceRegistrationStatus::notRegistered, {}},
        {"registering", ServiceRegistrationStatus::notRegistered, {}, false, true},
        {"approval-required", ServiceRegistrationStatus::requiresApproval, {}},
        {"update-needed", ServiceRegistrationStatus::enabled, QStringLiteral("39")},
        {"enabled-tested", ServiceRegistrationStatus::enabled, QStringLiteral("40"), true},
        {"helper-missing", ServiceRegistrationStatus::notFound, {}},
        {"status-unavailable", ServiceRegistrationStatus::unavailable, {}},
    };
    for (const State& state : states) {
        // Each state gets its own isolated objects, registry and window, all destroyed at the end
        // of the iteration.
        const quorvane::testing::IsolatedRootObjects isolated;
        auto registry = std::make_shared<quorvane::testing::FakeRegistryState>();
        registry->status = state.status;
        quorvane::testing::FakeConnections connections;
        RootView window(RootViewObjects::with(isolated.storeEnvironment(), isolated.folderServices(), [&] {
            return std::make_unique<PluginManagementService>(
                std::make_unique<quorvane::testing::FakeServiceRegistry>(registry), connections.factory(),
                Sandbox::buildTree());
        }));
        window.resize(1440, 900);
        window.show();
        window.navigation().setSection(AppSection::pluginManagement);
        QApplication::processEvents();
        // Handshakes are answered after the section is shown, so the screen's own calls also get
        // the reported build.
        answerHandshakes(connections, state.reportedBuild);
        if (state.testHelper) {
            // The test click makes new calls, which are answered with the same build.
            if (auto* test = window.findChild<QPushButton*>(QStringLiteral("testSecureHelperButton")))
                test->click();
            answerHandshakes(connections, state.reportedBuild);
        }
        if (state.registering) {
            // With answerAtOnce off, the registration stays unanswered, so the picture shows it in
            // progress.
            registry->answerAtOnce = false;
            window.managementService().registerHelper();
        }
        save(&window, QStringLiteral("window-plugin-management-") + QLatin1String(state.name), false);
    }

    // A real sandbox in a temporary folder. If its helper is not reachable within waitUntil's
    // default time, a failure is counted, but the picture is still saved.
    QTemporaryDir folder;
    auto sandbox = Sandbox::create(folder.path());
    if (!sandbox) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(sandbox.error()));
        ++failures;
        return;
    }
    RootView window((*sandbox)->objects());
    window.resize(1440, 900);
    window.show();
    window.navigation().setSection(AppSection::pluginManagement);
    if (!Sandbox::waitUntil([&] { return window.managementService().helperIsReachable(); }))
        ++failures;
    QApplication::processEvents();
    save(&window, QStringLiteral("window-plugin-management-sandbox"), false);
}

// The Format Cleanup screen over the sandbox's sample tree: at first display, and a preview of
// Writes `window` at 1440 by 900 and, as `name` with "-4k", at 3840 by 2160 (a 4K display at one
// pixel per point), `arrange` run at each size once its layout has settled; then back to 1440 by 900.
void writeOrdinaryAnd4k(QWidget* window, const QString& name, const std::function<void()>& arrange = {}) {
    // Two passes: 1440 by 900 under `name`, then 3840 by 2160 under `name` plus "-4k".
    for (const auto& [size, suffix] :
         {std::pair{QSize(1440, 900), QString()}, std::pair{QSize(3840, 2160), QStringLiteral("-4k")}}) {
        window->resize(size);
        // A list's new height reaches the page's layout over a few rounds of events.
        for (int round = 0; round < 5; ++round)
            QApplication::processEvents();
        // The arrange step runs at each size after the layout settles, and one more round of
        // events lets its effect show.
        if (arrange) {
            arrange();
            QApplication::processEvents();
        }
        write(window, name + suffix);
    }
    window->resize(1440, 900);
}

// "AU Only" with warnings and exclusions open and one opt-in ticked, with its confirmation alert.
void renderFormatCleanup() {
    QTemporaryDir folder;
    Sandbox::Options options;
    // The sandbox runs without its helper here.
    options.startHelper = false;
    auto sandbox = Sandbox::create(folder.path(), options);
    if (!sandbox) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(sandbox.error()));
        ++failures;
        return;
    }
    RootView window((*sandbox)->objects());
    window.resize(1440, 900);
    window.show();
    // Scans the sandbox's authorised folders and waits for the scan to finish; a timeout counts a
    // failure, but rendering goes on.
    window.inventoryStore().startScan(window.folderAccess().authorizedFolders(), &window.managementService());
    if (!Sandbox::waitUntil([&] { return !window.inventoryStore().isScanning(); }))
        ++failures;
    // The Inventory with a product in its inspector, at an ordinary size and on a 4K display at
    // one pixel per point: how wide the inspector grows.
    window.navigation().setSection(AppSection::inventory);
    QApplication::processEvents();
    if (auto* table =
            window.currentScreen()->findChild<QAbstractItemView*>(QStringLiteral("pluginTableView"))) {
        table->setFocus();
        // Down, then Space, sent as key presses to the focused table, as a user at the keyboard
        // would.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Space}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(table, &press);
        }
    }
    writeOrdinaryAnd4k(&window, QStringLiteral("window-inventory-inspector"));
    // At the smallest size: the authorised folder's long path in the toolbar, the inspector's first
    // action in view.
    window.resize(window.minimumSize());
    // Five rounds of events, as in writeOrdinaryAnd4k, so the new size settles.
    for (int round = 0; round < 5; ++round)
        QApplication::processEvents();
    write(&window, QStringLiteral("window-inventory-inspector-smallest"));
    window.resize(1440, 900);
    // Without the Format Cleanup screen, nothing more is rendered here.
    auto* view = showScreen<FormatCleanupView>(window, AppSection::formatCleanup);
    if (!view)
        return;
    save(&window, QStringLiteral("window-format-cleanup"), false);

    FormatCleanupViewModel& model = view->viewModel();
    // Selects the AU Only preset and builds its preview. The first candidate that would remove a
    // product's last active format is then ticked, giving the pictures one opt-in.
    model.setPreset(FormatCleanupPresetKind::auOnly);
    model.buildCleanupPreview();
    for (const FormatCleanupCandidate& candidate : model.plan()->candidates) {
        if (candidate.removesLastActiveFormat) {
            model.setSelected(candidate.selection, true);
            break;
        }
    }
    // The candidate list at an ordinary size and on a 4K display at one pixel per point.
    writeOrdinaryAnd4k(&window, QStringLiteral("window-format-cleanup-list"));
    // The group is opened only if found; a missing group counts no failure.
    if (auto* group = view->findChild<DisclosureGroup*>(QStringLiteral("warningsAndExclusions")))
        group->setOpen(true);
    // Tall enough for the open warnings and exclusions.
    window.resize(1440, 1500);
    save(&window, QStringLiteral("window-format-cleanup-preview"), false);
    // As narrow as the window goes, tall enough for the warnings to wrap in view.
    window.resize(window.minimumWidth(), 1500);
    QApplication::processEvents();
    write(&window, QStringLiteral("window-format-cleanup-preview-narrow"));
    window.resize(1440, 900);
    // presentCleanupConfirmation returns the alert it opens, or null, which counts a failure.
    if (QMessageBox* alert = presentCleanupConfirmation(view, model))
        save(alert, QStringLiteral("format-cleanup-confirmation"));
    else
        ++failures;
}

} // namespace

// A long cleanup candidate list (four hundred products, each with a VST3 and a VST2 beside its AU)
// at an ordinary size and on a 4K display at one pixel per point.
void renderLongCleanupList() {
    const quorvane::testing::IsolatedRootObjects isolated;
    PersistedInventory state;
    state.schemaVersion = currentInventorySchemaVersion;
    const SystemRoots roots = isolated.roots();
    std::vector<Plugin> plugins;
    // 400 products with three formats each: 1200 bundle folders are made on disk, so every record
    // points at a real path.
    for (int index = 0; index < 400; ++index) {
        // Names are padded to three digits: index 0 gives Product 001 and index 399 gives Product
        // 400.
        const QString name = QStringLiteral("Product %1").arg(index + 1, 3, 10, QLatin1Char('0'));
        std::vector<PluginBundleRecord> records;
        for (const auto& [format, folder, extension] :
             {std::tuple{QStringLiteral("AU"), QStringLiteral("Components"), QStringLiteral(".component")},
              std::tuple{QStringLiteral("VST3"), QStringLiteral("VST3"), QStringLiteral(".vst3")},
              std::tuple{QStringLiteral("VST2"), QStringLiteral("VST"), QStringLiteral(".vst")}}) {
            const QString path =
                roots.path(QStringLiteral("/Library/Audio/Plug-Ins/") + folder + u'/' + name + extension);
            makeFolder(path, true);
            records.push_back(quorvane::testing::bundleRecord(format, path));
        }
        plugins.push_back(quorvane::testing::productOfRecords(name, QStringLiteral("Fernhill"), records));
    }
    state.plugins = std::move(plugins);
    auto owned = windowOver(isolated, state);
    RootView& window = *owned;
    auto* view = showScreen<FormatCleanupView>(window, AppSection::formatCleanup);
    if (!view)
        return;
    view->viewModel().setPreset(FormatCleanupPresetKind::auOnly);
    view->viewModel().buildCleanupPreview();
    // Either widget may be missing; the arrange step then does nothing, and the top of the page is
    // written.
    auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("formatCleanupScroll"));
    auto* panel = view->findChild<QWidget*>(QStringLiteral("candidatePanel"));
    // Scrolled down to the list, as a user would.
    writeOrdinaryAnd4k(&window, QStringLiteral("window-format-cleanup-long-list"), [&] {
        // Sets the scroll value so the candidate panel's top sits 24 pixels below the top of the
        // view, using the panel's position mapped into the scroll area's widget.
        if (scroll && panel)
            scroll->verticalScrollBar()->setValue(panel->mapTo(scroll->widget(), QPoint(0, 0)).y() - 24);
    });
}

int main(int argc, char** argv) {
    // Runs offscreen unless a platform is already set in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QuorvaneApp::configure(application);
    const QStringList arguments = application.arguments();
    const int at = arguments.indexOf(QStringLiteral("--screenshot"));
    // Requires --screenshot followed by a folder; otherwise exits with code 2.
    if (at < 0 || at + 1 >= arguments.size()) {
        std::fprintf(stderr, "usage: quorvane-screenshots --screenshot DIR\n");
        return 2;
    }
    outputFolder = arguments[at + 1];
    // Exits with code 1 when the folder cannot be made.
    if (!QDir().mkpath(outputFolder)) {
        std::fprintf(stderr, "could not create %s\n", qPrintable(outputFolder));
        return 1;
    }
    renderWindow();
    renderBasics();
    renderTables();
    renderInspectors();
    renderSheets();
    renderScreens();
    renderInventory();
    renderInventoryScreens();
    renderPluginManagement();
    renderFormatCleanup();
    renderLongCleanupList();
    // Staged pages are deleted here, while the application object still exists.
    stagedPages.clear();
    // Exits with 0 only when no step counted a failure.
    return failures == 0 ? 0 : 1;
}
