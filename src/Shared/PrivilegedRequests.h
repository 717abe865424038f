#pragma once

#include "Shared/PrivilegedKinds.h"
#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <vector>

namespace quorvane {

// The request documents of the helper protocol. The application also keeps each request, unchanged,
// as the pending journal of its transaction in the state file, so these are a stored format too.
//
// Encoding writes every key, always, even for empty values. Decoding requires every key with its
// exact JSON type and ignores keys it does not know; nothing has a default.

// Quarantine: from an approved system plug-in folder into <quarantine root>/<operationID>/<name>.
struct PrivilegedQuarantineItem {
    QString sourcePath;
    QString destinationPath;
    QString operationID;

    bool operator==(const PrivilegedQuarantineItem&) const = default;
};

// Restore: from its quarantine operation folder back to its original approved folder.
struct PrivilegedRestoreItem {
    QString sourcePath;
    QString destinationPath;
    QString operationID;

    bool operator==(const PrivilegedRestoreItem&) const = default;
};

// Trash move: from its quarantine operation folder to the top level of the console user's Trash.
struct PrivilegedTrashItem {
    QString sourcePath;
    QString destinationPath;
    QString operationID;

    bool operator==(const PrivilegedTrashItem&) const = default;
};

// Trash recovery: from the top level of the console user's Trash back to its original folder.
struct PrivilegedTrashRestoreItem {
    QString sourcePath;
    QString destinationPath;
    QString recoveryRecordID;
    QString originalBundleFilename;
    QString format;

    bool operator==(const PrivilegedTrashRestoreItem&) const = default;
};

// One request per kind: `transactionID` is UUID text (the application writes upper case; the helper
// accepts either); `items` are in the order in which they are to be moved.
template <PrivilegedKind kind>
struct PrivilegedRequest {
    using Item = typename PrivilegedKindDescription<kind>::Item;

    QString transactionID;
    std::vector<Item> items;

    bool operator==(const PrivilegedRequest&) const = default;
};

// Each kind's item as JSON and back; made for the four item types in PrivilegedRequests.cpp.
QJsonObject toJson(const PrivilegedQuarantineItem& item);
QJsonObject toJson(const PrivilegedRestoreItem& item);
QJsonObject toJson(const PrivilegedTrashItem& item);
QJsonObject toJson(const PrivilegedTrashRestoreItem& item);
template <class Item>
[[nodiscard]] std::expected<Item, JsonError> privilegedItemFromJson(const QJsonObject& object,
                                                                    const QString& context = {});

template <PrivilegedKind kind>
QJsonObject toJson(const PrivilegedRequest<kind>& request) {
    QJsonArray items;
    for (const auto& item : request.items)
        items.append(toJson(item));
    return QJsonObject{
        {QStringLiteral("transactionID"), request.transactionID},
        {QStringLiteral("items"), items},
    };
}

template <PrivilegedKind kind>
[[nodiscard]] std::expected<PrivilegedRequest<kind>, JsonError>
privilegedRequestFromJson(const QJsonObject& object, const QString& context = {}) {
    using Item = typename PrivilegedRequest<kind>::Item;
    JsonReader reader(object, context);
    PrivilegedRequest<kind> request;
    request.transactionID = reader.string(u"transactionID");
    request.items = reader.objectArray<Item>(u"items", privilegedItemFromJson<Item>);
    if (!reader.ok())
        return std::unexpected(reader.error());
    return request;
}

// The bytes that cross the connection: one compact JSON document.
template <PrivilegedKind kind>
QByteArray encode(const PrivilegedRequest<kind>& request) {
    return compactJson(toJson(request));
}

// Fails when the data is not JSON, its top level is not an object, or a record does not decode.
// Requests come from another process: a key given twice is refused, never resolved either way.
template <PrivilegedKind kind>
[[nodiscard]] std::expected<PrivilegedRequest<kind>, JsonError>
decodePrivilegedRequest(const QByteArray& data) {
    return decodeJsonDocument<PrivilegedRequest<kind>>(data, privilegedRequestFromJson<kind>);
}

} // namespace quorvane
