/*
 * Holds the store's privileged-transaction sentences and titles as inline QString constants or
 * small functions that build them with QString::arg or concatenation. Shared refusals come first,
 * then one namespace per kind with the same core set of names, which PrivilegedJournalKinds.h
 * gathers into each kind's JournalTexts. After them come the launch-time, settling, cleanup-run
 * and permanent-run texts. Functions taking continuesRun switch between a lone transaction's
 * wording and a run's, where restOfRun supplies the shared ending; several constants begin with a
 * space or with no leading number, so they only read right after text placed before them.
 */
#pragma once

#include <QString>

namespace quorvane::PrivilegedTransactionTexts {

// Every text the store's privileged-transaction code shows: per kind the titles and messages of
// its begin and complete steps, the launch-time resolution, Trash recovery, cleanup-preset runs and
// the permanent-quarantine run. Composed texts are functions of their values.

inline const QString storageBlocked =
    QStringLiteral("The Build 39 inventory could not be upgraded safely. Plugin file actions are blocked.");
// Like many texts here it uses the typographic apostrophe ’ rather than an ASCII one; keep that
// when editing so the wording stays uniform.
inline const QString dataFolderReadOnly =
    QStringLiteral("Quorvane’s data folder is on a read-only file system. Plugin file actions are blocked.");
// A scan's merge judges what the walk found against the inventory: nothing moves meanwhile.
inline const QString scanInProgress =
    QStringLiteral("A plugin scan is in progress. Plugin file actions are available again once it finishes.");
// Unlike the saveFailure texts, this refusal does not end with "No plugin files were moved."
inline const QString planChanged =
    QStringLiteral("The exact-format plan changed before the helper request was prepared.");
// A transaction whose journal or commit would take the state file beyond what Quorvane reads back
// (`limit`, as "256 MiB") is not begun: nothing could write it back.
inline QString notBegun(const QString& limit) {
    // Only %1 is filled, with limit exactly as passed; no number or unit formatting happens here.
    return QStringLiteral(
               "Recording this transaction would make the inventory state file larger than %1, the "
               "most Quorvane can read back, so it was not begun. No plugin files were moved.")
        .arg(limit);
}
// A later chunk or phase of a run refused at its start follows its cause with this: the earlier
// ones moved files, which stay recorded.
inline const QString restOfRun = QStringLiteral(
    ", so the rest of the run was not begun. The plugin files its earlier transactions moved stay recorded "
    "where they are.");
// The refusals of a transaction that the checks of its journal would refuse once the helper had
// carried it out; `continuesRun`: it is a later chunk or phase of a run.
inline QString sharedOperation(bool continuesRun) {
    // The run branch is built as cause, then restOfRun, then advice: restOfRun's leading comma
    // joins it to "cannot carry" and its closing period ends that sentence before " Restore or
    // move them one at a time." The lone branch ends with "No plugin files were moved." instead.
    return continuesRun ? QStringLiteral("Two bundles of this run’s next transaction lie in the quarantine "
                                         "folder of one operation, which one transaction cannot carry") +
                              restOfRun + QStringLiteral(" Restore or move them one at a time.")
                        : QStringLiteral("Two of the selected bundles lie in the quarantine folder of one "
                                         "operation, which one transaction cannot carry. Restore or move "
                                         "them one at a time. No plugin files were moved.");
}
// A restore or a Trash recovery into a plugin folder removed since.
inline QString pluginFolderGone(const QString& folder, bool continuesRun) {
    // arg(folder, phrase) fills %1 and %2 in one pass, so a folder containing "%2" is not expanded
    // again. Both endings close their sentence before " Create the folder again, then try again."
    // is added; for folder F and continuesRun false this reads "The plugin folder F, where a
    // selected bundle returns, no longer exists, so the transaction was not begun. No plugin files
    // were moved. Create the folder again, then try again."
    return QStringLiteral("The plugin folder %1, where %2 returns, no longer exists")
               .arg(folder, continuesRun ? QStringLiteral("a bundle of this run’s next transaction")
                                         : QStringLiteral("a selected bundle")) +
           (continuesRun
                ? restOfRun
                : QStringLiteral(", so the transaction was not begun. No plugin files were moved.")) +
           QStringLiteral(" Create the folder again, then try again.");
}
// reason is put in front untouched and both endings begin with a space, so reason needs its own
// closing punctuation: reason "The plan changed." with continuesRun false gives "The plan changed.
// Quorvane could not record this transaction, so it was not begun. No plugin files were moved."
inline QString notRecordable(const QString& reason, bool continuesRun) {
    return reason +
           (continuesRun
                ? QStringLiteral(" Quorvane could not record this run’s next transaction") + restOfRun
                : QStringLiteral(" Quorvane could not record this transaction, so it was not "
                                 "begun. No plugin files were moved."));
}
// A later chunk or phase of a run whose journal could not be written (`limit`: refused as too large
// for the read limit, else a failed write).
inline QString restOfRunNotBegun(const QString& limit) {
    // Only the size branch has a placeholder, so arg is applied to that branch alone; an empty
    // limit chooses the save-failure cause.
    const QString cause =
        limit.isEmpty()
            ? QStringLiteral("Quorvane could not save the journal of this run’s next transaction")
            : QStringLiteral("Recording this run’s next transaction would make the inventory state file "
                             "larger than %1, the most Quorvane can read back")
                  .arg(limit);
    // Neither cause ends with a period, because restOfRun begins with ", so the rest of the run
    // was not begun." and finishes the sentence.
    return cause + restOfRun;
}
// A transaction's commit or settling that the state file's read limit refused; its files may have
// moved.
inline QString notRecorded(const QString& limit) {
    // Unlike notBegun, this text has no "No plugin files were moved." ending.
    return QStringLiteral(
               "The inventory state file would grow beyond %1, the most Quorvane can read back, so "
               "the transaction could not be recorded.")
        .arg(limit);
}

namespace Quarantine {
// Each kind's namespace declares refusalTitle, attentionTitle, failedSafelyTitle, successTitle,
// saveFailure, mismatch, keptJournal, unverified, unfinished, success, completedUnsaved and mixed
// under these exact names, which the kind's texts() relies on; the other members are extras for
// that kind alone.
inline const QString refusalTitle = QStringLiteral("Privileged Quarantine Blocked");
inline const QString attentionTitle = QStringLiteral("Quarantine Needs Attention");
inline const QString failedSafelyTitle = QStringLiteral("Quarantine Failed Safely");
inline const QString successTitle = QStringLiteral("Plugins Moved to Quarantine");
inline const QString saveFailure =
    QStringLiteral("Quorvane could not save the pending transaction journal. No plugin files were moved.");
inline const QString mismatch = QStringLiteral(
    "The helper response does not match Quorvane’s pending transaction journal. Stop before retrying.");
// It starts with a space and a capital letter, so it reads only after a sentence that has already
// closed.
inline const QString keptJournal = QStringLiteral(" Quorvane kept the pending transaction journal. Stop and "
                                                  "verify the listed plugin locations before retrying.");
inline const QString unverified = QStringLiteral("The helper reported success, but Quorvane could not verify "
                                                 "every final bundle location. Stop before retrying.");
inline const QString unfinished = QStringLiteral(
    "The files moved successfully, but Quorvane could not finish its inventory journal. Do not "
    "rescan or retry; reopen the app to reconcile the pending transaction.");
// It starts with a space and no number, so a count belongs in front: 3 gives "3 format bundles
// moved through the administrator-approved helper as one verified transaction."
inline const QString success = QStringLiteral(
    " format bundles moved through the administrator-approved helper as one verified transaction.");
// This has the same wording as CleanupRun::blockedTitle but is a separate constant, so editing one
// leaves the other unchanged.
inline const QString presetLinkTitle = QStringLiteral("Cleanup Preset Blocked");
inline const QString presetLinkBroken =
    QStringLiteral("The preset-run journal no longer matches this helper transaction.");
// format is concatenated rather than substituted, so a "%" in it stays as written; "VST3" gives
// "Moved VST3 bundle through the privileged atomic quarantine transaction", with no closing
// period.
inline QString historyDetail(const QString& format) {
    return QStringLiteral("Moved ") + format +
           QStringLiteral(" bundle through the privileged atomic quarantine transaction");
}
inline const QString completedUnsaved = QStringLiteral(
    "A completed privileged quarantine still needs inventory reconciliation. Do not retry the operation.");
inline const QString mixed =
    QStringLiteral("A pending privileged quarantine has a mixed disk state. Stop and verify "
                   "plugin locations before taking another file action.");
} // namespace Quarantine

namespace Restore {
// Same twelve core names as Quarantine, with run-level texts added for restores split over several
// transactions.
inline const QString refusalTitle = QStringLiteral("Privileged Restore Blocked");
inline const QString attentionTitle = QStringLiteral("Restore Needs Attention");
inline const QString failedSafelyTitle = QStringLiteral("Restore Failed Safely");
inline const QString successTitle = QStringLiteral("Plugins Restored");
inline const QString saveFailure =
    QStringLiteral("Quorvane could not save the pending restore journal. No plugin files were moved.");
inline const QString mismatch = QStringLiteral(
    "The helper response does not match Quorvane’s pending restore journal. Stop before retrying.");
inline const QString keptJournal = QStringLiteral(" Quorvane kept the pending restore journal. Stop and "
                                                  "verify the listed plugin locations before retrying.");
inline const QString unverified =
    QStringLiteral("The helper reported success, but Quorvane could not verify every "
                   "restored bundle location. Stop before retrying.");
inline const QString unfinished = QStringLiteral(
    "The files returned successfully, but Quorvane could not finish its inventory journal. Do not "
    "rescan or retry; reopen the app to reconcile the pending transaction.");
inline const QString success = QStringLiteral(
    " format bundles returned through the administrator-approved helper as one verified transaction.");
// A restore carried out in several transactions, told once at its end.
inline QString transactionsText(int transactions) {
    // Exactly 1 picks the singular phrase; any other value, 0 included, gives "in N verified
    // transactions", e.g. 3 gives "in 3 verified transactions".
    return transactions == 1 ? QStringLiteral("as one verified transaction")
                             : QStringLiteral("in %1 verified transactions").arg(transactions);
}
// Chained arg fills %1 with bundles, then the lowest marker left, %2, with the phrase: 5 bundles
// over 2 transactions give "5 format bundles returned through the administrator-approved helper in
// 2 verified transactions."
inline QString runSuccess(qsizetype bundles, int transactions) {
    return QStringLiteral("%1 format bundles returned through the administrator-approved helper %2.")
        .arg(bundles)
        .arg(transactionsText(transactions));
}
// Same filling as runSuccess behind "Before the restore stopped,"; 4 bundles in 1 transaction end
// with "as one verified transaction."
inline QString runStopped(qsizetype bundles, int transactions) {
    return QStringLiteral("Before the restore stopped, %1 format bundles returned through the "
                          "administrator-approved helper %2.")
        .arg(bundles)
        .arg(transactionsText(transactions));
}
// Built like Quarantine::historyDetail, by concatenation and without a closing period.
inline QString historyDetail(const QString& format) {
    return QStringLiteral("Restored ") + format +
           QStringLiteral(" bundle through the privileged atomic restore transaction");
}
inline const QString completedUnsaved = QStringLiteral(
    "A completed privileged restore still needs inventory reconciliation. Do not retry the operation.");
inline const QString mixed =
    QStringLiteral("A pending privileged restore has a mixed disk state. Stop and verify "
                   "plugin locations before taking another file action.");
} // namespace Restore

namespace Trash {
// Same twelve core names as the other kinds; the Trash texts speak of locations and Finder Trash
// rather than plugin locations.
inline const QString refusalTitle = QStringLiteral("Privileged Trash Move Blocked");
inline const QString attentionTitle = QStringLiteral("Trash Move Needs Attention");
inline const QString failedSafelyTitle = QStringLiteral("Trash Move Failed Safely");
inline const QString successTitle = QStringLiteral("Plugins Moved to Finder Trash");
inline const QString saveFailure =
    QStringLiteral("Quorvane could not save the pending Trash journal. No plugin files were moved.");
inline const QString mismatch = QStringLiteral(
    "The helper response does not match Quorvane’s pending Trash journal. Stop before retrying.");
inline const QString keptJournal = QStringLiteral(
    " Quorvane kept the pending Trash journal. Stop and verify the listed locations before retrying.");
inline const QString unverified =
    QStringLiteral("The helper reported success, but Quorvane could not verify every "
                   "Finder Trash location. Stop before retrying.");
inline const QString unfinished = QStringLiteral(
    "The files moved successfully, but Quorvane could not finish its recovery journal. Do not rescan "
    "or retry; reopen the app to reconcile the pending transaction.");
// Like the other success texts it needs a count in front; this one calls the transaction
// recoverable rather than verified.
inline const QString success = QStringLiteral(
    " format bundles moved through the administrator-approved helper as one recoverable transaction.");
// format and originalPath are both concatenated, and the path comes last with nothing after it, so
// the detail ends exactly at the path.
inline QString historyDetail(const QString& format, const QString& originalPath) {
    return QStringLiteral("Moved quarantined ") + format +
           QStringLiteral(
               " bundle to Finder Trash through the privileged atomic transaction; original location: ") +
           originalPath;
}
inline const QString completedUnsaved = QStringLiteral(
    "A completed privileged Trash move still needs inventory reconciliation. Do not retry the operation.");
// Unlike the other kinds' mixed texts, this one sends the user to check Finder Trash and
// Quarantine rather than plugin locations.
inline const QString mixed =
    QStringLiteral("A pending privileged Trash move has a mixed disk state. Stop and verify Finder Trash and "
                   "Quarantine before taking another file action.");
} // namespace Trash

namespace TrashRecovery {
// Besides the twelve core names, this namespace holds the refusals for checking a recovery
// selection and the History details for recovery records.
inline const QString refusalTitle = QStringLiteral("Finder Trash Restore Blocked");
inline const QString attentionTitle = QStringLiteral("Trash Recovery Needs Attention");
inline const QString failedSafelyTitle = QStringLiteral("Trash Recovery Failed Safely");
inline const QString successTitle = QStringLiteral("Plugins Restored from Finder Trash");
inline const QString storageUnavailable =
    QStringLiteral("The local inventory state is unavailable. Trash recovery is blocked.");
inline const QString pendingTransaction =
    QStringLiteral("A privileged plugin transaction still needs reconciliation.");
inline const QString nothingSelected = QStringLiteral("No Finder Trash recovery records are selected.");
// QString::number writes limit in base 10 without grouping, so 64 gives "A Trash recovery
// transaction can contain no more than 64 bundles."
inline QString tooMany(int limit) {
    return QStringLiteral("A Trash recovery transaction can contain no more than ") + QString::number(limit) +
           QStringLiteral(" bundles.");
}
inline const QString duplicate = QStringLiteral("The Trash recovery selection contains a duplicate record.");
inline const QString recordGone = QStringLiteral("A selected Trash recovery record no longer exists.");
// name and format are joined by " — " (an em dash between spaces); this layout is repeated by
// inState and needsPathVerification.
inline QString alreadyReconciled(const QString& name, const QString& format) {
    return name + QStringLiteral(" — ") + format + QStringLiteral(" has already been reconciled.");
}
// stateTitle is followed by an added period, so "Reverb", "AU" and "Missing" give "Reverb — AU:
// Missing."; a stateTitle that already ends in a period would show two.
inline QString inState(const QString& name, const QString& format, const QString& stateTitle) {
    return name + QStringLiteral(" — ") + format + QStringLiteral(": ") + stateTitle + u'.';
}
inline QString needsPathVerification(const QString& name, const QString& format) {
    return name + QStringLiteral(" — ") + format + QStringLiteral(" needs path verification before restore.");
}
inline const QString recordsChanged =
    QStringLiteral("The recovery records changed before the helper request was prepared.");
inline const QString saveFailure =
    QStringLiteral("Quorvane could not save the pending Trash recovery journal. No plugin files were moved.");
inline const QString mismatch = QStringLiteral(
    "The helper response does not match Quorvane’s pending Trash recovery journal. Stop before retrying.");
inline const QString keptJournal =
    QStringLiteral(" Quorvane kept the pending Trash recovery journal. Stop and "
                   "verify the listed locations before retrying.");
inline const QString unverified =
    QStringLiteral("The helper reported success, but Quorvane could not verify every "
                   "restored plugin location. Stop before retrying.");
inline const QString unfinished = QStringLiteral(
    "The files returned successfully, but Quorvane could not finish its recovery journal. Do not "
    "rescan or retry; reopen the app to reconcile the pending transaction.");
// Unlike the other success texts, this one asks for a read-only scan to refresh Inventory.
inline const QString success = QStringLiteral(" format bundles returned to their exact recorded original "
                                              "locations. Run a read-only scan to refresh Inventory.");
inline QString historyDetail(const QString& format) {
    return QStringLiteral("Restored ") + format +
           QStringLiteral(" bundle from Finder Trash to its exact recorded original location");
}
// This detail states that the bundle was found restored outside Quorvane, not moved by the helper.
inline QString externalRestoreDetail(const QString& format) {
    return QStringLiteral("Detected ") + format +
           QStringLiteral(" bundle restored outside Quorvane at its recorded original location");
}
// The text begins with format itself, so it reads as a sentence only when format is not empty.
inline QString missingDetail(const QString& format) {
    return format +
           QStringLiteral(
               " bundle is absent from both its recorded Finder Trash path and original plugin location");
}
// Unlike the others, this names the recovery journal rather than the inventory as what still needs
// reconciling.
inline const QString completedUnsaved =
    QStringLiteral("A completed Finder Trash restore still needs recovery-journal "
                   "reconciliation. Do not retry the operation.");
inline const QString mixed = QStringLiteral(
    "A pending Finder Trash restore has a mixed disk state. Stop and verify Finder Trash and the "
    "original plugin folders before taking another file action.");
} // namespace TrashRecovery

namespace Launch {
// While the helper still holds its transaction lock, the journal is left for it to finish.
inline const QString helperStillRunning = QStringLiteral(
    "The privileged helper is still finishing a plugin transaction. Quorvane will reconcile it as "
    "soon as the helper is done.");
// A journal that names moves the helper refuses is dropped: nothing moved, so nothing is recorded.
inline const QString droppedTitle = QStringLiteral("Privileged Journal Dropped");
// kind fills the slot in "a pending privileged %1 journal", so a lowercase phrase such as
// "restore" reads naturally; reason follows the closing space and should be a whole sentence of
// its own.
inline QString dropped(const QString& kind, const QString& reason) {
    return QStringLiteral("Quorvane dropped a pending privileged %1 journal that the helper could not have "
                          "carried out. No plugin files were moved and nothing was recorded. ")
               .arg(kind) +
           reason;
}
// A journal the checks refuse while the disk shows some of its moves is kept, for settling.
inline QString kept(const QString& kind, const QString& reason) {
    // Filled like dropped, but the sentence asks the user to settle the kept journal rather than
    // saying nothing moved.
    return QStringLiteral("Quorvane cannot record a pending privileged %1 journal as it stands, yet the disk "
                          "shows some of its plugin files moved. It kept the journal: settle the transaction "
                          "to record what the disk shows. ")
               .arg(kind) +
           reason;
}
} // namespace Launch

// The History lines of settling a journal from the disk.
namespace Settling {
// `format` is empty when no record named the bundle any longer.
inline QString goneDetail(const QString& format, const QString& from, const QString& to) {
    // An empty format gives "A bundle was found neither at X nor at Y…"; otherwise the format
    // leads, as in "VST3 bundle…". One multi-arg call fills %1 to %3, so a path containing "%2" is
    // not expanded again.
    return QStringLiteral("%1 bundle was found neither at %2 nor at %3 when an interrupted transaction "
                          "was settled; its record was removed")
        .arg(format.isEmpty() ? QStringLiteral("A") : format, from, to);
}
// A bundle moved to a place the journal names but the helper never moves it to.
inline QString unmanagedDetail(const QString& format, const QString& from, const QString& to) {
    // Filled like goneDetail, with to being the place the bundle is said to have reached.
    return QStringLiteral("%1 bundle left %2 for %3, where Quorvane does not keep plugin bundles, when an "
                          "interrupted transaction was settled; its record was removed")
        .arg(format.isEmpty() ? QStringLiteral("A") : format, from, to);
}
// A moved bundle that no record named.
inline QString madeDetail(const QString& format, const QString& place) {
    // Only two markers here; place names the single location where the bundle was found.
    return QStringLiteral("%1 bundle at %2 had no record when an interrupted transaction was settled; a "
                          "record was made for it")
        .arg(format.isEmpty() ? QStringLiteral("A") : format, place);
}
} // namespace Settling

namespace CleanupRun {
// This has the same wording as Quarantine::presetLinkTitle but is a separate constant.
inline const QString blockedTitle = QStringLiteral("Cleanup Preset Blocked");
inline const QString expiredTitle = QStringLiteral("Cleanup Preview Expired");
inline const QString storageBlocked =
    QStringLiteral("The local inventory must be available before a cleanup preset can begin.");
inline const QString expired = QStringLiteral(
    "The inventory changed after this preset was previewed. Build a new preview before moving any files.");
inline const QString pendingTransaction =
    QStringLiteral("A previous privileged plugin transaction still needs reconciliation.");
// One sentence covers both an empty confirmed list and a list that no longer matches the preview.
inline const QString confirmationMismatch =
    QStringLiteral("The confirmed format list is empty or no longer matches the reviewed preview.");
inline const QString saveFailure =
    QStringLiteral("Quorvane could not save the preset-run journal. No plugin files were moved.");
inline const QString runNotPending =
    QStringLiteral("The preset-run journal is missing or no longer pending.");
inline const QString chunkOutsideRun = QStringLiteral(
    "This child transaction contains a format that was not part of the reviewed preset preview.");
inline const QString historyNotSavedTitle = QStringLiteral("Preset History Not Saved");
inline const QString historyNotSaved =
    QStringLiteral("The plugin transaction result is unchanged, but Quorvane could not finish the preset-run "
                   "history record.");
inline const QString completedTitle = QStringLiteral("Cleanup Preset Completed");
inline const QString stoppedTitle = QStringLiteral("Cleanup Preset Stopped");
// QString::number writes count as a plain decimal; like the other details here, the text has no
// closing period.
inline QString startedDetail(qsizetype count) {
    return QString::number(count) +
           QStringLiteral(" reviewed format bundles queued for reversible quarantine");
}
inline QString completedDetail(qsizetype count) {
    return QString::number(count) +
           QStringLiteral(" reviewed format bundles moved into reversible quarantine");
}
// This counts child transactions, not bundles, unlike startedDetail and completedDetail.
inline QString partiallyCompletedDetail(qsizetype count) {
    return QString::number(count) + QStringLiteral(" child transactions completed before the run stopped");
}
// A constant rather than a function, so no count is reported for a canceled run.
inline const QString canceledDetail =
    QStringLiteral("The cleanup preset was canceled; no additional bundles were moved");
} // namespace CleanupRun

namespace PermanentRun {
// Read in order, these four texts cover a run that stops before any move, at the Finder Trash
// step, and then at the begin or commit of the quarantine step.
inline const QString notBegun = QStringLiteral(
    "Permanent Quarantine stopped before moving any replacement bundle. Review the warning and rescan.");
inline const QString trashNotCommitted = QStringLiteral(
    "Permanent Quarantine stopped: the retired quarantine copy could not be verified in Finder Trash. "
    "The reinstalled bundle remains active.");
inline const QString quarantineNotBegun = QStringLiteral(
    "Permanent Quarantine retired the prior copies to Finder Trash, but did not move the reinstalled "
    "bundles. They remain active for review.");
inline const QString quarantineNotCommitted = QStringLiteral(
    "Permanent Quarantine retired the prior copies to Finder Trash, but the reinstalled bundles "
    "remain active because their quarantine transaction did not verify.");
// count == 1 picks "copy" and any other value, 0 included, picks "copies": 2 gives "Permanent
// Quarantine replaced 2 exact bundle copies: old copies are in Finder Trash and replacements are
// safely quarantined."
inline QString replaced(qsizetype count) {
    return QStringLiteral("Permanent Quarantine replaced ") + QString::number(count) +
           QStringLiteral(" exact bundle ") +
           (count == 1 ? QStringLiteral("copy") : QStringLiteral("copies")) +
           QStringLiteral(": old copies are in Finder Trash and replacements are safely quarantined.");
}
} // namespace PermanentRun

} // namespace quorvane::PrivilegedTransactionTexts
