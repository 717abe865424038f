/*
 * Opens a directory by walking an absolute path from the root one component at a time, each step
 * relative to the descriptor of the step before and never through a symbolic link. A
 * DirectoryHandle owns one O_PATH descriptor. It can only be moved, and it closes the descriptor
 * when destroyed or move-assigned over. Its queries and changes each take a single plain name and
 * reach that entry through the *at system calls relative to the held descriptor, not through a
 * path string. renameNoReplace moves an entry between two such handles.
 */
#include "Platform/DirectoryHandle.h"

#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quorvane {

namespace {

QByteArray nativeName(const QString& name) {
    return name.toUtf8();
}

// Rejecting empty names, ".", "..", any slash and NUL means every *at call below reaches exactly
// one entry of the held directory, never one above or below it.
bool isPlainComponent(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// O_PATH with O_NOFOLLOW reports a link as "not a directory"; say what it is.
int openDirectoryAt(int parent, const QString& name) {
    const QByteArray native = nativeName(name);
    const int fd = ::openat(parent, native.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno is set again in both branches because the fstatat probe may overwrite the ENOTDIR from
    // openat; the lstat-style probe tells a link (ELOOP) from any other non-directory.
    if (fd < 0 && errno == ENOTDIR) {
        struct stat status {};
        if (::fstatat(parent, native.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode))
            errno = ELOOP;
        else
            errno = ENOTDIR;
    }
    return fd;
}

} // namespace

// The source is left holding -1, so its destructor closes nothing.
DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    // Without the self-check, a self-move would close the descriptor and then keep it.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

DirectoryHandle::~DirectoryHandle() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::expected<DirectoryHandle, SyscallError> DirectoryHandle::open(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return std::unexpected(SyscallError{EINVAL});
    // The walk starts from a handle on the root itself, so no component is ever resolved by the
    // kernel from a path string.
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(SyscallError::fromErrno());
    // Empty parts are dropped, so "/a//b/" walks "a" then "b", and "/" alone yields a handle on
    // the root.
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& component : components) {
        if (!isPlainComponent(component)) {
            ::close(fd);
            return std::unexpected(SyscallError{EINVAL});
        }
        const int child = openDirectoryAt(fd, component);
        // errno is saved before close, which may change it.
        const int error = errno;
        ::close(fd);
        if (child < 0)
            return std::unexpected(SyscallError{error});
        fd = child;
    }
    return DirectoryHandle(fd, path);
}

std::expected<struct stat, SyscallError> DirectoryHandle::status() const {
    struct stat result {};
    if (::fstat(m_fd, &result) != 0)
        return std::unexpected(SyscallError::fromErrno());
    return result;
}

std::expected<struct stat, SyscallError> DirectoryHandle::entryStatus(const QString& name) const {
    if (!isPlainComponent(name))
        return std::unexpected(SyscallError{EINVAL});
    struct stat result {};
    if (::fstatat(m_fd, nativeName(name).constData(), &result, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(SyscallError::fromErrno());
    return result;
}

std::expected<DirectoryHandle, SyscallError> DirectoryHandle::openChild(const QString& name) const {
    if (!isPlainComponent(name))
        return std::unexpected(SyscallError{EINVAL});
    const int child = openDirectoryAt(m_fd, name);
    if (child < 0)
        return std::unexpected(SyscallError::fromErrno());
    // Avoids a doubled slash under the root: "/" with "x" gives "/x", while "/a" with "x" gives
    // "/a/x".
    QString childPath = m_path;
    if (!childPath.endsWith(QLatin1Char('/')))
        childPath.append(QLatin1Char('/'));
    return DirectoryHandle(child, childPath + name);
}

std::expected<void, SyscallError> DirectoryHandle::makeChildDirectory(const QString& name,
                                                                      mode_t mode) const {
    if (!isPlainComponent(name))
        return std::unexpected(SyscallError{EINVAL});
    if (::mkdirat(m_fd, nativeName(name).constData(), mode) == 0)
        return {};
    const SyscallError error = SyscallError::fromErrno();
    // An existing link to a directory is not S_ISDIR under the non-following entryStatus, so it
    // returns the original EEXIST.
    if (error.code == EEXIST) {
        const auto existing = entryStatus(name);
        if (existing && S_ISDIR(existing->st_mode))
            return {};
    }
    return std::unexpected(error);
}

std::expected<void, SyscallError> DirectoryHandle::removeEmptyChildDirectory(const QString& name) const {
    if (!isPlainComponent(name))
        return std::unexpected(SyscallError{EINVAL});
    if (::unlinkat(m_fd, nativeName(name).constData(), AT_REMOVEDIR) != 0)
        return std::unexpected(SyscallError::fromErrno());
    return {};
}

bool DirectoryHandle::holdsRecordedFolder(const QString& name, const FileIdentity& identity,
                                          uid_t owner) const {
    // The folder's device is read now, so the entry is compared with the file system the folder is
    // on at this moment.
    const auto folder = status();
    const auto entry = entryStatus(name);
    return folder && entry && isRecordedFolder(*entry, *folder, identity, owner);
}

bool isRecordedFolder(const struct stat& status, const struct stat& folderStatus,
                      const FileIdentity& identity, uid_t owner) {
    return S_ISDIR(status.st_mode) && status.st_ino == identity.inode && status.st_uid == owner &&
           status.st_dev == folderStatus.st_dev;
}

std::expected<void, SyscallError> renameNoReplace(const DirectoryHandle& fromFolder, const QString& fromName,
                                                  const DirectoryHandle& toFolder, const QString& toName) {
    if (!isPlainComponent(fromName) || !isPlainComponent(toName))
        return std::unexpected(SyscallError{EINVAL});
    // With RENAME_NOREPLACE an existing target makes the call fail rather than be overwritten.
    if (::renameat2(fromFolder.fd(), nativeName(fromName).constData(), toFolder.fd(),
                    nativeName(toName).constData(), RENAME_NOREPLACE) != 0)
        return std::unexpected(SyscallError::fromErrno());
    return {};
}

} // namespace quorvane
