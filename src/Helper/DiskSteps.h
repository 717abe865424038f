#pragma once

#include "Platform/DirectoryHandle.h"
#include "Platform/SyscallError.h"

#include <QByteArray>
#include <QString>

#include <expected>

namespace quorvane {

// The calls that decide what a power cut leaves of the helper's work: its records' files made and
// renamed into place, and the syncs of files and folders. The helper makes them through this object,
// so that tests can record their order and the benchmark count the syncs; this one makes the system
// calls. Every name is an entry of the held folder, never a path.
class DiskSteps {
public:
    virtual ~DiskSteps() = default;

    // A new file (mode 0600; never over anything, never through a link) holding `data`, synced.
    [[nodiscard]] virtual std::expected<void, SyscallError>
    createFile(const DirectoryHandle& folder, const QString& name, const QByteArray& data);
    // Renames `from` over `to`, in the same folder.
    [[nodiscard]] virtual std::expected<void, SyscallError>
    renameFile(const DirectoryHandle& folder, const QString& from, const QString& to);
    // A name that is not there is no failure.
    [[nodiscard]] virtual std::expected<void, SyscallError> removeFile(const DirectoryHandle& folder,
                                                                       const QString& name);
    // What was renamed, made or removed in the folder survives a power cut once this returns.
    [[nodiscard]] virtual std::expected<void, SyscallError> syncFolder(const DirectoryHandle& folder);
    // Everything written on the folder's file system, files' contents with their names, survives a
    // power cut once this returns: one call however many files were written.
    [[nodiscard]] virtual std::expected<void, SyscallError> syncFileSystem(const DirectoryHandle& folder);
};

// The system calls themselves, for whoever has no steps of their own to give.
DiskSteps& realDiskSteps();

} // namespace quorvane
