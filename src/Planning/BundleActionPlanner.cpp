/*
 * Turns a request to protect, unprotect, quarantine, restore or trash format bundles into a plan
 * of items and refusals. planSelections refuses every selection outright when the previewed
 * revision is stale or a transaction is pending. Otherwise one Planner resolves each selection to
 * the first product with its id and the matching record from plannerRecords. It then checks that
 * record for the operation against the path policy and, when verification is on, against the disk.
 * For the three moving operations, items whose paths cannot be told apart from another record's
 * are then refused, and quarantine plans also list products that would lose every active format.
 */
#include "Planning/BundleActionPlanner.h"

#include "Model/Identity.h"

#include "Planning/DestinationPaths.h"
#include "Planning/PlannerRecords.h"
#include "Planning/RecordPlaces.h"
#include "Shared/QuorvaneHelperProtocol.h"
#include "Support/Paths.h"
#include "Support/PlainText.h"
#include "Support/Uuid.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace quorvane {

namespace {

using Reason = BundleActionBlockingReason;

// Every refusal text of the planner. Bundle sentences follow "<name> — <format>: ".
struct BundleActionTexts {
    QString stale = QStringLiteral(
        "The inventory changed after this action was previewed. Review the current formats and try again.");
    QString pending = QStringLiteral("A previous privileged plugin transaction still needs reconciliation.");
    QString duplicate = QStringLiteral("The same format bundle was selected more than once.");
    QString missing =
        QStringLiteral("This format record changed. Run a new scan and review the action again.");
    QString mandatoryShell =
        QStringLiteral("Shared shells and WaveShell-hosted products cannot be moved as independent bundles.");
    QString alreadyQuarantined = QStringLiteral("This format is already quarantined.");
    QString protectedForQuarantine =
        QStringLiteral("Remove format protection before quarantining this bundle.");
    QString unsafeSource = QStringLiteral(
        "The scanned path is missing or is not a verified bundle in a standard plugin folder.");
    QString quarantineDestinationExists =
        QStringLiteral("The protected quarantine destination already exists.");
    QString restoreRecordInvalid =
        QStringLiteral("The verified quarantine record is missing or no longer matches disk.");
    QString restoreDestinationExists =
        QStringLiteral("A bundle already exists at the recorded original location.");
    QString protectedForTrash =
        QStringLiteral("Remove format protection before moving this bundle to Trash.");
    QString unsafeTrash = QStringLiteral("The current user\u2019s Finder Trash is unavailable or unsafe.");
    QString trashRecordInvalid =
        QStringLiteral("The verified quarantine record or a safe Trash destination is unavailable.");
    // Filled in with the item limit once, when the catalogue is built.
    QString tooMany = QStringLiteral("One verified transaction can contain no more than %1 format bundles.")
                          .arg(maximumTransactionItemCount);
};

const BundleActionTexts& texts() {
    // Built on first use and kept for the life of the program; a function-local static is
    // initialised once, even with several threads.
    static const BundleActionTexts catalogue;
    return catalogue;
}

// Prefixes the sentence with the product name and the record's format, as "<name> — <format>: ".
QString bundleMessage(const Plugin& plugin, const PluginBundleRecord& record, const QString& sentence) {
    return bundleSentence(plugin.name, record.format, sentence);
}

// Either an item or a refusal.
struct Outcome {
    // Exactly one side is filled: either an item with an empty refusal, or no item and the
    // refusal.
    std::optional<BundleActionPlanItem> item;
    BundleActionBlockedSelection blocked;
};

class Planner {
public:
    Planner(const PluginList& plugins, const std::vector<PluginBundleSelection>& selections,
            const FileSystemProbe& fileSystem, std::optional<QString> trashFolder, bool verifyOnDisk,
            const PathPolicy& policy)
        : m_plugins(plugins), m_fileSystem(fileSystem), m_trashFolder(std::move(trashFolder)),
          m_verify(verifyOnDisk), m_policy(policy) {
        // The first product of each selected id; a selection is usually a few products of many.
        for (const auto& selection : selections)
            m_firstIndex.try_emplace(selection.pluginID, notFound);
        // One pass over the whole list fills in each selected id with the first index holding it;
        // later products with the same id are ignored. Example: selections for A and B over ids
        // [B, A, B] give A→1 and B→0, and an id that is not in the list stays notFound.
        for (size_t index = 0; index < plugins.size(); ++index) {
            const auto wanted = m_firstIndex.find(plugins.idAt(index));
            if (wanted != m_firstIndex.end() && wanted->second == notFound)
                wanted->second = index;
        }
    }

    // Checks run in this order: duplicate selection, missing product or record, mandatory shell,
    // then the operation's own rules; the first check that fails gives the refusal.
    Outcome plan(BundleActionKind operation, const PluginBundleSelection& selection) {
        // A selection already met in this plan is refused; only its first occurrence can become an
        // item.
        if (!m_seen.insert(selection).second)
            return refuse(selection, Reason::duplicateSelection, texts().duplicate);
        const auto found = m_firstIndex.find(selection.pluginID);
        if (found == m_firstIndex.end() || found->second == notFound)
            return refuse(selection, Reason::missingBundle, texts().missing);
        const Plugin& plugin = m_plugins[found->second];
        // Copied by value, so `record` points into this local vector and must not outlive this
        // call.
        const std::vector<PluginBundleRecord> records = plannerRecords(plugin);
        const PluginBundleRecord* record = nullptr;
        for (std::size_t index = 0; index < records.size(); ++index) {
            if (plainEqual(records[index].id(), selection.bundleID)) {
                record = &records[index];
                // Stored before the checks below; planSelections reads it only after an item is
                // returned, so a refused selection's location is never used.
                m_location = {found->second, index};
                break;
            }
        }
        if (record == nullptr)
            return refuse(selection, Reason::missingBundle, texts().missing);
        // Checked before the operation is looked at, so every kind, protection included, is
        // refused for such a product.
        if (plugin.isMandatoryShell())
            return refuse(selection, Reason::mandatoryProtection,
                          bundleMessage(plugin, *record, texts().mandatoryShell));

        // Source, destination and operation id start empty and are filled in by the operation's
        // branch. The size is parsed from the record's text and stays unset when it cannot be
        // read.
        BundleActionPlanItem item{selection,
                                  plugin.name,
                                  plugin.manufacturer,
                                  record->format,
                                  {},
                                  {},
                                  bundleSizeInBytes(record->size),
                                  {}};
        switch (operation) {
        case BundleActionKind::protect:
        case BundleActionKind::removeProtection:
            // Protection moves no file, so only the place is named: the quarantined copy when
            // there is one, and the scanned path otherwise.
            item.sourcePath = record->quarantinePath.value_or(record->path);
            return {item, {}};
        case BundleActionKind::quarantine:
            return planQuarantine(plugin, *record, std::move(item));
        case BundleActionKind::restore:
            return planRestore(plugin, *record, std::move(item));
        case BundleActionKind::trash:
            return planTrash(plugin, *record, std::move(item));
        }
        // Reached only for a value outside the enum.
        return refuse(selection, Reason::invalidState, texts().missing);
    }

    // Product index and index among plannerRecords of the record the last planned selection names.
    std::pair<std::size_t, std::size_t> lastLocation() const { return m_location; }

private:
    static Outcome refuse(const PluginBundleSelection& selection, Reason reason, const QString& detail) {
        return {std::nullopt, BundleActionBlockedSelection{selection, reason, detail}};
    }

    Outcome planQuarantine(const Plugin& plugin, const PluginBundleRecord& record,
                           BundleActionPlanItem item) {
        const auto& selection = item.selection;
        if (record.isQuarantined())
            return refuse(selection, Reason::invalidState,
                          bundleMessage(plugin, record, texts().alreadyQuarantined));
        if (record.isProtected)
            return refuse(selection, Reason::protectedBundle,
                          bundleMessage(plugin, record, texts().protectedForQuarantine));
        // The source must pass the policy's check and, with verification on, also exist on disk.
        const auto source = m_policy.verifiedSystemPluginURL(record.path);
        if (!source || (m_verify && !m_fileSystem.fileExists(*source)))
            return refuse(selection, Reason::unsafePath, bundleMessage(plugin, record, texts().unsafeSource));
        // Each quarantine item gets a fresh operation id, and its destination is built from that
        // id and the bundle's last path component.
        const QString operationID = uuidText(makeUuid());
        const QString destination =
            quarantineDestinationPath(m_policy, operationID, lastPathComponent(*source));
        // An existing destination is refused rather than overwritten; without verification this is
        // not checked.
        if (m_verify && m_fileSystem.fileExists(destination))
            return refuse(selection, Reason::destinationExists,
                          bundleMessage(plugin, record, texts().quarantineDestinationExists));
        item.sourcePath = *source;
        item.destinationPath = destination;
        item.operationID = operationID;
        return {std::move(item), {}};
    }

    // The quarantined copy of a record, checked the way the helper will check it; none when the
    // record or the disk does not match.
    std::optional<std::pair<QString, QString>> verifiedQuarantinedCopy(const PluginBundleRecord& record) {
        // The original path, the quarantined path and the operation id must all three be recorded.
        if (!record.originalPath || !record.quarantinePath || !record.quarantineOperationID)
            return std::nullopt;
        const auto original = m_policy.verifiedSystemPluginURL(*record.originalPath);
        if (!original)
            return std::nullopt;
        // The copy is checked against the original bundle's name and the recorded operation id.
        const auto copy = m_policy.verifiedQuarantineItemURL(
            *record.quarantinePath, lastPathComponent(*original), *record.quarantineOperationID);
        if (!copy || (m_verify && !m_fileSystem.fileExists(*copy)))
            return std::nullopt;
        return std::pair{*copy, *original};
    }

    Outcome planRestore(const Plugin& plugin, const PluginBundleRecord& record, BundleActionPlanItem item) {
        const auto& selection = item.selection;
        const auto paths = verifiedQuarantinedCopy(record);
        if (!paths)
            return refuse(selection, Reason::invalidState,
                          bundleMessage(plugin, record, texts().restoreRecordInvalid));
        const auto& [copy, original] = *paths;
        // A restore moves the copy back to the original place, so an existing bundle there is
        // refused.
        if (m_verify && m_fileSystem.fileExists(original))
            return refuse(selection, Reason::destinationExists,
                          bundleMessage(plugin, record, texts().restoreDestinationExists));
        item.sourcePath = copy;
        item.destinationPath = original;
        // The operation id recorded at quarantine is reused instead of making a new one.
        item.operationID = record.quarantineOperationID;
        return {std::move(item), {}};
    }

    Outcome planTrash(const Plugin& plugin, const PluginBundleRecord& record, BundleActionPlanItem item) {
        const auto& selection = item.selection;
        if (record.isProtected)
            return refuse(selection, Reason::protectedBundle,
                          bundleMessage(plugin, record, texts().protectedForTrash));
        // With verification on, a missing or unverified Trash folder refuses the selection with a
        // message that does not name the bundle.
        if (m_verify && (!m_trashFolder || !isVerifiedBundleDirectory(*m_trashFolder, m_fileSystem)))
            return refuse(selection, Reason::unsafePath, texts().unsafeTrash);
        // Only a verified quarantined copy can be trashed: the source is that copy, never the
        // scanned path.
        const auto paths = verifiedQuarantinedCopy(record);
        std::optional<QString> destination;
        if (paths && m_trashFolder)
            destination =
                trashDestinationURL(paths->first, *m_trashFolder, m_reservedTrashPaths, m_fileSystem);
        if (!destination)
            return refuse(selection, Reason::invalidState,
                          bundleMessage(plugin, record, texts().trashRecordInvalid));
        // paths is set here, because destination is only ever set when it is.
        item.sourcePath = paths->first;
        item.destinationPath = *destination;
        item.operationID = record.quarantineOperationID;
        return {std::move(item), {}};
    }

    const PluginList& m_plugins;
    const FileSystemProbe& m_fileSystem;
    std::optional<QString> m_trashFolder;
    bool m_verify;
    const PathPolicy& m_policy;
    // Marks a selected id not yet met in the list; no real index reaches the largest size_t.
    static constexpr size_t notFound = std::numeric_limits<size_t>::max();
    std::unordered_map<QUuid, size_t, PlannerUuidHash> m_firstIndex;
    std::unordered_set<PluginBundleSelection> m_seen;
    ReservedTrashPaths m_reservedTrashPaths;
    std::pair<std::size_t, std::size_t> m_location;
};

// Records are told apart by a key that folds case and Unicode form, which this disk may not do. An
// item whose paths share that key with another record's bundle, or with another item's paths, could
// be recorded against the wrong record once it moved, so it is refused before anything moves.
void refuseIndistinctItems(BundleActionPlan& plan, const PluginList& plugins,
                           const std::vector<std::pair<std::size_t, std::size_t>>& locations) {
    struct Named {
        std::size_t item;
        QString path;
    };
    // The selected paths grouped by place key; each entry keeps its item's index and the path as
    // written.
    PlaceKeys<std::vector<Named>> named;
    std::vector<std::optional<std::pair<QString, QString>>> clashes(plan.items.size());
    for (std::size_t index = 0; index < plan.items.size(); ++index) {
        const BundleActionPlanItem& item = plan.items[index];
        const auto& [product, record] = locations[index];
        // Each item contributes its source, the stored place of its own record and its
        // destination, if any.
        QStringList paths{item.sourcePath};
        forEachPlannerRecord(plugins[product], [&](std::size_t candidate, const PluginBundleRecord& stored) {
            if (candidate == record)
                paths.append(placeOf(stored));
        });
        if (item.destinationPath)
            paths.append(*item.destinationPath);
        for (const QString& path : paths) {
            std::vector<Named>& same = named[path];
            for (const Named& other : same) {
                // Paths of one and the same item may share a key without clashing; only the first
                // clash of each item is kept.
                if (other.item != index && !clashes[index])
                    clashes[index] = std::pair{path, other.path};
            }
            same.push_back({index, path});
        }
    }
    // Every record's place that may be one of the named is read; hits are few.
    for (std::size_t product = 0; product < plugins.size(); ++product) {
        // placeNameBits screen the products: only those whose bits may match a named key have
        // their places read.
        if (!named.mayHold(plugins.placeNameBitsAt(product)))
            continue;
        forEachPlannerPlace(plugins[product], [&](std::size_t record, const QString& place) {
            const std::vector<Named>* names = named.find(place);
            if (!names)
                return;
            for (const Named& name : *names) {
                // A place of the very record an item acts on is no clash; the place of any other
                // record under the same key is one.
                if (locations[name.item] != std::pair{product, record} && !clashes[name.item])
                    clashes[name.item] = std::pair{name.path, place};
            }
        });
    }
    // Kept items stay in their order; each clashing item becomes a refusal appended after the
    // refusals already made.
    std::vector<BundleActionPlanItem> kept;
    for (std::size_t index = 0; index < plan.items.size(); ++index) {
        BundleActionPlanItem& item = plan.items[index];
        if (!clashes[index]) {
            kept.push_back(std::move(item));
            continue;
        }
        const auto& [path, other] = *clashes[index];
        plan.blockedSelections.push_back(
            {item.selection, Reason::invalidState,
             bundleSentence(item.pluginName, item.format, indistinctBundlesMessage(path, other))});
    }
    plan.items = std::move(kept);
}

std::set<QUuid> productsLosingAllActiveFormats(const std::vector<BundleActionPlanItem>& items,
                                               const PluginList& plugins) {
    // Bundle ids are grouped by product id, so a product with several selected formats is judged
    // on all of them together.
    std::unordered_map<QUuid, BundleIDSet, PlannerUuidHash> groups;
    for (const auto& item : items)
        groups[item.selection.pluginID].insert(item.selection.bundleID);
    std::set<QUuid> losing;
    // Every product holding a grouped id is checked, not only the first one; the set holds each id
    // once.
    for (std::size_t index = 0; index < plugins.size(); ++index) {
        const auto group = groups.find(plugins.idAt(index));
        if (group != groups.end() && removesEveryActiveFormat(plugins[index], group->second))
            losing.insert(group->first);
    }
    return losing;
}

// How far a plan is worked out: whole, or only until its blocking message is known.
enum class PlanExtent { whole, untilFirstRefusal };

BundleActionPlan planSelections(PlanExtent extent, BundleActionKind operation,
                                const std::vector<PluginBundleSelection>& selections,
                                const PluginList& plugins, const InventoryRevisionToken& currentRevision,
                                const std::optional<InventoryRevisionToken>& previewedRevision,
                                const std::optional<QUuid>& presetRunID, bool hasPendingTransaction,
                                const FileSystemProbe& fileSystem,
                                const std::optional<QString>& trashDirectory, bool verifyBundlesOnDisk,
                                const PathPolicy& pathPolicy) {
    BundleActionPlan plan;
    plan.id = makeUuid();
    plan.operation = operation;
    plan.inventoryRevision = currentRevision;
    plan.presetRunID = presetRunID;

    // Refuses the whole selection with one reason and no items; it is used before any product is
    // read.
    const auto refuseAll = [&](Reason reason, const QString& detail) {
        plan.blockedSelections.reserve(selections.size());
        for (const auto& selection : selections)
            plan.blockedSelections.push_back({selection, reason, detail});
        return plan;
    };
    // A request without a previewed revision skips this check.
    if (previewedRevision && previewedRevision->value != currentRevision.value)
        return refuseAll(Reason::staleInventory, texts().stale);
    if (hasPendingTransaction)
        return refuseAll(Reason::pendingTransaction, texts().pending);

    Planner planner(plugins, selections, fileSystem,
                    trashDirectory ? trashDirectory : defaultTrashFolder(fileSystem), verifyBundlesOnDisk,
                    pathPolicy);
    // Kept in step with plan.items: refuseIndistinctItems reads the location of item i at index i.
    std::vector<std::pair<std::size_t, std::size_t>> locations;
    for (const auto& selection : selections) {
        Outcome outcome = planner.plan(operation, selection);
        if (outcome.item) {
            plan.items.push_back(std::move(*outcome.item));
            locations.push_back(planner.lastLocation());
        } else {
            plan.blockedSelections.push_back(std::move(outcome.blocked));
            // Every later refusal comes after this one, so the message is this one's.
            if (extent == PlanExtent::untilFirstRefusal)
                return plan;
        }
    }
    // Only the moving operations are checked for indistinct paths; protection moves nothing.
    if (operation == BundleActionKind::quarantine || operation == BundleActionKind::restore ||
        operation == BundleActionKind::trash)
        refuseIndistinctItems(plan, plugins, locations);
    // The limit counts every selection, refused or not, and adds one refusal carried by the first
    // selection; items already planned stay in the plan.
    if (selections.size() > static_cast<size_t>(maximumTransactionItemCount))
        plan.blockedSelections.push_back({selections.front(), Reason::tooManyItems, texts().tooMany});
    if (operation == BundleActionKind::quarantine)
        plan.productsLosingAllActiveFormats = productsLosingAllActiveFormats(plan.items, plugins);
    return plan;
}

} // namespace

BundleActionPlan makeBundleActionPlan(const BundleActionRequest& request) {
    return planSelections(PlanExtent::whole, request.operation, request.selections, request.plugins,
                          request.currentRevision, request.previewedRevision, request.presetRunID,
                          request.hasPendingTransaction, request.fileSystem, request.trashDirectory,
                          request.verifyBundlesOnDisk, request.pathPolicy);
}

std::optional<QString> bundleActionBlockingMessage(const BundleActionRequest& request) {
    // Passes no preset run id, since only the message is wanted and planning stops at the first
    // refusal.
    return planSelections(PlanExtent::untilFirstRefusal, request.operation, request.selections,
                          request.plugins, request.currentRevision, request.previewedRevision, std::nullopt,
                          request.hasPendingTransaction, request.fileSystem, request.trashDirectory,
                          request.verifyBundlesOnDisk, request.pathPolicy)
        .blockingMessage();
}

QString indistinctBundlesMessage(const QString& path, const QString& other) {
    return QStringLiteral(
               "Quorvane cannot tell this bundle apart from another one it records: %1 and %2. Rename "
               "or remove one of them, then scan again.")
        .arg(path, other);
}

std::optional<qint64> bundleSizeInBytes(const QString& sizeText) {
    // Expects a number and a unit separated by spaces; any words after the second piece are
    // ignored. Example: " 1.5 MB " splits into "1.5" and "MB".
    const QStringList pieces = sizeText.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    QByteArray number = pieces.at(0).toUtf8();
    // from_chars takes no leading plus sign; a second sign stays an error.
    const char* begin = number.constData();
    const char* end = begin + number.size();
    // Example: "+5" is read from "5", while "+-5" and a lone "+" keep the plus and fail below.
    if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-' && begin[1] != '+')
        ++begin;
    double value = 0;
    const auto [parsedEnd, error] = std::from_chars(begin, end, value);
    // The whole piece must be a number, so "5x" gives no size.
    if (error != std::errc() || parsedEnd != end)
        return std::nullopt;
    // Units are decimal and case-insensitive: "1.5 mb" gives 1,500,000 bytes, while "KiB" or
    // "bytes" gives no size.
    const QString unit = pieces.at(1).toUpper();
    double factor = 0;
    if (unit == u"KB")
        factor = 1e3;
    else if (unit == u"MB")
        factor = 1e6;
    else if (unit == u"GB")
        factor = 1e9;
    else
        return std::nullopt;
    // Fractions of a byte are cut toward zero: "1.0000005 KB" gives 1000.
    const double bytes = std::trunc(value * factor);
    // Outside the 64-bit range (or not a number) the size is unknown rather than wrapped.
    if (!std::isfinite(bytes) || bytes >= 9223372036854775808.0 || bytes < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(bytes);
}

} // namespace quorvane
