/*
 * Keeps the helper's small private files in folders owned by the effective user that group and
 * others cannot write to. Each function opens the folder as a handle and works relative to it, so
 * a link on the path cannot redirect it. A write goes in two steps: preparePrivateFile writes the
 * whole content to "name.new", then installPrivateFile renames it over the name and syncs the
 * folder; writePrivateFile runs both in that order. Every disk step goes through DiskSteps so
 * tests can record or fail it. Identity fields are kept as decimal strings and parsed back here.
 */
#include "Helper/PrivateFile.h"

#include "Platform/DirectoryHandle.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// The QFile borrows the descriptor and does not close it, so the caller closes it. A short read
// gives none: with st_size 100, reading only 90 bytes fails, and readPrivateFile then reports
// EPERM.
std::optional<QByteArray> readAll(int fd, qint64 size) {
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    QByteArray data = file.read(size);
    return data.size() == size ? std::optional(std::move(data)) : std::nullopt;
}

// Prepare, install and removeUnfinishedPrivateFile all derive the temporary name here, so they
// always agree: "record" becomes "record.new".
QString temporaryName(const QString& name) {
    return name + QStringLiteral(".new");
}

// Only a string of decimal digits parses. A JSON number turns into an empty string here, so it
// reads as missing.
std::optional<quint64> unsignedOf(const QJsonValue& value) {
    bool ok = false;
    const quint64 number = value.toString().toULongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// A folder whose status cannot be read also fails with EPERM, the same as a foreign or group- or
// other-writable one.
[[nodiscard]] std::expected<DirectoryHandle, SyscallError> openOwnFolder(const QString& path) {
    auto folder = DirectoryHandle::open(path);
    if (!folder)
        return std::unexpected(folder.error());
    const auto status = folder->status();
    if (!status || status->st_uid != ::geteuid() || (status->st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(SyscallError{EPERM});
    return folder;
}

} // namespace

std::expected<std::optional<QByteArray>, SyscallError> readPrivateFile(const QString& folder,
                                                                       const QString& name, qint64 maxBytes) {
    using Result = std::expected<std::optional<QByteArray>, SyscallError>;
    const auto handle = DirectoryHandle::open(folder);
    if (!handle)
        return handle.error().code == ENOENT ? Result{std::nullopt} : std::unexpected(handle.error());
    // Without blocking: a FIFO planted under the name would hold the helper's start in open().
    const int fd =
        ::openat(handle->fd(), name.toUtf8().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Result{std::nullopt} : std::unexpected(SyscallError::fromErrno());
    struct stat status {};
    std::optional<QByteArray> data;
    // The checks use fstat on the descriptor that was opened, so the file that passes is the one
    // that is read. A failed check and a short read both end as EPERM.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        status.st_size <= maxBytes)
        data = readAll(fd, status.st_size);
    ::close(fd);
    if (!data)
        return std::unexpected(SyscallError{EPERM});
    return data;
}

std::expected<void, SyscallError> preparePrivateFile(const QString& folder, const QString& name,
                                                     const QByteArray& data, DiskSteps& steps) {
    const auto handle = openOwnFolder(folder);
    if (!handle)
        return std::unexpected(handle.error());
    // A temporary file a stopped write left is made anew: it may hold anything.
    const QString temporary = temporaryName(name);
    // Any stale temporary file is removed before the new one is created. If that removal fails,
    // nothing is written.
    if (auto removed = steps.removeFile(*handle, temporary); !removed)
        return std::unexpected(removed.error());
    if (auto created = steps.createFile(*handle, temporary, data); !created) {
        (void)steps.removeFile(*handle, temporary);
        return std::unexpected(created.error());
    }
    return {};
}

std::expected<void, SyscallError> installPrivateFile(const QString& folder, const QString& name,
                                                     DiskSteps& steps) {
    const auto handle = openOwnFolder(folder);
    if (!handle)
        return std::unexpected(handle.error());
    // If the rename fails, the name still holds the old file, and the leftover temporary is
    // cleared.
    if (auto renamed = steps.renameFile(*handle, temporaryName(name), name); !renamed) {
        (void)steps.removeFile(*handle, temporaryName(name));
        return std::unexpected(renamed.error());
    }
    // Only this sync makes the rename survive a power cut, so its failure is the whole call's
    // failure.
    return steps.syncFolder(*handle);
}

std::expected<void, SyscallError> writePrivateFile(const QString& folder, const QString& name,
                                                   const QByteArray& data, DiskSteps& steps) {
    if (auto prepared = preparePrivateFile(folder, name, data, steps); !prepared)
        return prepared;
    return installPrivateFile(folder, name, steps);
}

void removeUnfinishedPrivateFile(const QString& folder, const QString& name) {
    // Errors are ignored; a folder that is not ours is left untouched.
    if (const auto handle = openOwnFolder(folder))
        (void)::unlinkat(handle->fd(), temporaryName(name).toUtf8().constData(), 0);
}

std::expected<void, SyscallError> removePrivateFile(const QString& folder, const QString& name,
                                                    DiskSteps& steps) {
    const auto handle = openOwnFolder(folder);
    // A missing folder counts as the file already being gone.
    if (!handle)
        return handle.error().code == ENOENT ? std::expected<void, SyscallError>{}
                                             : std::unexpected(handle.error());
    return steps.removeFile(*handle, name);
}

void addIdentityFields(QJsonObject& object, const FileIdentity& identity, uid_t owner) {
    object.insert(QStringLiteral("device"), QString::number(quint64(identity.device)));
    object.insert(QStringLiteral("inode"), QString::number(quint64(identity.inode)));
    object.insert(QStringLiteral("owner"), QString::number(quint64(owner)));
}

std::optional<std::pair<FileIdentity, uid_t>> identityFields(const QJsonObject& object) {
    const auto device = unsignedOf(object.value(QStringLiteral("device")));
    const auto inode = unsignedOf(object.value(QStringLiteral("inode")));
    const auto owner = unsignedOf(object.value(QStringLiteral("owner")));
    if (!device || !inode || !owner)
        return std::nullopt;
    return std::pair(FileIdentity{dev_t(*device), ino_t(*inode)}, uid_t(*owner));
}

} // namespace quorvane
