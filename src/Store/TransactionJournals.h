#pragma once

#include "Model/HistoryItem.h"
#include "Model/Plugin.h"
#include "Model/PluginBundleSelection.h"
#include "Model/PluginList.h"
#include "Model/TrashedBundleRecord.h"
#include "Persistence/PersistedInventory.h"
#include "Persistence/PrivilegedInventoryCommitError.h"
#include "Planning/BundleActionPlan.h"
#include "Planning/InventoryRevisionToken.h"
#include "Shared/PrivilegedRequests.h"
#include "Shared/PrivilegedResults.h"
#include "Store/BundleTransaction.h"
#include "Store/StoreAccess.h"
#include "Store/StoreStateError.h"
#include "Support/Timestamp.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QTimer;

namespace quorvane {

class BundleRecordIndex;
class PrivilegedRequestSender;

// The journals of the four privileged transaction kinds (quarantine, restore, Trash move, Trash
// recovery), at most one pending at a time. Each kind has a begin step that writes its journal into
// the state file before the request may leave, a complete step that accepts the helper's result only
// when it matches the journal and the disk agrees, and a finaliser that writes a verified
// transaction into the inventory. At launch the journals an earlier run left are resolved against
// the disk, and one the launch could not resolve is settled on request. Owned by the store, on its
// thread; it reads and changes the store's inventory, saves and tells only through `StoreAccess`.
class TransactionJournals : public QObject {
    Q_OBJECT

public:
    using SaveResult = std::expected<void, StoreStateError>;
    template <class Request>
    using Written = std::function<void(const std::optional<Request>& request)>;
    using Committed = std::function<void(bool committed)>;

    explicit TransactionJournals(StoreAccess& access) : m_access(access) {}

    TransactionJournals(const TransactionJournals&) = delete;
    TransactionJournals& operator=(const TransactionJournals&) = delete;

    // The journal of a transaction, in the order of PrivilegedKind.
    using PendingJournal = std::variant<PrivilegedQuarantineRequest, PrivilegedRestoreRequest,
                                        PrivilegedTrashRequest, PrivilegedTrashRestoreRequest>;

    // The journal of the one transaction under way or left to settle; scans and file actions wait
    // while there is one.
    const std::optional<PendingJournal>& pending() const { return m_pending; }
    bool hasPending() const { return m_pending.has_value(); }
    // The pending journal's request is on its way to the helper: handed to its connection with no
    // answer yet, or to leave once its journal is written. False once the helper has answered, its
    // outcome still to be recorded, and for a journal read back at launch.
    bool pendingAtHelper() const;
    // The pending journal when it is of `kind`.
    template <PrivilegedKind kind>
    std::optional<PrivilegedRequest<kind>> pending() const {
        const auto* journal = m_pending ? std::get_if<PrivilegedRequest<kind>>(&*m_pending) : nullptr;
        return journal ? std::optional(*journal) : std::nullopt;
    }
    // Every journal change is saved (or follows a write's outcome, which asks again), so each save
    // asks for this check; it runs from the event loop, after the change's own put-backs, and emits
    // pendingChanged() when hasPending() differs from the last one published.
    void schedulePendingCheck();
    // The journal a state file held; it holds at most one (PluginInventoryStore::loadState).
    void load(const PersistedInventory& state);
    // The journals into `state`, but those of transactions whose commit is being written.
    void persistOpenJournals(PersistedInventory& state) const;
    // The bytes the commit (or the settling) of the open transaction may add to the state file, one
    // begun here or read back at launch; 0 when there is none, or once its commit is being written.
    // Every state written meanwhile leaves them below the read limit, its journal's first, so that the
    // commit can always be written back.
    qint64 commitRoom() const;
    // The blocking message of the plan the action would get now; none when it may be offered.
    std::optional<QString>
    bundleActionPlan(BundleActionKind kind, const std::vector<PluginBundleSelection>& selections,
                     const std::optional<InventoryRevisionToken>& expectedRevision = {}) const;

    // What a transaction of `kind` is begun with: the bundles of a quarantine, restore or Trash
    // move, the Trash records of a recovery.
    template <PrivilegedKind kind>
    using Start =
        std::conditional_t<kind == PrivilegedKind::trashRecovery, std::vector<QUuid>, BundleTransaction>;
    // How a transaction ended: with no request when it did not begin (the journals said why), else
    // with the request the helper was sent and whether its commit is on disk.
    template <PrivilegedKind kind>
    using Ended = std::function<void(const std::optional<PrivilegedRequest<kind>>& sent, bool committed)>;
    // The one road of every privileged transaction, from a screen's confirmation, a cleanup run's
    // chunk or a phase of the permanent-quarantine run: begin writes the journal, `sender` carries
    // the request to the helper once the journal is on disk, complete checks the helper's result
    // against the disk and commits it, and `ended` is told once. `sender` must outlive the request;
    // a result that arrives after the journals have gone is dropped.
    template <PrivilegedKind kind>
    void run(const Start<kind>& start, PrivilegedRequestSender& sender, Ended<kind> ended = {});

    // Privileged transactions, one at a time. Begin writes the kind's journal and hands the request to
    // `written` once it is on disk, or none after a refusal (reported) or a failed write; it returns
    // false when it refused at once. A Trash move first creates the user's home Trash folders when
    // they are missing. Complete returns false when it refused the helper's result at once; `then`
    // learns, exactly once, whether the transaction was committed, once that is on disk. A finaliser
    // writes a verified transaction into the inventory.
    template <PrivilegedKind kind>
    using Items = std::vector<typename PrivilegedKindDescription<kind>::Item>;
    template <PrivilegedKind kind>
    requires(kind != PrivilegedKind::trashRecovery) bool begin(const BundleTransaction& transaction,
                                                               Written<PrivilegedRequest<kind>> written);
    bool beginTrashRecovery(const std::vector<QUuid>& recordIDs,
                            Written<PrivilegedTrashRestoreRequest> written);
    template <PrivilegedKind kind>
    bool complete(const PrivilegedResult<kind>& result, const QString& transactionID,
                  const Items<kind>& items, Committed then = {});
    template <PrivilegedKind kind>
    [[nodiscard]] std::expected<void, PrivilegedInventoryCommitError> finalise(const QString& transactionID,
                                                                               const Items<kind>& items);

    // Launch: the four resolutions, then the cleanup-preset runs, in that order; the emptied
    // quarantine folders pruned first.
    void resolveLaunchJournals();
    void pruneEmptyQuarantineFolders();

    // A journal the launch could not resolve (the disk shows some of its moves and not others, or
    // its finaliser fails) blocks scans and file actions until it is settled: each item is then
    // recorded where the disk shows it, by exact path and without the finaliser (a moved bundle no
    // record names gets one; one at neither place is noted in History), the journal is cleared once
    // that is on disk, and a notice says what was found. Offered only while no helper can still act
    // on it; the helper is asked first, so that one cut short undoes its transaction before the disk
    // is read.
    bool canSettlePendingJournal() const;
    void settlePendingJournal();

signals:
    // hasPending() turned true or false. Emitted once the operation that opened or cleared the
    // journal has returned, so whoever follows it reads the journals, the inventory and the helper
    // service as that operation left them.
    void pendingChanged();

private:
    // Each kind as the journals see it (PrivilegedJournalKinds.h).
    template <PrivilegedKind kind>
    struct Journal;
    // What a failed commit of a kind puts back.
    struct SnapshotParts {
        bool plugins = false;
        bool history = false;
        bool trashedBundles = false;
    };
    struct Snapshot {
        std::optional<PluginList> plugins;
        std::optional<std::vector<HistoryItem>> history;
        std::optional<std::vector<TrashedBundleRecord>> trashedBundles;
        quint64 protectionChanges = 0;
    };
    struct JournalTexts {
        QString refusalTitle;
        QString attentionTitle;
        QString failedSafelyTitle;
        QString successTitle;
        QString saveFailure;
        QString mismatch;
        QString keptJournal;
        QString unverified;
        QString unfinished;
        QString success;
        QString completedUnsaved;
        QString mixed;
    };

    // The pending journal when it is of the kind.
    template <class Kind>
    typename Kind::Request* journalOf();
    // Whether the pending journal is the one of `transactionID`.
    bool isPending(const QString& transactionID) const;
    // The finaliser of each kind, picked by its items' type: writes a verified transaction into the
    // inventory.
    [[nodiscard]] std::expected<void, PrivilegedInventoryCommitError>
    finaliseItems(const QString& transactionID, const std::vector<PrivilegedQuarantineItem>& items);
    [[nodiscard]] std::expected<void, PrivilegedInventoryCommitError>
    finaliseItems(const QString& transactionID, const std::vector<PrivilegedRestoreItem>& items);
    [[nodiscard]] std::expected<void, PrivilegedInventoryCommitError>
    finaliseItems(const QString& transactionID, const std::vector<PrivilegedTrashItem>& items);
    [[nodiscard]] std::expected<void, PrivilegedInventoryCommitError>
    finaliseItems(const QString& transactionID, const std::vector<PrivilegedTrashRestoreItem>& items);
    // Writes the kind's journal, just set to `request`; `written` gets the request once it is on disk.
    // A failed write takes the journal (and a cleanup run's link to it) back and is reported, as the
    // rest of a run not begun when it `continuesRun`.
    template <class Kind>
    void writeJournal(const typename Kind::Request& request, Written<typename Kind::Request> written,
                      bool continuesRun = false);
    template <class Kind>
    void resolvePending();
    // Why the helper would refuse `journal` (JournalPolicy.h), or none.
    template <class Request>
    std::optional<QString> journalCheck(const Request& journal) const;
    // Why a request about to begin is refused before anything moves: the same checks its journal gets
    // once the helper has answered, which would otherwise refuse what the helper had already moved.
    // A later chunk or phase of a run (`continuesRun`) says that the earlier ones moved files.
    template <class Request>
    std::optional<QString> beginRefusal(const Request& request, bool continuesRun = false) const;
    // True when the checks refuse the kind's journal, which is then never finalised: dropped with a
    // warning notice when the disk shows none of its moves, else kept with one, to be settled.
    template <class Kind>
    bool refuseUnverifiedJournal();
    // Finalises a transaction whose moves are verified and saves the result without its journal,
    // which is cleared once that is on disk; `then` gets none then, else the failure. While the
    // write runs the journal stays set, so no other transaction or scan starts. A failed write puts
    // the inventory back as it was, unless later changes were handed to the writer meanwhile: they
    // hold the finalised records too, and putting back would lose them, so the records stay and
    // the journal stays out of every write (the file holds either the journal or the commit, and
    // the next launch settles the journal).
    // Why a journal was not closed: its finaliser refused the transaction, or the write failed.
    struct CloseFailure {
        QString description;
        bool inWrite = false;
        // The read limit the write would have taken the state file beyond; empty for other failures.
        QString sizeLimit;
    };
    using Closed = std::function<void(const std::optional<CloseFailure>& failure)>;
    template <class Kind>
    void finaliseAndSave(const QString& transactionID, const std::vector<typename Kind::Item>& items,
                         Closed then);
    // The same write for an outcome already in memory, which changed the inventory from `before`:
    // a failed write takes that change back (putBack).
    template <class Kind>
    void saveClosedJournal(const QString& transactionID, Snapshot before, Closed then);
    BundleActionPlan makeStorePlan(BundleActionKind kind, const BundleTransaction& transaction) const;
    // An upper bound of the bytes the commit of a transaction begun now adds to the state file, worked
    // out before anything moves with the state file's own encoder (CommitRoom.cpp): its history lines
    // and Trash records, and the products and Trash records it changes.
    qint64 commitGrowth(const BundleActionPlan& plan, const QString& transactionID,
                        const std::optional<QUuid>& presetRunID) const;
    qint64 commitGrowth(const PrivilegedTrashRestoreRequest& request) const;
    // The same for a journal read back at launch, from its items and the records they name.
    qint64 commitGrowth(const PendingJournal& journal) const;
    // The cleanup-preset run that began the transaction, if any.
    std::optional<QUuid> markPresetRunChildTransaction(const QString& transactionID) const;
    // Why a chunk of a cleanup preset run cannot begin: its run is no longer pending, or it holds a
    // bundle outside the run; none for a transaction of no run.
    std::optional<QString> presetRunChunkRefusal(const BundleTransaction& transaction) const;
    bool linkPresetRunChildTransaction(const QUuid& runID, const QString& transactionID);
    void unlinkPresetRunChildTransaction(const QString& transactionID);
    Snapshot takeSnapshot(SnapshotParts parts) const;
    // Takes back the change that made `after` of `before`, only where the inventory still holds what
    // it left (TakeBack.h): what was changed meanwhile, and is written by a later state, stays.
    void putBack(const Snapshot& before, const Snapshot& after);
    // The history line of one bundle of a committed transaction, at `at` (none: now).
    HistoryItem transactionHistoryLine(const QString& plugin, HistoryKind kind, const QString& detail,
                                       const QString& format, const QString& transactionID,
                                       const std::optional<QUuid>& presetRunID,
                                       std::optional<Timestamp> at = std::nullopt) const;
    // The change a finaliser makes: every product's synthesised records stored.
    PluginListEdit inventoryWithStoredRecords() const;
    // Gives the `touched` products their derived status, then stores the inventory and the lines.
    void storeFinalisedRecords(PluginListEdit plugins, const std::vector<std::size_t>& touched,
                               std::vector<HistoryItem> lines);
    // Every item's move shows on disk: nothing left at its source, something at its destination.
    template <class Item>
    static bool everyItemMoved(const std::vector<Item>& items);
    // No item's move shows on disk: something still at its source, nothing at its destination.
    template <class Item>
    static bool noItemMoved(const std::vector<Item>& items);
    bool helperTransactionRunning() const;
    // The user's home folder: the environment's, else the password database's.
    QString homeFolder() const;
    // Why no journal can be settled now; none when one can. Once the helper has answered the
    // settling's handshake, a journal none of whose moves shows is settled too.
    std::optional<QString> settleRefusal(bool helperAnswered) const;
    // Settles the kind's journal against the disk; false when it has none to settle.
    template <class Kind>
    bool settleJournal(bool helperAnswered);
    // Each item recorded where the disk shows it (JournalSettling.cpp); how many moved, stayed in
    // place, or are at neither place.
    struct SettledCounts {
        qsizetype moved = 0;
        qsizetype inPlace = 0;
        qsizetype gone = 0;
        // What each History line and Trash record settling wrote is about, by id: the product whose
        // record changed with it, else the Trash record itself. A line of neither has none.
        QHash<QUuid, QUuid> owners;
    };
    SettledCounts settleItems(const QString& transactionID,
                              const std::vector<PrivilegedQuarantineItem>& items);
    SettledCounts settleItems(const QString& transactionID, const std::vector<PrivilegedRestoreItem>& items);
    SettledCounts settleItems(const QString& transactionID, const std::vector<PrivilegedTrashItem>& items);
    SettledCounts settleItems(const QString& transactionID,
                              const std::vector<PrivilegedTrashRestoreItem>& items);
    // Product index, record index.
    using RecordLocation = std::pair<std::size_t, std::size_t>;
    // What settling a journal's items writes: its lines, the records that leave, the products whose
    // status follows their records again.
    struct SettledItems {
        Timestamp date;
        std::vector<HistoryItem> lines;
        std::vector<RecordLocation> removals;
        std::vector<std::size_t> touched;
        // As SettledCounts::owners.
        QHash<QUuid, QUuid> owners;

        // A line goes in with its owner (none: a line about neither): a failed write's put-back
        // erases a line whose owner it does not know.
        void add(HistoryItem line, std::optional<QUuid> owner) {
            if (owner)
                owners.insert(line.id, *owner);
            lines.push_back(std::move(line));
        }
    };
    // A product made, with its history line, for the bundle at `place` that no record names.
    void recordFoundBundle(PluginListEdit& plugins, const QString& place, const QString& format,
                           const QString& transactionID, SettledItems& settled) const;
    // The line of a bundle found at neither place the helper moves it between, named by its record
    // when it has one; `atUnmanagedPlace` when it lies at the journal's other end nonetheless.
    HistoryItem goneLine(const PluginListEdit& plugins, const std::optional<RecordLocation>& record,
                         const QString& from, const QString& to, bool atUnmanagedPlace,
                         const QString& transactionID, Timestamp date) const;
    // Takes back what settling changed from `before` to `after` when its write failed, where it still
    // stands (putBack): a product as settling left it, with the lines and Trash records about it; a
    // Trash record of no product as settling left it, with its line; a line about neither. A product
    // changed since keeps what settling wrote about it, lines included, to be written later.
    void putBackSettling(const Snapshot& before, const Snapshot& after, const QHash<QUuid, QUuid>& owners);
    // What the three kinds whose records are the inventory's share: each item in place is left, one
    // at neither place loses its record (the one of `bySource` that `owns` it), and a moved one goes
    // to `moved` once per destination.
    template <class Item, class Owns, class Moved>
    SettledCounts settleRecordedItems(const QString& transactionID, const std::vector<Item>& items,
                                      PluginListEdit& plugins, const BundleRecordIndex& bySource, Owns owns,
                                      Moved moved);
    // Removes the records at `locations` (product, record) and the products left without one; the
    // others get their formats and status from what remains.
    static void removeBundleRecords(PluginListEdit& plugins, std::vector<RecordLocation> locations);
    // Looks at the journals again once the helper has released its transaction lock.
    void waitForHelperTransaction();
    // True while the launch handshake runs, after which the journals are looked at again; false
    // when there is none to wait for (no hook, the helper not enabled, or it has been done).
    bool awaitHelperRecovery();

    StoreAccess& m_access;
    std::optional<PendingJournal> m_pending;
    // What pendingChanged() last told, and whether a check is queued.
    bool m_publishedPending = false;
    bool m_pendingCheckQueued = false;
    // Settling a journal waits for the helper's answer to its handshake.
    bool m_settleAsked = false;
    // Polls the helper's transaction lock while a journal waits for the helper to finish.
    QTimer* m_helperTransactionWait = nullptr;
    enum class LaunchHandshake { notAsked, running, done };
    LaunchHandshake m_launchHandshake = LaunchHandshake::notAsked;
    // Transactions whose commit is being written: their journals stay set but are left out of the
    // state handed to the writer.
    QSet<QString> m_closingJournals;
    // Transactions whose journal is still being written: no request of theirs has left, so the
    // helper has moved nothing of theirs.
    QSet<QString> m_unwrittenJournals;
    // Transactions whose request was handed to the helper's connection and has had no answer yet:
    // the helper may still carry them out, whatever the disk shows meanwhile.
    QSet<QString> m_awaitingAnswer;
    // Transactions whose success notice their caller tells in its own words.
    QSet<QString> m_withheldSuccessNotices;
    // The room kept for the commit of the open transaction (commitRoom()).
    struct CommitRoom {
        QString transactionID;
        qint64 bytes = 0;
    };
    std::optional<CommitRoom> m_commitRoom;
};

} // namespace quorvane
