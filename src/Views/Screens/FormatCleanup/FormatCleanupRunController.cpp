/*
 * Runs two chunked sequences: a preset run that quarantines confirmed selections, and a restore
 * that puts back what a finished run still holds. Each sequence cuts its selections with
 * chunkSelections, takes the front chunk and hands it to TransactionJournals::run. It moves on
 * only from that chunk's completion callback, and start and restoreCompletedRun refuse while busy,
 * so one chunk at a time is in flight. Every callback holds a QPointer to the controller and does
 * nothing once it is gone. busyChanged is emitted when a sequence begins and, through setBusyFrom,
 * when its state is dropped.
 */
#include "Views/Screens/FormatCleanup/FormatCleanupRunController.h"

#include "HelperClient/PluginManagementService.h"
#include "Model/OperationNotice.h"
#include "Shared/QuorvaneHelperProtocol.h"
#include "Store/CleanupRuns.h"
#include "Store/PluginInventoryStore.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/TransactionJournals.h"

#include <QPointer>

namespace quorvane {

// Walks the list in steps of `size`, clamping the last end to the list's length: five selections
// at size 2 give starts 0, 2 and 4 and the chunks [0,2), [2,4) and [4,5).
std::vector<SelectionChunk> chunkSelections(const std::vector<PluginBundleSelection>& selections,
                                            qsizetype size) {
    std::vector<SelectionChunk> chunks;
    // A size below 1 has to return here: a step of 0 would never move `start`, and the loop would
    // not end.
    if (size < 1)
        return chunks;
    for (std::size_t start = 0; start < selections.size(); start += std::size_t(size)) {
        const std::size_t end = std::min(selections.size(), start + std::size_t(size));
        chunks.emplace_back(selections.begin() + qsizetype(start), selections.begin() + qsizetype(end));
    }
    return chunks;
}

FormatCleanupRunController::FormatCleanupRunController(PluginInventoryStore& store,
                                                       TransactionJournals& journals,
                                                       CleanupRuns& cleanupRuns,
                                                       PrivilegedRequestSender& sender, QObject* parent)
    : QObject(parent), m_store(store), m_journals(journals), m_cleanupRuns(cleanupRuns), m_sender(sender) {}

// Compares the earlier busy state with the current one. After a run is dropped, a restore still
// under way keeps isBusy true, and then no signal is sent.
void FormatCleanupRunController::setBusyFrom(bool wasBusy) {
    if (wasBusy != isBusy())
        emit busyChanged();
}

void FormatCleanupRunController::start(const FormatCleanupPlan& plan,
                                       const std::vector<PluginBundleSelection>& confirmed) {
    // An unready helper stops the call silently, before anything is recorded.
    if (isBusy() || !m_sender.isReadyForPrivilegedRequests())
        return;
    // The store answers at once with an id, or with none when it refuses. The callback reports
    // later whether the run really started, and only that path sends the first chunk.
    const std::optional<QUuid> runID = m_cleanupRuns.beginCleanupPresetRun(
        plan, confirmed, [self = QPointer(this)](const std::optional<QUuid>& started) {
            if (self)
                self->presetRunStarted(started);
        });
    if (!runID)
        return;
    m_activeRunID = runID;
    m_completedChunkCount = 0;
    // The completed count is reset so that the first chunk is not sent as continuing an earlier
    // run.
    m_pendingChunks = chunkSelections(confirmed, maximumTransactionItemCount);
    emit busyChanged();
}

void FormatCleanupRunController::presetRunStarted(const std::optional<QUuid>& runID) {
    // None after a refusal at once (nothing is active yet) or after the run's record could not be
    // written (the store took it out again).
    if (!runID) {
        // A refusal that arrives before any run was recorded leaves nothing to clear and nothing
        // to signal.
        if (m_activeRunID) {
            m_activeRunID.reset();
            m_pendingChunks.clear();
            setBusyFrom(true);
        }
        return;
    }
    // An id that is no longer the active one belongs to an earlier run and is ignored.
    if (m_activeRunID == runID)
        runNextPresetChunk();
}

void FormatCleanupRunController::runNextPresetChunk() {
    if (!m_activeRunID)
        return;
    // An empty queue means every chunk was committed, so the run is closed as completed.
    if (m_pendingChunks.empty()) {
        const QUuid runID = *m_activeRunID;
        m_cleanupRuns.finishCleanupPresetRun(runID, FormatCleanupRunStatus::completed);
        m_activeRunID.reset();
        m_completedChunkCount = 0;
        setBusyFrom(true);
        emit runCompleted();
        return;
    }
    // The chunk is copied before erase because erase invalidates the front element. The queue then
    // holds only chunks not yet sent.
    const SelectionChunk chunk = m_pendingChunks.front();
    m_pendingChunks.erase(m_pendingChunks.begin());
    const QUuid runID = *m_activeRunID;
    // The result reaches the store even should this controller be gone by then.
    m_journals.run<PrivilegedKind::quarantine>(
        {.selections = chunk,
         .expectedRevision = m_store.inventoryRevision(),
         .presetRunID = runID,
         .continuesRun = m_completedChunkCount > 0},
        m_sender,
        [self = QPointer(this), runID](const std::optional<PrivilegedQuarantineRequest>& sent,
                                       bool committed) {
            if (!self)
                return;
            // No request was sent, so the run is closed with its status, but only if it is still
            // the run this chunk belonged to.
            if (!sent) {
                if (self->m_activeRunID == runID)
                    self->closeRunEarly();
                return;
            }
            // The transaction id is passed on so that a chunk which did not commit can be matched
            // against the journal still pending.
            self->presetChunkCommitted(committed, runID, sent->transactionID);
        });
}

void FormatCleanupRunController::presetChunkCommitted(bool committed, const QUuid& runID,
                                                      const QString& transactionID) {
    // A result from a run that is no longer active changes nothing.
    if (m_activeRunID != runID)
        return;
    if (!committed) {
        // A first chunk whose outcome could not be verified may yet have moved everything: the run
        // stays open, and the launch that settles the chunk's journal closes it by what it then
        // holds in quarantine. Closed as canceled now, its bundles would never be offered back.
        const auto journal = m_journals.pending<PrivilegedKind::quarantine>();
        if (m_completedChunkCount == 0 && journal && journal->transactionID == transactionID)
            forgetRun();
        else
            closeRunEarly();
        return;
    }
    // The commit is counted before the next chunk is sent, so that chunk goes out with
    // continuesRun set.
    ++m_completedChunkCount;
    runNextPresetChunk();
}

void FormatCleanupRunController::closeRunEarly() {
    if (!m_activeRunID)
        return;
    const QUuid runID = *m_activeRunID;
    // The status comes from how many chunks were committed: none gives canceled, and one or more
    // gives partiallyCompleted.
    m_cleanupRuns.finishCleanupPresetRun(runID, m_completedChunkCount <= 0
                                                    ? FormatCleanupRunStatus::canceled
                                                    : FormatCleanupRunStatus::partiallyCompleted);
    forgetRun();
}

void FormatCleanupRunController::forgetRun() {
    m_activeRunID.reset();
    m_pendingChunks.clear();
    setBusyFrom(true);
}

void FormatCleanupRunController::restoreCompletedRun(const QUuid& runID) {
    if (isBusy())
        return;
    const std::vector<PluginBundleSelection> selections = m_cleanupRuns.presetRunRestoreSelections(runID);
    // A run holding nothing leaves the controller idle and emits no signal.
    if (selections.empty())
        return;
    m_restoringRunID = runID;
    m_restoreChunks = chunkSelections(selections, maximumTransactionItemCount);
    // The total is taken before any chunk is popped. Both the withholding below and
    // closeRestoreMessage read it.
    m_restoreChunkCount = int(m_restoreChunks.size());
    m_restoredChunkCount = 0;
    m_restoredBundleCount = 0;
    emit busyChanged();
    runNextRestoreChunk();
}

void FormatCleanupRunController::runNextRestoreChunk() {
    if (!m_restoringRunID)
        return;
    if (m_restoreChunks.empty()) {
        endRestore();
        return;
    }
    const SelectionChunk chunk = m_restoreChunks.front();
    m_restoreChunks.erase(m_restoreChunks.begin());
    // A restore of several chunks is told once, at its end, rather than chunk by chunk.
    const bool withhold = m_restoreChunkCount > 1;
    m_journals.run<PrivilegedKind::restore>(
        {.selections = chunk, .successToldByCaller = withhold, .continuesRun = m_restoredChunkCount > 0},
        m_sender,
        [self = QPointer(this)](const std::optional<PrivilegedRestoreRequest>& sent, bool committed) {
            if (self)
                self->restoreChunkEnded(sent && committed ? qsizetype(sent->items.size()) : 0, committed);
        });
}

void FormatCleanupRunController::restoreChunkEnded(qsizetype bundles, bool committed) {
    // One chunk that does not commit ends the whole restore, and its remaining chunks are dropped.
    if (!committed) {
        endRestore();
        return;
    }
    ++m_restoredChunkCount;
    m_restoredBundleCount += bundles;
    runNextRestoreChunk();
}

void FormatCleanupRunController::closeRestoreMessage() {
    namespace Texts = PrivilegedTransactionTexts::Restore;
    // A single-chunk restore was told by its own chunk. A restore where nothing was committed
    // keeps the failing chunk's notice unchanged.
    if (m_restoreChunkCount <= 1 || m_restoredChunkCount == 0)
        return;
    // Every chunk came back, for example 3 of 3. Then one success notice gives the bundle total
    // and the chunk count.
    if (m_restoredChunkCount == m_restoreChunkCount) {
        m_store.presentNotice(OperationNotice::make(
            Texts::successTitle, Texts::runSuccess(m_restoredBundleCount, m_restoredChunkCount),
            NoticeStyle::success));
        return;
    }
    // The chunk that stopped the restore has said why; what came back before it is added.
    const auto& notice = m_store.notice();
    const QString before = Texts::runStopped(m_restoredBundleCount, m_restoredChunkCount);
    // The counts are appended to the stopping chunk's notice. Without such a notice, the attention
    // title stands alone over the counts.
    m_store.presentNotice(OperationNotice::make(notice ? notice->title : Texts::attentionTitle,
                                                notice ? notice->message + u' ' + before : before,
                                                NoticeStyle::warning));
}

void FormatCleanupRunController::endRestore() {
    // Both states are read before the reset. setBusyFrom then signals only a real change, and a
    // call with no restore under way adds no message and emits no restoreEnded.
    const bool wasRestoring = m_restoringRunID.has_value();
    const bool wasBusy = isBusy();
    m_restoringRunID.reset();
    m_restoreChunks.clear();
    setBusyFrom(wasBusy);
    if (wasRestoring) {
        closeRestoreMessage();
        emit restoreEnded();
    }
}

} // namespace quorvane
