/*
 * Applies the product rules that decide shells, protection, quarantine, status and the bundle
 * records a product stands for. A non-empty stored `bundles` list overrides the product's own
 * fields. Without one, a single-format product stands for one record built by singleFormatRecord.
 * applyProductProtection rewrites the status through derivedStatus, while applyFormatProtection
 * changes only flags. Equality, hashing and JSON cover every field, and an absent `bundles` stays
 * distinct from an empty list in all three.
 */
#include "Model/Plugin.h"

#include "Model/Identity.h"
#include "Model/ModelHash.h"
#include "Model/PluginList.h"
#include "Model/SortedKeyWriter.h"
#include "Support/JsonWriter.h"
#include "Support/LocaleText.h"
#include "Support/StableSort.h"

#include <QJsonArray>

#include <algorithm>

namespace quorvane {

namespace {

// Both an absent list and an empty list count as no stored records.
bool hasStoredRecords(const Plugin& plugin) {
    return plugin.bundles && !plugin.bundles->empty();
}

bool isWavesShellByName(const Plugin& plugin) {
    // The manufacturer must match exactly in plain text, while the name only has to contain
    // "shell" case-insensitively.
    return plainEqual(plugin.manufacturer, QStringLiteral("Waves")) &&
           localizedCaseInsensitiveContains(plugin.name, QStringLiteral("shell"));
}

} // namespace

namespace {

bool isQuarantinedStatus(PluginStatus status) {
    return status == PluginStatus::quarantined || status == PluginStatus::partiallyQuarantined;
}

} // namespace

bool isActiveProduct(const Plugin& plugin) {
    // With records, the status is ignored and any active record makes the product active. Without
    // records, every status except the two quarantined ones counts as active.
    return plugin.bundles && !plugin.bundles->empty()
               ? std::any_of(plugin.bundles->begin(), plugin.bundles->end(),
                             [](const PluginBundleRecord& record) { return record.isActive(); })
               : !isQuarantinedStatus(plugin.status);
}

bool isQuarantinedProduct(const Plugin& plugin) {
    // An empty stored list leaves only the status to decide.
    return isQuarantinedStatus(plugin.status) ||
           (plugin.bundles &&
            std::any_of(plugin.bundles->begin(), plugin.bundles->end(),
                        [](const PluginBundleRecord& record) { return record.isQuarantined(); }));
}

bool Plugin::isSharedShell() const {
    return status == PluginStatus::sharedShell || isWavesShellByName(*this);
}

bool Plugin::isMandatoryShell() const {
    return isSharedShell() || status == PluginStatus::hostedByShell;
}

// Example: with three stored records, two protected give 1, all three give 2, and none gives 0. A
// mandatory shell gives 3 before any record is looked at.
int Plugin::protectionLevel() const {
    if (isMandatoryShell())
        return 3;
    // Without stored records only the product flag counts, so the result is 2 or 0, never 1.
    if (!hasStoredRecords(*this))
        return isProtected ? 2 : 0;
    const auto protectedCount =
        std::count_if(bundles->begin(), bundles->end(),
                      [](const PluginBundleRecord& record) { return record.isProtected; });
    if (protectedCount == 0)
        return 0;
    return protectedCount == static_cast<std::ptrdiff_t>(bundles->size()) ? 2 : 1;
}

bool bundleRecordDisplayOrder(const PluginBundleRecord& a, const PluginBundleRecord& b) {
    // Path breaks ties in format. Records equal in both keep their stored order, because the sort
    // is stable.
    const int byFormat = plainCompare(a.format, b.format);
    if (byFormat != 0)
        return byFormat < 0;
    return plainLess(a.path, b.path);
}

std::vector<PluginBundleRecord> Plugin::bundleRecords() const {
    std::vector<PluginBundleRecord> records;
    // Only stored records need room reserved; the synthesised case adds at most one record.
    if (hasStoredRecords(*this))
        records.reserve(bundles->size());
    forEachBundleRecord([&](const PluginBundleRecord& record) { records.push_back(record); });
    stableMergeSort(records, bundleRecordDisplayOrder);
    return records;
}

bool Plugin::materializeBundleRecords() {
    // Any present list, even an empty one, is left as it is.
    if (bundles)
        return false;
    std::vector<PluginBundleRecord> records = bundleRecords();
    // A hostedByShell product, or one without exactly one format, gets no record, so `bundles`
    // stays absent.
    if (records.empty())
        return false;
    bundles = std::move(records);
    return true;
}

qsizetype Plugin::quarantinedRecordCount() const {
    // A hostedByShell product counts zero, even with quarantined stored records, matching
    // forEachBundleRecord.
    if (status == PluginStatus::hostedByShell)
        return 0;
    if (bundles && !bundles->empty())
        return std::ranges::count_if(*bundles, &PluginBundleRecord::isQuarantined);
    return formats.size() == 1 && singleFormatRecordIsQuarantined() ? 1 : 0;
}

PluginBundleRecord Plugin::singleFormatRecord() const {
    PluginBundleRecord record;
    // Takes the first format; `formats` must not be empty.
    record.format = formats.front();
    record.architecture = architecture;
    record.size = size;
    record.path = path;
    record.originalPath = originalPath;
    record.quarantinePath = quarantinePath;
    record.quarantineOperationID = quarantineOperationID;
    record.isProtected = isProtected;
    return record;
}

// The checks run in this order: hostedByShell, shared shell, an "Intel" architecture (legacy),
// then ok.
PluginStatus Plugin::baseStatus() const {
    if (status == PluginStatus::hostedByShell)
        return PluginStatus::hostedByShell;
    if (isSharedShell())
        return PluginStatus::sharedShell;
    if (plainEqual(architecture, QStringLiteral("Intel")))
        return PluginStatus::legacy;
    return PluginStatus::ok;
}

// Quarantine outranks shells and protection. Example: of two records, one quarantined gives
// partiallyQuarantined and both give quarantined. A product with no records skips both checks.
PluginStatus Plugin::derivedStatus() const {
    std::ptrdiff_t recordCount = 0;
    std::ptrdiff_t quarantinedCount = 0;
    forEachBundleRecord([&](const PluginBundleRecord& record) {
        ++recordCount;
        quarantinedCount += record.isQuarantined() ? 1 : 0;
    });
    if (recordCount != 0 && quarantinedCount == recordCount)
        return PluginStatus::quarantined;
    if (quarantinedCount > 0)
        return PluginStatus::partiallyQuarantined;
    if (status == PluginStatus::hostedByShell)
        return PluginStatus::hostedByShell;
    if (isSharedShell())
        return PluginStatus::sharedShell;
    // A shared shell or a hostedByShell product has already returned above. Level 0 falls back to
    // baseStatus().
    switch (protectionLevel()) {
    case 2:
    case 3:
        return PluginStatus::protected_;
    case 1:
        return PluginStatus::partiallyProtected;
    default:
        return baseStatus();
    }
}

void Plugin::applyProductProtection(bool protect) {
    // A single-format product first gets a stored record, so the per-record flag has somewhere to
    // live.
    materializeBundleRecords();
    if (bundles) {
        for (PluginBundleRecord& record : *bundles)
            record.isProtected = protect;
    }
    // The product flag is set even when the product has no records at all.
    isProtected = protect;
    status = derivedStatus();
}

FormatProtectionOutcome Plugin::applyFormatProtection(const PluginBundleSelection& selection, bool protect) {
    // A selection naming another product fails before any other check.
    if (selection.pluginID != id)
        return FormatProtectionOutcome::recordNotFound();
    if (isMandatoryShell())
        return FormatProtectionOutcome::mandatoryShell();
    // Only stored records are searched, so a single-format product gets recordNotFound unless
    // materializeBundleRecords() has already run.
    if (!hasStoredRecords(*this))
        return FormatProtectionOutcome::recordNotFound();
    // Stored order, not display order: with two records of one key only the first is changed.
    const auto match = std::find_if(bundles->begin(), bundles->end(), [&](const PluginBundleRecord& record) {
        return plainEqual(record.id(), selection.bundleID);
    });
    if (match == bundles->end())
        return FormatProtectionOutcome::recordNotFound();
    if (match->isProtected == protect)
        return FormatProtectionOutcome::unchanged(match->format);
    match->isProtected = protect;
    // The product flag ends up true while any record stays protected. Unprotecting one of two
    // protected records leaves it true.
    isProtected = std::any_of(bundles->begin(), bundles->end(),
                              [](const PluginBundleRecord& record) { return record.isProtected; });
    return FormatProtectionOutcome::changed(match->format);
}

// The optionals are compared as a whole, so an absent `bundles` differs from an empty one.
bool Plugin::operator==(const Plugin& other) const {
    return id == other.id && plainEqual(name, other.name) && plainEqual(manufacturer, other.manufacturer) &&
           plainEqual(version, other.version) && modelhash::equal(formats, other.formats) &&
           plainEqual(architecture, other.architecture) && plainEqual(size, other.size) &&
           plainEqual(path, other.path) && status == other.status && isProtected == other.isProtected &&
           modelhash::equal(originalPath, other.originalPath) &&
           modelhash::equal(quarantinePath, other.quarantinePath) &&
           modelhash::equal(quarantineOperationID, other.quarantineOperationID) && bundles == other.bundles;
}

// Hashes the same fields that operator== compares, so equal products hash alike.
size_t qHash(const Plugin& plugin, size_t seed) {
    using namespace modelhash;
    for (const size_t part :
         {of(plugin.id), of(plugin.name), of(plugin.manufacturer), of(plugin.version), of(plugin.formats),
          of(plugin.architecture), of(plugin.size), of(plugin.path), plainHash(rawValue(plugin.status)),
          of(plugin.isProtected), of(plugin.originalPath), of(plugin.quarantinePath),
          of(plugin.quarantineOperationID)})
        seed = combine(seed, part);
    // An absent list folds in a fixed value, while an empty one folds in its size of 0, keeping
    // the two cases apart.
    if (!plugin.bundles)
        return combine(seed, 0x17);
    seed = combine(seed, plugin.bundles->size());
    for (const PluginBundleRecord& record : *plugin.bundles)
        seed = combine(seed, qHash(record));
    return seed;
}

// Goes through forEachBundleRecord, so hostedByShell products add no paths. Paths are keyed by
// pathKey.
std::unordered_set<QString, PlainHash, PlainEqualTo> activeBundlePaths(const PluginList& plugins) {
    std::unordered_set<QString, PlainHash, PlainEqualTo> paths;
    for (const Plugin& plugin : plugins) {
        plugin.forEachBundleRecord([&](const PluginBundleRecord& record) {
            if (record.isActive())
                paths.insert(pathKey(record.path));
        });
    }
    return paths;
}

std::vector<PluginBundleSelection> activeBundleSelections(const std::vector<Plugin>& plugins) {
    // bundleRecords() is used here, so each product's selections come in display order.
    return bundleSelectionsOf(plugins, [](const PluginBundleRecord& record) { return record.isActive(); });
}

std::vector<PluginBundleSelection> quarantinedBundleSelections(const std::vector<Plugin>& plugins) {
    return bundleSelectionsOf(plugins,
                              [](const PluginBundleRecord& record) { return record.isQuarantined(); });
}

QJsonObject toJson(const Plugin& plugin) {
    // Built once and copied for each call.
    static const QJsonObject keys =
        alwaysWrittenKeys({u"architecture", u"formats", u"id", u"isProtected", u"manufacturer", u"name",
                           u"path", u"size", u"status", u"version"});
    QJsonObject object = keys;
    SortedKeyWriter writer(object);
    writer.set(u"architecture", plugin.architecture);
    writer.set(u"formats", QJsonArray::fromStringList(plugin.formats));
    writer.set(u"id", toJson(plugin.id));
    writer.set(u"isProtected", plugin.isProtected);
    writer.set(u"manufacturer", plugin.manufacturer);
    writer.set(u"name", plugin.name);
    writer.set(u"path", plugin.path);
    writer.set(u"size", plugin.size);
    writer.set(u"status", rawValue(plugin.status));
    writer.set(u"version", plugin.version);
    // An absent optional writes no key.
    setOptional(object, QStringLiteral("originalPath"), plugin.originalPath);
    setOptional(object, QStringLiteral("quarantinePath"), plugin.quarantinePath);
    setOptional(object, QStringLiteral("quarantineOperationID"), plugin.quarantineOperationID);
    // An absent list writes no key, while an empty one writes [].
    if (plugin.bundles) {
        QJsonArray bundles;
        for (const PluginBundleRecord& record : *plugin.bundles)
            bundles.append(toJson(record));
        object.insert(QStringLiteral("bundles"), bundles);
    }
    return object;
}

std::expected<Plugin, JsonError> pluginFromJson(const QJsonObject& object, const QString& context) {
    JsonReader reader(object, context);
    Plugin plugin;
    plugin.id = reader.uuid(u"id");
    plugin.name = reader.string(u"name");
    plugin.manufacturer = reader.string(u"manufacturer");
    plugin.version = reader.string(u"version");
    plugin.formats = reader.stringArray(u"formats");
    plugin.architecture = reader.string(u"architecture");
    plugin.size = reader.string(u"size");
    plugin.path = reader.string(u"path");
    plugin.status = reader.enumeration(u"status", pluginStatusTable());
    plugin.isProtected = reader.boolean(u"isProtected");
    plugin.originalPath = reader.optionalString(u"originalPath");
    plugin.quarantinePath = reader.optionalString(u"quarantinePath");
    plugin.quarantineOperationID = reader.optionalString(u"quarantineOperationID");
    plugin.bundles = reader.optionalObjectArray<PluginBundleRecord>(u"bundles", pluginBundleRecordFromJson);
    // Every field is read first and the reader is checked once. On any failure the partly filled
    // plugin is discarded.
    if (!reader.ok())
        return std::unexpected(reader.error());
    return plugin;
}

} // namespace quorvane
