/*
 * Tests a permanent quarantine run, which works in chunks of matches. In each chunk, phase one
 * moves the retired copies to the Trash and phase two quarantines the reinstalled copies. The
 * PermanentRunTest fixture provides openWithMatches, run, a helper that records trash and
 * quarantine requests and can fail a numbered call, and the runnable store, whose notice, trashed
 * bundles and journals the tests check. Each test fills matches through openWithMatches before
 * calling run(helper); a test that opens again first clears matches. The tests expect no pending
 * journal after a run, whether it succeeded or stopped.
 */
#include "Store/TransactionJournals.h"
#include "StoreTransactionSupport.h"

#include <QFileInfo>

namespace quorvane::testing {
namespace {

// 600 matches split into chunks of 256 + 256 + 88. Each chunk makes one trash request and one
// quarantine request of the same size. The notice reports 88, the size of the last chunk, while
// trashedBundles and quarantinedBundleCount cover all 600.
TEST_F(PermanentRunTest, SixHundredMatchesRunAsThreeChunksOfTwoPhases) {
    openWithMatches(600);
    run(helper);
    ASSERT_EQ(helper.trashRequests.size(), 3u);
    ASSERT_EQ(helper.quarantineRequests.size(), 3u);
    const std::vector<std::size_t> sizes{256, 256, 88};
    for (std::size_t chunk = 0; chunk < 3; ++chunk) {
        EXPECT_EQ(helper.trashRequests[chunk].items.size(), sizes[chunk]);
        EXPECT_EQ(helper.quarantineRequests[chunk].items.size(), sizes[chunk]);
    }
    EXPECT_EQ(
        runnable->lastScanNotice(),
        QStringLiteral("Permanent Quarantine replaced 88 exact bundle copies: old copies are in Finder Trash "
                       "and replacements are safely quarantined."));
    EXPECT_EQ(runnable->trashedBundles().size(), 600u);
    EXPECT_EQ(runnable->plugins().size(), 600u);
    EXPECT_EQ(runnable->quarantinedBundleCount(), 600);
    EXPECT_FALSE(runnable->journals().hasPending());
}

TEST_F(PermanentRunTest, OneMatchIsACopyAndTwoAreCopies) {
    openWithMatches(1);
    run(helper);
    // With one match the notice uses "copy"; with two it uses "copies".
    EXPECT_EQ(runnable->lastScanNotice(),
              QStringLiteral(
                  "Permanent Quarantine replaced 1 exact bundle copy: old copies are in Finder Trash and "
                  "replacements are safely quarantined."));
    // Matches are cleared so the second open starts with two matches rather than adding two to the
    // previous one.
    matches.clear();
    openWithMatches(2);
    run(helper);
    EXPECT_EQ(runnable->lastScanNotice(),
              QStringLiteral(
                  "Permanent Quarantine replaced 2 exact bundle copies: old copies are in Finder Trash and "
                  "replacements are safely quarantined."));
}

TEST_F(PermanentRunTest, AReinstalledCopyThatVanishedIsNotQuarantined) {
    openWithMatches(1);
    // The reinstalled copy's bundleID points at a path with no bundle. Phase one still trashes the
    // retired copy, but phase two makes no quarantine request.
    matches[0].active.bundleID = QStringLiteral("VST3|/nowhere/gone.vst3");
    run(helper);
    EXPECT_EQ(helper.trashRequests.size(), 1u);
    EXPECT_TRUE(helper.quarantineRequests.empty());
    EXPECT_EQ(runnable->trashedBundles().size(), 1u);
    EXPECT_EQ(
        runnable->lastScanNotice(),
        QStringLiteral("Permanent Quarantine retired the prior copies to Finder Trash, but did not move the "
                       "reinstalled bundles. They remain active for review."));
}

TEST_F(PermanentRunTest, ACopyInsideAWavesShellIsNeverResolved) {
    // A copy inside a Waves shell gets the same outcome as a vanished copy: it is trashed, no
    // quarantine request is made, and the same notice is shown.
    openWithMatches(1, QStringLiteral("Waves"), QStringLiteral("WaveShell1-VST3 14.0"));
    run(helper);
    EXPECT_EQ(helper.trashRequests.size(), 1u);
    EXPECT_TRUE(helper.quarantineRequests.empty());
    EXPECT_EQ(
        runnable->lastScanNotice(),
        QStringLiteral("Permanent Quarantine retired the prior copies to Finder Trash, but did not move the "
                       "reinstalled bundles. They remain active for review."));
}

TEST_F(PermanentRunTest, WhenPhaseTwoOfTheSecondChunkFailsTheThirdIsNotStarted) {
    openWithMatches(600);
    // Calls: trash 1, quarantine 1, trash 2, quarantine 2.
    helper.failCall = 4;
    // The failed fourth call is the second chunk's quarantine. The 2 × 256 = 512 retired copies of
    // the first two chunks stay in the Trash, and the third chunk never starts.
    run(helper);
    EXPECT_EQ(helper.trashRequests.size(), 2u);
    EXPECT_EQ(helper.quarantineRequests.size(), 2u);
    EXPECT_EQ(
        runnable->lastScanNotice(),
        QStringLiteral("Permanent Quarantine retired the prior copies to Finder Trash, but the reinstalled "
                       "bundles remain active because their quarantine transaction did not verify."));
    EXPECT_EQ(runnable->trashedBundles().size(), 512u);
    EXPECT_FALSE(runnable->journals().hasPending());
}

TEST_F(PermanentRunTest, APhaseOneThatCannotBeginMovesNothing) {
    openWithMatches(1);
    // The retired copy's bundleID points at a path with no bundle, so phase one cannot begin and
    // not even the Trash request is made.
    matches[0].retired.bundleID = QStringLiteral("VST3|/nowhere/old.vst3");
    run(helper);
    EXPECT_TRUE(helper.trashRequests.empty());
    EXPECT_EQ(runnable->lastScanNotice(),
              QStringLiteral("Permanent Quarantine stopped before moving any replacement "
                             "bundle. Review the warning and rescan."));
}

// A phase whose commit the state file's read limit would refuse is never begun: the retired copies'
// Trash move or the reinstalled copies' quarantine, whose lines carry the products' names.
TEST_F(PermanentRunTest, APhaseTooLargeToRecordMovesNothing) {
    // The 20000-character name makes the journal lines of the phase that carries it far larger
    // than the headroom allowed below.
    const QString longName(20000, u'N');
    struct Row {
        const char* name;
        QString retiredName;
        QString activeName;
        std::size_t trashMoves;
        QString notice;
    };
    // A long retired name blocks phase one, so nothing is trashed. A long active name lets phase
    // one trash one copy and then blocks phase two.
    const std::vector<Row> rows{
        {"the Trash move",
         longName,
         {},
         0,
         QStringLiteral(
             "Permanent Quarantine stopped before moving any replacement bundle. Review the warning "
             "and rescan.")},
        {"the quarantine",
         {},
         longName,
         1,
         QStringLiteral("Permanent Quarantine retired the prior copies to Finder Trash, but did not move the "
                        "reinstalled bundles. They remain active for review.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        matches.clear();
        helper = {};
        // The limit is reset to the maximum so openWithMatches can write the state. The limit is
        // then set to the state's current size plus 10000 bytes, which the phase carrying the long
        // name cannot fit into.
        stateFileLimit = maximumStateFileBytes;
        openWithMatches(1, QStringLiteral("Orsolind"), row.activeName, row.retiredName);
        stateFileLimit = QFileInfo(statePath()).size() + 10000;
        run(helper);
        EXPECT_EQ(helper.trashRequests.size(), row.trashMoves);
        EXPECT_TRUE(helper.quarantineRequests.empty());
        EXPECT_EQ(runnable->lastScanNotice(), row.notice);
        // The error must name the limit that was in force, which is the size-derived value and not
        // the maximum.
        EXPECT_TRUE(runnable->lastOperationError().value_or(QString()).contains(
            QStringLiteral("larger than %1 bytes").arg(stateFileLimit)));
        EXPECT_FALSE(runnable->journals().hasPending());
    }
}

} // namespace
} // namespace quorvane::testing
