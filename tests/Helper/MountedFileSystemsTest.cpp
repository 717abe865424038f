// The helper on file systems as real machines have them: one mounted again under another device number
// after a reboot, one that is full, one mounted at a bundle's name. Each runs in a child process with a
// mount namespace of its own, so that its mounts go with it; a machine that allows no mounts (not root,
// a container without the capability, no loop devices) skips them.

#include "Helper/HelperRequestPolicy.h"
#include "Helper/PrivilegedTransactions.h"
#include "Helper/TransactionRecord.h"
#include "Helper/TransactionRecovery.h"
#include "HelperTestSupport.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane::testing {
namespace {

// The child's exit status for "this machine cannot do that".
constexpr int cannotMount = 77;

[[noreturn]] void cannot(const char* what) {
    std::fprintf(stderr, "cannot %s here: %s\n", what, std::strerror(errno));
    ::_exit(cannotMount);
}

// Runs `body` in a child process in a private mount namespace; its failures are the test's.
void inOwnMountNamespace(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            cannot("make a mount namespace");
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cannotMount)
        GTEST_SKIP() << "this machine allows the tests no mounts";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A free loop device attached to `image`, cleared once its last user is gone; its open descriptor.
int attachLoop(const QByteArray& image) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int number = control >= 0 ? ::ioctl(control, LOOP_CTL_GET_FREE) : -1;
    if (control >= 0)
        ::close(control);
    if (number < 0)
        cannot("find a free loop device");
    const QByteArray device = "/dev/loop" + QByteArray::number(number);
    (void)::mknod(device.constData(), S_IFBLK | 0600, ::makedev(7, number));
    const int loop = ::open(device.constData(), O_RDWR | O_CLOEXEC);
    const int file = ::open(image.constData(), O_RDWR | O_CLOEXEC);
    loop_info64 info{};
    info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (loop < 0 || file < 0 || ::ioctl(loop, LOOP_SET_FD, file) != 0 ||
        ::ioctl(loop, LOOP_SET_STATUS64, &info) != 0)
        cannot("attach a loop device");
    ::close(file);
    return loop;
}

// Mounts the ext4 file system on the attached loop device `loop` at `folder`, and lets the loop
// device go but for the mount.
void mountLoop(int loop, const QByteArray& folder) {
    const QByteArray device = "/proc/self/fd/" + QByteArray::number(loop);
    char target[64] = {};
    if (::readlink(device.constData(), target, sizeof target - 1) < 0 ||
        ::mount(target, folder.constData(), "ext4", 0, nullptr) != 0)
        cannot("mount an ext4 file system");
    ::close(loop);
}

// Unmounts what is mounted at a folder when it goes, before the folder itself is removed.
struct MountAt {
    QByteArray folder;
    ~MountAt() { ::umount2(folder.constData(), MNT_DETACH); }
};

// The temporary folders of the process on the file system mounted at a folder.
struct TemporaryFoldersOn : MountAt {
    explicit TemporaryFoldersOn(const QByteArray& mounted) : MountAt{mounted} {
        ::setenv("TMPDIR", mounted.constData(), 1);
    }
};

// A temporary machine on the file system mounted at `mounted`.
struct MachineOn {
    explicit MachineOn(const QByteArray& mounted) : temporary(mounted) {
        QDir().mkpath(tree.policy.quarantineRoot());
    }

    TemporaryFoldersOn temporary;
    HelperTree tree;
    HelperRequestPolicy policy{tree.policy, tree.consoleUsers};
    TransactionRecord record{tree.ledger.folder()};
};

dev_t deviceOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    return status.st_dev;
}

FileIdentity identityAt(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return identityOf(status);
}

// A reboot that mounts the file system again under another device number (as btrfs subvolumes,
// device-mapper volumes and NVMe partitions may be): a transaction cut short before it is undone, and
// a bundle the helper put in the Trash before it is recovered.
TEST(MountedFileSystemsTest, ARenumberedFileSystemLosesNoBundle) {
    inOwnMountNamespace([] {
        QTemporaryDir scratch;
        const QByteArray image = QFile::encodeName(scratch.filePath("disk.img"));
        const QByteArray mounted = QFile::encodeName(scratch.filePath("mounted"));
        ASSERT_TRUE(QDir().mkpath(scratch.filePath("mounted")));
        if (QFile file(QString::fromUtf8(image)); !file.open(QIODevice::WriteOnly) || !file.resize(64 << 20))
            cannot("make a disk image");
        if (std::system(("mkfs.ext4 -q -F " + image + " >/dev/null 2>&1").constData()) != 0)
            cannot("make an ext4 file system (mkfs.ext4)");
        mountLoop(attachLoop(image), mounted);
        MachineOn machine(mounted);
        const HelperTree& tree = machine.tree;
        // A bundle put in the Trash.
        const QString operation = upperUuid();
        const QString held = tree.makeBundle(tree.quarantined(operation, "Held.vst3"));
        ASSERT_TRUE(
            performTrashTransaction(upperUuid(), {{held, tree.trashed("Held.vst3")}}, tree.ledger).succeeded);
        // A quarantine stopped after its first bundle.
        const QString quarantine = upperUuid();
        std::vector<TransactionRecordEntry> entries;
        for (const QString& name : {QStringLiteral("Moved.vst3"), QStringLiteral("Never.vst3")}) {
            const QString source = tree.makeBundle(tree.vst3(name));
            const auto identity = identityAt(source);
            entries.push_back({source, tree.quarantined(quarantine, name), {}, identity, ::geteuid()});
        }
        ASSERT_TRUE(QDir().mkpath(deletingLastPathComponent(entries[0].destination)));
        ASSERT_TRUE(QDir().rename(entries[0].source, entries[0].destination));
        ASSERT_TRUE(machine.record.write({TransactionKind::quarantine, upperUuid(), false, entries}));

        const dev_t before = deviceOf(tree.tree.path());
        // The image on a second loop device taken before the first is let go, so that its number differs.
        const int next = attachLoop(image);
        ASSERT_EQ(::umount(mounted.constData()), 0);
        mountLoop(next, mounted);
        ASSERT_NE(deviceOf(tree.tree.path()), before);

        const auto report = recoverInterruptedTransaction(machine.record, machine.policy);
        EXPECT_EQ(report.found, TransactionRecoveryReport::Found::interrupted);
        EXPECT_EQ(report.returned, 2);
        for (const TransactionRecordEntry& entry : entries)
            EXPECT_EQ(identityAt(entry.source).inode, entry.identity.inode);

        const PrivilegedTrashRestoreRequest recovery{
            upperUuid(),
            {{tree.trashed("Held.vst3"), tree.vst3("Held.vst3"), upperUuid(), "Held.vst3", "VST3"}}};
        const auto validated = machine.policy.validateTrashRestoreRequest(recovery);
        ASSERT_TRUE(validated) << description(validated.error()).toStdString();
        const auto recovered =
            performTrashRestoreTransaction(recovery.transactionID, *validated, tree.ledger);
        EXPECT_TRUE(recovered.succeeded) << recovered.message.toStdString();
        EXPECT_TRUE(isDirectory(tree.vst3("Held.vst3")));
    });
}

// Another file system mounted at a bundle's name, its root the very inode and owner the ledger records,
// is not that bundle.
TEST(MountedFileSystemsTest, AFileSystemMountedAtABundlesNameIsNotTheBundle) {
    inOwnMountNamespace([] {
        HelperTree tree;
        const QString trashed = tree.makeBundle(tree.trashed("Synth.vst3"));
        if (::mount("tmpfs", QFile::encodeName(trashed).constData(), "tmpfs", 0, "mode=0755") != 0)
            cannot("mount a tmpfs");
        const MountAt unmount{QFile::encodeName(trashed)};
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(trashed).constData(), &status), 0);
        QDir().mkpath(tree.ledger.folder());
        ASSERT_TRUE(tree.ledger.add({{trashed, identityOf(status), status.st_uid}}));
        const PrivilegedTrashRestoreRequest recovery{
            upperUuid(), {{trashed, tree.vst3("Synth.vst3"), upperUuid(), "Synth.vst3", "VST3"}}};
        EXPECT_EQ(
            HelperRequestPolicy(tree.policy, tree.consoleUsers).validateTrashRestoreRequest(recovery).error(),
            HelperRequestPolicyError::invalidTrashRestoreSource);
    });
}

// Fills the file system of `folder` with a file there; the disk has room again once it is removed.
QString fillDisk(const QString& folder) {
    QFile filler(folder + QStringLiteral("/filler"));
    EXPECT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    return filler.fileName();
}

// On a full disk a bundle cannot get its Trash description. One the start-up puts in the Trash stays in
// the staging folder with its record, and once there is room again it is placed, described; a Trash
// move is rolled back rather than leave a bundle in the Trash undescribed.
TEST(MountedFileSystemsTest, ABundleWhoseDescriptionCannotBeWrittenIsNotPlacedWithoutIt) {
    inOwnMountNamespace([] {
        QTemporaryDir scratch;
        const QByteArray disk = QFile::encodeName(scratch.path());
        if (::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=4m,mode=0755") != 0)
            cannot("mount a tmpfs");
        MachineOn machine(disk);
        const HelperTree& tree = machine.tree;
        // A Trash move stopped between its two renames, something at its quarantine name since: the
        // bundle goes on into the Trash.
        const QString operation = upperUuid();
        const QString source = tree.quarantined(operation, "Synth.vst3");
        const QString trashPath = tree.trashed("Synth.vst3");
        const QString staged = tree.makeBundle(tree.ledger.stagingFolder() + u'/' + upperUuid());
        const auto identity = identityAt(staged);
        ASSERT_TRUE(tree.ledger.add({{trashPath, identity, ::geteuid()}}));
        ASSERT_TRUE(
            machine.record.write({TransactionKind::trash,
                                  upperUuid(),
                                  false,
                                  {{source, trashPath, lastPathComponent(staged), identity, ::geteuid()}}}));
        tree.makeBundle(source);
        const QString filler = fillDisk(scratch.path());

        EXPECT_TRUE(recoverInterruptedTransaction(machine.record, machine.policy).kept);
        EXPECT_TRUE(isDirectory(staged));
        EXPECT_TRUE(existsNoFollow(machine.record.path()));

        ASSERT_TRUE(QFile::remove(filler));
        EXPECT_FALSE(recoverInterruptedTransaction(machine.record, machine.policy).kept);
        EXPECT_EQ(identityAt(trashPath), identity);
        EXPECT_FALSE(existsNoFollow(machine.record.path()));
        QFile description(HomeTrash::infoFolder(tree.home) + "/Synth.vst3.trashinfo");
        ASSERT_TRUE(description.open(QIODevice::ReadOnly));
        EXPECT_TRUE(description.readAll().contains(QUrl::toPercentEncoding(source, "/")));

        // The disk fills as a Trash move's bundle is on its way.
        const QString held = tree.makeBundle(tree.quarantined(upperUuid(), "Held.vst3"));
        const auto infoBefore = QDir(HomeTrash::infoFolder(tree.home)).entryList(QDir::Files | QDir::Hidden);
        ScriptedMoveOperation filling;
        filling.react = [&](const MoveStep& step, MoveOperation& real) {
            auto moved = real.move(step);
            if (step.direction == MoveStep::Direction::forward)
                (void)fillDisk(scratch.path());
            return moved;
        };
        const auto result =
            performTrashTransaction(upperUuid(), {{held, tree.trashed("Held.vst3")}}, tree.ledger, &filling);
        EXPECT_EQ(result.message.toStdString(),
                  (transactionTexts(TransactionKind::trash).cleanFailureOpening +
                   transactionErrorText(TransactionKind::trash, TransactionErrorCase::moveFailed, "Held.vst3",
                                        SyscallError{ENOSPC}.description()))
                      .toStdString());
        EXPECT_TRUE(isDirectory(held));
        EXPECT_FALSE(existsNoFollow(tree.trashed("Held.vst3")));
        EXPECT_EQ(QDir(HomeTrash::infoFolder(tree.home)).entryList(QDir::Files | QDir::Hidden), infoBefore);
    });
}

} // namespace
} // namespace quorvane::testing
