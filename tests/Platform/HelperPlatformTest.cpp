/*
 * Tests the helper's platform layer against the real file system, sockets and processes. Directory
 * handles refuse links, relative or dotted paths and non-folders; renames never replace and
 * removals never delete contents. Framed socket channels enforce a size limit, listeners replace
 * only stale sockets, and peer checks admit only the expected executable and allowed uids. The
 * file also covers trash info files, log line formatting and the transaction lock. Failures come
 * back as values whose error() carries an errno code or an enumeration, and the peer identity
 * tests skip unless run as root.
 */
#include "Platform/DirectoryHandle.h"
#include "Platform/HelperLog.h"
#include "Platform/HomeTrash.h"
#include "Platform/PeerIdentity.h"
#include "Platform/TransactionLockFile.h"
#include "Platform/UnixSocketChannel.h"
#include "Platform/UnixSocketListener.h"
#include "Support/Fixtures/TemporaryTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane::testing {
namespace {

// The uid the forked child switches to; the tests rely only on it being neither root nor a console
// uid, unless it is passed as one explicitly.
constexpr uid_t strangerUid = 60002;

// Converts a path to the local 8-bit encoding that the POSIX calls below expect.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

std::pair<UnixSocketChannel, UnixSocketChannel> connectedPair() {
    int fds[2];
    // socketpair gives two ends that are already connected, with no path on disk. SOCK_CLOEXEC
    // keeps them from leaking into exec'd children.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {UnixSocketChannel(fds[0]), UnixSocketChannel(fds[1])};
}

TEST(DirectoryHandleTest, OpensOnlyRealFoldersWithoutLinksOnTheWay) {
    TemporaryTree tree;
    const QString real = tree.makeDirectory("a/b");
    ASSERT_EQ(::symlink(native(tree.path("a")).constData(), native(tree.path("link")).constData()), 0);
    tree.writeFile("a/file");

    // Only a real absolute folder opens. A link at the end or in the middle of the path gives
    // ELOOP, a file gives ENOTDIR, a ".." component or a relative path gives EINVAL, and a missing
    // path gives ENOENT.
    EXPECT_TRUE(DirectoryHandle::open(real).has_value());
    EXPECT_EQ(DirectoryHandle::open(tree.path("link/b")).error().code, ELOOP);
    EXPECT_EQ(DirectoryHandle::open(tree.path("link")).error().code, ELOOP);
    EXPECT_EQ(DirectoryHandle::open(tree.path("a/file")).error().code, ENOTDIR);
    EXPECT_EQ(DirectoryHandle::open(tree.path("a/../a")).error().code, EINVAL);
    EXPECT_EQ(DirectoryHandle::open("relative").error().code, EINVAL);
    EXPECT_EQ(DirectoryHandle::open(tree.path("missing")).error().code, ENOENT);
}

TEST(DirectoryHandleTest, RenameNeverReplacesAndRmdirNeverDeletesContents) {
    TemporaryTree tree;
    tree.makeDirectory("from/Bundle.vst3");
    tree.makeDirectory("to/Bundle.vst3"); // an empty folder that plain rename would silently replace
    const auto from = DirectoryHandle::open(tree.path("from"));
    const auto to = DirectoryHandle::open(tree.path("to"));
    ASSERT_TRUE(from && to);
    // An existing destination, even an empty folder, gives EEXIST, and the source stays in place.
    EXPECT_EQ(renameNoReplace(*from, "Bundle.vst3", *to, "Bundle.vst3").error().code, EEXIST);
    EXPECT_TRUE(QFileInfo(tree.path("from/Bundle.vst3")).isDir());
    EXPECT_TRUE(renameNoReplace(*from, "Bundle.vst3", *to, "Other.vst3").has_value());
    EXPECT_TRUE(QFileInfo(tree.path("to/Other.vst3")).isDir());
    // Child names must be single components; a name that climbs out with ".." is refused with
    // EINVAL.
    EXPECT_EQ(renameNoReplace(*from, "../escape", *to, "x").error().code, EINVAL);

    tree.writeFile("to/Other.vst3/.keep");
    // A non-empty folder is refused with ENOTEMPTY, and its contents are left untouched.
    EXPECT_EQ(to->removeEmptyChildDirectory("Other.vst3").error().code, ENOTEMPTY);
    EXPECT_TRUE(QFileInfo::exists(tree.path("to/Other.vst3/.keep")));
    EXPECT_TRUE(to->removeEmptyChildDirectory("Bundle.vst3").has_value());

    EXPECT_TRUE(to->makeChildDirectory("New", 0755).has_value());
    // Making a child folder that already exists as a real folder succeeds again. A symlink with
    // that name gives EEXIST, and opening it gives ELOOP.
    EXPECT_TRUE(to->makeChildDirectory("New", 0755).has_value());
    ASSERT_EQ(::symlink("New", native(tree.path("to/Link")).constData()), 0);
    EXPECT_EQ(to->makeChildDirectory("Link", 0755).error().code, EEXIST);
    EXPECT_EQ(to->openChild("Link").error().code, ELOOP);
}

TEST(SyscallErrorTest, DescribesCrossDeviceMovesPlainly) {
    // EXDEV and EEXIST have exact texts; any other code is checked only to end with a period.
    EXPECT_EQ(
        SyscallError{EXDEV}.description(),
        "The destination is on another file system, and bundles are never copied between file systems.");
    EXPECT_EQ(SyscallError{EEXIST}.description(), "An item already exists at the destination.");
    EXPECT_TRUE(SyscallError{EACCES}.description().endsWith('.'));
}

TEST(UnixSocketChannelTest, CarriesFramesAndRefusesOversizedOnesBeforeReadingTheBody) {
    auto [left, right] = connectedPair();
    // Frames carry a length header. An empty frame is allowed and reads back as an empty array.
    ASSERT_TRUE(left.writeFrame("hello").has_value());
    ASSERT_TRUE(left.writeFrame({}).has_value());
    EXPECT_EQ(*right.readFrame(100), "hello");
    EXPECT_EQ(*right.readFrame(100), QByteArray());

    ASSERT_TRUE(left.writeFrame(QByteArray(101, 'x')).has_value());
    // A 101-byte frame against a limit of 100 is refused with frameTooLarge.
    EXPECT_EQ(right.readFrame(100).error(), ChannelError::frameTooLarge);

    // A header that promises more than ever comes, then the peer leaves.
    auto [a, b] = connectedPair();
    QByteArray header(4, 0);
    // A 4-byte big-endian header promises 10 bytes, but only 3 follow before the writer closes.
    qToBigEndian<quint32>(10, header.data());
    ASSERT_TRUE(a.writeRaw(header + "abc").has_value());
    a.close();
    // The short body is reported as closedByPeer, and writing after the peer has gone fails the
    // same way.
    EXPECT_EQ(b.readFrame(100).error(), ChannelError::closedByPeer);
    EXPECT_EQ(b.writeFrame("x").error(), ChannelError::closedByPeer);
}

TEST(UnixSocketListenerTest, ReplacesOnlyAStaleSocket) {
    TemporaryTree tree;
    const QString file = tree.writeFile("not-a-socket");
    // An ordinary file at the socket path is never removed: listening fails with EEXIST and the
    // file survives.
    EXPECT_EQ(UnixSocketListener::listenAt(file, 0666).error().code, EEXIST);
    EXPECT_TRUE(QFileInfo::exists(file));

    const QString path = tree.path("helper.sock");
    {
        auto first = UnixSocketListener::listenAt(path, 0660);
        ASSERT_TRUE(first.has_value());
        struct stat status {};
        ASSERT_EQ(::stat(native(path).constData(), &status), 0);
        // The requested mode 0660 is applied to the socket file, checked on its permission bits
        // only.
        EXPECT_EQ(status.st_mode & 0777, 0660u);
        auto client = UnixSocketChannel::connectTo(path);
        ASSERT_TRUE(client.has_value());
        auto accepted = first->accept();
        ASSERT_TRUE(accepted.has_value());
        ASSERT_TRUE(client->writeFrame("ping").has_value());
        EXPECT_EQ(*accepted->readFrame(10), "ping");
    }
    // Once the listener goes out of scope, the socket file is gone.
    EXPECT_FALSE(QFileInfo::exists(path));
    // When the test process is not started by socket activation, no listener is handed over.
    EXPECT_FALSE(UnixSocketListener::fromSocketActivation().has_value());
}

class PeerIdentityTest : public ::testing::Test {
protected:
    // The checks need root-owned programs, so the fixture skips unless the effective uid is 0.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the client rule asks for root-owned programs: run the tests as root";
        // A build tree made under a loose umask is tightened, as an installation would be.
        for (const QString& path : {self, self.left(self.lastIndexOf('/'))}) {
            struct stat status {};
            // Masking with 07755 clears only the group and other write bits, for example 0775
            // becomes 0755, which the executable check below requires.
            if (::stat(native(path).constData(), &status) == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)))
                ::chmod(native(path).constData(), status.st_mode & 07755);
        }
    }

    ClientRequirement requirementFor(const QString& executable, std::optional<uid_t> console = std::nullopt) {
        // The requirement's console-user source returns the given uid, or none when it is omitted.
        return ClientRequirement{executable, [console] { return console; }};
    }
    // Resolves /proc/self/exe to the path of the running test binary, which is also the peer
    // across a socketpair.
    const QString self = QFile::symLinkTarget("/proc/self/exe");
};

TEST_F(PeerIdentityTest, AcceptsOnlyTheExpectedProgram) {
    auto [mine, theirs] = connectedPair();
    // Both ends of the pair belong to this process, so the peer's executable is self and matches,
    // while any other program gives executableMismatch.
    EXPECT_TRUE(verifyClientPeer(mine.fd(), requirementFor(self)).has_value());
    EXPECT_EQ(verifyClientPeer(mine.fd(), requirementFor("/usr/bin/env")).error(),
              PeerIdentityError::executableMismatch);

    TemporaryTree tree;
    QFile::copy(self, tree.path("copy"));
    ::chmod(native(tree.path("copy")).constData(), 0755);
    // A byte copy at another path still gives executableMismatch, so identical content alone does
    // not pass.
    EXPECT_EQ(verifyClientPeer(mine.fd(), requirementFor(tree.path("copy"))).error(),
              PeerIdentityError::executableMismatch);
    ::chmod(native(tree.path("copy")).constData(), 0775);
    // Once the copy is group-writable, or when the file is missing, the expected executable itself
    // is judged unsafe.
    EXPECT_EQ(verifyClientPeer(mine.fd(), requirementFor(tree.path("copy"))).error(),
              PeerIdentityError::expectedExecutableUnsafe);
    EXPECT_EQ(verifyClientPeer(mine.fd(), requirementFor(tree.path("missing"))).error(),
              PeerIdentityError::expectedExecutableUnsafe);
    // The right program owned by someone other than the required owner is refused.
    ClientRequirement otherOwner = requirementFor(self);
    // The right program owned by someone other than the required owner is refused as unsafe.
    otherOwner.executableOwner = 60001;
    EXPECT_EQ(verifyClientPeer(mine.fd(), otherOwner).error(), PeerIdentityError::expectedExecutableUnsafe);
}

TEST_F(PeerIdentityTest, AcceptsOnlyRootOrTheConsoleUser) {
    TemporaryTree tree;
    const QString path = tree.path("peer.sock");
    // The socket is open to everyone and its folder is made traversable, so the child can still
    // connect after dropping root.
    auto listener = UnixSocketListener::listenAt(path, 0666);
    ASSERT_TRUE(listener.has_value());
    ::chmod(native(tree.path()).constData(), 0755);

    const pid_t child = ::fork();
    if (child == 0) {
        // The group is set before the user, because once the uid is no longer root the gid can't
        // be changed; the exit codes 2 and 3 tell the two failures apart.
        if (::setgid(strangerUid) != 0 || ::setuid(strangerUid) != 0)
            ::_exit(2);
        auto channel = UnixSocketChannel::connectTo(path);
        if (!channel)
            ::_exit(3);
        (void)channel->readFrame(10); // until the parent closes
        ::_exit(0);
    }
    auto accepted = listener->accept();
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(peerCredentials(accepted->fd())->uid, strangerUid);
    // The stranger is refused with no console uid and with a different one, and admitted only when
    // it is the console uid.
    EXPECT_EQ(verifyClientPeer(accepted->fd(), requirementFor(self)).error(),
              PeerIdentityError::uidNotAllowed);
    EXPECT_EQ(verifyClientPeer(accepted->fd(), requirementFor(self, strangerUid + 1)).error(),
              PeerIdentityError::uidNotAllowed);
    EXPECT_TRUE(verifyClientPeer(accepted->fd(), requirementFor(self, strangerUid)).has_value());
    // Closing ends the child's blocking read, so it exits with status 0, which the wait below
    // checks.
    accepted->close();
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(HelperSocketPathTest, DemandsARootOwnedFolderAndNoLinks) {
    TemporaryTree tree;
    const QString folder = tree.makeDirectory("run/quorvane");
    ::chmod(native(folder).constData(), 0755);
    const QString socket = folder + "/helper.sock";
    auto listener = UnixSocketListener::listenAt(socket, 0666);
    ASSERT_TRUE(listener.has_value());
    const uid_t owner = ::geteuid();

    // The socket must be owned by the given uid and sit in a folder that is not group-writable. It
    // must also be reached without links, be a socket rather than a file, and have an absolute
    // path.
    EXPECT_TRUE(verifyHelperSocketPath(socket, owner).has_value());
    EXPECT_EQ(verifyHelperSocketPath(socket, owner + 1).error(), PeerIdentityError::socketPathUnsafe);
    ::chmod(native(folder).constData(), 0775);
    EXPECT_EQ(verifyHelperSocketPath(socket, owner).error(), PeerIdentityError::socketPathUnsafe);
    ::chmod(native(folder).constData(), 0755);

    ASSERT_EQ(::symlink(native(tree.path("run")).constData(), native(tree.path("alias")).constData()), 0);
    EXPECT_EQ(verifyHelperSocketPath(tree.path("alias/quorvane/helper.sock"), owner).error(),
              PeerIdentityError::socketPathUnsafe);
    EXPECT_EQ(verifyHelperSocketPath(tree.writeFile("run/quorvane/plain"), owner).error(),
              PeerIdentityError::socketPathUnsafe);
    EXPECT_EQ(verifyHelperSocketPath("relative/helper.sock", owner).error(),
              PeerIdentityError::socketPathUnsafe);
}

TEST(HomeTrashTest, NamesTheFreedesktopFoldersAndWritesInfoForTheUser) {
    // A trailing slash on the home folder makes no difference to the derived Trash folders.
    EXPECT_EQ(HomeTrash::filesFolder("/home/ana"), "/home/ana/.local/share/Trash/files");
    EXPECT_EQ(HomeTrash::infoFolder("/home/ana/"), "/home/ana/.local/share/Trash/info");
    // Spaces in the original path are percent-encoded in the Path line.
    EXPECT_EQ(HomeTrash::trashInfoText("/Library/Application Support/Quorvane/Quarantine/A B.vst3",
                                       QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))),
              "[Trash Info]\nPath=/Library/Application%20Support/Quorvane/Quarantine/A%20B.vst3\n"
              "DeletionDate=2026-03-04T05:06:07\n");

    TemporaryTree tree;
    const QString files = tree.makeDirectory("Trash/files");
    const QString info = tree.makeDirectory("Trash/info");
    const uid_t owner = ::geteuid();
    // The info file goes into the sibling info folder and is named after the item plus
    // ".trashinfo".
    EXPECT_TRUE(HomeTrash::writeTrashInfo(files, "A.vst3", "/x/A.vst3", owner));
    EXPECT_TRUE(QFile(info + "/A.vst3.trashinfo").exists());
    // Never through a link, never over an existing file.
    ASSERT_EQ(
        ::symlink(native(tree.path("target")).constData(), native(info + "/B.vst3.trashinfo").constData()),
        0);
    // A link already sitting at B's info name is not followed. The call still reports success, the
    // link's target is never created, and removal leaves the link itself in place.
    EXPECT_TRUE(HomeTrash::writeTrashInfo(files, "B.vst3", "/x/B.vst3", owner));
    EXPECT_FALSE(QFileInfo::exists(tree.path("target")));
    HomeTrash::removeTrashInfo(files, "B.vst3");
    EXPECT_TRUE(QFileInfo(info + "/B.vst3.trashinfo").isSymLink());
    HomeTrash::removeTrashInfo(files, "A.vst3");
    EXPECT_FALSE(QFile(info + "/A.vst3.trashinfo").exists());
    // An info folder that is not the user's, or a name too long for one, gets nothing, and that is no
    // failure to write: there is no place for a description.
    EXPECT_TRUE(HomeTrash::writeTrashInfo(files, "C.vst3", "/x/C.vst3", owner + 1));
    EXPECT_FALSE(QFile(info + "/C.vst3.trashinfo").exists());
    EXPECT_TRUE(HomeTrash::writeTrashInfo(files, QString(250, u'D') + ".vst3", "/x/D.vst3", owner));
}

TEST(HelperLogTest, PrefixesPrioritiesAndHashesPrivateValues) {
    // Lines start with a priority number in angle brackets: info 5, critical 3, debug 7. Newlines
    // inside the message become spaces, and the "default" category is left out.
    EXPECT_EQ(HelperLog::formatLine(QtInfoMsg, "com.orsolind.Quorvane.helper.service", "a\nb"),
              "<5>com.orsolind.Quorvane.helper.service: a b\n");
    EXPECT_EQ(HelperLog::formatLine(QtCriticalMsg, "default", "x"), "<3>x\n");
    EXPECT_EQ(HelperLog::formatLine(QtDebugMsg, "c", "x"), "<7>c: x\n");
    const QString hash = HelperLog::privateHash("0A1B2C3D-0000-0000-0000-000000000000");
    // The hash is 16 characters long, the same for the same input, and changes when one character
    // changes.
    EXPECT_EQ(hash.size(), 16);
    EXPECT_EQ(hash, HelperLog::privateHash("0A1B2C3D-0000-0000-0000-000000000000"));
    EXPECT_NE(hash, HelperLog::privateHash("0A1B2C3D-0000-0000-0000-000000000001"));
    EXPECT_EQ(QString(helperServiceLog().categoryName()), "com.orsolind.Quorvane.helper.service");
    EXPECT_EQ(QString(helperLifecycleLog().categoryName()), "com.orsolind.Quorvane.helper.lifecycle");
    EXPECT_EQ(QString(helperListenerLog().categoryName()), "com.orsolind.Quorvane.helper.listener");
}

TEST(TransactionLockFileTest, IsSeenHeldByOthersUntilReleased) {
    TemporaryTree tree;
    const QString path = tree.path("transaction.lock");
    // isHeld checks the lock from outside without taking it, so it reports the holder's state
    // before acquire, during the hold and after release.
    EXPECT_FALSE(TransactionLockFile::isHeld(path));
    auto lock = TransactionLockFile::acquire(path);
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(TransactionLockFile::isHeld(path));
    lock->release();
    EXPECT_FALSE(TransactionLockFile::isHeld(path));
    ASSERT_EQ(::symlink(native(path).constData(), native(tree.path("link.lock")).constData()), 0);
    // The lock is never taken through a link: acquiring via a symlink gives ELOOP.
    EXPECT_EQ(TransactionLockFile::acquire(tree.path("link.lock")).error().code, ELOOP);
}

} // namespace
} // namespace quorvane::testing
