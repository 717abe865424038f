/*
 * The view-model behind the Inventory screen turns the plugin store, folder access and management
 * helper into rows, filters, metrics, a selection and per-part change signals. Changes gather as
 * bits in m_changedParts through touch(). publish() emits one signal per bit, but only while no
 * ActionScope is open and settle() is not running. Each user action or store change runs inside a
 * scope. When the outermost scope closes, settle() fits the selection to the inventory and the
 * filters and re-points the inspector, and then the parts are published. Metrics, message bars and
 * inaccessible locations are signalled directly, outside the part bits.
 */
#include "Views/Screens/Inventory/InventoryViewModel.h"

#include "Discovery/PluginFolderAccess.h"
#include "HelperClient/PluginManagementService.h"
#include "Model/Identity.h"
#include "Model/OperationNotice.h"
#include "Store/PluginInventoryStore.h"
#include "Store/StoreEnvironment.h"
#include "Views/Kit/Palette.h"
#include "Views/Screens/Inventory/FolderCoverageNotice.h"
#include "Views/Screens/Inventory/InventoryCsv.h"
#include "Views/Screens/Shared/ExportFile.h"
#include "Views/Screens/Shared/FileActions.h"
#include "Views/Screens/Shared/ScreenServices.h"

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {

namespace text {
const QString sampleSubtitle = QStringLiteral("Sample inventory — run a read-only scan to inspect this Mac.");
const QString scannedSubtitle = QStringLiteral("Read-only scan completed %1.");
const QString foldersAuthorized = QStringLiteral("%1 folders authorized");
const QString scanning = QStringLiteral("Scanning %1 plugins…");
const QString bundlesFound = QStringLiteral("%1 bundles found");
const QString storageError = QStringLiteral("Quorvane could not save its local inventory state: ");
const QString unreadableState = QStringLiteral("Quorvane could not read its local inventory state: ");
const QString folderError = QStringLiteral("Folder authorization failed: ");
const QString helperStillAvailable =
    QStringLiteral(" Scanning, search, export, and protection remain available.");
const QString helperWorkingStillAvailable =
    QStringLiteral(" Search, export, and protection remain available.");
// %1 is the number of selected products and %2 the number of their active bundle selections, both
// filled by batchQuarantineMessage().
const QString batchMessage =
    QStringLiteral("Quorvane will move %1 selected plugins (%2 format bundles) into reversible quarantine. "
                   "Every bundle has been preflighted; no permanent deletion will occur.");
const QString exportedTitle = QStringLiteral("Inventory Exported");
const QString exportedMessage = QStringLiteral("The CSV report was saved to the location you selected.");
} // namespace text

// The bar under the table while the helper cannot quarantine. A scan waits too while the helper
// works (header().canScan).
std::optional<QString> blockingText(const PluginManagementService& service) {
    // No reason means the helper can quarantine, so there is no bar. Otherwise the reason gets a
    // tail naming what still works, and scanning drops out of that tail while the helper is busy.
    const std::optional<QString> reason = service.quarantineBlockingReason();
    if (!reason)
        return std::nullopt;
    return *reason + (service.isWorking() ? text::helperWorkingStillAvailable : text::helperStillAvailable);
}

} // namespace

// Defers the change handlers to the end of an action, so they see what the action left.
class InventoryViewModel::ActionScope {
public:
    // Scopes nest by depth. Only the one that brings the depth back to zero settles and publishes,
    // so an action that triggers another handler while its scope is open adds its parts to the
    // same batch.
    explicit ActionScope(InventoryViewModel& model) : m_model(model) { ++m_model.m_actionDepth; }
    ~ActionScope() {
        if (--m_model.m_actionDepth == 0) {
            // Settling comes before publishing, so the parts that settle touched (a pruned
            // selection, a moved inspector) go out in the same publish.
            m_model.settle();
            m_model.publish();
        }
    }
    // Not copyable, since a copy would lower the depth a second time on destruction.
    ActionScope(const ActionScope&) = delete;

private:
    InventoryViewModel& m_model;
};

InventoryViewModel::InventoryViewModel(PluginFolderAccess& folderAccess,
                                       PluginManagementService& managementService,
                                       PluginInventoryStore& store, TransactionJournals& journals,
                                       Binding<std::optional<QUuid>> selectedPluginID, Binding<QString> query,
                                       std::shared_ptr<const Formatters> formatters, QObject* parent)
    : QObject(parent), m_folderAccess(folderAccess), m_service(managementService), m_store(store),
      m_journals(journals), m_selectedPluginID(std::move(selectedPluginID)),
      m_formatters(std::move(formatters)), m_shown(m_rows, std::move(query)),
      m_progressShown(std::chrono::milliseconds(50), [this] { touch(scanStatusPart); }) {
    // Order matters here: updateMetrics() reads m_shown.facets(), so the facets must follow the
    // store's plugins before the metrics are counted.
    m_rows.setPlugins(m_store.activePlugins());
    m_shown.followFacets({{}, m_store.plugins(), std::nullopt});
    updateMetrics();
    m_helperBlockingText = blockingText(m_service);
    // The screen opens on nothing inspected but what its selection holds.
    m_inventoryMoved = true;
    settle();
    // Parts touched while settling are dropped, because nothing is connected to the signals yet.
    m_changedParts = 0;

    connect(&m_store, &PluginInventoryStore::pluginsChanged, this, &InventoryViewModel::onPluginsChanged);
    // A new choice of the search or a menu may hide selected products.
    connect(&m_shown, &InventoryFilterModel::choiceChanged, this, [this] {
        // The scope lets settle() prune the selection to the newly shown rows before
        // filtersChanged and selectionChanged go out.
        const ActionScope scope(*this);
        m_filterMoved = true;
        touch(filtersPart);
    });
    connect(&m_store, &PluginInventoryStore::inaccessibleLocationsChanged, this,
            &InventoryViewModel::inaccessibleLocationsChanged);
    // These store signals and the folder-access error below are forwarded straight to
    // messageBarsChanged, and messageBars() rebuilds the list from current values.
    for (auto signal :
         {&PluginInventoryStore::lastScanNoticeChanged, &PluginInventoryStore::lastStorageErrorChanged,
          &PluginInventoryStore::lastOperationErrorChanged,
          &PluginInventoryStore::fileActionsBlockedByStorageChanged})
        connect(&m_store, signal, this, &InventoryViewModel::messageBarsChanged);
    connect(&m_folderAccess, &PluginFolderAccess::lastErrorChanged, this,
            &InventoryViewModel::messageBarsChanged);
    // Makes a slot that ORs a fixed set of parts. Outside any action, that publishes at once.
    const auto touching = [this](quint8 parts) { return [this, parts] { touch(parts); }; };
    connect(&m_store, &PluginInventoryStore::isScanningChanged, this, touching(headerPart | scanStatusPart));
    connect(&m_store, &PluginInventoryStore::lastScanDateChanged, this, touching(headerPart));
    connect(&m_store, &PluginInventoryStore::inaccessibleLocationsChanged, this, touching(scanStatusPart));
    // Progress ticks go through the 50 ms throttle, whose callback touches only the scan status
    // part, instead of touching it on every tick.
    connect(&m_store, &PluginInventoryStore::scanProgressChanged, &m_progressShown, &Throttle::request);
    connect(&m_folderAccess, &PluginFolderAccess::authorizedFoldersChanged, this, touching(headerPart));
    // Whether the helper can move bundles decides its bar and every quarantine reason (a store whose
    // file actions are blocked gives those reasons too); a request in flight holds back a scan.
    connectTransactionReadiness(m_store, m_journals, m_service, this, [this] {
        // The helper bar part is touched only when its text really changed. The reason parts are
        // touched every time, since the plans behind them may differ.
        touch((updateHelperBlockingText() ? helperBlockingPart : 0) | partsWithReasons());
    });
    connect(&m_service, &PluginManagementService::isWorkingChanged, this, touching(headerPart));
    connect(&m_store, &PluginInventoryStore::fileActionsBlockedByStorageChanged, this,
            [this] { touch(partsWithReasons()); });
}

// Inside an action or during settle() the parts only accumulate. Otherwise they publish
// immediately; for example, lastScanDateChanged outside any action emits headerChanged right away.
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
    // The table fixes the emission order. For example, filtersPart | selectionPart emits
    // filtersChanged before selectionChanged.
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

void InventoryViewModel::onPluginsChanged(const PluginListChange& change) {
    // The scope defers settle() until the rows, facets and metrics below reflect the new list.
    const ActionScope scope(*this);
    // The table's rows follow the products the change names; the menus move their counts by them.
    m_rows.follow(m_store.activePlugins(), change.changedIDs);
    m_shown.followFacets(change);
    updateMetrics();
    // The cached batch bar is cleared because protection levels and indices may have moved with
    // the list.
    m_batchBar.reset();
    m_inventoryMoved = true;
    // Said once the selection has settled on the new list.
    touch(filtersPart | partsWithReasons());
}

// State.

const Plugin* InventoryViewModel::activePlugin(const QUuid& id) const {
    // The returned pointer points into the active list, so it is only good until that list
    // changes.
    const std::optional<std::size_t> found = activePlugins().indexOf(id);
    return found ? &activePlugins()[*found] : nullptr;
}

std::optional<Plugin> InventoryViewModel::selectedPlugin() const {
    const std::optional<QUuid> id = m_selectedPluginID.get();
    const Plugin* plugin = id ? activePlugin(*id) : nullptr;
    // Returns a copy, which stays valid after the store replaces its records.
    return plugin ? std::optional(*plugin) : std::nullopt;
}

// Opens no scope of its own. Called outside an action, the inspector part publishes immediately.
// Setting the same ID again does nothing.
void InventoryViewModel::setSelectedPlugin(const Plugin* plugin) {
    const std::optional<QUuid> id = plugin ? std::optional(plugin->id) : std::nullopt;
    if (id == m_selectedPluginID.get())
        return;
    m_selectedPluginID.set(id);
    touch(inspectorPart);
}

void InventoryViewModel::setSelectedPluginIDs(const QSet<QUuid>& ids) {
    // Returning before the scope avoids a settle and publish when nothing changed.
    if (ids == m_selectedPluginIDs)
        return;
    const ActionScope scope(*this);
    // setSelection() marks the selection as moved, so the scope's settle() re-syncs the inspected
    // product.
    setSelection(ids);
}

void InventoryViewModel::setConfirmBatchQuarantine(bool confirm) {
    if (confirm == m_confirmBatchQuarantine)
        return;
    const ActionScope scope(*this);
    // A change of the confirm state is shown through the alerts part.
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

// Header, cards, the scan status and the bars.

InventoryViewModel::Header InventoryViewModel::header() const {
    Header header;
    const auto& date = m_store.lastScanDate();
    // With no completed scan the subtitle says the inventory is a sample.
    header.subtitle = date ? text::scannedSubtitle.arg(m_formatters->abbreviatedDateShortTime(*date))
                           : text::sampleSubtitle;
    const QList<QUrl>& folders = m_folderAccess.authorizedFolders();
    // One folder shows its local path, several show a count (3 folders gives "3 folders
    // authorized"), and none leaves folderLabel at its default.
    if (folders.size() == 1)
        header.folderLabel = folders.front().toLocalFile();
    else if (!folders.isEmpty())
        header.folderLabel = text::foldersAuthorized.arg(folders.size());
    header.isScanning = m_store.isScanning();
    // Export needs a completed scan date and no scan running.
    header.canExport = !m_store.isScanning() && date.has_value();
    header.canScan = !m_service.isWorking();
    return header;
}

void InventoryViewModel::updateMetrics() {
    const PluginList::ActiveFacets& facets = m_shown.facets();
    const QHash<QString, int>& architectures = facets.architectures;
    // A missing architecture key counts as 0 through QHash::value.
    const auto products = [&](const char* architecture) {
        return architectures.value(QLatin1String(architecture));
    };
    const int multipleFormats = facets.multipleFormats;
    // For example, facets of Apple Silicon 4 and Universal 3 give 7, and Intel 2 with Unknown 1
    // give a Needs Review count of 3.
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
    // Equal cards emit nothing, so a change that leaves every count alone does not redraw them.
    if (metrics == m_metrics)
        return;
    m_metrics = std::move(metrics);
    Q_EMIT metricsChanged();
}

InventoryViewModel::ScanStatus InventoryViewModel::scanStatus() const {
    ScanStatus status;
    status.inaccessibleLocations = m_store.inaccessibleLocations();
    const auto& progress = m_store.scanProgress();
    // When idle, the area is hidden unless some locations could not be read.
    if (!m_store.isScanning()) {
        status.area =
            status.inaccessibleLocations.isEmpty() ? ScanStatusArea::none : ScanStatusArea::limitedAccess;
        return status;
    }
    // A scan with no progress yet shows the preparing state.
    if (!progress) {
        status.area = ScanStatusArea::preparing;
        return status;
    }
    status.area = ScanStatusArea::progress;
    status.progressTitle = text::scanning.arg(progress->format);
    status.progressCount = text::bundlesFound.arg(progress->discoveredBundles);
    status.progressValue = progress->completedLocations;
    // The floor of 1 keeps the bar's range non-empty. A total of 0 gives a range of 0..1 with the
    // value at 0.
    status.progressTotal = std::max(progress->totalLocations, 1);
    status.progressLocation = progress->location;
    return status;
}

std::vector<InventoryViewModel::MessageBar> InventoryViewModel::messageBars() const {
    std::vector<MessageBar> bars;
    // Bars appear in a fixed order: scan notice, storage error, folder error, then operation
    // error.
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

// Reports whether the text changed, so the caller can touch the helper bar part only on a real
// change.
bool InventoryViewModel::updateHelperBlockingText() {
    std::optional<QString> text = blockingText(m_service);
    if (text == m_helperBlockingText)
        return false;
    m_helperBlockingText = std::move(text);
    return true;
}

// Selection.

std::vector<std::size_t> InventoryViewModel::selectedIndices() const {
    std::vector<std::size_t> selected;
    const PluginList& plugins = activePlugins();
    // The indices follow the active list's order. Selected IDs that are no longer active are
    // skipped, and an empty selection ends the loop at once.
    for (std::size_t index = 0; !m_selectedPluginIDs.isEmpty() && index < plugins.size(); ++index) {
        if (m_selectedPluginIDs.contains(plugins.idAt(index)))
            selected.push_back(index);
    }
    return selected;
}

PluginList InventoryViewModel::selectedPlugins() const {
    return activePlugins().subset(selectedIndices());
}

void InventoryViewModel::setSelection(const QSet<QUuid>& ids) {
    if (ids == m_selectedPluginIDs)
        return;
    // The cached batch bar is reset, and the move flag lets settle() re-sync the inspector, also
    // when this is called from within settle() itself.
    m_selectedPluginIDs = ids;
    m_batchBar.reset();
    m_selectionMoved = true;
    touch(selectionPart);
}

const InventoryViewModel::BatchBar& InventoryViewModel::batchBar() const {
    // The bar is cached in m_batchBar until the selection or the inventory changes.
    if (m_batchBar)
        return *m_batchBar;
    const std::vector<std::size_t> selected = selectedIndices();
    BatchBar bar{static_cast<int>(selected.size())};
    // Level 3 is a mandatory shell, whose protection cannot be removed.
    for (std::size_t index : selected) {
        const int level = activePlugins().protectionLevelAt(index);
        // For example, levels {0, 3} allow protecting but not removing protection, and a lone
        // level 2 allows only removal.
        bar.canProtect = bar.canProtect || level == 0 || level == 1;
        bar.canRemoveProtection = bar.canRemoveProtection || level == 1 || level == 2;
        // The loop stops once both actions are possible, since more levels cannot change the bar.
        if (bar.canProtect && bar.canRemoveProtection)
            break;
    }
    return m_batchBar.emplace(bar);
}

std::optional<QString> InventoryViewModel::batchQuarantineReason() const {
    return selectionActionBlockingReason<PrivilegedKind::quarantine>(
        m_journals, m_service, [&] { return activeBundleSelections(selectedPlugins()); });
}

QString InventoryViewModel::batchQuarantineMessage() const {
    const PluginList selected = selectedPlugins();
    // For example, 2 products with 5 active bundle selections read "move 2 selected plugins (5
    // format bundles)".
    return text::batchMessage.arg(selected.size()).arg(activeBundleSelections(selected).size());
}

void InventoryViewModel::clearSelection() {
    // The scope makes clearing both the set and the inspected product settle and publish once.
    const ActionScope scope(*this);
    setSelection({});
    setSelectedPlugin(nullptr);
}

void InventoryViewModel::setBatchProtection(bool protect) {
    const ActionScope scope(*this);
    m_store.setBatchProtection(selectedPlugins(), protect);
}

std::optional<QString> InventoryViewModel::quarantineReason(const Plugin& plugin) const {
    return selectionActionBlockingReason<PrivilegedKind::quarantine>(
        m_journals, m_service, [&] { return activeBundleSelections({plugin}); });
}

std::optional<QString> InventoryViewModel::bundleQuarantineReason(const Plugin& plugin,
                                                                  const PluginBundleRecord& bundle) const {
    return selectionActionBlockingReason<PrivilegedKind::quarantine>(m_journals, m_service, [&] {
        return std::vector<PluginBundleSelection>{{plugin.id, bundle.id()}};
    });
}

void InventoryViewModel::setProtection(const Plugin& plugin, bool protect) {
    const ActionScope scope(*this);
    // The key is taken before the store call, because plugin may refer to a record that the
    // store's change replaces.
    const QString wanted = productProtectionKey(plugin);
    m_store.setProtection(plugin, protect);
    // The product-level change finds the fresh record by manufacturer and name.
    const auto found = std::ranges::find_if(
        activePlugins(), [&](const Plugin& product) { return productProtectionKey(product) == wanted; });
    // The inspector moves to the fresh record, or is cleared when no active product has the key.
    setSelectedPlugin(found == activePlugins().end() ? nullptr : &*found);
}

void InventoryViewModel::setBundleProtection(const Plugin& plugin, const PluginBundleRecord& bundle,
                                             bool protect) {
    const ActionScope scope(*this);
    // The ID is copied before the store call, for the same reason as in setProtection().
    const QUuid id = plugin.id;
    m_store.setFormatProtection(PluginBundleSelection{plugin.id, bundle.id()}, protect);
    setSelectedPlugin(activePlugin(id));
}

void InventoryViewModel::quarantineSelections(const std::vector<PluginBundleSelection>& selections) {
    runSelectionAction<PrivilegedKind::quarantine>(m_store, m_journals, m_service, selections, this,
                                                   [this] { clearSelection(); });
}

// The change handlers.

void InventoryViewModel::settle() {
    // Guards against re-entry, since setSelection() and setSelectedPlugin() reached from here call
    // touch(), which holds back publishing while m_settling is set.
    if (m_settling)
        return;
    m_settling = true;
    // In this order each handler sees what the one before it left, and none undoes another: the
    // selection keeps what is active, then what is shown, and the inspector follows the selection.
    const bool inventoryMoved = std::exchange(m_inventoryMoved, false);
    if (inventoryMoved)
        reconcileSelectionWithInventory();
    // An inventory change also prunes, since the new rows may fall outside the current filters.
    if (std::exchange(m_filterMoved, false) || inventoryMoved)
        pruneSelectionToVisibleRows();
    // The move flag is read after the two steps above, so a selection that they changed is also
    // followed by the inspector in the same pass.
    if (std::exchange(m_selectionMoved, false))
        syncInspectedPlugin();
    m_settling = false;
}

// Keeps the selected IDs that are still active. For example, with {A, B} selected and A inspected,
// removing A leaves {B} selected and moves the inspector to B, the first selected product in list
// order.
void InventoryViewModel::reconcileSelectionWithInventory() {
    const PluginList& plugins = activePlugins();
    QSet<QUuid> kept;
    for (std::size_t index : selectedIndices())
        kept.insert(plugins.idAt(index));
    setSelection(kept);
    // An empty selection also clears the inspector.
    if (m_selectedPluginIDs.isEmpty()) {
        setSelectedPlugin(nullptr);
        return;
    }
    // The inspected product stays while it is selected and active; its record is the current one.
    const std::optional<QUuid> inspected = m_selectedPluginID.get();
    if (inspected && m_selectedPluginIDs.contains(*inspected))
        return;
    const auto first = std::ranges::find_if(
        plugins, [&](const Plugin& plugin) { return m_selectedPluginIDs.contains(plugin.id); });
    setSelectedPlugin(first == plugins.end() ? nullptr : &*first);
}

void InventoryViewModel::syncInspectedPlugin() {
    const QSet<QUuid>& ids = m_selectedPluginIDs;
    const std::optional<Plugin> inspected = selectedPlugin();
    if (!ids.isEmpty() && inspected && ids.contains(inspected->id))
        return;
    // Unlike the inventory pass, this picks the first selected row that the filters show (at most
    // one is asked for), or clears the inspector when none is shown.
    const std::vector<int> shown = m_shown.shownRowsAmong(ids, 1);
    setSelectedPlugin(shown.empty() ? nullptr : &m_rows.pluginAt(shown.front()));
}

void InventoryViewModel::pruneSelectionToVisibleRows() {
    QSet<QUuid> visible;
    // Only the selected rows that pass the current filters remain. setSelection() ignores the
    // result when nothing was dropped.
    for (int row : m_shown.shownRowsAmong(m_selectedPluginIDs))
        visible.insert(m_rows.pluginAt(row).id);
    setSelection(visible);
}

// Scan, folders and export.

void InventoryViewModel::scanPlugins() {
    m_store.startScan(m_folderAccess.authorizedFolders(), &m_service);
}

void InventoryViewModel::cancelScan() {
    // Cancellation is requested only while a scan runs and the store exposes a control for it.
    if (m_store.isScanning() && m_store.scanControl())
        m_store.scanControl()->requestCancellation();
}

void InventoryViewModel::authorizeFolders() {
    // The folder list is compared before and after, so the coverage notice covers only newly added
    // folders. For example, going from {A} to {A, B} gives {B}.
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

void InventoryViewModel::exportCSV(const QString& path) {
    const ExportOutcome outcome =
        exportToFile(path, [this] { return inventoryCsvDocument(activePlugins()); });
    // A written file is reported through the store's notice and touches no part.
    if (outcome.kind == ExportOutcome::Kind::written) {
        m_store.presentNotice(
            OperationNotice::make(text::exportedTitle, text::exportedMessage, NoticeStyle::success));
        return;
    }
    // A failed export stores its error and shows it through the alerts part.
    const ActionScope scope(*this);
    m_exportError = outcome.error;
    touch(alertsPart);
}

} // namespace quorvane
