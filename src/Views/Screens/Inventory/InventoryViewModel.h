#pragma once

#include "Model/Plugin.h"
#include "Model/PluginList.h"
#include "Views/Kit/Binding.h"
#include "Views/Kit/FileManager.h"
#include "Views/Kit/PluginTableModel.h"
#include "Views/Screens/Inventory/InventoryFilterModel.h"
#include "Views/Screens/Shared/MetricFigures.h"
#include "Views/Screens/Shared/Throttle.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class Formatters;
class PluginFolderAccess;
class PluginInventoryStore;
class TransactionJournals;
class PluginManagementService;

// The state and the decisions of the Inventory screen, without widgets: the table's rows and the
// filters that choose the rows shown, the selection kept in step with both, the inspected product
// (held by id), every count, text and enable rule the screen shows, the scan and export actions
// and the quarantine road.
//
// The store's change moves the rows, the filter menus and the metrics by the products it names. A
// change settles the selection first, then tells each part of the screen it touched, by that
// part's own signal.
class InventoryViewModel : public QObject {
    Q_OBJECT
public:
    using Filter = InventoryFilterModel::Filter;
    using Metric = MetricFigures;
    // What the scan status area shows, in the order it is chosen.
    enum class ScanStatusArea { progress, preparing, limitedAccess, none };

    // The page header and its toolbar.
    struct Header {
        QString subtitle;
        // None while no folder is authorised.
        std::optional<QString> folderLabel;
        bool isScanning = false;
        bool canExport = false;
        bool canScan = false;
        bool operator==(const Header&) const = default;
    };
    // The scan status area: which panel shows, what the progress panel says, and the folders the
    // limited-access panel lists.
    struct ScanStatus {
        ScanStatusArea area = ScanStatusArea::none;
        QString progressTitle;
        QString progressCount;
        int progressValue = 0;
        int progressTotal = 1;
        QString progressLocation;
        QStringList inaccessibleLocations;
    };
    struct MessageBar {
        QString text;
        QColor color;
        bool operator==(const MessageBar&) const = default;
    };
    // What the batch bar says of the selection: how many selected products are active, and what
    // its protection buttons allow.
    struct BatchBar {
        int count = 0;
        bool canProtect = false;
        bool canRemoveProtection = false;
    };

    InventoryViewModel(PluginFolderAccess& folderAccess, PluginManagementService& managementService,
                       PluginInventoryStore& store, TransactionJournals& journals,
                       Binding<std::optional<QUuid>> selectedPluginID, Binding<QString> query,
                       std::shared_ptr<const Formatters> formatters, QObject* parent = nullptr);

    // The rows the table shows, and the search and the filter menus that choose them.
    InventoryFilterModel& filters() { return m_shown; }
    // The active products, in store order: the table's rows before they are filtered.
    const PluginList& activePlugins() const { return m_rows.plugins(); }

    // State.
    // The inspected product's current record.
    std::optional<Plugin> selectedPlugin() const;
    const QSet<QUuid>& selectedPluginIDs() const { return m_selectedPluginIDs; }
    void setSelectedPluginIDs(const QSet<QUuid>& ids);
    bool confirmBatchQuarantine() const { return m_confirmBatchQuarantine; }
    void setConfirmBatchQuarantine(bool confirm);
    const std::optional<QString>& exportError() const { return m_exportError; }
    // The "Export Failed" alert was closed.
    void dismissExportError();

    // Header, cards, the scan status and the bars.
    Header header() const;
    const std::vector<Metric>& metrics() const { return m_metrics; }
    ScanStatus scanStatus() const;
    std::vector<MessageBar> messageBars() const;
    // The bar under the table while the helper cannot quarantine.
    const std::optional<QString>& helperBlockingText() const { return m_helperBlockingText; }

    // Selection and actions.
    PluginList selectedPlugins() const;
    // Worked out in one pass and kept until the selection or the product list changes.
    const BatchBar& batchBar() const;
    std::optional<QString> batchQuarantineReason() const;
    QString batchQuarantineMessage() const;
    // Also what every showing of the screen starts with.
    void clearSelection();
    void setBatchProtection(bool protect);
    std::optional<QString> quarantineReason(const Plugin& plugin) const;
    std::optional<QString> bundleQuarantineReason(const Plugin& plugin,
                                                  const PluginBundleRecord& bundle) const;
    void setProtection(const Plugin& plugin, bool protect);
    void setBundleProtection(const Plugin& plugin, const PluginBundleRecord& bundle, bool protect);
    void quarantinePlugins(const PluginList& plugins) {
        quarantineSelections(activeBundleSelections(plugins));
    }
    void quarantineSelections(const std::vector<PluginBundleSelection>& selections);

    // Scan, folders and export.
    void scanPlugins();
    void cancelScan();
    void authorizeFolders();
    void openParentFolder(const QString& location) { quorvane::openParentFolder(location); }
    // Writes every active product to `path`, which the user chose.
    void exportCSV(const QString& path);

Q_SIGNALS:
    // Each part of the screen has its signal, sent once a change has settled and only when
    // something that part shows may have changed; together they come in the order the screen is
    // laid out.
    void headerChanged();
    void scanStatusChanged();
    void helperBlockingChanged();
    // The search, a filter choice, or the products they apply to: the rows shown and their count.
    void filtersChanged();
    // The selection, or what the batch bar says of it (its count, the buttons, the reason).
    void selectionChanged();
    // selectedPlugin(), or what its inspector says of it (its quarantine reasons).
    void inspectorChanged();
    // confirmBatchQuarantine() or exportError().
    void alertsChanged();
    void metricsChanged();
    void inaccessibleLocationsChanged();
    void messageBarsChanged();

private:
    // The parts of the screen a change touches; see the signals.
    enum Part : quint8 {
        headerPart = 1,
        scanStatusPart = 2,
        helperBlockingPart = 4,
        filtersPart = 8,
        selectionPart = 16,
        inspectorPart = 32,
        alertsPart = 64
    };
    // Marks `parts` as changed; outside an action their signals go at once.
    void touch(quint8 parts);
    // The parts whose quarantine reasons follow the helper and the store's file-action state.
    quint8 partsWithReasons() const;
    void publish();
    void onPluginsChanged(const PluginListChange& change);
    const Plugin* activePlugin(const QUuid& id) const;
    void setSelectedPlugin(const Plugin* plugin);
    // Every change of the selection goes through here, which drops its summary.
    void setSelection(const QSet<QUuid>& ids);
    // Runs the change handlers for what changed since the last settle, once each.
    void settle();
    void reconcileSelectionWithInventory();
    void syncInspectedPlugin();
    void pruneSelectionToVisibleRows();
    void updateMetrics();
    // Worked out again whenever the helper's readiness moves; says whether it changed.
    bool updateHelperBlockingText();
    // Where the selected products are among the active ones, in store order.
    std::vector<std::size_t> selectedIndices() const;

    PluginFolderAccess& m_folderAccess;
    PluginManagementService& m_service;
    PluginInventoryStore& m_store;
    TransactionJournals& m_journals;
    Binding<std::optional<QUuid>> m_selectedPluginID;
    std::shared_ptr<const Formatters> m_formatters;

    std::optional<QString> m_exportError;
    QSet<QUuid> m_selectedPluginIDs;
    bool m_confirmBatchQuarantine = false;
    mutable std::optional<BatchBar> m_batchBar;

    // The active products, and those the filters let through (the table shows these).
    PluginTableModel m_rows;
    InventoryFilterModel m_shown;
    std::vector<Metric> m_metrics;
    std::optional<QString> m_helperBlockingText;
    // A scan reports its progress every ten bundles, hundreds of times a second on a fast disk, and
    // each new text lays the screen out again: the status area follows at most once per interval.
    Throttle m_progressShown;

    // What changed since the last settle: the inventory, the filter, the selection.
    bool m_inventoryMoved = false;
    bool m_filterMoved = false;
    bool m_selectionMoved = false;
    bool m_settling = false;
    // The parts whose signals are still to go.
    quint8 m_changedParts = 0;
    // Inside an action: the change handlers run once it has finished, as after a redraw.
    int m_actionDepth = 0;
    class ActionScope;
};

} // namespace quorvane
