/*
 * Checks `BundleRecordIndex`, which is built over a `PluginListEdit` for one lookup mode and a set
 * of wanted paths. `matchOne` with a record predicate then yields a `Location` of product index
 * and bundle index. Paths are folded across case, a trailing slash or "/.", composed versus
 * decomposed forms, and characters with a canonical single-character twin. A different name or
 * folder never matches. A quarantined record is found by its scanned path or by its quarantine
 * path, whether it is quarantined in the list itself or only through the pending edit.
 */
#include "Store/BundleRecordIndex.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

// Creates one VST3 record per path in the given order, so a record's bundle index equals its
// position in `paths`.
Plugin productAt(const std::vector<QString>& paths) {
    Plugin plugin;
    std::vector<PluginBundleRecord> records;
    for (const QString& path : paths) {
        PluginBundleRecord record;
        record.format = QStringLiteral("VST3");
        record.path = path;
        records.push_back(record);
    }
    plugin.bundles = records;
    return plugin;
}

// Every spelling the record key folds is found, and nothing else.
TEST(BundleRecordIndexTest, FindsTheRecordsUnderEveryFoldedSpellingOfAPath) {
    // The path a transaction names, the path a record holds, and whether the one finds the other.
    const std::vector<std::tuple<const char*, QString, QString, bool>> rows{
        {"same path", QStringLiteral("/L/Foo.vst3"), QStringLiteral("/L/Foo.vst3"), true},
        {"other case", QStringLiteral("/L/Foo.vst3"), QStringLiteral("/l/FOO.VST3"), true},
        {"trailing slash", QStringLiteral("/L/Foo.vst3"), QStringLiteral("/L/Foo.vst3/"), true},
        {"dot after the name", QStringLiteral("/L/Foo.vst3"), QStringLiteral("/L/Foo.vst3/."), true},
        {"plain name wanted by a canonical twin", u"/L/a\u037E.vst3"_qs, QStringLiteral("/L/a;.vst3"), true},
        {"canonical twin wanted by a plain name", QStringLiteral("/L/a;.vst3"), u"/L/a\u037E.vst3"_qs, true},
        {"composed and decomposed", u"/L/Caf\u00e9.vst3"_qs, u"/L/Cafe\u0301.vst3"_qs, true},
        {"another name", QStringLiteral("/L/Foo.vst3"), QStringLiteral("/L/Bar.vst3"), false},
        {"another folder", QStringLiteral("/L/Foo.vst3"), QStringLiteral("/M/Foo.vst3"), false},
    };
    // The predicate accepts every record, so a match depends on the path alone.
    const auto any = [](const PluginBundleRecord&) { return true; };
    for (const auto& [name, wanted, recorded, found] : rows) {
        SCOPED_TRACE(name);
        // The record under test is the second bundle of the second product, behind two decoys, so
        // a match must be Location{1, 1}.
        const PluginListEdit plugins(PluginList{productAt({QStringLiteral("/L/Other.vst3")}),
                                                productAt({QStringLiteral("/L/Else.vst3"), recorded})});
        // The index is built from the same plugins and wanted path that `matchOne` then queries.
        const BundleRecordIndex index(plugins, BundleRecordIndex::By::scannedPath, {wanted});
        const auto match = index.matchOne(plugins, wanted, any);
        ASSERT_EQ(match.has_value(), found);
        if (found) {
            EXPECT_EQ(*match, (BundleRecordIndex::Location{1, 1}));
        }
    }
}

// A quarantined record lies elsewhere, under another name, yet is still found by where it was
// scanned; and by where it lies, whether the list holds it so or the edit has just made it so.
TEST(BundleRecordIndexTest, FindsAQuarantinedRecordByEitherPath) {
    const QString scanned = QStringLiteral("/L/Foo.vst3");
    const QString held = QStringLiteral("/Q/op/Foo (2).vst3");
    // Marks a record as quarantined: its path stays at the scanned location while the quarantine
    // path and operation identifier are set.
    const auto quarantine = [&](PluginBundleRecord& record) {
        record.path = scanned;
        record.quarantinePath = held;
        record.quarantineOperationID = QStringLiteral("op");
    };
    Plugin product = productAt({QStringLiteral("/L/Old.vst3")});
    const auto any = [](const PluginBundleRecord&) { return true; };
    // In the "listed" case the record is quarantined in the copy before the edit wraps it. In the
    // "edited" case it is quarantined only through `change(1)`, so the index must see edits not
    // yet in the list.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "listed");
        Plugin listed = product;
        if (!edited)
            quarantine((*listed.bundles)[0]);
        PluginListEdit plugins(PluginList{productAt({QStringLiteral("/L/Other.vst3")}), listed});
        if (edited)
            quarantine((*plugins.change(1).bundles)[0]);
        // Both lookup modes, each with its own path, must land on the first bundle of the second
        // product.
        for (const auto& [by, path] : {std::pair{BundleRecordIndex::By::scannedPath, scanned},
                                       std::pair{BundleRecordIndex::By::quarantinePath, held}}) {
            const BundleRecordIndex index(plugins, by, {path});
            EXPECT_EQ(index.matchOne(plugins, path, any), (BundleRecordIndex::Location{1, 0}));
        }
    }
}

} // namespace
} // namespace quorvane
