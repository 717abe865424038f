/*
 * Begins, closes and reconciles format cleanup preset runs against the inventory reached through
 * `m_access`. `beginCleanupPresetRun` checks the store's state and the confirmed bundles, then
 * stores a pending run record together with a "started" history line. `finishCleanupPresetRun`
 * moves a pending run to its final status with a closing line. Both write through
 * `saveCleanupRunsWithHistoryLine`, which applies the change in memory before saving and undoes it
 * if the save fails. `reconcileCleanupPresetRuns` closes runs left pending, judging each one by
 * which of its bundles are still quarantined.
 */
#include "Store/CleanupRuns.h"

#include "Planning/PlanningOrders.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/StoreAccess.h"
#include "Store/TransactionJournals.h"
#include "Support/StableSort.h"
#include "Support/Uuid.h"

#include <QSet>

#include <unordered_set>

// Format cleanup preset runs: the journal of a run of child quarantine transactions, its start, the
// check of each child chunk, its close, the bundles it still holds in quarantine, and the closing of
// runs an earlier launch left open.

namespace quorvane {

namespace Texts = PrivilegedTransactionTexts::CleanupRun;

namespace {

// A run's child transaction is linked to it when its journal is written, before the helper is
// asked; only one that committed left quarantine lines under the run in the history. One whose
// journal is still pending has not committed, whatever lines a part-way finaliser wrote.
qsizetype committedChildTransactionCount(const FormatCleanupRunRecord& run,
                                         const std::vector<HistoryItem>& history,
                                         const std::optional<PrivilegedQuarantineRequest>& pending) {
    // The quarantine journal still pending is removed from the children because it has not
    // committed.
    QSet<QUuid> children(run.childTransactionIDs.begin(), run.childTransactionIDs.end());
    // A pending transaction id that does not parse as a UUID removes nothing.
    if (const auto pendingID = pending ? parseUuid(pending->transactionID) : std::nullopt)
        children.remove(*pendingID);
    QSet<QUuid> committed;
    // Ids are gathered in a set, so a child with several lines counts once. Example: child A has 3
    // lines, B has 1, and pending C has 2, giving a count of 2.
    for (const HistoryItem& line : history) {
        if (line.kind != HistoryKind::quarantine || line.presetRunID != run.id || !line.transactionID)
            continue;
        if (const auto id = parseUuid(*line.transactionID); id && children.contains(*id))
            committed.insert(*id);
    }
    return committed.size();
}

} // namespace

std::optional<QUuid>
CleanupRuns::beginCleanupPresetRun(const FormatCleanupPlan& plan,
                                   const std::vector<PluginBundleSelection>& selections,
                                   std::function<void(const std::optional<QUuid>&)> started) {
    // Every refusal reports the error, tells `started` once with no id, and returns no id.
    const auto refuse = [this, &started](const QString& title, const QString& message) {
        m_access.reportOperationError(title, message);
        if (started)
            started(std::nullopt);
        return std::optional<QUuid>();
    };
    // This clears any earlier error, so only this attempt's error can remain.
    m_access.setLastOperationError(std::nullopt);
    if (m_access.storageBlockReason())
        return refuse(Texts::blockedTitle, Texts::storageBlocked);
    if (const auto reason = m_access.runningScanReason())
        return refuse(Texts::blockedTitle, *reason);
    // A plan made against an older inventory revision no longer matches the bundles it previewed.
    if (plan.inventoryRevision != m_access.inventory().revision)
        return refuse(Texts::expiredTitle, Texts::expired);
    if (m_journals.hasPending())
        return refuse(Texts::blockedTitle, Texts::pendingTransaction);

    std::unordered_set<PluginBundleSelection> reviewed;
    for (const FormatCleanupCandidate& candidate : plan.candidates)
        reviewed.insert(candidate.selection);
    // Duplicates are dropped, keeping each selection's first position. Example: `[b, a, b]`
    // becomes `[b, a]`. An empty list, or any selection that is not a plan candidate, refuses the
    // run.
    std::vector<PluginBundleSelection> confirmed;
    std::unordered_set<PluginBundleSelection> seen;
    for (const PluginBundleSelection& selection : selections) {
        if (seen.insert(selection).second)
            confirmed.push_back(selection);
    }
    const bool outsidePreview = std::ranges::any_of(
        confirmed, [&](const PluginBundleSelection& selection) { return !reviewed.contains(selection); });
    if (confirmed.empty() || outsidePreview)
        return refuse(Texts::blockedTitle, Texts::confirmationMismatch);
    // The stored selection order does not depend on the order the caller passed.
    stableMergeSort(confirmed, bundleSelectionOrder);

    FormatCleanupRunRecord run;
    run.id = makeUuid();
    run.planID = plan.id;
    run.preset = plan.preset;
    run.createdAt = m_access.now();
    run.status = FormatCleanupRunStatus::pending;
    run.selections = std::move(confirmed);
    HistoryItem line = m_access.makeHistoryItem(title(plan.preset), HistoryKind::cleanupPresetStarted,
                                                Texts::startedDetail(qsizetype(run.selections.size())));
    line.presetRunID = run.id;

    // The new run is stored ahead of the existing runs.
    std::vector<FormatCleanupRunRecord> runs{run};
    const std::vector<FormatCleanupRunRecord>& current = m_access.inventory().formatCleanupRuns;
    runs.insert(runs.end(), current.begin(), current.end());
    saveCleanupRunsWithHistoryLine(
        std::move(runs), std::move(line),
        [this, runID = run.id] {
            std::vector<FormatCleanupRunRecord> records = m_access.inventory().formatCleanupRuns;
            std::erase_if(records, [&](const FormatCleanupRunRecord& record) { return record.id == runID; });
            m_access.apply({.formatCleanupRuns = std::move(records)});
        },
        [this, runID = run.id, started = std::move(started)](const StoreAccess::SaveResult& saved) {
            // A failure that names a size limit gets the "not begun" text with that limit; any
            // other failure gets the generic save text.
            if (!saved) {
                const QString limit = saved.error().sizeLimit();
                m_access.reportOperationError(Texts::blockedTitle,
                                              limit.isEmpty() ? Texts::saveFailure
                                                              : PrivilegedTransactionTexts::notBegun(limit));
            }
            if (started)
                started(saved ? std::optional(runID) : std::nullopt);
        });
    // The id is returned before the save's outcome is known; only `started` tells whether the
    // record reached disk.
    return run.id;
}

void CleanupRuns::saveCleanupRunsWithHistoryLine(
    std::vector<FormatCleanupRunRecord> runs, HistoryItem line, std::function<void()> revertRuns,
    std::function<void(const StoreAccess::SaveResult& saved)> then) {
    // The runs and the line are in the inventory before the save begins; the revert callback
    // undoes both if the save fails.
    m_access.apply({.formatCleanupRuns = std::move(runs)});
    // The id is taken before `line` is moved, so the revert can find the line.
    const QUuid lineID = line.id;
    m_access.apply({.lines = {std::move(line)}});
    m_access.saveChange(
        [this, lineID, revertRuns = std::move(revertRuns)] {
            revertRuns();
            std::vector<HistoryItem> history = m_access.inventory().history;
            std::erase_if(history, [&](const HistoryItem& item) { return item.id == lineID; });
            m_access.apply({.history = std::move(history)});
        },
        std::move(then));
}

void CleanupRuns::finishCleanupPresetRun(const QUuid& runID, FormatCleanupRunStatus status) {
    const std::vector<FormatCleanupRunRecord>& current = m_access.inventory().formatCleanupRuns;
    const auto found = std::ranges::find_if(
        current, [&](const FormatCleanupRunRecord& record) { return record.id == runID; });
    // Only a pending run can be closed. An unknown id, or a second close, does nothing.
    if (found == current.end() || found->status != FormatCleanupRunStatus::pending)
        return;
    // Closing to `pending` would change nothing, so it is ignored.
    if (status == FormatCleanupRunStatus::pending)
        return;
    // Both the record and its position are kept as values, so nothing after this relies on the
    // iterator into the inventory's list.
    const FormatCleanupRunRecord record = *found;
    const std::size_t index = std::size_t(found - current.begin());

    QString detail;
    HistoryKind kind = HistoryKind::cleanupPresetCanceled;
    switch (status) {
    case FormatCleanupRunStatus::completed:
        kind = HistoryKind::cleanupPresetCompleted;
        detail = Texts::completedDetail(qsizetype(record.selections.size()));
        break;
    case FormatCleanupRunStatus::partiallyCompleted:
        kind = HistoryKind::cleanupPresetPartiallyCompleted;
        // A partial close reports the number of committed child quarantines, leaving out the one
        // still pending.
        detail = Texts::partiallyCompletedDetail(committedChildTransactionCount(
            record, m_access.inventory().history, m_journals.pending<PrivilegedKind::quarantine>()));
        break;
    case FormatCleanupRunStatus::canceled:
    // `pending` never reaches this point because of the earlier return; it is listed so the switch
    // covers every status.
    case FormatCleanupRunStatus::pending:
        detail = Texts::canceledDetail;
        break;
    }
    HistoryItem line = m_access.makeHistoryItem(title(record.preset), kind, detail);
    line.presetRunID = runID;

    std::vector<FormatCleanupRunRecord> runs = current;
    // Only the status changes; the run record stays in the list.
    runs[index].status = status;
    saveCleanupRunsWithHistoryLine(
        std::move(runs), std::move(line),
        [this, runID, status] {
            // Open again, so that the next launch closes it; only while it still has the status
            // this change gave it.
            std::vector<FormatCleanupRunRecord> records = m_access.inventory().formatCleanupRuns;
            for (FormatCleanupRunRecord& open : records) {
                if (open.id == runID && open.status == status)
                    open.status = FormatCleanupRunStatus::pending;
            }
            m_access.apply({.formatCleanupRuns = std::move(records)});
        },
        [this, status, detail](const StoreAccess::SaveResult& saved) {
            if (!saved) {
                m_access.reportOperationError(Texts::historyNotSavedTitle, Texts::historyNotSaved);
                return;
            }
            const bool completed = status == FormatCleanupRunStatus::completed;
            m_access.postNotice(completed ? Texts::completedTitle : Texts::stoppedTitle, detail,
                                completed ? NoticeStyle::success : NoticeStyle::warning);
        });
}

// Records are matched by the run id stored on each quarantined record. The result is sorted like
// the run's own selections so the two can be compared.
std::vector<PluginBundleSelection> CleanupRuns::presetRunRestoreSelections(const QUuid& runID) const {
    std::vector<PluginBundleSelection> selections;
    for (const Plugin& plugin : m_access.inventory().plugins) {
        for (const PluginBundleRecord& record : plugin.bundleRecords()) {
            if (record.isQuarantined() && record.presetRunID == runID)
                selections.push_back({plugin.id, record.id()});
        }
    }
    stableMergeSort(selections, bundleSelectionOrder);
    return selections;
}

// Runs with no quarantined bundles get no entry in the hash.
QHash<QUuid, qsizetype> CleanupRuns::presetRunQuarantinedCounts() const {
    QHash<QUuid, qsizetype> counts;
    for (const Plugin& plugin : m_access.inventory().plugins) {
        plugin.forEachBundleRecord([&](const PluginBundleRecord& record) {
            if (record.isQuarantined() && record.presetRunID)
                ++counts[*record.presetRunID];
        });
    }
    return counts;
}

void CleanupRuns::reconcileCleanupPresetRuns() {
    // While a journal is pending, bundle states are not settled, so no run is judged.
    if (m_journals.hasPending())
        return;
    // Ids are collected first because each `finishCleanupPresetRun` replaces the run list. Each
    // run is therefore looked up again inside the loop.
    std::vector<QUuid> open;
    for (const FormatCleanupRunRecord& run : m_access.inventory().formatCleanupRuns) {
        if (run.status == FormatCleanupRunStatus::pending)
            open.push_back(run.id);
    }
    for (const QUuid& id : open) {
        const std::vector<FormatCleanupRunRecord>& runs = m_access.inventory().formatCleanupRuns;
        const auto run =
            std::ranges::find_if(runs, [&](const FormatCleanupRunRecord& record) { return record.id == id; });
        if (run == runs.end())
            continue;
        const std::vector<PluginBundleSelection> quarantined = presetRunRestoreSelections(id);
        const std::unordered_set<PluginBundleSelection> stillQuarantined(quarantined.begin(),
                                                                         quarantined.end());
        // Example: a run of `[a, b, c]` with all three still quarantined is completed; with only
        // `b` it is partially completed; with none it is canceled. A run with no selections is
        // never counted as completed.
        const bool everyOne =
            !run->selections.empty() &&
            std::ranges::all_of(run->selections, [&](const PluginBundleSelection& selection) {
                return stillQuarantined.contains(selection);
            });
        const FormatCleanupRunStatus outcome = everyOne ? FormatCleanupRunStatus::completed
                                               : quarantined.empty()
                                                   ? FormatCleanupRunStatus::canceled
                                                   : FormatCleanupRunStatus::partiallyCompleted;
        finishCleanupPresetRun(id, outcome);
    }
}

} // namespace quorvane
