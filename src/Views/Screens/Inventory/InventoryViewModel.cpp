#include "Views/Screens/Inventory/InventoryViewModel.h"

#include "Discovery/PluginFolderAccess.h"
#include "Discovery/PluginScanner.h"
#include "HelperClient/PluginManagementService.h"
#include "Model/Identity.h"
#include "Model/OperationNotice.h"
#include "Store/PluginInventoryStore.h"
#include "Support/LocaleText.h"
#include "Support/PlainText.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/RevealInFinder.h"
#include "Views/Screens/Shared/CsvWriter.h"
#include "Views/Screens/Shared/PrivilegedActionRoad.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {

namespace text {
const QString all = QStringLiteral("All");
const QString sampleSubtitle = QStringLiteral("Sample inventory — run a read-only scan to inspect this Mac.");
const QString scannedSubtitle = QStringLiteral("Read-only scan completed %1.");
const QString foldersAuthorized = QStringLiteral("%1 folders authorized");
const QString preparing = QStringLiteral("Preparing standard plugin locations…");
const QString scanning = QStringLiteral("Scanning %1 plugins…");
const QString bundlesFound = QStringLiteral("%1 bundles found");
const QString storageError = QStringLiteral("Quorvane could not save its local inventory state: ");
const QString unreadableState = QStringLiteral("Quorvane could not read its local inventory state: ");
const QString folderError = QStringLiteral("Folder authorization failed: ");
const QString helperStillAvailable =
    QStringLiteral(" Scanning, search, export, and protection remain available.");
const QString shown = QStringLiteral("%1 of %2 active plugins shown");
const QString batchMessage =
    QStringLiteral("Quorvane will move %1 selected plugins (%2 format bundles) into reversible quarantine. "
                   "Every bundle has been preflighted; no permanent deletion will occur.");
const QString exportPanelTitle = QStringLiteral("Export Quorvane Inventory");
const QString exportFileName = QStringLiteral("Quorvane-Plugin-Inventory.csv");
const QString exportedTitle = QStringLiteral("Inventory Exported");
const QString exportedMessage = QStringLiteral("The CSV report was saved to the location you selected.");
const QString listSeparator = QStringLiteral(" | ");
const QString folderAuthorizedTitle = QStringLiteral("Folder Authorized");
const QString folderCovers =
    QStringLiteral("Scans now look in the standard plugin locations within “%1”: %2.");
const QString folderCoversNone =
    QStringLiteral("“%1” holds none of the standard plugin locations, so a scan finds nothing in it. Scans "
                   "look only in the standard locations (such as Library/Audio/Plug-Ins/VST3) within the "
                   "folders you authorize.");
} // namespace text

// What newly authorised folders add to a scan, which reads only the standard locations within
// them: a folder holding none of them would otherwise go unnoticed until a scan finds nothing.
std::optional<OperationNotice> folderCoverageNotice(const QList<QUrl>& added,
                                                    const PluginScanner::Environment& environment) {
    if (added.isEmpty())
        return std::nullopt;
    QStringList sentences;
    bool coversAny = false;
    for (const QUrl& folder : added) {
        const QString shown = QDir::toNativeSeparators(folder.toLocalFile());
        QStringList covered;
        for (const PluginScanner::Location& location : PluginScanner::selectLocations({folder}, environment))
            covered << QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(location.url.toLocalFile()),
                                                     location.format);
        coversAny = coversAny || !covered.isEmpty();
        sentences << (covered.isEmpty() ? text::folderCoversNone.arg(shown)
                                        : text::folderCovers.arg(shown, covered.join(QStringLiteral(", "))));
    }
    return OperationNotice::make(text::folderAuthorizedTitle, sentences.join(u' '),
                                 coversAny ? NoticeStyle::success : NoticeStyle::warning);
}

QString protectionLabel(int level) {
    switch (level) {
    case 1:
        return QStringLiteral("Partially Protected");
    case 2:
        return QStringLiteral("All Formats Protected");
    case 3:
        return QStringLiteral("Mandatory Protection");
    default:
        return QStringLiteral("Not Protected");
    }
}

QString bundleEntry(const PluginBundleRecord& record) {
    return record.format + QStringLiteral(" [") +
           (record.isProtected ? QStringLiteral("Protected") : QStringLiteral("Not Protected")) +
           QStringLiteral("]: ") + record.quarantinePath.value_or(record.path);
}

QStringList csvFields(const Plugin& plugin) {
    QStringList bundles;
    for (const PluginBundleRecord& record : plugin.bundleRecords())
        bundles << bundleEntry(record);
    return {plugin.name,
            plugin.manufacturer,
            plugin.version,
            plugin.formats.join(text::listSeparator),
            plugin.architecture,
            plugin.size,
            rawValue(plugin.status),
            protectionLabel(plugin.protectionLevel()),
            bundles.join(text::listSeparator)};
}

// How many lists back the changed products are known.
constexpr std::size_t maxRecentChanges = 8;

// The bar under the table while the helper cannot quarantine.
std::optional<QString> blockingText(const PluginManagementService& service) {
    const std::optional<QString> reason = service.quarantineBlockingReason();
    if (!reason)
        return std::nullopt;
    return *reason + text::helperStillAvailable;
}

int activeBundleCount(const Plugin& plugin) {
    int count = 0;
    plugin.forEachBundleRecord([&](const PluginBundleRecord& record) { count += record.isActive() ? 1 : 0; });
    return count;
}

} // namespace

// Defers the change handlers to the end of an action, so they see what the action left.
class InventoryViewModel::ActionScope {
public:
    explicit ActionScope(InventoryViewModel& model) : m_model(model) { ++m_model.m_actionDepth; }
    ~ActionScope() {
        if (--m_model.m_actionDepth == 0) {
            m_model.settle();
            m_model.publish();
        }
    }
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;

private:
    InventoryViewModel& m_model;
};

InventoryViewModel::InventoryViewModel(PluginFolderAccess& folderAccess,
                                       PluginManagementService& managementService,
                                       PluginInventoryStore& store,
                                       Binding<std::optional<Plugin>> selectedPlugin, Binding<QString> query,
                                       ScreenServices services, QObject* parent)
    : QObject(parent), m_folderAccess(folderAccess), m_service(managementService), m_store(store),
      m_selectedPlugin(std::move(selectedPlugin)), m_services(std::move(services)),
      m_shown(m_rows, std::move(query)) {
    m_rows.setPlugins(m_store.activePlugins());
    m_shown.followFacets({{}, m_store.plugins(), std::nullopt});
    updateMetrics();
    m_helperBlockingText = blockingText(m_service);
    // The screen opens on nothing inspected but what its selection holds.
    m_inventoryMoved = true;
    settle();
    m_changedParts = 0;

    connect(&m_store, &PluginInventoryStore::pluginsChanged, this, &InventoryViewModel::onPluginsChanged);
    // A new choice of the search or a menu may hide selected products.
    connect(&m_shown, &InventoryFilterModel::choiceChanged, this, [this] {
        const ActionScope scope(*this);
        m_filterMoved = true;
        touch(filtersPart);
    });
    connect(&m_store, &PluginInventoryStore::inaccessibleLocationsChanged, this,
            &InventoryViewModel::inaccessibleLocationsChanged);
    for (auto signal :
         {&PluginInventoryStore::lastScanNoticeChanged, &PluginInventoryStore::lastStorageErrorChanged,
          &PluginInventoryStore::lastOperationErrorChanged,
          &PluginInventoryStore::fileActionsBlockedByStorageChanged})
        connect(&m_store, signal, this, &InventoryViewModel::messageBarsChanged);
    connect(&m_folderAccess, &PluginFolderAccess::lastErrorChanged, this,
            &InventoryViewModel::messageBarsChanged);
    const auto touching = [this](quint8 parts) { return [this, parts] { touch(parts); }; };
    connect(&m_store, &PluginInventoryStore::isScanningChanged, this, touching(headerPart | scanStatusPart));
    connect(&m_store, &PluginInventoryStore::lastScanDateChanged, this, touching(headerPart));
    connect(&m_store, &PluginInventoryStore::inaccessibleLocationsChanged, this, touching(scanStatusPart));
    m_progressTimer.setSingleShot(true);
    connect(&m_progressTimer, &QTimer::timeout, this, &InventoryViewModel::showScanProgress);
    connect(&m_store, &PluginInventoryStore::scanProgressChanged, this, &InventoryViewModel::onScanProgress);
    connect(&m_folderAccess, &PluginFolderAccess::authorizedFoldersChanged, this, touching(headerPart));
    // Whether the helper can move bundles decides its bar and every quarantine reason (a store whose
    // file actions are blocked gives those reasons too); a request in flight holds back a scan.
    connectTransactionReadiness(m_store, m_service, this, [this] {
        touch((updateHelperBlockingText() ? helperBlockingPart : 0) | partsWithReasons());
    });
    connect(&m_service, &PluginManagementService::isWorkingChanged, this, touching(headerPart));
    connect(&m_store, &PluginInventoryStore::fileActionsBlockedByStorageChanged, this,
            [this] { touch(partsWithReasons()); });
}

void InventoryViewModel::onScanProgress() {
    if (m_progressTimer.isActive())
        return;
    const qint64 since = m_progressShown.isValid() ? m_progressShown.elapsed() : progressInterval;
    if (since >= progressInterval)
        showScanProgress();
    else
        m_progressTimer.start(static_cast<int>(progressInterval - since));
}

void InventoryViewModel::showScanProgress() {
    m_progressShown.start();
    touch(scanStatusPart);
}

void InventoryViewModel::touch(quint8 parts) {
    m_changedParts |= parts;
    if (m_actionDepth == 0 && !m_settling)
        publish();
}

quint8 InventoryViewModel::partsWithReasons() const {
    // The plans behind the reasons look at every product's bundles, so they follow any change.
    return (m_selectedPluginIDs.isEmpty() ? 0 : selectionPart) | (selectedPlugin() ? inspectorPart : 0);
}

void InventoryViewModel::publish() {
    // Taken first: a part's receiver may start another change, which publishes its own parts.
    const quint8 parts = std::exchange(m_changedParts, 0);
    const std::pair<Part, void (InventoryViewModel::*)()> partSignals[] = {
        {headerPart, &InventoryViewModel::headerChanged},
        {scanStatusPart, &InventoryViewModel::scanStatusChanged},
        {helperBlockingPart, &InventoryViewModel::helperBlockingChanged},
        {filtersPart, &InventoryViewModel::filtersChanged},
        {selectionPart, &InventoryViewModel::selectionChanged},
        {inspectorPart, &InventoryViewModel::inspectorChanged},
        {alertsPart, &InventoryViewModel::alertsChanged},
    };
    for (const auto& [part, signal] : partSignals) {
        if (parts & part)
            Q_EMIT(this->*signal)();
    }
}

quint8 InventoryViewModel::traitsAt(const PluginList& plugins, std::size_t index) {
    const int level = plugins.protectionLevelAt(index);
    return static_cast<quint8>((level == 0 || level == 1 ? protectable : 0) |
                               (level != 0 && !plugins.isMandatoryShellAt(index) ? unprotectable : 0));
}

void InventoryViewModel::onPluginsChanged(const PluginListChange& change) {
    const ActionScope scope(*this);
    // The table's rows follow the products the change names; the menus move their counts by them.
    m_rows.follow(m_store.activePlugins(), change.changedIDs);
    m_shown.followFacets(change);
    updateMetrics();
    m_summary.reset();
    m_inventoryMoved = true;
    // Said once the selection has settled on the new list.
    touch(filtersPart | partsWithReasons());
}

// State.

std::optional<Plugin> InventoryViewModel::selectedPlugin() const {
    return m_selectedPlugin.get ? m_selectedPlugin.get() : std::nullopt;
}

void InventoryViewModel::setSelectedPlugin(const std::optional<Plugin>& plugin) {
    if (!m_selectedPlugin.set || plugin == selectedPlugin())
        return;
    m_selectedPlugin.set(plugin);
    touch(inspectorPart);
}

void InventoryViewModel::setSelectedPluginIDs(const QSet<QUuid>& ids) {
    if (ids == m_selectedPluginIDs)
        return;
    const ActionScope scope(*this);
    setSelection(ids);
}

void InventoryViewModel::setConfirmBatchQuarantine(bool confirm) {
    if (confirm == m_confirmBatchQuarantine)
        return;
    const ActionScope scope(*this);
    m_confirmBatchQuarantine = confirm;
    touch(alertsPart);
}

void InventoryViewModel::dismissExportError() {
    if (!m_exportError)
        return;
    const ActionScope scope(*this);
    m_exportError.reset();
    touch(alertsPart);
}

// Header, toolbar, cards and the scan status.

QString InventoryViewModel::subtitle() const {
    const auto& date = m_store.lastScanDate();
    if (!date)
        return text::sampleSubtitle;
    return text::scannedSubtitle.arg(m_services.formatters->abbreviatedDateShortTime(*date));
}

std::optional<QString> InventoryViewModel::folderLabel() const {
    const QList<QUrl>& folders = m_folderAccess.authorizedFolders();
    if (folders.isEmpty())
        return std::nullopt;
    if (folders.size() == 1)
        return folders.front().toLocalFile();
    return text::foldersAuthorized.arg(folders.size());
}

bool InventoryViewModel::isScanning() const {
    return m_store.isScanning();
}

bool InventoryViewModel::canExport() const {
    return !m_store.isScanning() && m_store.lastScanDate().has_value();
}

bool InventoryViewModel::canScan() const {
    return !m_service.isWorking();
}

void InventoryViewModel::updateMetrics() {
    const PluginList::ActiveFacets& facets = m_shown.facets();
    const QHash<QString, int>& architectures = facets.architectures;
    const auto products = [&](const char* architecture) {
        return architectures.value(QLatin1String(architecture));
    };
    const int multipleFormats = facets.multipleFormats;
    const int appleSilicon = products("Apple Silicon") + products("Universal");
    const int needsReview = products("Intel") + products("Unknown");
    std::vector<Metric> metrics = {
        {QStringLiteral("externaldrive"), QStringLiteral("Plugin Products"),
         QString::number(activePlugins().size()), QStringLiteral("Active inventory"), Palette::accent()},
        {QStringLiteral("doc.on.doc"), QStringLiteral("Multiple Formats"), QString::number(multipleFormats),
         QStringLiteral("More than one format"), Palette::amber()},
        {QStringLiteral("cpu"), QStringLiteral("Apple Silicon"), QString::number(appleSilicon),
         QStringLiteral("Native or Universal"), Palette::green()},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("Needs Review"),
         QString::number(needsReview), QStringLiteral("Informational notes"), Palette::amber()},
    };
    if (metrics == m_metrics)
        return;
    m_metrics = std::move(metrics);
    Q_EMIT metricsChanged();
}

InventoryViewModel::ScanStatusArea InventoryViewModel::scanStatusArea() const {
    if (m_store.isScanning())
        return m_store.scanProgress() ? ScanStatusArea::progress : ScanStatusArea::preparing;
    return m_store.inaccessibleLocations().isEmpty() ? ScanStatusArea::none : ScanStatusArea::limitedAccess;
}

QString InventoryViewModel::preparingText() {
    return text::preparing;
}

QString InventoryViewModel::scanProgressTitle() const {
    const auto& progress = m_store.scanProgress();
    return progress ? text::scanning.arg(progress->format) : text::preparing;
}

QString InventoryViewModel::scanProgressCount() const {
    const auto& progress = m_store.scanProgress();
    return text::bundlesFound.arg(progress ? progress->discoveredBundles : 0);
}

int InventoryViewModel::scanProgressValue() const {
    const auto& progress = m_store.scanProgress();
    return progress ? progress->completedLocations : 0;
}

int InventoryViewModel::scanProgressTotal() const {
    const auto& progress = m_store.scanProgress();
    return std::max(progress ? progress->totalLocations : 0, 1);
}

QString InventoryViewModel::scanProgressLocation() const {
    const auto& progress = m_store.scanProgress();
    return progress ? progress->location : QString();
}

QStringList InventoryViewModel::inaccessibleLocations() const {
    return m_store.inaccessibleLocations();
}

std::vector<InventoryViewModel::MessageBar> InventoryViewModel::messageBars() const {
    std::vector<MessageBar> bars;
    if (const auto& notice = m_store.lastScanNotice())
        bars.push_back({*notice, Palette::accent()});
    if (const auto& error = m_store.lastStorageError()) {
        // A store blocked by its state file read it and never writes it; only a write can fail then.
        // On a read-only data folder the store's own sentence says what happened.
        const QString prefix = m_store.dataFolderReadOnly()            ? QString()
                               : m_store.fileActionsBlockedByStorage() ? text::unreadableState
                                                                       : text::storageError;
        bars.push_back({prefix + *error, Palette::amber()});
    }
    if (const auto& error = m_folderAccess.lastError())
        bars.push_back({text::folderError + *error, Palette::amber()});
    if (const auto& error = m_store.lastOperationError())
        bars.push_back({*error, Palette::amber()});
    return bars;
}

bool InventoryViewModel::updateHelperBlockingText() {
    std::optional<QString> text = blockingText(m_service);
    if (text == m_helperBlockingText)
        return false;
    m_helperBlockingText = std::move(text);
    return true;
}

// Selection.

const Plugin* InventoryViewModel::activePlugin(const QUuid& id) const {
    const std::optional<std::size_t> found = activePlugins().indexOf(id);
    return found ? &activePlugins()[*found] : nullptr;
}

PluginList InventoryViewModel::selectedPlugins() const {
    if (m_selectedPluginIDs.isEmpty())
        return {};
    const PluginList& plugins = activePlugins();
    std::vector<std::size_t> selected;
    for (std::size_t index = 0; index < plugins.size(); ++index) {
        if (m_selectedPluginIDs.contains(plugins.idAt(index)))
            selected.push_back(index);
    }
    return plugins.subset(selected);
}

void InventoryViewModel::setSelection(const QSet<QUuid>& ids) {
    if (ids == m_selectedPluginIDs)
        return;
    m_selectedPluginIDs = ids;
    m_summary.reset();
    m_selectionMoved = true;
    touch(selectionPart);
}

const InventoryViewModel::SelectionSummary& InventoryViewModel::selectionSummary() const {
    if (m_summary)
        return *m_summary;
    SelectionSummary summary;
    const PluginList& plugins = activePlugins();
    for (std::size_t index = 0; !m_selectedPluginIDs.isEmpty() && index < plugins.size(); ++index) {
        if (m_selectedPluginIDs.contains(plugins.idAt(index))) {
            ++summary.count;
            summary.traits |= traitsAt(plugins, index);
        }
    }
    return m_summary.emplace(summary);
}

int InventoryViewModel::selectedPluginCount() const {
    return selectionSummary().count;
}

bool InventoryViewModel::canProtectSelected() const {
    return selectionSummary().traits & protectable;
}

bool InventoryViewModel::canRemoveProtectionFromSelected() const {
    return selectionSummary().traits & unprotectable;
}

std::optional<QString> InventoryViewModel::batchQuarantineReason() const {
    if (auto reason = m_service.quarantineBlockingReason())
        return reason;
    return m_store.planQuarantine(activeBundleSelections(selectedPlugins()));
}

QString InventoryViewModel::batchQuarantineMessage() const {
    const PluginList selected = selectedPlugins();
    int bundles = 0;
    for (const Plugin& plugin : selected)
        bundles += activeBundleCount(plugin);
    return text::batchMessage.arg(selected.size()).arg(bundles);
}

void InventoryViewModel::clearSelection() {
    const ActionScope scope(*this);
    setSelection({});
    setSelectedPlugin(std::nullopt);
}

void InventoryViewModel::setBatchProtection(bool protect) {
    const ActionScope scope(*this);
    m_store.setBatchProtection(selectedPlugins(), protect);
}

std::optional<QString> InventoryViewModel::quarantineReason(const Plugin& plugin) const {
    if (auto reason = m_service.quarantineBlockingReason())
        return reason;
    return m_store.planQuarantine(activeBundleSelections({plugin}));
}

std::optional<QString> InventoryViewModel::bundleQuarantineReason(const Plugin& plugin,
                                                                  const PluginBundleRecord& bundle) const {
    if (auto reason = m_service.quarantineBlockingReason())
        return reason;
    return m_store.planQuarantine({PluginBundleSelection{plugin.id, bundle.id()}});
}

void InventoryViewModel::setProtection(const Plugin& plugin, bool protect) {
    const ActionScope scope(*this);
    m_store.setProtection(plugin, protect);
    // The product-level change finds the fresh record by manufacturer and name.
    const QString wanted = productProtectionKey(plugin);
    const auto found = std::ranges::find_if(
        activePlugins(), [&](const Plugin& product) { return productProtectionKey(product) == wanted; });
    setSelectedPlugin(found == activePlugins().end() ? std::nullopt : std::optional<Plugin>(*found));
}

void InventoryViewModel::setBundleProtection(const Plugin& plugin, const PluginBundleRecord& bundle,
                                             bool protect) {
    const ActionScope scope(*this);
    m_store.setFormatProtection(PluginBundleSelection{plugin.id, bundle.id()}, protect);
    const Plugin* fresh = activePlugin(plugin.id);
    setSelectedPlugin(fresh ? std::optional<Plugin>(*fresh) : std::nullopt);
}

void InventoryViewModel::quarantinePlugins(const PluginList& plugins) {
    quarantineSelections(activeBundleSelections(plugins));
}

void InventoryViewModel::quarantineSelections(const std::vector<PluginBundleSelection>& selections) {
    runPrivilegedAction(quarantineRoad(m_store, m_service, selections), this, [this] {
        const ActionScope scope(*this);
        setSelection({});
        setSelectedPlugin(std::nullopt);
    });
}

// The change handlers.

void InventoryViewModel::settle() {
    if (m_settling)
        return;
    m_settling = true;
    // In this order each handler sees what the one before it left, and none undoes another: the
    // selection keeps what is active, then what is shown, and the inspector follows the selection.
    const bool inventoryMoved = std::exchange(m_inventoryMoved, false);
    if (inventoryMoved)
        reconcileSelectionWithInventory();
    if (std::exchange(m_filterMoved, false) || inventoryMoved)
        pruneSelectionToVisibleRows();
    if (std::exchange(m_selectionMoved, false))
        syncInspectedPlugin();
    m_settling = false;
}

void InventoryViewModel::reconcileSelectionWithInventory() {
    QSet<QUuid> kept;
    const PluginList& plugins = activePlugins();
    for (std::size_t index = 0; !m_selectedPluginIDs.isEmpty() && index < plugins.size(); ++index) {
        if (m_selectedPluginIDs.contains(plugins.idAt(index)))
            kept.insert(plugins.idAt(index));
    }
    setSelection(kept);
    if (m_selectedPluginIDs.isEmpty()) {
        setSelectedPlugin(std::nullopt);
        return;
    }
    if (const std::optional<Plugin> inspected = selectedPlugin();
        inspected && m_selectedPluginIDs.contains(inspected->id)) {
        if (const Plugin* fresh = activePlugin(inspected->id)) {
            setSelectedPlugin(*fresh);
            return;
        }
    }
    const auto first = std::ranges::find_if(
        plugins, [&](const Plugin& plugin) { return m_selectedPluginIDs.contains(plugin.id); });
    setSelectedPlugin(first == plugins.end() ? std::nullopt : std::optional<Plugin>(*first));
}

void InventoryViewModel::syncInspectedPlugin() {
    const QSet<QUuid>& ids = m_selectedPluginIDs;
    if (ids.isEmpty()) {
        setSelectedPlugin(std::nullopt);
        return;
    }
    if (const std::optional<Plugin> inspected = selectedPlugin(); inspected && ids.contains(inspected->id))
        return;
    const std::vector<int> shown = m_shown.shownRowsAmong(ids);
    setSelectedPlugin(shown.empty() ? std::nullopt : std::optional<Plugin>(m_rows.pluginAt(shown.front())));
}

void InventoryViewModel::pruneSelectionToVisibleRows() {
    QSet<QUuid> visible;
    for (int row : m_shown.shownRowsAmong(m_selectedPluginIDs))
        visible.insert(m_rows.pluginAt(row).id);
    setSelection(visible);
}

// Scan, folders and export.

void InventoryViewModel::appear() {
    clearSelection();
}

void InventoryViewModel::scanPlugins() {
    m_store.startScan(m_folderAccess.authorizedFolders(), &m_service);
}

void InventoryViewModel::cancelScan() {
    if (m_store.isScanning() && m_store.scanControl())
        m_store.scanControl()->requestCancellation();
}

void InventoryViewModel::authorizeFolders() {
    const QList<QUrl> before = m_folderAccess.authorizedFolders();
    m_folderAccess.authorizeFolders();
    QList<QUrl> added;
    for (const QUrl& folder : m_folderAccess.authorizedFolders()) {
        if (!before.contains(folder))
            added << folder;
    }
    if (auto notice = folderCoverageNotice(added, m_store.environment().scanner))
        m_store.presentNotice(std::move(*notice));
}

void InventoryViewModel::openParentFolder(const QString& location) {
    quorvane::openParentFolder(location);
}

void InventoryViewModel::exportCSV(QWidget* parent) {
    const SaveRequest request{text::exportPanelTitle, text::exportFileName,
                              QStringLiteral("Comma-separated values (*.csv)"), QStringLiteral("csv")};
    const ExportOutcome outcome = exportAtomically(*m_services.saveLocation, parent, request,
                                                   [this] { return csvDocument(activePlugins()); });
    switch (outcome.kind) {
    case ExportOutcome::Kind::cancelled:
        return;
    case ExportOutcome::Kind::written:
        m_store.presentNotice(
            OperationNotice::make(text::exportedTitle, text::exportedMessage, NoticeStyle::success));
        return;
    case ExportOutcome::Kind::failed: {
        const ActionScope scope(*this);
        m_exportError = outcome.error;
        touch(alertsPart);
        return;
    }
    }
}

QStringList InventoryViewModel::csvHeader() {
    return {QStringLiteral("Plugin"),  QStringLiteral("Manufacturer"), QStringLiteral("Version"),
            QStringLiteral("Formats"), QStringLiteral("Architecture"), QStringLiteral("Size"),
            QStringLiteral("Status"),  QStringLiteral("Protected"),    QStringLiteral("Bundle Locations")};
}

QString InventoryViewModel::csvRow(const Plugin& plugin) {
    return CsvWriter::line(csvFields(plugin));
}

QByteArray InventoryViewModel::csvDocument(const PluginList& plugins) {
    CsvWriter writer(csvHeader());
    for (const Plugin& plugin : plugins)
        writer.addRow(csvFields(plugin));
    return writer.bytes();
}

} // namespace quorvane
