/*
 * Writes the home Trash side of privileged transactions into the inventory. The Trash-move
 * finaliser matches each journal item to exactly one bundle record, then removes those records and
 * adds a history line and a Trash record for each. `removeBundleRecords` erases records so that
 * the indices still to be erased stay valid, and recomputes or drops the products they leave. The
 * pruner deletes only empty, UUID-named quarantine folders. Bringing bundles back from the Trash
 * builds its request from the stored Trash records, and its finaliser marks the matched records
 * reconciled.
 */
#include "Store/TransactionJournals.h"

#include "Persistence/StateFileLocations.h"
#include "Planning/FileSystemProbe.h"
#include "Shared/PathPolicy.h"
#include "Store/PrivilegedJournalKinds.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/StoreEnvironment.h"
#include "Store/StoreOrders.h"
#include "Store/TransactionJournalSupport.h"
#include "Support/LocaleText.h"
#include "Support/Paths.h"
#include "Support/Uuid.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

// The home Trash side of the journals: the Trash-move finaliser, the pruning of emptied quarantine
// folders, and the begin step and finaliser of bringing trashed bundles back.

namespace quorvane {

namespace Texts = PrivilegedTransactionTexts;

// Trash move.

TrashedBundleRecord trashedRecord(const QString& pluginName, const QString& manufacturer,
                                  const QString& format, const QString& originalPath,
                                  const QString& trashPath, Timestamp date, const QString& transactionID,
                                  const std::optional<QUuid>& presetRunID) {
    // Each call makes a new id, so two calls with the same arguments still give two distinct
    // records.
    TrashedBundleRecord record;
    record.id = makeUuid();
    record.pluginName = pluginName;
    record.manufacturer = manufacturer;
    record.format = format;
    record.originalPath = originalPath;
    record.trashPath = trashPath;
    record.operationDate = date;
    record.trashTransactionID = transactionID;
    record.presetRunID = presetRunID;
    return record;
}

std::expected<void, PrivilegedInventoryCommitError>
TransactionJournals::finaliseItems(const QString& transactionID,
                                   const std::vector<PrivilegedTrashItem>& items) {
    // With no items nothing is matched or applied, and the inventory stays exactly as it was.
    if (items.empty())
        return {};
    // A working copy of the inventory that already holds the synthesised records; every later
    // change is made to this copy before it is applied.
    PluginListEdit plugins = inventoryWithStoredRecords();
    // Pass 1 matches every item to exactly one record and changes nothing but the storing of
    // synthesised records.
    JournalItemMatches matches = matchJournalItems(
        plugins, items, BundleRecordIndex::By::quarantinePath,
        [](const PluginBundleRecord& record, const PrivilegedTrashItem& item) {
            // Finding a record by its quarantine path is not enough: the record must also carry
            // the item's operation ID.
            return record.quarantineOperationID == item.operationID;
        },
        SharedRecordRule::refused);
    // A record without its original location could never be put back from the Trash. Its item comes
    // before the one that stopped the matching, so its failure is the one reported.
    if (std::ranges::any_of(matches.locations, [&](const BundleRecordIndex::Location& location) {
            return !(*plugins[location.first].bundles)[location.second].originalPath;
        }))
        matches.error = PrivilegedInventoryCommitError::missingInventoryRecord;
    // A failed match still applies `plugins`, so the synthesised records from pass 1 are stored
    // even though the transaction is refused.
    if (matches.error) {
        m_access.apply({.plugins = std::move(plugins)});
        return std::unexpected(*matches.error);
    }
    const std::vector<BundleRecordIndex::Location>& entries = matches.locations;

    // Pass 2: exactly the matched records leave their products, each leaving a history line and a
    // recovery record.
    const Timestamp operationDate = m_access.now();
    // Starts from the current Trash records and appends to them, so earlier records keep their
    // positions.
    std::vector<TrashedBundleRecord> trashed = m_access.inventory().trashedBundles;
    std::vector<HistoryItem> lines;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Plugin& plugin = plugins[entries[index].first];
        const PluginBundleRecord& bundle = (*plugin.bundles)[entries[index].second];
        const QString original = bundle.originalPath.value_or(bundle.path);
        lines.push_back(transactionHistoryLine(plugin.name, HistoryKind::trash,
                                               Texts::Trash::historyDetail(bundle.format, original),
                                               bundle.format, transactionID, bundle.presetRunID));
        // Each Trash record takes its Trash path from the item at the same position as its match
        // in `entries`.
        trashed.push_back(trashedRecord(plugin.name, plugin.manufacturer, bundle.format, original,
                                        items[index].destinationPath, operationDate, transactionID,
                                        bundle.presetRunID));
    }
    // Removal waits until after the loop, because the loop reads records by their indices and
    // erasing first would shift them.
    removeBundleRecords(plugins, entries);
    // A single apply, so the products, the history lines and the Trash records change together.
    m_access.apply(
        {.plugins = std::move(plugins), .lines = std::move(lines), .trashedBundles = std::move(trashed)});
    return {};
}

void TransactionJournals::removeBundleRecords(PluginListEdit& plugins,
                                              std::vector<std::pair<std::size_t, std::size_t>> locations) {
    // Sorting pairs in descending order erases later records first. For example, (0,1),(0,3),(2,0)
    // become (2,0),(0,3),(0,1), and erasing record 3 of product 0 leaves record 1 at index 1.
    std::ranges::sort(locations, std::greater<>());
    std::vector<std::size_t> products;
    for (const auto& [product, record] : locations) {
        auto& records = *plugins.change(product).bundles;
        records.erase(records.begin() + qsizetype(record));
        // After the sort, each product's pairs sit next to each other, so every product is listed
        // once and in descending order.
        if (products.empty() || products.back() != product)
            products.push_back(product);
    }
    // Products in descending order, so that erasing one leaves the indices of the rest.
    for (const std::size_t productIndex : products) {
        // A product left with no records is erased outright, and its formats and status are not
        // recomputed.
        if (plugins[productIndex].bundles->empty()) {
            plugins.erase(productIndex);
            continue;
        }
        Plugin& plugin = plugins.change(productIndex);
        // The product's formats are rebuilt from its remaining records, without duplicates and in
        // ascending order.
        QStringList formats;
        for (const PluginBundleRecord& bundle : *plugin.bundles) {
            if (!formats.contains(bundle.format))
                formats.append(bundle.format);
        }
        sortStringsAscending(formats);
        plugin.formats = formats;
        plugin.status = plugin.derivedStatus();
    }
}

void TransactionJournals::pruneEmptyQuarantineFolders() {
    const QString& applicationSupport = m_access.environment().applicationSupport;
    // Three places are checked: the quarantine root, a Quarantine folder beside the state file,
    // and the legacy folder. The last two are added only when their path is not empty.
    QStringList folders{m_access.pathPolicy().quarantineRoot()};
    const QString stateFile = inventoryStateFileURL(applicationSupport);
    if (!stateFile.isEmpty())
        folders.append(deletingLastPathComponent(stateFile) + QStringLiteral("/Quarantine"));
    const QString legacy = legacyQuarantineFolderURL(applicationSupport);
    if (!legacy.isEmpty())
        folders.append(legacy);
    for (const QString& folder : folders) {
        const QDir listing(folder);
        if (!listing.exists())
            continue;
        for (const QString& name :
             listing.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            // Only entries named by a UUID are looked at, so any other content of these folders is
            // left alone.
            if (!parseUuid(name))
                continue;
            const QString entry = folder + u'/' + name;
            // An entry is skipped when the probe cannot read its flags or does not report a
            // directory.
            const auto flags = SystemFileSystemProbe().linkFlags(entry);
            if (!flags || !flags->isDirectory)
                continue;
            // Hidden entries count as well, so a folder that holds only dot-files is kept.
            if (!QDir(entry)
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                     .isEmpty())
                continue;
            // rmdir only: whatever arrived in the folder meanwhile stays, and so does the folder.
            (void)::rmdir(QFile::encodeName(entry).constData());
        }
    }
}

// Trash recovery.

bool TransactionJournals::beginTrashRecovery(const std::vector<QUuid>& recordIDs,
                                             Written<PrivilegedTrashRestoreRequest> written) {
    namespace T = Texts::TrashRecovery;
    // Each refusal reports itself, gives `written` no request and returns false, which is what
    // "refused at once" means for a begin step.
    const auto refuse = [&](const QString& message) {
        m_access.reportOperationError(T::refusalTitle, message);
        written(std::nullopt);
        return false;
    };
    // Clears the last error first, so an error left from an earlier operation is not mistaken for
    // one from this attempt.
    m_access.setLastOperationError(std::nullopt);
    if (const auto reason = m_access.trashRecoveryBlockingReason(recordIDs))
        return refuse(*reason);
    const std::vector<TrashedBundleRecord>& records = m_access.inventory().trashedBundles;
    PrivilegedTrashRestoreRequest request;
    // Each id is looked up among the current Trash records. An id with no record adds no item, and
    // the size check below catches it.
    for (const QUuid& id : recordIDs) {
        const auto record = std::ranges::find_if(
            records, [&](const TrashedBundleRecord& candidate) { return candidate.id == id; });
        if (record == records.end())
            continue;
        request.items.push_back({record->trashPath, record->originalPath, uuidText(record->id),
                                 lastPathComponent(record->originalPath), record->format});
    }
    // For example, three ids of which only two still have records give two items, and the request
    // is refused as changed records.
    if (request.items.size() < recordIDs.size())
        return refuse(T::recordsChanged);
    // Each request gets a fresh transaction ID, and that ID ties the journal to the helper's later
    // result.
    request.transactionID = uuidText(makeUuid());
    if (const auto reason = beginRefusal(request))
        return refuse(*reason);
    // The room for the commit is reserved before the journal is written, so any state saved in the
    // meantime leaves space for this commit.
    m_commitRoom = {request.transactionID, commitGrowth(request)};
    // The blocking reason refuses while a journal is pending, so none is here.
    m_pending = request;
    // Nothing leaves for the helper yet; `written` receives the request only once its journal is
    // on disk.
    writeJournal<Journal<PrivilegedKind::trashRecovery>>(request, std::move(written));
    return true;
}

std::expected<void, PrivilegedInventoryCommitError>
TransactionJournals::finaliseItems(const QString& transactionID,
                                   const std::vector<PrivilegedTrashRestoreItem>& items) {
    // Every item is matched to exactly one record before anything changes.
    std::vector<std::size_t> matches;
    // This pass changes nothing. An id that does not parse, an item with no matching record, or
    // two items naming the same record each end in missingInventoryRecord, with the Trash records
    // untouched.
    for (const PrivilegedTrashRestoreItem& item : items) {
        const auto id = parseUuid(item.recoveryRecordID);
        if (!id)
            return std::unexpected(PrivilegedInventoryCommitError::missingInventoryRecord);
        std::optional<std::size_t> match;
        for (std::size_t index = 0; index < m_access.inventory().trashedBundles.size(); ++index) {
            const TrashedBundleRecord& record = m_access.inventory().trashedBundles[index];
            // A record matches only when its id, Trash path and original path all agree with the
            // item, and its format agrees ignoring case.
            if (record.id == *id && samePath(record.trashPath, item.sourcePath) &&
                samePath(record.originalPath, item.destinationPath) &&
                plainEqual(lowercasedLocaleIndependent(record.format),
                           lowercasedLocaleIndependent(item.format))) {
                match = index;
                break;
            }
        }
        // Checking for a record already matched stops two items from claiming the same Trash
        // record.
        if (!match || std::ranges::find(matches, *match) != matches.end())
            return std::unexpected(PrivilegedInventoryCommitError::missingInventoryRecord);
        matches.push_back(*match);
    }
    const Timestamp date = m_access.now();
    std::vector<TrashedBundleRecord> records = m_access.inventory().trashedBundles;
    std::vector<HistoryItem> lines;
    for (const std::size_t index : matches) {
        TrashedBundleRecord& record = records[index];
        // A record that is already reconciled keeps its first date and transaction, and it gets no
        // new history line.
        if (record.reconciledDate)
            continue;
        record.reconciledDate = date;
        record.restoreTransactionID = transactionID;
        lines.push_back(transactionHistoryLine(record.pluginName, HistoryKind::trashRestore,
                                               Texts::TrashRecovery::historyDetail(record.format),
                                               record.format, transactionID, std::nullopt, date));
    }
    // The reconciled records are applied first, and the history lines follow in a separate apply.
    m_access.apply({.trashedBundles = std::move(records)});
    m_access.apply({.lines = std::move(lines)});
    return {};
}

} // namespace quorvane
