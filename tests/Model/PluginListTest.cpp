/*
 * Tests how PluginList and PluginListEdit share products. An edit started from a list records
 * which products it touched. The list it produces shares every untouched item with the source, and
 * the source stays equal to a copy taken before the edit. Further tests check three things against
 * a recount by hand: the ids, indices, protection levels, counts and protection-key indices kept
 * beside the products, after each kind of edit; the active facets, which leave quarantined
 * products out; and facets moved by follow(), over 400 seeded random steps.
 */
#include "Model/PluginList.h"

#include "Model/Identity.h"

#include "ModelFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <tuple>
#include <type_traits>

namespace quorvane::testing {
namespace {

// Collects the product names in list order, so a whole list can be compared with one expected
// QStringList.
QStringList names(const PluginList& plugins) {
    QStringList result;
    for (const Plugin& plugin : plugins)
        result.append(plugin.name);
    return result;
}

// All three products come from maker "M", and only B carries a stored record (one active AU
// record). The "store synthesised records" row and the no-change test both rely on A and C having
// none.
PluginList threeProducts() {
    return {
        product(QStringLiteral("A"), QStringLiteral("M")),
        product(QStringLiteral("B"), QStringLiteral("M"), std::vector{activeRecord("AU", "/b.component")}),
        product(QStringLiteral("C"), QStringLiteral("M"))};
}

TEST(PluginListTest, AnEditMakesANewListSharingWhatItDidNotTouch) {
    // Each row applies one edit to a fresh PluginListEdit of the same original list.
    struct Row {
        const char* name;
        std::function<void(PluginListEdit&)> edit;
        QStringList names;
        // Indices into the original list of the products the new list still shares, in its order.
        std::vector<std::size_t> shared;
        // Indices into the original list of the products it names as changed.
        std::vector<std::size_t> changed;
    };
    const PluginList original = threeProducts();
    // A plain vector copy of the products, taken before any edit, so each row can prove that the
    // list it edited from still holds the same values.
    const std::vector<Plugin> copy = original.toVector();
    // Declared outside the rows so that the "add" lambda can capture it by reference.
    const Plugin added = product(QStringLiteral("D"), QStringLiteral("M"));
    const std::vector<Row> rows{
        {"change one",
         [](PluginListEdit& edit) { edit.change(1).version = QStringLiteral("2"); },
         {"A", "B", "C"},
         {0, 2},
         {1}},
        {"change the same one twice",
         [](PluginListEdit& edit) {
             // Changing the same index twice must still name that product only once in changedIDs.
             edit.change(1).version = QStringLiteral("2");
             edit.change(1).size = QStringLiteral("1 KB");
         },
         {"A", "B", "C"},
         {0, 2},
         {1}},
        {"replace",
         [](PluginListEdit& edit) {
             // Copying edit[0] keeps its id, so replace() still reports original[0].id as changed
             // even though the name differs.
             Plugin renamed = edit[0];
             renamed.name = QStringLiteral("Z");
             edit.replace(0, std::move(renamed));
         },
         {"Z", "B", "C"},
         {1, 2},
         {0}},
        {"erase", [](PluginListEdit& edit) { edit.erase(1); }, {"A", "C"}, {0, 2}, {1}},
        {"add", [&](PluginListEdit& edit) { edit.push_back(added); }, {"A", "B", "C", "D"}, {0, 1, 2}, {}},
        // Only A and C are single-format products without records.
        {"store synthesised records",
         [](PluginListEdit& edit) { edit.materializeBundleRecords(); },
         {"A", "B", "C"},
         {1},
         {0, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from its own copy of the original, so no row can see another row's edit.
        const PluginList before = original;
        PluginListEdit edit(before);
        row.edit(edit);
        const PluginList after = edit.list();

        EXPECT_EQ(names(after), row.names);
        EXPECT_EQ(before, copy) << "the list edited from never changes";
        for (const std::size_t index : row.shared) {
            // Looks up the original item itself among the new list's items. The reversal step in
            // LookupsFollowEveryEdit reads this same kind of equality as "shared, not copied".
            const auto found = std::ranges::find(after.items(), original.item(index));
            EXPECT_NE(found, after.items().end()) << index;
        }
        QSet<QUuid> changed;
        for (const std::size_t index : row.changed)
            changed.insert(original[index].id);
        // A pushed product has no index in the original list. When the list grew (only the "add"
        // row, by one), the new last product's id is expected as changed too.
        if (after.size() > original.size())
            changed.insert(after.back().id);
        EXPECT_EQ(edit.changedIDs(), changed);
        // Every row changes something, so the result must never be the source list itself; compare
        // the no-change test below.
        EXPECT_FALSE(after.isSameList(before));
    }
}

// B already has a stored record, so materializing records changes nothing. The edit must then hand
// back the very list it started from and name no ids.
TEST(PluginListTest, AnEditThatChangesNothingGivesTheVeryList) {
    const PluginList original = {
        product(QStringLiteral("B"), QStringLiteral("M"), std::vector{activeRecord("AU", "/b.component")})};
    PluginListEdit edit(original);
    edit.materializeBundleRecords();
    EXPECT_FALSE(edit.changedAny());
    EXPECT_TRUE(edit.list().isSameList(original));
    EXPECT_TRUE(edit.changedIDs().isEmpty());
}

// A list taken from an edit must not see later changes to the same index. From then on, the edit
// cannot keep writing into products that the published list shares.
TEST(PluginListTest, AChangeAfterTheListWasMadeLeavesThatListAlone) {
    PluginListEdit edit(threeProducts());
    edit.change(0).version = QStringLiteral("2");
    const PluginList published = edit.list();
    edit.change(0).version = QStringLiteral("3");
    EXPECT_EQ(published[0].version, QStringLiteral("2"));
    EXPECT_EQ(edit.list()[0].version, QStringLiteral("3"));
}

// A copy of an edit would share the products the edit owns and writes in place.
static_assert(!std::is_copy_constructible_v<PluginListEdit> && !std::is_copy_assignable_v<PluginListEdit>);
// Moves stay allowed; LookupsFollowEveryEdit reassigns its edit by moving a fresh PluginListEdit
// into it.
static_assert(std::is_move_constructible_v<PluginListEdit> && std::is_move_assignable_v<PluginListEdit>);

// Lookups by protection key and by id, the protection levels and the counts are read from what the
// list keeps beside its products, which every kind of edit, and every list made from an edit, must
// keep in step with the products.
TEST(PluginListTest, LookupsFollowEveryEdit) {
    // Brute-force expectation: the indices, in edit order, of products whose productProtectionKey
    // is in keys.
    const auto expected = [](const PluginListEdit& edit, const ProductKeySet& keys) {
        std::vector<std::size_t> indices;
        for (std::size_t index = 0; index < edit.size(); ++index) {
            if (keys.contains(productProtectionKey(edit[index])))
                indices.push_back(index);
        }
        return indices;
    };
    // Recomputes each product's id, index, protection level and the three counts by hand, then
    // compares them with what the list keeps. A null QUuid must never be found.
    const auto expectLookupsOf = [](const PluginList& list) {
        PluginList::Counts counts;
        for (std::size_t index = 0; index < list.size(); ++index) {
            const Plugin& plugin = list[index];
            EXPECT_EQ(list.idAt(index), plugin.id);
            EXPECT_EQ(list.indexOf(plugin.id), index);
            EXPECT_EQ(list.protectionLevelAt(index), plugin.protectionLevel());
            qsizetype quarantined = 0;
            // Quarantined bundles are counted per record, so one product can add more than one.
            plugin.forEachBundleRecord(
                [&](const PluginBundleRecord& record) { quarantined += record.isQuarantined() ? 1 : 0; });
            counts.active += isActiveProduct(plugin) ? 1 : 0;
            counts.protectedProducts += plugin.isProtected ? 1 : 0;
            counts.quarantinedBundles += quarantined;
        }
        EXPECT_EQ(list.counts().active, counts.active);
        EXPECT_EQ(list.counts().protectedProducts, counts.protectedProducts);
        EXPECT_EQ(list.counts().quarantinedBundles, counts.quarantinedBundles);
        EXPECT_FALSE(list.indexOf(QUuid()).has_value());
    };
    // Matches are decided through productProtectionKey in expected(), not through the spelling
    // here. The renames, the added "b" and the replacing "Z" below move products into and out of
    // this set.
    const ProductKeySet keys{QStringLiteral("m|b"), QStringLiteral("äpfel gmbh|ö"), QStringLiteral("m|z")};
    PluginListEdit edit(PluginList{product(QStringLiteral("A"), QStringLiteral("M")),
                                   product(QStringLiteral("B"), QStringLiteral("m")),
                                   product(QStringLiteral("Ö"), QStringLiteral("ÄPFEL GmbH"))});
    // The steps run in order on one edit and build on each other. Both the edit and the list it
    // makes are checked after every step.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"as loaded", [] {}},
        {"renamed in place", [&] { edit.change(0).name = QStringLiteral("Z"); }},
        {"renamed away", [&] { edit.change(1).name = QStringLiteral("Y"); }},
        {"a list made", [&] { edit = PluginListEdit(edit.list()); }},
        {"erased before others", [&] { edit.erase(0); }},
        {"added", [&] { edit.push_back(product(QStringLiteral("b"), QStringLiteral("M"))); }},
        {"replaced", [&] { edit.replace(0, product(QStringLiteral("Z"), QStringLiteral("M"))); }},
        {"protected and quarantined in place",
         [&] {
             // By now the edit holds Z, Ö and b in that order: index 1 is the product from ÄPFEL
             // GmbH and index 0 is the replacing Z.
             Plugin& protectedOne = edit.change(1);
             protectedOne.isProtected = true;
             // Quarantined by its own fields, without a stored record.
             protectedOne.quarantinePath = QStringLiteral("/q/y.vst3");
             protectedOne.quarantineOperationID = QStringLiteral("OP");
             edit.change(0).bundles = std::vector{quarantinedRecord(
                 QStringLiteral("VST3"), QStringLiteral("/z.vst3"), QStringLiteral("/q/z.vst3"))};
         }},
        {"another list made", [&] { edit = PluginListEdit(edit.list()); }},
        {"taken in another order",
         [&] {
             const PluginList whole = edit.list();
             // Indices 2, 1, 0 reverse the three products, and each item must be the same one the
             // whole list holds.
             const PluginList reversed = whole.subset({2, 1, 0});
             for (std::size_t index = 0; index < 3; ++index)
                 EXPECT_EQ(reversed.item(index), whole.item(2 - index)) << "shared, not copied";
             edit = PluginListEdit(reversed);
         }},
        {"only the active kept", [&] { edit = PluginListEdit(edit.list().activeOnly()); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        EXPECT_EQ(edit.indicesUnderProtectionKeys(keys), expected(edit, keys));
        expectLookupsOf(edit.list());
    }
    // An empty key set selects nothing.
    EXPECT_TRUE(edit.indicesUnderProtectionKeys({}).empty());
    const PluginList list = edit.list();
    EXPECT_EQ(list.size(), 2u) << "the quarantined product left the active list";
    // Filtering a list that is already all active must give back the very list.
    EXPECT_TRUE(list.activeOnly().isSameList(list));
}

// Every active product counts once in each facet, the quarantined products left out.
TEST(PluginListTest, ActiveFacetsCountEveryActiveProductOnce) {
    // Expected counts, traced: P0 A {AU, VST3} Intel; P1 A {AU, VST3} Intel, protected; P2 A VST3
    // Intel; P3 B VST3 Universal; P4 A {AU, VST3} Universal. That gives AU 3, VST3 5, multiple
    // formats 3, A 4 and B 1, Intel 3 and Universal 2, OK 4 and Protected 1. The quarantined
    // "Gone" must add nothing.
    std::vector<Plugin> plugins;
    const QStringList two{QStringLiteral("AU"), QStringLiteral("VST3")};
    for (const auto& [maker, formats, architecture] :
         std::vector<std::tuple<const char*, QStringList, const char*>>{{"A", two, "Intel"},
                                                                        {"A", two, "Intel"},
                                                                        {"A", {"VST3"}, "Intel"},
                                                                        {"B", {"VST3"}, "Universal"},
                                                                        {"A", two, "Universal"}}) {
        // Names come from the vector size before each push, so the products are P0 to P4.
        plugins.push_back(product(QStringLiteral("P%1").arg(plugins.size()), maker, std::nullopt, formats));
        plugins.back().architecture = architecture;
    }
    // Set before the insertion below, so this is P1, which then moves to index 2.
    plugins[1].status = PluginStatus::protected_;
    // Quarantined, between two products that share every value.
    plugins.insert(plugins.begin() + 1,
                   product(QStringLiteral("Gone"), QStringLiteral("A"),
                           std::vector{quarantinedRecord(QStringLiteral("AU"), QStringLiteral("/g.component"),
                                                         QStringLiteral("/q/g.component"))},
                           two));
    const PluginList list(plugins);
    const PluginList::ActiveFacets& facets = list.activeFacets();
    const auto counts = [](std::initializer_list<std::pair<const char*, int>> entries) {
        QHash<QString, int> made;
        for (const auto& [value, count] : entries)
            made.insert(QString::fromUtf8(value), count);
        return made;
    };
    EXPECT_EQ(facets.formats, counts({{"AU", 3}, {"VST3", 5}}));
    EXPECT_EQ(facets.multipleFormats, 3);
    EXPECT_EQ(facets.manufacturers, counts({{"A", 4}, {"B", 1}}));
    EXPECT_EQ(facets.architectures, counts({{"Intel", 3}, {"Universal", 2}}));
    EXPECT_EQ(facets.statuses, counts({{"OK", 4}, {"Protected", 1}}));
    // A copy of the list must return the same facets object, not a recount.
    EXPECT_EQ(&PluginList(list).activeFacets(), &facets) << "kept with the list it was worked out for";

    EXPECT_EQ(PluginList().activeFacets().formats.size(), 0);
}

// Moving the counts by the products each change names comes out as counting the new list afresh,
// and names exactly the facets that gained or lost a value.
TEST(PluginListTest, FacetsFollowedThroughRandomChangesMatchAFreshCount) {
    // A fixed seed makes every run take the same 400 steps, so a failure's step number reproduces
    // it.
    std::mt19937 random(52);
    const auto pick = [&](const QStringList& values) { return values[qsizetype(random() % values.size())]; };
    // The values include ones that differ only in case, a non-ASCII letter and an empty
    // architecture. The incremental count must treat these exactly as a fresh count does.
    const QStringList makers{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("B"),
                             QStringLiteral("Cé")};
    const QStringList architectures{QStringLiteral("Universal"), QStringLiteral("Intel"), QStringLiteral("")};
    const QStringList formats{QStringLiteral("AU"), QStringLiteral("VST3"), QStringLiteral("CLAP")};
    // Products without records: a quarantined status takes one out of the active products.
    const PluginStatus statuses[] = {PluginStatus::ok, PluginStatus::protected_, PluginStatus::legacy,
                                     PluginStatus::quarantined, PluginStatus::partiallyQuarantined};
    const auto reshape = [&](Plugin& plugin) {
        plugin.manufacturer = pick(makers);
        plugin.architecture = pick(architectures);
        plugin.status = statuses[random() % std::size(statuses)];
        plugin.formats = QStringList{pick(formats)};
        // Half the products get a second pick, which can repeat the first format.
        if (random() % 2)
            plugin.formats << pick(formats);
    };
    int made = 0;
    const auto make = [&] {
        // The counter gives every product made a distinct name; reshape() then fills in maker,
        // architecture, status and formats.
        Plugin plugin = product(QStringLiteral("P%1").arg(made++), {});
        reshape(plugin);
        return plugin;
    };
    std::vector<Plugin> start;
    for (int index = 0; index < 12; ++index)
        start.push_back(make());
    PluginList list(start);
    PluginList::ActiveFacets facets = list.activeFacets();
    const auto valuesOf = [](const QHash<QString, int>& counts) {
        return QSet(counts.keyBegin(), counts.keyEnd());
    };
    for (int step = 0; step < 400; ++step) {
        // Each step makes one to three changes to an edit of the current list.
        PluginListEdit edit(list);
        for (int change = 0, changes = 1 + int(random() % 3); change < changes; ++change) {
            const std::size_t at = edit.empty() ? 0 : random() % edit.size();
            // An empty edit always takes case 0, so `at` is used only when the edit has products.
            switch (edit.empty() ? 0 : random() % 3) {
            case 0:
                edit.push_back(make());
                break;
            case 1:
                edit.erase(at);
                break;
            default:
                // Reshaping through change() alters the product in place.
                reshape(edit.change(at));
            }
        }
        const PluginList next = edit.list();
        // The counts from before this step are kept, so the facets whose set of values changed can
        // be worked out.
        const PluginList::ActiveFacets before = facets;
        // Moves the counts from list to next using only the changed ids. It returns a bitmask of
        // the Facet values that gained or lost a value.
        const std::uint8_t moved = facets.follow(list, next, edit.changedIDs());
        const PluginList::ActiveFacets& fresh = next.activeFacets();
        ASSERT_EQ(facets, fresh) << "step " << step;
        using Facet = PluginList::ActiveFacets::Facet;
        const std::pair<const QHash<QString, int> PluginList::ActiveFacets::*, Facet> facetsOf[] = {
            {&PluginList::ActiveFacets::formats, Facet::format},
            {&PluginList::ActiveFacets::manufacturers, Facet::manufacturer},
            {&PluginList::ActiveFacets::architectures, Facet::architecture},
            {&PluginList::ActiveFacets::statuses, Facet::status}};
        std::uint8_t cameOrWent = 0;
        for (const auto& [values, facet] : facetsOf)
            cameOrWent |= valuesOf(before.*values) != valuesOf(fresh.*values) ? facet : 0;
        ASSERT_EQ(moved, cameOrWent) << "step " << step;
        // The next step edits the new list, which keeps list and facets describing the same
        // products.
        list = next;
    }
}

} // namespace
} // namespace quorvane::testing
