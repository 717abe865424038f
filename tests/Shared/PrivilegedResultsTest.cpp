/*
 * Checks the JSON replies of the four privileged kinds and the helper protocol constants. Each
 * result holds a transaction identifier, two flags, a path list and a message. The path list's key
 * depends on the kind: moved, trashed or restored destination paths, with restore and Trash
 * recovery sharing the last. Encoding writes all five keys even for a failure, and decoding
 * requires each one with its JSON type. Fallback replies are fixed byte documents that still
 * decode like any other reply.
 */
#include "Shared/PrivilegedResults.h"
#include "Shared/QuorvaneHelperProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "Support/Fixtures/FixtureQtPrinters.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

const QString kTransaction = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

// The aggregate order is transaction, succeeded, rollbackComplete, paths, message. So
// `{kTransaction, false, true, {}, ...}` encodes as succeeded false and rollbackComplete true,
// with an empty array still present.
TEST(PrivilegedResults, FailedResultStillWritesAllFiveKeys) {
    const PrivilegedQuarantineResult failed{kTransaction, false, true, {}, "Nothing moved."};
    EXPECT_EQ(encode(failed), QByteArray(R"({"message":"Nothing moved.","movedDestinationPaths":[],)"
                                         R"("rollbackComplete":true,"succeeded":false,)"
                                         R"("transactionID":"0F8FAD5B-D9CB-469F-A165-70867728950E"})"));
    // QJsonObject::keys returns keys sorted, so these lists show which paths key each kind writes,
    // even for a default-constructed result.
    EXPECT_EQ(toJson(PrivilegedTrashResult{}).keys(),
              QStringList(
                  {"message", "rollbackComplete", "succeeded", "transactionID", "trashedDestinationPaths"}));
    EXPECT_EQ(toJson(PrivilegedRestoreResult{}).keys(),
              QStringList(
                  {"message", "restoredDestinationPaths", "rollbackComplete", "succeeded", "transactionID"}));
}

TEST(PrivilegedResults, RoundTripEveryKind) {
    const QStringList paths{"/Library/Audio/Plug-Ins/VST3/Synth.vst3", "/Library/Audio/Plug-Ins/VST/Ä b.vst"};
    // The second path mixes a space and an accented letter, so path text must survive the round
    // trip unchanged.
    const PrivilegedQuarantineResult quarantine{kTransaction, true, true, paths, "Done."};
    EXPECT_EQ(decodePrivilegedResult<PrivilegedKind::quarantine>(encode(quarantine)), quarantine);
    // A message containing " | " and two false flags is carried verbatim.
    const PrivilegedRestoreResult restore{kTransaction, false, false, {}, "Rollback: a | b"};
    EXPECT_EQ(decodePrivilegedResult<PrivilegedKind::restore>(encode(restore)), restore);
    const PrivilegedTrashResult trash{kTransaction, true, true, paths, "Moved."};
    EXPECT_EQ(decodePrivilegedResult<PrivilegedKind::trash>(encode(trash)), trash);
    // The transaction identifier "invalid" round trips, so result decoding does not validate
    // identifier format.
    const PrivilegedTrashRestoreResult trashRestore{"invalid", false, true, {}, "Unreadable."};
    EXPECT_EQ(privilegedResultFromJson<PrivilegedKind::trashRecovery>(toJson(trashRestore)), trashRestore);
}

// A Trash-recovery result is written under the restored-paths key, so the restore decoder accepts
// it. The quarantine and Trash decoders find their own key missing and refuse it.
TEST(PrivilegedResults, RestoreAndTrashRecoveryShareTheirPathsKey) {
    const PrivilegedTrashRestoreResult recovered{kTransaction, true, true, {"/a/b.clap"}, "Back."};
    const auto asRestore = decodePrivilegedResult<PrivilegedKind::restore>(encode(recovered));
    ASSERT_TRUE(asRestore.has_value());
    EXPECT_EQ(asRestore->destinationPaths, recovered.destinationPaths);
    EXPECT_FALSE(decodePrivilegedResult<PrivilegedKind::quarantine>(encode(recovered)).has_value());
    EXPECT_FALSE(decodePrivilegedResult<PrivilegedKind::trash>(encode(recovered)).has_value());
}

TEST(PrivilegedResults, EveryKeyIsRequiredWithItsType) {
    const QJsonObject complete = toJson(PrivilegedTrashResult{kTransaction, true, true, {"/x.vst3"}, "m"});
    // Removes each of the five keys in turn from a complete result, and the error must name the
    // removed key.
    for (const QString& key : complete.keys()) {
        QJsonObject missing = complete;
        missing.remove(key);
        const auto decoded = privilegedResultFromJson<PrivilegedKind::trash>(missing);
        ASSERT_FALSE(decoded.has_value()) << key.toStdString();
        EXPECT_EQ(decoded.error().key, key);
    }
    // There is no coercion: a string or number in place of a boolean fails, and a path array is
    // refused whole when one element is not a string.
    const std::vector<std::pair<QString, QJsonValue>> wrongTypes{
        {"transactionID", 1},
        {"succeeded", "true"},
        {"succeeded", 1},
        {"rollbackComplete", QJsonValue::Null},
        {"trashedDestinationPaths", "/x.vst3"},
        {"trashedDestinationPaths", QJsonArray{"/x.vst3", 2}},
        {"message", QJsonArray{}},
    };
    for (const auto& [key, value] : wrongTypes) {
        QJsonObject object = complete;
        object.insert(key, value);
        const auto decoded = privilegedResultFromJson<PrivilegedKind::trash>(object);
        EXPECT_FALSE(decoded.has_value()) << key.toStdString();
    }
    // A top-level array and a truncated object are both refused rather than read as empty results.
    EXPECT_FALSE(decodePrivilegedResult<PrivilegedKind::trash>("[]").has_value());
    EXPECT_FALSE(decodePrivilegedResult<PrivilegedKind::trash>("{").has_value());
}

TEST(PrivilegedResults, FallbackRepliesAreFixedDocuments) {
    // Unlike `encode`, these bytes are not in alphabetical key order: transactionID, succeeded,
    // rollbackComplete, paths, message. So they are fixed literals, not the output of encoding a
    // result.
    EXPECT_EQ(
        privilegedFallbackReply<PrivilegedKind::quarantine>(),
        QByteArray(R"({"transactionID":"invalid","succeeded":false,"rollbackComplete":false,)"
                   R"("movedDestinationPaths":[],"message":"The helper could not encode its response."})"));
    EXPECT_EQ(
        privilegedFallbackReply<PrivilegedKind::trash>(),
        QByteArray(R"({"transactionID":"invalid","succeeded":false,"rollbackComplete":false,)"
                   R"("trashedDestinationPaths":[],"message":"The helper could not encode its response."})"));
    EXPECT_EQ(privilegedFallbackReply<PrivilegedKind::restore>(),
              QByteArray(
                  R"({"transactionID":"invalid","succeeded":false,"rollbackComplete":false,)"
                  R"("restoredDestinationPaths":[],"message":"The helper could not encode its response."})"));
    // Trash recovery shares the restored-paths key, so its fallback is byte-identical to the
    // restore fallback.
    EXPECT_EQ(privilegedFallbackReply<PrivilegedKind::trashRecovery>(),
              privilegedFallbackReply<PrivilegedKind::restore>());

    // The application reads them like any other reply.
    EXPECT_EQ(decodePrivilegedResult<PrivilegedKind::quarantine>(
                  privilegedFallbackReply<PrivilegedKind::quarantine>()),
              (PrivilegedQuarantineResult{
                  "invalid", false, false, {}, "The helper could not encode its response."}));
    // `invalidTransactionID()` and `fallbackReplyMessage()` must yield the same values as the
    // literals spelled out above.
    EXPECT_EQ(
        decodePrivilegedResult<PrivilegedKind::trashRecovery>(
            privilegedFallbackReply<PrivilegedKind::trashRecovery>()),
        (PrivilegedTrashRestoreResult{invalidTransactionID(), false, false, {}, fallbackReplyMessage()}));
}

TEST(QuorvaneHelperProtocol, NamesAndLimits) {
    EXPECT_EQ(helperServiceName(), "com.orsolind.Quorvane.helper");
    EXPECT_EQ(helperName(), "QuorvaneHelper");
    EXPECT_EQ(helperBuild(), "40");
    // The item-count bounds are inclusive. The journal policy tests accept exactly 256 items and
    // refuse 257.
    EXPECT_EQ(minimumTransactionItemCount, 1);
    EXPECT_EQ(maximumTransactionItemCount, 256);
}

} // namespace
} // namespace quorvane
