/*
 * Builds the preview of a format cleanup preset: which inventory bundles would be quarantined,
 * which are refused and why, and what warnings apply. makeFormatCleanupPlan refuses everything at
 * once when the previewed revision is stale. Otherwise it walks products in cleanup order and
 * their records in format order, sending each proposed bundle through a fixed chain of checks that
 * ends in either an exclusion or an eligible bundle. Eligible bundles are then grouped per product
 * id to find products that would lose every active format, and those products get flagged
 * candidates and a warning.
 */
#include "Planning/FormatCleanupPlanner.h"

#include "Model/Identity.h"
#include "Planning/BundleActionPlanner.h"
#include "Planning/PlannerRecords.h"
#include "Planning/PlanningOrders.h"
#include "Shared/QuorvaneHelperProtocol.h"
#include "Support/LocaleText.h"
#include "Support/Paths.h"
#include "Support/PlainText.h"
#include "Support/StableSort.h"
#include "Support/Uuid.h"

#include <unordered_map>
#include <unordered_set>

namespace quorvane {

namespace {

using Reason = FormatCleanupExclusionReason;

// Every text of the cleanup preview. Bundle sentences follow "<name> — <format>: ".
struct FormatCleanupTexts {
    QString pending = QStringLiteral("A previous privileged transaction still needs reconciliation.");
    QString mandatoryShell =
        QStringLiteral("Shared shells and shell-hosted products are permanently excluded.");
    QString protectedBundle = QStringLiteral("This format is protected.");
    QString alreadyQuarantined = QStringLiteral("This format is already in reversible quarantine.");
    QString unsafePath =
        QStringLiteral("The recorded bundle path or extension is not safe for a preset action.");
    QString missingBundle = QStringLiteral("The scanned bundle is no longer present.");
    // After the product's name.
    QString hostedByShell = QStringLiteral(
        " is hosted by a shared WaveShell and cannot be moved as an independent plugin bundle.");
    QString staleName = QStringLiteral("Inventory");
    QString stale = QStringLiteral("The inventory changed after this preset was previewed. Build a new "
                                   "preview before moving any files.");
    // After the product's name.
    QString noActiveFormatRemaining = QStringLiteral(" would have no active format remaining. Its candidates "
                                                     "are unchecked by default and require an explicit "
                                                     "opt-in.");
    // %1 candidates, %2 transactions.
    QString largeRun =
        QStringLiteral("%1 eligible bundles require %2 sequential helper transactions. Each child "
                       "stays atomic; the full run is not globally atomic.");
};

// One catalogue is built on first use and shared by every plan. Function-local static
// initialization is thread-safe since C++11.
const FormatCleanupTexts& texts() {
    static const FormatCleanupTexts catalogue;
    return catalogue;
}

struct EligibleBundle {
    PluginBundleSelection selection;
    QString pluginName;
    QString manufacturer;
    QString format;
    QString path;
    std::optional<qint64> sizeInBytes;
};

// Membership in `losing` sets the seventh field and its negation the eighth. So every candidate of
// a product that would lose its last active format is flagged, and per the warning text it starts
// unchecked.
FormatCleanupCandidate makeFormatCleanupCandidate(const EligibleBundle& bundle,
                                                  const std::unordered_set<QUuid, PlannerUuidHash>& losing) {
    const bool removesLast = losing.contains(bundle.selection.pluginID);
    return {bundle.selection, bundle.pluginName,  bundle.manufacturer, bundle.format,
            bundle.path,      bundle.sizeInBytes, removesLast,         !removesLast};
}

FormatCleanupExclusion bundleExclusion(const Plugin& plugin, const PluginBundleSelection& selection,
                                       const QString& format, Reason reason, const QString& sentence) {
    return {selection, plugin.name, format, reason, bundleSentence(plugin.name, format, sentence)};
}

} // namespace

// Custom formats are normalized once so the per-record membership test compares normalized text
// with normalized text. Entries that normalize alike collapse into one.
FormatSet normalizedCustomFormats(const FormatSet& customFormats) {
    FormatSet normalized;
    for (const QString& format : customFormats)
        normalized.insert(normalizedFormat(format));
    return normalized;
}

// Expects an already normalized format. auOnly proposes every format but AU, and auAndVST3 every
// format but AU and VST3, while retireVST2 and noAAX propose only the named format. For example,
// under auOnly a VST2 record is proposed and an AU record is not.
bool presetProposesFormat(FormatCleanupPresetKind preset, const FormatSet& normalizedCustom,
                          const QString& format) {
    switch (preset) {
    case FormatCleanupPresetKind::auOnly:
        return format != u"AU";
    case FormatCleanupPresetKind::auAndVST3:
        return format != u"AU" && format != u"VST3";
    case FormatCleanupPresetKind::retireVST2:
        return format == u"VST2";
    case FormatCleanupPresetKind::noAAX:
        return format == u"AAX";
    case FormatCleanupPresetKind::custom:
        return normalizedCustom.contains(format);
    }
    // Reached only for a preset value outside the enumerators, which proposes nothing.
    return false;
}

// A format with no entry in the extension table never matches, so its bundles end up refused as
// unsafe. The path is standardized before its extension is taken and lowercased, so letter case in
// the path does not matter.
bool formatMatchesBundleExtension(const QString& format, const QString& path) {
    const auto extension = pluginFormatExtensions().constFind(format);
    if (extension == pluginFormatExtensions().constEnd())
        return false;
    return lowercasedLocaleIndependent(pathExtension(standardizedPath(path))) == *extension;
}

FormatCleanupPlan makeFormatCleanupPlan(FormatCleanupPresetKind preset, const FormatSet& customFormats,
                                        const PluginList& plugins,
                                        const InventoryRevisionToken& currentRevision,
                                        const std::optional<InventoryRevisionToken>& previewedRevision,
                                        bool hasPendingTransaction, const FileSystemProbe& fileSystem,
                                        bool verifyBundlesOnDisk, const PathPolicy& pathPolicy) {
    FormatCleanupPlan plan;
    plan.id = makeUuid();
    plan.preset = preset;
    plan.customFormatsToQuarantine = normalizedCustomFormats(customFormats);
    plan.inventoryRevision = currentRevision;

    // A stale preview yields a plan whose only content is this inventory-wide exclusion, with no
    // candidates and no warnings. Without a previewed revision the check is skipped.
    if (previewedRevision && previewedRevision->value != currentRevision.value) {
        plan.exclusions.push_back(
            {std::nullopt, texts().staleName, std::nullopt, Reason::staleInventory, texts().stale});
        return plan;
    }

    // Sort indices rather than products: the order only needs names and manufacturers.
    std::vector<const Plugin*> sorted;
    sorted.reserve(plugins.size());
    for (const auto& plugin : plugins)
        sorted.push_back(&plugin);
    stableMergeSort(sorted, [](const Plugin* a, const Plugin* b) { return cleanupPluginOrder(*a, *b); });

    std::vector<EligibleBundle> eligible;
    for (const Plugin* plugin : sorted) {
        std::vector<PluginBundleRecord> records = plannerRecords(*plugin);
        // A shell-hosted product with no bundle records of its own is excluded once as a whole,
        // with no selection or format. One that has records goes through the per-record checks
        // instead.
        if (plugin->status == PluginStatus::hostedByShell && records.empty()) {
            plan.exclusions.push_back({std::nullopt, plugin->name, std::nullopt, Reason::mandatoryShell,
                                       plugin->name + texts().hostedByShell});
            continue;
        }
        stableMergeSort(records, bundleRecordFormatOrder);
        const bool mandatoryShell = plugin->isMandatoryShell();
        for (const auto& record : records) {
            const QString format = normalizedFormat(record.format);
            if (!presetProposesFormat(preset, plan.customFormatsToQuarantine, format))
                continue;
            const PluginBundleSelection selection{
                plugin->id, bundleKey(format, record.originalPath.value_or(record.path))};
            const auto exclude = [&](Reason reason, const QString& sentence) {
                plan.exclusions.push_back(bundleExclusion(*plugin, selection, format, reason, sentence));
            };
            // The checks run in a fixed order and the first one that applies decides the reason.
            // For example, a protected record under a pending transaction is reported only as
            // pendingTransaction.
            if (hasPendingTransaction) {
                exclude(Reason::pendingTransaction, texts().pending);
                continue;
            }
            if (mandatoryShell) {
                exclude(Reason::mandatoryShell, texts().mandatoryShell);
                continue;
            }
            if (record.isProtected) {
                exclude(Reason::protectedBundle, texts().protectedBundle);
                continue;
            }
            if (record.isQuarantined()) {
                exclude(Reason::alreadyQuarantined, texts().alreadyQuarantined);
                continue;
            }
            if (!formatMatchesBundleExtension(format, record.path)) {
                exclude(Reason::unsafePath, texts().unsafePath);
                continue;
            }
            // An extension mismatch and a path the policy will not verify both give unsafePath.
            // The verified path, not the recorded one, is what the existence check and the
            // candidate use.
            const auto verified = pathPolicy.verifiedSystemPluginURL(record.path);
            if (!verified) {
                exclude(Reason::unsafePath, texts().unsafePath);
                continue;
            }
            // With disk verification off, a bundle that is gone still becomes eligible.
            if (verifyBundlesOnDisk && !fileSystem.fileExists(*verified)) {
                exclude(Reason::missingBundle, texts().missingBundle);
                continue;
            }
            // An unreadable or out-of-range size text leaves the size empty rather than excluding
            // the bundle.
            eligible.push_back({selection, plugin->name, plugin->manufacturer, format, *verified,
                                bundleSizeInBytes(record.size)});
        }
    }

    // Bundle ids are grouped per product id, so all of a product's proposed formats are judged
    // together against its active ones.
    std::unordered_map<QUuid, BundleIDSet, PlannerUuidHash> proposals;
    for (const auto& bundle : eligible)
        proposals[bundle.selection.pluginID].insert(bundle.selection.bundleID);

    // In the order of `plugins`, so that equal warning texts keep the inventory's order; a warning
    // names the first product with the id.
    std::unordered_map<QUuid, const Plugin*, PlannerUuidHash> firstWithID;
    for (const auto& plugin : plugins)
        firstWithID.try_emplace(plugin.id, &plugin);
    std::unordered_set<QUuid, PlannerUuidHash> losing;
    std::vector<const Plugin*> losingProducts;
    for (const auto& plugin : plugins) {
        const auto proposed = proposals.find(plugin.id);
        // Once an id is losing, later products with the same id are skipped, so each id is warned
        // about at most once.
        if (proposed == proposals.end() || losing.contains(plugin.id))
            continue;
        if (removesEveryActiveFormat(plugin, proposed->second)) {
            losing.insert(plugin.id);
            losingProducts.push_back(firstWithID.at(plugin.id));
        }
    }

    // Candidates keep the eligible order, that is, cleanup product order and then format order
    // within each product.
    plan.candidates.reserve(eligible.size());
    for (const auto& bundle : eligible)
        plan.candidates.push_back(makeFormatCleanupCandidate(bundle, losing));

    for (const Plugin* plugin : losingProducts)
        plan.warnings.push_back({FormatCleanupWarningKind::noActiveFormatRemaining, plugin->id,
                                 plugin->name + texts().noActiveFormatRemaining});
    // Warnings are sorted before the large-run warning is appended, so that warning, when present,
    // always comes last.
    stableMergeSort(plan.warnings, cleanupWarningOrder);
    const auto count = static_cast<qint64>(plan.candidates.size());
    // A count exactly at the limit still fits one transaction and gets no warning.
    if (count > maximumTransactionItemCount) {
        // Ceiling division: with a limit of, say, 100, 250 candidates give (250 + 99) / 100 = 3
        // transactions.
        const qint64 transactions = (count + maximumTransactionItemCount - 1) / maximumTransactionItemCount;
        plan.warnings.push_back({FormatCleanupWarningKind::largeRunRequiresMultipleTransactions, std::nullopt,
                                 texts().largeRun.arg(count).arg(transactions)});
    }
    return plan;
}

} // namespace quorvane
