/*
 * Tests how the store builds its plugin lists and counts, and how it merges a fresh scan with
 * stored quarantined records; it also tests how rules, Trash entries and strings are sorted. Each
 * fixture test calls writeState(stateWith(...)) before makeStore(), so the store it checks reads
 * that state. The merge tests pass scanned products to mergeScanResult and check the inventory it
 * returns. The StoreOrders tests need no fixture: they call stableMergeSort or
 * sortStringsAscending directly. In every expected "plain order", uppercase ASCII sorts before
 * lowercase and a non-ASCII letter such as Å sorts after both.
 */
#include "StoreTestSupport.h"

#include "Store/StoreOrders.h"
#include "Support/StableSort.h"

namespace quorvane::testing {
namespace {

class StoreListsTest : public StoreFixture {};

// The seven products cover each way a product's records and status can disagree, and some products
// appear in both lists. "Mixed" has one active and one quarantined record, so it is in both.
// "Says" has only an active record but a quarantined status, so it is in both as well. "Bare" has
// only the status partiallyQuarantined. Both lists keep the order the products were written to the
// state.
TEST_F(StoreListsTest, activeAndQuarantinedListsJudgeRecordsAndStatus) {
    const PluginBundleRecord active = activeRecord(QStringLiteral("VST3"), QStringLiteral("/v/a.vst3"));
    const PluginBundleRecord quarantined =
        quarantinedRecord(QStringLiteral("AU"), QStringLiteral("/c/a.component"),
                          QStringLiteral("/q/OP/a.component"), QStringLiteral("OP"));
    // Only quarantinePath is set on this copy of an active record. The expectations show that this
    // alone keeps "Half" in the active list and out of the quarantined list and count.
    PluginBundleRecord halfQuarantined = active;
    halfQuarantined.quarantinePath = QStringLiteral("/q/OP/a.vst3");

    const Plugin mixed = product(QStringLiteral("Mixed"), QStringLiteral("A"), {active, quarantined});
    const Plugin allQuarantined = product(QStringLiteral("Gone"), QStringLiteral("A"), {quarantined});
    const Plugin bareQuarantined =
        bareProduct(QStringLiteral("Bare"), QStringLiteral("A"), {QStringLiteral("AU")},
                    QStringLiteral("/c/b.component"), PluginStatus::partiallyQuarantined);
    Plugin emptyOk = bareProduct(QStringLiteral("Empty"), QStringLiteral("A"), {}, QStringLiteral("/x"));
    // The empty vector is set explicitly, unlike a product with no bundles at all, which the merge
    // test checks for by testing bundles for truth. With no records and the default status,
    // "Empty" still counts as active.
    emptyOk.bundles = std::vector<PluginBundleRecord>{};
    Plugin statusSaysQuarantined = product(QStringLiteral("Says"), QStringLiteral("A"), {active});
    // Setting the status alone puts "Says" in the quarantined list. Its active record keeps it in
    // the active list and adds nothing to quarantinedBundleCount.
    statusSaysQuarantined.status = PluginStatus::quarantined;
    const Plugin half = product(QStringLiteral("Half"), QStringLiteral("A"), {halfQuarantined});
    Plugin hostedWithRecord = product(QStringLiteral("Hosted"), QStringLiteral("Waves"), {quarantined});
    hostedWithRecord.status = PluginStatus::hostedByShell;
    writeState(stateWith(
        {mixed, allQuarantined, bareQuarantined, emptyOk, statusSaysQuarantined, half, hostedWithRecord}));
    const auto store = makeStore();

    // The lambda is generic, so it accepts whatever container activePlugins() and
    // quarantinedPlugins() return. It keeps their order, so the list comparisons check order as
    // well as membership.
    const auto names = [](const auto& plugins) {
        QStringList result;
        for (const Plugin& plugin : plugins)
            result.push_back(plugin.name);
        return result;
    };
    EXPECT_EQ(names(store->activePlugins()), (QStringList{QStringLiteral("Mixed"), QStringLiteral("Empty"),
                                                          QStringLiteral("Says"), QStringLiteral("Half")}));
    EXPECT_EQ(store->activePluginCount(), 4);
    EXPECT_EQ(names(store->quarantinedPlugins()),
              (QStringList{QStringLiteral("Mixed"), QStringLiteral("Gone"), QStringLiteral("Bare"),
                           QStringLiteral("Says"), QStringLiteral("Hosted")}));
    // Counts use the records a product shows: none for a shell-hosted one.
    EXPECT_EQ(store->quarantinedBundleCount(), 2);
}

// The expectations show that manufacturer comes first and name second. "Waves" sorts before "acme"
// because 'W' precedes 'a'. The two acme products then come out as "a" then "b", which reverses
// their input order.
TEST_F(StoreListsTest, theMergedInventoryIsInPlainManufacturerOrder) {
    writeState(stateWith({}));
    const auto store = makeStore();
    const std::vector<Plugin> merged =
        store->mergeScanResult({bareProduct(QStringLiteral("b"), QStringLiteral("acme"),
                                            {QStringLiteral("AU")}, QStringLiteral("/1")),
                                bareProduct(QStringLiteral("z"), QStringLiteral("Waves"),
                                            {QStringLiteral("AU")}, QStringLiteral("/2")),
                                bareProduct(QStringLiteral("a"), QStringLiteral("acme"),
                                            {QStringLiteral("AU")}, QStringLiteral("/3"))});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].manufacturer, QStringLiteral("Waves"));
    EXPECT_EQ(merged[1].name, QStringLiteral("a"));
    EXPECT_EQ(merged[2].name, QStringLiteral("b"));
}

// The quarantined records of stored products join the first scanned product under their product
// key (compared without case); one whose key was not scanned is carried over, and a later stored
// product under the same key joins the carried one.
TEST_F(StoreListsTest, quarantinedRecordsJoinTheFirstProductUnderTheirKey) {
    // Each record's original path is /c/<name>, its quarantine path is /q/OP/<name>, and its
    // operation is OP.
    const auto quarantinedAt = [](const QString& format, const QString& name) {
        return quarantinedRecord(format, QStringLiteral("/c/") + name, QStringLiteral("/q/OP/") + name,
                                 QStringLiteral("OP"));
    };
    const PluginBundleRecord scannedAu = quarantinedAt(QStringLiteral("AU"), QStringLiteral("s.component"));
    const PluginBundleRecord carriedAu = quarantinedAt(QStringLiteral("AU"), QStringLiteral("g.component"));
    const PluginBundleRecord carriedClap = quarantinedAt(QStringLiteral("CLAP"), QStringLiteral("g.clap"));
    // "Gone"/"Acme" and "GONE"/"acme" share one product key when case is ignored. "Scanned"/"Acme"
    // has the same key as both scanned products.
    writeState(stateWith({product(QStringLiteral("Scanned"), QStringLiteral("Acme"), {scannedAu}),
                          product(QStringLiteral("Gone"), QStringLiteral("Acme"), {carriedAu}),
                          product(QStringLiteral("GONE"), QStringLiteral("acme"), {carriedClap})}));
    const auto store = makeStore();

    // Both scanned products have the Scanned/Acme key when case is ignored. Only the first,
    // "SCANNED", receives scannedAu, which gives it two bundles and the status
    // partiallyQuarantined; the second keeps its one record. The resulting order is "SCANNED"
    // (manufacturer "ACME" sorts before "Acme"), then "Gone" and "Scanned" under "Acme", sorted by
    // name.
    const std::vector<Plugin> merged = store->mergeScanResult(
        {product(QStringLiteral("SCANNED"), QStringLiteral("ACME"),
                 {activeRecord(QStringLiteral("VST3"), QStringLiteral("/v/first.vst3"))}),
         product(QStringLiteral("Scanned"), QStringLiteral("Acme"),
                 {activeRecord(QStringLiteral("VST3"), QStringLiteral("/v/second.vst3"))})});

    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].name, QStringLiteral("SCANNED"));
    ASSERT_TRUE(merged[0].bundles);
    ASSERT_EQ(merged[0].bundles->size(), 2u);
    // The stored quarantined record comes after the product's scanned record.
    EXPECT_EQ((*merged[0].bundles)[1], scannedAu);
    EXPECT_EQ(merged[0].status, PluginStatus::partiallyQuarantined);
    EXPECT_EQ(merged[1].name, QStringLiteral("Gone"));
    // The carried product takes its name and manufacturer from the first stored product under the
    // key. The later "GONE" product only adds its record.
    EXPECT_EQ(merged[1].bundles, (std::vector<PluginBundleRecord>{carriedAu, carriedClap}));
    // The formats come from the carried records, in record order, with one entry for each format.
    EXPECT_EQ(merged[1].formats, (QStringList{QStringLiteral("AU"), QStringLiteral("CLAP")}));
    EXPECT_EQ(merged[1].status, PluginStatus::quarantined);
    EXPECT_EQ(merged[2].name, QStringLiteral("Scanned"));
    EXPECT_EQ(merged[2].bundles->size(), 1u);
}

// Two quarantined records of one key from one original place (quarantined, reinstalled there and
// quarantined again) are two bundles in the quarantine: each is carried, whether or not the key was
// scanned.
TEST_F(StoreListsTest, quarantinedRecordsFromOnePlaceAreAllCarried) {
    // Both records have the same original path but different operations, so their quarantine paths
    // are /q/OP1/Dune.vst3 and /q/OP2/Dune.vst3.
    const auto quarantinedUnder = [](const QString& operation) {
        return quarantinedRecord(QStringLiteral("VST3"), QStringLiteral("/v/Dune.vst3"),
                                 QStringLiteral("/q/") + operation + QStringLiteral("/Dune.vst3"), operation);
    };
    const PluginBundleRecord first = quarantinedUnder(QStringLiteral("OP1"));
    const PluginBundleRecord second = quarantinedUnder(QStringLiteral("OP2"));
    writeState(stateWith({product(QStringLiteral("Dune"), QStringLiteral("Acme"), {first, second})}));
    const auto store = makeStore();
    // Both passes run against the same store. Because the second pass expects the same two
    // records, the first merge must leave the stored records available.
    for (const bool scanned : {false, true}) {
        SCOPED_TRACE(scanned ? "the key scanned" : "the key not scanned");
        std::vector<Plugin> found;
        if (scanned)
            found.push_back(
                product(QStringLiteral("Dune"), QStringLiteral("Acme"),
                        {activeRecord(QStringLiteral("AU"), QStringLiteral("/c/Dune.component"))}));

        // In the first pass `found` is empty, so the only product in the result is the one carried
        // from storage.
        const std::vector<Plugin> merged = store->mergeScanResult(std::move(found));

        ASSERT_EQ(merged.size(), 1u);
        QStringList quarantined;
        for (const PluginBundleRecord& record : merged[0].bundleRecords()) {
            if (record.isQuarantined())
                quarantined.append(*record.quarantinePath);
        }
        // The records stay in the order they were stored: the OP1 record before the OP2 record.
        EXPECT_EQ(quarantined, (QStringList{*first.quarantinePath, *second.quarantinePath}));
    }
}

// A scanned bundle at a quarantined record's original path is shown only as that record; its twin
// in another case is another bundle on this disk, and stays.
TEST_F(StoreListsTest, aCaseTwinOfAQuarantinedRecordsPlaceKeepsItsScannedRecord) {
    const PluginBundleRecord quarantined =
        quarantinedRecord(QStringLiteral("VST3"), QStringLiteral("/v/Dune.vst3"),
                          QStringLiteral("/q/OP/Dune.vst3"), QStringLiteral("OP"));
    writeState(stateWith({product(QStringLiteral("Dune"), QStringLiteral("Acme"), {quarantined})}));
    const auto store = makeStore();

    // The first scanned path equals the quarantined record's original path exactly, so the scanned
    // bundle there is represented only by that record. The second path differs only in case, so it
    // is kept as its own active record.
    const std::vector<Plugin> merged = store->mergeScanResult(
        {product(QStringLiteral("Dune"), QStringLiteral("Acme"),
                 {activeRecord(QStringLiteral("VST3"), QStringLiteral("/v/Dune.vst3")),
                  activeRecord(QStringLiteral("VST3"), QStringLiteral("/v/dune.vst3"))})});

    ASSERT_EQ(merged.size(), 1u);
    QStringList places;
    for (const PluginBundleRecord& record : merged[0].bundleRecords())
        places.append(record.isQuarantined() ? *record.quarantinePath : record.path);
    // The places are sorted so the check does not depend on the order of records within the
    // product.
    places.sort();
    EXPECT_EQ(places, (QStringList{QStringLiteral("/q/OP/Dune.vst3"), QStringLiteral("/v/dune.vst3")}));
}

// The expected order is "Alpha", "Zeta", "beta", because uppercase letters precede lowercase. The
// timestamps do not affect the order.
TEST(StoreOrdersTest, rulesSortByManufacturerInPlainOrder) {
    std::vector<PermanentQuarantineRule> rules{{QStringLiteral("beta"), Timestamp{1}},
                                               {QStringLiteral("Alpha"), Timestamp{2}},
                                               {QStringLiteral("Zeta"), Timestamp{3}}};
    stableMergeSort(rules, permanentQuarantineRuleOrder);
    EXPECT_EQ(rules[0].manufacturer, QStringLiteral("Alpha"));
    EXPECT_EQ(rules[1].manufacturer, QStringLiteral("Zeta"));
    EXPECT_EQ(rules[2].manufacturer, QStringLiteral("beta"));
}

TEST(StoreOrdersTest, trashEntriesRunNewestFirstAndKeepTiesInOrder) {
    const auto entry = [](double date, const QString& name) {
        TrashRecoveryEntry value;
        value.record.id = makeUuid();
        value.record.pluginName = name;
        value.record.operationDate = Timestamp{date};
        return value;
    };
    // The dates are 30, 10, 10 and 5. The two entries dated 10 tie, so the stable sort must keep
    // "first" before "second", as they were given.
    std::vector<TrashRecoveryEntry> entries{
        entry(10, QStringLiteral("first")), entry(30, QStringLiteral("newest")),
        entry(10, QStringLiteral("second")), entry(5, QStringLiteral("oldest"))};
    stableMergeSort(entries, trashRecoveryEntryOrder);
    QStringList order;
    for (const TrashRecoveryEntry& value : entries)
        order.push_back(value.record.pluginName);
    EXPECT_EQ(order, (QStringList{QStringLiteral("newest"), QStringLiteral("first"), QStringLiteral("second"),
                                  QStringLiteral("oldest")}));
}

TEST(StoreOrdersTest, stringsSortAscendingInPlainOrder) {
    QStringList strings{QStringLiteral("waves"), QStringLiteral("\u00C5ngstr\u00F6m"),
                        QStringLiteral("Waves"), QStringLiteral("acme")};
    sortStringsAscending(strings);
    // "Waves" sorts first because 'W' precedes 'a'. "acme" precedes "waves". "Ångström" sorts last
    // because U+00C5 is above every ASCII character.
    EXPECT_EQ(strings, (QStringList{QStringLiteral("Waves"), QStringLiteral("acme"), QStringLiteral("waves"),
                                    QStringLiteral("\u00C5ngstr\u00F6m")}));
}

} // namespace
} // namespace quorvane::testing
