/*
 * Exercises the helper's four privileged transaction kinds (quarantine, restore, Trash move and
 * Trash recovery) against real directory trees built by HelperTree. The fixture tests call the
 * perform functions directly, injecting move operations with fault plans or scripted reactions.
 * They check the message texts, the order of the preflight checks, rollback in reverse order and
 * the disk-state verification after each move. The second group runs every kind through perform
 * and placeForKind, so one race scenario covers all four, and compares audits filtered by lasting.
 * DurabilityRecorder sits between a transaction and the real rename operation to judge the order
 * of record writes, renames and syncs, and a last test races a renaming thread against repeated
 * quarantines.
 */
#include "Helper/PrivilegedTransactions.h"
#include "Helper/FaultInjectingMoveOperation.h"
#include "Helper/TransactionRecord.h"
#include "Helper/TransactionRecovery.h"
#include "HelperTestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>

namespace quorvane::testing {
namespace {

// The text of an EACCES error; the expected messages below show it ending each sentence for a move
// that an injected fault or ScriptedMoveOperation::denied() refused.
const QString denied = SyscallError{EACCES}.description();

// Gives each test a fresh HelperTree, an operation UUID naming its quarantine operation folder,
// and a transaction id. Tests that need another operation folder reassign operation before calling
// quarantineItems.
class TransactionTest : public ::testing::Test {
protected:
    // Builds count bundles named prefix-index.vst3 in the VST3 folder, each paired with its path
    // in the current operation folder. Count 2 gives Bundle-1.vst3 and Bundle-2.vst3, numbered
    // from 1 like the step numbers in the messages.
    std::vector<ValidatedPrivilegedQuarantineItem> quarantineItems(int count,
                                                                   const QString& prefix = "Bundle") {
        std::vector<ValidatedPrivilegedQuarantineItem> items;
        for (int index = 1; index <= count; ++index) {
            const QString name = QStringLiteral("%1-%2.vst3").arg(prefix).arg(index);
            items.push_back({tree.makeBundle(tree.vst3(name)), tree.quarantined(operation, name)});
        }
        return items;
    }

    template <class Items>
    static bool allAt(const Items& items, bool atSource) {
        return std::all_of(items.begin(), items.end(), [&](const auto& item) {
            return isDirectory(atSource ? item.source : item.destination) &&
                   !existsNoFollow(atSource ? item.destination : item.source);
        });
    }

    HelperTree tree;
    QString operation = upperUuid();
    QString id = upperUuid();
};

TEST_F(TransactionTest, TextsOfEveryKindAreWhole) {
    using K = TransactionKind;
    using C = TransactionErrorCase;
    struct Row {
        K kind;
        C errorCase;
        QString expected;
    };
    // Only moveFailed appends the reason after the name; the other cases drop it, and noItems and
    // the folder cases drop the name too.
    const std::vector<Row> rows{
        {K::quarantine, C::sourceMissing, "A.vst3 is no longer present at its scanned location."},
        {K::quarantine, C::destinationExists,
         "Quorvane will not overwrite the existing quarantine item A.vst3."},
        {K::quarantine, C::moveFailed, "macOS could not move A.vst3. Why."},
        {K::quarantine, C::verificationFailed, "Quorvane could not verify the final disk state for A.vst3."},
        {K::quarantine, C::noItems, "No plugin bundles were supplied."},
        {K::quarantine, C::invalidOperationDirectory,
         "A quarantine operation folder is not a verified directory."},
        {K::restore, C::sourceMissing, "A.vst3 is no longer present in its recorded quarantine location."},
        {K::restore, C::destinationExists, "Quorvane will not overwrite the existing plugin bundle A.vst3."},
        {K::restore, C::moveFailed, "macOS could not restore A.vst3. Why."},
        {K::restore, C::verificationFailed, "Quorvane could not verify the restored disk state for A.vst3."},
        {K::restore, C::noItems, "No quarantined plugin bundles were supplied."},
        {K::restore, C::invalidOperationDirectory,
         "The recorded quarantine operation folder is unavailable or unsafe."},
        {K::restore, C::invalidDestinationDirectory,
         "The recorded original plugin folder is unavailable or unsafe."},
        {K::trash, C::sourceMissing, "A.vst3 is no longer present in its recorded quarantine location."},
        {K::trash, C::destinationExists,
         "Quorvane will not overwrite the existing Finder Trash item A.vst3."},
        {K::trash, C::moveFailed, "macOS could not move A.vst3 into Finder Trash. Why."},
        {K::trash, C::verificationFailed, "Quorvane could not verify the Finder Trash location for A.vst3."},
        {K::trash, C::noItems, "No quarantined plugin bundles were supplied."},
        {K::trash, C::invalidOperationDirectory,
         "The recorded quarantine operation folder is unavailable or unsafe."},
        {K::trash, C::invalidTrashDirectory,
         "The logged-in user\u2019s Finder Trash is unavailable or unsafe."},
        {K::trashRestore, C::sourceMissing, "A.vst3 is no longer present at its recorded Finder Trash path."},
        {K::trashRestore, C::destinationExists,
         "Quorvane will not overwrite the existing plugin bundle A.vst3."},
        {K::trashRestore, C::moveFailed, "macOS could not restore A.vst3 from Finder Trash. Why."},
        {K::trashRestore, C::verificationFailed,
         "Quorvane could not verify the restored disk state for A.vst3."},
        {K::trashRestore, C::noItems, "No Finder Trash recovery records were supplied."},
        {K::trashRestore, C::invalidDestinationDirectory,
         "The recorded original plugin folder is unavailable or unsafe."},
    };
    // Every row passes the same name and reason, so a sentence that drops or repeats either one,
    // or takes another kind's wording, fails its row.
    for (const Row& row : rows)
        EXPECT_EQ(transactionErrorText(row.kind, row.errorCase, "A.vst3", "Why."), row.expected);
    EXPECT_EQ(PrivilegedQuarantineTransactionError({C::moveFailed, "A.vst3", "Why."}).description(),
              "macOS could not move A.vst3. Why.");

    // Both failure openings end in a space because the error sentence is appended directly after
    // them, as the expected messages in the later tests show.
    const std::vector<std::tuple<K, QString, QString, QString>> messages{
        {K::quarantine, "Every requested plugin bundle moved into verified quarantine.",
         "The privileged quarantine failed and every completed move was rolled back. ",
         "The privileged quarantine failed and rollback needs attention. "},
        {K::restore, "Every requested plugin bundle returned to its verified original location.",
         "The privileged restore failed and every completed move returned to quarantine. ",
         "The privileged restore failed and rollback needs attention. "},
        {K::trash, "Every requested plugin bundle moved into the logged-in user\u2019s Finder Trash.",
         "The privileged Trash move failed and every completed move returned to quarantine. ",
         "The privileged Trash move failed and rollback needs attention. "},
        {K::trashRestore,
         "Every requested plugin bundle returned from Finder Trash to its verified original location.",
         "Trash recovery failed and every completed move returned to its exact Finder Trash path. ",
         "Trash recovery failed and rollback needs attention. "},
    };
    for (const auto& [kind, success, clean, attention] : messages) {
        EXPECT_EQ(transactionTexts(kind).success, success);
        EXPECT_EQ(transactionTexts(kind).cleanFailureOpening, clean);
        EXPECT_EQ(transactionTexts(kind).attentionFailureOpening, attention);
    }
}

TEST_F(TransactionTest, QuarantineThenRestoreRoundTrip) {
    const auto items = quarantineItems(3);
    const auto result = performQuarantineTransaction(id, items);
    // rollbackComplete is true on success as well, and destinationPaths lists the destinations in
    // the order of the items.
    EXPECT_EQ(result,
              (PrivilegedQuarantineResult{id,
                                          true,
                                          true,
                                          {items[0].destination, items[1].destination, items[2].destination},
                                          "Every requested plugin bundle moved into verified quarantine."}));
    EXPECT_TRUE(allAt(items, false));

    std::vector<ValidatedPrivilegedRestoreItem> back;
    for (const auto& item : items)
        back.push_back({item.destination, item.source});
    const auto restored = performRestoreTransaction(id, back);
    // Restoring swaps each item's two paths, so destinationPaths now lists the original plugin
    // paths.
    EXPECT_TRUE(restored.succeeded) << restored.message.toStdString();
    EXPECT_EQ(restored.destinationPaths, (QStringList{items[0].source, items[1].source, items[2].source}));
    EXPECT_TRUE(allAt(items, true));
    // The emptied operation folder goes; the quarantine root stays.
    EXPECT_FALSE(existsNoFollow(tree.policy.quarantineRoot() + "/" + operation));
    EXPECT_TRUE(isDirectory(tree.policy.quarantineRoot()));
}

TEST_F(TransactionTest, QuarantineToTrashAndBackWritesAndRemovesTrashInfo) {
    const auto items = quarantineItems(2);
    ASSERT_TRUE(performQuarantineTransaction(id, items).succeeded);
    std::vector<ValidatedPrivilegedTrashItem> toTrash;
    for (const auto& item : items)
        toTrash.push_back({item.destination, tree.trashed(lastPathComponent(item.destination))});
    const auto trashed = performTrashTransaction(id, toTrash, tree.ledger);
    ASSERT_TRUE(trashed.succeeded) << trashed.message.toStdString();
    // A description under a name other than the bundle's must not appear; the real one is named
    // after the Trash entry and owned by the console user, not by the helper.
    const QString info = HomeTrash::infoFolder(tree.home) + "/Bundle-1-.vst3.trashinfo";
    const QString infoPath = HomeTrash::infoFolder(tree.home) + "/Bundle-1.vst3.trashinfo";
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(infoPath).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, consoleTestUid());
    EXPECT_FALSE(existsNoFollow(info));

    std::vector<ValidatedPrivilegedTrashRestoreItem> recover;
    for (const auto& item : items)
        recover.push_back({tree.trashed(lastPathComponent(item.source)), item.source, upperUuid()});
    const auto recovered = performTrashRestoreTransaction(id, recover, tree.ledger);
    EXPECT_EQ(recovered.message,
              "Every requested plugin bundle returned from Finder Trash to its verified original location.");
    EXPECT_TRUE(allAt(items, true));
    // Recovery removes the description together with the bundle's Trash entry.
    EXPECT_FALSE(existsNoFollow(infoPath));
}

TEST_F(TransactionTest, FailureAtEveryMoveOfA256ItemQuarantineRollsEverythingBack) {
    const auto items = quarantineItems(256);
    // The quarantine root is made before the baseline audit, because a transaction leaves the root
    // in place and only removes its operation folder.
    QDir().mkpath(tree.policy.quarantineRoot());
    const auto before = tree.audit();
    // For failing = n, moves 1 to n-1 succeed, move n fails, and rollback undoes n-1 moves in
    // reverse. So n = 1 is a failure with nothing to undo, and n = 256 is the longest rollback.
    for (int failing = 1; failing <= 256; ++failing) {
        RenameMoveOperation real;
        // The first plan field is the forward move to fail and the second the rollback step to
        // fail, with 0 meaning none, as the plans in the next tests show.
        FaultInjectingMoveOperation faults(FaultPlan{failing, 0, 0, {}}, real);
        const auto result = performQuarantineTransaction(id, items, &faults);
        ASSERT_FALSE(result.succeeded);
        // Each failure is on a forward move with no rollback fault, so the rollback must always
        // complete and the message must name exactly the failing bundle.
        ASSERT_TRUE(result.rollbackComplete);
        ASSERT_EQ(result.message,
                  "The privileged quarantine failed and every completed move was rolled back. "
                  "macOS could not move Bundle-" +
                      QString::number(failing) + ".vst3. " + denied);
        ASSERT_TRUE(result.destinationPaths.isEmpty());
        // Every bundle back where it was, the very same folder, and the operation folder gone again.
        ASSERT_EQ(tree.audit(), before) << failing;
    }
}

TEST_F(TransactionTest, FaultsCanBeKeptToOneTransaction) {
    QDir().mkpath(tree.policy.quarantineRoot());
    RenameMoveOperation real;
    // The fault counts moves within one transaction, so with onlyTransaction = 2 only the first
    // move of the second transaction fails.
    FaultPlan plan{1, 0, 0, {}};
    plan.onlyTransaction = 2;
    FaultInjectingMoveOperation faults(plan, real);
    std::vector<bool> succeeded;
    for (const char* prefix : {"First", "Second", "Third"}) {
        // A fresh operation folder and bundle prefix for each round keep the three transactions
        // from sharing paths.
        operation = upperUuid();
        succeeded.push_back(
            performQuarantineTransaction(upperUuid(), quarantineItems(2, QLatin1String(prefix)), &faults)
                .succeeded);
    }
    EXPECT_EQ(succeeded, (std::vector<bool>{true, false, true}));
}

TEST_F(TransactionTest, SecondFailureInRollbackNamesExactlyWhatStayedMisplaced) {
    const auto items = quarantineItems(6);
    RenameMoveOperation real;
    // Items 1-4 move, 5 fails; rollback walks 4, 3, 2, 1 and step 2 (item 3) fails.
    FaultInjectingMoveOperation faults(FaultPlan{5, 2, 0, {}}, real);
    const auto result = performQuarantineTransaction(id, items, &faults);
    EXPECT_FALSE(result.succeeded);
    EXPECT_FALSE(result.rollbackComplete);
    // The rollback issue follows the primary one after " Rollback: "; Bundle-3.vst3 is items[2],
    // the one expected to stay in quarantine.
    EXPECT_EQ(result.message,
              "The privileged quarantine failed and rollback needs attention. macOS could not move "
              "Bundle-5.vst3. " +
                  denied + " Rollback: macOS could not move Bundle-3.vst3. " + denied);
    // Only index 2 stays in quarantine; the other five are back at their sources, including
    // Bundle-5, whose move failed, and Bundle-6, which was never tried.
    for (int index = 0; index < 6; ++index) {
        const bool misplaced = index == 2;
        EXPECT_EQ(isDirectory(items[index].destination), misplaced) << index;
        EXPECT_EQ(isDirectory(items[index].source), !misplaced) << index;
    }
    // The operation folder still holds the misplaced bundle, so it stays.
    EXPECT_TRUE(isDirectory(tree.policy.quarantineRoot() + "/" + operation));
}

TEST_F(TransactionTest, TwoRollbackIssuesAreJoined) {
    const auto items = quarantineItems(3);
    ScriptedMoveOperation script;
    // Forward move 3 and every rollback move fail, so undoing items 2 and 1 both fail, and their
    // texts are joined with " | " in the order rollback visits them.
    script.react = [](const MoveStep& step, MoveOperation& real) -> std::expected<void, SyscallError> {
        if (step.direction == MoveStep::Direction::forward)
            return step.number == 3 ? ScriptedMoveOperation::denied() : real.move(step);
        return ScriptedMoveOperation::denied();
    };
    const auto result = performQuarantineTransaction(id, items, &script);
    EXPECT_EQ(result.message,
              "The privileged quarantine failed and rollback needs attention. macOS could not move "
              "Bundle-3.vst3. " +
                  denied + " Rollback: macOS could not move Bundle-2.vst3. " + denied +
                  " | macOS could not move Bundle-1.vst3. " + denied);
    EXPECT_FALSE(result.rollbackComplete);
}

TEST_F(TransactionTest, TheDiskDecidesNotWhatTheMoveReported) {
    const auto items = quarantineItems(2);
    // An error although the bundle arrived counts as a completed move.
    ScriptedMoveOperation arrivedAnyway;
    // Every move really happens and then reports denied; both bundles arrive, so the transaction
    // counts both moves as done and succeeds.
    arrivedAnyway.react = [](const MoveStep& step, MoveOperation& real) -> std::expected<void, SyscallError> {
        (void)real.move(step);
        return ScriptedMoveOperation::denied();
    };
    EXPECT_TRUE(performQuarantineTransaction(id, items, &arrivedAnyway).succeeded);

    std::vector<ValidatedPrivilegedRestoreItem> back;
    for (const auto& item : items)
        back.push_back({item.destination, item.source});
    // Success reported while nothing moved: verification fails, and that item is not moved back.
    ScriptedMoveOperation claimsSuccess;
    // Forward move 2 reports success without moving. Verification of Bundle-2 fails, and only
    // Bundle-1, which really moved, is moved back.
    claimsSuccess.react = [](const MoveStep& step, MoveOperation& real) -> std::expected<void, SyscallError> {
        if (step.direction == MoveStep::Direction::forward && step.number == 2)
            return {};
        return real.move(step);
    };
    const auto result = performRestoreTransaction(id, back, &claimsSuccess);
    EXPECT_EQ(result.message,
              "The privileged restore failed and every completed move returned to quarantine. "
              "Quorvane could not verify the restored disk state for Bundle-2.vst3.");
    EXPECT_TRUE(result.rollbackComplete);
    EXPECT_EQ(claimsSuccess.records.size(), 3u); // two forward moves, one rollback
    // Both bundles end this step where it started them, in quarantine.
    EXPECT_TRUE(allAt(items, false));
}

TEST_F(TransactionTest, PreflightRefusesBeforeAnythingMoves) {
    auto items = quarantineItems(2);
    // An operation folder that is a plain file.
    QDir().mkpath(tree.policy.quarantineRoot());
    tree.tree.writeFile(
        QDir(tree.tree.path()).relativeFilePath(tree.policy.quarantineRoot() + "/" + operation));
    ScriptedMoveOperation script;
    auto result = performQuarantineTransaction(id, items, &script);
    EXPECT_EQ(result.message, "The privileged quarantine failed and every completed move was rolled back. "
                              "A quarantine operation folder is not a verified directory.");
    // An empty record list shows that the refusal came before any move was attempted; the same
    // script is reused, so this holds for every later call as well.
    EXPECT_TRUE(script.records.empty());
    // The plain file is removed so that the next case fails on the source, not on the folder.
    QFile::remove(tree.policy.quarantineRoot() + "/" + operation);

    // A source that is a link counts as missing.
    QDir().rename(items[1].source, items[1].source + ".real");
    ASSERT_EQ(::symlink(QFile::encodeName(items[1].source + ".real").constData(),
                        QFile::encodeName(items[1].source).constData()),
              0);
    result = performQuarantineTransaction(id, items, &script);
    EXPECT_EQ(result.message, "The privileged quarantine failed and every completed move was rolled back. "
                              "Bundle-2.vst3 is no longer present at its scanned location.");
    EXPECT_TRUE(script.records.empty());

    EXPECT_EQ(
        performQuarantineTransaction(id, {}).message,
        "The privileged quarantine failed and every completed move was rolled back. No plugin bundles were "
        "supplied.");

    // Restore into a folder that no longer exists, and over an occupied place.
    std::vector<ValidatedPrivilegedRestoreItem> restore{
        {tree.makeBundle(tree.quarantined(operation + "-x", "R.vst3")), tree.vst3("Gone/R.vst3")}};
    EXPECT_EQ(performRestoreTransaction(id, restore, &script).message,
              "The privileged restore failed and every completed move returned to quarantine. The recorded "
              "original "
              "plugin folder is unavailable or unsafe.");
    // The destination's folder now exists but already holds a bundle of the same name.
    tree.makeBundle(tree.vst3("R.vst3"));
    restore.front().destination = tree.vst3("R.vst3");
    EXPECT_EQ(
        performRestoreTransaction(id, restore, &script).message,
        "The privileged restore failed and every completed move returned to quarantine. Quorvane will not "
        "overwrite the existing plugin bundle R.vst3.");
    EXPECT_TRUE(script.records.empty());
}

// The source is tested before its folder, and restore and Trash recovery test the destination before
// its folder, so each of these gets the sentence of the check that comes first.
TEST_F(TransactionTest, ChecksComeInTheOrderOfTheirKind) {
    enum class Kind { restore, trash, trashRestore };
    // Makes a plain file where an operation folder would be and returns a path inside it; because
    // the source is checked first, its absence is what gets reported.
    const auto plainFileOperationFolder = [&](const QString& name) {
        const QString folder = upperUuid();
        QDir().mkpath(tree.policy.quarantineRoot());
        tree.tree.writeFile(
            QDir(tree.tree.path()).relativeFilePath(tree.policy.quarantineRoot() + "/" + folder));
        return tree.quarantined(folder, name);
    };
    // An original folder that is a link to a folder of its own, holding the name or not.
    const auto linkedOriginalFolder = [&](const QString& name, bool taken) {
        const QString real = tree.tree.makeDirectory("Elsewhere-" + name);
        if (taken)
            tree.makeBundle(real + "/" + name);
        const QString link = tree.vst3("Linked-" + name);
        EXPECT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
        return link + "/" + name;
    };
    const QString restoreFailed =
        "The privileged restore failed and every completed move returned to quarantine. ";
    const QString trashFailed =
        "The privileged Trash move failed and every completed move returned to quarantine. ";
    const QString recoveryFailed =
        "Trash recovery failed and every completed move returned to its exact Finder Trash path. ";
    struct Row {
        const char* name;
        Kind kind;
        std::function<std::pair<QString, QString>(const QString&)> arrange;
        QString expected;
    };
    // Rows 3 and 4 reach an existing bundle through the linked folder, so the destination check
    // fires before the folder check; row 5 passes the destination check and is refused by the
    // folder check.
    const std::vector<Row> rows{
        {"restore from an operation folder that is a plain file", Kind::restore,
         [&](const QString& name) {
             return std::pair{plainFileOperationFolder(name), tree.vst3(name)};
         },
         restoreFailed + "A.vst3 is no longer present in its recorded quarantine location."},
        {"Trash move from an operation folder that is a plain file", Kind::trash,
         [&](const QString& name) {
             return std::pair{plainFileOperationFolder(name), tree.trashed(name)};
         },
         trashFailed + "B.vst3 is no longer present in its recorded quarantine location."},
        {"restore over a bundle in a linked original folder", Kind::restore,
         [&](const QString& name) {
             return std::pair{tree.makeBundle(tree.quarantined(operation, name)),
                              linkedOriginalFolder(name, true)};
         },
         restoreFailed + "Quorvane will not overwrite the existing plugin bundle C.vst3."},
        {"recovery over a bundle in a linked original folder", Kind::trashRestore,
         [&](const QString& name) {
             return std::pair{tree.makeBundle(tree.trashed(name)), linkedOriginalFolder(name, true)};
         },
         recoveryFailed + "Quorvane will not overwrite the existing plugin bundle D.vst3."},
        {"restore into a linked original folder", Kind::restore,
         [&](const QString& name) {
             return std::pair{tree.makeBundle(tree.quarantined(operation, name)),
                              linkedOriginalFolder(name, false)};
         },
         restoreFailed + "The recorded original plugin folder is unavailable or unsafe."},
        {"restore of a bundle that is a link", Kind::restore,
         [&](const QString& name) {
             const QString source = tree.quarantined(operation, name);
             const QString real = tree.tree.makeDirectory("Real-" + name);
             EXPECT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(source).constData()),
                       0);
             return std::pair{source, tree.vst3(name)};
         },
         restoreFailed + "F.vst3 is no longer present in its recorded quarantine location."},
    };
    // Each row gets the next letter, A through F, matching the names in the expected texts.
    char letter = 'A';
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto [source, destination] = row.arrange(QStringLiteral("%1.vst3").arg(letter++));
        ScriptedMoveOperation script;
        QString message;
        switch (row.kind) {
        case Kind::restore:
            message = performRestoreTransaction(id, {{source, destination}}, &script).message;
            break;
        case Kind::trash:
            message = performTrashTransaction(id, {{source, destination}}, tree.ledger, &script).message;
            break;
        case Kind::trashRestore:
            message =
                performTrashRestoreTransaction(id, {{source, destination, upperUuid()}}, tree.ledger, &script)
                    .message;
            break;
        }
        EXPECT_EQ(message, row.expected);
        // Every refusal here comes from the checks, so no move is ever attempted.
        EXPECT_TRUE(script.records.empty());
    }
}

TEST_F(TransactionTest, TrashKindsRefuseOccupiedPlacesAndMissingItems) {
    const auto items = quarantineItems(1);
    ASSERT_TRUE(performQuarantineTransaction(id, items).succeeded);
    // A bundle already stands at the Trash path the quarantined bundle would take.
    const QString trashed = tree.trashed("Bundle-1.vst3");
    tree.makeBundle(trashed);
    ScriptedMoveOperation script;
    EXPECT_EQ(
        performTrashTransaction(id, {{items[0].destination, trashed}}, tree.ledger, &script).message,
        "The privileged Trash move failed and every completed move returned to quarantine. Quorvane will not "
        "overwrite the existing Finder Trash item Bundle-1.vst3.");
    // With the Trash folder itself gone, that is what is reported first.
    QDir().rename(tree.trash, tree.trash + ".gone");
    EXPECT_EQ(
        performTrashTransaction(id, {{items[0].destination, trashed}}, tree.ledger, &script).message,
        "The privileged Trash move failed and every completed move returned to quarantine. The logged-in "
        "user\u2019s Finder Trash is unavailable or unsafe.");
    // The Trash folder is put back before the recovery cases.
    QDir().rename(tree.trash + ".gone", tree.trash);

    // Recovery: the user emptied the Trash meanwhile, or a new copy sits at the original place.
    EXPECT_EQ(performTrashRestoreTransaction(
                  id, {{tree.trashed("Emptied.vst3"), tree.vst3("Emptied.vst3"), upperUuid()}}, tree.ledger,
                  &script)
                  .message,
              "Trash recovery failed and every completed move returned to its exact Finder Trash path. "
              "Emptied.vst3 is "
              "no longer present at its recorded Finder Trash path.");
    // A new bundle at the original path leaves recovery an occupied place.
    tree.makeBundle(items[0].source);
    EXPECT_EQ(
        performTrashRestoreTransaction(id, {{trashed, items[0].source, upperUuid()}}, tree.ledger, &script)
            .message,
        "Trash recovery failed and every completed move returned to its exact Finder Trash path. "
        "Quorvane will "
        "not overwrite the existing plugin bundle Bundle-1.vst3.");
    EXPECT_TRUE(script.records.empty());
}

TEST_F(TransactionTest, TrashRollbackIssuesNameTheTrashFileName) {
    const auto items = quarantineItems(2);
    ASSERT_TRUE(performQuarantineTransaction(id, items).succeeded);
    RenameMoveOperation real;
    // Forward move 2 fails, and rollback step 1, the undo of move 1, fails too, which leaves the
    // first bundle in the Trash.
    FaultInjectingMoveOperation faults(FaultPlan{2, 1, 0, {}}, real);
    const auto result = performTrashTransaction(id,
                                                {{items[0].destination, tree.trashed("Bundle-1 2.vst3")},
                                                 {items[1].destination, tree.trashed("B2.vst3")}},
                                                tree.ledger, &faults);
    EXPECT_EQ(result.message,
              "The privileged Trash move failed and rollback needs attention. macOS could not move "
              "Bundle-2.vst3 into Finder Trash. " +
                  denied + " Rollback: macOS could not move Bundle-1 2.vst3 into Finder Trash. " + denied);
    EXPECT_TRUE(isDirectory(tree.trashed("Bundle-1 2.vst3")));
    // The bundle that stayed in the Trash keeps its description there.
    EXPECT_TRUE(existsNoFollow(HomeTrash::infoFolder(tree.home) + "/Bundle-1 2.vst3.trashinfo"));
}

TEST_F(TransactionTest, AFailedRestoreReturnsEverythingAndRemovesNoFolder) {
    const auto items = quarantineItems(3);
    ASSERT_TRUE(performQuarantineTransaction(id, items).succeeded);
    std::vector<ValidatedPrivilegedRestoreItem> back;
    for (const auto& item : items)
        back.push_back({item.destination, item.source});
    ScriptedMoveOperation script;
    // Forward move 3 fails after two successful moves, giving three forward records and two
    // rollback records.
    script.react = [](const MoveStep& step, MoveOperation& real) {
        return step.direction == MoveStep::Direction::forward && step.number == 3
                   ? ScriptedMoveOperation::denied()
                   : real.move(step);
    };
    const auto result = performRestoreTransaction(id, back, &script);
    EXPECT_EQ(result.message,
              "The privileged restore failed and every completed move returned to quarantine. macOS "
              "could not restore Bundle-3.vst3. " +
                  denied);
    ASSERT_EQ(script.records.size(), 5u);
    EXPECT_EQ(script.records[3].from, items[1].source); // last first
    EXPECT_EQ(script.records[4].from, items[0].source);
    EXPECT_TRUE(allAt(items, false));
}

TEST_F(TransactionTest, EmptiedFoldersAreRemovedOnlyWhenEmpty) {
    const auto items = quarantineItems(1);
    ASSERT_TRUE(performQuarantineTransaction(id, items).succeeded);
    // A hidden file left in the operation folder keeps it from being empty after the restore.
    tree.tree.writeFile(
        QDir(tree.tree.path()).relativeFilePath(tree.policy.quarantineRoot() + "/" + operation + "/.hidden"));
    const auto restored = performRestoreTransaction(id, {{items[0].destination, items[0].source}});
    EXPECT_TRUE(restored.succeeded);
    EXPECT_TRUE(isDirectory(tree.policy.quarantineRoot() + "/" + operation));
}

TEST_F(TransactionTest, AFolderSwappedForALinkAfterTheChecksCannotRedirectTheMove) {
    const auto items = quarantineItems(1);
    ASSERT_TRUE(performQuarantineTransaction(id, items).succeeded);
    const QString sentinel = tree.tree.makeDirectory("sentinel");
    // Comparing the sentinel's audit before and after shows that nothing was written into it
    // through the link.
    const auto sentinelBefore = auditTree(sentinel);

    // Between the checks and the move, the user swaps the Trash folder for a link elsewhere.
    ScriptedMoveOperation swapper;
    // At every forward move, after the checks have run, the Trash folder is renamed away and a
    // link to the sentinel takes its name.
    swapper.react = [&](const MoveStep& step, MoveOperation& real) {
        if (step.direction == MoveStep::Direction::forward) {
            QDir().rename(tree.trash, tree.trash + ".moved");
            (void)::symlink(QFile::encodeName(sentinel).constData(),
                            QFile::encodeName(tree.trash).constData());
        }
        return real.move(step);
    };
    const auto result = performTrashTransaction(id, {{items[0].destination, tree.trashed("Bundle-1.vst3")}},
                                                tree.ledger, &swapper);
    EXPECT_TRUE(result.succeeded) << result.message.toStdString();
    EXPECT_EQ(auditTree(sentinel), sentinelBefore);
    // The bundle lands in the Trash folder that was checked, now under its new name.
    EXPECT_TRUE(isDirectory(tree.trash + ".moved/Bundle-1.vst3"));
}

TEST_F(TransactionTest, ALookAlikeAtTheDestinationIsNotOurBundle) {
    const auto items = quarantineItems(1);
    ScriptedMoveOperation lookAlike;
    lookAlike.react = [&](const MoveStep& step, MoveOperation& real) -> std::expected<void, SyscallError> {
        // Claims the move, but what appears is another folder.
        if (step.direction == MoveStep::Direction::forward) {
            // An empty folder appears at the destination while the real bundle is renamed out of
            // the tree, and success is reported.
            QDir().mkpath(step.toPath());
            QDir().rename(step.fromPath(), tree.tree.path("stolen.vst3"));
            return {};
        }
        return real.move(step);
    };
    const auto result = performQuarantineTransaction(id, items, &lookAlike);
    EXPECT_EQ(result.message, "The privileged quarantine failed and every completed move was rolled back. "
                              "Quorvane could not verify the final disk state for Bundle-1.vst3.");
    // The look-alike does not stay in the quarantine: it leaves by the way the bundle came.
    EXPECT_TRUE(isDirectory(items[0].source));
    // With the look-alike gone, the operation folder is empty and is removed.
    EXPECT_FALSE(existsNoFollow(tree.policy.quarantineRoot() + "/" + operation));
}

TEST_F(TransactionTest, MovesNeverReplaceAnEmptyFolderThatAppeared) {
    const auto items = quarantineItems(2);
    ScriptedMoveOperation planter;
    // Just before forward move 2, an empty folder is made at its destination. A plain rename(2)
    // would replace an empty directory, and the expected message requires the move to refuse
    // instead.
    planter.react = [](const MoveStep& step, MoveOperation& real) {
        if (step.direction == MoveStep::Direction::forward && step.number == 2)
            QDir().mkpath(step.toPath());
        return real.move(step);
    };
    const auto result = performQuarantineTransaction(id, items, &planter);
    EXPECT_EQ(result.message,
              "The privileged quarantine failed and every completed move was rolled back. "
              "macOS could not move Bundle-2.vst3. An item already exists at the destination.");
    EXPECT_TRUE(allAt(std::vector{items[0]}, true));
    EXPECT_TRUE(isDirectory(items[1].source));
    EXPECT_TRUE(isDirectory(items[1].destination)); // the planted folder, untouched
}

TEST_F(TransactionTest, ACrossDeviceMoveFailsAndRollsBack) {
    // The test needs /dev/shm on a different device from the tree and is skipped otherwise.
    const QString other = QStringLiteral("/dev/shm");
    struct stat here {
    }, there{};
    if (::stat(QFile::encodeName(tree.tree.path()).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "needs a second file system at /dev/shm";
    QTemporaryDir elsewhere(other + "/quorvane-XXXXXX");
    const QString otherTrash = elsewhere.path() + "/files";
    QDir().mkpath(otherTrash);

    const auto items = quarantineItems(2);
    ASSERT_TRUE(performQuarantineTransaction(id, items).succeeded);
    const auto before = tree.audit();
    // The first item stays on this file system, the second would cross.
    const auto result = performTrashTransaction(id,
                                                {{items[0].destination, tree.trashed("Bundle-1.vst3")},
                                                 {items[1].destination, otherTrash + "/Bundle-2.vst3"}},
                                                tree.ledger);
    // The rename across file systems fails and nothing is copied instead, so nothing lands on the
    // other device and the first bundle returns to quarantine.
    EXPECT_EQ(result.message,
              "The privileged Trash move failed and every completed move returned to quarantine. "
              "macOS could not move Bundle-2.vst3 into Finder Trash. The destination is on another "
              "file system, and bundles are never copied between file systems.");
    EXPECT_TRUE(result.rollbackComplete);
    auto after = tree.audit();
    // The ledger's record file is the only entry allowed to differ from the baseline.
    std::erase_if(after, [&](const AuditEntry& entry) { return entry.path == tree.ledger.recordPath(); });
    EXPECT_EQ(after, before);
    EXPECT_TRUE(QDir(otherTrash).isEmpty());
    // Neither bundle is in a Trash, so neither is on record.
    EXPECT_EQ(tree.ledger.records(), std::vector<TrashLedgerRecord>{});
}

} // namespace
} // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// The source and destination paths common to every item type, so one list can feed any kind.
struct Pair {
    QString source;
    QString destination;
};

// The parts of the four result types that these tests compare.
struct Reply {
    bool succeeded = false;
    bool rollbackComplete = false;
    QString message;
};

template <class Item>
std::vector<Item> itemsOf(const std::vector<Pair>& pairs) {
    std::vector<Item> items;
    for (const Pair& pair : pairs)
        items.push_back(Item{pair.source, pair.destination});
    return items;
}

template <class Result>
Reply replyOf(const Result& result) {
    return {result.succeeded, result.rollbackComplete, result.message};
}

// Runs one transaction of the given kind with a fresh id, passing the optional move operation and
// record through; the Trash kinds also get the tree's ledger.
Reply perform(TransactionKind kind, const HelperTree& tree, const std::vector<Pair>& pairs,
              MoveOperation* move = nullptr, const TransactionRecord* record = nullptr) {
    const QString id = upperUuid();
    switch (kind) {
    case TransactionKind::quarantine:
        return replyOf(performQuarantineTransaction(id, itemsOf<ValidatedPrivilegedQuarantineItem>(pairs),
                                                    move, record));
    case TransactionKind::restore:
        return replyOf(
            performRestoreTransaction(id, itemsOf<ValidatedPrivilegedRestoreItem>(pairs), move, record));
    case TransactionKind::trash:
        return replyOf(performTrashTransaction(id, itemsOf<ValidatedPrivilegedTrashItem>(pairs), tree.ledger,
                                               move, record));
    case TransactionKind::trashRestore: {
        std::vector<ValidatedPrivilegedTrashRestoreItem> items;
        for (const Pair& pair : pairs)
            items.push_back({pair.source, pair.destination, upperUuid()});
        return replyOf(performTrashRestoreTransaction(id, items, tree.ledger, move, record));
    }
    }
    // Reached only for a kind value outside the four cases, giving a failed, empty reply.
    return {};
}

// Two bundles standing at the sources of `kind`, brought there by the real transactions.
std::vector<Pair> placeForKind(TransactionKind kind, const HelperTree& tree, const QString& operation) {
    // Builds quarantine pairs from Vendor/B-n.vst3 into the operation folder and Trash pairs from
    // there into the Trash. It then runs as many of these as the kind needs: none for quarantine,
    // the quarantine for restore and Trash, and both for recovery.
    std::vector<Pair> quarantine, trash;
    for (const QString name : {"B-1.vst3", "B-2.vst3"}) {
        quarantine.push_back(
            {tree.makeBundle(tree.vst3("Vendor/" + name)), tree.quarantined(operation, name)});
        trash.push_back({tree.quarantined(operation, name), tree.trashed(name)});
    }
    if (kind == TransactionKind::quarantine)
        return quarantine;
    EXPECT_TRUE(perform(TransactionKind::quarantine, tree, quarantine).succeeded);
    if (kind == TransactionKind::trash)
        return trash;
    // Restore and recovery pairs reverse earlier moves; recovery pairs go from each Trash path
    // straight back to the Vendor path.
    std::vector<Pair> reversed;
    if (kind == TransactionKind::restore) {
        for (const Pair& pair : quarantine)
            reversed.push_back({pair.destination, pair.source});
        return reversed;
    }
    EXPECT_TRUE(perform(TransactionKind::trash, tree, trash).succeeded);
    for (std::size_t index = 0; index < trash.size(); ++index)
        reversed.push_back({trash[index].destination, quarantine[index].source});
    return reversed;
}

// The audit, with what a transaction may leave or take in passing set apart: Trash descriptions,
// the staging folder, the record beside the quarantine and emptied operation folders.
std::vector<AuditEntry> lasting(std::vector<AuditEntry> entries, const HelperTree& tree) {
    // For example, an operation folder directly under the quarantine root is dropped, but the
    // bundles inside it are kept.
    std::erase_if(entries, [&](const AuditEntry& entry) {
        return entry.path.endsWith(".trashinfo") ||
               entry.path.startsWith(tree.ledger.folder() + "/Staging") ||
               (entry.path.startsWith(tree.ledger.folder() + "/") && entry.path.endsWith(".json")) ||
               (entry.type == S_IFDIR &&
                deletingLastPathComponent(entry.path) == tree.policy.quarantineRoot());
    });
    return entries;
}

// Rewrites paths at or below from to sit below to, then sorts by path, since moved entries can
// fall out of order. With from /a/B and to /q/B, /a/B/Contents becomes /q/B/Contents, while /a/Bx
// is left alone.
std::vector<AuditEntry> relocated(std::vector<AuditEntry> entries, const QString& from, const QString& to) {
    for (AuditEntry& entry : entries) {
        if (entry.path == from || entry.path.startsWith(from + "/"))
            entry.path = to + entry.path.mid(from.size());
    }
    std::sort(entries.begin(), entries.end(),
              [](const AuditEntry& a, const AuditEntry& b) { return a.path < b.path; });
    return entries;
}

TEST(TransactionRaceTest, AnEntryExchangedBeforeItsMoveNeverStaysAtTheDestination) {
    using K = TransactionKind;
    // Just before forward move 2, the second bundle's entry is replaced by a link to it or by an
    // empty folder of another owner open to everyone. In the third case its whole parent folder is
    // renamed and a new bundle is made at the old path.
    enum class Exchange { link, foreignFolder, parentEntry };
    for (const K kind : {K::quarantine, K::restore, K::trash, K::trashRestore}) {
        for (const Exchange exchange : {Exchange::link, Exchange::foreignFolder, Exchange::parentEntry}) {
            SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << ", exchange " << int(exchange));
            HelperTree tree;
            const auto pairs = placeForKind(kind, tree, upperUuid());
            const QString source = pairs[1].source;
            const QString folder = deletingLastPathComponent(source);
            // The audit taken right after the exchange is the baseline that each outcome is
            // compared with.
            std::vector<AuditEntry> atExchange;
            ScriptedMoveOperation exchanger;
            exchanger.react = [&](const MoveStep& step, MoveOperation& real) {
                if (step.direction == MoveStep::Direction::forward && step.number == 2) {
                    const QByteArray native = QFile::encodeName(source);
                    if (exchange == Exchange::parentEntry) {
                        EXPECT_TRUE(QDir().rename(folder, folder + ".moved"));
                        tree.makeBundle(source);
                    } else {
                        EXPECT_TRUE(QDir().rename(source, source + ".aside"));
                        if (exchange == Exchange::link) {
                            EXPECT_EQ(::symlink(QFile::encodeName(source + ".aside").constData(),
                                                native.constData()),
                                      0);
                        } else {
                            // mkdir's mode is reduced by the umask, so chmod sets 0777 explicitly.
                            EXPECT_EQ(::mkdir(native.constData(), 0777), 0);
                            EXPECT_EQ(::chmod(native.constData(), 0777), 0);
                            EXPECT_EQ(::chown(native.constData(), 60002, 60002), 0);
                        }
                    }
                    atExchange = tree.audit();
                }
                return real.move(step);
            };
            const Reply reply = perform(kind, tree, pairs, &exchanger);
            const auto after = lasting(tree.audit(), tree);
            // In the parent-entry case, the checked folder is the one renamed to .moved, so the
            // result is the exchange audit with its B-2.vst3 relocated to the destination.
            if (exchange == Exchange::parentEntry) {
                // The moves act on the folder that was checked: the real bundle moves, the decoy stays.
                EXPECT_TRUE(reply.succeeded) << reply.message.toStdString();
                EXPECT_EQ(
                    after,
                    lasting(relocated(atExchange, folder + ".moved/B-2.vst3", pairs[1].destination), tree));
            } else {
                // A link or a foreign folder fails verification; the reason is empty, so the
                // message is the clean opening followed by the verification sentence alone.
                EXPECT_FALSE(reply.succeeded);
                EXPECT_TRUE(reply.rollbackComplete);
                EXPECT_EQ(
                    reply.message,
                    transactionTexts(kind).cleanFailureOpening +
                        transactionErrorText(kind, TransactionErrorCase::verificationFailed, "B-2.vst3", {}));
                // The exchanged entry is back at the source, the first bundle too; nothing else moved.
                EXPECT_EQ(after, lasting(relocated(atExchange, pairs[0].destination, pairs[0].source), tree));
                // Bundles back in the Trash keep their records, those back in the quarantine lose them;
                // the record of the one taken away meanwhile stays, naming an empty place.
                for (const Pair& pair : pairs) {
                    if (kind == K::trashRestore) {
                        EXPECT_TRUE(tree.ledger.find(pair.source).has_value());
                    } else if (kind == K::trash) {
                        EXPECT_EQ(tree.ledger.find(pair.destination).has_value(), &pair == &pairs[1]);
                    }
                }
            }
        }
    }
}

// Trash recovery of one bundle. Each forward move first sets the bundle aside and puts a user's
// folder at its Trash path, then really moves that folder and reports denied.
TEST(TransactionRaceTest, WhatReachedTheStagingFolderGoesBackEvenWhenTheMoveReportedAnError) {
    HelperTree tree;
    auto pairs = placeForKind(TransactionKind::trashRestore, tree, upperUuid());
    // Only the first pair is kept, so a single bundle is recovered.
    pairs.pop_back();
    const QString source = pairs[0].source;
    ScriptedMoveOperation exchanger;
    exchanger.react = [&](const MoveStep& step, MoveOperation& real) -> std::expected<void, SyscallError> {
        if (step.direction == MoveStep::Direction::rollback)
            return real.move(step);
        // A folder of the user's takes the bundle's place and arrives; the move says it failed.
        QDir().rename(source, source + ".aside");
        tree.makeBundle(source);
        (void)real.move(step);
        return ScriptedMoveOperation::denied();
    };
    const Reply reply = perform(TransactionKind::trashRestore, tree, pairs, &exchanger);
    EXPECT_FALSE(reply.succeeded);
    EXPECT_TRUE(reply.rollbackComplete) << reply.message.toStdString();
    // The user's folder is back at the Trash path, the staging folder is gone, nothing reached the
    // original place and the ledger still holds the record.
    EXPECT_TRUE(isDirectory(source));
    EXPECT_FALSE(existsNoFollow(tree.ledger.stagingFolder()));
    EXPECT_FALSE(existsNoFollow(pairs[0].destination));
    EXPECT_TRUE(tree.ledger.find(source).has_value());
}

TEST(TransactionRaceTest, AnExchangedEntryWhoseNameWasTakenIsSetAsideNeverOverAnything) {
    HelperTree tree;
    const QString source = tree.makeBundle(tree.vst3("Vendor/B.vst3"));
    const QString destination = tree.quarantined(upperUuid(), "B.vst3");
    ScriptedMoveOperation exchanger;
    // On the forward move, the bundle is set aside, a link to / takes its name and is moved, and
    // then a new folder takes the name at the source; rollback moves are real.
    exchanger.react = [&](const MoveStep& step, MoveOperation& real) {
        if (step.direction == MoveStep::Direction::rollback)
            return real.move(step);
        // The bundle is swapped for a link just before the move, and a new folder takes its name after.
        QDir().rename(source, source + ".aside");
        (void)::symlink("/", QFile::encodeName(source).constData());
        const auto moved = real.move(step);
        QDir().mkpath(source);
        return moved;
    };
    const Reply reply = perform(TransactionKind::quarantine, tree, {{source, destination}}, &exchanger);
    EXPECT_FALSE(reply.rollbackComplete);
    // Rollback cannot put the link back over the new folder, so it is placed beside it with the
    // suffix .unverified-1, and the rollback counts as incomplete.
    EXPECT_EQ(reply.message,
              "The privileged quarantine failed and rollback needs attention. Quorvane could not "
              "verify the final disk state for B.vst3. Rollback: The unverified item found in "
              "place of B.vst3 was put back beside it as B.vst3.unverified-1.");
    EXPECT_FALSE(existsNoFollow(destination));
    EXPECT_TRUE(isDirectory(source));
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(source + ".unverified-1").constData(), &status), 0);
    // lstat shows that the entry set beside the folder is still the link itself.
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

// Records the order in which a transaction makes its work durable and judges it as a power cut would:
// the record's name holds, in memory or on disk, only files written whole (and synced) before they got
// it and never changed since; no bundle moves before the intent's name is on disk; no commit mark
// takes the name, nor does an uncommitted record leave it, before every folder renamed in since the
// last rename has been synced; and no commit mark takes the name, nor does a record leave it, while a
// Trash description is not on disk as it stands.
class DurabilityRecorder final : public MoveOperation {
public:
    // Splits the record path into its folder and name; infoFolder is where the Trash descriptions
    // are read from.
    DurabilityRecorder(const TransactionRecord& record, QString infoFolder)
        : m_folder(deletingLastPathComponent(record.path())), m_name(lastPathComponent(record.path())),
          m_infoFolder(std::move(infoFolder)) {}

    // What the next transaction must sync: the folders of its renames and, before its first move, the
    // folders it made an entry in.
    void expect(QSet<QString> renamedIn, QSet<QString> madeIn = {}) {
        // Both stamps take a fresh tick, so syncs made before this call count as too early, and
        // the per-transaction counters restart.
        m_renamedIn = std::move(renamedIn);
        m_madeIn = std::move(madeIn);
        m_lastRename = m_start = ++m_clock;
        syncs = 0;
        commitOnDisk = false;
    }

    // The problems found, the number of file writes and syncs, and whether a committed record has
    // been synced at the record's name.
    QStringList faults;
    int syncs = 0;
    bool commitOnDisk = false;

    [[nodiscard]] std::expected<void, SyscallError> move(const MoveStep& step) override {
        sample();
        // The name must hold the same file in memory as it did at the folder's last sync, meaning
        // the record was synced at its name before any bundle moves.
        if (!m_names.contains(m_name) || m_names[m_name] != m_onDisk)
            faults.append("a bundle moved before the record's name was on disk");
        for (const QString& folder : m_madeIn) {
            if (m_synced.value(folder) < m_start)
                faults.append("a bundle moved before the new entry of " + folder + " was on disk");
        }
        // Each move is a rename, so it moves forward the time after which the folders must be
        // synced.
        m_lastRename = ++m_clock;
        return m_real.move(step);
    }
    // Each is followed by a rename the moves do not report: a staged bundle's placement.
    void staged(int) override { m_lastRename = ++m_clock; }
    void arrived() override { m_lastRename = ++m_clock; }

    [[nodiscard]] std::expected<void, SyscallError>
    createFile(const DirectoryHandle& folder, const QString& name, const QByteArray& data) override {
        sample();
        // A file write counts toward syncs, alongside folder and file-system syncs.
        ++syncs;
        if (folder.path() == m_folder && name == m_name)
            faults.append("the record was written at its own name");
        auto created = m_real.createFile(folder, name, data);
        // Only files in the record's folder are tracked, each by its index in m_files.
        if (created && folder.path() == m_folder) {
            m_files.push_back(data);
            m_names[name] = int(m_files.size()) - 1;
        }
        return created;
    }
    [[nodiscard]] std::expected<void, SyscallError>
    renameFile(const DirectoryHandle& folder, const QString& from, const QString& to) override {
        sample();
        // A committed file taking the record's name is the commit mark.
        if (to == m_name && m_names.contains(from) && committed(m_names[from])) {
            checkFoldersSynced("the commit mark took the record's name");
            checkDescriptionsOnDisk("the commit mark took the record's name");
        }
        auto renamed = m_real.renameFile(folder, from, to);
        if (renamed && m_names.contains(from))
            m_names[to] = m_names.take(from);
        return renamed;
    }
    [[nodiscard]] std::expected<void, SyscallError> removeFile(const DirectoryHandle& folder,
                                                               const QString& name) override {
        sample();
        // An uncommitted record may leave only once the folders renamed in are synced; any record
        // leaving also needs the descriptions on disk as they stand.
        if (name == m_name && m_names.contains(name) && !committed(m_names[name]))
            checkFoldersSynced("an uncommitted record was removed");
        if (name == m_name && m_names.contains(name))
            checkDescriptionsOnDisk("the record was removed");
        m_names.remove(name);
        return m_real.removeFile(folder, name);
    }
    [[nodiscard]] std::expected<void, SyscallError> syncFolder(const DirectoryHandle& folder) override {
        sample();
        ++syncs;
        auto synced = m_real.syncFolder(folder);
        // Every folder sync gets a new tick. A sync of the record's folder also fixes which file
        // the name holds on disk, and commitOnDisk stays true once set.
        m_synced[folder.path()] = ++m_clock;
        if (synced && folder.path() == m_folder) {
            m_onDisk = m_names.value(m_name, -1);
            commitOnDisk = commitOnDisk || (m_onDisk >= 0 && committed(m_onDisk));
        }
        return synced;
    }
    [[nodiscard]] std::expected<void, SyscallError> syncFileSystem(const DirectoryHandle& folder) override {
        sample();
        ++syncs;
        auto synced = m_real.syncFileSystem(folder);
        const auto status = folder.status();
        struct stat info {};
        // Only a sync of the file system that holds the Trash descriptions makes their current
        // contents count as on disk.
        if (synced && status && ::stat(QFile::encodeName(m_infoFolder).constData(), &info) == 0 &&
            status->st_dev == info.st_dev)
            m_describedOnDisk = descriptions();
        return synced;
    }

private:
    // A file is the commit mark when its contents start with {"committed":true.
    bool committed(int file) const { return m_files[std::size_t(file)].startsWith(R"({"committed":true)"); }

    void checkFoldersSynced(const QString& when) {
        for (const QString& folder : m_renamedIn) {
            // A folder never synced reads as tick 0, below any rename; a sync at tick 4 after a
            // rename at tick 5 is also a fault.
            if (m_synced.value(folder) < m_lastRename)
                faults.append(when + " before " + folder + " was synced");
        }
    }

    // Each description as it stands; one removed since needs no sync, as nothing relies on it.
    void checkDescriptionsOnDisk(const QString& when) {
        const QHash<QString, QByteArray> now = descriptions();
        for (auto description = now.cbegin(); description != now.cend(); ++description) {
            const auto onDisk = m_describedOnDisk.constFind(description.key());
            if (onDisk == m_describedOnDisk.cend() || *onDisk != description.value())
                faults.append(when + " before the description " + description.key() + " was on disk");
        }
    }

    QHash<QString, QByteArray> descriptions() const {
        // Reads every description file, hidden ones included; a file that cannot be opened counts
        // as empty contents.
        QHash<QString, QByteArray> contents;
        for (const QString& name : QDir(m_infoFolder).entryList(QDir::Files | QDir::Hidden)) {
            QFile file(m_infoFolder + u'/' + name);
            contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return contents;
    }

    // Whatever reached the record's name outside these steps, or changed there in place, could be found
    // torn after a power cut.
    void sample() {
        // Compares what is at the record's name now with the file the tracked names say it should
        // hold.
        QFile now(m_folder + u'/' + m_name);
        const bool there = now.open(QIODevice::ReadOnly);
        if (there != m_names.contains(m_name) || (there && now.readAll() != m_files[m_names[m_name]]))
            faults.append("the record's name holds a file not written whole by the steps");
    }

    QString m_folder;
    QString m_name;
    QString m_infoFolder;
    RenameMoveOperation m_real;
    QSet<QString> m_renamedIn;
    QSet<QString> m_madeIn;
    // Each file written whole; which of them each name of the record's folder holds in memory, and the
    // one the record's name holds on disk (-1: none) as of the folder's last sync.
    std::vector<QByteArray> m_files;
    QHash<QString, int> m_names;
    int m_onDisk = -1;
    // The descriptions as of the last sync of their file system.
    QHash<QString, QByteArray> m_describedOnDisk;
    // The tick of each folder's last sync, by path.
    QHash<QString, int> m_synced;
    // A logical clock advanced by moves, staged placements, arrivals, folder syncs and expect,
    // used only to order them.
    int m_clock = 0;
    int m_start = 0;
    int m_lastRename = 0;
};

TEST(TransactionDurabilityTest, EveryKindSyncsItsFoldersOnceBeforeItsCommitAndNeverWritesItsRecordInPlace) {
    using K = TransactionKind;
    std::map<int, std::vector<int>> syncsByCount;
    // Runs with one and with three bundles so that the sync counts can be compared at the end.
    for (const int count : {1, 3}) {
        SCOPED_TRACE(count);
        HelperTree tree;
        const TransactionRecord record(tree.ledger.folder());
        DurabilityRecorder recorder(record, HomeTrash::infoFolder(tree.home));
        std::vector<QString> operations{upperUuid(), upperUuid()};
        std::vector<Pair> quarantine, trash, recovery, again, restore;
        for (int index = 1; index <= count; ++index) {
            const QString name = QStringLiteral("B-%1.vst3").arg(index);
            const QString plugin = tree.makeBundle(tree.vst3("Vendor/" + name));
            quarantine.push_back({plugin, tree.quarantined(operations[0], name)});
            trash.push_back({tree.quarantined(operations[0], name), tree.trashed(name)});
            recovery.push_back({tree.trashed(name), plugin});
            again.push_back({plugin, tree.quarantined(operations[1], name)});
            restore.push_back({tree.quarantined(operations[1], name), plugin});
        }
        const QString vendor = tree.vst3("Vendor");
        const QString staging = tree.ledger.stagingFolder();
        const QString root = tree.policy.quarantineRoot();
        // Each step lists the folders its renames touch and the folders it adds an entry to before
        // moving. A quarantine creates its operation folder in the quarantine root, so that root
        // must be synced first.
        const std::vector<std::tuple<K, std::vector<Pair>, QSet<QString>, QSet<QString>>> steps{
            {K::quarantine, quarantine, {vendor, root + u'/' + operations[0]}, {root}},
            {K::trash, trash, {root + u'/' + operations[0], staging, tree.trash}, {}},
            {K::trashRestore, recovery, {tree.trash, staging, vendor}, {}},
            {K::quarantine, again, {vendor, root + u'/' + operations[1]}, {root}},
            {K::restore, restore, {root + u'/' + operations[1], vendor}, {}},
        };
        for (const auto& [kind, pairs, renamedIn, madeIn] : steps) {
            SCOPED_TRACE(transactionKindText(kind).toStdString());
            // The recorder is reset before each step and watches the same record that is passed
            // in, so each step is judged on its own.
            recorder.expect(renamedIn, madeIn);
            const Reply reply = perform(kind, tree, pairs, &recorder, &record);
            ASSERT_TRUE(reply.succeeded) << reply.message.toStdString();
            // A success must have synced a committed record at the record's name at least once.
            EXPECT_TRUE(recorder.commitOnDisk);
            EXPECT_TRUE(recorder.faults.isEmpty()) << recorder.faults.join(u'\n').toStdString();
            recorder.faults.clear();
            syncsByCount[count].push_back(recorder.syncs);
        }

        // A rollback is on disk before its record goes.
        recorder.expect({vendor, root + u'/' + operations[0]}, {root});
        // The plan fails the forward move of the added last bundle, number count + 1, so every
        // earlier move is rolled back, and the record must go only after that is synced.
        FaultInjectingMoveOperation failLast(FaultPlan{count + 1, 0, 0, {}}, recorder);
        quarantine.push_back(
            {tree.makeBundle(tree.vst3("Vendor/Last.vst3")), tree.quarantined(operations[0], "Last.vst3")});
        EXPECT_FALSE(perform(K::quarantine, tree, quarantine, &failLast, &record).succeeded);
        EXPECT_FALSE(existsNoFollow(record.path()));
        EXPECT_TRUE(recorder.faults.isEmpty()) << recorder.faults.join(u'\n').toStdString();

        // A helper stopped after its last move but before its commit mark (a Trash move before it
        // described its bundle): the next start lets the moves stand, and they are on disk, with the
        // description it writes, before the record goes.
        const std::vector<std::tuple<K, QString, QString, QSet<QString>>> stops{
            {K::quarantine,
             vendor + "/Stopped.vst3",
             tree.quarantined(operations[1], "Stopped.vst3"),
             {vendor, root + u'/' + operations[1]}},
            {K::trash,
             tree.quarantined(operations[0], "Stopped.vst3"),
             tree.trashed("Stopped.vst3"),
             {tree.trash}},
        };
        for (const auto& [kind, source, destination, renamedIn] : stops) {
            SCOPED_TRACE("stopped: " + transactionKindText(kind).toStdString());
            struct stat status {};
            // Each interrupted transaction is set up by hand: the bundle already at its
            // destination and an uncommitted record naming it with its identity.
            ASSERT_EQ(::lstat(QFile::encodeName(tree.makeBundle(destination)).constData(), &status), 0);
            ASSERT_TRUE(record.write(
                {kind, upperUuid(), false, {{source, destination, {}, identityOf(status), 0}}}, recorder));
            recorder.expect(renamedIn);
            // Recovery reports finished: the moves stand rather than being rolled back.
            EXPECT_EQ(recoverInterruptedTransaction(
                          record, HelperRequestPolicy(tree.policy, tree.consoleUsers), recorder)
                          .found,
                      TransactionRecoveryReport::Found::finished);
            EXPECT_TRUE(recorder.faults.isEmpty()) << recorder.faults.join(u'\n').toStdString();
            recorder.faults.clear();
        }
    }
    // However many bundles move, as many syncs.
    EXPECT_EQ(syncsByCount[1], syncsByCount[3]);
}

TEST(TransactionRaceTest, ALinkExchangedInALoopWhileRequestsRunLeavesTheTreeConsistent) {
    HelperTree tree;
    const QString folder = tree.vst3("Racing");
    const QString bundle = tree.makeBundle(folder + "/R.vst3");
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(bundle).constData(), &status), 0);
    const FileIdentity identity = identityOf(status);
    // The decoy is a link to /, so lstat gives it an identity distinct from the bundle's.
    ASSERT_EQ(::symlink("/", QFile::encodeName(folder + "/.decoy").constData()), 0);
    const auto handle = DirectoryHandle::open(folder);
    ASSERT_TRUE(handle.has_value());

    std::atomic<bool> stop = false;
    // Held by the racer for each exchange and by the checks, so that they see one state; the
    // transactions never take it.
    std::mutex exchanging;
    // The racer keeps swapping the bundle and the decoy atomically until it is told to stop or has
    // run a million rounds.
    std::thread racer([&] {
        for (int round = 0; round < 1000000 && !stop; ++round) {
            std::lock_guard guard(exchanging);
            (void)::renameat2(handle->fd(), "R.vst3", handle->fd(), ".decoy", RENAME_EXCHANGE);
        }
    });
    // Uses lstat, so a link reports its own identity rather than its target's.
    const auto identityAt = [](const QString& path) -> std::optional<FileIdentity> {
        struct stat entry {};
        if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
            return std::nullopt;
        return identityOf(entry);
    };
    const QString operation = upperUuid();
    const QString quarantined = tree.quarantined(operation, "R.vst3");
    QElapsedTimer timer;
    timer.start();
    int moved = 0;
    // At least 200 rounds, and more while none has moved the bundle: on a busy machine the racer can
    // win every one of the first 200.
    for (int round = 0; (round < 200 || moved == 0) && timer.elapsed() < 3000; ++round) {
        const Reply reply = perform(TransactionKind::quarantine, tree, {{folder + "/R.vst3", quarantined}});
        if (reply.succeeded) {
            ++moved;
            // A quarantine that succeeded must have taken the real bundle, never the decoy link.
            ASSERT_EQ(identityAt(quarantined), identity);
            std::lock_guard guard(exchanging);
            // Back under whichever name the decoy left free.
            const QString back = existsNoFollow(folder + "/R.vst3") ? folder + "/.decoy" : folder + "/R.vst3";
            ASSERT_EQ(
                ::rename(QFile::encodeName(quarantined).constData(), QFile::encodeName(back).constData()), 0);
        }
        // A failure may report a rollback it could not verify (the racer goes on renaming), but the
        // disk must be whole either way.
        std::lock_guard guard(exchanging);
        // Nothing but the bundle ever stays in the quarantine, and both entries are where they belong.
        ASSERT_FALSE(existsNoFollow(quarantined));
        const auto first = identityAt(folder + "/R.vst3");
        const auto second = identityAt(folder + "/.decoy");
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(*first == identity || *second == identity);
        // Exactly two entries, so no set-aside or staged name was left behind.
        ASSERT_EQ(QDir(folder)
                      .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                      .size(),
                  2);
    }
    // Stopped before joining, so the racer ends early instead of finishing its million rounds.
    stop = true;
    racer.join();
    EXPECT_GT(moved, 0);
}

} // namespace
} // namespace quorvane::testing
