#include "Store/TransactionJournals.h"

#include "Discovery/PluginScanner.h"
#include "Shared/PathPolicy.h"
#include "Store/PrivilegedJournalKinds.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/StoreEnvironment.h"
#include "Store/TakeBack.h"
#include "Store/TransactionJournalSupport.h"
#include "Support/Paths.h"
#include "Support/Uuid.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSet>

// Settling a journal the launch could not resolve: some moves show on disk and others do not (a
// bundle removed while the helper moved it), or its moves cannot be written into the records. Left
// alone it would refuse scans and file actions at every launch; settled, each item is recorded where
// the disk shows it.

namespace quorvane {

namespace Texts = PrivilegedTransactionTexts;

namespace {

namespace text {
const QString title = QStringLiteral("Transaction Settled");
const QString refusalTitle = QStringLiteral("Transaction Not Settled");
const QString nothingToSettle = QStringLiteral("No interrupted transaction is waiting to be settled.");
const QString helperBusy = QStringLiteral(
    "The privileged helper is still working on this transaction. Wait until it has finished, then "
    "settle it.");
const QString notStarted = QStringLiteral(
    "None of the pending transaction’s moves shows on disk yet; the privileged helper may still "
    "carry it out. Quorvane drops such a transaction by itself at the next launch.");
const QString scanning = QStringLiteral("Wait for the scan to finish, then settle the transaction.");
const QString storageBlocked =
    QStringLiteral("Quorvane cannot save its inventory, so the transaction cannot be settled now.");
const QString notSaved = QStringLiteral(
    "The settled transaction could not be saved; it is still pending. Free space or check the data "
    "folder, then settle it again.");
// Neither freeing space nor settling again helps then.
QString tooLarge(const QString& limit) {
    return QStringLiteral("The settled transaction could not be saved; it is still pending: the inventory "
                          "state file would grow beyond %1, the most Quorvane can read back.")
        .arg(limit);
}
QString found(qsizetype moved, qsizetype inPlace, qsizetype gone) {
    return QStringLiteral("Quorvane recorded what the disk shows: %1 moved, %2 still where they were, "
                          "%3 found at neither place (noted in History). Scans and file actions "
                          "are available again.")
        .arg(moved)
        .arg(inPlace)
        .arg(gone);
}
} // namespace text

// Where the disk shows an item: moved, in place, or gone (neither place holds it). When both places
// hold a bundle, the place inside the quarantine decides: only the helper puts a bundle there (a
// quarantine's operation folder is its own, a restore's or Trash move's source is the record's), while
// an installer may fill a plug-in folder again meanwhile. An end the helper never moves such a bundle
// from or to, which a journal the checks refused may name, holds nothing of the transaction's.
enum class ItemPlace { moved, inPlace, gone };

template <class Item>
ItemPlace placeOf(const Item& item, AllowedEnds ends) {
    const bool atSource = ends.source && pathExists(item.sourcePath);
    const bool atDestination = ends.destination && pathExists(item.destinationPath);
    if constexpr (std::is_same_v<Item, PrivilegedQuarantineItem>) {
        if (atDestination)
            return ItemPlace::moved;
        return atSource ? ItemPlace::inPlace : ItemPlace::gone;
    } else {
        if (atSource)
            return ItemPlace::inPlace;
        return atDestination ? ItemPlace::moved : ItemPlace::gone;
    }
}

template <class Item>
AllowedEnds endsOf(const Item& item, const PathPolicy& policy, const QString& trashFolder) {
    if constexpr (requires { allowedEnds(item, policy); })
        return allowedEnds(item, policy);
    else
        return allowedEnds(item, policy, trashFolder);
}

// The helper moves only between absolute paths: a relative one in a journal names no place, and is
// never resolved against the working folder.
bool isPlace(const QString& path) {
    return path.startsWith(u'/');
}

// Paths compared as this disk compares them: standardised, never folded.
bool samePlace(const QString& a, const QString& b) {
    return isPlace(a) && isPlace(b) && standardizedPath(a) == standardizedPath(b);
}

// A journal's path as the application writes it, standardised. One whose folder is the Trash reached
// through a link is the Trash item it leads to, named by the Trash's own path, where the recovery
// looks for it.
QString placeOnDisk(const QString& path, const QString& trashFolder) {
    if (!isPlace(path))
        return path;
    const QString standardized = standardizedPath(path);
    const QString folder = deletingLastPathComponent(standardized);
    if (folder != trashFolder && resolvingSymlinksInPath(folder) == resolvingSymlinksInPath(trashFolder))
        return trashFolder + u'/' + lastPathComponent(standardized);
    return standardized;
}

// Whether `path` is not yet among the places `seen`; it is then.
bool firstVisit(QSet<QString>& seen, const QString& path) {
    const qsizetype before = seen.size();
    seen.insert(standardizedPath(path));
    return seen.size() != before;
}

// The first record the index holds under `path` (folded) that `accepts`.
template <class Accept>
std::optional<BundleRecordIndex::Location> firstExactRecord(const PluginListEdit& plugins,
                                                            const BundleRecordIndex& index,
                                                            const QString& path, Accept accepts) {
    for (const BundleRecordIndex::Location& location : index.recordsAt(path)) {
        if (accepts((*plugins[location.first].bundles)[location.second]))
            return location;
    }
    return std::nullopt;
}

std::optional<BundleRecordIndex::Location>
activeRecordAt(const PluginListEdit& plugins, const BundleRecordIndex& index, const QString& place) {
    return firstExactRecord(plugins, index, place, [&](const PluginBundleRecord& record) {
        return record.isActive() && samePlace(record.path, place);
    });
}

// The records found `by` the items' sources or destinations (`end`).
template <class Item>
BundleRecordIndex recordsUnder(const PluginListEdit& plugins, const std::vector<Item>& items,
                               QString Item::*end, BundleRecordIndex::By by) {
    QStringList paths;
    for (const Item& item : items)
        paths.append(item.*end);
    return BundleRecordIndex(plugins, by, paths);
}

QString formatOfBundle(const QString& path) {
    return PathPolicy::pluginFormatExtensions().key(QFileInfo(path).suffix().toLower());
}

// The product a scan would make of the bundle at `place`, locked as a scan locks it when its
// protection key is one of `protectedKeys`.
Plugin productFoundAt(const QString& place, const QString& format,
                      const InventoryState::KeySet& protectedKeys) {
    ScanControl control;
    Plugin product = *PluginScanner::makePlugin({PluginScanner::readBundle(place, format, control)});
    if (protectedKeys.contains(productProtectionKey(product)))
        product.applyProductProtection(true);
    return product;
}

} // namespace

std::optional<QString> TransactionJournals::settleRefusal(bool helperAnswered) const {
    if (!hasPending())
        return text::nothingToSettle;
    if (m_access.storageBlockReason())
        return text::storageBlocked;
    if (m_access.runningScanReason())
        return text::scanning;
    // One whose commit or settling is being written waits for nothing more.
    const QString& transactionID =
        std::visit([](const auto& journal) -> const QString& { return journal.transactionID; }, *m_pending);
    if (m_closingJournals.contains(transactionID))
        return text::nothingToSettle;
    // A journal none of whose moves shows may be one the helper has not started yet (the launch
    // drops such a journal by itself). Once the helper has answered, nothing moved means it undid
    // the transaction.
    const bool settleable =
        helperAnswered ||
        std::visit([](const auto& journal) { return !noItemMoved(journal.items); }, *m_pending);
    if (!settleable)
        return text::notStarted;
    // A request that left and has had no answer may still be carried out; one whose journal is
    // still being written leaves once it is on disk.
    if (m_awaitingAnswer.contains(transactionID) || m_unwrittenJournals.contains(transactionID))
        return text::helperBusy;
    if ((m_settleAsked && !helperAnswered) || m_launchHandshake == LaunchHandshake::running ||
        helperTransactionRunning())
        return text::helperBusy;
    return std::nullopt;
}

bool TransactionJournals::canSettlePendingJournal() const {
    return !settleRefusal(false).has_value();
}

void TransactionJournals::settlePendingJournal() {
    const auto settle = [this](bool helperAnswered) {
        m_settleAsked = false;
        // The store may have changed while the helper was asked.
        if (const auto refusal = helperAnswered ? settleRefusal(true) : std::nullopt)
            return m_access.reportOperationError(text::refusalTitle, *refusal);
        (void)(settleJournal<Journal<PrivilegedKind::quarantine>>(helperAnswered) ||
               settleJournal<Journal<PrivilegedKind::restore>>(helperAnswered) ||
               settleJournal<Journal<PrivilegedKind::trash>>(helperAnswered) ||
               settleJournal<Journal<PrivilegedKind::trashRecovery>>(helperAnswered));
    };
    if (const auto refusal = settleRefusal(false))
        return m_access.reportOperationError(text::refusalTitle, *refusal);
    // A helper cut short in a transaction undoes it when it next starts: it is asked (and so
    // started) first, and the disk is read once it has answered.
    const QPointer<TransactionJournals> self(this);
    const auto& handshake = m_access.environment().helperHandshake;
    m_settleAsked = handshake && handshake([self, settle] {
                        if (self)
                            QMetaObject::invokeMethod(
                                self.data(), [settle] { settle(true); }, Qt::QueuedConnection);
                    });
    if (!m_settleAsked)
        settle(false);
}

template <class Kind>
bool TransactionJournals::settleJournal(bool helperAnswered) {
    const auto* journal = journalOf<Kind>();
    if (!journal || m_closingJournals.contains(journal->transactionID) ||
        (!helperAnswered && noItemMoved(journal->items)))
        return false;
    const typename Kind::Request request = *journal;
    // Recorded as the application writes paths, whatever spelling a refused journal used.
    const QString trashFolder = standardizedPath(homeTrashFilesFolder(homeFolder()));
    std::vector<typename Kind::Item> items = request.items;
    for (typename Kind::Item& item : items) {
        item.sourcePath = placeOnDisk(item.sourcePath, trashFolder);
        item.destinationPath = placeOnDisk(item.destinationPath, trashFolder);
    }
    constexpr SnapshotParts parts{.plugins = true, .history = true, .trashedBundles = true};
    const auto before = std::make_shared<const Snapshot>(takeSnapshot(parts));
    const SettledCounts counts = settleItems(request.transactionID, items);
    const auto after = std::make_shared<const Snapshot>(takeSnapshot(parts));
    // The journal stays set until the settled records are on disk: no scan or file action starts
    // meanwhile, and every state handed over since holds the records without it. A failed write
    // waits for the last of those states: once one is on disk the journal is gone; when the last
    // fails too, the journal is set again and what settling changed is taken back, but a change
    // made meanwhile (a protection, say), which stays to be written later.
    const QString transactionID = request.transactionID;
    m_closingJournals.insert(transactionID);
    m_access.saveChange(
        [this, transactionID, before, after, owners = counts.owners] {
            m_closingJournals.remove(transactionID);
            putBackSettling(*before, *after, owners);
        },
        [this, transactionID,
         message = text::found(counts.moved, counts.inPlace, counts.gone)](const SaveResult& saved) {
            schedulePendingCheck();
            if (!saved) {
                const QString limit = saved.error().sizeLimit();
                return m_access.reportOperationError(
                    text::refusalTitle, limit.isEmpty() ? text::notSaved : text::tooLarge(limit));
            }
            m_closingJournals.remove(transactionID);
            if (isPending(transactionID))
                m_pending.reset();
            m_access.setLastOperationError(std::nullopt);
            m_access.renewInventoryRevision();
            m_access.postNotice(text::title, message, NoticeStyle::success);
            m_access.pendingJournalSettled();
        });
    return true;
}

// Each kind records its items as the disk shows them, never through its finaliser, which may be what
// failed: a record is the item's only when its path is the item's exactly (a twin whose name differs
// in case or Unicode form is another bundle on this disk), and a moved bundle that no record names
// gets one of its own.

template <class Item, class Owns, class Moved>
TransactionJournals::SettledCounts
TransactionJournals::settleRecordedItems(const QString& transactionID, const std::vector<Item>& items,
                                         PluginListEdit& plugins, const BundleRecordIndex& bySource,
                                         Owns owns, Moved moved) {
    SettledItems settled{m_access.now(), {}, {}, {}, {}};
    SettledCounts counts;
    QSet<QString> destinations;
    const QString trashFolder = homeTrashFilesFolder(homeFolder());
    for (const Item& item : items) {
        const auto own =
            firstExactRecord(plugins, bySource, item.sourcePath,
                             [&](const PluginBundleRecord& record) { return owns(record, item); });
        const AllowedEnds ends = endsOf(item, m_access.pathPolicy(), trashFolder);
        switch (placeOf(item, ends)) {
        case ItemPlace::inPlace:
            ++counts.inPlace;
            break;
        case ItemPlace::gone:
            ++counts.gone;
            settled.add(goneLine(plugins, own, item.sourcePath, item.destinationPath,
                                 !ends.destination && isPlace(item.destinationPath) &&
                                     pathExists(item.destinationPath),
                                 transactionID, settled.date),
                        own ? std::optional(plugins[own->first].id) : std::nullopt);
            if (own && std::ranges::find(settled.removals, *own) == settled.removals.end())
                settled.removals.push_back(*own);
            break;
        case ItemPlace::moved:
            ++counts.moved;
            // A destination named twice holds one bundle.
            if (firstVisit(destinations, item.destinationPath))
                moved(item, own, settled);
            break;
        }
    }
    counts.owners = std::move(settled.owners);
    storeFinalisedRecords(std::move(plugins), settled.touched, std::move(settled.lines));
    // The record of a bundle at neither place, or gone to the Trash, names nothing: it leaves.
    if (!settled.removals.empty()) {
        PluginListEdit remaining(m_access.inventory().plugins);
        removeBundleRecords(remaining, std::move(settled.removals));
        m_access.apply({.plugins = std::move(remaining)});
    }
    return counts;
}

TransactionJournals::SettledCounts
TransactionJournals::settleItems(const QString& transactionID,
                                 const std::vector<PrivilegedQuarantineItem>& items) {
    PluginListEdit plugins = inventoryWithStoredRecords();
    const std::optional<QUuid> runID = markPresetRunChildTransaction(transactionID);
    const BundleRecordIndex byCopy = recordsUnder(plugins, items, &PrivilegedQuarantineItem::destinationPath,
                                                  BundleRecordIndex::By::quarantinePath);
    const SettledCounts counts = settleRecordedItems(
        transactionID, items, plugins,
        recordsUnder(plugins, items, &PrivilegedQuarantineItem::sourcePath,
                     BundleRecordIndex::By::scannedPath),
        [](const PluginBundleRecord& record, const PrivilegedQuarantineItem& item) {
            return record.isActive() && samePlace(record.path, item.sourcePath);
        },
        [&](const PrivilegedQuarantineItem& item, const std::optional<RecordLocation>& own,
            SettledItems& settled) {
            const bool copyRecorded =
                firstExactRecord(plugins, byCopy, item.destinationPath, [&](const auto& record) {
                    return samePlace(record.quarantinePath.value_or(QString()), item.destinationPath);
                }).has_value();
            if (copyRecorded)
                return;
            Plugin found;
            PluginBundleRecord* bundle = nullptr;
            if (own) {
                bundle = &(*plugins.change(own->first).bundles)[own->second];
                settled.touched.push_back(own->first);
            } else {
                found = productFoundAt(item.destinationPath, formatOfBundle(item.sourcePath),
                                       m_access.inventory().protectedKeys);
                bundle = &found.bundles->front();
                bundle->path = item.sourcePath;
                found.path = item.sourcePath;
            }
            bundle->originalPath = item.sourcePath;
            bundle->quarantinePath = item.destinationPath;
            // An identifier two items of a journal share stays, as the name of the folder both
            // bundles lie in: one of them renamed would name no folder, and its bundle could never be
            // restored. A transaction of both is refused at its start (beginRefusal).
            bundle->quarantineOperationID = item.operationID;
            bundle->presetRunID = runID;
            const QString format = bundle->format;
            if (own) {
                settled.add(transactionHistoryLine(plugins[own->first].name, HistoryKind::quarantine,
                                                   Texts::Quarantine::historyDetail(format), format,
                                                   transactionID, runID, settled.date),
                            plugins[own->first].id);
                return;
            }
            found.status = found.derivedStatus();
            settled.add(transactionHistoryLine(found.name, HistoryKind::reconciliation,
                                               Texts::Settling::madeDetail(format, item.destinationPath),
                                               format, transactionID, std::nullopt, settled.date),
                        found.id);
            plugins.push_back(std::move(found));
        });
    return counts;
}

TransactionJournals::SettledCounts
TransactionJournals::settleItems(const QString& transactionID,
                                 const std::vector<PrivilegedRestoreItem>& items) {
    PluginListEdit plugins = inventoryWithStoredRecords();
    const BundleRecordIndex byPlace = recordsUnder(plugins, items, &PrivilegedRestoreItem::destinationPath,
                                                   BundleRecordIndex::By::scannedPath);
    const SettledCounts counts = settleRecordedItems(
        transactionID, items, plugins,
        recordsUnder(plugins, items, &PrivilegedRestoreItem::sourcePath,
                     BundleRecordIndex::By::quarantinePath),
        [](const PluginBundleRecord& record, const PrivilegedRestoreItem& item) {
            return record.quarantineOperationID == item.operationID &&
                   samePlace(record.quarantinePath.value_or(QString()), item.sourcePath) &&
                   samePlace(record.originalPath.value_or(record.path), item.destinationPath);
        },
        [&](const PrivilegedRestoreItem& item, const std::optional<RecordLocation>& own,
            SettledItems& settled) {
            if (!own) {
                if (!activeRecordAt(plugins, byPlace, item.destinationPath))
                    recordFoundBundle(plugins, item.destinationPath, formatOfBundle(item.destinationPath),
                                      transactionID, settled);
                return;
            }
            PluginBundleRecord& bundle = (*plugins.change(own->first).bundles)[own->second];
            const std::optional<QUuid> runID = bundle.presetRunID;
            bundle.quarantinePath.reset();
            bundle.quarantineOperationID.reset();
            bundle.presetRunID.reset();
            settled.add(transactionHistoryLine(plugins[own->first].name, HistoryKind::restore,
                                               Texts::Restore::historyDetail(bundle.format), bundle.format,
                                               transactionID, runID, settled.date),
                        plugins[own->first].id);
            settled.touched.push_back(own->first);
        });
    return counts;
}

TransactionJournals::SettledCounts
TransactionJournals::settleItems(const QString& transactionID,
                                 const std::vector<PrivilegedTrashItem>& items) {
    PluginListEdit plugins = inventoryWithStoredRecords();
    std::vector<TrashedBundleRecord> trashed = m_access.inventory().trashedBundles;
    const SettledCounts counts = settleRecordedItems(
        transactionID, items, plugins,
        recordsUnder(plugins, items, &PrivilegedTrashItem::sourcePath, BundleRecordIndex::By::quarantinePath),
        [](const PluginBundleRecord& record, const PrivilegedTrashItem& item) {
            return record.quarantineOperationID == item.operationID &&
                   samePlace(record.quarantinePath.value_or(QString()), item.sourcePath);
        },
        [&](const PrivilegedTrashItem& item, const std::optional<RecordLocation>& own,
            SettledItems& settled) {
            // An older record under this Trash name is another transaction's, whose copy left the
            // Trash since; only one of this transaction's own holds this move already.
            const bool recorded = std::ranges::any_of(trashed, [&](const TrashedBundleRecord& record) {
                return record.trashTransactionID == transactionID && !record.reconciledDate &&
                       samePlace(record.trashPath, item.destinationPath);
            });
            if (recorded || (own && std::ranges::find(settled.removals, *own) != settled.removals.end()))
                return;
            if (!own) {
                // No record knows where the bundle was before its quarantine: the quarantine place
                // stands for it.
                const Plugin found =
                    productFoundAt(item.destinationPath, formatOfBundle(item.destinationPath),
                                   m_access.inventory().protectedKeys);
                const QString format = found.formats.value(0);
                HistoryItem line =
                    transactionHistoryLine(found.name, HistoryKind::reconciliation,
                                           Texts::Settling::madeDetail(format, item.destinationPath), format,
                                           transactionID, std::nullopt, settled.date);
                trashed.push_back(trashedRecord(found.name, found.manufacturer, format, item.sourcePath,
                                                item.destinationPath, settled.date, transactionID,
                                                std::nullopt));
                settled.add(std::move(line), trashed.back().id);
                return;
            }
            const Plugin& plugin = plugins[own->first];
            const PluginBundleRecord& bundle = (*plugin.bundles)[own->second];
            const QString original = bundle.originalPath.value_or(bundle.path);
            settled.add(transactionHistoryLine(plugin.name, HistoryKind::trash,
                                               Texts::Trash::historyDetail(bundle.format, original),
                                               bundle.format, transactionID, bundle.presetRunID,
                                               settled.date),
                        plugin.id);
            trashed.push_back(trashedRecord(plugin.name, plugin.manufacturer, bundle.format, original,
                                            item.destinationPath, settled.date, transactionID,
                                            bundle.presetRunID));
            settled.owners.insert(trashed.back().id, plugin.id);
            settled.removals.push_back(*own);
        });
    m_access.apply({.trashedBundles = std::move(trashed)});
    return counts;
}

TransactionJournals::SettledCounts
TransactionJournals::settleItems(const QString& transactionID,
                                 const std::vector<PrivilegedTrashRestoreItem>& items) {
    PluginListEdit plugins = inventoryWithStoredRecords();
    const BundleRecordIndex byPlace = recordsUnder(
        plugins, items, &PrivilegedTrashRestoreItem::destinationPath, BundleRecordIndex::By::scannedPath);
    SettledItems settled{m_access.now(), {}, {}, {}, {}};
    SettledCounts counts;
    std::vector<TrashedBundleRecord> records = m_access.inventory().trashedBundles;
    QSet<QString> recorded;
    const QString trashFolder = homeTrashFilesFolder(homeFolder());
    for (const PrivilegedTrashRestoreItem& item : items) {
        const auto id = parseUuid(item.recoveryRecordID);
        const auto record = std::ranges::find_if(records, [&](const TrashedBundleRecord& candidate) {
            return id && candidate.id == *id && samePlace(candidate.trashPath, item.sourcePath) &&
                   samePlace(candidate.originalPath, item.destinationPath);
        });
        const bool known = record != records.end();
        switch (placeOf(item, endsOf(item, m_access.pathPolicy(), trashFolder))) {
        case ItemPlace::inPlace:
            ++counts.inPlace;
            break;
        case ItemPlace::gone:
            // The Trash record stays, missing from both places, as the Trash screen would find it.
            ++counts.gone;
            if (known && !record->reconciledDate && !record->missingDetectedDate) {
                record->missingDetectedDate = settled.date;
                settled.add(transactionHistoryLine(record->pluginName, HistoryKind::missingTrashItem,
                                                   Texts::TrashRecovery::missingDetail(record->format),
                                                   record->format, transactionID, std::nullopt, settled.date),
                            record->id);
            }
            break;
        case ItemPlace::moved:
            ++counts.moved;
            if (known) {
                if (!record->reconciledDate) {
                    record->reconciledDate = settled.date;
                    record->restoreTransactionID = transactionID;
                    settled.add(transactionHistoryLine(record->pluginName, HistoryKind::trashRestore,
                                                       Texts::TrashRecovery::historyDetail(record->format),
                                                       record->format, transactionID, std::nullopt,
                                                       settled.date),
                                record->id);
                }
            } else if (firstVisit(recorded, item.destinationPath) &&
                       !activeRecordAt(plugins, byPlace, item.destinationPath)) {
                recordFoundBundle(plugins, item.destinationPath, item.format, transactionID, settled);
            }
            break;
        }
    }
    m_access.apply({.plugins = std::move(plugins), .trashedBundles = std::move(records)});
    m_access.apply({.lines = std::move(settled.lines)});
    counts.owners = std::move(settled.owners);
    return counts;
}

void TransactionJournals::recordFoundBundle(PluginListEdit& plugins, const QString& place,
                                            const QString& format, const QString& transactionID,
                                            SettledItems& settled) const {
    Plugin found = productFoundAt(place, format, m_access.inventory().protectedKeys);
    settled.add(transactionHistoryLine(found.name, HistoryKind::reconciliation,
                                       Texts::Settling::madeDetail(format, place), format, transactionID,
                                       std::nullopt, settled.date),
                found.id);
    plugins.push_back(std::move(found));
}

void TransactionJournals::putBackSettling(const Snapshot& before, const Snapshot& after,
                                          const QHash<QUuid, QUuid>& owners) {
    const InventoryState& inventory = m_access.inventory();
    QSet<QUuid> taken;
    InventoryEdit edit;
    PluginList plugins = takingBack(inventory.plugins, *before.plugins, *after.plugins, &taken);
    // A product settling took away comes back as a protection of its key made since left the others.
    edit.plugins = m_access.followLaterProtection(std::move(plugins), taken, before.protectionChanges);
    edit.trashedBundles = takingBack(inventory.trashedBundles, *before.trashedBundles, *after.trashedBundles,
                                     &taken, [&](const TrashedBundleRecord& record) {
                                         const QUuid owner = owners.value(record.id, record.id);
                                         return owner == record.id || taken.contains(owner);
                                     });
    // Settling's own lines: those it left that were not there before it.
    QSet<QUuid> written;
    for (const HistoryItem& line : *after.history)
        written.insert(line.id);
    for (const HistoryItem& line : *before.history)
        written.remove(line.id);
    std::vector<HistoryItem> history = inventory.history;
    std::erase_if(history, [&](const HistoryItem& line) {
        const QUuid owner = owners.value(line.id);
        return written.contains(line.id) && (owner.isNull() || taken.contains(owner));
    });
    edit.history = std::move(history);
    m_access.apply(std::move(edit));
}

HistoryItem TransactionJournals::goneLine(const PluginListEdit& plugins,
                                          const std::optional<RecordLocation>& record, const QString& from,
                                          const QString& to, bool atUnmanagedPlace,
                                          const QString& transactionID, Timestamp date) const {
    QString plugin = lastPathComponent(from);
    // Without a record, the bundle's extension still tells its format.
    QString format = formatOfBundle(from);
    if (record) {
        plugin = plugins[record->first].name;
        format = (*plugins[record->first].bundles)[record->second].format;
    }
    return transactionHistoryLine(plugin, HistoryKind::reconciliation,
                                  atUnmanagedPlace ? Texts::Settling::unmanagedDetail(format, from, to)
                                                   : Texts::Settling::goneDetail(format, from, to),
                                  format, transactionID, std::nullopt, date);
}

} // namespace quorvane
