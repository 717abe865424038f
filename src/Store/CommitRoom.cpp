#include "Store/TransactionJournals.h"

#include "Model/PluginStatus.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/TransactionJournalSupport.h"
#include "Support/Uuid.h"

#include <QHash>
#include <QSet>

#include <algorithm>

// What a transaction's commit may add to the state file, worked out when it begins: a transaction
// whose commit the reader's limit would refuse is never begun, since its files would move with
// nothing to record them. The bound is measured with the state file's own encoder on states that
// hold only what the commit writes or changes, each at the place the whole file holds it, so the
// difference of their encodings is the commit's; the whole state is encoded only by the writer.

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

PluginStatus longestStatus() {
    const auto& entries = pluginStatusTable().entries();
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
    const std::vector<const BundleActionPlanItem*> none;
    for (const Plugin& plugin : m_access.inventory().plugins) {
        const auto found = itemsByProduct.constFind(plugin.id);
        const auto& items = found == itemsByProduct.cend() ? none : *found;
        if (items.empty() && plugin.bundles)
            continue;
        Plugin changed = plugin;
        if (!changed.materializeBundleRecords() && items.empty())
            continue;
        changed.status = longestStatus();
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
                lines.push_back(transactionHistoryLine(
                    changed.name, HistoryKind::quarantine, Texts::Quarantine::historyDetail(item->format),
                    item->format, transactionID, presetRunID, standInMoment));
                break;
            case BundleActionKind::restore:
                if (record) {
                    record->quarantinePath.reset();
                    record->quarantineOperationID.reset();
                    record->presetRunID.reset();
                }
                lines.push_back(transactionHistoryLine(changed.name, HistoryKind::restore,
                                                       Texts::Restore::historyDetail(item->format),
                                                       item->format, transactionID, runID, standInMoment));
                break;
            case BundleActionKind::trash: {
                const QString original =
                    record ? record->originalPath.value_or(record->path) : item->sourcePath;
                lines.push_back(transactionHistoryLine(changed.name, HistoryKind::trash,
                                                       Texts::Trash::historyDetail(item->format, original),
                                                       item->format, transactionID, runID, standInMoment));
                trashed.push_back(trashedRecord(changed.name, changed.manufacturer, item->format, original,
                                                item->destinationPath.value_or(QString()), standInMoment,
                                                transactionID, runID));
                trashedRecords.insert(item->selection.bundleID);
                break;
            }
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
    for (HistoryItem& line : lines)
        line.time.clear();
    before.plugins = std::move(productsBefore);
    after.plugins = std::move(productsAfter);
    before.trashedBundles.emplace();
    const auto moments = qint64(lines.size() + trashed.size());
    after.history = std::move(lines);
    after.trashedBundles = std::move(trashed);
    return encodedGrowth(before, after) + moments * momentBytes;
}

qint64 TransactionJournals::commitGrowth(const PrivilegedTrashRestoreRequest& request) const {
    // Each record it names is marked recovered, with a line of its own.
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
        HistoryItem line =
            transactionHistoryLine(record->pluginName, HistoryKind::trashRestore,
                                   Texts::TrashRecovery::historyDetail(record->format), record->format,
                                   request.transactionID, std::nullopt, standInMoment);
        line.time.clear();
        after.history.push_back(std::move(line));
    }
    return encodedGrowth(before, after) + qint64(request.items.size()) * 2 * momentBytes;
}

} // namespace quorvane
