/*
 * Checks the JSON wire form of privileged requests. `encode` and `toJson` write a request, and
 * `decodePrivilegedRequest` or `privilegedRequestFromJson`, chosen by a `PrivilegedKind` template
 * argument, read it back into the same struct. The tests cover round trips of the four kinds named
 * here and show that unknown keys and an empty item list still decode. They also check the error
 * key reported for each missing field and that wrongly typed or malformed documents are rejected.
 * Two builders supply the shared fixtures: a two-item quarantine with non-ASCII names and a
 * one-item Trash recovery.
 */
#include "Shared/PrivilegedRequests.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "Support/Fixtures/FixtureQtPrinters.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Every fixture uses this as its transaction identifier, so equality checks compare like with
// like.
const QString kTransaction = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
// Serves both as each item's operation identifier and as the folder name inside the quarantine
// path, so each destination lies under the folder of its own operation.
const QString kOperation = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");

// The second item carries accented letters and curly quotes, so a round trip must keep non-ASCII
// path text byte for byte. Both items share one operation.
PrivilegedQuarantineRequest quarantineRequest() {
    return {kTransaction,
            {{"/Library/Audio/Plug-Ins/VST3/Synth.vst3",
              "/Library/Application Support/Quorvane/Quarantine/" + kOperation + "/Synth.vst3", kOperation},
             {"/Library/Audio/Plug-Ins/Components/Ünïcode “Synth”.component",
              "/Library/Application Support/Quorvane/Quarantine/" + kOperation + "/Ünïcode “Synth”.component",
              kOperation}}};
}

// The Trash file name differs from the bundle name at the destination. The record identifier,
// original file name and format are the three fields only a recovery item has.
PrivilegedTrashRestoreRequest trashRestoreRequest() {
    return {kTransaction,
            {{"/home/ada/.local/share/Trash/files/Synth 2.vst3", "/Library/Audio/Plug-Ins/VST3/Synth.vst3",
              "A1B2C3D4-0000-4000-8000-000000000001", "Synth.vst3", "VST3"}}};
}

// Empty strings are still written rather than dropped. The expected bytes have no whitespace and
// list keys alphabetically, which is what makes an exact byte comparison possible.
TEST(PrivilegedRequests, EncodeWritesEveryKeyCompactly) {
    const PrivilegedTrashRequest request{"id", {{"", "", ""}}};
    EXPECT_EQ(
        encode(request),
        QByteArray(
            R"({"items":[{"destinationPath":"","operationID":"","sourcePath":""}],"transactionID":"id"})"));
    // A recovery item adds three keys, and the order stays alphabetical: destinationPath, format,
    // originalBundleFilename, recoveryRecordID, sourcePath.
    const PrivilegedTrashRestoreRequest restore{"id", {{"s", "d", "r", "n", "AU"}}};
    EXPECT_EQ(encode(restore),
              QByteArray(R"({"items":[{"destinationPath":"d","format":"AU","originalBundleFilename":"n",)"
                         R"("recoveryRecordID":"r","sourcePath":"s"}],"transactionID":"id"})"));
}

// Each kind must decode from its own encoding to an equal value. The quarantine is also checked
// through the QJsonObject path, which skips the bytes.
TEST(PrivilegedRequests, RoundTripEveryKind) {
    const PrivilegedQuarantineRequest quarantine = quarantineRequest();
    EXPECT_EQ(decodePrivilegedRequest<PrivilegedKind::quarantine>(encode(quarantine)), quarantine);
    EXPECT_EQ(privilegedRequestFromJson<PrivilegedKind::quarantine>(toJson(quarantine)), quarantine);

    // Reverses the first quarantine item: its quarantine destination becomes the source and its
    // plug-in path becomes the destination.
    const PrivilegedRestoreRequest restore{
        kTransaction, {{quarantine.items[0].destinationPath, quarantine.items[0].sourcePath, kOperation}}};
    EXPECT_EQ(decodePrivilegedRequest<PrivilegedKind::restore>(encode(restore)), restore);

    // Moves the second, non-ASCII quarantined bundle onward into a Trash path.
    const PrivilegedTrashRequest trash{kTransaction,
                                       {{quarantine.items[1].destinationPath,
                                         "/home/ada/.local/share/Trash/files/x.component", kOperation}}};
    EXPECT_EQ(decodePrivilegedRequest<PrivilegedKind::trash>(encode(trash)), trash);

    const PrivilegedTrashRestoreRequest trashRestore = trashRestoreRequest();
    EXPECT_EQ(decodePrivilegedRequest<PrivilegedKind::trashRecovery>(encode(trashRestore)), trashRestore);
}

// Decoding ignores keys it does not know, both at the top level and inside an item, and yields the
// request as if they were absent.
TEST(PrivilegedRequests, EmptyItemsAndUnknownKeysDecode) {
    QJsonObject object = toJson(quarantineRequest());
    object.insert("futureField", 12);
    QJsonArray items = object.value("items").toArray();
    QJsonObject first = items.at(0).toObject();
    first.insert("note", "ignored");
    items.replace(0, first);
    object.insert("items", items);
    EXPECT_EQ(privilegedRequestFromJson<PrivilegedKind::quarantine>(object), quarantineRequest());

    // An empty items array is accepted at this layer, so any limit on item count is enforced
    // somewhere other than the decoder.
    const auto empty =
        decodePrivilegedRequest<PrivilegedKind::restore>(R"({"transactionID":"abc","items":[]})");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, (PrivilegedRestoreRequest{"abc", {}}));
}

TEST(PrivilegedRequests, EveryKeyIsRequired) {
    // Removing either top-level key must fail, and the error must name exactly the removed key.
    for (const QString key : {"transactionID", "items"}) {
        QJsonObject object = toJson(quarantineRequest());
        object.remove(key);
        const auto decoded = privilegedRequestFromJson<PrivilegedKind::quarantine>(object);
        ASSERT_FALSE(decoded.has_value()) << key.toStdString();
        EXPECT_EQ(decoded.error().key, key);
    }
    // A field missing from the second item gives an error key with that item's index, e.g.
    // "items[1].operationID". Trash and restore share these three item fields, so they must reject
    // the same object.
    for (const QString key : {"sourcePath", "destinationPath", "operationID"}) {
        QJsonObject object = toJson(quarantineRequest());
        QJsonArray items = object.value("items").toArray();
        QJsonObject second = items.at(1).toObject();
        second.remove(key);
        items.replace(1, second);
        object.insert("items", items);
        const auto decoded = privilegedRequestFromJson<PrivilegedKind::quarantine>(object);
        ASSERT_FALSE(decoded.has_value()) << key.toStdString();
        EXPECT_EQ(decoded.error().key, "items[1]." + key);
        EXPECT_FALSE(privilegedRequestFromJson<PrivilegedKind::trash>(object).has_value());
        EXPECT_FALSE(privilegedRequestFromJson<PrivilegedKind::restore>(object).has_value());
    }
    // Calls the item decoder directly. The caller supplies the "items[0]" prefix, and the decoder
    // joins it to the field name with a dot.
    for (const QString key :
         {"sourcePath", "destinationPath", "recoveryRecordID", "originalBundleFilename", "format"}) {
        QJsonObject item = toJson(trashRestoreRequest().items[0]);
        item.remove(key);
        const auto decoded = privilegedItemFromJson<PrivilegedTrashRestoreItem>(item, "items[0]");
        ASSERT_FALSE(decoded.has_value()) << key.toStdString();
        EXPECT_EQ(decoded.error().key, "items[0]." + key);
    }
    // A quarantine-shaped item is not a recovery item.
    const auto wrongShape =
        decodePrivilegedRequest<PrivilegedKind::trashRecovery>(encode(quarantineRequest()));
    EXPECT_FALSE(wrongShape.has_value());
}

// Every document in the list must be refused by both the quarantine and the Trash decoder.
TEST(PrivilegedRequests, WrongTypesFail) {
    // Covers wrong scalar types, null in place of a string or array, a non-object item, a
    // top-level array or string, empty input and non-JSON text. The valid object followed by
    // "trailing" is one entry, because adjacent literals join, so trailing bytes after a good
    // document must fail.
    const QList<QByteArray> documents{
        R"({"transactionID":12,"items":[]})",
        R"({"transactionID":null,"items":[]})",
        R"({"transactionID":"x","items":{}})",
        R"({"transactionID":"x","items":null})",
        R"({"transactionID":"x","items":["a"]})",
        R"({"transactionID":"x","items":[{"sourcePath":1,"destinationPath":"d","operationID":"o"}]})",
        R"({"transactionID":"x","items":[{"sourcePath":"s","destinationPath":true,"operationID":"o"}]})",
        R"({"transactionID":"x","items":[{"sourcePath":"s","destinationPath":"d","operationID":["o"]}]})",
        R"({"transactionID":"x","items":[{"sourcePath":"s","destinationPath":"d","operationID":null}]})",
        R"([{"transactionID":"x","items":[]}])",
        R"("text")",
        R"({"transactionID":"x","items":[]})"
        "trailing",
        "",
        "not json",
    };
    // The decoded document is streamed into each failure message so a failing entry can be
    // identified.
    for (const QByteArray& document : documents) {
        EXPECT_FALSE(decodePrivilegedRequest<PrivilegedKind::quarantine>(document).has_value())
            << document.toStdString();
        EXPECT_FALSE(decodePrivilegedRequest<PrivilegedKind::trash>(document).has_value())
            << document.toStdString();
    }
    // A recovery item whose format is a number is refused, so format is read strictly as a string.
    EXPECT_FALSE(decodePrivilegedRequest<PrivilegedKind::trashRecovery>(
                     R"({"transactionID":"x","items":[{"sourcePath":"s","destinationPath":"d",)"
                     R"("recoveryRecordID":"r","originalBundleFilename":"n","format":3}]})")
                     .has_value());
}

} // namespace
} // namespace quorvane
