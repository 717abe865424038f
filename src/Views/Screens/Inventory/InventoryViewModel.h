#pragma once

#include "Model/Plugin.h"
#include "Model/PluginList.h"
#include "Views/Kit/Binding.h"
#include "Views/Kit/PluginTableModel.h"
#include "Views/Screens/Inventory/InventoryFilterModel.h"
#include "Views/Screens/Shared/AtomicExport.h"
#include "Views/Screens/Shared/ScreenLayout.h"
#include "Views/Screens/Shared/ScreenServices.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quorvane {

class BatchSelectionBar;
class FilterMenu;
class KitButton;
class MultiSelectPluginTable;
class PluginDetailPane;
class PluginFolderAccess;
class PluginInventoryStore;
class PluginManagementService;

// The state and the decisions of the Inventory screen, without widgets: the filters and the search,
// the selection kept in step with the inventory and the filters, every count, text and enable rule
// the screen shows, the scan and export actions and the quarantine road.
//
// Derived values follow the store at once. Lists that a large inventory makes costly (the active
// products, the filtered rows and the folded search texts) are kept until the inventory or a filter
// changes, which gives the same values as computing them on every read. The metrics and the filter
// options are worked out when the inventory changes (the options moved by the products a change
// names), and a signal says when they did. A change settles the selection first, then tells each
// part of the screen it touched, by that part's own signal.
class InventoryViewModel : public QObject {
    Q_OBJECT
public:
    using Filter = InventoryFilterModel::Filter;
    // What the scan status area shows, in the order it is chosen.
    enum class ScanStatusArea { progress, preparing, limitedAccess, none };

    using Metric = MetricSpec;
    struct MessageBar {
        QString text;
        QColor color;
        bool operator==(const MessageBar&) const = default;
    };

    InventoryViewModel(PluginFolderAccess& folderAccess, PluginManagementService& managementService,
                       PluginInventoryStore& store, Binding<std::optional<Plugin>> selectedPlugin,
                       Binding<QString> query, ScreenServices services, QObject* parent = nullptr);

    PluginInventoryStore& store() const { return m_store; }
    PluginManagementService& managementService() const { return m_service; }

    // The rows the table shows, and the search and the filter menus that choose them.
    InventoryFilterModel& filters() { return m_shown; }
    const InventoryFilterModel& filters() const { return m_shown; }

    // State.
    std::optional<Plugin> selectedPlugin() const;
    const QSet<QUuid>& selectedPluginIDs() const { return m_selectedPluginIDs; }
    void setSelectedPluginIDs(const QSet<QUuid>& ids);
    bool confirmBatchQuarantine() const { return m_confirmBatchQuarantine; }
    void setConfirmBatchQuarantine(bool confirm);
    const std::optional<QString>& exportError() const { return m_exportError; }
    // The "Export Failed" alert was closed.
    void dismissExportError();

    // Header, toolbar, cards and the scan status.
    QString subtitle() const;
    // None while no folder is authorised.
    std::optional<QString> folderLabel() const;
    bool isScanning() const;
    bool canExport() const;
    bool canScan() const;
    const std::vector<Metric>& metrics() const { return m_metrics; }
    ScanStatusArea scanStatusArea() const;
    QString scanProgressTitle() const;
    // What the status area says while the scan gathers its locations.
    static QString preparingText();
    QString scanProgressCount() const;
    int scanProgressValue() const;
    int scanProgressTotal() const;
    QString scanProgressLocation() const;
    QStringList inaccessibleLocations() const;
    std::vector<MessageBar> messageBars() const;
    // The bar under the table while the helper cannot quarantine.
    const std::optional<QString>& helperBlockingText() const { return m_helperBlockingText; }

    // The active products, in store order: the table's rows.
    const PluginList& activePlugins() const { return m_rows.plugins(); }

    // Selection and actions.
    PluginList selectedPlugins() const;
    int selectedPluginCount() const;
    bool canProtectSelected() const;
    bool canRemoveProtectionFromSelected() const;
    std::optional<QString> batchQuarantineReason() const;
    QString batchQuarantineMessage() const;
    void clearSelection();
    void setBatchProtection(bool protect);
    std::optional<QString> quarantineReason(const Plugin& plugin) const;
    std::optional<QString> bundleQuarantineReason(const Plugin& plugin,
                                                  const PluginBundleRecord& bundle) const;
    void setProtection(const Plugin& plugin, bool protect);
    void setBundleProtection(const Plugin& plugin, const PluginBundleRecord& bundle, bool protect);
    void quarantinePlugins(const PluginList& plugins);
    void quarantineSelections(const std::vector<PluginBundleSelection>& selections);

    // Scan, folders and export.
    void appear();
    void scanPlugins();
    void cancelScan();
    void authorizeFolders();
    void openParentFolder(const QString& location);
    void exportCSV(QWidget* parent);

    static QStringList csvHeader();
    static QString csvRow(const Plugin& plugin);
    static QByteArray csvDocument(const PluginList& plugins);

Q_SIGNALS:
    // Each part of the screen has its signal, sent once a change has settled and only when
    // something that part shows may have changed; together they come in the order the screen is
    // laid out.
    // subtitle(), folderLabel(), canExport(), isScanning() or canScan().
    void headerChanged();
    // What the scan status area shows: scanStatusArea() and the scan's progress.
    void scanStatusChanged();
    // helperBlockingText() has a new value.
    void helperBlockingChanged();
    // The search, a filter choice, or the products they apply to: the rows shown and their count.
    void filtersChanged();
    // The selection, or what the batch bar says of it (its count, the buttons, the reason).
    void selectionChanged();
    // selectedPlugin(), or what its inspector says of it (its quarantine reasons).
    void inspectorChanged();
    // confirmBatchQuarantine() or exportError().
    void alertsChanged();
    // metrics() has new values.
    void metricsChanged();
    // inaccessibleLocations() has new values.
    void inaccessibleLocationsChanged();
    // Something messageBars() says changed.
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
        alertsPart = 64,
    };
    // Marks `parts` as changed; outside an action their signals go at once.
    void touch(quint8 parts);
    // The parts whose quarantine reasons follow the helper and the store's file-action state.
    quint8 partsWithReasons() const;
    void publish();
    void onPluginsChanged(const PluginListChange& change);
    void setSelectedPlugin(const std::optional<Plugin>& plugin);
    // Runs the change handlers for what changed since the last settle, once each.
    void settle();
    void reconcileSelectionWithInventory();
    void syncInspectedPlugin();
    void pruneSelectionToVisibleRows();
    const Plugin* activePlugin(const QUuid& id) const;
    // How many selected products are active, and every trait any of them has; worked out in one
    // pass and kept until the selection or the product list changes.
    struct SelectionSummary {
        int count = 0;
        quint8 traits = 0;
    };
    const SelectionSummary& selectionSummary() const;
    // Every change of the selection goes through here, which drops its summary.
    void setSelection(const QSet<QUuid>& ids);

    PluginFolderAccess& m_folderAccess;
    PluginManagementService& m_service;
    PluginInventoryStore& m_store;
    Binding<std::optional<Plugin>> m_selectedPlugin;
    ScreenServices m_services;

    std::optional<QString> m_exportError;
    QSet<QUuid> m_selectedPluginIDs;
    bool m_confirmBatchQuarantine = false;

    // The active products, and those of them the filters let through (the table shows these).
    PluginTableModel m_rows;
    InventoryFilterModel m_shown;
    // What the batch buttons ask of the active product at `index`, read from the list's look-ups:
    // asking it of every selected product on each selection change would cost a name test each.
    enum Trait : quint8 { protectable = 1, unprotectable = 2 };
    static quint8 traitsAt(const PluginList& plugins, std::size_t index);
    mutable std::optional<SelectionSummary> m_summary;

    std::vector<Metric> m_metrics;
    // From the option counts: reads no product.
    void updateMetrics();
    // A scan reports its progress every ten bundles, hundreds of times a second on a fast disk, and
    // each new text lays the screen out again: the status area follows at most once per interval,
    // the latest report first.
    static constexpr int progressInterval = 50; // milliseconds
    QTimer m_progressTimer;
    QElapsedTimer m_progressShown;
    void onScanProgress();
    void showScanProgress();
    // Worked out again whenever the helper's readiness moves; says whether it changed.
    std::optional<QString> m_helperBlockingText;
    bool updateHelperBlockingText();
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
