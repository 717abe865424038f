/*
 * Runs makeFormatCleanupPlan over a fixed mixed inventory and checks the preview it builds: which
 * bundles each preset proposes, which are excluded and why, which candidates start unchecked, and
 * which warnings appear. The helper functions flatten a plan into short text lines so that a whole
 * preview can be compared in one assertion. Products are listed by manufacturer, then name, and a
 * product's formats come in a fixed order that ignores insertion order, so the expected lines
 * follow that order. Standalone tests at the end check the preset rules and extension matching
 * directly.
 */
#include "PlanningFixture.h"

#include "Planning/FormatCleanupPlanner.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Reason = FormatCleanupExclusionReason;

// "name FORMAT" for a candidate, "name FORMAT reason" for an exclusion: compact enough to compare
// a whole preview at once.
std::vector<QString> candidateLines(const FormatCleanupPlan& plan) {
    std::vector<QString> lines;
    for (const auto& candidate : plan.candidates)
        lines.push_back(candidate.pluginName + " " + candidate.format +
                        (candidate.selectedByDefault ? "" : " unchecked"));
    return lines;
}

std::vector<QString> exclusionLines(const FormatCleanupPlan& plan) {
    std::vector<QString> lines;
    for (const auto& exclusion : plan.exclusions)
        lines.push_back(exclusion.pluginName + " " + exclusion.format.value_or("-") + " " +
                        formatCleanupExclusionReasonTexts().text(exclusion.reason));
    return lines;
}

std::vector<QString> warningDetails(const FormatCleanupPlan& plan) {
    std::vector<QString> details;
    for (const auto& warning : plan.warnings)
        details.push_back(warning.detail);
    return details;
}

QString lossWarning(const QString& name) {
    return name +
           " would have no active format remaining. Its candidates are unchecked by default and require an "
           "explicit opt-in.";
}

class FormatCleanupPlannerTest : public ::testing::Test, public testing::PlanningFixture {
protected:
    void SetUp() override {
        // Deliberately out of order: the planner sorts by manufacturer, then name.
        plugins.push_back(
            product("WaveShell1-VST3 14.0", "Waves", {active("VST3", makeBundle(vst3("WaveShell1.vst3")))}));
        plugins.push_back(product("Old", "Gamma", {active("VST2", vst2("Old.vst"))}));
        plugins.push_back(product("Echo", "Beta",
                                  {quarantined("AU", components("Echo.component")),
                                   active("VST3", makeBundle(vst3("Echo.vst3")))}));
        plugins.push_back(product("Alpha Synth", "Acme",
                                  {active("CLAP", makeBundle(clap("Alpha.clap"))),
                                   active("AAX", makeBundle(aax("Alpha.aaxplugin"))),
                                   active("VST3", makeBundle(vst3("Alpha.vst3"))),
                                   active("AU", makeBundle(components("Alpha.component"))),
                                   active("VST2", makeBundle(vst2("Alpha.vst")))}));
        // Declared as VST3 but stored at a .vst path, so it is excluded as unsafePath whenever
        // VST3 is proposed; Other's RTAS bundle at a .dpm path fares the same.
        plugins.push_back(product("Mismatch", "Gamma", {active("VST3", makeBundle(vst2("Mismatch.vst")))}));
        plugins.push_back(product("Other", "Gamma", {active("RTAS", makeBundle(vst3("Other.dpm")))}));
        // A shell-hosted product with no bundle list, only a formats list. Every preset reports it
        // as mandatoryShell with no format and no selection, even a preset that proposes nothing.
        Plugin hosted = product("Hosted Comp", "Waves", {}, PluginStatus::hostedByShell);
        hosted.bundles.reset();
        hosted.formats = QStringList{"AU"};
        plugins.push_back(hosted);
        plugins.push_back(product("Delay", "Acme",
                                  {active("VST2", makeBundle(vst2("Delay.vst")), true),
                                   active("VST3", makeBundle(vst3("Delay.vst3")))}));
        // A padded, lowercase format name, which the plan lines show normalized to VST2.
        plugins.push_back(product("Odd", "Gamma", {active(" vst2\n", makeBundle(vst2("Odd.vst")))}));
    }

    // The defaults describe a normal run: no custom formats, no pending transaction, bundles
    // verified on disk and no earlier preview token to compare against.
    FormatCleanupPlan preview(FormatCleanupPresetKind preset, const FormatSet& custom = {},
                              bool pending = false, bool verify = true,
                              std::optional<InventoryRevisionToken> previewed = std::nullopt) {
        return makeFormatCleanupPlan(preset, custom, plugins, revision, previewed, pending, fileSystem,
                                     verify, policy);
    }

    std::vector<Plugin> plugins;
    InventoryRevisionToken revision = InventoryRevisionToken::fresh();
};

TEST_F(FormatCleanupPlannerTest, EachPresetOnAMixedInventory) {
    struct Row {
        FormatCleanupPresetKind preset;
        FormatSet custom;
        std::vector<QString> candidates;
        std::vector<QString> exclusions;
        std::vector<QString> warnings;
    };
    // In auOnly, Echo's AU is already quarantined and Odd has a single format, so both candidates
    // start unchecked and each gets a loss warning. Old is excluded as missing and so gets no
    // warning. WaveShell and Mismatch appear only in rows that propose VST3.
    const std::vector<Row> rows{
        {FormatCleanupPresetKind::auOnly,
         {},
         {"Alpha Synth VST2", "Alpha Synth VST3", "Alpha Synth AAX", "Alpha Synth CLAP", "Delay VST3",
          "Echo VST3 unchecked", "Odd VST2 unchecked"},
         {"Delay VST2 protectedBundle", "Mismatch VST3 unsafePath", "Old VST2 missingBundle",
          "Other RTAS unsafePath", "Hosted Comp - mandatoryShell",
          "WaveShell1-VST3 14.0 VST3 mandatoryShell"},
         {lossWarning("Echo"), lossWarning("Odd")}},
        {FormatCleanupPresetKind::auAndVST3,
         {},
         {"Alpha Synth VST2", "Alpha Synth AAX", "Alpha Synth CLAP", "Odd VST2 unchecked"},
         {"Delay VST2 protectedBundle", "Old VST2 missingBundle", "Other RTAS unsafePath",
          "Hosted Comp - mandatoryShell"},
         {lossWarning("Odd")}},
        {FormatCleanupPresetKind::retireVST2,
         {},
         {"Alpha Synth VST2", "Odd VST2 unchecked"},
         {"Delay VST2 protectedBundle", "Old VST2 missingBundle", "Hosted Comp - mandatoryShell"},
         {lossWarning("Odd")}},
        {FormatCleanupPresetKind::noAAX, {}, {"Alpha Synth AAX"}, {"Hosted Comp - mandatoryShell"}, {}},
        {FormatCleanupPresetKind::custom,
         {" clap", "CLAP", "vst3"},
         {"Alpha Synth VST3", "Alpha Synth CLAP", "Delay VST3", "Echo VST3 unchecked"},
         {"Mismatch VST3 unsafePath", "Hosted Comp - mandatoryShell",
          "WaveShell1-VST3 14.0 VST3 mandatoryShell"},
         {lossWarning("Echo")}},
        {FormatCleanupPresetKind::custom, {}, {}, {"Hosted Comp - mandatoryShell"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(formatCleanupPresetKindTexts().text(row.preset).toStdString());
        const auto plan = preview(row.preset, row.custom);
        EXPECT_EQ(plan.preset, row.preset);
        EXPECT_EQ(plan.inventoryRevision, revision);
        EXPECT_EQ(candidateLines(plan), row.candidates);
        EXPECT_EQ(exclusionLines(plan), row.exclusions);
        EXPECT_EQ(warningDetails(plan), row.warnings);
    }
}

TEST_F(FormatCleanupPlannerTest, CandidateAndExclusionFields) {
    const auto plan = preview(FormatCleanupPresetKind::retireVST2);
    const Plugin& alpha = plugins[3];
    const auto& candidate = plan.candidates.at(0);
    EXPECT_EQ(candidate.selection, (PluginBundleSelection{alpha.id, bundleKey("VST2", vst2("Alpha.vst"))}));
    EXPECT_EQ(candidate.manufacturer, "Acme");
    EXPECT_EQ(candidate.path, vst2("Alpha.vst"));
    EXPECT_EQ(candidate.sizeInBytes, 12'500'000);
    // Alpha keeps four other active formats, so retiring VST2 does not remove its last one.
    EXPECT_FALSE(candidate.removesLastActiveFormat);

    const auto& protectedExclusion = plan.exclusions.at(0);
    EXPECT_EQ(protectedExclusion.selection,
              (PluginBundleSelection{plugins[7].id, bundleKey("VST2", vst2("Delay.vst"))}));
    EXPECT_EQ(protectedExclusion.detail, u"Delay \u2014 VST2: This format is protected."_qs);
    EXPECT_EQ(plan.exclusions.at(1).detail, u"Old \u2014 VST2: The scanned bundle is no longer present."_qs);
    EXPECT_EQ(
        plan.exclusions.at(2).detail,
        "Hosted Comp is hosted by a shared WaveShell and cannot be moved as an independent plugin bundle.");
    // Hosted Comp has no bundle, so its exclusion carries no selection.
    EXPECT_FALSE(plan.exclusions.at(2).selection);
    // The only loss warning here is for Odd, plugins[8]; Old is excluded as missing and never
    // warns.
    EXPECT_EQ(plan.warnings.at(0).pluginID, plugins[8].id);
    EXPECT_EQ(plan.warnings.at(0).kind, FormatCleanupWarningKind::noActiveFormatRemaining);

    const auto auOnly = preview(FormatCleanupPresetKind::auOnly);
    const std::vector<QString> details{
        u"Mismatch \u2014 VST3: The recorded bundle path or extension is not safe for a preset action."_qs,
        u"WaveShell1-VST3 14.0 \u2014 VST3: Shared shells and shell-hosted products are permanently excluded."_qs};
    EXPECT_EQ(auOnly.exclusions.at(1).detail, details[0]);
    EXPECT_EQ(auOnly.exclusions.at(5).detail, details[1]);
    // Four products have candidates: Alpha Synth, Delay, Echo and Odd. There are 5 default
    // selections, Alpha's four plus Delay VST3, because Echo and Odd start unchecked.
    EXPECT_EQ(auOnly.affectedProductCount(), 4);
    EXPECT_EQ(auOnly.defaultSelections().size(), 5u);
}

TEST_F(FormatCleanupPlannerTest, AlreadyQuarantinedAndPendingAndStale) {
    // Echo's AU is excluded as already quarantined. Alpha's AU is a checked candidate with no
    // warning because Alpha keeps its other formats.
    const auto custom = preview(FormatCleanupPresetKind::custom, {"AU"});
    EXPECT_EQ(exclusionLines(custom),
              (std::vector<QString>{"Echo AU alreadyQuarantined", "Hosted Comp - mandatoryShell"}));
    EXPECT_EQ(custom.exclusions.at(0).detail,
              u"Echo \u2014 AU: This format is already in reversible quarantine."_qs);
    EXPECT_EQ(candidateLines(custom), std::vector<QString>{"Alpha Synth AU"});
    EXPECT_TRUE(custom.warnings.empty());

    // With a pending transaction, every proposed bundle is excluded as pendingTransaction, even
    // Delay's protected one and Old's missing one. The shell-hosted product still reports
    // mandatoryShell.
    const auto pending = preview(FormatCleanupPresetKind::retireVST2, {}, true);
    EXPECT_TRUE(pending.candidates.empty());
    EXPECT_TRUE(pending.warnings.empty());
    EXPECT_EQ(exclusionLines(pending),
              (std::vector<QString>{"Alpha Synth VST2 pendingTransaction", "Delay VST2 pendingTransaction",
                                    "Odd VST2 pendingTransaction", "Old VST2 pendingTransaction",
                                    "Hosted Comp - mandatoryShell"}));
    EXPECT_EQ(pending.exclusions.at(0).detail,
              u"Alpha Synth \u2014 VST2: A previous privileged transaction still needs reconciliation."_qs);

    // A previewed token that differs from the current revision replaces everything, pending state
    // included, with a single staleInventory exclusion that has no selection and no format. The
    // custom formats are still normalized, here to AAX.
    const auto stale = preview(FormatCleanupPresetKind::custom, {" aax", "AAX"}, true, true,
                               InventoryRevisionToken::fresh());
    EXPECT_TRUE(stale.candidates.empty());
    EXPECT_TRUE(stale.warnings.empty());
    ASSERT_EQ(stale.exclusions.size(), 1u);
    EXPECT_EQ(stale.exclusions[0],
              (FormatCleanupExclusion{std::nullopt, "Inventory", std::nullopt, Reason::staleInventory,
                                      "The inventory changed after this preset was previewed. "
                                      "Build a new preview before moving any files."}));
    EXPECT_EQ(stale.customFormatsToQuarantine, FormatSet{"AAX"});
    // The normalized custom set is kept even when the preset is not custom.
    EXPECT_EQ(preview(FormatCleanupPresetKind::auOnly, {" aax", "AAX"}, false, true, revision)
                  .customFormatsToQuarantine,
              FormatSet{"AAX"});
}

TEST_F(FormatCleanupPlannerTest, MissingBundlesBecomeCandidatesWithoutTheDiskCheck) {
    // With the disk check off, Old's absent bundle becomes a candidate, unchecked because VST2 is
    // its only format.
    const auto plan = preview(FormatCleanupPresetKind::retireVST2, {}, false, false);
    EXPECT_EQ(candidateLines(plan),
              (std::vector<QString>{"Alpha Synth VST2", "Odd VST2 unchecked", "Old VST2 unchecked"}));
}

TEST_F(FormatCleanupPlannerTest, EmptyInventory) {
    plugins.clear();
    const auto first = preview(FormatCleanupPresetKind::auOnly);
    const auto second = preview(FormatCleanupPresetKind::auOnly);
    EXPECT_TRUE(first.candidates.empty() && first.exclusions.empty() && first.warnings.empty());
    // Each preview gets its own id, even for identical input.
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.affectedProductCount(), 0);
}

TEST_F(FormatCleanupPlannerTest, LargeRunsNeedSeveralTransactions) {
    for (const int count : {256, 257, 513}) {
        plugins.clear();
        for (int index = 0; index < count; ++index)
            plugins.push_back(product(QString("P%1").arg(index), "Acme",
                                      {active("VST2", vst2(QString("P%1.vst").arg(index)))}));
        // These bundles are never created, so verification is off to keep all count candidates.
        const auto plan = preview(FormatCleanupPresetKind::retireVST2, {}, false, false);
        ASSERT_EQ(plan.candidates.size(), static_cast<size_t>(count));
        const auto& last = plan.warnings.back();
        // Each P has only VST2, so every candidate adds a loss warning, and at 256 no large-run
        // warning follows.
        if (count == 256) {
            EXPECT_EQ(last.kind, FormatCleanupWarningKind::noActiveFormatRemaining);
            continue;
        }
        // Beyond 256, a large-run warning without a plugin comes last: 257 needs 2 transactions
        // and 513 needs 3, one for each group of up to 256 bundles.
        EXPECT_EQ(last.kind, FormatCleanupWarningKind::largeRunRequiresMultipleTransactions);
        EXPECT_FALSE(last.pluginID);
        EXPECT_EQ(last.detail,
                  QString("%1 eligible bundles require %2 sequential helper transactions. Each child "
                          "stays atomic; the full run is not globally atomic.")
                      .arg(count)
                      .arg(count == 257 ? 2 : 3));
    }
}

TEST(FormatCleanupRulesTest, ProposalsAndExtensions) {
    using P = FormatCleanupPresetKind;
    // auOnly proposes every format except AU, RTAS included, and auAndVST3 spares VST3. A custom
    // set matches exactly and case-sensitively, so CLAP does not match clap, and an empty entry
    // matches an empty format.
    EXPECT_TRUE(presetProposesFormat(P::auOnly, {}, "RTAS"));
    EXPECT_FALSE(presetProposesFormat(P::auOnly, {}, "AU"));
    EXPECT_FALSE(presetProposesFormat(P::auAndVST3, {}, "VST3"));
    EXPECT_TRUE(presetProposesFormat(P::auAndVST3, {}, "CLAP"));
    EXPECT_FALSE(presetProposesFormat(P::retireVST2, {}, "VST3"));
    EXPECT_TRUE(presetProposesFormat(P::noAAX, {}, "AAX"));
    EXPECT_TRUE(presetProposesFormat(P::custom, {"", "CLAP"}, ""));
    EXPECT_FALSE(presetProposesFormat(P::custom, {"CLAP"}, "clap"));
    // Normalization trims and uppercases each entry, merges duplicates and keeps a whitespace-only
    // entry as an empty format.
    EXPECT_EQ(normalizedCustomFormats({" vst3", "VST3\n", "  ", "aax"}), (FormatSet{"", "AAX", "VST3"}));

    // Extension checks ignore case. A .vst path does not match VST3, and .dpm is not accepted for
    // RTAS.
    EXPECT_TRUE(formatMatchesBundleExtension("AU", "/Library/Audio/Plug-Ins/Components/X.COMPONENT"));
    EXPECT_FALSE(formatMatchesBundleExtension("VST3", "/Library/Audio/Plug-Ins/VST3/X.vst"));
    EXPECT_FALSE(formatMatchesBundleExtension("RTAS", "/X.dpm"));
}

} // namespace
} // namespace quorvane
