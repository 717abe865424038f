/*
 * Builds the Inventory screen over an InventoryViewModel: the header with its scan toolbar and
 * metric cards, the scan status area, the message bars, the filter bar, the batch bar, the table
 * with its detail pane, and the helper bar. The constructor builds these sections top to bottom
 * and connects each change signal of the view model to a refresh method. It then runs every
 * refresh once, so the screen shows the current state before any signal arrives. Parts whose
 * number of widgets varies (metric cards, message bars, location rows, filter menus) are made
 * again on change; the rest are kept in members and updated in place. Buttons and lambdas send
 * actions back to the view model; alerts open while its flags are set and clear those flags when
 * they close.
 */
#include "Views/Screens/Inventory/InventoryView.h"

#include "Store/PluginInventoryStore.h"
#include "Views/Kit/BatchSelectionBar.h"
#include "Views/Kit/ConfirmAlert.h"
#include "Views/Kit/FileManager.h"
#include "Views/Kit/FilterMenu.h"
#include "Views/Kit/FlatSplitter.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/MetricCard.h"
#include "Views/Kit/PageHeader.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PathBox.h"
#include "Views/Kit/PluginDetailPane.h"
#include "Views/Kit/PluginTable.h"
#include "Views/Kit/PluginTableModel.h"
#include "Views/Kit/RoundedBox.h"
#include "Views/Kit/SymbolLabel.h"
#include "Views/Kit/TextStyle.h"
#include "Views/Screens/Inventory/InventoryFilterModel.h"
#include "Views/Screens/Shared/AtomicExport.h"
#include "Views/Screens/Shared/ScreenLayout.h"
#include "Views/Screens/Shared/SettleJournalButton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvane {

namespace {

namespace text {
const QString title = QStringLiteral("Plugin Inventory");
const QString authorizeFolder = QStringLiteral("Authorize Folder…");
const QString exportCsv = QStringLiteral("Export CSV…");
const QString cancelScan = QStringLiteral("Cancel Scan");
const QString scanPlugins = QStringLiteral("Scan Plugins");
const QString limitedAccess = QStringLiteral("Limited Folder Access");
const QString limitedAccessDetail =
    QStringLiteral("Quorvane completed a partial read-only scan. Grant access only to the listed plugin "
                   "folders, then scan again.");
const QString openParent = QStringLiteral("Open Parent");
const QString searchPlaceholder = QStringLiteral("Search plugins…");
const QString clearFilters = QStringLiteral("Clear Filters");
const QString pluginNoun = QStringLiteral("plugin");
const QString protectSelected = QStringLiteral("Protect Selected");
const QString removeProtection = QStringLiteral("Remove Protection");
const QString quarantineSelected = QStringLiteral("Quarantine Selected…");
const QString clearSelection = QStringLiteral("Clear Selection");
const QString batchUnavailable = QStringLiteral("Batch quarantine unavailable: ");
const QString batchTitle = QStringLiteral("Quarantine Selected Plugins?");
const QString batchAction = QStringLiteral("Move to Quarantine");
const QString exportFailedFallback = QStringLiteral("The inventory could not be exported.");
const QString preparing = QStringLiteral("Preparing standard plugin locations…");
const QString exportPanelTitle = QStringLiteral("Export Quorvane Inventory");
// The name the save panel offers by default.
const QString exportFileName = QStringLiteral("Quorvane-Plugin-Inventory.csv");
} // namespace text

// The system's green, which the authorised-folder label uses instead of the palette's.
QColor systemGreen() {
    return QColor::fromRgbF(0.20, 0.78, 0.35);
}

// The row's layout is handed back through `layout` because callers need both the row and its
// layout; the row has zero margins and belongs to `parent`.
QWidget* makeRow(QWidget* parent, int spacing, QHBoxLayout** layout) {
    auto* row = new QWidget(parent);
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return row;
}

QLabel* makeMonospaced(const QString& content, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    // Plain text, so a path shows exactly as written and is never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(monospacedFont(pixelSize));
    setForeground(label, Palette::secondaryText());
    return label;
}

} // namespace

// The view model is parented to this view and is deleted with it.
InventoryView::InventoryView(PluginFolderAccess& folderAccess, PluginManagementService& managementService,
                             PluginInventoryStore& store, TransactionJournals& journals,
                             Binding<std::optional<QUuid>> selectedPluginID, Binding<QString> query,
                             ScreenServices services, QWidget* parent)
    : QWidget(parent), m_model(new InventoryViewModel(folderAccess, managementService, store, journals,
                                                      std::move(selectedPluginID), std::move(query),
                                                      services.formatters, this)),
      m_saveLocation(std::move(services.saveLocation)) {
    setObjectName(QStringLiteral("inventoryView"));
    QVBoxLayout* body = makeScrollingScreenColumn(this, 22);
    buildHeader(body);
    buildScanStatusArea(body);
    buildMessageBars(body, store, journals, managementService);
    buildFilterBar(body);
    buildTableAndInspector(body);

    // Built after the table, so the helper bar sits at the bottom of the column; showHelperBar
    // fills its layout.
    m_helperBar = new QWidget(this);
    m_helperBar->setObjectName(QStringLiteral("helperBlockingArea"));
    auto* helperLayout = new QVBoxLayout(m_helperBar);
    helperLayout->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_helperBar);

    connect(m_model, &InventoryViewModel::headerChanged, this, &InventoryView::refreshHeader);
    connect(m_model, &InventoryViewModel::scanStatusChanged, this, &InventoryView::refreshStatusArea);
    connect(m_model, &InventoryViewModel::helperBlockingChanged, this, &InventoryView::showHelperBar);
    // The rows shown changed: what stayed kept its selection; the rows that came show theirs.
    connect(m_model, &InventoryViewModel::filtersChanged, this, [this] {
        refreshFilters();
        m_table->refreshSelection();
    });
    connect(m_model, &InventoryViewModel::selectionChanged, this, [this] {
        m_table->refreshSelection();
        refreshSelectionBlock();
    });
    connect(m_model, &InventoryViewModel::inspectorChanged, this, &InventoryView::refreshInspector);
    connect(m_model, &InventoryViewModel::alertsChanged, this, &InventoryView::refreshAlerts);
    // The selection is cleared before the first refreshes, so the batch bar and inspector start
    // from no selection.
    m_model->clearSelection();
    // Each refresh runs once here because the connections above fire only on later changes; the
    // table's selection is refreshed before the selection block, in the same order as the
    // selectionChanged handler.
    refreshHeader();
    refreshStatusArea();
    showHelperBar();
    refreshFilters();
    m_table->refreshSelection();
    refreshSelectionBlock();
    refreshInspector();
    refreshAlerts();
}

// The page header with the scan toolbar, and the metric cards under it.
void InventoryView::buildHeader(QVBoxLayout* body) {
    QHBoxLayout* toolbarLayout = nullptr;
    QWidget* toolbar = makeRow(this, 12, &toolbarLayout);
    toolbar->setObjectName(QStringLiteral("scanToolbar"));
    auto* authorize = new KitButton(text::authorizeFolder, QStringLiteral("folder.badge.plus"),
                                    ButtonStyle::bordered, toolbar);
    authorize->setObjectName(QStringLiteral("authorizeFolderButton"));
    connect(authorize, &QPushButton::clicked, m_model, &InventoryViewModel::authorizeFolders);
    toolbarLayout->addWidget(authorize);
    // Empty until refreshHeader sets the authorised folders, and hidden while there are none; a
    // long text is cut in its middle at 260 pixels, so both its ends stay visible.
    auto* folderLabel = new SymbolLabel(QStringLiteral("checkmark.shield.fill"), QString(),
                                        TextStyle::caption, systemGreen(), toolbar);
    folderLabel->setObjectName(QStringLiteral("authorizedFoldersLabel"));
    folderLabel->setMaximumWidth(260);
    folderLabel->setElideMode(Qt::ElideMiddle);
    m_folderLabel = folderLabel;
    toolbarLayout->addWidget(folderLabel);
    m_exportButton =
        new KitButton(text::exportCsv, QStringLiteral("square.and.arrow.up"), ButtonStyle::bordered, toolbar);
    m_exportButton->setObjectName(QStringLiteral("exportCSVButton"));
    connect(m_exportButton, &QPushButton::clicked, this, &InventoryView::exportCSV);
    toolbarLayout->addWidget(m_exportButton);
    // The scan button and the cancel button take each other's place, and the focus goes with them.
    QHBoxLayout* scanLayout = nullptr;
    // Zero spacing, since only one of the two buttons is ever visible there.
    QWidget* scanControl = makeRow(toolbar, 0, &scanLayout);
    scanControl->setObjectName(QStringLiteral("scanControl"));
    m_cancelButton =
        new KitButton(text::cancelScan, QStringLiteral("xmark"), ButtonStyle::bordered, scanControl);
    m_cancelButton->setObjectName(QStringLiteral("cancelScanButton"));
    connect(m_cancelButton, &QPushButton::clicked, m_model, &InventoryViewModel::cancelScan);
    scanLayout->addWidget(m_cancelButton);
    m_scanButton = new KitButton(text::scanPlugins, QStringLiteral("arrow.clockwise"),
                                 ButtonStyle::borderedProminent, scanControl);
    m_scanButton->setObjectName(QStringLiteral("scanPluginsButton"));
    connect(m_scanButton, &QPushButton::clicked, m_model, &InventoryViewModel::scanPlugins);
    scanLayout->addWidget(m_scanButton);
    toolbarLayout->addWidget(scanControl);
    // refreshHeader rebuilds through this keeper while it swaps the two buttons.
    m_scanFocus.emplace(scanControl, [this] { return this; });
    auto* header = new PageHeader(text::title, m_model->header().subtitle, toolbar, this);
    // Found by object name and possibly null, which refreshHeader checks before using it.
    m_subtitle = header->findChild<QLabel*>(QStringLiteral("pageSubtitle"));
    body->addWidget(header);

    // Metric cards.
    QHBoxLayout* metricsLayout = nullptr;
    m_metrics = makeRow(this, 14, &metricsLayout);
    m_metrics->setObjectName(QStringLiteral("metricCards"));
    body->addWidget(m_metrics);
    // Filled once before connecting, so the cards show before the first metricsChanged.
    showMetrics();
    connect(m_model, &InventoryViewModel::metricsChanged, this, &InventoryView::showMetrics);
}

// The scan status area: at most one of its three panels shows.
void InventoryView::buildScanStatusArea(QVBoxLayout* body) {
    m_statusArea = new QWidget(this);
    m_statusArea->setObjectName(QStringLiteral("scanStatusArea"));
    auto* statusLayout = new QVBoxLayout(m_statusArea);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    buildScanProgressPanel(statusLayout);

    m_preparing = new QWidget(m_statusArea);
    m_preparing->setObjectName(QStringLiteral("scanPreparing"));
    auto* preparingLayout = new QVBoxLayout(m_preparing);
    preparingLayout->setContentsMargins(0, 0, 0, 0);
    preparingLayout->addWidget(makeLabel(text::preparing, TextStyle::body, std::nullopt, m_preparing));
    auto* busy = new QProgressBar(m_preparing);
    busy->setObjectName(QStringLiteral("scanPreparingBar"));
    // A range of 0 to 0 makes QProgressBar show an indeterminate busy bar.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    preparingLayout->addWidget(busy);
    statusLayout->addWidget(m_preparing);

    // An amber panel: amber at 8% opacity as the fill and 50% as the border.
    m_limitedPanel = new RoundedBox(withOpacity(Palette::amber(), 0.08), withOpacity(Palette::amber(), 0.5),
                                    wellRadius, m_statusArea);
    m_limitedPanel->setObjectName(QStringLiteral("limitedAccessPanel"));
    auto* limitedLayout = new QVBoxLayout(m_limitedPanel);
    limitedLayout->setContentsMargins(12, 12, 12, 12);
    limitedLayout->setSpacing(9);
    limitedLayout->addWidget(new SymbolLabel(QStringLiteral("lock.trianglebadge.exclamationmark"),
                                             text::limitedAccess, TextStyle::headline, Palette::amber(),
                                             m_limitedPanel));
    auto* limitedDetail =
        makeLabel(text::limitedAccessDetail, TextStyle::caption, Palette::secondaryText(), m_limitedPanel);
    limitedDetail->setWordWrap(true);
    limitedLayout->addWidget(limitedDetail);
    // The location rows get a layout of their own, so showInaccessibleLocations can clear them
    // without touching the heading and detail above.
    m_limitedRows = new QVBoxLayout;
    m_limitedRows->setSpacing(4);
    limitedLayout->addLayout(m_limitedRows);
    statusLayout->addWidget(m_limitedPanel);
    body->addWidget(m_statusArea);
    // Rows are made once now and again on each inaccessibleLocationsChanged.
    showInaccessibleLocations();
    connect(m_model, &InventoryViewModel::inaccessibleLocationsChanged, this,
            &InventoryView::showInaccessibleLocations);
}

// The running scan's progress, the first panel of the status area.
void InventoryView::buildScanProgressPanel(QVBoxLayout* statusLayout) {
    m_progressPanel = new RoundedBox(Palette::panel(), std::nullopt, wellRadius, m_statusArea);
    m_progressPanel->setObjectName(QStringLiteral("scanProgressPanel"));
    auto* progressLayout = new QVBoxLayout(m_progressPanel);
    progressLayout->setContentsMargins(12, 12, 12, 12);
    progressLayout->setSpacing(8);
    QHBoxLayout* progressRow = nullptr;
    QWidget* progressHeading = makeRow(m_progressPanel, 8, &progressRow);
    m_progressTitle = makeLabel(QString(), TextStyle::body, std::nullopt, progressHeading);
    m_progressTitle->setObjectName(QStringLiteral("scanProgressTitle"));
    m_progressTitle->setFont(systemFont(bodyPixelSize, QFont::DemiBold));
    // The count and the location are monospaced, at 11 and 10 pixels.
    m_progressCount = makeMonospaced(QString(), 11, progressHeading);
    m_progressCount->setObjectName(QStringLiteral("scanProgressCount"));
    progressRow->addWidget(m_progressTitle);
    progressRow->addStretch(1);
    progressRow->addWidget(m_progressCount);
    progressLayout->addWidget(progressHeading);
    m_progressBar = new QProgressBar(m_progressPanel);
    m_progressBar->setObjectName(QStringLiteral("scanProgressBar"));
    // No text on the bar; the count label beside the title shows the numbers.
    m_progressBar->setTextVisible(false);
    progressLayout->addWidget(m_progressBar);
    m_progressLocation = makeMonospaced(QString(), 10, m_progressPanel);
    m_progressLocation->setObjectName(QStringLiteral("scanProgressLocation"));
    // One line that never widens the screen: a long path is shortened to the panel's width.
    m_progressLocation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progressLayout->addWidget(m_progressLocation);
    statusLayout->addWidget(m_progressPanel);
}

// The message bars and the button that settles an unfinished journal.
void InventoryView::buildMessageBars(QVBoxLayout* body, PluginInventoryStore& store,
                                     TransactionJournals& journals,
                                     PluginManagementService& managementService) {
    m_messages = new QWidget(this);
    m_messages->setObjectName(QStringLiteral("messageBars"));
    auto* messagesLayout = new QVBoxLayout(m_messages);
    messagesLayout->setContentsMargins(0, 0, 0, 0);
    messagesLayout->setSpacing(8);
    body->addWidget(m_messages);
    // Filled before connecting, like the metric cards.
    showMessageBars();
    connect(m_model, &InventoryViewModel::messageBarsChanged, this, &InventoryView::showMessageBars);
    // Aligned left, so the button keeps its own width instead of stretching across the column.
    body->addWidget(new SettleJournalButton(store, journals, managementService, this), 0, Qt::AlignLeft);
}

// The search field with its filter menus, and the list header under them.
void InventoryView::buildFilterBar(QVBoxLayout* body) {
    QHBoxLayout* filterLayout = nullptr;
    m_filterBar = makeRow(this, 12, &filterLayout);
    m_filterBar->setObjectName(QStringLiteral("filterBar"));
    m_search = new QLineEdit(m_filterBar);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(text::searchPlaceholder);
    // The rounded-border field.
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 6px;"
                       " padding: 4px 8px; }")
            .arg(Palette::raisedPanel().name(QColor::HexArgb),
                 withOpacity(QColor(Qt::white), 0.2).name(QColor::HexArgb)));
    InventoryFilterModel& filters = m_model->filters();
    // The text is set before textChanged is connected, so the starting text does not call
    // setQuery.
    m_search->setText(filters.query());
    connect(m_search, &QLineEdit::textChanged, &filters, &InventoryFilterModel::setQuery);
    filterLayout->addWidget(m_search, 1);
    // One slot per Filter, all null, so showFilterMenu appends each first menu instead of
    // replacing one.
    m_filterMenus.resize(4, nullptr);
    using Filter = InventoryFilterModel::Filter;
    for (auto filter : {Filter::format, Filter::manufacturer, Filter::architecture, Filter::status})
        showFilterMenu(filter);
    // Only the menu whose options changed is made again.
    connect(&filters, &InventoryFilterModel::optionsChanged, this, &InventoryView::showFilterMenu);
    body->addWidget(m_filterBar);

    QHBoxLayout* listHeaderLayout = nullptr;
    QWidget* listHeader = makeRow(this, 8, &listHeaderLayout);
    listHeader->setObjectName(QStringLiteral("listHeader"));
    // Filled, together with the visibility of Clear Filters, by refreshFilters.
    m_shownCount = makeLabel(QString(), TextStyle::caption, Palette::secondaryText(), listHeader);
    m_shownCount->setObjectName(QStringLiteral("shownCountLabel"));
    listHeaderLayout->addWidget(m_shownCount);
    listHeaderLayout->addStretch(1);
    auto* clear = new KitButton(text::clearFilters, QString(), ButtonStyle::plain, listHeader);
    clear->setTint(Palette::accent());
    clear->setObjectName(QStringLiteral("clearFiltersButton"));
    connect(clear, &QPushButton::clicked, &filters, &InventoryFilterModel::clearFilters);
    m_clearFilters = clear;
    listHeaderLayout->addWidget(clear);
    body->addWidget(listHeader);
}

// The batch bar block, in room kept for it whether or not anything is selected, then the table
// and the inspector.
void InventoryView::buildTableAndInspector(QVBoxLayout* body) {
    m_selectionBlock = new QWidget(this);
    m_selectionBlock->setObjectName(QStringLiteral("selectionBlock"));
    auto* selectionLayout = new QVBoxLayout(m_selectionBlock);
    selectionLayout->setContentsMargins(0, 0, 0, 0);
    selectionLayout->setSpacing(6);
    addBatchArea(body, this)->addWidget(m_selectionBlock);

    // Table and inspector.
    auto* split = new FlatSplitter(Qt::Horizontal, Palette::hairline(), this);
    split->setObjectName(QStringLiteral("inventorySplit"));
    split->setChildrenCollapsible(false);
    // The table reads and writes the view model's selected IDs through this pair, and shows the
    // rows of the filter model.
    m_table = new MultiSelectPluginTable({[this] { return m_model->selectedPluginIDs(); },
                                          [this](QSet<QUuid> ids) { m_model->setSelectedPluginIDs(ids); }},
                                         split, &m_model->filters());
    m_table->setMinimumWidth(pluginTableMinimumWidth);
    split->addWidget(m_table);
    // Each action forwards to the view model; quarantining one product passes a one-element list,
    // and quarantining one bundle passes a single selection of the product's id and the bundle's
    // id.
    PluginDetailPane::Actions actions{
        [this](const Plugin& plugin) { return m_model->quarantineReason(plugin); },
        [this](const Plugin& plugin, const PluginBundleRecord& bundle) {
            return m_model->bundleQuarantineReason(plugin, bundle);
        },
        [this](const Plugin& plugin, bool protect) { m_model->setProtection(plugin, protect); },
        [this](const Plugin& plugin, const PluginBundleRecord& bundle, bool protect) {
            m_model->setBundleProtection(plugin, bundle, protect);
        },
        [this](const Plugin& plugin) { m_model->quarantinePlugins({plugin}); },
        [this](const Plugin& plugin, const PluginBundleRecord& bundle) {
            m_model->quarantineSelections({PluginBundleSelection{plugin.id, bundle.id()}});
        }};
    m_inspector = new PluginDetailPane(std::move(actions), split);
    // The inspector stays between 285 and 350 pixels wide.
    m_inspector->setMinimumWidth(285);
    m_inspector->setMaximumWidth(350);
    split->addWidget(m_inspector);
    // Extra width goes to the table only; 900 and 315 are just the starting sizes.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({900, 315});
    // Stretch 1 gives the split all the height the column has left.
    body->addWidget(split, 1);
    // The bar hides with the selection a quarantine took away: the table has the rows to go on with.
    m_selectionFocus.emplace(
        m_selectionBlock, [this] { return this; }, m_table->view());
}

void InventoryView::refreshHeader() {
    const InventoryViewModel::Header header = m_model->header();
    if (m_subtitle)
        m_subtitle->setText(header.subtitle);
    const std::optional<QString>& folders = header.folderLabel;
    m_folderLabel->setVisible(folders.has_value());
    if (folders)
        m_folderLabel->setText(*folders);
    m_exportButton->setEnabled(header.canExport);
    // "Scan Plugins" comes back disabled while the helper runs what the scan started.
    const FocusKeeper::Rebuild keepFocus = m_scanFocus->rebuild();
    m_cancelButton->setVisible(header.isScanning);
    m_scanButton->setVisible(!header.isScanning);
    m_scanButton->setEnabled(header.canScan);
}

void InventoryView::showMetrics() {
    // All cards are removed and one card is made per metric, so the number of cards follows the
    // view model.
    clearLayout(m_metrics->layout());
    for (const auto& metric : m_model->metrics())
        m_metrics->layout()->addWidget(
            new MetricCard(metric.icon, metric.title, metric.value, metric.detail, metric.color, m_metrics));
}

void InventoryView::refreshStatusArea() {
    const InventoryViewModel::ScanStatus status = m_model->scanStatus();
    const auto area = status.area;
    using Area = InventoryViewModel::ScanStatusArea;
    // Each panel compares against a different area, so at most one shows; with no area the whole
    // status area hides.
    m_statusArea->setVisible(area != Area::none);
    m_progressPanel->setVisible(area == Area::progress);
    m_preparing->setVisible(area == Area::preparing);
    m_limitedPanel->setVisible(area == Area::limitedAccess);
    if (area == Area::progress) {
        m_progressTitle->setText(status.progressTitle);
        m_progressCount->setText(status.progressCount);
        // Under Qt's rules a total of 0 gives a 0-to-0 range, which shows the busy bar.
        m_progressBar->setRange(0, status.progressTotal);
        // The value is clamped to the total, so 120 of 100 shows a full bar.
        m_progressBar->setValue(std::min(status.progressValue, status.progressTotal));
        const QString& location = status.progressLocation;
        // A label not yet laid out has width 0 and gets the whole path; the tooltip always holds
        // the whole path.
        const int width = m_progressLocation->width();
        m_progressLocation->setText(
            width > 0 ? QFontMetrics(m_progressLocation->font()).elidedText(location, Qt::ElideMiddle, width)
                      : location);
        m_progressLocation->setToolTip(location);
    }
}

// The rows of the limited-access panel, made again whenever the locations change.
void InventoryView::showInaccessibleLocations() {
    clearLayout(m_limitedRows);
    for (const QString& location : m_model->scanStatus().inaccessibleLocations) {
        QHBoxLayout* rowLayout = nullptr;
        QWidget* row = makeRow(m_limitedPanel, 8, &rowLayout);
        row->setObjectName(QStringLiteral("inaccessibleLocationRow"));
        // Selectable, and wrapped anywhere so that a long path never widens the screen.
        auto* path = new WrappingText(location, monospacedFont(10), 3, row);
        path->setObjectName(QStringLiteral("inaccessibleLocation"));
        setForeground(path, Palette::secondaryText());
        rowLayout->addWidget(path, 1);
        auto* open = new KitButton(text::openParent, QString(), ButtonStyle::plain, row);
        open->setObjectName(QStringLiteral("openParentButton"));
        // The location is captured by value, so each button opens its own row's parent folder;
        // with the view model as context, the connection ends with it.
        connect(open, &QPushButton::clicked, m_model,
                [model = m_model, location] { model->openParentFolder(location); });
        rowLayout->addWidget(open);
        m_limitedRows->addWidget(row);
    }
}

// The message bars, made again whenever what they say changes.
void InventoryView::showMessageBars() {
    // The bars are copied first; the area hides when there are none, so no empty gap is left in
    // the column.
    const std::vector<InventoryViewModel::MessageBar> bars = m_model->messageBars();
    clearLayout(m_messages->layout());
    for (const auto& bar : bars)
        m_messages->layout()->addWidget(new InfoBar(bar.text, bar.color, m_messages));
    m_messages->setVisible(!bars.empty());
}

void InventoryView::showHelperBar() {
    const std::optional<QString> helper = m_model->helperBlockingText();
    auto* helperBars = static_cast<QVBoxLayout*>(m_helperBar->layout());
    // The old bar is cleared each time, and addAmberBar receives the optional text; the area hides
    // when there is no text.
    clearLayout(helperBars);
    addAmberBar(helperBars, helper, QStringLiteral("helperBlockingBar"), m_helperBar);
    m_helperBar->setVisible(helper.has_value());
}

void InventoryView::refreshFilters() {
    const InventoryFilterModel& filters = m_model->filters();
    // The field is written only when it differs, and with its signals blocked, so this write does
    // not call setQuery again; for example, it empties the field after clearFilters.
    if (m_search->text() != filters.query()) {
        const QSignalBlocker blocker(m_search);
        m_search->setText(filters.query());
    }
    // Every menu shows its current choice again, since clearFilters may have reset all four.
    for (FilterMenu* menu : m_filterMenus)
        menu->refresh();
    m_shownCount->setText(filters.shownCountText());
    m_clearFilters->setVisible(filters.hasActiveFilters());
}

// A menu is made again only when its options came or went.
void InventoryView::showFilterMenu(InventoryFilterModel::Filter filter) {
    // In the order of the filters.
    static const char* titles[] = {"Format", "Manufacturer", "Architecture", "Status"};
    // Object names, in the order of the filters.
    static const char* names[] = {"formatFilter", "manufacturerFilter", "architectureFilter", "statusFilter"};
    const auto index = static_cast<size_t>(filter);
    InventoryFilterModel* filters = &m_model->filters();
    // The menu reads and sets its choice through the filter model, capturing the model pointer and
    // the filter by value.
    auto* menu = new FilterMenu(QString::fromLatin1(titles[index]),
                                {[filters, filter] { return filters->filter(filter); },
                                 [filters, filter](QString value) { filters->setFilter(filter, value); }},
                                filters->options(filter), m_filterBar);
    menu->setObjectName(QString::fromLatin1(names[index]));
    if (FilterMenu* old = m_filterMenus[index]) {
        // The layout hands back the old menu's item, which is ours to delete.
        delete m_filterBar->layout()->replaceWidget(old, menu);
        // The old menu is hidden and unparented at once, so it leaves the screen now; deleteLater
        // leaves its deletion to the event loop.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    } else {
        m_filterBar->layout()->addWidget(menu);
    }
    m_filterMenus[index] = menu;
}

void InventoryView::refreshSelectionBlock() {
    const FocusKeeper::Rebuild keepFocus = m_selectionFocus->rebuild();
    const bool any = !m_model->selectedPluginIDs().isEmpty();
    // With nothing selected, the block hides and the method returns before touching the bar, which
    // may not exist yet.
    m_selectionBlock->setVisible(any);
    if (!any)
        return;
    const InventoryViewModel::BatchBar& bar = m_model->batchBar();
    // Made on the first non-empty selection; later calls only update the count, the buttons and
    // the reason.
    if (!m_batchBar) {
        // Built once and updated in place, so a new selection costs no widgets.
        auto* actions = new QWidget;
        auto* actionsLayout = new QHBoxLayout(actions);
        actionsLayout->setContentsMargins(0, 0, 0, 0);
        actionsLayout->setSpacing(8);
        m_protectButton = new KitButton(text::protectSelected, QStringLiteral("shield.checkered"),
                                        ButtonStyle::bordered, actions);
        m_protectButton->setObjectName(QStringLiteral("protectSelectedButton"));
        connect(m_protectButton, &QPushButton::clicked, m_model,
                [model = m_model] { model->setBatchProtection(true); });
        m_removeButton = new KitButton(text::removeProtection, QStringLiteral("shield.slash"),
                                       ButtonStyle::bordered, actions);
        m_removeButton->setObjectName(QStringLiteral("removeProtectionButton"));
        connect(m_removeButton, &QPushButton::clicked, m_model,
                [model = m_model] { model->setBatchProtection(false); });
        m_quarantineButton = new KitButton(text::quarantineSelected, QStringLiteral("shippingbox"),
                                           ButtonStyle::borderedProminent, actions);
        m_quarantineButton->setObjectName(QStringLiteral("quarantineSelectedButton"));
        connect(m_quarantineButton, &QPushButton::clicked, m_model,
                [model = m_model] { model->setConfirmBatchQuarantine(true); });
        auto* clear = new KitButton(text::clearSelection, QString(), ButtonStyle::plain, actions);
        clear->setObjectName(QStringLiteral("clearSelectionButton"));
        connect(clear, &QPushButton::clicked, m_model, &InventoryViewModel::clearSelection);
        for (QWidget* button : {static_cast<QWidget*>(m_protectButton), static_cast<QWidget*>(m_removeButton),
                                static_cast<QWidget*>(m_quarantineButton), static_cast<QWidget*>(clear)})
            actionsLayout->addWidget(button);
        // The bar shows the count with the noun "plugin".
        m_batchBar = new BatchSelectionBar(bar.count, text::pluginNoun, actions, m_selectionBlock);
        m_selectionBlock->layout()->addWidget(m_batchBar);
        m_batchReason = makeLabel(QString(), TextStyle::caption2, Palette::amber(), m_selectionBlock);
        m_batchReason->setObjectName(QStringLiteral("batchQuarantineUnavailable"));
        m_batchReason->setWordWrap(true);
        m_selectionBlock->layout()->addWidget(m_batchReason);
    }
    const std::optional<QString> reason = m_model->batchQuarantineReason();
    m_batchBar->setCount(bar.count);
    m_protectButton->setEnabled(bar.canProtect);
    m_removeButton->setEnabled(bar.canRemoveProtection);
    // Quarantine is enabled only when the view model gives no reason against it; a reason shows as
    // "Batch quarantine unavailable: " followed by that reason.
    m_quarantineButton->setEnabled(!reason);
    m_batchReason->setVisible(reason.has_value());
    m_batchReason->setText(reason ? text::batchUnavailable + *reason : QString());
}

void InventoryView::exportCSV() {
    const SaveRequest request{text::exportPanelTitle, text::exportFileName,
                              QStringLiteral("Comma-separated values (*.csv)"), QStringLiteral("csv")};
    const std::optional<QString> path = m_saveLocation->chooseSaveLocation(this, request);
    // A cancelled panel or an empty path exports nothing.
    if (path && !path->isEmpty())
        m_model->exportCSV(*path);
}

void InventoryView::refreshInspector() {
    const std::optional<Plugin> plugin = m_model->selectedPlugin();
    // With no plugin selected, the inspector gets no plugin and an empty bundle list.
    m_inspector->setPlugin(plugin, plugin ? plugin->bundleRecords() : std::vector<PluginBundleRecord>{});
}

void InventoryView::refreshAlerts() {
    // An alert opens only while the view model asks for one and none is open; its finished signal
    // clears the request.
    if (m_model->confirmBatchQuarantine() && !m_batchAlert) {
        // The alert names the selection as it is now; confirming moves exactly that, re-planned, even
        // should a scan or another action change the selection meanwhile.
        m_batchAlert =
            presentConfirmation(this, text::batchTitle, m_model->batchQuarantineMessage(), text::batchAction,
                                [model = QPointer<InventoryViewModel>(m_model),
                                 named = activeBundleSelections(m_model->selectedPlugins())] {
                                    // The QPointer makes the callback do nothing if the view model
                                    // has been destroyed by then.
                                    if (model)
                                        model->quarantineSelections(named);
                                });
        m_batchAlert->setObjectName(QStringLiteral("batchQuarantineAlert"));
        connect(m_batchAlert, &QMessageBox::finished, m_model,
                [model = m_model] { model->setConfirmBatchQuarantine(false); });
    }
    // Shown once per export error; the callback dismisses the error in the view model, again only
    // if it still exists.
    if (m_model->exportError() && !m_exportAlert) {
        m_exportAlert = presentExportFailure(this, *m_model->exportError(), text::exportFailedFallback,
                                             [model = QPointer<InventoryViewModel>(m_model)] {
                                                 if (model)
                                                     model->dismissExportError();
                                             });
    }
}

} // namespace quorvane
