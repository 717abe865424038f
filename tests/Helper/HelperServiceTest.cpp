/*
 * Exercises HelperService end to end. It covers concurrent calls serialized under the transaction
 * lock file, refusal when the lock cannot be held, rollback of a partly failed Trash move,
 * interrupted transaction records that wait for their user or are kept for another try, homes
 * reached through links, and Trash recovery limited to what the helper itself trashed, including
 * under a concurrent rename-exchange loop. MoveOperation subclasses passed through
 * HelperServiceConfiguration observe or alter each move step. SwitchingConsoleUsers changes who is
 * at the console between calls. Replies are decoded with decodePrivilegedResult, and disk state is
 * read with isDirectory, existsNoFollow and audit.
 */
#include "Helper/HelperService.h"
#include "HelperTestSupport.h"
#include "Platform/TransactionLockFile.h"
#include "Shared/PrivilegedRequests.h"
#include "Shared/PrivilegedResults.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <thread>

namespace quorvane::testing {
namespace {

// Counts moves in flight across threads; more than one at once would mean two transactions overlap.
class OverlapDetector final : public MoveOperation {
public:
    explicit OverlapDetector(QString lockPath) : m_lockPath(std::move(lockPath)) {}
    // m_active is raised before the real move and lowered after it, so any second move entering
    // meanwhile sees a count above one. The lock file is also checked on every step.
    [[nodiscard]] std::expected<void, SyscallError> move(const MoveStep& step) override {
        if (++m_active > 1)
            overlapped = true;
        if (!TransactionLockFile::isHeld(m_lockPath))
            unlocked = true;
        // The short sleep widens each move's window, so overlapping transactions would very likely
        // be caught.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto result = m_real.move(step);
        --m_active;
        return result;
    }
    // Atomic because the client threads set these flags while the test thread reads them after
    // join.
    std::atomic<bool> overlapped = false;
    std::atomic<bool> unlocked = false;

private:
    QString m_lockPath;
    std::atomic<int> m_active = 0;
    RenameMoveOperation m_real;
};

// Four clients with 8 bundles each run at once, for 32 moves that must run one transaction at a
// time.
TEST(HelperServiceTest, TransactionsOfConcurrentCallsNeverOverlapAndHoldTheLockFile) {
    HelperTree tree;
    const QString lockPath = tree.tree.path("transaction.lock");
    OverlapDetector detector(lockPath);
    HelperService service(HelperServiceConfiguration{tree.roots, lockPath, &detector, "40"},
                          tree.consoleUsers);

    std::vector<PrivilegedQuarantineRequest> requests;
    for (int client = 0; client < 4; ++client) {
        const QString operation = upperUuid();
        // Each client has its own transaction ID and its own operation folder, so only the lock
        // keeps the clients apart.
        PrivilegedQuarantineRequest request{upperUuid(), {}};
        for (int index = 0; index < 8; ++index) {
            const QString name = QStringLiteral("C%1-%2.vst3").arg(client).arg(index);
            request.items.push_back(
                {tree.makeBundle(tree.vst3(name)), tree.quarantined(operation, name), operation});
        }
        requests.push_back(request);
    }
    std::vector<std::thread> clients;
    // Sized before the threads start, so each thread writes only its own slot and the vector never
    // resizes.
    std::vector<QByteArray> replies(requests.size());
    for (std::size_t client = 0; client < requests.size(); ++client)
        clients.emplace_back([&, client] { replies[client] = service.quarantine(encode(requests[client])); });
    for (auto& thread : clients)
        thread.join();

    EXPECT_FALSE(detector.overlapped);
    EXPECT_FALSE(detector.unlocked);
    // Once every call has returned, the lock file must no longer be held.
    EXPECT_FALSE(TransactionLockFile::isHeld(lockPath));
    // Each transaction ended its own record before its reply, so no other client's can end it.
    EXPECT_FALSE(existsNoFollow(TransactionRecord(tree.ledger.folder()).path()));
    for (std::size_t client = 0; client < requests.size(); ++client) {
        // Every client's reply must decode, succeed and echo its own transaction ID.
        const auto result = decodePrivilegedResult<PrivilegedKind::quarantine>(replies[client]);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->succeeded) << result->message.toStdString();
        EXPECT_EQ(result->transactionID, requests[client].transactionID);
        for (const auto& item : requests[client].items)
            EXPECT_TRUE(isDirectory(item.destinationPath));
    }
}

// A lock file that cannot be held (its folder is gone, or it is a folder) refuses the request before
// anything moves: the application's probe would otherwise see no transaction while bundles move.
TEST(HelperServiceTest, ALockFileThatCannotBeHeldRefusesWithNothingMoved) {
    for (const bool lockIsFolder : {false, true}) {
        SCOPED_TRACE(lockIsFolder);
        HelperTree tree;
        // makeBundle makes a folder at the lock path in one case; in the other case the lock's
        // parent folder does not exist.
        const QString lockPath = lockIsFolder ? tree.makeBundle(tree.tree.path("lock-folder"))
                                              : tree.tree.path("missing/transaction.lock");
        HelperService service(HelperServiceConfiguration{tree.roots, lockPath, nullptr, "40"},
                              tree.consoleUsers);
        const QString operation = upperUuid();
        const PrivilegedQuarantineRequest quarantine{
            upperUuid(),
            {{tree.makeBundle(tree.vst3("A.vst3")), tree.quarantined(operation, "A.vst3"), operation}}};
        const auto result =
            decodePrivilegedResult<PrivilegedKind::quarantine>(service.quarantine(encode(quarantine)));
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->succeeded);
        // Nothing moved, so the rollback counts as complete.
        EXPECT_TRUE(result->rollbackComplete);
        // The rest of the message comes after this fixed prefix.
        EXPECT_TRUE(result->message.startsWith("The transaction lock file could not be held: "))
            << result->message.toStdString();
        EXPECT_TRUE(isDirectory(quarantine.items.front().sourcePath));
        EXPECT_FALSE(existsNoFollow(quarantine.items.front().destinationPath));

        // A restore is refused the same way, so the lock guards more than quarantine.
        const PrivilegedRestoreRequest restore{
            upperUuid(),
            {{tree.makeBundle(tree.quarantined(operation, "B.vst3")), tree.vst3("B.vst3"), operation}}};
        const auto restored =
            decodePrivilegedResult<PrivilegedKind::restore>(service.restore(encode(restore)));
        ASSERT_TRUE(restored.has_value());
        EXPECT_FALSE(restored->succeeded);
        EXPECT_TRUE(isDirectory(restore.items.front().sourcePath));
        EXPECT_FALSE(existsNoFollow(restore.items.front().destinationPath));
    }
}

TEST(HelperServiceTest, ARolledBackTrashMoveTakesItsTrashInfoAlong) {
    HelperTree tree;
    const QString operation = upperUuid();
    PrivilegedTrashRequest request{upperUuid(), {}};
    for (const char* name : {"A.vst3", "B.vst3"})
        request.items.push_back(
            {tree.makeBundle(tree.quarantined(operation, name)), tree.trashed(name), operation});
    // Denies only the second forward step and lets every other step, including moves back, run for
    // real.
    ScriptedMoveOperation failSecond;
    failSecond.react = [](const MoveStep& step, MoveOperation& real) {
        return step.direction == MoveStep::Direction::forward && step.number == 2
                   ? ScriptedMoveOperation::denied()
                   : real.move(step);
    };
    HelperService service(HelperServiceConfiguration{tree.roots, {}, &failSecond, "40"}, tree.consoleUsers);
    const auto result = decodePrivilegedResult<PrivilegedKind::trash>(service.moveToTrash(encode(request)));
    ASSERT_TRUE(result.has_value());
    // The reason is built from SyscallError{EACCES}, the error the scripted denial gives.
    EXPECT_EQ(result->message,
              "The privileged Trash move failed and every completed move returned to quarantine. "
              "macOS could not move B.vst3 into Finder Trash. " +
                  SyscallError{EACCES}.description());
    // Rolling A back also removed the info file written for it, leaving both Trash folders empty.
    EXPECT_TRUE(QDir(HomeTrash::infoFolder(tree.home)).isEmpty());
    EXPECT_TRUE(QDir(tree.trash).isEmpty());
    // Three recorded steps fit two forward moves, the second of them denied, plus one move back
    // for A.
    EXPECT_EQ(failSecond.records.size(), 3u);
}

// The user at the console, changed by the test.
class SwitchingConsoleUsers final : public ConsoleUserProvider {
public:
    std::optional<ConsoleUser> user;
    // Returns the field as it is at each call, so a change between calls is seen by the next one.
    std::optional<ConsoleUser> consoleUser() const override { return user; }
};

// The helper's warnings that an interrupted transaction waits for its user.
std::atomic<int> waitsLogged = 0;

// A Trash move interrupted while its user was at the console waits for them: until they are back, or
// their Trash is gone, every move is refused with what it waits for, and the wait is logged once; the
// first call served then, a handshake or a request, first settles it.
TEST(HelperServiceTest, AnInterruptedTrashMoveWaitsForItsUserAndIsSettledOnTheFirstCallOnceTheWaitEnds) {
    // The wait ends when the user comes back before a handshake or before a request, or when the
    // home is deleted.
    enum class End { userBackForAHandshake, userBackForARequest, homeRemoved };
    for (const End end : {End::userBackForAHandshake, End::userBackForARequest, End::homeRemoved}) {
        SCOPED_TRACE(int(end));
        HelperTree tree;
        const QString operation = upperUuid();
        const QString trashed = tree.makeBundle(tree.trashed("Synth.vst3"));
        const QString never = tree.makeBundle(tree.quarantined(operation, "Never.vst3"));
        std::vector<TransactionRecordEntry> entries;
        // The record says both bundles move from quarantine into the Trash. Only Synth is actually
        // in the Trash, while Never is still in quarantine.
        for (const QString& path : {trashed, never}) {
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
            const QString name = lastPathComponent(path);
            entries.push_back(
                {tree.quarantined(operation, name), tree.trashed(name), {}, identityOf(status), 0});
        }
        const TransactionRecord record(tree.ledger.folder());
        ASSERT_TRUE(record.write({TransactionKind::trash, upperUuid(), false, entries}));
        // user starts empty, so nobody is at the console when the service starts.
        SwitchingConsoleUsers console;
        waitsLogged = 0;
        // Counts only the wait warning; the previous handler is restored once the calls that may
        // log have run.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
                if (message.contains("was interrupted"))
                    ++waitsLogged;
            });
        // accountHomes() lets the service find the account whose home holds the Trash.
        HelperService service(HelperServiceConfiguration{tree.roots, {}, nullptr, "40", tree.accountHomes()},
                              console);
        // With the Trash's owner absent, recovery waits instead of acting.
        EXPECT_EQ(service.recoverInterruptedTransaction()->found,
                  TransactionRecoveryReport::Found::waitingForItsUser);

        const QString plugin = tree.makeBundle(tree.vst3("Other.vst3"));
        const auto quarantine = [&] {
            const QString other = upperUuid();
            return decodePrivilegedResult<PrivilegedKind::quarantine>(
                service.quarantine(encode(PrivilegedQuarantineRequest{
                    upperUuid(), {{plugin, tree.quarantined(other, "Other.vst3"), other}}})));
        };
        // Two refusals in a row give the same full message, and neither adds a log line.
        for (int call = 0; call < 2; ++call) {
            const auto refused = quarantine();
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(refused->message.toStdString(),
                      ("An unfinished transaction in the Trash of a user who is not at the console waits for "
                       "that user, and it blocks every move: " +
                       tree.trash +
                       ". The wait ends when that user is at the console, or once that Trash folder is gone "
                       "or no longer belongs to the account whose home holds it. An administrator who "
                       "cannot wait should move " +
                       record.path() +
                       " aside, keeping it to see which bundles it names; moves resume once it is gone.")
                          .toStdString());
            EXPECT_TRUE(refused->rollbackComplete);
        }
        (void)service.handshake("40");
        qInstallMessageHandler(previous);
        // One warning across recovery, two refusals and a handshake.
        EXPECT_EQ(waitsLogged, 1);
        EXPECT_TRUE(isDirectory(plugin));
        EXPECT_TRUE(existsNoFollow(record.path()));

        // Either the home and its Trash are deleted, or the Trash's owner is put at the console.
        if (end == End::homeRemoved)
            ASSERT_TRUE(QDir(tree.home).removeRecursively());
        else
            console.user = ConsoleUser{consoleTestUid(), "console", tree.home};
        if (end == End::userBackForAHandshake)
            (void)service.handshake("40");
        else
            EXPECT_TRUE(quarantine()->succeeded);
        // Synth returns to quarantine unless it went away with the home. Never was never moved,
        // and either way the record is ended.
        EXPECT_EQ(isDirectory(tree.quarantined(operation, "Synth.vst3")), end != End::homeRemoved);
        EXPECT_TRUE(isDirectory(never));
        EXPECT_FALSE(existsNoFollow(trashed));
        EXPECT_FALSE(existsNoFollow(record.path()));
    }
}

// The real steps, and once the Trash ledger names `path`, the user making a folder there.
class NameTakingSteps final : public MoveOperation {
public:
    // Holds the ledger by reference, so the ledger must outlive this object.
    NameTakingSteps(const TrashLedger& ledger, QString path) : m_ledger(ledger), m_path(std::move(path)) {}
    [[nodiscard]] std::expected<void, SyscallError> move(const MoveStep& step) override {
        return m_real.move(step);
    }
    // Acts on the first folder sync after the ledger names m_path, and only once, as if the user
    // made a folder at the name just prepared.
    [[nodiscard]] std::expected<void, SyscallError> syncFolder(const DirectoryHandle& folder) override {
        if (!taken && m_ledger.find(m_path)) {
            makeBundle(m_path);
            taken = true;
        }
        return m_real.syncFolder(folder);
    }
    bool taken = false;

private:
    const TrashLedger& m_ledger;
    QString m_path;
    RenameMoveOperation m_real;
};

// A record kept because a bundle it names could not be placed yet (the user took the name prepared
// for it) blocks moves only until it can be: the helper looks at it again before the next request.
TEST(HelperServiceTest, ARecordKeptForAnotherTryIsSettledBeforeTheNextRequest) {
    HelperTree tree;
    const QString trashed = tree.trashed("Synth.vst3");
    // A bundle waiting in the staging folder under a UUID name, recorded in the ledger as
    // belonging at "Synth.vst3".
    const QString staged = tree.ledger.stagingFolder() + u'/' + upperUuid();
    tree.makeBundle(staged);
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(staged).constData(), &status), 0);
    ASSERT_TRUE(tree.ledger.add({{trashed, identityOf(status), status.st_uid}}));
    const TransactionRecord record(tree.ledger.folder());
    // The record describes a recovery from the Trash to the VST3 folder, naming the staged folder
    // and its identity.
    ASSERT_TRUE(record.write({TransactionKind::trashRestore,
                              upperUuid(),
                              false,
                              {{trashed, tree.vst3("Synth.vst3"), lastPathComponent(staged),
                                identityOf(status), status.st_uid}}}));
    // "Synth.vst3" is occupied, so settling must pick "Synth (2).vst3". Once the ledger names it,
    // the steps take that name too, and the record is kept.
    tree.makeBundle(trashed);
    NameTakingSteps steps(tree.ledger, tree.trashed("Synth (2).vst3"));
    HelperService service(HelperServiceConfiguration{tree.roots, {}, &steps, "40", tree.accountHomes()},
                          tree.consoleUsers);
    // kept shows that settling could not finish; steps.taken confirms the name was taken during
    // it.
    EXPECT_TRUE(service.recoverInterruptedTransaction()->kept);
    EXPECT_TRUE(steps.taken);
    EXPECT_TRUE(existsNoFollow(record.path()));

    const QString plugin = tree.makeBundle(tree.vst3("Other.vst3"));
    const QString operation = upperUuid();
    const auto quarantined = decodePrivilegedResult<PrivilegedKind::quarantine>(
        service.quarantine(encode(PrivilegedQuarantineRequest{
            upperUuid(), {{plugin, tree.quarantined(operation, "Other.vst3"), operation}}})));
    ASSERT_TRUE(quarantined.has_value());
    // The next request settles the record first and then succeeds.
    EXPECT_TRUE(quarantined->succeeded) << quarantined->message.toStdString();
    EXPECT_FALSE(existsNoFollow(record.path()));
    EXPECT_FALSE(existsNoFollow(staged));
    // The second try chose "Synth (3).vst3" for the staged bundle, past both taken names.
    EXPECT_TRUE(isDirectory(tree.trashed("Synth (3).vst3")));
}

// A home reached through a link (/home → /var/home) is taken as its real folder; a link below the
// home is refused.
TEST(HelperServiceTest, AHomeReachedThroughALinkHasItsTrashServed) {
    struct Row {
        const char* name;
        bool linkBelowHome;
    };
    for (const Row& row : {Row{"the home itself", false}, Row{"the Trash below the home", true}}) {
        SCOPED_TRACE(row.name);
        HelperTree tree;
        QString home = tree.home;
        if (row.linkBelowHome) {
            // Two levels above tree.trash is the folder holding "Trash", which is swapped for a
            // relative link to RealTrash.
            const QString share = HelperTree::deletingLast(HelperTree::deletingLast(tree.trash));
            ASSERT_TRUE(QDir().rename(share + "/Trash", share + "/RealTrash"));
            ASSERT_EQ(::symlink("RealTrash", QFile::encodeName(share + "/Trash").constData()), 0);
        } else {
            // The home itself is reached through a link to the tree's real home.
            home = tree.tree.path("linked-home");
            ASSERT_EQ(
                ::symlink(QFile::encodeName(tree.home).constData(), QFile::encodeName(home).constData()), 0);
        }
        const FixedConsoleUserProvider users(ConsoleUser{consoleTestUid(), "console", home});
        HelperService service(HelperServiceConfiguration{tree.roots, {}, nullptr, "40"}, users);
        const QString operation = upperUuid();
        const QString quarantined = tree.makeBundle(tree.quarantined(operation, "Synth.vst3"));
        // The Trash path is spelled through the given home, whether linked or not, as the
        // application would name it.
        const QString trashed = HomeTrash::filesFolder(home) + "/Synth.vst3";
        const QString original = tree.vst3("Synth.vst3");

        const auto moved = decodePrivilegedResult<PrivilegedKind::trash>(service.moveToTrash(
            encode(PrivilegedTrashRequest{upperUuid(), {{quarantined, trashed, operation}}})));
        const auto recovered = decodePrivilegedResult<PrivilegedKind::trashRecovery>(
            service.restoreFromTrash(encode(PrivilegedTrashRestoreRequest{
                upperUuid(), {{trashed, original, upperUuid(), "Synth.vst3", "VST3"}}})));
        ASSERT_TRUE(moved && recovered);
        if (row.linkBelowHome) {
            // With a link below the home, both kinds of Trash call are refused with the console
            // Trash sentence, and the bundle stays in quarantine.
            const QString refused = description(HelperRequestPolicyError::consoleUserTrashUnavailable);
            EXPECT_EQ(moved->message, refused);
            EXPECT_EQ(recovered->message, refused);
            EXPECT_TRUE(isDirectory(quarantined));
            continue;
        }
        EXPECT_TRUE(moved->succeeded) << moved->message.toStdString();
        // Named as the application named it.
        EXPECT_EQ(moved->destinationPaths, QStringList{trashed});
        EXPECT_TRUE(recovered->succeeded) << recovered->message.toStdString();
        EXPECT_TRUE(isDirectory(original));
        // The real Trash and its info file are both emptied by the recovery.
        EXPECT_FALSE(existsNoFollow(tree.trashed("Synth.vst3")));
        EXPECT_FALSE(existsNoFollow(HomeTrash::infoFolder(tree.home) + "/Synth.vst3.trashinfo"));
    }
}

} // namespace
} // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// Through the service, as a client sends it: only a bundle the helper itself put in the Trash, still
// the same folder with the same owner, comes back; anything else is refused with nothing moved.
TEST(HelperServiceTest, TrashRecoveryTakesOnlyWhatTheHelperTrashed) {
    // The bundle goes into the Trash through the helper; then the Trash is left as it is, a user
    // folder is named, the bundle is replaced under the same name, or its ledger record is
    // removed.
    enum class Change { none, userMadeFolder, replacedBySameName, recordMissing };
    for (const Change change :
         {Change::none, Change::userMadeFolder, Change::replacedBySameName, Change::recordMissing}) {
        SCOPED_TRACE(int(change));
        HelperTree tree;
        HelperService service(HelperServiceConfiguration{tree.roots, {}, nullptr, "40"}, tree.consoleUsers);
        const QString operation = upperUuid();
        const QString original = tree.makeBundle(tree.vst3("Synth.vst3"));
        // The original bundle's identity, compared with what comes back to prove it is the same
        // folder.
        struct stat bundle {};
        ASSERT_EQ(::lstat(QFile::encodeName(original).constData(), &bundle), 0);
        const QString quarantined = tree.quarantined(operation, "Synth.vst3");
        ASSERT_TRUE(decodePrivilegedResult<PrivilegedKind::quarantine>(
                        service.quarantine(encode(
                            PrivilegedQuarantineRequest{upperUuid(), {{original, quarantined, operation}}})))
                        ->succeeded);
        QString trashed = tree.trashed("Synth.vst3");
        ASSERT_TRUE(decodePrivilegedResult<PrivilegedKind::trash>(
                        service.moveToTrash(
                            encode(PrivilegedTrashRequest{upperUuid(), {{quarantined, trashed, operation}}})))
                        ->succeeded);
        // Trashing through the service records the bundle in the ledger.
        ASSERT_TRUE(tree.ledger.find(trashed).has_value());

        switch (change) {
        case Change::none:
            break;
        case Change::userMadeFolder:
            // A folder owned by the console user that the ledger never recorded.
            trashed = tree.trashed("Made.vst3");
            tree.makeBundle(trashed);
            (void)::chown(QFile::encodeName(trashed).constData(), consoleTestUid(), consoleTestUid());
            break;
        case Change::replacedBySameName:
            // The trashed bundle is moved aside and a new folder owned by the user takes its name,
            // so the ledger's identity no longer matches.
            QDir().rename(trashed, tree.trashed("Elsewhere"));
            tree.makeBundle(trashed);
            (void)::chown(QFile::encodeName(trashed).constData(), consoleTestUid(), consoleTestUid());
            break;
        case Change::recordMissing:
            ASSERT_TRUE(tree.ledger.remove({trashed}));
            break;
        }
        const auto before = tree.audit();
        // The destination always uses the name being recovered, so each variant asks for a
        // matching filename.
        const QString destination = tree.vst3(lastPathComponent(trashed));
        const auto result = decodePrivilegedResult<PrivilegedKind::trashRecovery>(
            service.restoreFromTrash(encode(PrivilegedTrashRestoreRequest{
                upperUuid(), {{trashed, destination, upperUuid(), lastPathComponent(trashed), "VST3"}}})));
        ASSERT_TRUE(result.has_value());
        if (change == Change::none) {
            EXPECT_TRUE(result->succeeded) << result->message.toStdString();
            struct stat recovered {};
            ASSERT_EQ(::lstat(QFile::encodeName(destination).constData(), &recovered), 0);
            // Same identity at the destination means the recorded folder itself came back.
            EXPECT_EQ(identityOf(recovered), identityOf(bundle));
            EXPECT_FALSE(existsNoFollow(trashed));
            // A verified recovery ends its record.
            EXPECT_FALSE(tree.ledger.find(trashed).has_value());
            continue;
        }
        EXPECT_FALSE(result->succeeded);
        EXPECT_TRUE(result->rollbackComplete);
        EXPECT_EQ(result->message, description(HelperRequestPolicyError::invalidTrashRestoreSource));
        // Each refusal leaves the disk exactly as it was before the call.
        EXPECT_EQ(tree.audit(), before);
        EXPECT_FALSE(existsNoFollow(destination));
    }
}

} // namespace
} // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// The user's own attack: a folder of theirs exchanged with the trashed bundle, over and over, while
// recoveries run. The bundle may come back or stay, the folder never leaves the Trash.
TEST(HelperServiceTest, AFolderExchangedInALoopInTheTrashNeverLeavesIt) {
    HelperTree tree;
    HelperService service(HelperServiceConfiguration{tree.roots, {}, nullptr, "40"}, tree.consoleUsers);
    const QString original = tree.vst3("R.vst3");
    // A folder owned by the console user that the racer swaps with the bundle's name.
    const QString decoy = tree.makeBundle(tree.trashed(".decoy"));
    (void)::chown(QFile::encodeName(decoy).constData(), consoleTestUid(), consoleTestUid());
    const auto identityAt = [](const QString& path) -> std::optional<FileIdentity> {
        struct stat entry {};
        if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
            return std::nullopt;
        return identityOf(entry);
    };
    const FileIdentity decoyIdentity = *identityAt(decoy);
    const FileIdentity bundle = *identityAt(tree.makeBundle(original));
    // The Trash folder is opened once so the racer can exchange names inside it through its
    // descriptor.
    const auto trashFolder = DirectoryHandle::open(tree.trash);
    ASSERT_TRUE(trashFolder.has_value());

    std::atomic<bool> stop = false;
    std::mutex exchanging;
    // Each round atomically swaps the two names in the Trash while holding the mutex; a failed
    // swap is ignored. The loop runs until stop is set or a million rounds pass.
    std::thread racer([&] {
        for (int round = 0; round < 1000000 && !stop; ++round) {
            std::lock_guard guard(exchanging);
            (void)::renameat2(trashFolder->fd(), "R.vst3", trashFolder->fd(), ".decoy", RENAME_EXCHANGE);
        }
    });
    QElapsedTimer timer;
    timer.start();
    // Up to 100 rounds, capped at about 3 seconds of wall time.
    for (int round = 0; round < 100 && timer.elapsed() < 3000; ++round) {
        // If the last recovery brought the bundle back, it is trashed again before the next round.
        if (identityAt(original) == bundle) {
            // Into the Trash again through the helper, with the racer held so that it lands as asked.
            std::lock_guard guard(exchanging);
            const QString operation = upperUuid();
            const QString quarantined = tree.quarantined(operation, "R.vst3");
            // The swaps can leave the one remaining entry under either name, so the free name is
            // used.
            const QString free = existsNoFollow(tree.trashed("R.vst3")) ? ".decoy" : "R.vst3";
            ASSERT_TRUE(decodePrivilegedResult<PrivilegedKind::quarantine>(
                            service.quarantine(encode(PrivilegedQuarantineRequest{
                                upperUuid(), {{original, quarantined, operation}}})))
                            ->succeeded);
            ASSERT_TRUE(decodePrivilegedResult<PrivilegedKind::trash>(
                            service.moveToTrash(encode(PrivilegedTrashRequest{
                                upperUuid(), {{quarantined, tree.trashed(free), operation}}})))
                            ->succeeded);
        }
        const auto result = decodePrivilegedResult<PrivilegedKind::trashRecovery>(
            service.restoreFromTrash(encode(PrivilegedTrashRestoreRequest{
                upperUuid(), {{tree.trashed("R.vst3"), original, upperUuid(), "R.vst3", "VST3"}}})));
        ASSERT_TRUE(result.has_value());

        // Freezes the racer so that the three locations are read in one consistent state.
        std::lock_guard guard(exchanging);
        if (result->succeeded) {
            // A successful recovery must have brought back the bundle's own identity.
            ASSERT_EQ(identityAt(original), bundle);
        }
        // The folder is in the Trash and nowhere else; the bundle is in exactly one place.
        const auto first = identityAt(tree.trashed("R.vst3"));
        const auto second = identityAt(tree.trashed(".decoy"));
        ASSERT_TRUE(first == decoyIdentity || second == decoyIdentity);
        ASSERT_NE(identityAt(original), decoyIdentity);
        ASSERT_EQ(int(first == bundle) + int(second == bundle) + int(identityAt(original) == bundle), 1);
        // No recovery may leave its staging folder behind.
        ASSERT_FALSE(existsNoFollow(tree.ledger.stagingFolder()));
    }
    // Stops the racer before joining it, ending the loop well before a million rounds.
    stop = true;
    racer.join();
}

} // namespace
} // namespace quorvane::testing
