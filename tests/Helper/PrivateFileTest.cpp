/*
 * Tests the helper's private-file routines in a temporary tree. writePrivateFile must leave
 * exactly one owner-only file and replace it whole, and it must refuse folders that others could
 * change. readPrivateFile must tell a missing file (a success holding no value) from anything it
 * refuses (an error). statusOf uses lstat, so a link is reported as itself.
 */
#include "Helper/PrivateFile.h"
#include "Support/Fixtures/TemporaryTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::testing {
namespace {

const QString name = QStringLiteral("Record.json");

struct stat statusOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

TEST(PrivateFile, IsWrittenWholeForItsOwnerAloneAndReplacedWhole) {
    TemporaryTree tree;
    const QString folder = tree.makeDirectory(QStringLiteral("helper"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ::umask(0);
    // The second, longer write replaces the first; the directory listing after each write shows
    // that no temporary or leftover entry stays beside the record.
    for (const QByteArray& data : {QByteArray("first"), QByteArray("second, longer than the first")}) {
        ASSERT_TRUE(writePrivateFile(folder, name, data));
        const struct stat status = statusOf(folder + u'/' + name);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(status.st_uid, ::geteuid());
        const auto read = readPrivateFile(folder, name, 1024);
        ASSERT_TRUE(read && *read);
        EXPECT_EQ(**read, data);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList{name});
    }
    ::umask(022);
    // Removing and then reading gives a success with no value, and a second removal of the
    // now-missing file still succeeds.
    ASSERT_TRUE(removePrivateFile(folder, name));
    const auto gone = readPrivateFile(folder, name, 1024);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->has_value());
    EXPECT_TRUE(removePrivateFile(folder, name));
}

// What is not the helper's own is never read as its record, and never waited on.
TEST(PrivateFile, ReadsNothingThatIsNotItsOwnRegularFile) {
    struct Row {
        const char* name;
        std::function<void(const QString& path)> plant;
        // Giving a file to another user takes root.
        bool needsRoot = false;
    };
    // Each row plants one kind of entry at the record's name, and every one must make the read
    // fail. The FIFO row only finishes if the read does not block waiting for a writer.
    const std::vector<Row> rows{
        {"a link to a file of its own",
         [](const QString& path) {
             QFile target(path + QStringLiteral(".target"));
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             target.write("{}");
             QFile::link(target.fileName(), path);
         }},
        {"a folder", [](const QString& path) { QDir().mkpath(path); }},
        {"a FIFO", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }},
        {"a file of another owner",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(::fchown(file.handle(), ::geteuid() + 1, ::getegid()), 0);
         },
         true},
        {"a file above the size allowed",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // 2048 bytes, against the 1024-byte limit passed to readPrivateFile below.
             file.write(QByteArray(2048, 'x'));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows that need root are skipped, not failed, when the tests run unprivileged.
        if (row.needsRoot && ::geteuid() != 0)
            continue;
        TemporaryTree tree;
        const QString folder = tree.makeDirectory(QStringLiteral("helper"));
        row.plant(folder + u'/' + name);
        const auto read = readPrivateFile(folder, name, 1024);
        EXPECT_FALSE(read.has_value());
    }
}

TEST(PrivateFile, IsNeverWrittenInAFolderOthersMayWriteToOrDoNotOwn) {
    struct Row {
        const char* name;
        mode_t mode;
        bool otherOwner;
    };
    // A group-writable mode, a world-writable mode and a foreign owner must each be refused with
    // EPERM before anything is created in the folder.
    const std::vector<Row> rows{
        {"writable by its group", 0775, false},
        {"writable by anyone", 0777, false},
        {"of another owner", 0755, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.otherOwner && ::geteuid() != 0)
            continue;
        TemporaryTree tree;
        const QString folder = tree.makeDirectory(QStringLiteral("helper"));
        const QByteArray path = QFile::encodeName(folder);
        ASSERT_EQ(::chmod(path.constData(), row.mode), 0);
        if (row.otherOwner) {
            ASSERT_EQ(::chown(path.constData(), ::geteuid() + 1, ::getegid()), 0);
        }
        const auto written = writePrivateFile(folder, name, "data");
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().code, EPERM);
        EXPECT_TRUE(
            QDir(folder).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

} // namespace
} // namespace quorvane::testing
