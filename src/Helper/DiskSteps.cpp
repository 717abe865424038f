/*
 * Carries out each disk step as a system call on a name inside a folder held open by descriptor.
 * createFile writes the whole buffer and then data-syncs it; rename and remove act on names within
 * that same folder. The two sync steps reopen the folder as readable, because the held handle
 * cannot be synced. After a failed call, errno is captured before close can change it, and that
 * saved value is returned as the error.
 */
#include "Helper/DiskSteps.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvane {

namespace {

// Loops over short writes and retries EINTR. A return of 0 counts as failure, so the loop cannot
// spin forever. Empty data returns true without writing anything.
bool writeAll(int fd, const QByteArray& data) {
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.constData() + done, std::size_t(data.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// `sync` on the folder opened anew: the held handle is O_PATH, which cannot be synced.
std::expected<void, SyscallError> syncThrough(const DirectoryHandle& folder, int (*sync)(int)) {
    const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(SyscallError::fromErrno());
    const bool synced = sync(fd) == 0;
    // Captured before close, which may overwrite errno; the value is only used when the sync
    // failed.
    const SyscallError error = SyscallError::fromErrno();
    ::close(fd);
    if (!synced)
        return std::unexpected(error);
    return {};
}

} // namespace

std::expected<void, SyscallError> DiskSteps::createFile(const DirectoryHandle& folder, const QString& name,
                                                        const QByteArray& data) {
    // O_CREAT|O_EXCL fails on any existing name, including a dangling link, so no file is ever
    // replaced and no link is ever followed.
    const int fd = ::openat(folder.fd(), name.toUtf8().constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(SyscallError::fromErrno());
    // A new file's data and size: fdatasync takes both along, the time stamps need not go.
    const bool written = writeAll(fd, data) && ::fdatasync(fd) == 0;
    const SyscallError error = SyscallError::fromErrno();
    ::close(fd);
    if (!written)
        return std::unexpected(error);
    return {};
}

std::expected<void, SyscallError> DiskSteps::renameFile(const DirectoryHandle& folder, const QString& from,
                                                        const QString& to) {
    // Both names resolve against the same descriptor, so the rename cannot leave the folder, and
    // an existing `to` is replaced in one step.
    if (::renameat(folder.fd(), from.toUtf8().constData(), folder.fd(), to.toUtf8().constData()) != 0)
        return std::unexpected(SyscallError::fromErrno());
    return {};
}

std::expected<void, SyscallError> DiskSteps::removeFile(const DirectoryHandle& folder, const QString& name) {
    // Flag 0 removes only non-folders. ENOENT counts as success, so repeating a removal, for
    // example after an interrupted run, gives the same result.
    if (::unlinkat(folder.fd(), name.toUtf8().constData(), 0) != 0 && errno != ENOENT)
        return std::unexpected(SyscallError::fromErrno());
    return {};
}

std::expected<void, SyscallError> DiskSteps::syncFolder(const DirectoryHandle& folder) {
    return syncThrough(folder, ::fsync);
}

std::expected<void, SyscallError> DiskSteps::syncFileSystem(const DirectoryHandle& folder) {
    return syncThrough(folder, ::syncfs);
}

// A function-local static, built once on the first call and shared by every caller.
DiskSteps& realDiskSteps() {
    static DiskSteps steps;
    return steps;
}

} // namespace quorvane
