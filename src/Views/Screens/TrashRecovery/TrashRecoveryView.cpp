/*
 * Drives the Trash recovery screen. The view model snapshots the store's recovery entries, holds
 * the ticked record ids, and takes a restore through preflight, a confirmation alert and a
 * journaled request to the helper. The view rebuilds its header, metric cards, batch bar, rows and
 * message bars from that model on every refresh. Store signals, transaction readiness and the
 * model's changed callback each trigger a refresh. A restore can start from the batch bar, a row
 * or a row's transaction; each sets the pending ids and the confirmation flag, and the view then
 * opens the alert.
 */
#include "Views/Screens/TrashRecovery/TrashRecoveryView.h"

#include "HelperClient/PluginManagementService.h"
#include "Store/PluginInventoryStore.h"
#include "Store/TransactionJournals.h"
#include "Views/Kit/BatchSelectionBar.h"
#include "Views/Kit/ConfirmAlert.h"
#include "Views/Kit/DetailShell.h"
#include "Views/Kit/FileManager.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/Palette.h"
#include "Views/Screens/Shared/FileActions.h"
#include "Views/Screens/Shared/SettleJournalButton.h"
#include "Views/Screens/TrashRecovery/TrashRecoveryRow.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace T = TrashRecoveryTexts;

TrashRecoveryViewModel::TrashRecoveryViewModel(PluginManagementService& service, PluginInventoryStore& store,
                                               TransactionJournals& journals)
    : m_service(service), m_store(store), m_journals(journals) {
    refresh();
}

void TrashRecoveryViewModel::refresh() {
    // The counts, selection lookups and transaction grouping all read this copy, so it stays as it
    // is until the next refresh.
    m_entries = m_store.trashRecoveryEntries();
}

void TrashRecoveryViewModel::appear() {
    m_store.verifyTrashRecords();
    m_selectedRecordIDs.clear();
    refresh();
}

void TrashRecoveryViewModel::pruneSelection() {
    // Iterates the store's bundles rather than the snapshot, because the snapshot may not have
    // been refreshed yet when this runs.
    QSet<QUuid> kept;
    for (const TrashedBundleRecord& record : m_store.trashedBundles()) {
        if (m_selectedRecordIDs.contains(record.id))
            kept.insert(record.id);
    }
    m_selectedRecordIDs = kept;
}

std::vector<MetricFigures> TrashRecoveryViewModel::cards() const {
    qsizetype ready = 0;
    qsizetype reconciled = 0;
    qsizetype review = 0;
    // Each entry adds to one card, and destinationOccupied, missingFromTrash and needsVerification
    // all count as Needs Review.
    for (const TrashRecoveryEntry& entry : m_entries) {
        switch (entry.state) {
        case TrashRecoveryState::readyToRestore:
            ++ready;
            break;
        case TrashRecoveryState::alreadyRestored:
            ++reconciled;
            break;
        case TrashRecoveryState::destinationOccupied:
        case TrashRecoveryState::missingFromTrash:
        case TrashRecoveryState::needsVerification:
            ++review;
            break;
        }
    }
    return {{QStringLiteral("arrow.uturn.backward.circle"), QStringLiteral("Ready"), QString::number(ready),
             QStringLiteral("Verified Trash bundles"), Palette::green()},
            {QStringLiteral("checkmark.circle"), QStringLiteral("Reconciled"), QString::number(reconciled),
             QStringLiteral("Already returned"), Palette::accent()},
            {QStringLiteral("exclamationmark.triangle"), QStringLiteral("Needs Review"),
             QString::number(review), QStringLiteral("No automatic move"), Palette::amber()}};
}

bool TrashRecoveryViewModel::isReady() const {
    return m_service.isReadyForPrivilegedRequests();
}

void TrashRecoveryViewModel::setSelected(const QUuid& id, bool selected) {
    if (selected)
        m_selectedRecordIDs.insert(id);
    else
        m_selectedRecordIDs.remove(id);
}

// Walks the snapshot, so a ticked id missing from it is left out, and the order follows the
// snapshot rather than the tick order.
std::vector<TrashRecoveryEntry> TrashRecoveryViewModel::selectedEntries() const {
    std::vector<TrashRecoveryEntry> selected;
    for (const TrashRecoveryEntry& entry : m_entries) {
        if (m_selectedRecordIDs.contains(entry.id()))
            selected.push_back(entry);
    }
    return selected;
}

namespace {

std::vector<QUuid> idsOf(const std::vector<TrashRecoveryEntry>& entries) {
    std::vector<QUuid> ids;
    for (const TrashRecoveryEntry& entry : entries)
        ids.push_back(entry.id());
    return ids;
}

} // namespace

// A service-wide reason wins; only when the service has none does the store judge the selected ids
// against the snapshot.
std::optional<QString> TrashRecoveryViewModel::selectionBlockingReason() const {
    if (auto reason = m_service.trashRecoveryBlockingReason())
        return reason;
    return m_store.trashRecoveryBlockingReason(idsOf(selectedEntries()), m_entries);
}

std::optional<QString> TrashRecoveryViewModel::selectionReasonLine() const {
    // With no ticks there is no line, even while the service would block.
    if (m_selectedRecordIDs.isEmpty())
        return std::nullopt;
    return selectionReasonLine(selectionBlockingReason());
}

std::optional<QString> TrashRecoveryViewModel::selectionReasonLine(const std::optional<QString>& reason) {
    return reason ? std::optional(T::restoreUnavailable + *reason) : std::nullopt;
}

// The same precedence as the selection's reason, applied to this one entry's id.
std::optional<QString> TrashRecoveryViewModel::rowBlockingReason(const TrashRecoveryEntry& entry) const {
    if (auto reason = m_service.trashRecoveryBlockingReason())
        return reason;
    return m_store.trashRecoveryBlockingReason({entry.id()}, m_entries);
}

std::vector<QUuid> TrashRecoveryViewModel::transactionRecordIDs(const TrashRecoveryEntry& entry) const {
    const std::optional<QString>& transaction = entry.record.trashTransactionID;
    if (!transaction)
        return {};
    std::vector<QUuid> ids;
    // Scans the whole snapshot for entries with the same transaction id, the entry itself
    // included. One reconciled or not-ready member empties the result.
    for (const TrashRecoveryEntry& candidate : m_entries) {
        if (candidate.record.trashTransactionID != transaction)
            continue;
        // A transaction is offered whole only while every one of its bundles can be restored.
        if (candidate.record.reconciledDate || candidate.state != TrashRecoveryState::readyToRestore)
            return {};
        ids.push_back(candidate.id());
    }
    // One bundle alone goes by the single-record road.
    return ids.size() < 2 ? std::vector<QUuid>{} : ids;
}

// The store check here gets the ids alone, without the snapshot. A refusal returns false and
// leaves the pending list and the flag as they were.
bool TrashRecoveryViewModel::preflight(const std::vector<QUuid>& ids) {
    if (m_service.trashRecoveryBlockingReason() || m_store.trashRecoveryBlockingReason(ids))
        return false;
    // Overwrites any earlier pending list.
    m_pendingRestoreIDs = ids;
    m_showRestoreConfirmation = true;
    return true;
}

void TrashRecoveryViewModel::restoreSelection() {
    // The result is dropped on all three roads; the view checks showsRestoreConfirmation instead.
    preflight(idsOf(selectedEntries()));
}

void TrashRecoveryViewModel::restoreRecord(const QUuid& id) {
    preflight({id});
}

void TrashRecoveryViewModel::restoreTransaction(const TrashRecoveryEntry& entry) {
    preflight(transactionRecordIDs(entry));
}

QString TrashRecoveryViewModel::confirmationMessage() const {
    // Two pending ids read "2 format bundles"; one reads "1 format bundle".
    return T::confirmationMessage(qsizetype(m_pendingRestoreIDs.size()));
}

void TrashRecoveryViewModel::cancelConfirmation() {
    // Both are cleared together, so a later alert cannot carry stale ids.
    m_pendingRestoreIDs.clear();
    m_showRestoreConfirmation = false;
}

void TrashRecoveryViewModel::confirm() {
    // Copied first because the not-ready branch clears the member, and the callback needs the ids
    // of this very send.
    const std::vector<QUuid> ids = m_pendingRestoreIDs;
    // Dropped at once, so presentConfirmationIfAsked will not open another alert for this request.
    m_showRestoreConfirmation = false;
    // The helper stopped being ready while the alert was open: nothing is journaled or sent.
    if (!m_service.isReadyForPrivilegedRequests()) {
        m_pendingRestoreIDs.clear();
        return;
    }
    // The pending ids stay while the request is in flight. The reply reaches the store whether or
    // not the screen still exists; while it does, finishRecovery tidies the screen too. Nothing
    // journaled or sent: the store's notice says why. A reply that came before the send returned
    // has already emptied the list, so only the unsent case touches it here.
    m_journals.run<PrivilegedKind::trashRecovery>(
        ids, m_service,
        [guard = QPointer<QObject>(&m_guard), self = this,
         ids](const std::optional<PrivilegedTrashRestoreRequest>& sent, bool committed) {
            // The guard is a member QObject, so the pointer becomes null once the model, and the
            // view that holds it, is destroyed. After that, self is never touched.
            if (!guard)
                return;
            // No request went out, so only the pending list is cleared and the ticks stay.
            if (!sent)
                self->m_pendingRestoreIDs.clear();
            else
                self->finishRecovery(ids, committed);
        });
}

void TrashRecoveryViewModel::finishRecovery(const std::vector<QUuid>& ids, bool committed) {
    // Only a committed reply unticks its ids; a failed one leaves the selection intact.
    if (committed) {
        for (const QUuid& id : ids)
            m_selectedRecordIDs.remove(id);
    }
    m_pendingRestoreIDs.clear();
    // The view sets changed to its own refresh, which reads the entries once more.
    refresh();
    if (changed)
        changed();
}

TrashRecoveryView::TrashRecoveryView(PluginManagementService& service, PluginInventoryStore& store,
                                     TransactionJournals& journals, ScreenServices services, QWidget* parent)
    : QWidget(parent), m_service(service), m_store(store), m_model(service, store, journals),
      m_services(std::move(services)) {
    setObjectName(QStringLiteral("trashRecoveryView"));
    // Top to bottom: header slot, metric cards, batch area, the stacked body taking all spare
    // height, message bars, then the settle button.
    auto* column = makeScreenColumn(this);
    m_header = new QVBoxLayout;
    column->addLayout(m_header);
    m_metrics = makeMetricRow(column);
    m_batch = addBatchArea(column, this);

    auto* body = new QWidget(this);
    // Index 0 is the empty state and index 1 the scrolling list; rebuildRows picks one by whether
    // the snapshot is empty.
    m_body = new QStackedLayout(body);
    // The empty state keeps its own height, centred in the space the list would take.
    m_empty = new QWidget(body);
    m_empty->setObjectName(QStringLiteral("trashRecoveryEmpty"));
    auto* centred = new QVBoxLayout(m_empty);
    centred->addStretch(1);
    auto* empty = new EmptyState(QStringLiteral("trash"), T::emptyTitle, T::emptyDetail, m_empty);
    // A Maximum vertical policy keeps the panel from growing into the stretches around it.
    empty->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    centred->addWidget(empty);
    centred->addStretch(1);
    m_body->addWidget(m_empty);
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("trashRecoveryList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Its controls take Tab and show it; the area itself would be a stop that shows nothing.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(12);
    scroll->setWidget(list);
    m_body->addWidget(scroll);
    column->addWidget(body, 1);
    // Both regions are cleared and refilled on each refresh, so each gets a FocusKeeper whose
    // rebuild() guard the rebuild functions hold.
    m_batchFocus.emplace(m_batch->parentWidget(), [this] { return this; });
    m_rowsFocus.emplace(list, [this] { return this; });

    m_bars = new QVBoxLayout;
    m_bars->setSpacing(10);
    column->addLayout(m_bars);
    column->addWidget(new SettleJournalButton(store, journals, service, this), 0, Qt::AlignLeft);

    // Checked against the disk before listening, so that the check's own change is not a second
    // rebuild; the refresh below shows its outcome.
    m_model.appear();
    m_model.changed = [this] { refresh(); };
    connect(&store, &PluginInventoryStore::trashedBundlesChanged, this, [this] {
        // Pruned before the redraw, so the batch bar never counts ticks of records that are gone.
        m_model.pruneSelection();
        refresh();
    });
    connect(&store, &PluginInventoryStore::lastOperationErrorChanged, this, &TrashRecoveryView::refresh);
    connectTransactionReadiness(store, journals, service, this, [this] { refresh(); });
    refresh();
}

void TrashRecoveryView::refresh() {
    m_model.refresh();
    // The running-scan reason is passed as heldBy, so a scan turns the chip amber even while the
    // helper is ready.
    replaceStatusHeader(m_header, T::title, T::subtitle, m_model.isReady(), m_store.runningScanReason(),
                        T::recoveryReady, this);
    replaceMetrics(m_metrics, m_model.cards());

    rebuildBatchArea();
    rebuildRows();

    // The accent note always comes first, then up to two amber bars, each added only when its
    // reason is present.
    clearLayout(m_bars);
    m_bars->addWidget(new InfoBar(T::ownRecordsNote, Palette::accent(), this));
    addAmberBar(m_bars, m_service.trashRecoveryBlockingReason(), QStringLiteral("serviceReasonBar"), this);
    addAmberBar(m_bars, m_store.lastOperationError(), QStringLiteral("operationErrorBar"), this);
}

void TrashRecoveryView::rebuildBatchArea() {
    // Held in a local until return, the early exit for an empty selection included.
    const FocusKeeper::Rebuild keepFocus = m_batchFocus->rebuild();
    clearLayout(m_batch);
    // With nothing ticked the area is left empty; addBatchArea's reserved height keeps the list
    // below from moving.
    if (m_model.selectedRecordIDs().isEmpty())
        return;
    // Asked once and used both to disable the button and for the reason line, so the two always
    // agree.
    const std::optional<QString> reason = m_model.selectionBlockingReason();
    auto* restore = new KitButton(T::restoreSelected, QStringLiteral("arrow.uturn.backward"),
                                  ButtonStyle::borderedProminent);
    restore->setObjectName(QStringLiteral("restoreSelectedButton"));
    restore->setEnabled(!reason);
    connect(restore, &QPushButton::clicked, this, [this] {
        m_model.restoreSelection();
        // Opens the alert only if preflight set the confirmation flag.
        presentConfirmationIfAsked();
    });
    // Three ticks read "3 formats selected".
    addBatchBar(
        m_batch, int(m_model.selectedRecordIDs().size()), QStringLiteral("format"), {restore},
        [this] {
            // Refreshes everything so that the rows are rebuilt along with the emptied bar.
            m_model.clearSelection();
            refresh();
        },
        TrashRecoveryViewModel::selectionReasonLine(reason), this);
}

void TrashRecoveryView::rebuildRows() {
    const FocusKeeper::Rebuild keepFocus = m_rowsFocus->rebuild();
    clearLayout(m_rows);
    const auto& entries = m_model.entries();
    m_body->setCurrentIndex(entries.empty() ? 0 : 1);
    QWidget* list = m_rows->parentWidget();
    for (const TrashRecoveryEntry& entry : entries) {
        // The id and entry are captured by value because the lambdas outlive this loop, and the
        // snapshot is replaced on each refresh.
        const QUuid id = entry.id();
        TrashRecoveryRow::Actions actions;
        actions.onRestore = [this, id] {
            m_model.restoreRecord(id);
            presentConfirmationIfAsked();
        };
        actions.onRestoreTransaction = [this, entry] {
            m_model.restoreTransaction(entry);
            presentConfirmationIfAsked();
        };
        // The path is copied when the row is built, so Reveal points to where the bundle was at
        // that redraw.
        actions.onReveal = [path = entry.record.trashPath] { revealInFileManager(path); };
        m_rows->addWidget(new TrashRecoveryRow(
            entry,
            {[this, id] { return m_model.selectedRecordIDs().contains(id); },
             // A tick changes only the batch bar: the rows and the records on disk stay as they are.
             [this, id](bool on) {
                 m_model.setSelected(id, on);
                 rebuildBatchArea();
             }},
            m_model.rowBlockingReason(entry), qsizetype(m_model.transactionRecordIDs(entry).size()),
            std::move(actions), *m_services.formatters, list));
    }
    // The trailing stretch keeps a short list packed at the top.
    m_rows->addStretch(1);
}

void TrashRecoveryView::presentConfirmationIfAsked() {
    // Returns unless a preflight asked for confirmation, so an open alert is never doubled.
    if (!m_model.showsRestoreConfirmation() || m_alert)
        return;
    // Held as a QPointer, so the confirm handler does nothing once this view has been destroyed.
    const QPointer<TrashRecoveryView> self(this);
    m_alert = presentConfirmation(window(), T::confirmationTitle, m_model.confirmationMessage(),
                                  T::confirmationAction, [self] {
                                      if (self)
                                          self->m_model.confirm();
                                  });
    m_alert->setObjectName(QStringLiteral("trashRecoveryAlert"));
    // Any way out but "Restore Bundles" is a cancel, closing the alert's window included: a box
    // closed that way reports no button, and a stale pending list would come back with the next
    // alert. The action's own handler runs after this one and takes the ids itself.
    connect(m_alert, &QDialog::finished, this, [this, alert = m_alert] {
        // The captured alert is a QPointer that is null if the box is already deleted, and a null
        // alert counts as a cancel.
        const auto* action = alert ? alert->findChild<QPushButton*>(QStringLiteral("actionButton")) : nullptr;
        if (!alert || alert->clickedButton() != action)
            m_model.cancelConfirmation();
    });
}

} // namespace quorvane
