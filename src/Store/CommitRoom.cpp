#include "Store/TransactionJournals.h"

#include "Model/PluginStatus.h"
#include "Shared/PathPolicy.h"
#include "Store/BundleRecordIndex.h"
#include "Store/CleanupRuns.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/TransactionJournalSupport.h"
#include "Support/JsonWriter.h"
#include "Support/Uuid.h"

#include <QHash>
#include <QSet>

#include <algorithm>

// What a transaction's commit, or the settling of its journal, may add to the state file, worked out
// when it begins and again for a journal read back at launch: a transaction whose commit the reader's
// limit would refuse is never begun, since its files would move with nothing to record them, and
// every write while it is open leaves that room. The bound is measured with the state file's own
// encoder on states that hold only what the commit writes or changes, each at the place the whole file
// holds it, so that the difference of their encodings is the commit's; the whole state is encoded only
// by the writer. A commit that shrinks the file needs no room: the bound is never below nothing. The
// close of a cleanup run, its status and its closing line, keeps room the same way while it is open.

namespace quorvane {

namespace Texts = PrivilegedTransactionTexts;

namespace {

// The moment a line or a record takes when the commit is written. The stand-in's is written as "0"
// with an empty time of day; the real one takes at most this much more: a number of at most 24
// characters, and a short time of day of far fewer than 32 characters of at most 3 bytes each.
constexpr Timestamp standInMoment{0};
constexpr qint64 momentBytes = 24 + 32 * 3;

// An element added to an array that already holds one also takes a comma, which the states
// measured here leave out when their array starts empty: one for the history, one for the Trash
// records.
constexpr qint64 separatorBytes = 2;

template <class Enum>
Enum longestText(const EnumTextTable<Enum>& table) {
    const auto& entries = table.entries();
    return std::ranges::max(entries, {}, [](const auto& entry) { return entry.second.size(); }).first;
}

qint64 encodedGrowth(const PersistedInventory& before, const PersistedInventory& after) {
    return encodePersistedInventory(after).size() - encodePersistedInventory(before).size() + separatorBytes;
}

PluginBundleRecord* storedRecord(Plugin& plugin, const QString& bundleID) {
    if (!plugin.bundles)
        return nullptr;
    const auto found = std::ranges::find(*plugin.bundles, bundleID, &PluginBundleRecord::id);
    return found == plugin.bundles->end() ? nullptr : &*found;
}

// The longer of an item's commit line and the line its settling writes instead, as `kind` with
// `detail`: settling names both places of a bundle found at neither, or where bundles are not kept.
HistoryItem longerLine(HistoryItem commit, HistoryKind kind, const QString& detail) {
    HistoryItem settling = commit;
    settling.kind = kind;
    settling.detail = detail;
    return compactJson(toJson(settling)).size() > compactJson(toJson(commit)).size() ? settling : commit;
}

// A journal's items as the plan of `operation` that wrote them: each with the record it names (by
// its scanned path for a quarantine, by its quarantine path otherwise), or with none when no record
// does.
template <class Item>
BundleActionPlan journalPlan(BundleActionKind operation, const std::vector<Item>& items,
                             const PluginListEdit& plugins) {
    const bool quarantine = operation == BundleActionKind::quarantine;
    QStringList sources;
    for (const Item& item : items)
        sources.append(item.sourcePath);
    const BundleRecordIndex index(
        plugins, quarantine ? BundleRecordIndex::By::scannedPath : BundleRecordIndex::By::quarantinePath,
        sources);
    BundleActionPlan plan;
    plan.operation = operation;
    for (const Item& item : items) {
        BundleActionPlanItem& planned = plan.items.emplace_back();
        planned.sourcePath = item.sourcePath;
        planned.destinationPath = item.destinationPath;
        planned.operationID = item.operationID;
        planned.format = PathPolicy::pluginFormatExtensions().key(pathExtension(item.sourcePath).toLower());
        for (const auto& [product, record] : index.recordsAt(item.sourcePath)) {
            const PluginBundleRecord& stored = (*plugins[product].bundles)[record];
            if (stored.isActive() != quarantine)
                continue;
            planned.selection = {plugins[product].id, stored.id()};
            planned.format = stored.format;
            break;
        }
    }
    return plan;
}

} // namespace

qint64 TransactionJournals::commitGrowth(const BundleActionPlan& plan, const QString& transactionID,
                                         const std::optional<QUuid>& presetRunID) const {
    QHash<QUuid, std::vector<const BundleActionPlanItem*>> itemsByProduct;
    for (const BundleActionPlanItem& item : plan.items)
        itemsByProduct[item.selection.pluginID].push_back(&item);

    // Each product the commit may change, as it is and as the commit leaves it: its records stored
    // (every finaliser stores the synthesised ones first, whatever it touches), the records its items
    // name changed or gone, and its status the longest there is.
    PersistedInventory before;
    PersistedInventory after;
    std::vector<Plugin> productsBefore;
    std::vector<Plugin> productsAfter;
    std::vector<HistoryItem> lines;
    std::vector<TrashedBundleRecord> trashed;
    const auto addLine = [&](const QString& name, const BundleActionPlanItem& item, HistoryKind kind,
                             const QString& detail, const std::optional<QUuid>& runID) {
        lines.push_back(longerLine(
            transactionHistoryLine(name, kind, detail, item.format, transactionID, runID, standInMoment),
            HistoryKind::reconciliation,
            Texts::Settling::unmanagedDetail(item.format, item.sourcePath,
                                             item.destinationPath.value_or(QString()))));
    };
    const auto addTrashed = [&](const QString& name, const QString& manufacturer,
                                const BundleActionPlanItem& item, const QString& original,
                                const std::optional<QUuid>& runID) {
        addLine(name, item, HistoryKind::trash, Texts::Trash::historyDetail(item.format, original), runID);
        trashed.push_back(trashedRecord(name, manufacturer, item.format, original,
                                        item.destinationPath.value_or(QString()), standInMoment,
                                        transactionID, runID));
    };
    QSet<QUuid> productsFound;
    const std::vector<const BundleActionPlanItem*> none;
    for (const Plugin& plugin : m_access.inventory().plugins) {
        const auto found = itemsByProduct.constFind(plugin.id);
        const auto& items = found == itemsByProduct.cend() ? none : *found;
        if (!items.empty())
            productsFound.insert(plugin.id);
        if (items.empty() && plugin.bundles)
            continue;
        Plugin changed = plugin;
        if (!changed.materializeBundleRecords() && items.empty())
            continue;
        changed.status = longestText(pluginStatusTable());
        QSet<QString> trashedRecords;
        for (const BundleActionPlanItem* item : items) {
            PluginBundleRecord* record = storedRecord(changed, item->selection.bundleID);
            const std::optional<QUuid> runID = record ? record->presetRunID : std::nullopt;
            switch (plan.operation) {
            case BundleActionKind::quarantine:
                if (!record) {
                    // Not stored where the plan saw it: counted as a record of its own.
                    if (!changed.bundles)
                        changed.bundles.emplace();
                    record = &changed.bundles->emplace_back();
                }
                record->originalPath = item->sourcePath;
                record->quarantinePath = item->destinationPath;
                record->quarantineOperationID = item->operationID;
                record->presetRunID = presetRunID;
                addLine(changed.name, *item, HistoryKind::quarantine,
                        Texts::Quarantine::historyDetail(item->format), presetRunID);
                break;
            case BundleActionKind::restore:
                if (record) {
                    record->quarantinePath.reset();
                    record->quarantineOperationID.reset();
                    record->presetRunID.reset();
                }
                addLine(changed.name, *item, HistoryKind::restore,
                        Texts::Restore::historyDetail(item->format), runID);
                break;
            case BundleActionKind::trash:
                addTrashed(changed.name, changed.manufacturer, *item,
                           record ? record->originalPath.value_or(record->path) : item->sourcePath, runID);
                trashedRecords.insert(item->selection.bundleID);
                break;
            case BundleActionKind::protect:
            case BundleActionKind::removeProtection:
                break;
            }
        }
        productsBefore.push_back(plugin);
        if (!trashedRecords.isEmpty() && changed.bundles) {
            // A Trash move takes its records out, and the product with its last one.
            std::erase_if(*changed.bundles, [&](const PluginBundleRecord& record) {
                return trashedRecords.contains(record.id());
            });
            if (changed.bundles->empty())
                continue;
            changed.formats.clear();
            for (const PluginBundleRecord& record : *changed.bundles) {
                if (!changed.formats.contains(record.format))
                    changed.formats.append(record.format);
            }
        }
        productsAfter.push_back(std::move(changed));
    }
    // An item of a journal that no record names: settling writes its line, or a Trash record, under
    // the bundle's own name.
    for (const BundleActionPlanItem& item : plan.items) {
        if (productsFound.contains(item.selection.pluginID))
            continue;
        const QString name = lastPathComponent(item.sourcePath);
        if (plan.operation == BundleActionKind::trash)
            addTrashed(name, {}, item, item.sourcePath, std::nullopt);
        else
            addLine(name, item, HistoryKind::reconciliation,
                    Texts::Settling::madeDetail(item.format, item.destinationPath.value_or(QString())),
                    presetRunID);
    }
    for (HistoryItem& line : lines)
        line.time.clear();
    before.plugins = std::move(productsBefore);
    after.plugins = std::move(productsAfter);
    before.trashedBundles.emplace();
    const auto moments = qint64(lines.size() + trashed.size());
    after.history = std::move(lines);
    after.trashedBundles = std::move(trashed);
    return std::max<qint64>(0, encodedGrowth(before, after) + moments * momentBytes);
}

qint64 TransactionJournals::commitGrowth(const PrivilegedTrashRestoreRequest& request) const {
    // Each record it names is marked recovered (or missing, when settling finds it at neither
    // place), with a line of its own.
    PersistedInventory before;
    PersistedInventory after;
    before.trashedBundles.emplace();
    after.trashedBundles.emplace();
    for (const PrivilegedTrashRestoreItem& item : request.items) {
        const auto id = parseUuid(item.recoveryRecordID);
        const std::vector<TrashedBundleRecord>& records = m_access.inventory().trashedBundles;
        const auto record = std::ranges::find_if(
            records, [&](const TrashedBundleRecord& candidate) { return id && candidate.id == *id; });
        if (record == records.end())
            continue;
        before.trashedBundles->push_back(*record);
        TrashedBundleRecord& recovered = after.trashedBundles->emplace_back(*record);
        recovered.reconciledDate = standInMoment;
        recovered.restoreTransactionID = request.transactionID;
        HistoryItem line = longerLine(
            transactionHistoryLine(record->pluginName, HistoryKind::trashRestore,
                                   Texts::TrashRecovery::historyDetail(record->format), record->format,
                                   request.transactionID, std::nullopt, standInMoment),
            HistoryKind::missingTrashItem, Texts::TrashRecovery::missingDetail(record->format));
        line.time.clear();
        after.history.push_back(std::move(line));
    }
    return std::max<qint64>(0, encodedGrowth(before, after) + qint64(request.items.size()) * 2 * momentBytes);
}

qint64 TransactionJournals::commitGrowth(const PendingJournal& journal) const {
    return std::visit(
        [&](const auto& request) -> qint64 {
            using Request = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<Request, PrivilegedTrashRestoreRequest>) {
                return commitGrowth(request);
            } else {
                const BundleActionKind operation =
                    std::is_same_v<Request, PrivilegedQuarantineRequest> ? BundleActionKind::quarantine
                    : std::is_same_v<Request, PrivilegedRestoreRequest>  ? BundleActionKind::restore
                                                                         : BundleActionKind::trash;
                return commitGrowth(journalPlan(operation, request.items, inventoryWithStoredRecords()),
                                    request.transactionID,
                                    markPresetRunChildTransaction(request.transactionID));
            }
        },
        journal);
}

qint64 CleanupRuns::closingRoom() const {
    namespace Run = PrivilegedTransactionTexts::CleanupRun;
    qint64 bytes = 0;
    for (const FormatCleanupRunRecord& run : m_access.inventory().formatCleanupRuns) {
        if (run.status != FormatCleanupRunStatus::pending)
            continue;
        // Its status takes the longest text there is, and its closing line the longest of the three; a
        // count of its children is never larger than its number of bundles.
        PersistedInventory before;
        PersistedInventory after;
        FormatCleanupRunRecord open = run;
        open.selections.clear();
        open.childTransactionIDs.clear();
        before.formatCleanupRuns = {open};
        open.status = longestText(formatCleanupRunStatusTexts());
        after.formatCleanupRuns = {open};
        const auto count = qsizetype(run.selections.size());
        HistoryItem line = m_access.makeHistoryItem(title(run.preset), HistoryKind::cleanupPresetCompleted,
                                                    Run::completedDetail(count), std::nullopt, standInMoment);
        line.presetRunID = run.id;
        line = longerLine(longerLine(line, HistoryKind::cleanupPresetPartiallyCompleted,
                                     Run::partiallyCompletedDetail(count)),
                          HistoryKind::cleanupPresetCanceled, Run::canceledDetail);
        line.time.clear();
        after.history = {line};
        bytes += std::max<qint64>(0, encodedGrowth(before, after) + momentBytes);
    }
    return bytes;
}

} // namespace quorvane
