/*
 * Converts the four kinds of privileged request item to JSON objects and back. The three move
 * kinds share one template on each side, writing and reading `sourcePath`, `destinationPath` and
 * `operationID`. The Trash recovery item has its own five-key encoder and decoder.
 * `privilegedItemFromJson` picks the decoder at compile time. It is defined and explicitly
 * instantiated only here, so the header's callers link against these four instantiations.
 */
#include "Shared/PrivilegedRequests.h"

#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"

#include <QJsonArray>

#include <type_traits>

namespace quorvane {

namespace {

// The three move kinds share one item shape but stay distinct types, so an item can never be sent
// with the wrong kind of request.
template <class Item>
QJsonObject moveItemToJson(const Item& item) {
    return QJsonObject{
        {QStringLiteral("sourcePath"), item.sourcePath},
        {QStringLiteral("destinationPath"), item.destinationPath},
        {QStringLiteral("operationID"), item.operationID},
    };
}

template <class Item>
[[nodiscard]] std::expected<Item, JsonError> moveItemFromJson(const QJsonObject& object,
                                                              const QString& context) {
    // All three keys are read before the reader is checked, so the item is returned only when
    // every read succeeded; otherwise the reader's error is returned and the partly filled item is
    // dropped.
    JsonReader reader(object, context);
    Item item;
    item.sourcePath = reader.string(u"sourcePath");
    item.destinationPath = reader.string(u"destinationPath");
    item.operationID = reader.string(u"operationID");
    if (!reader.ok())
        return std::unexpected(reader.error());
    return item;
}

// The recovery item carries a recovery record id, the original bundle filename and a format in
// place of an operation id, so it cannot use the shared move decoder.
std::expected<PrivilegedTrashRestoreItem, JsonError> trashRestoreItemFromJson(const QJsonObject& object,
                                                                              const QString& context) {
    JsonReader reader(object, context);
    PrivilegedTrashRestoreItem item;
    item.sourcePath = reader.string(u"sourcePath");
    item.destinationPath = reader.string(u"destinationPath");
    item.recoveryRecordID = reader.string(u"recoveryRecordID");
    item.originalBundleFilename = reader.string(u"originalBundleFilename");
    item.format = reader.string(u"format");
    if (!reader.ok())
        return std::unexpected(reader.error());
    return item;
}

} // namespace

// All three move kinds produce the same three keys; only the C++ type tells them apart.
QJsonObject toJson(const PrivilegedQuarantineItem& item) {
    return moveItemToJson(item);
}
QJsonObject toJson(const PrivilegedRestoreItem& item) {
    return moveItemToJson(item);
}
QJsonObject toJson(const PrivilegedTrashItem& item) {
    return moveItemToJson(item);
}

QJsonObject toJson(const PrivilegedTrashRestoreItem& item) {
    return QJsonObject{
        {QStringLiteral("sourcePath"), item.sourcePath},
        {QStringLiteral("destinationPath"), item.destinationPath},
        {QStringLiteral("recoveryRecordID"), item.recoveryRecordID},
        {QStringLiteral("originalBundleFilename"), item.originalBundleFilename},
        {QStringLiteral("format"), item.format},
    };
}

// `if constexpr` instantiates only the chosen branch, so `moveItemFromJson` is never compiled for
// the recovery item, which has no `operationID` member.
template <class Item>
std::expected<Item, JsonError> privilegedItemFromJson(const QJsonObject& object, const QString& context) {
    if constexpr (std::is_same_v<Item, PrivilegedTrashRestoreItem>)
        return trashRestoreItemFromJson(object, context);
    else
        return moveItemFromJson<Item>(object, context);
}

// These four explicit instantiations are the only item types for which the header's template
// declaration has a definition to link to.
template std::expected<PrivilegedQuarantineItem, JsonError> privilegedItemFromJson(const QJsonObject&,
                                                                                   const QString&);
template std::expected<PrivilegedRestoreItem, JsonError> privilegedItemFromJson(const QJsonObject&,
                                                                                const QString&);
template std::expected<PrivilegedTrashItem, JsonError> privilegedItemFromJson(const QJsonObject&,
                                                                              const QString&);
template std::expected<PrivilegedTrashRestoreItem, JsonError> privilegedItemFromJson(const QJsonObject&,
                                                                                     const QString&);

} // namespace quorvane
