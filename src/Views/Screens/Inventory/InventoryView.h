#pragma once

#include "Model/Plugin.h"
#include "Views/Kit/Binding.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Screens/Inventory/InventoryViewModel.h"
#include "Views/Screens/Shared/ScreenServices.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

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
class SymbolLabel;
class TransactionJournals;

// The Inventory screen: a thin widget drawn from its view-model; each part is drawn again only
// when the model's signal for it says it changed. The table shows the view-model's rows through
// its filters.
class InventoryView : public QWidget {
    Q_OBJECT
public:
    InventoryView(PluginFolderAccess& folderAccess, PluginManagementService& managementService,
                  PluginInventoryStore& store, TransactionJournals& journals,
                  Binding<std::optional<QUuid>> selectedPluginID, Binding<QString> query,
                  ScreenServices services, QWidget* parent = nullptr);

    InventoryViewModel& model() const { return *m_model; }
    MultiSelectPluginTable* table() const { return m_table; }
    PluginDetailPane* inspector() const { return m_inspector; }

private:
    void buildHeader(QVBoxLayout* body);
    void buildScanStatusArea(QVBoxLayout* body);
    void buildScanProgressPanel(QVBoxLayout* statusLayout);
    void buildMessageBars(QVBoxLayout* body, PluginInventoryStore& store, TransactionJournals& journals,
                          PluginManagementService& managementService);
    void buildFilterBar(QVBoxLayout* body);
    void buildTableAndInspector(QVBoxLayout* body);

    // Each part is drawn again when the model says it changed.
    void refreshHeader();
    void refreshStatusArea();
    void showInaccessibleLocations();
    void showHelperBar();
    void showMessageBars();
    void refreshFilters();
    void showMetrics();
    void showFilterMenu(InventoryFilterModel::Filter filter);
    void refreshSelectionBlock();
    void refreshInspector();
    void refreshAlerts();
    // Asks for the file, then hands its path to the model.
    void exportCSV();

    InventoryViewModel* m_model;
    std::shared_ptr<SaveLocationProvider> m_saveLocation;

    QLabel* m_subtitle = nullptr;
    SymbolLabel* m_folderLabel = nullptr;
    KitButton* m_exportButton = nullptr;
    KitButton* m_scanButton = nullptr;
    KitButton* m_cancelButton = nullptr;
    QWidget* m_metrics = nullptr;
    QWidget* m_statusArea = nullptr;
    QWidget* m_progressPanel = nullptr;
    QLabel* m_progressTitle = nullptr;
    QLabel* m_progressCount = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressLocation = nullptr;
    QWidget* m_preparing = nullptr;
    QWidget* m_limitedPanel = nullptr;
    QVBoxLayout* m_limitedRows = nullptr;
    QWidget* m_messages = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_filterBar = nullptr;
    std::vector<FilterMenu*> m_filterMenus;
    QLabel* m_shownCount = nullptr;
    QPushButton* m_clearFilters = nullptr;
    QWidget* m_selectionBlock = nullptr;
    BatchSelectionBar* m_batchBar = nullptr;
    KitButton* m_protectButton = nullptr;
    KitButton* m_removeButton = nullptr;
    KitButton* m_quarantineButton = nullptr;
    QLabel* m_batchReason = nullptr;
    MultiSelectPluginTable* m_table = nullptr;
    PluginDetailPane* m_inspector = nullptr;
    QWidget* m_helperBar = nullptr;
    // The focus stays in the scan control and the batch bar while they change under it.
    std::optional<FocusKeeper> m_scanFocus;
    std::optional<FocusKeeper> m_selectionFocus;
    QPointer<QMessageBox> m_batchAlert;
    QPointer<QMessageBox> m_exportAlert;
};

} // namespace quorvane
