#pragma once

#include "Discovery/ScanProgress.h"
#include "Model/OperationNotice.h"
#include "Model/PermanentQuarantineRule.h"
#include "Model/ScanReconciliationSummary.h"
#include "Shared/PathPolicy.h"
#include "Store/InventoryState.h"
#include "Store/StoreAccess.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace quorvane {

class CleanupRuns;
class PrivilegedRequestSender;
class ScanControl;
class ScanSession;
class StateWriter;
class TransactionJournals;
struct PersistedInventory;
struct ScanContext;
struct ScanMerge;
struct ScanSummary;
struct TrashRecoveryEntry;

// The one owner of the live inventory and of everything persisted with it: the published state,
// saving and the signals, with the entry points the screens call. Lives on the GUI thread; the scan
// runs on the scan session's worker and the state file is written by a StateWriter, both handing
// results back through queued calls. What must not happen before a write is on disk (a helper request
// leaving, a commit's notice) happens in that write's completion.
//
// Its sources: PluginInventoryStore.cpp (state, saving, setters), …Scan.cpp (what a scan's end
// writes), …Protection.cpp, …Rules.cpp (permanent-quarantine rules) and …Trash.cpp (home Trash
// records). Each other concern has a class the store owns: the scan's walk and merge (ScanSession),
// the privileged transactions' journals (TransactionJournals) and the runs of several transactions
// (CleanupRuns). The journals and the runs reach the store only through the StoreAccess it
// implements. What follows from the state alone is in InventoryLists.h and InventoryReport.h.
class PluginInventoryStore : public QObject, private StoreAccess {
    Q_OBJECT

public:
    using ProtectedKeySet = InventoryState::KeySet;
    using PathKeySet = InventoryState::KeySet;
    using SharedPlugins = PluginList;

    // Loads the state file of `environment` (falling back to the earlier product's), migrates it and
    // resolves what an earlier run left pending.
    explicit PluginInventoryStore(StoreEnvironment environment, QObject* parent = nullptr);
    // Stops a running scan (its result is dropped) and waits for the last state-file write.
    ~PluginInventoryStore() override;

    // Published state; each has a change signal below.
    const PluginList& plugins() const { return m_inventory.plugins; }
    bool isScanning() const { return m_isScanning; }
    const std::optional<Timestamp>& lastScanDate() const { return m_inventory.lastScanDate; }
    const QStringList& inaccessibleLocations() const { return m_inventory.inaccessibleLocations; }
    // Newest first.
    const std::vector<HistoryItem>& history() const { return m_inventory.history; }
    const std::optional<QString>& lastStorageError() const { return m_lastStorageError; }
    const std::optional<QString>& lastOperationError() const { return m_lastOperationError; }
    const std::optional<ScanProgress>& scanProgress() const { return m_scanProgress; }
    const std::optional<QString>& lastScanNotice() const { return m_lastScanNotice; }
    const std::optional<ScanReconciliationSummary>& lastReconciliation() const {
        return m_inventory.lastReconciliation;
    }
    bool fileActionsBlockedByStorage() const { return m_fileActionsBlockedByStorage; }
    // Why no file action may begin now, whatever it would move: a scan is running (the permanent-
    // quarantine run a scan's completion starts comes after the scan has ended). None otherwise.
    std::optional<QString> runningScanReason() const override;
    // The data folder was on a read-only file system at start: nothing is read wrongly, nothing saved.
    bool dataFolderReadOnly() const { return m_dataFolderReadOnly; }
    const std::optional<OperationNotice>& notice() const { return m_notice; }
    // Clears the notice when it is still the one with this id, so dismissing an older alert never
    // clears a newer notice.
    void dismissNotice(const QUuid& id);
    // A screen's own notice (a successful export), shown like the store's.
    void presentNotice(const OperationNotice& notice);
    const std::vector<TrashedBundleRecord>& trashedBundles() const { return m_inventory.trashedBundles; }
    const std::vector<FormatCleanupRunRecord>& formatCleanupRuns() const {
        return m_inventory.formatCleanupRuns;
    }
    const std::vector<PermanentQuarantineRule>& permanentQuarantineRules() const {
        return m_inventory.permanentQuarantineRules;
    }

    // Unpublished state.
    const InventoryRevisionToken& inventoryRevision() const { return m_inventory.revision; }
    const ProtectedKeySet& protectedKeys() const { return m_inventory.protectedKeys; }
    // The running scan's cancellation object; a screen cancels through requestCancellation().
    const std::shared_ptr<ScanControl>& scanControl() const;
    const StoreEnvironment& environment() const override { return *m_environment; }

    // State file.

    using SaveResult = std::expected<void, StoreStateError>;
    using SaveCompletion = std::function<void(const SaveResult& saved)>;
    // A change kept in memory though its write failed (not for its size), as the user made it.
    struct UnsavedChange {
        enum class Kind { protection, protectionRemoved, scan, canceledScan, trashRecords };
        Kind kind;
        // The one product a protection change names; empty for a batch.
        QString product = {};
        // The products of a batch, the Trash records found changed.
        qsizetype count = 1;
        bool operator==(const UnsavedChange&) const = default;
    };
    // Hands a copy of the persisted state to the writer; `then` runs on this thread once that state
    // (or a newer one) is on disk or has failed to be written. While the store is blocked by an
    // unreadable state file nothing is written and `then` runs at once with the refusal.
    void saveState(SaveCompletion then = {});
    // A new revision, then the save; a failure keeps the in-memory change, `unsaved` among
    // unsavedChanges(), and posts "Local State Not Saved". `saved` runs once the change is on disk.
    // `putBack` takes the change back when its state is too large to be read back, and so never
    // written.
    void saveStateReportingFailure(std::optional<UnsavedChange> unsaved = {},
                                   std::function<void()> saved = {}, std::function<void()> putBack = {});
    // Blocks until every state handed to the writer is on disk and what waited for it has run.
    void waitForIdle();
    // Oldest first; a write that lands saves them all. None while the store may not write.
    const std::vector<UnsavedChange>& unsavedChanges() const { return m_unsavedChanges; }
    // As the window closes: waits for the writes under way and, while unsavedChanges() holds any,
    // writes the state again and waits for that write too. Why that write failed; none when it was
    // not needed or landed.
    std::optional<StoreStateError> saveUnsavedChanges();
    void reportOperationError(const QString& title, const QString& message) override;

    // Scans: refused while blocked or while a journal is pending; nothing happens while a scan runs.
    // `service` may be null; it is asked about its readiness only when the scan completes.
    void startScan(const QList<QUrl>& authorizedFolders, PrivilegedRequestSender* service);
    // The scanned products merged with the quarantined records of the current inventory, in
    // manufacturer order.
    std::vector<Plugin> mergeScanResult(std::vector<Plugin> scanned) const;

    // Protection. The product is taken by value: callers may pass an element of plugins(), which the
    // change replaces.
    void setProtection(Plugin plugin, bool protect);
    // False when refused at once. `then` learns, exactly once, whether the requested state is in
    // effect: at once when it already was, else when the change's write is known; a change that
    // could not be saved is put back.
    bool setFormatProtection(const PluginBundleSelection& selection, bool protect,
                             std::function<void(bool inEffect)> then = {});
    // Taken by value, as a list shares its products: callers may pass plugins(), which the change replaces.
    void setBatchProtection(PluginList plugins, bool protect);
    // Stores the synthesised record of a single-format product without records.
    void materializeBundleRecords(qsizetype index);

    // Permanent-quarantine rules.
    QStringList permanentQuarantineManufacturers() const;
    bool isPermanentQuarantineEnabled(const QString& manufacturer) const;
    void setPermanentQuarantine(const QString& manufacturer, bool enabled);

    // Derived lists and the report (InventoryLists.h, InventoryReport.h) over the current state.
    // Worked out once per change of the inventory; the inventory itself when every product is active.
    const PluginList& activePlugins() const;
    // activePlugins().size(), without working the list out.
    qsizetype activePluginCount() const;
    std::vector<Plugin> quarantinedPlugins() const;
    qsizetype quarantinedBundleCount() const;
    QString diagnosticReport(const std::optional<QString>& managementSection) const;

    // Trash recovery: every Trash record with its state on disk, newest first.
    std::vector<TrashRecoveryEntry> trashRecoveryEntries() const;
    qsizetype restorableTrashRecordCount() const;
    // Notices bundles the user restored or deleted outside the application; skipped while a
    // journal is pending.
    void verifyTrashRecords();
    std::optional<QString> trashRecoveryBlockingReason(const std::vector<QUuid>& recordIDs) const override;
    // The same reason with each record's state taken from `observed`, entries the caller read
    // earlier, so that a screen judges many rows by one look at the disk.
    std::optional<QString> trashRecoveryBlockingReason(const std::vector<QUuid>& recordIDs,
                                                       const std::vector<TrashRecoveryEntry>& observed) const;

    // The store's collaborators, which the window hands to the screens that need them: the journals
    // of the privileged transactions (their begin, complete and settling), and the runs of several
    // transactions (format cleanup preset runs, which the format cleanup screen drives chunk by
    // chunk).
    TransactionJournals& journals() { return *m_journals; }
    CleanupRuns& cleanupRuns() { return *m_cleanupRuns; }

signals:
    // `change` names the products a change replaced, added or removed, or none after a load or a scan.
    void pluginsChanged(const PluginListChange& change);
    void isScanningChanged();
    void lastScanDateChanged();
    void inaccessibleLocationsChanged();
    void historyChanged();
    void lastStorageErrorChanged();
    void lastOperationErrorChanged();
    void scanProgressChanged();
    void lastScanNoticeChanged();
    void lastReconciliationChanged();
    void fileActionsBlockedByStorageChanged();
    void noticeChanged();
    void trashedBundlesChanged();
    void formatCleanupRunsChanged();
    void permanentQuarantineRulesChanged();
    // The revision is not published state, but a preview built against it must notice it change.
    void inventoryRevisionChanged();

private:
    // StoreAccess, for the journals and the cleanup runs.
    StoreAccess& access() { return *this; }
    const InventoryState& inventory() const override { return m_inventory; }
    const PathPolicy& pathPolicy() const override { return m_pathPolicy; }
    std::optional<QString> storageBlockReason() const override;
    void apply(InventoryEdit edit) override;
    quint64 protectionChangesMade() const override { return m_protectionChanges; }
    PluginList followLaterProtection(PluginList plugins, const QSet<QUuid>& products,
                                     quint64 since) const override;
    void save(Saved then) override;
    void saveChange(std::function<void()> revert, std::function<void(const SaveResult& saved)> then) override;
    void setScanNoticeAndSave(const QString& text) override;
    void launchJournalsResolved() override;
    void pendingJournalSettled() override;

    // The state file read and migrated (the earlier product's file is copied to the current
    // location); none when neither exists.
    [[nodiscard]] std::expected<std::optional<PersistedInventory>, StoreStateError> loadState();
    // Writes at once, on this thread; refused while the store is blocked by an unreadable state file.
    [[nodiscard]] SaveResult writeStateFile(const PersistedInventory& state, qint64 reservedBytes = 0);
    // What saveState writes: the journals of transactions whose commit is being written are left out.
    PersistedInventory persistedState() const;
    void applyLoadedState(const PersistedInventory& state);
    void startStateWriter();

    // Scan lifecycle.
    void applyScanMerge(ScanMerge merge, const ScanSummary& summary, const ScanContext& context);
    void finishCanceledScan();
    void endScan();

    // A protection change's number and the keys it set, of every product under them (a product
    // protection) or of one record (a format lock): a put-back takes a change back from a key only
    // while no later protection change of the key is still in memory (that one set the flags since).
    struct ProtectionChange {
        quint64 number = 0;
        std::shared_ptr<const ProtectedKeySet> keys;
        bool everyProduct = false;
    };
    quint64 markProtectionChange(std::shared_ptr<const ProtectedKeySet> keys, bool everyProduct);
    // Whether no protection change of `key` after the change `number` is still in memory.
    bool isLastProtectionChange(quint64 number, const QString& key) const;
    void takeBackProtectionChange(quint64 number);
    // The product that holds the selected record now: the selected product, else (a scan gives its
    // products ids of their own) the one under `key` that holds a record of the bundle.
    std::optional<std::size_t> productHoldingRecord(const PluginBundleSelection& selection,
                                                    const QString& key) const;
    // What takes back a protection change just stored (the products as they were `before` it, the
    // `keys` it set, of which `keysBefore` were set already, and the `lines` it put first in History).
    std::function<void()> protectionPutBack(const PluginList& before, const ProtectedKeySet& keys,
                                            const ProtectedKeySet& keysBefore, std::size_t lines);
    // The protection steps of one product for every product whose key is `key`.
    void applyProductProtection(PluginListEdit& plugins, const QString& key, bool protect) const;

    // When a change is put back after its write failed.
    enum class PutBack { afterAnyFailure, onlyWhenTooLarge };
    // Saves; `then` learns whether the change was saved. A failed write leaves the change to the
    // write of a later state when one was handed over (that state holds the change too); when none
    // was, `revert` takes back what is still the change's own effect (`when` says for which
    // failures). The failure is kept in lastStorageError.
    void saveOrRevert(std::function<void()> revert, std::function<void(const SaveResult& saved)> then,
                      PutBack when = PutBack::afterAnyFailure, std::optional<UnsavedChange> unsaved = {});
    // The unsettled changes learn that a state holding them is on disk, or, when the last state
    // handed over failed, are put back.
    void settleChanges(const SaveResult& saved);
    void removeHistoryLines(const QSet<QUuid>& ids);

    // A change of the inventory, to put back with setPlugins.
    PluginListEdit inventoryToChange() const;

    void renewInventoryRevision() override;
    Timestamp now() const override;
    void insertHistoryFront(HistoryItem item);
    // Each line inserted at the front in turn: the last one ends up first.
    void insertHistoryLinesFront(std::vector<HistoryItem> lines);
    void postNotice(const QString& title, const QString& message, NoticeStyle style) override;
    QString stateFilePath() const;

    // Change-signalling setters: each emits only when the value changes, but for the products,
    // whose setters take a list as changed and emit unless it is the very list the store holds.
    // A whole new list (a load, a scan) may have changed every product; an edit says which it changed.
    void setPlugins(PluginList value);
    void setPlugins(PluginListEdit& edit);
    void setIsScanning(bool value);
    void setLastScanDate(std::optional<Timestamp> value);
    void setInaccessibleLocations(QStringList value);
    void setHistory(std::vector<HistoryItem> value);
    void setLastStorageError(std::optional<QString> value) override;
    void setLastOperationError(std::optional<QString> value) override;
    void setScanProgress(std::optional<ScanProgress> value);
    void setLastScanNotice(std::optional<QString> value);
    void setLastReconciliation(std::optional<ScanReconciliationSummary> value);
    void setFileActionsBlockedByStorage(bool value);
    void setNotice(std::optional<OperationNotice> value);
    void setTrashedBundles(std::vector<TrashedBundleRecord> value);
    void setFormatCleanupRuns(std::vector<FormatCleanupRunRecord> value);
    void setPermanentQuarantineRules(std::vector<PermanentQuarantineRule> value);

    // Behind a pointer, so that including the store does not include the scanner and the state file.
    std::unique_ptr<const StoreEnvironment> m_environment;
    PathPolicy m_pathPolicy;

    InventoryState m_inventory;
    // activePlugins() and permanentQuarantineManufacturers() of the products; none until asked after a
    // change.
    struct DerivedLists {
        std::optional<PluginList> activePlugins;
        std::optional<QStringList> manufacturers;
    };
    mutable DerivedLists m_derived;
    bool m_isScanning = false;
    std::optional<QString> m_lastStorageError;
    std::optional<QString> m_lastOperationError;
    std::optional<ScanProgress> m_scanProgress;
    std::optional<QString> m_lastScanNotice;
    bool m_fileActionsBlockedByStorage = false;
    // The state file's folder is on a read-only file system: file actions are blocked by it.
    bool m_dataFolderReadOnly = false;
    std::optional<OperationNotice> m_notice;
    std::unique_ptr<TransactionJournals> m_journals;
    std::unique_ptr<CleanupRuns> m_cleanupRuns;
    // The protection changes so far, and those made since every write handed over was last settled,
    // oldest first: only they may still be put back, or stand in the way of a put-back.
    quint64 m_protectionChanges = 0;
    std::vector<ProtectionChange> m_unsettledProtectionChanges;
    // How many states have been handed to the writer; a failed write compares it to learn whether
    // later changes followed.
    quint64 m_saveCount = 0;
    // Changes saved through saveOrRevert whose outcome is not known yet, oldest first: the write of
    // a later state that holds them settles those whose own write failed.
    struct UnsettledChange {
        std::function<void()> revert;
        std::function<void(const SaveResult& saved)> then;
        PutBack when = PutBack::afterAnyFailure;
        // What stays in memory when the write fails.
        std::optional<UnsavedChange> unsaved;
    };
    std::vector<UnsettledChange> m_unsettledChanges;
    std::vector<UnsavedChange> m_unsavedChanges;
    // Warning notices posted so far, and whether a late confirmation is being told while a warning
    // posted after its change began still shows: success notices are then left out.
    quint64 m_warningsPosted = 0;
    bool m_confirmationsHidden = false;
    // Made once start-up is over: loading and the launch resolution write on this thread, so that
    // the store comes up with its outcome known.
    std::unique_ptr<StateWriter> m_stateWriter;
    // Declared last, so destroyed first: a running scan stops before the state it reads goes.
    std::unique_ptr<ScanSession> m_scan;
};

} // namespace quorvane
