#pragma once

#include "Model/HistoryItem.h"
#include "Model/PermanentQuarantineMatch.h"
#include "Model/PluginBundleSelection.h"
#include "Planning/FormatCleanupPlan.h"
#include "Planning/FormatCleanupRunRecord.h"
#include "Shared/PrivilegedRequests.h"
#include "Store/StoreAccess.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace quorvane {

class PrivilegedRequestSender;
class TransactionJournals;

// The store's runs of several transactions: format cleanup preset runs (a run record, its child
// quarantine chunks, its close, and the closing of runs an earlier launch left open), and the
// permanent-quarantine replacement run after a scan. Lives on the store's thread, owned by the
// store; it reads and changes the inventory through `StoreAccess` and runs its transactions through
// the journals.
class CleanupRuns {
public:
    CleanupRuns(StoreAccess& access, TransactionJournals& journals)
        : m_access(access), m_journals(journals) {}

    CleanupRuns(const CleanupRuns&) = delete;
    CleanupRuns& operator=(const CleanupRuns&) = delete;

    // Format cleanup preset runs; the format cleanup screen drives the chunks, each a quarantine
    // linked to the run (BundleTransaction::presetRunID). `started` gets the run's id
    // once its record is on disk, or none after a refusal (a record that could not be written is taken out
    // again).
    std::optional<QUuid> beginCleanupPresetRun(const FormatCleanupPlan& plan,
                                               const std::vector<PluginBundleSelection>& selections,
                                               std::function<void(const std::optional<QUuid>&)> started = {});
    void finishCleanupPresetRun(const QUuid& runID, FormatCleanupRunStatus status);
    // The run's bundles still quarantined under its id, in selection order.
    std::vector<PluginBundleSelection> presetRunRestoreSelections(const QUuid& runID) const;
    // How many bundles of each cleanup run are still in quarantine, in one pass over the inventory.
    QHash<QUuid, qsizetype> presetRunQuarantinedCounts() const;

    // Closes the runs an earlier launch left open, by what their bundles show; skipped while a
    // journal is pending.
    void reconcileCleanupPresetRuns();
    // The bytes the close of every open run may add to the state file (CommitRoom.cpp): every state
    // written while a run is open, its own record's first, leaves them below the read limit, so that
    // the run can always be closed.
    qint64 closingRoom() const;

    // The permanent-quarantine run.

    // The matches a scan found: the run starts when `service` is ready, else the scan's notice says
    // why nothing was replaced.
    void applyPermanentQuarantineAfterScan(const std::vector<PermanentQuarantineMatch>& matches,
                                           PrivilegedRequestSender* service);
    // Replaces `matches` a chunk of at most 256 at a time through `sender`, which must outlive the
    // run: per chunk, the retired copies go to the Trash, then the reinstalled ones into quarantine;
    // the first phase that is not committed ends the run, and the scan's notice says how it ended.
    void runPermanentQuarantine(const std::vector<PermanentQuarantineMatch>& matches,
                                PrivilegedRequestSender& sender);

private:
    // The current active record with the bundle key `bundleID`, outside shared shells.
    std::optional<PluginBundleSelection> resolvePermanentQuarantineSelections(const QString& bundleID) const;
    // What the permanent-quarantine run carries from one phase to the next.
    struct PermanentRunContext {
        std::vector<PermanentQuarantineMatch> chunk;
        std::vector<PermanentQuarantineMatch> remaining;
        // Never null.
        PrivilegedRequestSender* sender = nullptr;
        // An earlier chunk of the run moved files.
        bool earlierMoved = false;
    };

    // Stores `runs` with `line` first in the history and saves; on a failed save the line goes and
    // `revertRuns` puts the run records back.
    void saveCleanupRunsWithHistoryLine(std::vector<FormatCleanupRunRecord> runs, HistoryItem line,
                                        std::function<void()> revertRuns,
                                        std::function<void(const StoreAccess::SaveResult& saved)> then);
    // Runs the context's chunk; the next chunk of the remaining ones starts once it is committed.
    void runPermanentQuarantineChunk(const PermanentRunContext& context);
    // The second phase of a chunk: its reinstalled copies into quarantine.
    void beginPermanentQuarantinePhase(const PermanentRunContext& context);
    // The end of a chunk's second phase: `begun` false when the store refused it.
    void finishPermanentQuarantineChunk(bool begun, bool committed, const PermanentRunContext& context);

    StoreAccess& m_access;
    TransactionJournals& m_journals;
};

} // namespace quorvane
