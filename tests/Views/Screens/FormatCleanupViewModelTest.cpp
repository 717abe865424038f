/*
 * Covers the cleanup texts, the splitting of selections into chunks, and the view-model's preview
 * rules. The text tests call free functions with a plain `Formatters`. The fixture tests first
 * call `start`, which opens a store on the given products and builds the service, run controller
 * and view-model over it. A preset is then set and `buildCleanupPreview` is called before any
 * selection, metric, note or confirmation is read, since each of these reads the current plan.
 */
#include "FormatCleanupTestSupport.h"
#include "Store/TransactionBegin.h"
#include "Support/ByteCount.h"
#include "Views/Screens/FormatCleanup/FormatCleanupCandidateModel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>

namespace quorvane::testing {
namespace {

using Preset = FormatCleanupPresetKind;

// In the expected strings, "product" and "candidate" take an "s" only for counts other than 1,
// while "leave" is the same for 1 and 2. The opt-in sentence is added only when the opt-in count
// is above zero.
TEST(FormatCleanupTextsTest, ConfirmationMessageCountsWithTheirPlurals) {
    struct Case {
        qsizetype bundles, products;
        qint64 size;
        qsizetype optIns;
        QString expected;
    };
    // `middle` and `tail` are the fixed text on each side of the size, so each case spells out
    // only its counts and its size text.
    const QString middle = QStringLiteral(" into reversible quarantine. This moves ");
    const QString tail = QStringLiteral("; it does not free disk space.");
    const Formatters formatters;
    const std::vector<Case> cases{
        {1, 1, 0, 0,
         QStringLiteral("Quorvane will move 1 exact format bundle across 1 product") + middle +
             QStringLiteral("0 bytes") + tail},
        {2, 1, 3000000, 1,
         QStringLiteral("Quorvane will move 2 exact format bundles across 1 product") + middle +
             formatByteCount(3000000) + tail +
             QStringLiteral(
                 " You explicitly selected 1 candidate that leave a product with no active format.")},
        {2, 2, -5, 2,
         QStringLiteral("Quorvane will move 2 exact format bundles across 2 products") + middle +
             QStringLiteral("0 bytes") + tail +
             QStringLiteral(
                 " You explicitly selected 2 candidates that leave a product with no active format.")},
        {1000, 12, 1, 0,
         QStringLiteral("Quorvane will move 1000 exact format bundles across 12 products") + middle +
             formatByteCount(1) + tail},
    };
    // The size goes through `cleanupSizeText` first, so -5 becomes "0 bytes" and 3000000 becomes
    // whatever `formatByteCount` renders.
    for (const Case& c : cases)
        EXPECT_EQ(
            cleanupConfirmationMessage(c.bundles, c.products, cleanupSizeText(formatters, c.size), c.optIns),
            c.expected);
}

TEST(FormatCleanupTextsTest, SizesAndCaptions) {
    const Formatters formatters;
    // No size gives "Unknown size"; zero and negative sizes both read "0 bytes".
    EXPECT_EQ(cleanupSizeText(formatters, std::nullopt), QStringLiteral("Unknown size"));
    EXPECT_EQ(cleanupSizeText(formatters, 0), QStringLiteral("0 bytes"));
    EXPECT_EQ(cleanupSizeText(formatters, -1), QStringLiteral("0 bytes"));
    EXPECT_EQ(cleanupSizeText(formatters, 2048), formatByteCount(2048));
    // Only the noun takes the plural: 1 gives "bundle", 2 gives "bundles", and "remain" stays the
    // same.
    EXPECT_EQ(FormatCleanupTexts::remainCaption(1), QStringLiteral("1 format bundle remain in Quarantine"));
    EXPECT_EQ(FormatCleanupTexts::remainCaption(2), QStringLiteral("2 format bundles remain in Quarantine"));
    EXPECT_EQ(FormatCleanupTexts::reviewGroupTitle(5), QStringLiteral("Warnings and Exclusions (5)"));
}

// With a size of 256, 600 selections split into 256, 256 and 600 - 512 = 88, and 257 splits into
// 256 and 1. A size of 0 or -1 gives no chunks even for 3 selections.
TEST(FormatCleanupTextsTest, ChunksKeepOrderAndCapTheirSize) {
    // Each selection gets a new UUID and its index as text, so any reordering across chunks fails
    // the join check.
    const auto selections = [](int count) {
        std::vector<PluginBundleSelection> all;
        for (int index = 0; index < count; ++index)
            all.push_back({QUuid::createUuid(), QString::number(index)});
        return all;
    };
    struct Case {
        int count;
        qsizetype size;
        std::vector<std::size_t> sizes;
    };
    for (const Case& c : std::vector<Case>{{0, 256, {}},
                                           {256, 256, {256}},
                                           {257, 256, {256, 1}},
                                           {600, 256, {256, 256, 88}},
                                           {3, 0, {}},
                                           {3, -1, {}}}) {
        const auto all = selections(c.count);
        const auto chunks = chunkSelections(all, c.size);
        std::vector<std::size_t> sizes;
        std::vector<PluginBundleSelection> joined;
        for (const auto& chunk : chunks) {
            sizes.push_back(chunk.size());
            joined.insert(joined.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(sizes, c.sizes) << c.count;
        // Whenever chunks come back, laying them end to end must give back the input in its
        // original order.
        EXPECT_EQ(joined, c.sizes.empty() ? std::vector<PluginBundleSelection>{} : all) << c.count;
    }
}

// There are four products. Two have both AU and VST2, Lonely has only VST2, and Gone has a VST2
// bundle that is deleted from disk. Retiring VST2 gives three candidates and one exclusion.
// Lonely's candidate is not ticked by default.
TEST_F(FormatCleanupTest, PreviewPlansTheInventoryAsItIsWithTheDiskCheckAndSafeDefaults) {
    auto plugins = vst2Products(2);
    plugins.push_back(product(QStringLiteral("Lonely"), {QStringLiteral("VST2")},
                              {policy.approvedSystemPluginRoots().at(1) + QStringLiteral("/Lonely.vst")}));
    plugins.push_back(product(QStringLiteral("Gone"), {QStringLiteral("VST2")},
                              {policy.approvedSystemPluginRoots().at(1) + QStringLiteral("/Gone.vst")}));
    start(plugins);
    // The folder is removed after the store has opened, so the inventory still lists Gone and only
    // the preview's disk check finds it missing.
    ASSERT_TRUE(QDir(plugins[3].bundles->front().path).removeRecursively());

    EXPECT_EQ(viewModel->preset(), Preset::auAndVST3);
    // A custom format set while another preset is chosen is still carried into the plan's
    // `customFormatsToQuarantine`.
    viewModel->setCustomFormat(QStringLiteral("CLAP"), true);
    viewModel->setPreset(Preset::retireVST2);
    viewModel->buildCleanupPreview();
    const FormatCleanupPlan& plan = *viewModel->plan();
    EXPECT_EQ(plan.preset, Preset::retireVST2);
    EXPECT_EQ(plan.inventoryRevision, store->inventoryRevision());
    EXPECT_EQ(plan.customFormatsToQuarantine, FormatSet{QStringLiteral("CLAP")});
    ASSERT_EQ(plan.candidates.size(), 3u);
    ASSERT_EQ(plan.exclusions.size(), 1u);
    EXPECT_EQ(plan.exclusions[0].reason, FormatCleanupExclusionReason::missingBundle);
    // The lonely product's only format is unticked; the rest are the plan's defaults.
    const auto defaults = plan.defaultSelections();
    EXPECT_EQ(viewModel->selected(), FormatCleanupViewModel::SelectionSet(defaults.begin(), defaults.end()));
    EXPECT_EQ(viewModel->selected().size(), 2u);
    EXPECT_FALSE(viewModel->isSelected(selection(plugins[2])));

    // Ticking the opt-in candidate adds the closing sentence with the singular "candidate".
    EXPECT_FALSE(viewModel->confirmationMessage().contains(QStringLiteral("explicitly")));
    // Ticking Lonely's bundle raises the opt-in count to 1 and the totals to 3 bundles across 3
    // products.
    viewModel->setSelected(selection(plugins[2]), true);
    EXPECT_EQ(viewModel->optInCount(), 1);
    EXPECT_TRUE(viewModel->confirmationMessage().startsWith(
        QStringLiteral("Quorvane will move 3 exact format bundles across 3 products")));
    EXPECT_TRUE(viewModel->confirmationMessage().endsWith(
        QStringLiteral(" You explicitly selected 1 candidate that leave a product with no active format.")));
    // Metric 0 describes the whole plan, metric 1 counts the ticked bundles with their products,
    // and metric 2 gives their size.
    EXPECT_EQ(viewModel->metrics()[0].detail, QStringLiteral("3 products"));
    EXPECT_EQ(viewModel->metrics()[1].value, QStringLiteral("3"));

    viewModel->clearSelection();
    EXPECT_EQ(viewModel->metrics()[1].value, QStringLiteral("0"));
    EXPECT_EQ(viewModel->metrics()[1].detail, QStringLiteral("0 products"));
    EXPECT_EQ(viewModel->metrics()[2].value, QStringLiteral("0 bytes"));
    EXPECT_FALSE(viewModel->canQuarantineSelected());
    // `selectSafeDefaults` ticks the plan's defaults again, which brings back the two bundles but
    // not Lonely's.
    viewModel->selectSafeDefaults();
    EXPECT_EQ(viewModel->selected().size(), 2u);
    EXPECT_TRUE(viewModel->canQuarantineSelected());
}

// The candidate and note lists follow a preview, its ticks and its end under the model checker.
TEST_F(FormatCleanupTest, TheCandidateAndNoteModelsPassTheModelTester) {
    auto plugins = vst2Products(2);
    plugins.push_back(product(QStringLiteral("Gone"), {QStringLiteral("VST2")},
                              {policy.approvedSystemPluginRoots().at(1) + QStringLiteral("/Gone.vst")}));
    start(plugins);
    ASSERT_TRUE(QDir(plugins[2].bundles->front().path).removeRecursively());
    // The models are built and tested before any preview exists, so the checker also sees rows
    // being inserted and removed. Fatal mode stops the test at the first broken model rule.
    FormatCleanupCandidateModel candidates(*viewModel);
    FormatCleanupNoteModel notes(*viewModel);
    QAbstractItemModelTester candidateTester(&candidates,
                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester noteTester(&notes, QAbstractItemModelTester::FailureReportingMode::Fatal);

    viewModel->setPreset(Preset::retireVST2);
    viewModel->buildCleanupPreview();
    ASSERT_EQ(candidates.rowCount(), 2);
    EXPECT_EQ(notes.rowCount(), 1);
    // Unticking through the check-state role goes to the view-model, and the re-ticking done by
    // `selectSafeDefaults` shows up in the row's check state.
    EXPECT_TRUE(candidates.setData(candidates.index(0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(candidates.index(0).data(Qt::CheckStateRole), Qt::Unchecked);
    viewModel->clearSelection();
    viewModel->selectSafeDefaults();
    EXPECT_EQ(candidates.index(0).data(Qt::CheckStateRole), Qt::Checked);
    // Changing the preset drops the plan, so both models must empty.
    viewModel->setPreset(Preset::noAAX);
    EXPECT_EQ(candidates.rowCount(), 0);
    EXPECT_EQ(notes.rowCount(), 0);
}

TEST_F(FormatCleanupTest, PendingJournalTurnsEveryTargetIntoAnExclusion) {
    const auto plugins = vst2Products(2);
    start(plugins);
    // The quarantine is begun for one bundle of the first product and left pending in its journal.
    ASSERT_TRUE(beginAndWait<PrivilegedKind::quarantine>(*store, {{selection(plugins[0], 0)}}).has_value());
    viewModel->setPreset(Preset::retireVST2);
    viewModel->buildCleanupPreview();
    // Because a journal is pending, every targeted bundle becomes a pendingTransaction exclusion,
    // not only the bundle that is in flight.
    EXPECT_TRUE(viewModel->plan()->candidates.empty());
    ASSERT_EQ(viewModel->plan()->exclusions.size(), 2u);
    for (const auto& exclusion : viewModel->plan()->exclusions)
        EXPECT_EQ(exclusion.reason, FormatCleanupExclusionReason::pendingTransaction);
    // When exclusions exist, the empty-state text points to them. When the preset targets nothing,
    // as noAAX does for these AU-and-VST2 products, it says so instead.
    EXPECT_EQ(viewModel->noEligibleDescription(),
              QStringLiteral("Every targeted bundle was safely excluded. Review the exclusions below."));
    viewModel->setPreset(Preset::noAAX);
    viewModel->buildCleanupPreview();
    EXPECT_EQ(viewModel->noEligibleDescription(),
              QStringLiteral("This preset does not target any active format bundles."));
}

// Each case builds a preview, opens the confirmation and applies one change. A dropped preview
// means no plan, an empty selection and a closed confirmation together. Custom formats matter only
// under the custom preset.
TEST_F(FormatCleanupTest, ChangesDropThePreviewOnlyWhereTheyShould) {
    struct Case {
        const char* name;
        Preset preset;
        std::function<void()> change;
        bool dropped;
    };
    const std::vector<Case> cases{
        {"another preset", Preset::retireVST2, [this] { viewModel->setPreset(Preset::auOnly); }, true},
        {"the same preset", Preset::retireVST2, [this] { viewModel->setPreset(Preset::retireVST2); }, false},
        {"a custom format, custom preset", Preset::custom,
         [this] { viewModel->setCustomFormat(QStringLiteral("AAX"), true); }, true},
        {"a custom format, other preset", Preset::retireVST2,
         [this] { viewModel->setCustomFormat(QStringLiteral("AAX"), true); }, false},
        {"a new inventory revision", Preset::retireVST2,
         [this] { store->setProtection(store->plugins().front(), true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is opened only when none exists, so later cases reuse the same inventory.
        if (!store)
            start(vst2Products(2));
        viewModel->setPreset(c.preset);
        // VST2 is ticked as a custom format so that the custom preset has a format to target.
        viewModel->setCustomFormat(QStringLiteral("VST2"), true);
        viewModel->buildCleanupPreview();
        viewModel->requestConfirmation();
        ASSERT_TRUE(viewModel->showConfirmation());
        c.change();
        EXPECT_EQ(!viewModel->plan().has_value(), c.dropped);
        EXPECT_EQ(viewModel->selected().empty(), c.dropped);
        EXPECT_EQ(viewModel->showConfirmation(), !c.dropped);
        // The confirmation is closed and AAX is unticked so the next case starts from the same
        // state.
        viewModel->cancelConfirmation();
        viewModel->setCustomFormat(QStringLiteral("AAX"), false);
    }
}

TEST_F(FormatCleanupTest, BuildPreviewAndQuarantineFollowTheirRules) {
    // With the helper not ready, the registry reports notRegistered, so Plugin Management counts
    // as not enabled.
    start(vst2Products(1), false);
    EXPECT_TRUE(viewModel->canBuildPreview());
    viewModel->setPreset(Preset::custom);
    // The custom preset with no custom format ticked cannot build a preview.
    EXPECT_FALSE(viewModel->canBuildPreview());
    viewModel->setCustomFormat(QStringLiteral("VST2"), true);
    EXPECT_TRUE(viewModel->canBuildPreview());
    viewModel->buildCleanupPreview();
    // Not enabled: the amber bar and a disabled "Quarantine Selected…".
    EXPECT_FALSE(viewModel->canQuarantineSelected());
    // The confirmation request is ignored while quarantine is not allowed.
    viewModel->requestConfirmation();
    EXPECT_FALSE(viewModel->showConfirmation());
    const std::vector<FormatCleanupViewModel::Note> expected{
        {FormatCleanupTexts::safetyNote, FormatCleanupViewModel::Tint::blue},
        {QStringLiteral("Enable Plugin Management before moving system plugin bundles."),
         FormatCleanupViewModel::Tint::amber}};
    // The blue safety note comes first and the amber enablement note follows it.
    EXPECT_EQ(viewModel->notes(), expected);
}

} // namespace
} // namespace quorvane::testing
