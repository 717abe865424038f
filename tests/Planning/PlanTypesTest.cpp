/*
 * Exercises the planning value types against their JSON forms, equality and sort orders.
 * Enumeration text tables parse only exact spellings, and plans, cleanup plans, run records and
 * revision tokens are expected to round-trip through toJson and the matching fromJson functions.
 * Those parsers reject missing required keys and malformed values, while optional keys are left
 * out when empty. Values whose texts differ only in encoding must compare and hash alike in both
 * Qt and standard containers. The planning orders must sort selections, products and records as
 * pinned here, and the place walk must report the same indexes and places as the planner's record
 * walk.
 */
#include "PlanningFixture.h"

#include "Planning/BundleActionPlan.h"
#include "Planning/BundleActionPlanner.h"
#include "Planning/FormatCleanupPlan.h"
#include "Planning/FormatCleanupPlanner.h"
#include "Planning/FormatCleanupRunRecord.h"
#include "Planning/PlanningOrders.h"
#include "Planning/RecordPlaces.h"
#include "Support/JsonWriter.h"
#include "Support/LocaleText.h"
#include "Support/StableSort.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <unordered_set>

namespace quorvane {
namespace {

// A malformed literal gives a null document, and its object() is then empty, so a typo in a test's
// JSON shows up as a failed parse rather than a crash.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The dereference relies on parseUuid accepting this literal. The bundle key joins a format and a
// path with a bar, as every other key in this file does.
const PluginBundleSelection selectionA{*parseUuid("00000000-0000-0000-0000-0000000000AA"), "VST3|/a.vst3"};

// Parsing is case-sensitive: only the exact camel-case spelling maps back to its value, and any
// other capitalization yields nullopt.
TEST(PlanTypesTest, EnumerationTextsAreExact) {
    EXPECT_EQ(bundleActionKindTexts().parse("quarantine"), BundleActionKind::quarantine);
    EXPECT_EQ(bundleActionKindTexts().parse("Quarantine"), std::nullopt);
    EXPECT_EQ(bundleActionBlockingReasonTexts().parse("tooManyItems"),
              BundleActionBlockingReason::tooManyItems);
    EXPECT_EQ(bundleActionBlockingReasonTexts().parse("toomanyitems"), std::nullopt);
    EXPECT_EQ(formatCleanupRunStatusTexts().parse("partiallyCompleted"),
              FormatCleanupRunStatus::partiallyCompleted);
    EXPECT_EQ(formatCleanupRunStatusTexts().parse("PartiallyCompleted"), std::nullopt);
    // The entry counts pin the table sizes: 10 blocking reasons and 7 exclusion reasons, so adding
    // or removing one must be reflected here.
    EXPECT_EQ(bundleActionBlockingReasonTexts().entries().size(), 10u);
    EXPECT_EQ(formatCleanupExclusionReasonTexts().entries().size(), 7u);
    EXPECT_EQ(
        formatCleanupWarningKindTexts().text(FormatCleanupWarningKind::largeRunRequiresMultipleTransactions),
        "largeRunRequiresMultipleTransactions");
}

// Order, raw text, title and summary are pinned together: allFormatCleanupPresetKinds must list
// the presets in exactly this order, and each raw text must parse back to its own kind.
TEST(PlanTypesTest, PresetsInOrderWithTitlesAndSummaries) {
    using P = FormatCleanupPresetKind;
    const std::vector<std::tuple<P, QString, QString, QString>> expected{
        {P::auOnly, "auOnly", "AU Only", "Keep AU active; propose every other installed format."},
        {P::auAndVST3, "auAndVST3", "AU + VST3", "Keep AU and VST3 active; propose all other formats."},
        {P::retireVST2, "retireVST2", "Retire VST2", "Propose legacy VST2 bundles only."},
        {P::noAAX, "noAAX", "No AAX", "Propose AAX bundles when Pro Tools is not part of the workflow."},
        {P::custom, "custom", "Custom", "Choose the exact formats to propose for quarantine."},
    };
    // ASSERT stops the test on a size mismatch, so the index loop below never reads past the
    // shorter list.
    ASSERT_EQ(allFormatCleanupPresetKinds().size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        const auto& [kind, raw, presetTitle, presetSummary] = expected[index];
        EXPECT_EQ(allFormatCleanupPresetKinds()[index], kind);
        EXPECT_EQ(formatCleanupPresetKindTexts().text(kind), raw);
        EXPECT_EQ(formatCleanupPresetKindTexts().parse(raw), kind);
        EXPECT_EQ(title(kind), presetTitle);
        EXPECT_EQ(summary(kind), presetSummary);
    }
}

// A token is written as an object with a single "value" key holding the UUID text, not as a bare
// string. A value that is not a UUID is rejected, and each call to fresh gives a different token.
TEST(PlanTypesTest, RevisionTokenIsAnObject) {
    const InventoryRevisionToken token = InventoryRevisionToken::fresh();
    EXPECT_EQ(toJson(token), (QJsonObject{{"value", uuidText(token.value)}}));
    EXPECT_EQ(inventoryRevisionTokenFromJson(toJson(token)), token);
    EXPECT_FALSE(inventoryRevisionTokenFromJson(parse(R"({"value":"not a uuid"})")));
    EXPECT_NE(InventoryRevisionToken::fresh(), token);
}

// The three trailing fields are left empty, so their keys are omitted rather than written as null.
// Reading then treats explicit nulls as absent and ignores unknown keys, but refuses a selection
// whose pluginID is not a UUID.
TEST(PlanTypesTest, PlanItemOptionalKeys) {
    const BundleActionPlanItem item{selectionA, "Synth", "Acme", "VST3", "/a.vst3", {}, {}, {}};
    const QJsonObject json = toJson(item);
    EXPECT_FALSE(json.contains("destinationPath"));
    EXPECT_FALSE(json.contains("operationID"));
    EXPECT_FALSE(json.contains("sizeInBytes"));
    EXPECT_EQ(bundleActionPlanItemFromJson(json), item);
    QJsonObject nulls = json;
    nulls.insert("destinationPath", QJsonValue::Null);
    nulls.insert("operationID", QJsonValue::Null);
    nulls.insert("unknownKey", 3);
    EXPECT_EQ(bundleActionPlanItemFromJson(nulls), item);
    QJsonObject badSelection = json;
    badSelection.insert("selection", QJsonObject{{"pluginID", "x"}, {"bundleID", "VST3|/a.vst3"}});
    EXPECT_FALSE(bundleActionPlanItemFromJson(badSelection));
}

TEST(PlanTypesTest, PlanRoundTripAndRequiredKeys) {
    testing::PlanningFixture fixture;
    const Plugin synth = fixture.product("Synth", "Acme",
                                         {fixture.active("VST3", fixture.vst3("S.vst3")),
                                          fixture.active("AU", fixture.components("S.component"))});
    // Three selections are passed, the last repeating the second; quarantining both of the
    // product's active bundles is what the assertions below count on.
    BundleActionPlan plan = makeBundleActionPlan(
        {.operation = BundleActionKind::quarantine,
         .selections = {fixture.select(synth, 0), fixture.select(synth, 1), fixture.select(synth, 1)},
         .plugins = PluginList({synth}),
         .currentRevision = InventoryRevisionToken::fresh(),
         .fileSystem = fixture.fileSystem,
         .pathPolicy = fixture.policy,
         .presetRunID = makeUuid(),
         .verifyBundlesOnDisk = false});
    // The three selections yield two items and one blocked selection, and the product appears once
    // in productsLosingAllActiveFormats.
    ASSERT_EQ(plan.items.size(), 2u);
    ASSERT_EQ(plan.blockedSelections.size(), 1u);
    ASSERT_EQ(plan.productsLosingAllActiveFormats.size(), 1u);
    const QJsonObject json = toJson(plan);
    EXPECT_EQ(bundleActionPlanFromJson(json), plan);
    // Pretty-printed output, once parsed again, must give the same plan, so layout whitespace
    // carries no meaning.
    EXPECT_EQ(bundleActionPlanFromJson(QJsonDocument::fromJson(prettyJson(json)).object()), plan);

    BundleActionPlan copy = plan;
    EXPECT_EQ(copy, plan);
    // Equality includes the id, so a copy with a new id is no longer equal.
    copy.id = makeUuid();
    EXPECT_NE(copy, plan);

    // With presetRunID reset, its key disappears. An empty productsLosingAllActiveFormats is still
    // written as an empty array, and that key is required when reading.
    BundleActionPlan direct = plan;
    direct.presetRunID.reset();
    direct.productsLosingAllActiveFormats.clear();
    const QJsonObject directJson = toJson(direct);
    EXPECT_FALSE(directJson.contains("presetRunID"));
    EXPECT_EQ(directJson.value("productsLosingAllActiveFormats"), QJsonArray());
    QJsonObject missing = directJson;
    missing.remove("productsLosingAllActiveFormats");
    EXPECT_FALSE(bundleActionPlanFromJson(missing));
    QJsonObject wrongKind = directJson;
    // The operation kind is parsed case-sensitively, as the enumeration test shows.
    wrongKind.insert("operation", "Quarantine");
    EXPECT_FALSE(bundleActionPlanFromJson(wrongKind));
    QJsonObject bareRevision = directJson;
    // inventoryRevision must be the object form; a bare UUID string is refused.
    bareRevision.insert("inventoryRevision", uuidText(plan.inventoryRevision.value));
    EXPECT_FALSE(bundleActionPlanFromJson(bareRevision));
}

TEST(PlanTypesTest, CleanupPlanRoundTrip) {
    testing::PlanningFixture fixture;
    std::vector<Plugin> plugins{
        fixture.product("Synth", "Acme", {fixture.active("VST2", fixture.vst2("S.vst"))}),
        fixture.product("Shell", "Waves", {}, PluginStatus::hostedByShell),
    };
    // Custom formats "vst2" and "AAX" are passed in that order, and the JSON below lists them as
    // "AAX", "VST2": upper-cased and reordered.
    const FormatCleanupPlan plan = makeFormatCleanupPlan(
        FormatCleanupPresetKind::custom, {"vst2", "AAX"}, plugins, InventoryRevisionToken::fresh(),
        std::nullopt, false, fixture.fileSystem, false, fixture.policy);
    // The two products give one candidate, one exclusion and one warning between them.
    ASSERT_EQ(plan.candidates.size(), 1u);
    ASSERT_EQ(plan.exclusions.size(), 1u);
    ASSERT_EQ(plan.warnings.size(), 1u);
    const QJsonObject json = toJson(plan);
    EXPECT_EQ(json.value("customFormatsToQuarantine"), (QJsonArray{"AAX", "VST2"}));
    EXPECT_EQ(formatCleanupPlanFromJson(json), plan);

    // This exclusion has no selection or format, so both keys are omitted, and it still
    // round-trips.
    const QJsonObject exclusion = toJson(plan.exclusions[0]);
    EXPECT_FALSE(exclusion.contains("selection"));
    EXPECT_FALSE(exclusion.contains("format"));
    EXPECT_EQ(formatCleanupExclusionFromJson(exclusion), plan.exclusions[0]);

    // A warning without a pluginID omits that key and still reads back equal.
    const FormatCleanupWarning large{FormatCleanupWarningKind::largeRunRequiresMultipleTransactions, {}, "x"};
    EXPECT_FALSE(toJson(large).contains("pluginID"));
    EXPECT_EQ(formatCleanupWarningFromJson(toJson(large)), large);

    QJsonObject candidate = toJson(plan.candidates[0]);
    // selectedByDefault is required on a candidate; its absence fails the parse.
    candidate.remove("selectedByDefault");
    EXPECT_FALSE(formatCleanupCandidateFromJson(candidate));
    // Each listed top-level key is required. The key name is streamed into the failure message to
    // show which removal was wrongly accepted.
    for (const char* key : {"id", "preset", "customFormatsToQuarantine", "inventoryRevision", "candidates",
                            "exclusions", "warnings"}) {
        QJsonObject incomplete = json;
        incomplete.remove(key);
        EXPECT_FALSE(formatCleanupPlanFromJson(incomplete)) << key;
    }
}

// defaultSelections lists the selections of candidates flagged by default, dropping repeats.
// affectedProductCount counts distinct plugin IDs across all candidates, flagged or not.
TEST(PlanTypesTest, DefaultSelectionsAndAffectedProducts) {
    const QUuid a = makeUuid();
    const QUuid b = makeUuid();
    const auto candidate = [](QUuid plugin, const QString& key, bool byDefault) {
        // The two trailing flags are always set opposite each other here.
        return FormatCleanupCandidate{{plugin, key}, "N", "M", "VST2", "/p", {}, !byDefault, byDefault};
    };
    FormatCleanupPlan plan;
    // A default plan has no candidates, so the selection list is empty and the count is zero.
    EXPECT_TRUE(plan.defaultSelections().empty());
    EXPECT_EQ(plan.affectedProductCount(), 0);
    // A selection listed twice is chosen once, in the order first seen.
    plan.candidates = {candidate(a, "VST2|/1", true), candidate(a, "VST3|/2", true),
                       candidate(a, "VST2|/1", true), candidate(b, "VST2|/3", false)};
    // Trace: a's three candidates hold two distinct keys, both flagged, and b's is not flagged,
    // giving {a/1, a/2}; a and b together give a count of 2.
    EXPECT_EQ(plan.defaultSelections(), (std::vector<PluginBundleSelection>{{a, "VST2|/1"}, {a, "VST3|/2"}}));
    EXPECT_EQ(plan.affectedProductCount(), 2);
    // With only b's unflagged candidate, nothing is selected, yet b still counts as one affected
    // product.
    plan.candidates = {candidate(b, "VST2|/3", false)};
    EXPECT_TRUE(plan.defaultSelections().empty());
    EXPECT_EQ(plan.affectedProductCount(), 1);
}

TEST(PlanTypesTest, RunRecordRoundTripAndRequiredKeys) {
    const FormatCleanupRunRecord record{makeUuid(),
                                        makeUuid(),
                                        FormatCleanupPresetKind::retireVST2,
                                        Timestamp{786'000'000.123456},
                                        FormatCleanupRunStatus::partiallyCompleted,
                                        {selectionA, {makeUuid(), "AU|/b.component"}},
                                        {makeUuid(), makeUuid()}};
    const QJsonObject json = toJson(record);
    // QJsonObject::keys returns keys in sorted order, so this pins exactly seven keys with no
    // extras.
    EXPECT_EQ(json.keys(), (QStringList{"childTransactionIDs", "createdAt", "id", "planID", "preset",
                                        "selections", "status"}));
    EXPECT_EQ(json.value("status"), "partiallyCompleted");
    // createdAt is a plain JSON number and keeps its fraction exactly.
    EXPECT_EQ(json.value("createdAt").toDouble(), 786'000'000.123456);
    EXPECT_EQ(formatCleanupRunRecordFromJson(json), record);
    EXPECT_EQ(formatCleanupRunRecordFromJson(QJsonDocument::fromJson(prettyJson(json)).object()), record);

    // Every one of the seven keys is required; removing any single one fails.
    for (const QString& key : json.keys()) {
        QJsonObject incomplete = json;
        incomplete.remove(key);
        EXPECT_FALSE(formatCleanupRunRecordFromJson(incomplete)) << key.toStdString();
    }
    QJsonObject empty = json;
    // An empty child list is valid and differs from a missing key, which fails above.
    empty.insert("childTransactionIDs", QJsonArray());
    EXPECT_EQ(formatCleanupRunRecordFromJson(empty)->childTransactionIDs, std::vector<QUuid>{});
    QJsonObject wrongCase = json;
    wrongCase.insert("status", "PartiallyCompleted");
    EXPECT_FALSE(formatCleanupRunRecordFromJson(wrongCase));
    QJsonObject badChild = json;
    // Each child ID must parse as a UUID; one bad entry fails the whole record.
    badChild.insert("childTransactionIDs", QJsonArray{"{not-a-uuid}"});
    EXPECT_FALSE(formatCleanupRunRecordFromJson(badChild));
}

// `same` differs from `value` only in how its texts are encoded; `other` differs in content.
template <class T>
void expectEqualAndHashedAlike(const T& value, const T& same, const T& other) {
    EXPECT_TRUE(value == same);
    EXPECT_FALSE(value == other);
    // Equal values must hash alike under both qHash and std::hash, or the sets below would keep
    // both.
    EXPECT_EQ(qHash(value), qHash(same));
    EXPECT_EQ(std::hash<T>{}(value), std::hash<T>{}(same));
    // value and other stay as two entries, and same is found as if it were value.
    const QSet<T> qtSet{value, other};
    EXPECT_EQ(qtSet.size(), 2);
    EXPECT_TRUE(qtSet.contains(same));
    // Three inserts collapse to two elements, because value and same are one key.
    const std::unordered_set<T> standardSet{value, same, other};
    EXPECT_EQ(standardSet.size(), 2u);
    EXPECT_EQ(standardSet.count(same), 1u);
}

// Each type is built from composed, decomposed and different text. Equality and both hashes must
// treat the first two as one value and the third as distinct.
TEST(PlanTypesTest, ValuesWithCanonicallyEqualTextsAreEqualAndHashAlike) {
    const QString composed = QString::fromUtf8("Caf\xC3\xA9");
    const QString decomposed = QString::fromUtf8("Cafe\xCC\x81");
    const QString different = QStringLiteral("Cafe");
    const QUuid planID = makeUuid();
    const QUuid runID = makeUuid();
    const InventoryRevisionToken revision = InventoryRevisionToken::fresh();

    const auto selection = [&](const QString& text) {
        return PluginBundleSelection{selectionA.pluginID, "VST3|/" + text + ".vst3"};
    };
    const auto blocked = [&](const QString& text) {
        return BundleActionBlockedSelection{selection(text), BundleActionBlockingReason::protectedBundle,
                                            text + ": protected."};
    };
    const auto item = [&](const QString& text) {
        return BundleActionPlanItem{selection(text), text, text, "VST3", "/" + text, "/Q/" + text, 12, "op"};
    };
    const auto plan = [&](const QString& text) {
        return BundleActionPlan{planID, BundleActionKind::quarantine, revision, {item(text)}, {blocked(text)},
                                runID,  {selectionA.pluginID}};
    };
    const auto candidate = [&](const QString& text) {
        return FormatCleanupCandidate{selection(text), text, text, "VST3", "/" + text, 12, false, true};
    };
    const auto exclusion = [&](const QString& text) {
        // The exclusion and the cleanup plan also store text.toUpper(), so the upper-cased forms
        // of the two spellings must compare alike as well.
        return FormatCleanupExclusion{selection(text), text, text.toUpper(),
                                      FormatCleanupExclusionReason::unsafePath, text + "."};
    };
    const auto warning = [&](const QString& text) {
        return FormatCleanupWarning{FormatCleanupWarningKind::noActiveFormatRemaining, selectionA.pluginID,
                                    text};
    };
    const auto cleanupPlan = [&](const QString& text) {
        return FormatCleanupPlan{planID,
                                 FormatCleanupPresetKind::custom,
                                 {"VST2", text.toUpper()},
                                 revision,
                                 {candidate(text)},
                                 {exclusion(text)},
                                 {warning(text)}};
    };

    // The token has no text, so its equal partner is a token rebuilt from the same UUID.
    expectEqualAndHashedAlike(revision, InventoryRevisionToken{revision.value},
                              InventoryRevisionToken::fresh());
    expectEqualAndHashedAlike(blocked(composed), blocked(decomposed), blocked(different));
    expectEqualAndHashedAlike(item(composed), item(decomposed), item(different));
    expectEqualAndHashedAlike(plan(composed), plan(decomposed), plan(different));
    expectEqualAndHashedAlike(candidate(composed), candidate(decomposed), candidate(different));
    expectEqualAndHashedAlike(exclusion(composed), exclusion(decomposed), exclusion(different));
    expectEqualAndHashedAlike(warning(composed), warning(decomposed), warning(different));
    expectEqualAndHashedAlike(cleanupPlan(composed), cleanupPlan(decomposed), cleanupPlan(different));
    const FormatCleanupRunRecord record{runID,
                                        planID,
                                        FormatCleanupPresetKind::custom,
                                        Timestamp{1.5},
                                        FormatCleanupRunStatus::completed,
                                        {selection(composed)},
                                        {makeUuid()}};
    // same differs only in the spelling of its selection text, while canceled differs only in
    // status, so status takes part in equality.
    FormatCleanupRunRecord same = record;
    same.selections = {selection(decomposed)};
    FormatCleanupRunRecord canceled = record;
    canceled.status = FormatCleanupRunStatus::canceled;
    expectEqualAndHashedAlike(record, same, canceled);
}

TEST(PlanningOrdersTest, SelectionsByProductTextThenBundle) {
    const QUuid low = *parseUuid("10000000-0000-0000-0000-000000000000");
    const QUuid high = *parseUuid("A0000000-0000-0000-0000-000000000000");
    std::vector<PluginBundleSelection> selections{
        {high, "AU|/a"}, {low, "VST3|/z"}, {low, "AU|/z"}, {low, "AU|/b"}};
    // bundleSelectionOrder sorts by plugin ID first and then by bundle key text. Trace: low's keys
    // sort as "AU|/b", "AU|/z", "VST3|/z", and high's "AU|/a" comes last despite having the
    // smallest key.
    stableMergeSort(selections, bundleSelectionOrder);
    EXPECT_EQ(selections, (std::vector<PluginBundleSelection>{
                              {low, "AU|/b"}, {low, "AU|/z"}, {low, "VST3|/z"}, {high, "AU|/a"}}));
}

TEST(PlanningOrdersTest, CleanupProductsAndRecords) {
    // The product order compares text through the locale, so the locale is fixed first to make the
    // expected order hold on any machine.
    setTextLocale("en_US");
    const auto product = [](const QString& name, const QString& manufacturer) {
        return testing::PlanningFixture::product(name, manufacturer, {});
    };
    std::vector<Plugin> plugins{product("Alpha", "Beta"), product("Synth 10", "Acme"),
                                product("Zeta", "Acme"), product("Synth 2", "Acme")};
    stableMergeSort(plugins, cleanupPluginOrder);
    QStringList names;
    for (const auto& plugin : plugins)
        names.append(plugin.name);
    // Trace: manufacturer decides first, so the three Acme products precede Beta's Alpha. Names
    // compare with numbers by value, so "Synth 2" precedes "Synth 10".
    EXPECT_EQ(names, (QStringList{"Synth 2", "Synth 10", "Zeta", "Alpha"}));

    using testing::PlanningFixture;
    std::vector<PluginBundleRecord> records{
        PlanningFixture::active("RTAS", "/b"), PlanningFixture::active("CLAP", "/a"),
        PlanningFixture::active("VST3", "/a"), PlanningFixture::active("OTHER", "/a"),
        PlanningFixture::active("aax", "/a"),  PlanningFixture::active("VST2", "/a"),
        PlanningFixture::active("AU", "/x10"), PlanningFixture::active("AU", "/x9")};
    stableMergeSort(records, bundleRecordFormatOrder);
    QStringList order;
    for (const auto& record : records)
        order.append(record.format + record.path);
    // Formats come as AU, VST2, VST3, aax, CLAP, then OTHER and RTAS. Within AU, paths compare
    // numbers by value, so /x9 precedes /x10.
    EXPECT_EQ(order,
              (QStringList{"AU/x9", "AU/x10", "VST2/a", "VST3/a", "aax/a", "CLAP/a", "OTHER/a", "RTAS/b"}));
}

// The walk over every product's places must name the places the planner's records have, including
// the record a product without stored ones is given.
TEST(RecordPlacesTest, ThePlaceWalkNamesWhatThePlannerRecordsHold) {
    using testing::bundleRecord;
    using testing::productOfRecords;
    using testing::productWithoutRecords;
    using testing::withQuarantine;
    // Builds a product with no stored records and only a VST3 format at the given path.
    const auto single = [](const QString& path) {
        return productWithoutRecords(QStringLiteral("P"), QStringLiteral("M"), {QStringLiteral("VST3")},
                                     path);
    };
    Plugin quarantinedSingle = single(QStringLiteral("/a.vst3"));
    // This product has both a quarantine path and an operation ID set; the next one has only a
    // path.
    quarantinedSingle.quarantinePath = QStringLiteral("/q/a.vst3");
    quarantinedSingle.quarantineOperationID = QStringLiteral("OP");
    Plugin halfQuarantined = single(QStringLiteral("/b.vst3"));
    halfQuarantined.quarantinePath = QStringLiteral("/q/b.vst3");
    Plugin hosted = single(QStringLiteral("/c.vst3"));
    // A product hosted by a shell is included to check that both walks agree on it too.
    hosted.status = PluginStatus::hostedByShell;
    const std::vector<Plugin> products{
        single(QStringLiteral("/d.vst3")),
        quarantinedSingle,
        halfQuarantined,
        hosted,
        productWithoutRecords(QStringLiteral("P"), QStringLiteral("M"),
                              {QStringLiteral("AU"), QStringLiteral("VST3")}, QStringLiteral("/e.component")),
        productOfRecords(
            QStringLiteral("P"), QStringLiteral("M"),
            {bundleRecord(QStringLiteral("AU"), QStringLiteral("/f.component")),
             withQuarantine(bundleRecord(QStringLiteral("VST3"), QStringLiteral("/q/f.vst3")),
                            QStringLiteral("/f.vst3"), QStringLiteral("/q/f.vst3"), QStringLiteral("OP"))}),
    };
    // For every product, both walks must report the same places under the same indexes, in the
    // same order. SCOPED_TRACE prints the product's path next to any failure.
    for (const Plugin& product : products) {
        SCOPED_TRACE(product.path.toStdString());
        std::vector<std::pair<std::size_t, QString>> records;
        forEachPlannerRecord(product, [&](std::size_t index, const PluginBundleRecord& record) {
            records.emplace_back(index, placeOf(record));
        });
        std::vector<std::pair<std::size_t, QString>> places;
        forEachPlannerPlace(
            product, [&](std::size_t index, const QString& place) { places.emplace_back(index, place); });
        EXPECT_EQ(places, records);
    }
}

} // namespace
} // namespace quorvane
