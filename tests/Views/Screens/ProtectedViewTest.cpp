/*
 * Exercises the protected-products screen's model and view against a store opened by the
 * transaction-screen fixture. It checks which products the screen lists and counts, which product
 * it inspects when it appears, and how the inspector follows protection changes made by the screen
 * or directly on the store. The fixture builds products whose bundle records each carry a
 * protection flag. It binds the model's selection to the local `selected` field, so each test
 * reads the selection from that field.
 */
#include "Views/Screens/Protected/ProtectedView.h"
#include "TransactionScreenTest.h"
#include "Views/Kit/ProtectedDetailPane.h"
#include "Views/Kit/SymbolLabel.h"

namespace quorvane {
namespace {

using testing::bundleRecord;
using testing::productOfRecords;

class ProtectedScreenTest : public testing::TransactionScreenTest {
protected:
    // Builds one product with one bundle record per flag in protection. Index 0 is an AU component
    // and each later index a VST3 bundle, tagged by position in formats, which holds two entries,
    // so protection takes at most two flags. For example, {true, false} gives a protected AU
    // record and an unprotected VST3 record.
    Plugin protectedProduct(const QString& name, const QString& manufacturer, std::vector<bool> protection) {
        std::vector<PluginBundleRecord> records;
        const QStringList formats{QStringLiteral("AU"), QStringLiteral("VST3")};
        for (std::size_t index = 0; index < protection.size(); ++index)
            records.push_back(bundleRecord(formats.at(qsizetype(index)),
                                           index == 0 ? component(name + QStringLiteral(".component"))
                                                      : vst3(name + QStringLiteral(".vst3")),
                                           protection[index]));
        return productOfRecords(name, manufacturer, std::move(records));
    }
    // Makes a product with no bundle records and the hostedByShell status. The first test expects
    // such a product to be listed and counted toward manufacturers while adding no formats.
    Plugin hostedByShell(const QString& name) {
        Plugin plugin = productOfRecords(name, QStringLiteral("Waves"), {});
        plugin.status = PluginStatus::hostedByShell;
        return plugin;
    }
    // Each call makes a model over the current store. Its binding reads and writes `selected`, so
    // any selection the model makes shows up in the fixture field.
    ProtectedViewModel model() {
        return ProtectedViewModel(
            *store, {[this] { return selected; }, [this](std::optional<QUuid> id) { selected = id; }});
    }
    // Keeps the order of plugins, so list expectations check store order as well as membership.
    QStringList names(const std::vector<Plugin>& plugins) const {
        QStringList result;
        for (const Plugin& plugin : plugins)
            result << plugin.name;
        return result;
    }

    // The id of the inspected product, as the root view keeps it.
    std::optional<QUuid> selected;
};

// Going by the cases, the Counts triple is listed products, protected formats and distinct
// manufacturers. In the second case Free is dropped; Part, Full and Held hold 1 + 2 + 1 = 4
// protected records from two manufacturers, giving {3, 4, 2}.
TEST_F(ProtectedScreenTest, ListsEveryProtectedProductInStoreOrderAndCountsItsFormatsAndManufacturers) {
    struct Case {
        const char* name;
        std::vector<Plugin> plugins;
        QStringList listed;
        ProtectedViewModel::Counts counts;
    };
    Plugin quarantinedProtected =
        protectedProduct(QStringLiteral("Held"), QStringLiteral("Orsolind"), {true});
    // Quarantined status is not expected to keep a product with a protected record off the list.
    quarantinedProtected.status = PluginStatus::quarantined;
    const std::vector<Case> cases{
        {"nothing protected",
         {protectedProduct(QStringLiteral("Free"), QStringLiteral("Orsolind"), {false, false})},
         {},
         {0, 0, 0}},
        {"partial, full and a quarantined one",
         {protectedProduct(QStringLiteral("Part"), QStringLiteral("Orsolind"), {true, false}),
          protectedProduct(QStringLiteral("Free"), QStringLiteral("Orsolind"), {false}),
          protectedProduct(QStringLiteral("Full"), QStringLiteral("Fernhill"), {true, true}),
          quarantinedProtected},
         {QStringLiteral("Part"), QStringLiteral("Full"), QStringLiteral("Held")},
         {3, 4, 2}},
        {"a shell-hosted product counts but adds no format",
         {hostedByShell(QStringLiteral("SSL Channel"))},
         {QStringLiteral("SSL Channel")},
         {1, 0, 1}},
        {"manufacturers differing in case count twice",
         {protectedProduct(QStringLiteral("One"), QStringLiteral("orsolind"), {true}),
          protectedProduct(QStringLiteral("Two"), QStringLiteral("Orsolind"), {true})},
         {QStringLiteral("One"), QStringLiteral("Two")},
         {2, 2, 2}},
    };
    for (const Case& test : cases) {
        // Each case opens its own products before a model is made over them.
        open(test.plugins);
        const auto screen = model();
        const auto listed = screen.protectedPlugins();
        EXPECT_EQ(names(listed), test.listed) << test.name;
        // counts is static and takes the listed vector, so it counts only what protectedPlugins
        // returned.
        EXPECT_EQ(ProtectedViewModel::counts(listed), test.counts) << test.name;
    }
}

// Free is selected beforehand, yet appear() moves the selection to Part, the first protected
// product. The inspector then shows both of Part's records, including the unprotected one.
TEST_F(ProtectedScreenTest, AppearingSelectsTheFirstProtectedProductWhateverWasSelected) {
    const Plugin free = protectedProduct(QStringLiteral("Free"), QStringLiteral("Orsolind"), {false});
    open({free, protectedProduct(QStringLiteral("Part"), QStringLiteral("Orsolind"), {true, false})});
    selected = free.id;
    auto screen = model();
    screen.appear();
    ASSERT_TRUE(screen.selectedPlugin().has_value());
    EXPECT_EQ(screen.selectedPlugin()->name, QStringLiteral("Part"));
    EXPECT_EQ(screen.inspectorBundles().size(), 2u);

    // With no protected product left, appear() clears the bound selection and the inspector has no
    // bundles.
    open({free});
    auto empty = model();
    empty.appear();
    EXPECT_FALSE(selected.has_value());
    EXPECT_TRUE(empty.inspectorBundles().empty());
}

// Changes made through the model re-resolve the selection. It stays on a product that still has a
// protected record and shows that product's fresh record. Otherwise it moves to the first
// protected product, or to none.
TEST_F(ProtectedScreenTest, AfterAChangeTheInspectorShowsTheFreshRecordOrMovesToTheFirstStillProtected) {
    const Plugin first = protectedProduct(QStringLiteral("First"), QStringLiteral("Orsolind"), {true});
    const Plugin second =
        protectedProduct(QStringLiteral("Second"), QStringLiteral("Orsolind"), {true, true});
    open({first, second});
    auto screen = model();

    // Unprotecting one of two formats leaves the product listed: the fresh record is shown.
    screen.setBundleProtection(second, second.bundleRecords().at(0), false);
    // The selection stays on Second because its VST3 record is still protected.
    EXPECT_EQ(selected, second.id);
    ASSERT_TRUE(screen.selectedPlugin().has_value());
    // `second` is a copy taken before the change and still reads protected, so the fresh record is
    // read through selectedPlugin.
    EXPECT_FALSE(screen.selectedPlugin()->bundleRecords().at(0).isProtected);

    // Removing its last protected format drops it: the first protected product is shown.
    screen.setProtection(*screen.selectedPlugin(), false);
    // Second has no protected record left, so the selection falls back to First, the first
    // protected product in store order.
    EXPECT_EQ(selected, first.id);

    screen.setBundleProtection(first, first.bundleRecords().at(0), false);
    // First's only record is now unprotected, so no product is listed and the selection is
    // cleared.
    EXPECT_FALSE(selected.has_value());
}

// Builds the full view and changes protection directly on the store, bypassing the model. The view
// must notice the change on its own and refresh its inspector pane, read here through the pane's
// badge texts.
TEST_F(ProtectedScreenTest, TheInspectorFollowsProtectionChangedOnAnotherScreen) {
    const Plugin first = protectedProduct(QStringLiteral("First"), QStringLiteral("Orsolind"), {true});
    const Plugin second =
        protectedProduct(QStringLiteral("Second"), QStringLiteral("Orsolind"), {true, true});
    open({first, second});
    ProtectedView view(*store,
                       {[this] { return selected; }, [this](std::optional<QUuid> id) { selected = id; }});
    view.model().select(second);
    // Collects the texts of the detail pane's protectionBadge labels, one per shown bundle record,
    // in child order.
    const auto badges = [&view] {
        QStringList texts;
        for (auto* badge : view.findChild<ProtectedDetailPane*>()->findChildren<SymbolLabel*>(
                 QStringLiteral("protectionBadge")))
            texts << badge->text();
        return texts;
    };

    // The store changes without this screen's actions: the inspector shows the fresh record...
    store->setFormatProtection(selection(second), false);
    EXPECT_EQ(selected, second.id);
    // Record 0 is now unprotected and record 1 still protected, so the badges read in record
    // order.
    EXPECT_EQ(badges(), (QStringList{QStringLiteral("Not Protected"), QStringLiteral("Protected")}));

    // ...and moves on once the product has left this screen's list.
    store->setFormatProtection(selection(second, 1), false);
    // Unprotecting Second's record at index 1 leaves it with none, so it drops off the list. The
    // inspector moves to First, whose single record shows one Protected badge.
    EXPECT_EQ(selected, first.id);
    EXPECT_EQ(badges(), QStringList{QStringLiteral("Protected")});
}

} // namespace
} // namespace quorvane
