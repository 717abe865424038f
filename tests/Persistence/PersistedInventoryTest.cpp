/*
 * Checks the JSON decoding and encoding of PersistedInventory through decodePersistedInventory,
 * toJson and encodePersistedInventory. Most documents are built from one minimal plugin object,
 * with keys spliced in as raw text. The tests cover required and optional keys, null handling and
 * exact enumeration spellings. They also cover nested-record failures and their error keys, the
 * optional bundle list, the deterministic layout of an empty encoding, and ordering in a long
 * round trip.
 */
#include "Persistence/PersistedInventory.h"

#include "Support/Uuid.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace quorvane {
namespace {

// Left without its closing brace so that documentWith can append plugin-level keys before closing
// it.
const QByteArray minimalPlugin = R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "Pro-Q 3",
    "manufacturer": "FabFilter", "version": "3.28", "formats": ["VST3"], "architecture": "Universal",
    "size": "39.8 MB", "path": "/Library/Audio/Plug-Ins/VST3/Pro-Q 3.vst3", "status": "OK",
    "isProtected": false)";

// pluginKeys must begin with a comma because it lands right after the last plugin key. extraKeys
// are added as top-level keys after an empty protectedKeys and history, and need no leading comma.
QByteArray documentWith(const QByteArray& extraKeys, const QByteArray& pluginKeys = {}) {
    QByteArray plugin = minimalPlugin + pluginKeys + "}";
    QByteArray document = R"({"plugins": [)" + plugin + R"(], "protectedKeys": [], "history": [])";
    if (!extraKeys.isEmpty())
        document += ", " + extraKeys;
    return document + "}";
}

// Short wrapper so the tests read as document in, expected result out.
[[nodiscard]] std::expected<PersistedInventory, JsonError> decoded(const QByteArray& document) {
    return decodePersistedInventory(document);
}

// plugins, protectedKeys and history are required: a missing key, a null or a wrongly typed value
// each fails. schemaVersion must be a whole number and lastScanDate a number, not text. A
// non-object top level or truncated JSON fails too.
TEST(PersistedInventoryDecoding, RequiredKeysMissingNullOrIllTypedRejectTheDocument) {
    const std::vector<std::pair<const char*, QByteArray>> documents = {
        {"no plugins", R"({"protectedKeys": [], "history": []})"},
        {"no protectedKeys", R"({"plugins": [], "history": []})"},
        {"no history", R"({"plugins": [], "protectedKeys": []})"},
        {"null history", R"({"plugins": [], "protectedKeys": [], "history": null})"},
        {"plugins not an array", R"({"plugins": {}, "protectedKeys": [], "history": []})"},
        {"protectedKeys holding a number", R"({"plugins": [], "protectedKeys": [1], "history": []})"},
        {"schemaVersion as text",
         R"({"schemaVersion": "3", "plugins": [], "protectedKeys": [], "history": []})"},
        {"fractional schemaVersion",
         R"({"schemaVersion": 2.5, "plugins": [], "protectedKeys": [], "history": []})"},
        {"lastScanDate as text",
         R"({"lastScanDate": "2024-01-01", "plugins": [], "protectedKeys": [], "history": []})"},
        {"top level an array", R"([])"},
        {"not JSON", R"({"plugins": [)"},
    };
    for (const auto& [name, document] : documents)
        EXPECT_FALSE(decoded(document).has_value()) << name;
}

// An optional key that is null reads the same as one left out. The unknown futureField key is
// ignored instead of failing the document.
TEST(PersistedInventoryDecoding, OptionalKeysAbsentOrNullReadAsAbsentAndUnknownKeysAreIgnored) {
    const auto absent = decoded(documentWith({}));
    ASSERT_TRUE(absent.has_value()) << absent.error().description().toStdString();
    EXPECT_EQ(absent->schemaVersion, std::nullopt);
    EXPECT_EQ(absent->lastScanDate, std::nullopt);
    EXPECT_EQ(absent->trashedBundles, std::nullopt);
    EXPECT_EQ(absent->pendingPrivilegedTrashRestore, std::nullopt);

    const auto nulls = decoded(documentWith(
        R"("schemaVersion": null, "lastScanDate": null, "inaccessibleLocations": null,
           "lastReconciliation": null, "trashedBundles": null, "formatCleanupRuns": null,
           "permanentQuarantineRules": null, "pendingPrivilegedQuarantine": null,
           "pendingPrivilegedRestore": null, "pendingPrivilegedTrash": null,
           "pendingPrivilegedTrashRestore": null, "futureField": {"anything": [1, 2]})"));
    ASSERT_TRUE(nulls.has_value()) << nulls.error().description().toStdString();
    // Whole-record equality confirms that null and absent produce identical results for every
    // field, not just the four checked above.
    EXPECT_EQ(*nulls, *absent);
}

// The texts of enumerations are compared exactly, with no case folding. The stored spelling can
// differ from the enumerator's name, so each case is pinned here.
TEST(PersistedInventoryDecoding, EnumerationTextsMustMatchExactly) {
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {R"("history": [{"id": "6A1B0C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D", "plugin": "Inventory",
            "kind": "Scan Completed", "detail": "Done.", "time": "9:41 AM"}])",
         true},
        {R"("history": [{"id": "6A1B0C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D", "plugin": "Inventory",
            "kind": "scan completed", "detail": "Done.", "time": "9:41 AM"}])",
         false},
    };
    for (const auto& [history, readable] : cases) {
        // Built by hand rather than with documentWith, because the history entry must replace the
        // empty history array.
        const QByteArray document = R"({"plugins": [], "protectedKeys": [], )" + history + "}";
        EXPECT_EQ(decoded(document).has_value(), readable) << document.constData();
    }

    // "ok" fails where "OK" decodes, so plugin status is case-sensitive.
    EXPECT_FALSE(decoded(documentWith({}).replace("\"OK\"", "\"ok\"")).has_value());
    const QByteArray quarantinedWord = documentWith({}).replace("\"OK\"", "\"Quarantined\"");
    EXPECT_FALSE(decoded(quarantinedWord).has_value());
    const QByteArray readyToRestore = documentWith({}).replace("\"OK\"", "\"Ready to Restore\"");
    // The stored text "Ready to Restore" decodes to PluginStatus::quarantined, while the word
    // "Quarantined" itself is rejected.
    ASSERT_TRUE(decoded(readyToRestore).has_value());
    EXPECT_EQ(decoded(readyToRestore)->plugins.front().status, PluginStatus::quarantined);

    // STATUS is a placeholder that the two checks below replace. The run's status uses lower camel
    // case, so "partiallyCompleted" decodes and "PartiallyCompleted" does not.
    const QByteArray run = R"("formatCleanupRuns": [{"id": "11111111-2222-4333-8444-555555555555",
        "planID": "66666666-7777-4888-9999-AAAAAAAAAAAA", "preset": "auOnly", "createdAt": 740000000.5,
        "status": "STATUS", "selections": [], "childTransactionIDs": []}])";
    EXPECT_TRUE(decoded(documentWith(QByteArray(run).replace("STATUS", "partiallyCompleted"))).has_value());
    EXPECT_FALSE(decoded(documentWith(QByteArray(run).replace("STATUS", "PartiallyCompleted"))).has_value());
}

// A plugin without a "bundles" key keeps bundles as nullopt, while "bundles": [] gives an empty
// vector. Encoding keeps the two apart.
TEST(PersistedInventoryDecoding, EmptyAndAbsentBundlesStayDistinctAndAMissingBundleFlagReadsFalse) {
    const auto absent = decoded(documentWith({}));
    ASSERT_TRUE(absent.has_value());
    EXPECT_EQ(absent->plugins.front().bundles, std::nullopt);

    const auto empty = decoded(documentWith({}, R"(, "bundles": [])"));
    ASSERT_TRUE(empty.has_value());
    ASSERT_TRUE(empty->plugins.front().bundles.has_value());
    EXPECT_TRUE(empty->plugins.front().bundles->empty());

    const auto noFlag =
        decoded(documentWith({}, R"(, "bundles": [{"format": "VST3", "architecture": "Universal",
        "size": "39.8 MB", "path": "/Library/Audio/Plug-Ins/VST3/Pro-Q 3.vst3"}])"));
    ASSERT_TRUE(noFlag.has_value()) << noFlag.error().description().toStdString();
    // A bundle record may leave out isProtected, which then reads as false.
    EXPECT_FALSE(noFlag->plugins.front().bundles->front().isProtected);

    const QJsonObject written = toJson(*noFlag);
    const QJsonObject plugin = written.value(u"plugins").toArray().first().toObject();
    // On writing, the defaulted bundle flag is spelled out as false instead of being left out
    // again.
    EXPECT_EQ(plugin.value(u"bundles").toArray().first().toObject().value(u"isProtected"), QJsonValue(false));
    // Absent bundles are left out of the output, while empty bundles are written as an empty
    // array, so a round trip keeps the difference.
    EXPECT_FALSE(toJson(*absent).value(u"plugins").toArray().first().toObject().contains(u"bundles"));
    EXPECT_EQ(toJson(*empty).value(u"plugins").toArray().first().toObject().value(u"bundles"),
              QJsonValue(QJsonArray()));
}

// Each entry is a nested record that fails to decode. Each failure must reject the whole document
// and carry a non-empty description.
TEST(PersistedInventoryDecoding, ANestedRecordThatDoesNotDecodeRejectsTheDocument) {
    const std::vector<QByteArray> nested = {
        R"("lastReconciliation": {"addedBundles": 1, "missingBundles": 0, "manuallyRestoredBundles": 0})",
        R"("pendingPrivilegedQuarantine": {"transactionID": "11111111-2222-4333-8444-555555555555"})",
        R"("pendingPrivilegedTrash": [])",
        R"("trashedBundles": [{"id": "11111111-2222-4333-8444-555555555555", "pluginName": "X",
            "manufacturer": "Y", "format": "VST3", "originalPath": "/a.vst3", "trashPath": "/b.vst3"}])",
        R"("permanentQuarantineRules": [{"manufacturer": "Waves"}])",
    };
    for (const QByteArray& keys : nested) {
        const auto result = decoded(documentWith(keys));
        ASSERT_FALSE(result.has_value()) << keys.constData();
        EXPECT_FALSE(result.error().description().isEmpty());
    }
    // The error names the nested key, not only its parent.
    const auto reconciliation = decoded(documentWith(nested.front()));
    // The reconciliation record lacks missingCheckWasLimited, and the error key gives the dotted
    // path down to that key.
    EXPECT_EQ(reconciliation.error().key, QStringLiteral("lastReconciliation.missingCheckWasLimited"));
}

TEST(PersistedInventoryDecoding, AMissingBundleRecordKeyOrProductFlagRejectsTheDocument) {
    // A bundle record without "path" rejects the document, unlike a missing bundle isProtected.
    EXPECT_FALSE(decoded(documentWith({}, R"(, "bundles": [{"format": "VST3", "architecture": "Universal",
        "size": "39.8 MB"}])"))
                     .has_value());
    // Renaming the key leaves the plugin with no isProtected at all. At product level the flag is
    // required, though it is optional on bundles.
    const QByteArray withoutFlag = documentWith({}).replace("\"isProtected\"", "\"isProtectedLater\"");
    EXPECT_FALSE(decoded(withoutFlag).has_value());
}

TEST(PersistedInventoryEncoding, AllOptionalFieldsAbsentWritesOnlyTheThreeRequiredKeys) {
    // An empty inventory writes only its three required arrays, with keys in alphabetical order
    // and four-space indentation. Empty arrays are split over two lines and the text ends with a
    // newline.
    const QByteArray bytes = encodePersistedInventory(PersistedInventory{});
    EXPECT_EQ(bytes, QByteArray("{\n"
                                "    \"history\": [\n"
                                "    ],\n"
                                "    \"plugins\": [\n"
                                "    ],\n"
                                "    \"protectedKeys\": [\n"
                                "    ]\n"
                                "}\n"));
}

// Long arrays are encoded on several threads: every record keeps its place.
TEST(PersistedInventoryEncoding, ALongInventoryReadsBackInItsOrder) {
    // Each plugin is a copy of the decoded minimal plugin with a fresh id and a numbered name, so
    // order can be checked by id.
    std::vector<Plugin> plugins;
    PersistedInventory state;
    // 3000 records give long enough arrays to exercise the multi-threaded encoding.
    for (int index = 0; index < 3000; ++index) {
        Plugin plugin = decoded(documentWith({})).value().plugins.front();
        plugin.id = makeUuid();
        plugin.name = QStringLiteral("Product %1").arg(index);
        plugins.push_back(plugin);
        HistoryItem line;
        line.id = makeUuid();
        line.plugin = plugin.name;
        line.detail = QStringLiteral("Moved to quarantine");
        // History time is free text, so "09:41" is stored as written.
        line.time = QStringLiteral("09:41");
        state.history.push_back(line);
    }
    state.plugins = PluginList(plugins);
    const auto back = decoded(encodePersistedInventory(state));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->plugins.size(), state.plugins.size());
    // Ids are compared one by one so a failure reports the first index that moved.
    for (std::size_t index = 0; index < plugins.size(); ++index)
        EXPECT_EQ(back->plugins[index].id, plugins[index].id) << index;
    // History is compared whole, which also checks that its order is kept.
    EXPECT_EQ(back->history, state.history);
}

} // namespace
} // namespace quorvane
