/*
 * Runs the quarantine screen from two parts. A model tracks a set of ticked product ids and one
 * inspected id held in a shared binding. It reads quarantined products from the store and asks the
 * journals and the service for the reasons that block restore or Trash. A widget lays out a status
 * header, metric cards, a batch area, a multi-select table with a detail pane, and warning bars.
 * The view wraps the binding's setter so each change of the inspected id redraws the table
 * selection, the inspector and the batch area. Store product changes reconcile the ticks before
 * refresh, while errors and readiness changes run only refreshStatus.
 */
#include "Views/Screens/Quarantine/QuarantineView.h"

#include "HelperClient/PluginManagementService.h"
#include "Store/PluginInventoryStore.h"
#include "Views/Kit/BatchSelectionBar.h"
#include "Views/Kit/ConfirmAlert.h"
#include "Views/Kit/FlatSplitter.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PluginTable.h"
#include "Views/Kit/QuarantineDetailPane.h"
#include "Views/Kit/TrashConfirmationSheet.h"
#include "Views/Screens/Shared/FileActions.h"
#include "Views/Screens/Shared/SettleJournalButton.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace T = QuarantineTexts;

QuarantineViewModel::QuarantineViewModel(PluginManagementService& service, PluginInventoryStore& store,
                                         TransactionJournals& journals,
                                         Binding<std::optional<QUuid>> selectedPluginID)
    : m_service(service), m_store(store), m_journals(journals),
      m_selectedPluginID(std::move(selectedPluginID)) {}

std::optional<Plugin> QuarantineViewModel::selectedPlugin() const {
    const PluginList& plugins = m_store.plugins();
    const std::optional<QUuid> id = m_selectedPluginID.get();
    const std::optional<std::size_t> found = id ? plugins.indexOf(*id) : std::nullopt;
    // An id still in the store but out of quarantine counts as no selection, so the inspector
    // empties once that product leaves quarantine.
    if (!found || !plugins.isQuarantinedAt(*found))
        return std::nullopt;
    return plugins[*found];
}

void QuarantineViewModel::setSelectedPluginIDs(const QSet<QUuid>& ids) {
    // An equal set returns at once, so ticking the same products again neither touches the
    // inspected id nor runs the follow-up.
    if (ids == m_selectedPluginIDs)
        return;
    m_selectedPluginIDs = ids;
    followSelection();
}

void QuarantineViewModel::followSelection() {
    // The rules, in order: no ticks clears the inspected id, and an inspected product that is
    // still ticked stays. Otherwise the first ticked product in quarantine order takes its place.
    // If none of the ticks is quarantined, nothing is inspected.
    if (m_selectedPluginIDs.isEmpty()) {
        m_selectedPluginID.set(std::nullopt);
        return;
    }
    const std::optional<QUuid> inspected = m_selectedPluginID.get();
    if (inspected && m_selectedPluginIDs.contains(*inspected))
        return;
    // Example: with ticks {B, C}, store order A, B, C, and A inspected, B becomes the inspected
    // product.
    for (const Plugin& plugin : quarantinedPlugins()) {
        if (m_selectedPluginIDs.contains(plugin.id)) {
            m_selectedPluginID.set(plugin.id);
            return;
        }
    }
    m_selectedPluginID.set(std::nullopt);
}

void QuarantineViewModel::clearSelection() {
    m_selectedPluginIDs.clear();
    m_selectedPluginID.set(std::nullopt);
}

void QuarantineViewModel::reconcileWithStore() {
    const std::vector<Plugin> quarantined = quarantinedPlugins();
    QSet<QUuid> kept;
    // Points into the local quarantined vector, which lives until the function returns and so
    // outlasts every use below.
    const Plugin* firstKept = nullptr;
    // Example: with ticks {A, B} where A has just left quarantine, kept becomes {B}, and B is
    // inspected if A was.
    for (const Plugin& plugin : quarantined) {
        if (m_selectedPluginIDs.contains(plugin.id)) {
            kept.insert(plugin.id);
            firstKept = firstKept ? firstKept : &plugin;
        }
    }
    m_selectedPluginIDs = std::move(kept);
    // The inspected product stays, with its new state, while it is still ticked; else the first
    // ticked one takes its place.
    const std::optional<QUuid> inspected = m_selectedPluginID.get();
    if (inspected && m_selectedPluginIDs.contains(*inspected))
        m_selectedPluginID.set(inspected);
    else
        m_selectedPluginID.set(firstKept ? std::optional(firstKept->id) : std::nullopt);
}

std::vector<Plugin> QuarantineViewModel::quarantinedPlugins() const {
    return m_store.quarantinedPlugins();
}

std::vector<Plugin> QuarantineViewModel::selectedQuarantinedPlugins() const {
    std::vector<Plugin> selected;
    for (const Plugin& plugin : quarantinedPlugins()) {
        if (m_selectedPluginIDs.contains(plugin.id))
            selected.push_back(plugin);
    }
    return selected;
}

qsizetype QuarantineViewModel::selectedQuarantinedBundleCount() const {
    // Counts the entries of the batch selections rather than the ticked products.
    return qsizetype(batchSelections().size());
}

std::vector<PluginBundleSelection> QuarantineViewModel::batchSelections() const {
    return quarantinedBundleSelections(selectedQuarantinedPlugins());
}

std::vector<PluginBundleRecord> QuarantineViewModel::inspectorBundles() const {
    const std::optional<Plugin> inspected = selectedPlugin();
    std::vector<PluginBundleRecord> bundles;
    if (!inspected)
        return bundles;
    for (const PluginBundleRecord& record : inspected->bundleRecords()) {
        // Only records still in quarantine reach the inspector, so the product's other formats are
        // left out.
        if (record.isQuarantined())
            bundles.push_back(record);
    }
    return bundles;
}

bool QuarantineViewModel::isReady() const {
    return m_service.isReadyForPrivilegedRequests();
}

std::vector<MetricFigures> QuarantineViewModel::cards() const {
    // The store's bundle count fills both the Quarantined and the Restorable cards. The Storage
    // card reads Empty only while no product is quarantined.
    const QString count = QString::number(m_store.quarantinedBundleCount());
    return {{QStringLiteral("shippingbox"), QStringLiteral("Quarantined"), count,
             QStringLiteral("Individual format bundles"), Palette::amber()},
            {QStringLiteral("externaldrive"), QStringLiteral("Storage"),
             quarantinedPlugins().empty() ? QStringLiteral("Empty") : QStringLiteral("Local"),
             QStringLiteral("Inside Quorvane Application Support"), Palette::accent()},
            {QStringLiteral("checkmark.circle"), QStringLiteral("Restorable"), count,
             QStringLiteral("Verified and ready"), Palette::green()}};
}

std::optional<QString> QuarantineViewModel::batchRestoreReason() const {
    // The selections are passed as a callable, so they are built only if the check calls it.
    return selectionActionBlockingReason<PrivilegedKind::restore>(m_journals, m_service,
                                                                  [&] { return batchSelections(); });
}

std::optional<QString> QuarantineViewModel::batchTrashReason() const {
    return selectionActionBlockingReason<PrivilegedKind::trash>(m_journals, m_service,
                                                                [&] { return batchSelections(); });
}

std::optional<QString> QuarantineViewModel::batchReasonLine() const {
    // With no ticks there is no batch bar, so neither reason is asked.
    if (m_selectedPluginIDs.isEmpty())
        return std::nullopt;
    // Restore-service, restore-plan, Trash-service, Trash-plan: each pair asks its plan only when
    // its service gives no reason.
    const std::optional<QString> restore = batchRestoreReason();
    return batchReasonLine(restore, restore ? std::nullopt : batchTrashReason());
}

std::optional<QString> QuarantineViewModel::batchReasonLine(const std::optional<QString>& restoreReason,
                                                            const std::optional<QString>& trashReason) {
    // Example: restore reason R and Trash reason T give "Batch action unavailable: R". With only
    // T, the line ends in T. With neither reason, there is no line.
    const std::optional<QString>& reason = restoreReason ? restoreReason : trashReason;
    return reason ? std::optional(T::batchUnavailable + *reason) : std::nullopt;
}

std::optional<QString> QuarantineViewModel::restoreReason(const Plugin& plugin) const {
    return selectionActionBlockingReason<PrivilegedKind::restore>(m_journals, m_service,
                                                                  [&] { return pluginSelections(plugin); });
}

std::optional<QString> QuarantineViewModel::trashReason(const Plugin& plugin) const {
    return selectionActionBlockingReason<PrivilegedKind::trash>(m_journals, m_service,
                                                                [&] { return pluginSelections(plugin); });
}

std::optional<QString> QuarantineViewModel::bundleRestoreReason(const Plugin& plugin,
                                                                const PluginBundleRecord& bundle) const {
    return selectionActionBlockingReason<PrivilegedKind::restore>(
        m_journals, m_service, [&] { return bundleSelections(plugin, bundle); });
}

std::optional<QString> QuarantineViewModel::bundleTrashReason(const Plugin& plugin,
                                                              const PluginBundleRecord& bundle) const {
    return selectionActionBlockingReason<PrivilegedKind::trash>(
        m_journals, m_service, [&] { return bundleSelections(plugin, bundle); });
}

std::vector<PluginBundleSelection> QuarantineViewModel::pluginSelections(const Plugin& plugin) {
    return quarantinedBundleSelections({plugin});
}

std::vector<PluginBundleSelection> QuarantineViewModel::bundleSelections(const Plugin& plugin,
                                                                         const PluginBundleRecord& bundle) {
    // The record's id is the key of its original path (its path without one): a bundle keeps its
    // identity while it sits in quarantine.
    return {{plugin.id, bundle.id()}};
}

void QuarantineViewModel::restore(const std::vector<PluginBundleSelection>& selections) {
    // clearSelection is the callback handed over here. It empties the inspected id through the
    // binding, which redraws the screen through the view's wrapper.
    runSelectionAction<PrivilegedKind::restore>(m_store, m_journals, m_service, selections, &m_guard,
                                                [this] { clearSelection(); });
}

void QuarantineViewModel::moveToTrash(const std::vector<PluginBundleSelection>& selections) {
    runSelectionAction<PrivilegedKind::trash>(m_store, m_journals, m_service, selections, &m_guard,
                                              [this] { clearSelection(); });
}

QString QuarantineViewModel::batchRestoreMessage() const {
    // Both counts come from ticks still in quarantine, so ticks that have left quarantine are not
    // counted.
    return T::batchRestoreMessage(qsizetype(selectedQuarantinedPlugins().size()),
                                  selectedQuarantinedBundleCount());
}

QuarantineView::QuarantineView(PluginManagementService& service, PluginInventoryStore& store,
                               TransactionJournals& journals, Binding<std::optional<QUuid>> selectedPluginID,
                               QWidget* parent)
    : QWidget(parent), m_service(service), m_store(store),
      m_model(service, store, journals,
              {selectedPluginID.get, [this, set = selectedPluginID.set](std::optional<QUuid> id) {
                   set(id);
                   // Each set of the inspected id redraws the table, the inspector and the batch
                   // area. So those widgets and m_batchFocus must exist before the first set.
                   refreshSelection();
               }}) {
    setObjectName(QStringLiteral("quarantineView"));
    auto* column = makeScreenColumn(this);
    m_header = new QVBoxLayout;
    column->addLayout(m_header);
    m_metrics = makeMetricRow(column);
    m_batch = addBatchArea(column, this);
    m_batchFocus.emplace(m_batch->parentWidget(), [this] { return this; });

    auto* split = new FlatSplitter(Qt::Horizontal, Palette::hairline(), this);
    split->setObjectName(QStringLiteral("quarantineSplit"));
    split->setChildrenCollapsible(false);
    m_table = new MultiSelectPluginTable({[this] { return m_model.selectedPluginIDs(); },
                                          [this](QSet<QUuid> ids) {
                                              // setSelectedPluginIDs may leave the inspected id
                                              // alone and skip the binding's redraw. The explicit
                                              // refresh below keeps the ticks, the inspector and
                                              // the batch bar in step.
                                              m_model.setSelectedPluginIDs(ids);
                                              refreshSelection();
                                          }},
                                         split);
    // The pane gets only callbacks, and each one asks the model afresh. The single-product and
    // single-format roads build their own selections and leave the ticks alone.
    QuarantineDetailPane::Actions actions;
    actions.restoreReason = [this](const Plugin& plugin) { return m_model.restoreReason(plugin); };
    actions.trashReason = [this](const Plugin& plugin) { return m_model.trashReason(plugin); };
    actions.bundleRestoreReason = [this](const Plugin& plugin, const PluginBundleRecord& bundle) {
        return m_model.bundleRestoreReason(plugin, bundle);
    };
    actions.bundleTrashReason = [this](const Plugin& plugin, const PluginBundleRecord& bundle) {
        return m_model.bundleTrashReason(plugin, bundle);
    };
    actions.onRestore = [this](const Plugin& plugin) {
        m_model.restore(QuarantineViewModel::pluginSelections(plugin));
    };
    actions.onTrash = [this](const Plugin& plugin) {
        m_model.moveToTrash(QuarantineViewModel::pluginSelections(plugin));
    };
    actions.onRestoreBundle = [this](const Plugin& plugin, const PluginBundleRecord& bundle) {
        m_model.restore(QuarantineViewModel::bundleSelections(plugin, bundle));
    };
    actions.onTrashBundle = [this](const Plugin& plugin, const PluginBundleRecord& bundle) {
        m_model.moveToTrash(QuarantineViewModel::bundleSelections(plugin, bundle));
    };
    m_inspector = new QuarantineDetailPane(std::move(actions), split);
    sizeInspector(m_inspector);
    m_table->setMinimumWidth(pluginTableMinimumWidth);
    split->addWidget(m_table);
    split->addWidget(m_inspector);
    split->setStretchFactor(0, 1);
    column->addWidget(split, 1);
    m_bars = new QVBoxLayout;
    m_bars->setSpacing(10);
    column->addLayout(m_bars);
    column->addWidget(new SettleJournalButton(store, journals, service, this), 0, Qt::AlignLeft);

    connect(&store, &PluginInventoryStore::pluginsChanged, this, [this] {
        // Reconcile runs first, so refresh draws rows, ticks and the inspector from the pruned
        // selection.
        m_model.reconcileWithStore();
        refresh();
    });
    // The helper and the last error change the chip, the reasons and the bars, not the list.
    connect(&store, &PluginInventoryStore::lastOperationErrorChanged, this, &QuarantineView::refreshStatus);
    connectTransactionReadiness(store, journals, service, this, [this] { refreshStatus(); });
    // appear runs only after every widget exists, because clearing the inspected id reaches
    // refreshSelection and rebuildBatchArea.
    m_model.appear();
    refresh();
}

void QuarantineView::refresh() {
    replaceMetrics(m_metrics, m_model.cards());
    m_table->setPlugins(m_model.quarantinedPlugins());
    refreshStatus();
}

void QuarantineView::refreshStatus() {
    replaceStatusHeader(m_header, T::title, T::subtitle, m_model.isReady(), m_store.runningScanReason(),
                        T::restoreReady, this);
    // Selection and bars are redrawn here too, since the reasons they show follow readiness and
    // the last error.
    refreshSelection();
    rebuildBars();
}

void QuarantineView::refreshSelection() {
    m_table->refreshSelection();
    // Asks the reasons afresh, which follow the service and the store the inspector does not watch.
    m_inspector->setPlugin(m_model.selectedPlugin(), m_model.inspectorBundles());
    rebuildBatchArea();
}

void QuarantineView::rebuildBatchArea() {
    // Held until the method returns, across both the clear and the rebuild of the batch area.
    const FocusKeeper::Rebuild keepFocus = m_batchFocus->rebuild();
    clearLayout(m_batch);
    // With no ticks, the area stays empty after clearing.
    if (m_model.selectedPluginIDs().isEmpty())
        return;
    // Each reason is asked once and used both for a button's enabled state and for the reason
    // line.
    const std::optional<QString> restoreReason = m_model.batchRestoreReason();
    const std::optional<QString> trashReason = m_model.batchTrashReason();
    auto* restore = new KitButton(T::restoreSelected, QStringLiteral("arrow.uturn.backward"),
                                  ButtonStyle::borderedProminent);
    restore->setObjectName(QStringLiteral("restoreSelectedButton"));
    // A button is disabled exactly when its reason exists.
    restore->setEnabled(!restoreReason);
    connect(restore, &QPushButton::clicked, this, &QuarantineView::presentBatchRestore);
    auto* trash = new KitButton(T::trashSelected, QStringLiteral("trash"), ButtonStyle::bordered);
    trash->setObjectName(QStringLiteral("trashSelectedButton"));
    trash->setTint(Palette::red());
    trash->setEnabled(!trashReason);
    connect(trash, &QPushButton::clicked, this, &QuarantineView::presentBatchTrash);
    addBatchBar(
        m_batch, int(m_model.selectedQuarantinedPlugins().size()), QStringLiteral("plugin"), {restore, trash},
        [this] {
            // The bar's clear action empties both the ticks and the inspected id, then redraws.
            m_model.clearSelection();
            refreshSelection();
        },
        QuarantineViewModel::batchReasonLine(restoreReason, trashReason), this);
}

void QuarantineView::rebuildBars() {
    clearLayout(m_bars);
    addAmberBar(m_bars, m_service.trashBlockingReason(), QStringLiteral("trashReasonBar"), this);
    m_bars->addWidget(new InfoBar(T::reversibleNote, Palette::amber(), this));
    addAmberBar(m_bars, m_store.lastOperationError(), QStringLiteral("operationErrorBar"), this);
}

void QuarantineView::presentBatchRestore() {
    // The batch is captured when the alert opens. The QPointer makes a late confirmation do
    // nothing once the view is gone.
    presentConfirmation(window(), T::batchRestoreTitle, m_model.batchRestoreMessage(), T::batchRestoreAction,
                        [self = QPointer<QuarantineView>(this), named = m_model.batchSelections()] {
                            // The batch the alert named, re-planned, whatever the ticks are now.
                            if (self)
                                self->m_model.restore(named);
                        });
}

void QuarantineView::presentBatchTrash() {
    // Only one Trash sheet is open at a time. m_trashSheet is a QPointer, so it reads null again
    // once the sheet is destroyed.
    if (m_trashSheet)
        return;
    m_trashSheet = openTrashSheet(
        [this](std::function<void()> onCancel, std::function<void()> onConfirm) {
            // The counts are read when the builder runs, from the ticks still in quarantine.
            return new BatchTrashConfirmationSheet(qint64(m_model.selectedQuarantinedPlugins().size()),
                                                   m_model.selectedQuarantinedBundleCount(),
                                                   std::move(onCancel), std::move(onConfirm), this);
        },
        // Closed whether or not the road got past the readiness test; the batch is the one the sheet
        // named.
        [self = QPointer<QuarantineView>(this), named = m_model.batchSelections()] {
            if (self)
                self->m_model.moveToTrash(named);
        },
        QStringLiteral("batchTrashSheet"));
}

TrashSheetFrame* QuarantineView::batchTrashSheet() const {
    // Null while no batch Trash sheet is open, and again after it has been destroyed.
    return m_trashSheet;
}

} // namespace quorvane
