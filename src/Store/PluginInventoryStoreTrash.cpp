#include "Store/PluginInventoryStore.h"
#include "Store/TakeBack.h"

#include "Model/Identity.h"
#include "Shared/QuorvaneHelperProtocol.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/StoreOrders.h"
#include "Store/TransactionJournals.h"
#include "Store/TrashCopies.h"
#include "Support/Paths.h"
#include "Support/PlainText.h"
#include "Support/StableSort.h"
#include "Support/Uuid.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <sys/stat.h>

// The home Trash records: each one's state on disk, the check of records changed outside the
// application, and why a recovery may not be offered.

namespace quorvane {

namespace Texts = PrivilegedTransactionTexts;

namespace {

// Whether two names lead to one file, as on a disk that folds case or Unicode form.
bool sameFile(const QString& first, const QString& second) {
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace

QSet<QUuid> trashNamesTakenLater(const std::vector<TrashedBundleRecord>& records) {
    // Records are kept in the order they were made. Names are compared as the disk compares them:
    // spelled alike, or apart only in case or Unicode form and leading to one file. On a disk that
    // tells those apart, a later move may take such a name while the older copy is still there.
    QSet<QUuid> taken;
    QHash<QString, QStringList> later;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        const QString spelling = standardizedPath(record->trashPath);
        QStringList& alike = later[nfc(pathKey(spelling))];
        if (std::ranges::any_of(
                alike, [&](const QString& other) { return other == spelling || sameFile(other, spelling); }))
            taken.insert(record->id);
        alike.append(spelling);
    }
    return taken;
}

bool holdsItsTrashCopy(const TrashedBundleRecord& record, const QSet<QUuid>& takenLater) {
    // A reconciled record's bundle has left the Trash, and a record whose Trash name a later move took
    // lost its copy before that move.
    return !record.reconciledDate && !takenLater.contains(record.id) && pathExists(record.trashPath);
}

namespace {

TrashRecoveryState trashRecoveryState(const TrashedBundleRecord& record, const QSet<QUuid>& takenLater,
                                      const PathPolicy& pathPolicy) {
    // A reconciled record's bundle went back; where that bundle went since is other records' business.
    if (record.reconciledDate)
        return TrashRecoveryState::alreadyRestored;
    const bool inTrash = holdsItsTrashCopy(record, takenLater);
    const bool atOriginal = pathExists(record.originalPath);
    if (!inTrash)
        return atOriginal ? TrashRecoveryState::alreadyRestored : TrashRecoveryState::missingFromTrash;
    if (atOriginal)
        return TrashRecoveryState::destinationOccupied;
    return record.hasSafeRecoveryPaths(pathPolicy) ? TrashRecoveryState::readyToRestore
                                                   : TrashRecoveryState::needsVerification;
}

const TrashedBundleRecord* findRecord(const std::vector<TrashedBundleRecord>& records, const QUuid& id) {
    const auto found =
        std::ranges::find_if(records, [&](const TrashedBundleRecord& record) { return record.id == id; });
    return found == records.end() ? nullptr : &*found;
}

// Why the records may not be recovered now, each record's state on disk given by `stateOf`.
template <class StateOf>
std::optional<QString> blockingReason(const PluginInventoryStore& store, bool journalPending,
                                      const PathPolicy& pathPolicy, const std::vector<QUuid>& recordIDs,
                                      StateOf stateOf) {
    namespace T = Texts::TrashRecovery;
    if (store.fileActionsBlockedByStorage())
        return T::storageUnavailable;
    if (auto reason = store.runningScanReason())
        return reason;
    if (journalPending)
        return T::pendingTransaction;
    if (recordIDs.empty())
        return T::nothingSelected;
    if (recordIDs.size() > std::size_t(maximumTransactionItemCount))
        return T::tooMany(maximumTransactionItemCount);
    for (std::size_t index = 0; index < recordIDs.size(); ++index) {
        if (std::find(recordIDs.begin(), recordIDs.begin() + qsizetype(index), recordIDs[index]) !=
            recordIDs.begin() + qsizetype(index))
            return T::duplicate;
    }
    for (const QUuid& id : recordIDs) {
        const TrashedBundleRecord* record = findRecord(store.trashedBundles(), id);
        if (!record)
            return T::recordGone;
        if (record->reconciledDate)
            return T::alreadyReconciled(record->pluginName, record->format);
        const TrashRecoveryState state = stateOf(*record);
        if (state != TrashRecoveryState::readyToRestore)
            return T::inState(record->pluginName, record->format, rawValue(state));
        if (!record->hasSafeRecoveryPaths(pathPolicy))
            return T::needsPathVerification(record->pluginName, record->format);
    }
    return std::nullopt;
}

} // namespace

std::vector<TrashRecoveryEntry> PluginInventoryStore::trashRecoveryEntries() const {
    const QSet<QUuid> takenLater = trashNamesTakenLater(m_inventory.trashedBundles);
    std::vector<TrashRecoveryEntry> entries;
    entries.reserve(m_inventory.trashedBundles.size());
    for (const TrashedBundleRecord& record : m_inventory.trashedBundles)
        entries.push_back({record, trashRecoveryState(record, takenLater, m_pathPolicy)});
    stableMergeSort(entries, trashRecoveryEntryOrder);
    return entries;
}

qsizetype PluginInventoryStore::restorableTrashRecordCount() const {
    return std::ranges::count_if(trashRecoveryEntries(), [](const TrashRecoveryEntry& entry) {
        return entry.state == TrashRecoveryState::readyToRestore;
    });
}

void PluginInventoryStore::verifyTrashRecords() {
    // While a journal is pending the disk may be half way through a transaction the journal
    // describes; judging the records by it now could mark a bundle as restored or missing wrongly.
    if (m_journals->hasPending())
        return;
    const Timestamp date = now();
    const QSet<QUuid> takenLater = trashNamesTakenLater(m_inventory.trashedBundles);
    std::vector<TrashedBundleRecord> records = m_inventory.trashedBundles;
    std::vector<HistoryItem> lines;
    bool changed = false;
    for (TrashedBundleRecord& record : records) {
        if (record.reconciledDate || holdsItsTrashCopy(record, takenLater))
            continue;
        if (pathExists(record.originalPath)) {
            record.reconciledDate = date;
            lines.push_back(makeHistoryItem(record.pluginName, HistoryKind::externalRestore,
                                            Texts::TrashRecovery::externalRestoreDetail(record.format),
                                            record.format, date));
            changed = true;
        } else if (!record.missingDetectedDate) {
            record.missingDetectedDate = date;
            lines.push_back(makeHistoryItem(record.pluginName, HistoryKind::missingTrashItem,
                                            Texts::TrashRecovery::missingDetail(record.format), record.format,
                                            date));
            changed = true;
        }
    }
    if (!changed)
        return;
    QSet<QUuid> lineIDs;
    for (const HistoryItem& line : lines)
        lineIDs.insert(line.id);
    std::vector<TrashedBundleRecord> before = m_inventory.trashedBundles;
    setTrashedBundles(records);
    const UnsavedChange unsaved{UnsavedChange::Kind::trashRecords, {}, static_cast<qsizetype>(lines.size())};
    insertHistoryLinesFront(std::move(lines));
    saveStateReportingFailure(unsaved, {},
                              [this, before = std::move(before), after = std::move(records), lineIDs] {
                                  setTrashedBundles(takingBack(m_inventory.trashedBundles, before, after));
                                  removeHistoryLines(lineIDs);
                              });
}

std::optional<QString>
PluginInventoryStore::trashRecoveryBlockingReason(const std::vector<QUuid>& recordIDs) const {
    const QSet<QUuid> takenLater = trashNamesTakenLater(m_inventory.trashedBundles);
    return blockingReason(*this, m_journals->hasPending(), m_pathPolicy, recordIDs,
                          [&](const TrashedBundleRecord& record) {
                              return trashRecoveryState(record, takenLater, m_pathPolicy);
                          });
}

std::optional<QString>
PluginInventoryStore::trashRecoveryBlockingReason(const std::vector<QUuid>& recordIDs,
                                                  const std::vector<TrashRecoveryEntry>& observed) const {
    const QSet<QUuid> takenLater = trashNamesTakenLater(m_inventory.trashedBundles);
    return blockingReason(
        *this, m_journals->hasPending(), m_pathPolicy, recordIDs, [&](const TrashedBundleRecord& record) {
            const auto entry = std::ranges::find_if(
                observed, [&](const TrashRecoveryEntry& candidate) { return candidate.record == record; });
            // A record the snapshot does not hold as it is now is judged on disk.
            return entry == observed.end() ? trashRecoveryState(record, takenLater, m_pathPolicy)
                                           : entry->state;
        });
}

} // namespace quorvane
