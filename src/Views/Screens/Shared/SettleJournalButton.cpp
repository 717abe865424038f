/*
 * Keeps the "Settle From Disk" button's visibility in step with the journals, and a click asks
 * them to settle the pending journal. Visibility is re-checked at construction, after each click,
 * on three store signals and whenever connectTransactionReadiness calls back. Every trigger lands
 * in refresh.
 */
#include "Views/Screens/Shared/SettleJournalButton.h"

#include "Store/PluginInventoryStore.h"
#include "Store/TransactionJournals.h"
#include "Views/Screens/Shared/FileActions.h"

namespace quorvane {

SettleJournalButton::SettleJournalButton(const PluginInventoryStore& store, TransactionJournals& journals,
                                         const PluginManagementService& service, QWidget* parent)
    : KitButton(QStringLiteral("Settle From Disk"), QString(), ButtonStyle::bordered, parent),
      m_journals(journals) {
    setObjectName(QStringLiteral("settleJournalButton"));
    // Asking the helper first changes nothing the store publishes; refreshing hides the button
    // until its answer has been acted on.
    connect(this, &QPushButton::clicked, this, [this] {
        m_journals.settlePendingJournal();
        refresh();
    });
    for (const auto signal :
         {&PluginInventoryStore::isScanningChanged, &PluginInventoryStore::lastOperationErrorChanged,
          &PluginInventoryStore::fileActionsBlockedByStorageChanged})
        connect(&store, signal, this, &SettleJournalButton::refresh);
    connectTransactionReadiness(store, journals, service, this, [this] { refresh(); });
    refresh();
}

void SettleJournalButton::refresh() {
    // Only the journals decide visibility; the store and service signals merely prompt this
    // re-check.
    setVisible(m_journals.canSettlePendingJournal());
}

} // namespace quorvane
