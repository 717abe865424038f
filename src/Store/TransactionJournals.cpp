/*
 * Keeps at most one pending privileged journal, held in `m_pending` as one of four request kinds,
 * and carries it from plan to commit. `begin` builds the request from a fresh plan, sets it
 * pending and saves it, and only after the save succeeds may `run` hand it to the sender. When the
 * helper answers, `complete` checks the result against the journal and the disk, finalises the
 * inventory records and saves again, putting the snapshot back if that save fails. The sets
 * `m_unwrittenJournals`, `m_awaitingAnswer`, `m_closingJournals` and `m_withheldSuccessNotices`
 * record the phase each transaction ID is in. `load`, `persistOpenJournals` and `commitRoom` read
 * this state between launches and during other writes.
 */
#include "Store/TransactionJournals.h"

#include "Planning/BundleActionPlanner.h"
#include "Planning/FileSystemProbe.h"
#include "Shared/HomeTrashLocation.h"
#include "Shared/PathPolicy.h"
#include "Store/PrivilegedJournalKinds.h"
#include "Store/PrivilegedRequestSender.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/StoreEnvironment.h"
#include "Store/TakeBack.h"
#include "Store/TransactionJournalSupport.h"
#include "Support/Paths.h"
#include "Support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QSet>

#include <sys/stat.h>

// The journal discipline the four privileged kinds share: the journals as the state file holds
// them, a preview of the plan an action would get, the begin step that writes the journal before the
// request may leave, and the complete step that accepts a result only when it matches the journal and
// the disk agrees; the quarantine and restore finalisers live here too.

namespace quorvane {

namespace Texts = PrivilegedTransactionTexts;

namespace {

// The application creates the home Trash's folders (as the user, private to the user) when they are
// missing; the helper never creates them.
void ensureHomeTrashFolders(const QString& home) {
    // With no home folder there is no Trash location to derive, so nothing is created.
    if (home.isEmpty())
        return;
    // For the files folder and the info folder alike, `mkpath` creates the parents. That leaves
    // only the last component to `mkdir`, which creates it with mode 0700. A failure such as an
    // existing entry is ignored here.
    for (const QString& folder : {homeTrashFilesFolder(home), homeTrashInfoFolder(home)}) {
        QDir().mkpath(deletingLastPathComponent(folder));
        // mkdir never replaces or follows what is already there; the planner judges the result.
        (void)::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
}

} // namespace

// True only when a journal is pending and its transaction ID equals the given one, whichever of
// the four kinds it is.
bool TransactionJournals::isPending(const QString& transactionID) const {
    return m_pending &&
           std::visit([&](const auto& journal) { return journal.transactionID == transactionID; },
                      *m_pending);
}

// The pending journal counts as at the helper while its save is in flight, and after that until
// `complete` removes it from `m_awaitingAnswer`. A journal restored by `load` is in neither set,
// so this returns false for it.
bool TransactionJournals::pendingAtHelper() const {
    if (!m_pending)
        return false;
    const QString& transactionID =
        std::visit([](const auto& journal) -> const QString& { return journal.transactionID; }, *m_pending);
    return m_awaitingAnswer.contains(transactionID) || m_unwrittenJournals.contains(transactionID);
}

// Reset first, so that a state holding no journal clears one left from before.
void TransactionJournals::load(const PersistedInventory& state) {
    m_pending.reset();
    // Only one journal is taken. If the state held several, quarantine wins, then restore, then
    // trash, then the Trash restore.
    if (state.pendingPrivilegedQuarantine)
        m_pending = *state.pendingPrivilegedQuarantine;
    else if (state.pendingPrivilegedRestore)
        m_pending = *state.pendingPrivilegedRestore;
    else if (state.pendingPrivilegedTrash)
        m_pending = *state.pendingPrivilegedTrash;
    else if (state.pendingPrivilegedTrashRestore)
        m_pending = *state.pendingPrivilegedTrashRestore;
    // The published flag is set to the loaded state, so the next `schedulePendingCheck` emits only
    // for a change made after loading.
    m_publishedPending = hasPending();
    // While it waits for the helper or for settling, other writes must not take its commit's room.
    m_commitRoom.reset();
    // The loaded journal keeps the room its commit will need, keyed by its transaction ID.
    if (m_pending)
        m_commitRoom = {std::visit([](const auto& journal) { return journal.transactionID; }, *m_pending),
                        commitGrowth(*m_pending)};
}

void TransactionJournals::schedulePendingCheck() {
    // `std::exchange` returns the old flag, so every call after the first in one event-loop turn
    // returns here. They all share the single queued check.
    if (std::exchange(m_pendingCheckQueued, true))
        return;
    // Queued, so the check runs after the current call chain has finished changing `m_pending`. A
    // journal set and reset in the same turn then emits nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pendingCheckQueued = false;
            // The signal fires only when `hasPending()` differs from what was last published; the
            // published value is then flipped.
            if (hasPending() == m_publishedPending)
                return;
            m_publishedPending = !m_publishedPending;
            emit pendingChanged();
        },
        Qt::QueuedConnection);
}

// Works on a copy of the inventory's plugins. Nothing reaches the inventory until a finaliser
// applies this copy.
PluginListEdit TransactionJournals::inventoryWithStoredRecords() const {
    PluginListEdit plugins(m_access.inventory().plugins);
    plugins.materializeBundleRecords();
    return plugins;
}

// A home folder from the environment wins. An empty one falls back to the password database's
// entry.
QString TransactionJournals::homeFolder() const {
    const QString& home = m_access.environment().homeFolder;
    return home.isEmpty() ? SystemFileSystemProbe::passwordDatabaseHome() : home;
}

void TransactionJournals::persistOpenJournals(PersistedInventory& state) const {
    // A journal whose commit is on its way to disk is over: writing it with the finalised records
    // would make the next launch finalise it twice.
    if (!m_pending)
        return;
    // Writes the pending journal into the state field matching its request type. The final `else`
    // takes the Trash restore request, the fourth kind `load` reads back.
    std::visit(
        [&](const auto& journal) {
            // A journal in `m_closingJournals` is left out of the state entirely.
            if (m_closingJournals.contains(journal.transactionID))
                return;
            using Request = std::decay_t<decltype(journal)>;
            if constexpr (std::is_same_v<Request, PrivilegedQuarantineRequest>)
                state.pendingPrivilegedQuarantine = journal;
            else if constexpr (std::is_same_v<Request, PrivilegedRestoreRequest>)
                state.pendingPrivilegedRestore = journal;
            else if constexpr (std::is_same_v<Request, PrivilegedTrashRequest>)
                state.pendingPrivilegedTrash = journal;
            else
                state.pendingPrivilegedTrashRestore = journal;
        },
        *m_pending);
}

qint64 TransactionJournals::commitRoom() const {
    // No room is kept when none was reserved, when its transaction is no longer pending, or once
    // its commit is being written. For example, a journal dropped after `begin` still has
    // `m_commitRoom` set, but this returns 0.
    if (!m_commitRoom || !isPending(m_commitRoom->transactionID) ||
        m_closingJournals.contains(m_commitRoom->transactionID))
        return 0;
    return m_commitRoom->bytes;
}

BundleActionPlan TransactionJournals::makeStorePlan(BundleActionKind kind,
                                                    const BundleTransaction& transaction) const {
    // The Trash folders must exist before the probe reads the disk, or the planner would judge
    // them missing.
    if (kind == BundleActionKind::trash)
        ensureHomeTrashFolders(homeFolder());
    const SystemFileSystemProbe fileSystem(homeFolder());
    const InventoryState& inventory = m_access.inventory();
    // `hasPendingTransaction` makes the planner refuse while a journal is pending. `begin` relies
    // on this when it sets `m_pending` without checking.
    return makeBundleActionPlan({.operation = kind,
                                 .selections = transaction.selections,
                                 .plugins = inventory.plugins,
                                 .currentRevision = inventory.revision,
                                 .fileSystem = fileSystem,
                                 .pathPolicy = m_access.pathPolicy(),
                                 .previewedRevision = transaction.expectedRevision,
                                 .presetRunID = transaction.presetRunID,
                                 .hasPendingTransaction = hasPending()});
}

// Preview.

std::optional<QString>
TransactionJournals::bundleActionPlan(BundleActionKind kind,
                                      const std::vector<PluginBundleSelection>& selections,
                                      const std::optional<InventoryRevisionToken>& expectedRevision) const {
    // Returns only the message that would block the action; nullopt means the action may go ahead.
    // Storage and scan blocks are checked before the plan is built.
    if (auto reason = m_access.storageBlockReason())
        return reason;
    if (auto reason = m_access.runningScanReason())
        return reason;
    if (kind == BundleActionKind::trash)
        ensureHomeTrashFolders(homeFolder());
    const SystemFileSystemProbe fileSystem(homeFolder());
    const InventoryState& inventory = m_access.inventory();
    return bundleActionBlockingMessage({.operation = kind,
                                        .selections = selections,
                                        .plugins = inventory.plugins,
                                        .currentRevision = inventory.revision,
                                        .fileSystem = fileSystem,
                                        .pathPolicy = m_access.pathPolicy(),
                                        .previewedRevision = expectedRevision,
                                        .hasPendingTransaction = hasPending()});
}

// Snapshots of what a failed commit puts back.

TransactionJournals::Snapshot TransactionJournals::takeSnapshot(SnapshotParts parts) const {
    const InventoryState& inventory = m_access.inventory();
    // Protection changes are always copied. The plugins, history and trashed bundles are copied
    // only when `parts` asks for them.
    Snapshot snapshot;
    snapshot.protectionChanges = m_access.protectionChangesMade();
    if (parts.plugins)
        snapshot.plugins = inventory.plugins;
    if (parts.history)
        snapshot.history = inventory.history;
    if (parts.trashedBundles)
        snapshot.trashedBundles = inventory.trashedBundles;
    return snapshot;
}

// Each part is handed to `takingBack` with the current inventory value and both snapshots, and
// only when both snapshots hold that part. All parts then go in one `apply`.
void TransactionJournals::putBack(const Snapshot& before, const Snapshot& after) {
    const InventoryState& inventory = m_access.inventory();
    InventoryEdit edit;
    if (before.plugins && after.plugins)
        edit.plugins = takingBack(inventory.plugins, *before.plugins, *after.plugins);
    if (before.history && after.history)
        edit.history = takingBack(inventory.history, *before.history, *after.history);
    if (before.trashedBundles && after.trashedBundles)
        edit.trashedBundles =
            takingBack(inventory.trashedBundles, *before.trashedBundles, *after.trashedBundles);
    m_access.apply(std::move(edit));
}

// Begin.

template <PrivilegedKind kind>
requires(kind != PrivilegedKind::trashRecovery) bool TransactionJournals::begin(
    const BundleTransaction& transaction, Written<PrivilegedRequest<kind>> written) {
    using Kind = Journal<kind>;
    const JournalTexts texts = Kind::texts();
    // Each refusal reports, answers `written` with nullopt and returns false. `written` is
    // therefore called once on every path: here on refusal, or later from `writeJournal`'s save
    // callback.
    const auto refuse = [&](const QString& title, const QString& message) {
        m_access.reportOperationError(title, message);
        written(std::nullopt);
        return false;
    };
    // Clears the last operation error before any check runs, so only this attempt's error remains.
    m_access.setLastOperationError(std::nullopt);
    // A chunk of a cleanup run is checked first and refused under its own title.
    if (const auto reason = presetRunChunkRefusal(transaction))
        return refuse(Texts::CleanupRun::blockedTitle, *reason);
    if (const auto reason = m_access.storageBlockReason())
        return refuse(texts.refusalTitle, *reason);
    if (const auto reason = m_access.runningScanReason())
        return refuse(texts.refusalTitle, *reason);
    const BundleActionPlan plan = makeStorePlan(Kind::action, transaction);
    if (const auto message = plan.blockingMessage())
        return refuse(texts.refusalTitle, *message);

    typename Kind::Request request;
    // Only plan items with both a destination and an operation ID become journal items.
    for (const BundleActionPlanItem& item : plan.items) {
        if (item.destinationPath && item.operationID)
            request.items.push_back({item.sourcePath, *item.destinationPath, *item.operationID});
    }
    // Any item that was dropped makes the counts differ. For example, three plan items with one
    // lacking a destination give two journal items, so the request is refused as a changed plan;
    // an empty plan is refused too.
    if (request.items.size() != plan.items.size() || request.items.empty())
        return refuse(texts.refusalTitle, Texts::planChanged);
    // Each request gets a fresh transaction ID. This ID keys every tracking set and the commit
    // room.
    request.transactionID = uuidText(makeUuid());
    if (const auto reason = beginRefusal(request, transaction.continuesRun))
        return refuse(texts.refusalTitle, *reason);
    // The room is reserved before the journal is set, so `commitRoom` reports it as soon as the
    // journal is pending.
    m_commitRoom = {request.transactionID,
                    commitGrowth(plan, request.transactionID, transaction.presetRunID)};

    // The planner refuses while a journal is pending, so none is here.
    m_pending = request;
    // A quarantine within a cleanup run is recorded as a child of that run. If the link fails, the
    // journal is unset again; its reserved room then counts as 0 through `commitRoom`.
    if constexpr (Kind::kind == PrivilegedKind::quarantine) {
        if (transaction.presetRunID &&
            !linkPresetRunChildTransaction(*transaction.presetRunID, request.transactionID)) {
            m_pending.reset();
            return refuse(Texts::Quarantine::presetLinkTitle, Texts::Quarantine::presetLinkBroken);
        }
    }
    // The request does not leave here: `written` gets it only once the save has succeeded.
    writeJournal<Kind>(request, std::move(written), transaction.continuesRun);
    return true;
}

std::optional<QString>
TransactionJournals::presetRunChunkRefusal(const BundleTransaction& transaction) const {
    // Without a run ID, the transaction is no chunk of a run and nothing is refused.
    if (!transaction.presetRunID)
        return std::nullopt;
    const std::vector<FormatCleanupRunRecord>& runs = m_access.inventory().formatCleanupRuns;
    const auto run = std::ranges::find_if(runs, [&](const FormatCleanupRunRecord& record) {
        return record.id == *transaction.presetRunID && record.status == FormatCleanupRunStatus::pending;
    });
    // The run must exist and still be pending.
    if (run == runs.end())
        return Texts::CleanupRun::runNotPending;
    // Every selection must be one of the run's selections. An empty selection list is refused as
    // well, even though `any_of` finds nothing outside the run.
    const bool outsideRun =
        std::ranges::any_of(transaction.selections, [&](const PluginBundleSelection& selection) {
            return std::ranges::find(run->selections, selection) == run->selections.end();
        });
    if (transaction.selections.empty() || outsideRun)
        return Texts::CleanupRun::chunkOutsideRun;
    return std::nullopt;
}

bool TransactionJournals::linkPresetRunChildTransaction(const QUuid& runID, const QString& transactionID) {
    // An ID that does not parse as a UUID cannot be linked, and the link fails.
    const auto childID = parseUuid(transactionID);
    if (!childID)
        return false;
    const std::vector<FormatCleanupRunRecord>& current = m_access.inventory().formatCleanupRuns;
    // Only the first pending run with this ID gets the child. A fresh copy of the runs is changed
    // and applied, and false means no such run was found.
    for (std::size_t index = 0; index < current.size(); ++index) {
        const FormatCleanupRunRecord& run = current[index];
        if (run.id != runID || run.status != FormatCleanupRunStatus::pending)
            continue;
        std::vector<FormatCleanupRunRecord> runs = current;
        runs[index].childTransactionIDs.push_back(*childID);
        m_access.apply({.formatCleanupRuns = std::move(runs)});
        return true;
    }
    return false;
}

void TransactionJournals::unlinkPresetRunChildTransaction(const QString& transactionID) {
    // The ID is removed from every run, whatever the run's status. The copy is applied even when
    // no run listed it.
    const auto childID = parseUuid(transactionID);
    if (!childID)
        return;
    std::vector<FormatCleanupRunRecord> runs = m_access.inventory().formatCleanupRuns;
    for (FormatCleanupRunRecord& run : runs)
        std::erase(run.childTransactionIDs, *childID);
    m_access.apply({.formatCleanupRuns = std::move(runs)});
}

// The road: begin, send, complete.

template <PrivilegedKind kind>
void TransactionJournals::run(const Start<kind>& start, PrivilegedRequestSender& sender, Ended<kind> ended) {
    using Request = PrivilegedRequest<kind>;
    using Result = PrivilegedResult<kind>;
    // Only the kinds other than Trash recovery carry `successToldByCaller` in their start.
    bool successToldByCaller = false;
    if constexpr (kind != PrivilegedKind::trashRecovery)
        successToldByCaller = start.successToldByCaller;
    // Once the journal is on disk (or refused): the request goes to the helper.
    const auto written = [this, &sender, successToldByCaller, ended](const std::optional<Request>& request) {
        // A refused begin or a failed journal save ends the run with nothing sent and nothing
        // committed.
        if (!request) {
            if (ended)
                ended(std::nullopt, false);
            return;
        }
        // The withheld notice is recorded before sending, so `complete` finds it when the answer
        // arrives.
        if (successToldByCaller)
            m_withheldSuccessNotices.insert(request->transactionID);
        // Once the helper has answered: its result is checked against the disk and committed.
        sender.send(*request, [journals = QPointer(this), request = *request, ended](const Result& result) {
            // If the journals object is gone before the helper answers, the answer is dropped and
            // `ended` is never called.
            if (!journals)
                return;
            // The request's own items are passed on, so `complete` can compare them with the
            // pending journal.
            journals->complete(result, request.transactionID, request.items,
                               [request, ended](bool committed) {
                                   if (ended)
                                       ended(request, committed);
                               });
        });
    };
    // Trash recovery has its own begin step. The other three kinds share `begin`.
    if constexpr (kind == PrivilegedKind::trashRecovery)
        beginTrashRecovery(start, written);
    else
        begin<kind>(start, written);
}

// Complete.

template <PrivilegedKind kind>
bool TransactionJournals::complete(const PrivilegedResult<kind>& result, const QString& transactionID,
                                   const Items<kind>& items, Committed then) {
    using Kind = Journal<kind>;
    // A copy, so that the success title can be cleared for this call alone.
    JournalTexts texts = Kind::texts();
    const auto* journal = journalOf<Kind>();
    // The answer has arrived, so the transaction leaves `m_awaitingAnswer` whatever the outcome.
    m_awaitingAnswer.remove(transactionID);
    // A caller that tells this transaction's success in its own words gets no success notice.
    if (m_withheldSuccessNotices.remove(transactionID))
        texts.successTitle.clear();
    // An empty message reports nothing. This is used after `refuseUnverifiedJournal`, which has
    // already reported.
    const auto refuse = [&](const QString& title, const QString& message) {
        if (!message.isEmpty())
            m_access.reportOperationError(title, message);
        if (then)
            then(false);
        return false;
    };
    // A journal whose commit is being written has had its answer.
    if (!journal || journal->transactionID != transactionID || result.transactionID != transactionID ||
        journal->items != items || m_closingJournals.contains(transactionID))
        return refuse(texts.attentionTitle, texts.mismatch);
    // The journal is checked again against the path policy and the inventory. A refusal there
    // reports by itself and drops the journal only when the disk shows no move.
    if (refuseUnverifiedJournal<Kind>())
        return refuse({}, {});

    if (!result.succeeded) {
        // A failure drops the journal only when the helper says it rolled back and the disk
        // agrees: every source present and no destination. Otherwise the journal is kept for
        // settling, and the message says so.
        if (result.rollbackComplete && noItemMoved(items)) {
            m_pending.reset();
            m_access.save({});
            return refuse(texts.failedSafelyTitle, result.message);
        }
        return refuse(texts.attentionTitle, result.message + texts.keptJournal);
    }

    // Compared as sets, so order and repeats do not matter. For example, destinations {A, B} agree
    // with a reported [B, A, A], and then the disk must still show every move done.
    QSet<QString> expected;
    for (const typename Kind::Item& item : items)
        expected.insert(item.destinationPath);
    const QStringList& reported = result.destinationPaths;
    const bool pathsAgree = expected == QSet<QString>(reported.begin(), reported.end());
    if (!pathsAgree || !everyItemMoved(items))
        return refuse(texts.attentionTitle, texts.unverified);

    // From here the outcome arrives through the callback once the closing save ends.
    finaliseAndSave<Kind>(transactionID, items,
                          [this, texts, count = items.size(),
                           then = std::move(then)](const std::optional<CloseFailure>& failure) {
                              if (failure) {
                                  // The journal is still set (or kept out of every write when later changes
                                  // hold the commit); the file keeps what the next launch needs to settle it.
                                  m_access.setLastStorageError(failure->description);
                                  // Saves again so the file holds the journal still needed for
                                  // settling.
                                  m_access.save({});
                                  m_access.reportOperationError(texts.attentionTitle, texts.unfinished);
                              } else {
                                  m_access.setLastStorageError(std::nullopt);
                                  // A new revision makes any preview taken before this commit
                                  // stale.
                                  m_access.renewInventoryRevision();
                                  // After a trash commit, quarantine folders left empty are
                                  // pruned.
                                  if constexpr (Kind::kind == PrivilegedKind::trash)
                                      pruneEmptyQuarantineFolders();
                                  // The notice gives the item count before the success text, e.g.
                                  // "3" followed by `texts.success`.
                                  if (!texts.successTitle.isEmpty())
                                      m_access.postNotice(texts.successTitle,
                                                          QString::number(count) + texts.success,
                                                          NoticeStyle::success);
                              }
                              if (then)
                                  then(!failure);
                          });
    // True means the commit was started, not that it succeeded; `then` reports the outcome.
    return true;
}

// Finalisers: what the kinds share, then the quarantine and the restore (the Trash kinds' are in
// TrashJournals.cpp).

std::optional<QUuid> TransactionJournals::markPresetRunChildTransaction(const QString& transactionID) const {
    // Returns the ID of the first run whose children list this transaction. Nothing is changed,
    // and an unparsable ID or an unlisted transaction gives none.
    const auto childID = parseUuid(transactionID);
    if (!childID)
        return std::nullopt;
    for (const FormatCleanupRunRecord& run : m_access.inventory().formatCleanupRuns) {
        if (std::ranges::find(run.childTransactionIDs, *childID) != run.childTransactionIDs.end())
            return run.id;
    }
    return std::nullopt;
}

HistoryItem TransactionJournals::transactionHistoryLine(const QString& plugin, HistoryKind kind,
                                                        const QString& detail, const QString& format,
                                                        const QString& transactionID,
                                                        const std::optional<QUuid>& presetRunID,
                                                        std::optional<Timestamp> at) const {
    // A history line stamped with the transaction and run, so it can be traced to its journal.
    HistoryItem line = m_access.makeHistoryItem(plugin, kind, detail, format, at);
    line.transactionID = transactionID;
    line.presetRunID = presetRunID;
    return line;
}

void TransactionJournals::storeFinalisedRecords(PluginListEdit plugins,
                                                const std::vector<std::size_t>& touched,
                                                std::vector<HistoryItem> lines) {
    // Each touched product's status is recomputed from its records and changed only when it
    // differs. A product listed twice is just recomputed twice.
    for (const std::size_t product : touched) {
        if (const PluginStatus status = plugins[product].derivedStatus(); status != plugins[product].status)
            plugins.change(product).status = status;
    }
    // Records and history lines go into the inventory in one `apply`.
    m_access.apply({.plugins = std::move(plugins), .lines = std::move(lines)});
}

// The two kinds differ in how an item finds its record (the quarantine by the scanned path, any
// number of items per record; the restore by the quarantine path, operation and original location,
// one item per record), in what a failure keeps, and in what they write.

std::expected<void, PrivilegedInventoryCommitError>
TransactionJournals::finaliseItems(const QString& transactionID,
                                   const std::vector<PrivilegedQuarantineItem>& items) {
    // An empty item list finalises nothing and applies nothing.
    if (items.empty())
        return {};
    PluginListEdit plugins = inventoryWithStoredRecords();
    const std::optional<QUuid> runID = markPresetRunChildTransaction(transactionID);
    // Only a record whose bundle is at the source now: a quarantined one keeps its old path, where a
    // reinstalled bundle may be. One that this item already moved is at its destination.
    const JournalItemMatches matches = matchJournalItems(
        plugins, items, BundleRecordIndex::By::scannedPath,
        [](const PluginBundleRecord& record, const PrivilegedQuarantineItem& item) {
            // An active record may match, and so may one already quarantined to this item's
            // destination, which is the retry of an item moved before.
            return record.isActive() || record.quarantinePath == item.destinationPath;
        },
        SharedRecordRule::allowed);
    // A failure keeps what the earlier items applied, as the retry at the next launch expects; an
    // item applied before is skipped, but its product's status is still refreshed.
    std::vector<HistoryItem> lines;
    std::vector<std::size_t> touched;
    // Only the matched prefix is applied; items from the first failure on are left as they are.
    for (std::size_t index = 0; index < matches.locations.size(); ++index) {
        const PrivilegedQuarantineItem& item = items[index];
        const auto [product, record] = matches.locations[index];
        // A record already at this destination was applied before and gets no second history line.
        if ((*plugins[product].bundles)[record].quarantinePath != item.destinationPath) {
            PluginBundleRecord& bundle = (*plugins.change(product).bundles)[record];
            bundle.originalPath = item.sourcePath;
            bundle.quarantinePath = item.destinationPath;
            bundle.quarantineOperationID = item.operationID;
            bundle.presetRunID = runID;
            lines.push_back(transactionHistoryLine(plugins[product].name, HistoryKind::quarantine,
                                                   Texts::Quarantine::historyDetail(bundle.format),
                                                   bundle.format, transactionID, runID));
        }
        // Touched even when skipped, so its product's status is refreshed.
        touched.push_back(product);
    }
    // Stored before the error is returned, so the earlier items' changes stay.
    storeFinalisedRecords(std::move(plugins), touched, std::move(lines));
    if (matches.error)
        return std::unexpected(*matches.error);
    return {};
}

std::expected<void, PrivilegedInventoryCommitError>
TransactionJournals::finaliseItems(const QString& transactionID,
                                   const std::vector<PrivilegedRestoreItem>& items) {
    if (items.empty())
        return {};
    PluginListEdit plugins = inventoryWithStoredRecords();
    // Refused sharing makes two items that name one record fail with `duplicateInventoryRecord`.
    // The second item then ends the match.
    const JournalItemMatches matches = matchJournalItems(
        plugins, items, BundleRecordIndex::By::quarantinePath,
        [](const PluginBundleRecord& record, const PrivilegedRestoreItem& item) {
            // The record must carry this operation, and its original location, or its path when
            // none was kept, must be the restore's destination.
            return record.quarantineOperationID == item.operationID &&
                   samePath(record.originalPath.value_or(record.path), item.destinationPath);
        },
        SharedRecordRule::refused);
    // A failure changes nothing but the storing of synthesised records.
    if (matches.error) {
        // On failure only the copied plugins are applied; no record is restored and no line is
        // written.
        m_access.apply({.plugins = std::move(plugins)});
        return std::unexpected(*matches.error);
    }

    std::vector<HistoryItem> lines;
    std::vector<std::size_t> touched;
    // Records that no longer carry a quarantine path or operation are skipped: no line, and no
    // status refresh.
    for (const auto& [product, record] : matches.locations) {
        if (const PluginBundleRecord& found = (*plugins[product].bundles)[record];
            !found.quarantinePath || !found.quarantineOperationID)
            continue;
        PluginBundleRecord& bundle = (*plugins.change(product).bundles)[record];
        // The run ID is read before the reset, so the history line still names the run.
        const std::optional<QUuid> runID = bundle.presetRunID;
        bundle.quarantinePath.reset();
        bundle.quarantineOperationID.reset();
        bundle.presetRunID.reset();
        lines.push_back(transactionHistoryLine(plugins[product].name, HistoryKind::restore,
                                               Texts::Restore::historyDetail(bundle.format), bundle.format,
                                               transactionID, runID));
        touched.push_back(product);
    }
    storeFinalisedRecords(std::move(plugins), touched, std::move(lines));
    return {};
}

template <PrivilegedKind kind>
std::expected<void, PrivilegedInventoryCommitError>
TransactionJournals::finalise(const QString& transactionID, const Items<kind>& items) {
    // The overload is chosen by the kind's item type.
    return finaliseItems(transactionID, items);
}

// The store's entry points and the tests reach every kind's steps.

template bool TransactionJournals::begin<PrivilegedKind::quarantine>(const BundleTransaction&,
                                                                     Written<PrivilegedQuarantineRequest>);
template bool TransactionJournals::begin<PrivilegedKind::restore>(const BundleTransaction&,
                                                                  Written<PrivilegedRestoreRequest>);
template bool TransactionJournals::begin<PrivilegedKind::trash>(const BundleTransaction&,
                                                                Written<PrivilegedTrashRequest>);
// `run` and `complete` are instantiated for all four kinds, while `begin` is instantiated for
// three, because Trash recovery begins through `beginTrashRecovery`.
template void TransactionJournals::run<PrivilegedKind::quarantine>(const Start<PrivilegedKind::quarantine>&,
                                                                   PrivilegedRequestSender&,
                                                                   Ended<PrivilegedKind::quarantine>);
template void TransactionJournals::run<PrivilegedKind::restore>(const Start<PrivilegedKind::restore>&,
                                                                PrivilegedRequestSender&,
                                                                Ended<PrivilegedKind::restore>);
template void TransactionJournals::run<PrivilegedKind::trash>(const Start<PrivilegedKind::trash>&,
                                                              PrivilegedRequestSender&,
                                                              Ended<PrivilegedKind::trash>);
template void
TransactionJournals::run<PrivilegedKind::trashRecovery>(const Start<PrivilegedKind::trashRecovery>&,
                                                        PrivilegedRequestSender&,
                                                        Ended<PrivilegedKind::trashRecovery>);
template bool TransactionJournals::complete(const PrivilegedQuarantineResult&, const QString&,
                                            const Items<PrivilegedKind::quarantine>&, Committed);
template bool TransactionJournals::complete(const PrivilegedRestoreResult&, const QString&,
                                            const Items<PrivilegedKind::restore>&, Committed);
template bool TransactionJournals::complete(const PrivilegedTrashResult&, const QString&,
                                            const Items<PrivilegedKind::trash>&, Committed);
template bool TransactionJournals::complete(const PrivilegedTrashRestoreResult&, const QString&,
                                            const Items<PrivilegedKind::trashRecovery>&, Committed);
// `finalise` is instantiated for every kind, each resolving to its own `finaliseItems`.
template std::expected<void, PrivilegedInventoryCommitError>
TransactionJournals::finalise<PrivilegedKind::quarantine>(const QString&,
                                                          const Items<PrivilegedKind::quarantine>&);
template std::expected<void, PrivilegedInventoryCommitError>
TransactionJournals::finalise<PrivilegedKind::restore>(const QString&, const Items<PrivilegedKind::restore>&);
template std::expected<void, PrivilegedInventoryCommitError>
TransactionJournals::finalise<PrivilegedKind::trash>(const QString&, const Items<PrivilegedKind::trash>&);
template std::expected<void, PrivilegedInventoryCommitError>
TransactionJournals::finalise<PrivilegedKind::trashRecovery>(const QString&,
                                                             const Items<PrivilegedKind::trashRecovery>&);
} // namespace quorvane
