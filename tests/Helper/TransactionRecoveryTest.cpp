#include "Helper/TransactionRecovery.h"
#include "Helper/PrivilegedTransactions.h"
#include "Helper/TransactionRecord.h"
#include "HelperTestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <set>
#include <sys/wait.h>

namespace quorvane::testing {
namespace {

using Found = TransactionRecoveryReport::Found;
using Kind = TransactionKind;

QHash<QString, QByteArray> filesIn(const QString& folder) {
    QHash<QString, QByteArray> contents;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(folder + u'/' + name);
        contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return contents;
}

// Makes each step and counts them; keeps the files of `infoFolder` as the last sync of their file
// system put them on disk; and, as a kill would, ends the process once `stopAfter` steps are made.
class StoppingSteps final : public DiskSteps {
public:
    StoppingSteps(QString infoFolder, int stopAfter)
        : m_infoFolder(std::move(infoFolder)), m_stopAfter(stopAfter) {}

    int made = 0;
    QHash<QString, QByteArray> describedOnDisk;
    std::function<void()> afterEachStep;

    [[nodiscard]] std::expected<void, SyscallError>
    createFile(const DirectoryHandle& folder, const QString& name, const QByteArray& data) override {
        return stepMade(DiskSteps::createFile(folder, name, data));
    }
    [[nodiscard]] std::expected<void, SyscallError>
    renameFile(const DirectoryHandle& folder, const QString& from, const QString& to) override {
        return stepMade(DiskSteps::renameFile(folder, from, to));
    }
    [[nodiscard]] std::expected<void, SyscallError> removeFile(const DirectoryHandle& folder,
                                                               const QString& name) override {
        return stepMade(DiskSteps::removeFile(folder, name));
    }
    [[nodiscard]] std::expected<void, SyscallError> syncFolder(const DirectoryHandle& folder) override {
        return stepMade(DiskSteps::syncFolder(folder));
    }
    [[nodiscard]] std::expected<void, SyscallError> syncFileSystem(const DirectoryHandle& folder) override {
        auto synced = DiskSteps::syncFileSystem(folder);
        describedOnDisk = filesIn(m_infoFolder);
        return stepMade(synced);
    }

private:
    std::expected<void, SyscallError> stepMade(std::expected<void, SyscallError> result) {
        if (++made == m_stopAfter)
            ::_exit(0);
        if (afterEachStep)
            afterEachStep();
        return result;
    }

    QString m_infoFolder;
    int m_stopAfter;
};

class TransactionRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(tree.policy.quarantineRoot()); }

    static struct stat statusAt(const QString& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        return status;
    }
    static FileIdentity identityAt(const QString& path) { return identityOf(statusAt(path)); }

    // A bundle left at `where` by a transaction of `kind` from `source` to
    // `destination`.
    TransactionRecordEntry entryAt(const QString& source, const QString& destination,
                                   const QString& where) const {
        QDir().mkpath(deletingLastPathComponent(where));
        tree.makeBundle(where);
        const QString stagingName =
            where.startsWith(tree.ledger.stagingFolder()) ? lastPathComponent(where) : QString();
        return {source, destination, stagingName, identityAt(where), statusAt(where).st_uid};
    }

    // Where a transaction of `kind` takes a bundle named `name` from and to.
    std::pair<QString, QString> pathsOf(Kind kind, const QString& operationID, const QString& name) const {
        const QString quarantined = tree.quarantined(operationID, name);
        switch (kind) {
        case Kind::quarantine:
            return {tree.vst3(name), quarantined};
        case Kind::restore:
            return {quarantined, tree.vst3(name)};
        case Kind::trash:
            return {quarantined, tree.trashed(name)};
        case Kind::trashRestore:
            return {tree.trashed(name), tree.vst3(name)};
        }
        return {};
    }

    HelperTree tree;
    HelperRequestPolicy policy{tree.policy, tree.consoleUsers};
    TransactionRecord record{tree.ledger.folder()};
    QString operation = upperUuid();
};

TEST_F(TransactionRecoveryTest, ACommittedTransactionOnlyLosesItsRecord) {
    const QString source = tree.vst3("Synth.vst3");
    const QString destination = tree.quarantined(operation, "Synth.vst3");
    const auto entry = entryAt(source, destination, destination);
    ASSERT_TRUE(record.write({Kind::quarantine, upperUuid(), true, {entry}}));
    const auto before = tree.audit();

    EXPECT_EQ(recoverInterruptedTransaction(record, policy).found, Found::committed);
    EXPECT_FALSE(existsNoFollow(record.path()));
    auto after = before;
    std::erase_if(after, [&](const AuditEntry& audited) { return audited.path == record.path(); });
    EXPECT_EQ(tree.audit(), after);
}

TEST_F(TransactionRecoveryTest, EveryBundleGoesBackOrIsLeftWhereItIsNeverOverAnything) {
    struct Row {
        const char* name;
        Kind kind;
        // Where the interrupted transaction left the bundle: 'd' destination, 's'
        // staging, 'h' source.
        char where;
        bool sourceTaken;
    };
    const std::vector<Row> rows{
        {"quarantined, back to the plug-in folder", Kind::quarantine, 'd', false},
        {"never moved", Kind::restore, 'h', false},
        {"restored, its emptied operation folder removed since", Kind::restore, 'd', false},
        {"staged on its way to the Trash", Kind::trash, 's', false},
        {"in the Trash", Kind::trash, 'd', false},
        {"recovered from the Trash, back into it", Kind::trashRestore, 'd', false},
        {"its source name taken meanwhile", Kind::quarantine, 'd', true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = upperUuid() + QStringLiteral(".vst3");
        const auto [source, destination] = pathsOf(row.kind, upperUuid(), name);
        const QString staged = tree.ledger.stagingFolder() + u'/' + upperUuid();
        const QString where = row.where == 'd' ? destination : row.where == 's' ? staged : source;
        const auto entry = entryAt(source, destination, where);
        // Killed before its second move: the next bundle never left.
        const auto [nextSource, nextDestination] = pathsOf(row.kind, upperUuid(), upperUuid() + ".vst3");
        const auto next = entryAt(nextSource, nextDestination, nextSource);
        // The ledger as the transaction left it: a Trash move records the bundle
        // before it moves, a recovery drops its record only once every bundle is
        // out of the Trash.
        if (row.kind == Kind::trash) {
            ASSERT_TRUE(tree.ledger.add(
                {{destination, entry.identity, entry.owner}, {nextDestination, next.identity, next.owner}}));
        }
        // The description the Trash move wrote: its place is the quarantine's.
        const QString info = HomeTrash::infoFolder(tree.home) + u'/' + name + QStringLiteral(".trashinfo");
        const QByteArray description = HomeTrash::trashInfoText(tree.quarantined(upperUuid(), name),
                                                                QDateTime(QDate(2020, 1, 2), QTime()));
        if (row.kind == Kind::trashRestore) {
            QFile file(info);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(description) == description.size());
            ASSERT_EQ(::fchown(file.handle(), consoleTestUid(), gid_t(-1)), 0);
        }
        if (row.sourceTaken)
            tree.makeBundle(source);
        const FileIdentity occupant = row.sourceTaken ? identityAt(source) : FileIdentity{};
        ASSERT_TRUE(record.write({row.kind, upperUuid(), false, {entry, next}}));

        const auto report = recoverInterruptedTransaction(record, policy);
        EXPECT_EQ(report.found, Found::interrupted);
        EXPECT_FALSE(existsNoFollow(record.path()));
        if (row.sourceTaken) {
            EXPECT_EQ(report.leftInPlace, QStringList{source});
            EXPECT_EQ(identityAt(source), occupant);
            EXPECT_EQ(identityAt(where), entry.identity);
            continue;
        }
        EXPECT_EQ(report.returned, 2);
        EXPECT_EQ(identityAt(source), entry.identity);
        EXPECT_EQ(identityAt(nextSource), next.identity);
        EXPECT_FALSE(existsNoFollow(destination));
        EXPECT_FALSE(existsNoFollow(staged));
        const auto ledgerRecord = tree.ledger.find(tree.trashed(name));
        const bool inTrash = row.kind == Kind::trashRestore;
        EXPECT_EQ(ledgerRecord.has_value(), inTrash);
        EXPECT_EQ(existsNoFollow(info), inTrash);
        if (inTrash) {
            EXPECT_EQ(ledgerRecord->identity, entry.identity);
            QFile file(info);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), description);
        }
    }
    // Emptied operation folders and the staging folder do not outlive the
    // rollbacks.
    EXPECT_FALSE(existsNoFollow(tree.ledger.stagingFolder()));
}

// Killed after its last move but before its commit mark, a transaction has
// every bundle where it was going; the application settles such a journal as
// done, so the helper must not undo it under it.
TEST_F(TransactionRecoveryTest, ATransactionWhoseEveryBundleArrivedIsFinishedNotUndone) {
    for (const Kind kind : {Kind::quarantine, Kind::restore, Kind::trash, Kind::trashRestore}) {
        SCOPED_TRACE(transactionKindText(kind).toStdString());
        const QString operationFolder = upperUuid();
        std::vector<TransactionRecordEntry> entries;
        for (int index = 0; index < 2; ++index) {
            const QString name = upperUuid() + QStringLiteral(".vst3");
            const auto [source, destination] = pathsOf(kind, operationFolder, name);
            entries.push_back(entryAt(source, destination, destination));
        }
        // The ledger as the moves left it: a Trash move records its bundles before
        // they move, a recovery drops its records only after its commit.
        for (const TransactionRecordEntry& entry : entries) {
            if (kind == Kind::trash || kind == Kind::trashRestore) {
                const QString trashPath = kind == Kind::trash ? entry.destination : entry.source;
                ASSERT_TRUE(tree.ledger.add({{trashPath, entry.identity, entry.owner}}));
            }
        }
        ASSERT_TRUE(record.write({kind, upperUuid(), false, entries}));

        const auto report = recoverInterruptedTransaction(record, policy);
        EXPECT_EQ(report.found, Found::finished);
        EXPECT_FALSE(existsNoFollow(record.path()));
        for (const TransactionRecordEntry& entry : entries) {
            EXPECT_EQ(identityAt(entry.destination), entry.identity);
            EXPECT_FALSE(existsNoFollow(entry.source));
            const QString trashPath = kind == Kind::trash ? entry.destination : entry.source;
            const QString info = HomeTrash::infoFolder(tree.home) + u'/' + lastPathComponent(trashPath) +
                                 QStringLiteral(".trashinfo");
            if (kind == Kind::trash || kind == Kind::trashRestore) {
                EXPECT_EQ(tree.ledger.find(trashPath).has_value(), kind == Kind::trash);
                EXPECT_EQ(existsNoFollow(info), kind == Kind::trash);
            }
        }
        // The operation folder the bundles left goes, as after a reply.
        if (kind == Kind::restore || kind == Kind::trash) {
            EXPECT_FALSE(existsNoFollow(deletingLastPathComponent(entries.front().source)));
        }
    }
}

// Stopped after its commit mark, a transaction may not have finished the
// tidying that follows it.
TEST_F(TransactionRecoveryTest, ACommittedTransactionIsTidiedAsAfterItsReply) {
    for (const Kind kind : {Kind::restore, Kind::trashRestore}) {
        SCOPED_TRACE(transactionKindText(kind).toStdString());
        const QString name = upperUuid() + QStringLiteral(".vst3");
        const auto [source, destination] = pathsOf(kind, upperUuid(), name);
        QDir().mkpath(deletingLastPathComponent(source));
        const auto entry = entryAt(source, destination, destination);
        if (kind == Kind::trashRestore) {
            ASSERT_TRUE(tree.ledger.add({{source, entry.identity, entry.owner}}));
            ASSERT_TRUE(HomeTrash::writeTrashInfo(tree.trash, name, destination, consoleTestUid()));
        }
        ASSERT_TRUE(record.write({kind, upperUuid(), true, {entry}}));

        EXPECT_EQ(recoverInterruptedTransaction(record, policy).found, Found::committed);
        EXPECT_EQ(identityAt(destination), entry.identity);
        EXPECT_FALSE(tree.ledger.find(source).has_value());
        EXPECT_FALSE(existsNoFollow(HomeTrash::infoFolder(tree.home) + u'/' + name + ".trashinfo"));
        // The operation folder the restore emptied; the Trash itself stays.
        EXPECT_EQ(existsNoFollow(deletingLastPathComponent(source)), kind == Kind::trashRestore);
    }
}

// A bundle that stays in the Trash gets a description the user can read that
// names where it came from; one already right is left as it is.
TEST_F(TransactionRecoveryTest, ABrokenTrashDescriptionIsRepaired) {
    struct Row {
        const char* name;
        QByteArray contents;
        uid_t owner;
        bool nameSource;
    };
    const std::vector<Row> rows{
        {"empty, of root", {}, 0, false},
        {"of another user", "[Trash Info]\n", consoleTestUid() + 1, true},
        {"naming an operation folder long gone", "[Trash Info]\nPath=/gone/A.vst3\n", consoleTestUid(),
         false},
        {"right already", {}, consoleTestUid(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = upperUuid() + QStringLiteral(".vst3");
        const auto [source, destination] = pathsOf(Kind::trash, operation, name);
        const auto entry = entryAt(source, destination, destination);
        ASSERT_TRUE(tree.ledger.add({{destination, entry.identity, entry.owner}}));
        const QString info = HomeTrash::infoFolder(tree.home) + u'/' + name + ".trashinfo";
        QByteArray contents = row.contents;
        if (row.nameSource)
            contents += HomeTrash::trashInfoText(source, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        QFile file(info);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
        file.close();
        ASSERT_EQ(::chown(QFile::encodeName(info).constData(), row.owner, gid_t(-1)), 0);
        ASSERT_TRUE(record.write({Kind::trash, upperUuid(), false, {entry}}));

        EXPECT_EQ(recoverInterruptedTransaction(record, policy).found, Found::finished);
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(info).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, consoleTestUid());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray repaired = file.readAll();
        file.close();
        EXPECT_TRUE(repaired.contains("\nPath=" + QUrl::toPercentEncoding(source, "/") + "\n"));
        if (row.owner == consoleTestUid() && row.nameSource) {
            EXPECT_EQ(repaired, contents);
        }
        EXPECT_EQ(QDir(HomeTrash::infoFolder(tree.home)).entryList(QDir::Hidden | QDir::Files).size(),
                  qsizetype(&row - rows.data() + 1));
    }
}

TEST_F(TransactionRecoveryTest, WhatAStoppedHelperLeftBehindIsCleared) {
    const QString folder = tree.ledger.folder();
    for (const QString& name : {record.path() + ".new", tree.ledger.recordPath() + ".new"}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkpath(tree.ledger.stagingFolder()));
    const QString emptied = tree.policy.quarantineRoot() + u'/' + upperUuid();
    ASSERT_TRUE(QDir().mkpath(emptied));
    const QString kept = tree.makeBundle(tree.quarantined(operation, "Synth.vst3"));

    EXPECT_EQ(recoverInterruptedTransaction(record, policy).found, Found::nothing);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{lastPathComponent(tree.policy.quarantineRoot())});
    EXPECT_FALSE(existsNoFollow(emptied));
    EXPECT_TRUE(isDirectory(kept));
}

// The whole intent is on disk before the first move and is not written again
// until the commit mark, however many bundles move; the record ends with the
// transaction.
TEST_F(TransactionRecoveryTest, TheRecordIsWrittenBeforeTheMovesAndAgainOnlyForTheCommit) {
    std::vector<ValidatedPrivilegedQuarantineItem> items;
    for (int index = 0; index < 3; ++index) {
        const QString name = upperUuid() + QStringLiteral(".vst3");
        items.push_back({tree.makeBundle(tree.vst3(name)), tree.quarantined(operation, name)});
    }
    ScriptedMoveOperation move;
    std::set<ino_t> recordFiles;
    move.react = [&](const MoveStep& step, MoveOperation& real) {
        const auto recorded = record.read();
        EXPECT_TRUE(recorded && *recorded && (*recorded)->entries.size() == items.size() &&
                    !(*recorded)->committed);
        recordFiles.insert(identityAt(record.path()).inode);
        return real.move(step);
    };

    EXPECT_TRUE(performQuarantineTransaction(upperUuid(), items, &move, &record).succeeded);
    EXPECT_EQ(recordFiles.size(), 1u);
    // Its tidying done, the transaction ends its record itself.
    EXPECT_FALSE(existsNoFollow(record.path()));
}

// Whatever a path holds, the record gives back exactly what was written, before and after its
// commit mark is set.
TEST_F(TransactionRecoveryTest, TheRecordKeepsEveryPathAndIdentityExactly) {
    const std::vector<QString> names{
        QStringLiteral("Plain.vst3"),
        QStringLiteral("Quote\"And\\Back.vst3"),
        QStringLiteral("Line\nTab\t\u0001.vst3"),
        QStringLiteral("Caf\u00E9 \u65E5\u672C.vst3"),
        QStringLiteral("\U0001F3B9 Keys.clap"),
        QStringLiteral("Slash/Like \u2014 \u2019.vst3"),
    };
    RecordedTransaction transaction{Kind::trash, upperUuid(), false, {}};
    for (const QString& name : names)
        transaction.entries.push_back({tree.quarantined(operation, name), tree.trashed(name), name,
                                       FileIdentity{dev_t(~0ull), ino_t((1ull << 53) + 1)}, uid_t(~0u)});
    ASSERT_TRUE(record.write(transaction));
    auto read = record.read();
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(**read, transaction);

    transaction.committed = true;
    ASSERT_TRUE(record.write(transaction));
    read = record.read();
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(**read, transaction);
}

TEST_F(TransactionRecoveryTest, NoTransactionRunsOverARecordNotYetRolledBack) {
    const QString source = tree.makeBundle(tree.vst3("Synth.vst3"));
    const QString destination = tree.quarantined(operation, "Synth.vst3");
    const RecordedTransaction left{Kind::restore, upperUuid(), false, {}};
    ASSERT_TRUE(record.write(left));

    const auto result = performQuarantineTransaction(upperUuid(), {{source, destination}}, nullptr, &record);
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.rollbackComplete);
    EXPECT_EQ(result.message, "An interrupted transaction has not been settled yet, and it blocks every move "
                              "until it is. The helper tries again before each request; its log says what "
                              "stands in the way.");
    EXPECT_TRUE(isDirectory(source));
    const auto kept = record.read();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, std::optional(left));
}

// A record that cannot be read may name bundles moved half way: nothing moves over it, and the refusal
// says which file it is and what an administrator does.
TEST_F(TransactionRecoveryTest, ARecordThatCannotBeReadBlocksEveryMoveAndSaysWhatToDo) {
    QFile file(record.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(R"({"committed":false,"entries":[{"des)") > 0);
    file.close();
    const QString source = tree.makeBundle(tree.vst3("Synth.vst3"));
    const auto result = performQuarantineTransaction(
        upperUuid(), {{source, tree.quarantined(operation, "Synth.vst3")}}, nullptr, &record);
    EXPECT_EQ(result.message.toStdString(),
              ("The record of an unfinished transaction cannot be read, and it blocks every move: " +
               record.path() +
               " (it does not hold a whole record). An administrator should move that file aside, keeping it "
               "to see which bundles it names; moves resume once it is gone.")
                  .toStdString());
    EXPECT_TRUE(isDirectory(source));
    EXPECT_EQ(recoverInterruptedTransaction(record, policy).found, Found::unreadable);
    EXPECT_TRUE(existsNoFollow(record.path()));
}

// Only root can write a record, but what it names is held to the path policy of requests all the
// same: an entry outside the places a request may name moves nothing and removes nothing.
TEST_F(TransactionRecoveryTest, ARecordNamingAPlaceOutsideThePolicyMovesAndRemovesNothingThere) {
    struct Row {
        const char* name;
        Kind kind;
        bool committed;
        QString source;
        QString destination;
    };
    const QString name = QStringLiteral("Synth.vst3");
    const QString operationFolder = tree.tree.path("outside/" + upperUuid());
    const std::vector<Row> rows{
        {"back to a folder outside every root", Kind::quarantine, false, tree.tree.path("outside/" + name),
         tree.quarantined(upperUuid(), name)},
        {"tidying an operation folder outside the quarantine", Kind::restore, true,
         operationFolder + u'/' + name, tree.vst3(name)},
        // (Another user's home Trash waits for that user instead.)
        {"out of a folder that is no home's Trash", Kind::trash, false, tree.quarantined(upperUuid(), name),
         tree.tree.path("other/Trash/files/" + name)},
    };
    // What the start-up tidies whatever any record says: the record itself and empty operation folders.
    const auto lasting = [&] {
        auto entries = tree.audit();
        std::erase_if(entries, [&](const AuditEntry& entry) {
            return entry.path == record.path() ||
                   deletingLastPathComponent(entry.path) == tree.policy.quarantineRoot();
        });
        return entries;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir().mkpath(deletingLastPathComponent(row.source));
        const auto entry = entryAt(row.source, row.destination, row.destination);
        ASSERT_TRUE(record.write({row.kind, upperUuid(), row.committed, {entry}}));
        const auto before = lasting();

        const auto report = recoverInterruptedTransaction(record, policy);
        EXPECT_EQ(lasting(), before);
        EXPECT_EQ(report.leftInPlace, QStringList{row.source});
    }
}

// Only a forged or damaged record has such an entry, and what is left of it does not tell how far the
// transaction came: its other entries are undone, never judged finished.
TEST_F(TransactionRecoveryTest, ARecordWithAnEntryOutsideThePolicyHasItsOtherEntriesUndone) {
    const QString outside = tree.tree.path("outside/Forged.vst3");
    const auto forged = entryAt(outside, tree.quarantined(operation, "Forged.vst3"), outside);
    const auto [source, destination] = pathsOf(Kind::quarantine, operation, "Synth.vst3");
    const auto moved = entryAt(source, destination, destination);
    ASSERT_TRUE(record.write({Kind::quarantine, upperUuid(), false, {forged, moved}}));

    const auto report = recoverInterruptedTransaction(record, policy);
    EXPECT_EQ(report.found, Found::interrupted);
    EXPECT_EQ(report.leftInPlace, QStringList{outside});
    EXPECT_EQ(identityAt(source), moved.identity);
    EXPECT_EQ(identityAt(outside), forged.identity);
    EXPECT_FALSE(existsNoFollow(record.path()));
}

// A reboot may renumber a file system's device (btrfs subvolumes, LVM and LUKS volumes, NVMe
// partitions): a record written before it still finds every bundle it names.
TEST_F(TransactionRecoveryTest, ARecordWrittenBeforeARenumberingFindsItsBundles) {
    for (const Kind kind : {Kind::quarantine, Kind::restore, Kind::trash, Kind::trashRestore}) {
        SCOPED_TRACE(transactionKindText(kind).toStdString());
        const bool throughStaging = kind == Kind::trash || kind == Kind::trashRestore;
        // One bundle half way, one that never left.
        const auto [source, destination] = pathsOf(kind, upperUuid(), upperUuid() + ".vst3");
        auto moved = entryAt(source, destination,
                             throughStaging ? tree.ledger.stagingFolder() + u'/' + upperUuid() : destination);
        const auto [nextSource, nextDestination] = pathsOf(kind, upperUuid(), upperUuid() + ".vst3");
        auto next = entryAt(nextSource, nextDestination, nextSource);
        const FileIdentity movedIdentity = moved.identity;
        const FileIdentity nextIdentity = next.identity;
        for (TransactionRecordEntry* entry : {&moved, &next}) {
            entry->identity.device ^= 0x5a5a;
            if (throughStaging) {
                ASSERT_TRUE(tree.ledger.add({{kind == Kind::trash ? entry->destination : entry->source,
                                              entry->identity, entry->owner}}));
            }
        }
        ASSERT_TRUE(record.write({kind, upperUuid(), false, {moved, next}}));

        const auto report = recoverInterruptedTransaction(record, policy);
        EXPECT_EQ(report.found, Found::interrupted);
        EXPECT_EQ(report.returned, 2);
        EXPECT_EQ(identityAt(source), movedIdentity);
        EXPECT_EQ(identityAt(nextSource), nextIdentity);
        EXPECT_FALSE(existsNoFollow(record.path()));
        if (throughStaging) {
            EXPECT_EQ(tree.ledger.find(kind == Kind::trash ? destination : source).has_value(),
                      kind == Kind::trashRestore);
        }
    }
}

// An encrypted home locked while its user is away or an unmounted network home shows no Trash, and
// neither does one whose files folder was swapped for a link. The wait for that user ends, but a bundle
// that may be in that Trash keeps its record and description: once the home is back, it is recoverable.
TEST_F(TransactionRecoveryTest, ATrashThatCannotBeOpenedCostsNoRecord) {
    enum class Lock { homeAway, filesLinked };
    const uid_t user = consoleTestUid() + 1;
    for (const Lock lock : {Lock::homeAway, Lock::filesLinked}) {
        SCOPED_TRACE(int(lock));
        const QString home = tree.tree.makeDirectory("home/" + upperUuid());
        const QString trash = HomeTrash::filesFolder(home);
        for (const QString& folder : {trash, HomeTrash::infoFolder(home)}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), user, gid_t(-1)), 0);
        }
        // Killed after the first of two bundles reached the Trash.
        const QString name = upperUuid() + QStringLiteral(".vst3");
        const QString trashed = trash + u'/' + name;
        const auto moved = entryAt(tree.quarantined(upperUuid(), name), trashed, trashed);
        const QString nextName = upperUuid() + QStringLiteral(".vst3");
        const QString nextSource = tree.quarantined(upperUuid(), nextName);
        const auto next = entryAt(nextSource, trash + u'/' + nextName, nextSource);
        ASSERT_TRUE(tree.ledger.add({{moved.destination, moved.identity, moved.owner},
                                     {next.destination, next.identity, next.owner}}));
        ASSERT_TRUE(HomeTrash::writeTrashInfo(trash, name, moved.source, user));
        const QString info = HomeTrash::infoFolder(home) + u'/' + name + QStringLiteral(".trashinfo");
        ASSERT_TRUE(record.write({Kind::trash, upperUuid(), false, {moved, next}}));
        const auto account = [&](uid_t uid) -> std::expected<std::optional<QString>, SyscallError> {
            return uid == user ? std::optional(home) : std::nullopt;
        };
        FixedConsoleUserProvider nobody(std::nullopt);
        const QString away = home + QStringLiteral(".away");
        if (lock == Lock::homeAway) {
            ASSERT_TRUE(QDir().rename(home, away));
        } else {
            ASSERT_TRUE(QDir().rename(trash, trash + ".real"));
            ASSERT_EQ(::symlink("files.real", QFile::encodeName(trash).constData()), 0);
        }

        EXPECT_EQ(
            recoverInterruptedTransaction(record, HelperRequestPolicy(tree.policy, nobody, account)).found,
            Found::interrupted);
        EXPECT_FALSE(existsNoFollow(record.path()));
        EXPECT_EQ(identityAt(nextSource), next.identity);
        EXPECT_FALSE(tree.ledger.find(next.destination).has_value());

        if (lock == Lock::homeAway) {
            ASSERT_TRUE(QDir().rename(away, home));
        } else {
            ASSERT_TRUE(QFile::remove(trash));
            ASSERT_TRUE(QDir().rename(trash + ".real", trash));
        }
        EXPECT_TRUE(existsNoFollow(info));
        FixedConsoleUserProvider back(ConsoleUser{user, "user", home});
        const PrivilegedTrashRestoreRequest recovery{
            upperUuid(), {{trashed, tree.vst3(name), upperUuid(), name, QStringLiteral("VST3")}}};
        const auto validated =
            HelperRequestPolicy(tree.policy, back, account).validateTrashRestoreRequest(recovery);
        EXPECT_TRUE(validated) << description(validated.error()).toStdString();
    }
}

// The user may take the fresh name the helper prepared for a staged bundle before the bundle moves
// there: the record is kept, and the next try places the bundle under another.
TEST_F(TransactionRecoveryTest, AFreshNameTakenBeforeTheBundleMovesKeepsTheRecord) {
    const QString name = upperUuid() + QStringLiteral(".vst3");
    const QString trashPath = tree.trashed(name);
    const QString fresh = tree.trashed(name.chopped(5) + QStringLiteral(" (2).vst3"));
    const auto entry = entryAt(trashPath, tree.vst3(name), tree.ledger.stagingFolder() + u'/' + upperUuid());
    ASSERT_TRUE(tree.ledger.add({{trashPath, entry.identity, entry.owner}}));
    ASSERT_TRUE(record.write({Kind::trashRestore, upperUuid(), false, {entry}}));
    tree.makeBundle(trashPath);
    StoppingSteps steps(HomeTrash::infoFolder(tree.home), 0);
    steps.afterEachStep = [&] {
        if (!existsNoFollow(fresh) && tree.ledger.find(fresh))
            tree.makeBundle(fresh);
    };

    const auto report = recoverInterruptedTransaction(record, policy, steps);
    EXPECT_TRUE(report.kept);
    EXPECT_TRUE(existsNoFollow(record.path()));
    EXPECT_TRUE(existsNoFollow(tree.ledger.stagingFolder() + u'/' + entry.stagingName));

    EXPECT_FALSE(recoverInterruptedTransaction(record, policy).kept);
    EXPECT_FALSE(existsNoFollow(record.path()));
    EXPECT_FALSE(existsNoFollow(tree.ledger.stagingFolder()));
    const auto records = tree.ledger.records();
    ASSERT_TRUE(records);
    const auto placed =
        std::find_if(records->begin(), records->end(),
                     [&](const TrashLedgerRecord& ledgered) { return ledgered.identity == entry.identity; });
    ASSERT_NE(placed, records->end());
    EXPECT_EQ(identityAt(placed->trashPath), entry.identity);
    EXPECT_NE(placed->trashPath, fresh);
}

// A Trash move or recovery interrupted while its user was at the console is theirs to resolve: while
// another user or nobody is there, its record is kept as it is and nothing moves; once they are back,
// it is undone. A password database that cannot be asked (a directory service out of reach) does not
// tell that the account is gone.
TEST_F(TransactionRecoveryTest, AnInterruptedTrashRecordWaitsForItsUser) {
    struct Row {
        const char* name;
        Kind kind;
        bool anotherUser;
        bool lookupFails = false;
    };
    const QString otherHome = tree.tree.makeDirectory("home/other");
    ASSERT_TRUE(QDir().mkpath(HomeTrash::filesFolder(otherHome)));
    ASSERT_EQ(::chown(QFile::encodeName(HomeTrash::filesFolder(otherHome)).constData(), consoleTestUid(),
                      gid_t(-1)),
              0);
    const AccountHomes unreachable = [](uid_t) -> std::expected<std::optional<QString>, SyscallError> {
        return std::unexpected(SyscallError{EIO});
    };
    for (const Row& row : {Row{"another user at the console", Kind::trash, true},
                           Row{"nobody at the console", Kind::trashRestore, false},
                           Row{"accounts out of reach", Kind::trash, false, true}}) {
        SCOPED_TRACE(row.name);
        const auto [source, destination] = pathsOf(row.kind, upperUuid(), upperUuid() + ".vst3");
        const auto entry = entryAt(source, destination, destination);
        const auto [nextSource, nextDestination] = pathsOf(row.kind, upperUuid(), upperUuid() + ".vst3");
        const auto next = entryAt(nextSource, nextDestination, nextSource);
        const RecordedTransaction left{row.kind, upperUuid(), false, {entry, next}};
        ASSERT_TRUE(record.write(left));
        FixedConsoleUserProvider elsewhere(
            row.anotherUser ? std::optional(ConsoleUser{consoleTestUid(), "other", otherHome})
                            : std::nullopt);
        const auto before = tree.audit();

        EXPECT_EQ(recoverInterruptedTransaction(
                      record, HelperRequestPolicy(tree.policy, elsewhere,
                                                  row.lookupFails ? unreachable : tree.accountHomes()))
                      .found,
                  Found::waitingForItsUser);
        EXPECT_EQ(tree.audit(), before);
        const auto kept = record.read();
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(*kept, std::optional(left));

        EXPECT_EQ(recoverInterruptedTransaction(record, policy).found, Found::interrupted);
        EXPECT_EQ(identityAt(source), entry.identity);
        EXPECT_FALSE(existsNoFollow(record.path()));
    }
}

// A Trash whose user can never come back to it is not waited for: its record is settled as it would be
// for that user, every bundle back in its place, or on at its destination when its Trash is gone.
TEST_F(TransactionRecoveryTest, AnInterruptedTrashRecordWhoseUserCannotComeBackIsSettled) {
    enum class Change { homeRemoved, accountGone, trashOfAnotherAccount, trashLinked };
    struct Row {
        const char* name;
        Kind kind;
        // Where the interrupted transaction left the bundle: 'd' destination, 's' staging.
        char where;
        Change change;
        bool anotherUserAtTheConsole;
        bool endsAtDestination;
    };
    const std::vector<Row> rows{
        {"its home removed", Kind::trash, 's', Change::homeRemoved, true, false},
        {"its home removed, a recovery half way", Kind::trashRestore, 's', Change::homeRemoved, false, true},
        {"its account gone, nobody at the console", Kind::trash, 'd', Change::accountGone, false, false},
        {"its Trash another account's", Kind::trashRestore, 'd', Change::trashOfAnotherAccount, true, false},
        {"its Trash reached through a link", Kind::trash, 's', Change::trashLinked, true, false},
    };
    const uid_t user = consoleTestUid() + 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString home = tree.tree.makeDirectory("home/" + upperUuid());
        const QString trash = HomeTrash::filesFolder(home);
        for (const QString& folder : {trash, HomeTrash::infoFolder(home)}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), user, gid_t(-1)), 0);
        }
        const auto inTrash = [&](const QString& name) { return trash + u'/' + name; };
        const QString name = upperUuid() + QStringLiteral(".vst3");
        const QString nextName = upperUuid() + QStringLiteral(".vst3");
        const QString quarantined = tree.quarantined(upperUuid(), name);
        const QString nextQuarantined = tree.quarantined(upperUuid(), nextName);
        const bool toTrash = row.kind == Kind::trash;
        const QString source = toTrash ? quarantined : inTrash(name);
        const QString destination = toTrash ? inTrash(name) : tree.vst3(name);
        const QString nextSource = toTrash ? nextQuarantined : inTrash(nextName);
        const QString nextDestination = toTrash ? inTrash(nextName) : tree.vst3(nextName);
        const QString where =
            row.where == 'd' ? destination : tree.ledger.stagingFolder() + u'/' + upperUuid();
        const auto entry = entryAt(source, destination, where);
        const auto next = entryAt(nextSource, nextDestination, nextSource);
        const QString trashPath = toTrash ? destination : source;
        ASSERT_TRUE(tree.ledger.add({{trashPath, entry.identity, entry.owner},
                                     {toTrash ? nextDestination : nextSource, next.identity, next.owner}}));
        ASSERT_TRUE(record.write({row.kind, upperUuid(), false, {entry, next}}));

        std::map<uid_t, QString> accounts{{user, home}};
        switch (row.change) {
        case Change::homeRemoved:
            ASSERT_TRUE(QDir(home).removeRecursively());
            break;
        case Change::accountGone:
            accounts.clear();
            break;
        case Change::trashOfAnotherAccount:
            accounts[user] = tree.tree.makeDirectory("home/" + upperUuid());
            break;
        case Change::trashLinked:
            ASSERT_TRUE(QDir().rename(trash, trash + ".real"));
            ASSERT_EQ(::symlink("files.real", QFile::encodeName(trash).constData()), 0);
            break;
        }
        FixedConsoleUserProvider console(
            row.anotherUserAtTheConsole ? std::optional(ConsoleUser{consoleTestUid(), "console", tree.home})
                                        : std::nullopt);
        const HelperRequestPolicy elsewhere(
            tree.policy, console, [&](uid_t uid) -> std::expected<std::optional<QString>, SyscallError> {
                const auto found = accounts.find(uid);
                return found == accounts.end() ? std::nullopt : std::optional(found->second);
            });

        const auto report = recoverInterruptedTransaction(record, elsewhere);
        EXPECT_EQ(report.found, Found::interrupted);
        EXPECT_FALSE(existsNoFollow(record.path()));
        EXPECT_FALSE(existsNoFollow(where));
        EXPECT_EQ(identityAt(row.endsAtDestination ? destination : source), entry.identity);
        if (row.change != Change::homeRemoved || toTrash) {
            EXPECT_EQ(identityAt(nextSource), next.identity);
        }
        // The ledger follows: a bundle back in its Trash keeps its record, one out of it has none.
        EXPECT_EQ(tree.ledger.find(trashPath).has_value(), !toTrash && !row.endsAtDestination);
    }
    EXPECT_FALSE(existsNoFollow(tree.ledger.stagingFolder()));
}

// A bundle in the staging folder is named by nothing a person or the application can see. Whether an
// interrupted recovery could not put it back or a failed Trash move could not take it out (and no
// record names it), it goes into the Trash by its ledger record, beside what the user put at its
// name, and its ledger record and description follow it.
TEST_F(TransactionRecoveryTest, ABundleLeftInTheStagingFolderGoesToTheTrashByItsLedgerRecord) {
    for (const bool byRecovery : {true, false}) {
        SCOPED_TRACE(byRecovery ? "an interrupted recovery" : "a failed Trash move");
        const QString name = upperUuid() + QStringLiteral(".vst3");
        const QString trashPath = tree.trashed(name);
        const QString info = HomeTrash::infoFolder(tree.home) + u'/' + name + QStringLiteral(".trashinfo");
        FileIdentity identity;
        if (byRecovery) {
            // Killed between its two renames; the user made something at the Trash name since.
            const auto entry =
                entryAt(trashPath, tree.vst3(name), tree.ledger.stagingFolder() + u'/' + upperUuid());
            identity = entry.identity;
            ASSERT_TRUE(tree.ledger.add({{trashPath, identity, ::geteuid()}}));
            ASSERT_TRUE(record.write({Kind::trashRestore, upperUuid(), false, {entry}}));
            tree.makeBundle(trashPath);
            QFile description(info);
            ASSERT_TRUE(description.open(QIODevice::WriteOnly) && description.write("[Trash Info]\n") > 0);
            ASSERT_EQ(::fchown(description.handle(), consoleTestUid(), gid_t(-1)), 0);
        } else {
            // Its placement finds the user's folder at the Trash name, and the way back is refused.
            const QString source = tree.makeBundle(tree.quarantined(operation, name));
            identity = identityAt(source);
            ScriptedMoveOperation move;
            move.react = [&](const MoveStep& step, MoveOperation& real) -> std::expected<void, SyscallError> {
                if (step.direction == MoveStep::Direction::rollback)
                    return ScriptedMoveOperation::denied();
                tree.makeBundle(trashPath);
                return real.move(step);
            };
            EXPECT_FALSE(
                performTrashTransaction(upperUuid(), {{source, trashPath}}, tree.ledger, &move, &record)
                    .rollbackComplete);
        }
        const auto contents = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray description = contents(info);
        const FileIdentity userItem = identityAt(trashPath);

        (void)recoverInterruptedTransaction(record, policy);
        const QString placed = tree.trashed(name.chopped(5) + QStringLiteral(" (2).vst3"));
        EXPECT_EQ(identityAt(placed), identity);
        EXPECT_EQ(identityAt(trashPath), userItem);
        EXPECT_FALSE(existsNoFollow(tree.ledger.stagingFolder()));
        const auto ledgerRecord = tree.ledger.find(placed);
        EXPECT_TRUE(ledgerRecord && ledgerRecord->identity == identity);
        EXPECT_FALSE(tree.ledger.find(trashPath).has_value());
        EXPECT_EQ(
            contents(HomeTrash::infoFolder(tree.home) + u'/' + lastPathComponent(placed) + ".trashinfo"),
            description);
    }
}

// A Trash recovery stopped between its two renames, its bundle's Trash name taken by the user since:
// wherever the start-up that puts the bundle in the Trash under a fresh name is killed, it is in the
// staging folder with its record, or in the Trash at a place the ledger names, described, and the next
// start finishes it; a start-up that ends leaves the descriptions as its last sync put them on disk.
// So it is in the Trash of a user who is not at the console and whose account is gone.
TEST_F(TransactionRecoveryTest, ABundlePlacedInTheTrashAtStartUpIsRecordedBeforeItsRecordGoes) {
    const uid_t departed = consoleTestUid() + 1;
    const QString departedHome = tree.tree.makeDirectory("home/departed");
    for (const QString& folder :
         {HomeTrash::filesFolder(departedHome), HomeTrash::infoFolder(departedHome)}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), departed, gid_t(-1)), 0);
    }
    FixedConsoleUserProvider nobody(std::nullopt);
    const HelperRequestPolicy accountGone(
        tree.policy, nobody,
        [](uid_t) -> std::expected<std::optional<QString>, SyscallError> { return std::nullopt; });
    struct Setup {
        const char* name;
        QString home;
        uid_t user;
        const HelperRequestPolicy& policy;
    };
    for (const Setup& setup : {Setup{"the console user's Trash", tree.home, consoleTestUid(), policy},
                               Setup{"the Trash of an account gone", departedHome, departed, accountGone}}) {
        SCOPED_TRACE(setup.name);
        const QString trash = HomeTrash::filesFolder(setup.home);
        const QString infoFolder = HomeTrash::infoFolder(setup.home);
        struct Left {
            QString staged;
            QString trashPath;
            QString placed;
            FileIdentity identity;
            QByteArray description;
        };
        const auto leave = [&] {
            const QString name = upperUuid() + QStringLiteral(".vst3");
            Left left;
            left.staged = tree.ledger.stagingFolder() + u'/' + upperUuid();
            left.trashPath = trash + u'/' + name;
            left.placed = trash + u'/' + name.chopped(5) + QStringLiteral(" (2).vst3");
            const auto entry = entryAt(left.trashPath, tree.vst3(name), left.staged);
            left.identity = entry.identity;
            EXPECT_TRUE(tree.ledger.add({{left.trashPath, entry.identity, entry.owner}}));
            EXPECT_TRUE(record.write({Kind::trashRestore, upperUuid(), false, {entry}}));
            tree.makeBundle(left.trashPath);
            left.description =
                HomeTrash::trashInfoText(tree.quarantined(upperUuid(), name), QDateTime::currentDateTime());
            QFile file(infoFolder + u'/' + name + QStringLiteral(".trashinfo"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(left.description) > 0);
            EXPECT_EQ(::fchown(file.handle(), setup.user, gid_t(-1)), 0);
            return left;
        };
        const auto description = [&](const QString& trashPath) {
            return filesIn(infoFolder).value(lastPathComponent(trashPath) + QStringLiteral(".trashinfo"));
        };
        const auto expectFinished = [&](const Left& left) {
            EXPECT_EQ(identityAt(left.placed), left.identity);
            const auto placed = tree.ledger.find(left.placed);
            EXPECT_TRUE(placed && placed->identity == left.identity);
            EXPECT_FALSE(tree.ledger.find(left.trashPath).has_value());
            EXPECT_EQ(description(left.placed), left.description);
            EXPECT_FALSE(existsNoFollow(record.path()));
            EXPECT_FALSE(existsNoFollow(tree.ledger.stagingFolder()));
        };

        const Left whole = leave();
        StoppingSteps counted(infoFolder, 0);
        (void)recoverInterruptedTransaction(record, setup.policy, counted);
        expectFinished(whole);
        EXPECT_EQ(filesIn(infoFolder), counted.describedOnDisk);

        for (int stopAfter = 1; stopAfter <= counted.made; ++stopAfter) {
            SCOPED_TRACE(stopAfter);
            const Left left = leave();
            const pid_t child = ::fork();
            if (child == 0) {
                StoppingSteps steps(infoFolder, stopAfter);
                (void)recoverInterruptedTransaction(record, setup.policy, steps);
                ::_exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            if (existsNoFollow(left.staged)) {
                const auto kept = record.read();
                EXPECT_TRUE(kept && *kept &&
                            (*kept)->entries.front().stagingName == lastPathComponent(left.staged));
            } else {
                EXPECT_EQ(identityAt(left.placed), left.identity);
                EXPECT_TRUE(tree.ledger.find(left.placed).has_value());
                EXPECT_FALSE(description(left.placed).isEmpty());
            }
            (void)recoverInterruptedTransaction(record, setup.policy);
            expectFinished(left);
        }
    }
}

} // namespace
} // namespace quorvane::testing
