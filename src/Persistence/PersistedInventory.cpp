/*
 * Converts the saved inventory state to and from JSON and compares two states field by field.
 * toJson builds one object: the plugin list, protected keys and history are always written, and
 * every optional field is written only when set, so an unset value leaves no key. Long record
 * arrays are encoded across helper threads by arrayOf and read back through the reader's parallel
 * array calls. persistedInventoryFromJson reads every field through one JsonReader and checks its
 * status once at the end. The encode and decode functions wrap these two with pretty-printed
 * output and document parsing.
 */
#include "Persistence/PersistedInventory.h"

#include "Model/ModelHash.h"
#include "Support/JsonWriter.h"
#include "Support/ParallelFor.h"

#include <QJsonArray>

namespace quorvane {

namespace {

// A long array's records are encoded on several threads; the array keeps their order.
template <class Values>
QJsonArray arrayOf(const Values& values) {
    // One slot per value, sized up front, so each parallel call writes only its own index and no
    // slot moves while others are being filled.
    std::vector<QJsonObject> objects(values.size());
    // helperThreadsFor decides from the count and jsonRecordsPerThread how many helpers share the
    // work.
    forEachIndexInParallel(values.size(), helperThreadsFor(values.size(), jsonRecordsPerThread),
                           [&](std::size_t index) { objects[index] = toJson(values[index]); });
    // Appended in index order after all encoding has finished, so the array's order matches the
    // input whatever order the threads ran in.
    QJsonArray array;
    for (QJsonObject& object : objects)
        array.append(std::move(object));
    return array;
}

template <class T>
void setOptionalArray(QJsonObject& object, const QString& key, const std::optional<std::vector<T>>& values) {
    // An unset array leaves no key at all; a set but empty one is still written as an empty array.
    if (values)
        object.insert(key, arrayOf(*values));
}

template <class T>
void setOptionalRecord(QJsonObject& object, const QString& key, const std::optional<T>& value) {
    // An unset record adds no key, so reading the object back leaves that field unset too.
    if (value)
        object.insert(key, toJson(*value));
}

// Two unset lists are equal, an unset and a set one never are, and two set lists compare through
// modelhash::equal. Example: nullopt and an empty list differ.
bool equalOptionalLists(const std::optional<QStringList>& a, const std::optional<QStringList>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || modelhash::equal(*a, *b);
}

} // namespace

bool PersistedInventory::operator==(const PersistedInventory& other) const {
    // protectedKeys go through modelhash::equal and inaccessibleLocations through
    // equalOptionalLists; every other field uses its own ==.
    return schemaVersion == other.schemaVersion && plugins == other.plugins &&
           lastScanDate == other.lastScanDate && modelhash::equal(protectedKeys, other.protectedKeys) &&
           history == other.history &&
           equalOptionalLists(inaccessibleLocations, other.inaccessibleLocations) &&
           lastReconciliation == other.lastReconciliation && trashedBundles == other.trashedBundles &&
           formatCleanupRuns == other.formatCleanupRuns &&
           permanentQuarantineRules == other.permanentQuarantineRules &&
           pendingPrivilegedQuarantine == other.pendingPrivilegedQuarantine &&
           pendingPrivilegedRestore == other.pendingPrivilegedRestore &&
           pendingPrivilegedTrash == other.pendingPrivilegedTrash &&
           pendingPrivilegedTrashRestore == other.pendingPrivilegedTrashRestore;
}

QJsonObject toJson(const PersistedInventory& state) {
    QJsonObject object;
    setOptional(object, QStringLiteral("schemaVersion"), state.schemaVersion);
    // plugins, protectedKeys and history are written even when empty, unlike the optional fields
    // below.
    object.insert(QStringLiteral("plugins"), arrayOf(state.plugins));
    setOptional(object, QStringLiteral("lastScanDate"), state.lastScanDate);
    object.insert(QStringLiteral("protectedKeys"), QJsonArray::fromStringList(state.protectedKeys));
    object.insert(QStringLiteral("history"), arrayOf(state.history));
    // Written only when set; an empty list is still written, so it reads back as set.
    if (state.inaccessibleLocations)
        object.insert(QStringLiteral("inaccessibleLocations"),
                      QJsonArray::fromStringList(*state.inaccessibleLocations));
    setOptionalRecord(object, QStringLiteral("lastReconciliation"), state.lastReconciliation);
    setOptionalArray(object, QStringLiteral("trashedBundles"), state.trashedBundles);
    setOptionalArray(object, QStringLiteral("formatCleanupRuns"), state.formatCleanupRuns);
    setOptionalArray(object, QStringLiteral("permanentQuarantineRules"), state.permanentQuarantineRules);
    setOptionalRecord(object, QStringLiteral("pendingPrivilegedQuarantine"),
                      state.pendingPrivilegedQuarantine);
    setOptionalRecord(object, QStringLiteral("pendingPrivilegedRestore"), state.pendingPrivilegedRestore);
    setOptionalRecord(object, QStringLiteral("pendingPrivilegedTrash"), state.pendingPrivilegedTrash);
    setOptionalRecord(object, QStringLiteral("pendingPrivilegedTrashRestore"),
                      state.pendingPrivilegedTrashRestore);
    return object;
}

std::expected<PersistedInventory, JsonError> persistedInventoryFromJson(const QJsonObject& object,
                                                                        const QString& context) {
    // Every field is asked for through this one reader, including the fields after a failed one,
    // and the outcome is judged only once at the end.
    JsonReader reader(object, context);
    PersistedInventory state;
    state.schemaVersion = reader.optionalInteger(u"schemaVersion");
    state.plugins = reader.objectArrayInParallel<Plugin>(u"plugins", pluginFromJson);
    state.lastScanDate = reader.optionalTimestamp(u"lastScanDate");
    state.protectedKeys = reader.stringArray(u"protectedKeys");
    state.history = reader.objectArrayInParallel<HistoryItem>(u"history", historyItemFromJson);
    state.inaccessibleLocations = reader.optionalStringArray(u"inaccessibleLocations");
    state.lastReconciliation = reader.optionalDecodedObject<ScanReconciliationSummary>(
        u"lastReconciliation", scanReconciliationSummaryFromJson);
    state.trashedBundles =
        reader.optionalObjectArray<TrashedBundleRecord>(u"trashedBundles", trashedBundleRecordFromJson);
    state.formatCleanupRuns = reader.optionalObjectArray<FormatCleanupRunRecord>(
        u"formatCleanupRuns", formatCleanupRunRecordFromJson);
    state.permanentQuarantineRules = reader.optionalObjectArray<PermanentQuarantineRule>(
        u"permanentQuarantineRules", permanentQuarantineRuleFromJson);
    state.pendingPrivilegedQuarantine = reader.optionalDecodedObject<PrivilegedQuarantineRequest>(
        u"pendingPrivilegedQuarantine", privilegedRequestFromJson<PrivilegedKind::quarantine>);
    state.pendingPrivilegedRestore = reader.optionalDecodedObject<PrivilegedRestoreRequest>(
        u"pendingPrivilegedRestore", privilegedRequestFromJson<PrivilegedKind::restore>);
    state.pendingPrivilegedTrash = reader.optionalDecodedObject<PrivilegedTrashRequest>(
        u"pendingPrivilegedTrash", privilegedRequestFromJson<PrivilegedKind::trash>);
    state.pendingPrivilegedTrashRestore = reader.optionalDecodedObject<PrivilegedTrashRestoreRequest>(
        u"pendingPrivilegedTrashRestore", privilegedRequestFromJson<PrivilegedKind::trashRecovery>);
    // Any failure among the reads above discards the partly filled state and returns the reader's
    // error instead.
    if (!reader.ok())
        return std::unexpected(reader.error());
    return state;
}

QByteArray encodePersistedInventory(const PersistedInventory& state) {
    // Pretty-printed; the size of this output is what writeStateFile measures against the limit.
    return prettyJson(toJson(state));
}

std::expected<PersistedInventory, JsonError> decodePersistedInventory(const QByteArray& data) {
    return decodeJsonDocument<PersistedInventory>(data, persistedInventoryFromJson);
}

} // namespace quorvane
