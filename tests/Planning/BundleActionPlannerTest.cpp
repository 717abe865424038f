/*
 * Checks makeBundleActionPlan, bundleActionBlockingMessage, bundleSizeInBytes and plannerRecords
 * against bundles that PlanningFixture creates in a temporary tree. A plan turns format-bundle
 * selections into items to move or protect, plus blocked selections with a reason and a sentence.
 * The tests pin the refusal order, from stale preview and pending transaction to duplicate and
 * missing selections, then per-bundle checks, with the size limit last. They also cover path
 * safety through links, destination naming, and the cheap path of bundleActionBlockingMessage.
 */
#include "PlanningFixture.h"

#include "Planning/BundleActionPlanner.h"
#include "Planning/PlannerRecords.h"

#include <gtest/gtest.h>

#include <QFile>

#include <utility>

namespace quorvane {
namespace {

using testing::PlanningFixture;
using Reason = BundleActionBlockingReason;

class BundleActionPlannerTest : public ::testing::Test, public PlanningFixture {
protected:
    // verify maps to verifyBundlesOnDisk. Passing false lets bundles that were never created on
    // disk still be planned. previewed defaults to none, so the request is not checked against a
    // preview.
    BundleActionPlan plan(BundleActionKind operation, const std::vector<PluginBundleSelection>& selections,
                          const std::vector<Plugin>& plugins, bool verify = true,
                          std::optional<InventoryRevisionToken> previewed = std::nullopt,
                          bool pending = false, std::optional<QString> trash = std::nullopt) {
        const PluginList list(plugins);
        return makeBundleActionPlan({.operation = operation,
                                     .selections = selections,
                                     .plugins = list,
                                     .currentRevision = revision,
                                     .fileSystem = fileSystem,
                                     .pathPolicy = policy,
                                     .previewedRevision = previewed,
                                     .hasPendingTransaction = pending,
                                     .trashDirectory = trash,
                                     .verifyBundlesOnDisk = verify});
    }

    // A fresh token per test. A plan is stale only when the previewed token differs from this one.
    InventoryRevisionToken revision = InventoryRevisionToken::fresh();
};

// Expected refusal sentences that do not name a bundle. The others are prefixed with product name
// and format.
const QString staleText =
    "The inventory changed after this action was previewed. Review the current formats and try again.";
const QString pendingText = "A previous privileged plugin transaction still needs reconciliation.";
const QString duplicateText = "The same format bundle was selected more than once.";
const QString missingText = "This format record changed. Run a new scan and review the action again.";
const QString tooManyText = "One verified transaction can contain no more than 256 format bundles.";
const QString trashUnsafeText = u"The current user\u2019s Finder Trash is unavailable or unsafe."_qs;

// One row per entry of the refusal catalogue, in catalogue order.
TEST_F(BundleActionPlannerTest, EveryRefusalOfTheCatalogueOnceInOrder) {
    // The default Trash folder must exist so the trash rows get past the Trash check to their own
    // refusals.
    QDir().mkpath(trashFolder());
    const QString delay = makeBundle(vst2("Delay X.vst"));
    const Plugin missingRecord = product("Gone", "Acme", {active("VST3", vst3("Gone.vst3"))});
    const Plugin shell =
        product("WaveShell1 14.0", "Waves", {active("VST3", makeBundle(vst3("WaveShell1.vst3")))});
    const Plugin quarantinedDelay = product("Delay X", "Acme", {quarantined("VST2", delay)});
    const Plugin protectedDelay =
        product("Delay P", "Acme", {active("VST2", makeBundle(vst2("P.vst")), true)});
    const Plugin outside =
        product("Stray", "Acme", {active("VST3", makeBundle(tree.path("elsewhere/S.vst3")))});
    // Built in a lambda so the quarantined record can lose its originalPath while staying const.
    const Plugin restoreWithoutOriginal = [&] {
        Plugin p = product("Rev", "Acme", {quarantined("VST3", vst3("Rev.vst3"))});
        p.bundles->front().originalPath.reset();
        return p;
    }();
    const Plugin occupiedOriginal =
        product("Occ", "Acme", {quarantined("VST3", makeBundle(vst3("Occ.vst3")))});
    const Plugin protectedTrash = product("PT", "Acme", {quarantined("VST3", vst3("PT.vst3"), true, true)});
    const Plugin missingCopy = product("MC", "Acme", {quarantined("VST3", vst3("MC.vst3"), false)});

    struct Row {
        BundleActionKind operation;
        std::vector<PluginBundleSelection> selections;
        std::vector<Plugin> plugins;
        std::optional<InventoryRevisionToken> previewed;
        bool pending;
        std::optional<QString> trash;
        Reason reason;
        QString detail;
    };
    // A selection of an unknown product, for rows where only plan-wide refusals matter.
    const PluginBundleSelection any{makeUuid(), "VST3|/x.vst3"};
    // Each row is built to trigger one refusal. Only the last blocked entry is checked, because
    // rows such as the duplicate one also block an earlier selection.
    const std::vector<Row> rows{
        {BundleActionKind::quarantine,
         {any},
         {},
         InventoryRevisionToken::fresh(),
         false,
         {},
         Reason::staleInventory,
         staleText},
        {BundleActionKind::quarantine, {any}, {}, {}, true, {}, Reason::pendingTransaction, pendingText},
        {BundleActionKind::quarantine,
         {select(missingRecord), select(missingRecord)},
         {missingRecord},
         {},
         false,
         {},
         Reason::duplicateSelection,
         duplicateText},
        {BundleActionKind::quarantine,
         {any},
         {missingRecord},
         {},
         false,
         {},
         Reason::missingBundle,
         missingText},
        {BundleActionKind::protect,
         {select(shell)},
         {shell},
         {},
         false,
         {},
         Reason::mandatoryProtection,
         u"WaveShell1 14.0 \u2014 VST3: Shared shells and WaveShell-hosted products cannot be moved as "
         u"independent "
         "bundles."_qs},
        {BundleActionKind::quarantine,
         {select(quarantinedDelay)},
         {quarantinedDelay},
         {},
         false,
         {},
         Reason::invalidState,
         u"Delay X \u2014 VST2: This format is already quarantined."_qs},
        {BundleActionKind::quarantine,
         {select(protectedDelay)},
         {protectedDelay},
         {},
         false,
         {},
         Reason::protectedBundle,
         u"Delay P \u2014 VST2: Remove format protection before quarantining this bundle."_qs},
        {BundleActionKind::quarantine,
         {select(outside)},
         {outside},
         {},
         false,
         {},
         Reason::unsafePath,
         u"Stray \u2014 VST3: The scanned path is missing or is not a verified bundle in a standard plugin folder."_qs},
        // The quarantine destination is checked in its own test: its name is only known to the plan.
        {BundleActionKind::restore,
         {select(restoreWithoutOriginal)},
         {restoreWithoutOriginal},
         {},
         false,
         {},
         Reason::invalidState,
         u"Rev \u2014 VST3: The verified quarantine record is missing or no longer matches disk."_qs},
        {BundleActionKind::restore,
         {select(occupiedOriginal)},
         {occupiedOriginal},
         {},
         false,
         {},
         Reason::destinationExists,
         u"Occ \u2014 VST3: A bundle already exists at the recorded original location."_qs},
        {BundleActionKind::trash,
         {select(protectedTrash)},
         {protectedTrash},
         {},
         false,
         {},
         Reason::protectedBundle,
         u"PT \u2014 VST3: Remove format protection before moving this bundle to Trash."_qs},
        {BundleActionKind::trash,
         {select(missingCopy)},
         {missingCopy},
         {},
         false,
         tree.path("no-trash"),
         Reason::unsafePath,
         trashUnsafeText},
        {BundleActionKind::trash,
         {select(missingCopy)},
         {missingCopy},
         {},
         false,
         {},
         Reason::invalidState,
         u"MC \u2014 VST3: The verified quarantine record or a safe Trash destination is unavailable."_qs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.detail.toStdString());
        const BundleActionPlan result =
            plan(row.operation, row.selections, row.plugins, true, row.previewed, row.pending, row.trash);
        ASSERT_FALSE(result.blockedSelections.empty());
        const auto& last = result.blockedSelections.back();
        EXPECT_EQ(last.reason, row.reason);
        EXPECT_EQ(last.detail, row.detail);
        // blockingMessage() reports the first blocked selection's sentence, not the last.
        EXPECT_EQ(result.blockingMessage(), result.blockedSelections.front().detail);
    }
}

TEST_F(BundleActionPlannerTest, OccupiedQuarantineDestinationIsRefused) {
    // The plan draws the destination's name itself, so a disk that reports every path present
    // stands in for an occupied operation folder.
    struct EverythingExists final : FileSystemProbe {
        // Reporting every path as present makes the destination drawn for the one selection look
        // occupied.
        bool fileExists(const QString&) const override { return true; }
        std::optional<LinkFlags> linkFlags(const QString&) const override { return LinkFlags{true, false}; }
        QString homeDirectory() const override { return "/home/nobody"; }
    } disk;
    const Plugin synth = product("Synth", "Acme", {active("VST3", makeBundle(vst3("Synth.vst3")))});
    const auto result = makeBundleActionPlan({.operation = BundleActionKind::quarantine,
                                              .selections = {select(synth)},
                                              .plugins = PluginList({synth}),
                                              .currentRevision = revision,
                                              .fileSystem = disk,
                                              .pathPolicy = policy});
    // Only one refusal results, so under this probe the source checks pass and only the
    // destination check fails.
    ASSERT_EQ(result.blockedSelections.size(), 1u);
    EXPECT_EQ(result.blockedSelections[0].reason, Reason::destinationExists);
    EXPECT_EQ(result.blockedSelections[0].detail,
              u"Synth \u2014 VST3: The protected quarantine destination already exists."_qs);
}

TEST_F(BundleActionPlannerTest, EmptySelectionHasNothingToDo) {
    // Nothing blocks an empty selection, yet a plan without items still explains why it cannot
    // run.
    const auto result = plan(BundleActionKind::quarantine, {}, {});
    EXPECT_TRUE(result.items.empty());
    EXPECT_TRUE(result.blockedSelections.empty());
    EXPECT_EQ(result.blockingMessage(), "No eligible format bundles are selected.");
    // The plan records the revision it was made against.
    EXPECT_EQ(result.inventoryRevision, revision);
}

TEST_F(BundleActionPlannerTest, TransactionSizeLimit) {
    std::vector<Plugin> plugins;
    std::vector<PluginBundleSelection> selections;
    for (int index = 0; index < 300; ++index) {
        plugins.push_back(product(QString("P%1").arg(index), "Acme",
                                  {active("VST3", vst3(QString("P%1.vst3").arg(index)))}));
        selections.push_back(select(plugins.back()));
    }
    for (const size_t count : {size_t{1}, size_t{256}}) {
        const std::vector<PluginBundleSelection> some(selections.begin(), selections.begin() + count);
        // verify is false because these 300 bundles exist only as records.
        const auto result = plan(BundleActionKind::quarantine, some, plugins, false);
        EXPECT_EQ(result.items.size(), count);
        EXPECT_TRUE(result.blockedSelections.empty());
        EXPECT_EQ(result.blockingMessage(), std::nullopt);
    }
    const std::vector<PluginBundleSelection> over(selections.begin(), selections.begin() + 257);
    const auto refused = plan(BundleActionKind::quarantine, over, plugins, false);
    // All 257 items are still planned. The limit adds one blocked entry, charged to the first
    // selection, without removing any item.
    EXPECT_EQ(refused.items.size(), 257u);
    ASSERT_EQ(refused.blockedSelections.size(), 1u);
    EXPECT_EQ(refused.blockedSelections[0].selection, selections[0]);
    EXPECT_EQ(refused.blockedSelections[0].reason, Reason::tooManyItems);
    EXPECT_EQ(refused.blockingMessage(), tooManyText);

    // Refused and repeated entries count too, and the size entry comes last.
    std::vector<PluginBundleSelection> mixed(selections.begin(), selections.begin() + 255);
    mixed.push_back(selections[0]);
    mixed.push_back({makeUuid(), "VST3|/nowhere.vst3"});
    const auto counted = plan(BundleActionKind::quarantine, mixed, plugins, false);
    ASSERT_EQ(counted.blockedSelections.size(), 3u);
    EXPECT_EQ(counted.blockedSelections[0].reason, Reason::duplicateSelection);
    EXPECT_EQ(counted.blockedSelections[1].reason, Reason::missingBundle);
    EXPECT_EQ(counted.blockedSelections[2].reason, Reason::tooManyItems);

    // A stale preview refuses each selection and nothing else.
    const auto stale =
        plan(BundleActionKind::quarantine, selections, plugins, false, InventoryRevisionToken::fresh());
    EXPECT_EQ(stale.blockedSelections.size(), 300u);
    EXPECT_TRUE(stale.items.empty());
    for (const auto& blocked : stale.blockedSelections)
        EXPECT_EQ(blocked.reason, Reason::staleInventory);
}

TEST_F(BundleActionPlannerTest, StaleWinsOverPendingAndEqualRevisionsAreNotStale) {
    const Plugin synth = product("Synth", "Acme", {active("VST3", vst3("Synth.vst3"))});
    const std::vector<PluginBundleSelection> twice{select(synth), select(synth)};
    // Both the preview and the pending flag are set: staleness wins. The repeated selection gets
    // the stale refusal, not a duplicate one.
    const auto stale =
        plan(BundleActionKind::restore, twice, {synth}, true, InventoryRevisionToken::fresh(), true);
    ASSERT_EQ(stale.blockedSelections.size(), 2u);
    EXPECT_EQ(stale.blockedSelections[1].reason, Reason::staleInventory);
    EXPECT_EQ(stale.blockedSelections[1].detail, staleText);

    // With an equal revision the pending transaction blocks every selection. Neither the duplicate
    // check nor the per-bundle checks add anything.
    const auto pending = plan(BundleActionKind::restore, twice, {synth}, true, revision, true);
    ASSERT_EQ(pending.blockedSelections.size(), 2u);
    EXPECT_EQ(pending.blockedSelections[0].reason, Reason::pendingTransaction);
    EXPECT_EQ(pending.blockedSelections[1].reason, Reason::pendingTransaction);
    EXPECT_TRUE(pending.productsLosingAllActiveFormats.empty());

    const auto current = plan(BundleActionKind::quarantine, {select(synth)}, {synth}, false, revision, false);
    EXPECT_EQ(current.items.size(), 1u);
}

TEST_F(BundleActionPlannerTest, ResolutionAndShellRules) {
    const Plugin synth = product("Synth", "Acme", {active("VST3", vst3("Synth.vst3"))});
    // Bundle keys are matched exactly, so the upper-cased key finds no record.
    const PluginBundleSelection otherCase{synth.id, synth.bundles->front().id().toUpper()};
    const PluginBundleSelection unknownProduct{makeUuid(), synth.bundles->front().id()};
    const Plugin hosted = product("Hosted", "Waves", {active("AU", components("Hosted.component"))},
                                  PluginStatus::hostedByShell);
    // A shell-hosted copy without bundle records: no record is synthesised for it, so its
    // selection cannot resolve.
    Plugin hostedWithoutRecords = hosted;
    hostedWithoutRecords.id = makeUuid();
    hostedWithoutRecords.bundles.reset();
    hostedWithoutRecords.path = components("Hosted.component");

    const auto result = plan(BundleActionKind::removeProtection,
                             {unknownProduct,
                              unknownProduct,
                              otherCase,
                              select(hosted),
                              {hostedWithoutRecords.id, bundleKey("AU", hostedWithoutRecords.path)}},
                             {synth, hosted, hostedWithoutRecords});
    ASSERT_EQ(result.blockedSelections.size(), 5u);
    // The unknown product is refused as missing the first time and as a duplicate the second.
    // Shell hosting refuses even removeProtection, and the record-less hosted copy is missing.
    const std::vector<Reason> reasons{Reason::missingBundle, Reason::duplicateSelection,
                                      Reason::missingBundle, Reason::mandatoryProtection,
                                      Reason::missingBundle};
    for (size_t index = 0; index < reasons.size(); ++index)
        EXPECT_EQ(result.blockedSelections[index].reason, reasons[index]) << index;
    EXPECT_EQ(result.blockedSelections[0].detail, missingText);
}

TEST_F(BundleActionPlannerTest, ProtectionPlansMoveNothing) {
    // A product with no bundle records and one format, so the planner works from a record
    // synthesised from the product's own fields.
    Plugin single = product("Solo", "Acme", {});
    single.bundles.reset();
    single.formats = QStringList{"AU"};
    single.path = components("Solo.component");
    single.quarantinePath = quarantineRoot() + "/X/Solo.component";
    const Plugin records = product("Duo", "Acme", {active("VST3", vst3("Duo.vst3"), true, "3 gb")});
    const auto result = plan(BundleActionKind::protect,
                             {{single.id, bundleKey("AU", single.path)}, select(records)}, {single, records});
    ASSERT_EQ(result.items.size(), 2u);
    // The synthesised record takes its source from the product's quarantinePath when that is set.
    EXPECT_EQ(result.items[0].sourcePath, single.quarantinePath);
    EXPECT_EQ(result.items[1].sourcePath, records.bundles->front().path);
    // "3 gb" parses with decimal units and any letter case, giving 3'000'000'000.
    EXPECT_EQ(result.items[1].sizeInBytes, 3'000'000'000);
    for (const auto& item : result.items) {
        // Protecting moves nothing, so items carry no destination and no operation ID.
        EXPECT_FALSE(item.destinationPath);
        EXPECT_FALSE(item.operationID);
    }
}

TEST_F(BundleActionPlannerTest, QuarantineItems) {
    const Plugin synth = product("Synth", "Acme",
                                 {active("VST3", makeBundle(vst3("Synth.vst3"))),
                                  active("AU", makeBundle(components("Synth.component"))),
                                  quarantined("VST2", vst2("Synth.vst"))});
    // The two active formats are selected and the already quarantined VST2 is not. Items follow
    // selection order.
    const auto both = plan(BundleActionKind::quarantine, {select(synth, 0), select(synth, 1)}, {synth});
    ASSERT_EQ(both.items.size(), 2u);
    EXPECT_TRUE(both.blockedSelections.empty());
    const auto& item = both.items[0];
    EXPECT_EQ(item.pluginName, "Synth");
    EXPECT_EQ(item.manufacturer, "Acme");
    EXPECT_EQ(item.format, "VST3");
    EXPECT_EQ(item.sourcePath, vst3("Synth.vst3"));
    EXPECT_EQ(item.sizeInBytes, 12'500'000);
    // Each quarantine item gets a new upper-case UUID as operation ID. The destination is the
    // quarantine root, then that ID, then the bundle's file name.
    ASSERT_TRUE(item.operationID && parseUuid(*item.operationID));
    EXPECT_EQ(*item.operationID, item.operationID->toUpper());
    EXPECT_EQ(item.destinationPath, quarantineRoot() + "/" + *item.operationID + "/Synth.vst3");
    EXPECT_NE(both.items[0].operationID, both.items[1].operationID);
    // Quarantining both active formats leaves the product with none active, so it is listed.
    // Selecting one of them lists nothing.
    EXPECT_EQ(both.productsLosingAllActiveFormats, std::set<QUuid>{synth.id});

    const auto one = plan(BundleActionKind::quarantine, {select(synth, 0)}, {synth});
    EXPECT_TRUE(one.productsLosingAllActiveFormats.empty());

    // A source gone from disk still plans when the disk is not consulted.
    const Plugin gone = product("Gone", "Acme", {active("VST3", vst3("Gone.vst3"))});
    EXPECT_EQ(plan(BundleActionKind::quarantine, {select(gone)}, {gone}, false).items.size(), 1u);
    EXPECT_EQ(plan(BundleActionKind::quarantine, {select(gone)}, {gone}, true).blockedSelections.at(0).reason,
              Reason::unsafePath);

    // The already-quarantined test comes before the protection test.
    const Plugin both2 = product("Both", "Acme", {quarantined("VST3", vst3("Both.vst3"), true, true)});
    // Quarantined and protected at once: the state refusal comes first.
    EXPECT_EQ(plan(BundleActionKind::quarantine, {select(both2)}, {both2}).blockedSelections.at(0).reason,
              Reason::invalidState);
}

// A plan shares what the disk showed between its bundles, a batch at a time; every bundle is still
// judged by where its own folder leads, in every batch.
TEST_F(BundleActionPlannerTest, LinkedFoldersAreJudgedForEveryBundleOfALargePlan) {
    // Creates the VST3 folder itself so links can be placed inside it.
    makeBundle(vst3(""));
    ASSERT_TRUE(QFile::link(tree.makeDirectory("elsewhere"), vst3("Outside")));
    ASSERT_TRUE(QFile::link(makeBundle(vst3("Real")), vst3("Inside")));
    std::vector<Plugin> plugins;
    std::vector<PluginBundleSelection> selections;
    for (int index = 0; index < 150; ++index) {
        const QString name = QStringLiteral("P%1.vst3").arg(index);
        // Indices 7, 57 and 107 go through a link leading outside the plugin folders. Indices 8,
        // 58 and 108 go through a link to a folder inside it.
        const QString folder = index % 50 == 7 ? "Outside/" : index % 50 == 8 ? "Inside/" : "";
        if (!folder.isEmpty())
            makeBundle((folder == "Outside/" ? tree.path("elsewhere") : vst3("Real")) + "/" + name);
        else
            makeBundle(vst3(name));
        plugins.push_back(product(name, "Acme", {active("VST3", vst3(folder + name))}));
        selections.push_back(select(plugins.back()));
    }
    const auto planned = plan(BundleActionKind::quarantine, selections, plugins);
    ASSERT_EQ(planned.blockedSelections.size(), 3u);
    for (const auto& blocked : planned.blockedSelections)
        EXPECT_EQ(blocked.reason, Reason::unsafePath);
    // 150 selections minus the three that pass through the outside link.
    ASSERT_EQ(planned.items.size(), 147u);
    // Item 7 is P8, reached through the inside link, and its source is the link's resolved
    // location.
    EXPECT_EQ(planned.items[7].sourcePath, vst3("Real/P8.vst3"));
    EXPECT_EQ(planned.items[146].sourcePath, vst3("P149.vst3"));
}

// A screen asks only why an action is unavailable: the answer is the whole plan's, and the disk is
// not read past the first refusal.
TEST_F(BundleActionPlannerTest, TheBlockingMessageIsTheWholePlansAndStopsAtTheFirstRefusal) {
    // Counts fileExists calls and forwards the rest to the real disk, so the test can see how far
    // the disk was read.
    struct CountingDisk final : FileSystemProbe {
        explicit CountingDisk(const FileSystemProbe& disk) : real(disk) {}
        bool fileExists(const QString& path) const override {
            ++looks;
            return real.fileExists(path);
        }
        std::optional<LinkFlags> linkFlags(const QString& path) const override {
            return real.linkFlags(path);
        }
        QString homeDirectory() const override { return real.homeDirectory(); }
        const FileSystemProbe& real;
        mutable int looks = 0;
    } disk(fileSystem);
    std::vector<Plugin> plugins;
    std::vector<PluginBundleSelection> eligible;
    for (int index = 0; index < 257; ++index) {
        const QString name = QStringLiteral("P%1.vst3").arg(index);
        plugins.push_back(product(name, "Acme", {active("VST3", makeBundle(vst3(name)))}));
        eligible.push_back(select(plugins.back()));
    }
    plugins.push_back(product("Locked", "Acme", {active("VST3", makeBundle(vst3("Locked.vst3")), true)}));
    const PluginBundleSelection locked = select(plugins.back());
    plugins.push_back(product("Gone", "Acme", {active("VST3", vst3("Gone.vst3"))}));
    const PluginBundleSelection gone = select(plugins.back());
    // 40 eligible bundles, mixed below with a protected one, one missing from disk, a repeat, all
    // 257, or none.
    const std::vector<PluginBundleSelection> some(eligible.begin(), eligible.begin() + 40);
    const auto with = [&](std::vector<PluginBundleSelection> first,
                          const std::vector<PluginBundleSelection>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    struct Row {
        const char* what;
        std::vector<PluginBundleSelection> selections;
        bool readsPastTheFirst;
    };
    const std::vector<Row> rows{
        {"protected first", with({locked}, some), false},
        {"missing from disk last", with(some, {gone}), true},
        {"repeated", with(some, {some.front()}), true},
        {"all eligible", some, true},
        {"too many", eligible, true},
        {"none", {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        disk.looks = 0;
        const BundleActionRequest request{.operation = BundleActionKind::quarantine,
                                          .selections = row.selections,
                                          .plugins = plugins,
                                          .currentRevision = revision,
                                          .fileSystem = disk,
                                          .pathPolicy = policy};
        const auto whole = makeBundleActionPlan(request);
        // Saves the full plan's count and resets the counter before the message-only call.
        const int wholeLooks = std::exchange(disk.looks, 0);
        EXPECT_EQ(bundleActionBlockingMessage(request), whole.blockingMessage());
        if (row.readsPastTheFirst)
            EXPECT_EQ(disk.looks, wholeLooks);
        else
            EXPECT_EQ(disk.looks, 0);
    }
}

TEST_F(BundleActionPlannerTest, RestoreAndTrashItems) {
    QDir().mkpath(trashFolder());
    const Plugin synth =
        product("Synth", "Acme",
                {quarantined("VST3", vst3("Name.vst3")), active("AU", components("Name.component"))});
    const Plugin other = product("Other", "Beta", {quarantined("VST3", vst3("Sub/Name.vst3"))});
    const auto& record = synth.bundles->front();

    const auto restore = plan(BundleActionKind::restore, {select(synth)}, {synth});
    ASSERT_EQ(restore.items.size(), 1u);
    EXPECT_EQ(restore.items[0].sourcePath, record.quarantinePath);
    // A restore moves the quarantined copy back to its recorded original path and keeps the
    // quarantine operation ID.
    EXPECT_EQ(restore.items[0].destinationPath, vst3("Name.vst3"));
    EXPECT_EQ(restore.items[0].operationID, record.quarantineOperationID);
    EXPECT_TRUE(restore.productsLosingAllActiveFormats.empty());

    const auto trash = plan(BundleActionKind::trash, {select(synth), select(other)}, {synth, other});
    ASSERT_EQ(trash.items.size(), 2u);
    EXPECT_EQ(trash.items[0].sourcePath, record.quarantinePath);
    EXPECT_EQ(trash.items[0].destinationPath, trashFolder() + "/Name.vst3");
    // Two bundles with the same file name going to one Trash get distinct names: the second gets "
    // 2" before the extension.
    EXPECT_EQ(trash.items[1].destinationPath, trashFolder() + "/Name 2.vst3");
    EXPECT_EQ(trash.items[0].operationID, record.quarantineOperationID);

    // A Trash folder that is a link to a directory is unsafe.
    const QString link = tree.path("linked-trash");
    ASSERT_TRUE(QFile::link(trashFolder(), link));
    const auto linked = plan(BundleActionKind::trash, {select(synth)}, {synth}, true, {}, false, link);
    EXPECT_EQ(linked.blockedSelections.at(0).detail, trashUnsafeText);
}

TEST_F(BundleActionPlannerTest, BundlesTheRecordKeyCannotTellApartAreRefused) {
    // This disk tells case and Unicode forms apart; the record key does not.
    const auto refusal = [](const Plugin& plugin, const QString& path, const QString& other) {
        return bundleSentence(plugin.name, plugin.bundles->front().format,
                              "Quorvane cannot tell this bundle apart from another one it records: " + path +
                                  " and " + other + ". Rename or remove one of them, then scan again.");
    };
    const QString upper = makeBundle(vst3("Surge XT.vst3"));
    const QString lower = makeBundle(vst3("surge xt.vst3"));
    const QString composed = makeBundle(vst3(u"Caf\u00e9.vst3"_qs));
    const QString decomposed = makeBundle(vst3(u"Cafe\u0301.vst3"_qs));
    const Plugin surge = product("Surge XT", "Acme", {active("VST3", upper)});
    const Plugin surgeTwin = product("surge xt", "Acme", {active("VST3", lower)});
    const Plugin cafe = product("Cafe", "Acme", {active("VST3", composed)});
    const Plugin cafeTwin = product("Cafe 2", "Acme", {active("VST3", decomposed)});
    // Quarantined from where an active twin now is, and two quarantined from places that differ in case.
    const Plugin back = product("Back", "Acme", {quarantined("VST3", vst3("SURGE XT.vst3"))});
    const Plugin one = product("One", "Acme", {quarantined("VST3", vst3("Pair.vst3"))});
    const Plugin two = product("Two", "Acme", {quarantined("VST3", vst3("PAIR.vst3"))});
    // The same place once quarantined from and now taken by a new product: not a twin.
    const QString reinstalled = makeBundle(vst3("Again.vst3"));
    const Plugin gone = product("Again", "Acme", {quarantined("VST3", reinstalled)});
    const Plugin again = product("Again 2", "Acme", {active("VST3", reinstalled)});

    struct Row {
        const char* name;
        BundleActionKind operation;
        std::vector<PluginBundleSelection> selections;
        std::vector<QString> refusals;
        std::size_t items;
    };
    const std::vector<Plugin> plugins{surge, surgeTwin, cafe, cafeTwin, back, one, two, gone, again};
    // Each row lists the expected refusal sentences in order and the number of items still
    // planned.
    const std::vector<Row> rows{
        {"case twins", BundleActionKind::quarantine, {select(surge)}, {refusal(surge, upper, lower)}, 0},
        {"Unicode twins",
         BundleActionKind::quarantine,
         {select(cafeTwin)},
         {refusal(cafeTwin, decomposed, composed)},
         0},
        {"Unicode twins, the other way",
         BundleActionKind::quarantine,
         {select(cafe)},
         {refusal(cafe, composed, decomposed)},
         0},
        {"restore onto a twin's place",
         BundleActionKind::restore,
         {select(back)},
         {refusal(back, vst3("SURGE XT.vst3"), upper)},
         0},
        {"two items of one place",
         BundleActionKind::restore,
         {select(one), select(two)},
         {refusal(two, vst3("PAIR.vst3"), vst3("Pair.vst3"))},
         1},
        {"a quarantined record's old place", BundleActionKind::quarantine, {select(again)}, {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BundleActionPlan planned = plan(row.operation, row.selections, plugins);
        EXPECT_EQ(planned.items.size(), row.items);
        std::vector<QString> refusals;
        for (const BundleActionBlockedSelection& blocked : planned.blockedSelections)
            refusals.push_back(blocked.detail);
        EXPECT_EQ(refusals, row.refusals);
    }
}

TEST(BundleSizeInBytesTest, ReadsSizeTexts) {
    // Units are decimal and any letter case. Surrounding whitespace is trimmed, and text after the
    // unit is ignored. Fractions are truncated, and 1.005 KB gives 1004 because 1.005 is slightly
    // less than that in binary. A number, then spaces, then KB, MB or GB is required. No unit,
    // "bytes", no space, a tab, a comma, overflow or NaN gives nullopt.
    const std::vector<std::pair<QString, std::optional<qint64>>> rows{
        {"12.5 MB", 12'500'000},    {"  3 gb \n", 3'000'000'000}, {"1.9999 KB", 1999},
        {"1.005 KB", 1004},         {"7 KB extra", 7000},         {"2  MB", 2'000'000},
        {"Zero KB", std::nullopt},  {"512 bytes", std::nullopt},  {"7", std::nullopt},
        {"1.5MB", std::nullopt},    {"1,5 MB", std::nullopt},     {"1.5\tMB", std::nullopt},
        {"1e300 GB", std::nullopt}, {"nan GB", std::nullopt},     {"", std::nullopt},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(bundleSizeInBytes(text), expected) << text.toStdString();
}

TEST(PlannerRecordsTest, StoredSynthesisedOrNone) {
    Plugin hosted = PlanningFixture::product("H", "Waves", {PlanningFixture::active("VST3", "/a.vst3")},
                                             PluginStatus::hostedByShell);
    // Stored bundle records are returned as they are, even for a shell-hosted product.
    EXPECT_EQ(plannerRecords(hosted).size(), 1u);
    hosted.bundles->clear();
    hosted.formats = QStringList{"VST3"};
    // A shell-hosted product with an empty record list gets no synthesised record.
    EXPECT_TRUE(plannerRecords(hosted).empty());
    Plugin single = hosted;
    single.status = PluginStatus::ok;
    single.isProtected = true;
    single.originalPath = "/orig.vst3";
    // Once not shell-hosted with one format, a single record is synthesised from the product,
    // carrying its protection flag and original path.
    const auto records = plannerRecords(single);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].format, "VST3");
    EXPECT_TRUE(records[0].isProtected);
    EXPECT_EQ(records[0].originalPath, single.originalPath);
    single.formats.append("AU");
    // With two formats there is no single record to synthesise, so none is returned.
    EXPECT_TRUE(plannerRecords(single).empty());
}

} // namespace
} // namespace quorvane
