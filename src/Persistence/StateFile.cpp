/*
 * Writes and reads the inventory state file. writeStateFile encodes the state and refuses it when
 * it passes the size limit or eats into the reserved room. Otherwise it writes a temporary copy
 * beside the target, syncs it, renames it over the file and then syncs the folder. readStateFile
 * reads a regular file up to the limit and decodes it. Each failure becomes a StateFileError whose
 * kind, path, reason and system error number description() turns into one sentence, and
 * removeStaleStateFileCopies clears leftover copies matched by the same name that copyPrefix
 * builds.
 */
#include "Persistence/StateFile.h"

#include "Platform/RegularFile.h"
#include "Support/JsonReader.h"
#include "Support/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// An error number of 0 gives an empty reason, which description() then leaves off.
QString systemReason(int error) {
    return error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

QString sizeText(qint64 bytes) {
    // Example: 268435456 bytes gives "256 MiB", while 1000 gives "1000 bytes".
    constexpr qint64 mebibyte = 1024 * 1024;
    return bytes % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(bytes / mebibyte)
                                 : QStringLiteral("%1 bytes").arg(bytes);
}

// The reader says EINVAL for anything but a regular file and EFBIG for one above the limit.
QString readReasonOf(const SyscallError& error, qint64 maximumBytes) {
    switch (error.code) {
    case EINVAL:
        return QStringLiteral("Not a regular file");
    case EFBIG:
        return QStringLiteral("Too large (Quorvane reads at most %1)").arg(sizeText(maximumBytes));
    default:
        return systemReason(error.code);
    }
}

// A failure with no system error number, so systemError stays 0.
std::unexpected<StateFileError> failure(StateFileFailure kind, const QString& path, const QString& reason) {
    return std::unexpected(StateFileError{kind, path, reason});
}

// A system call that failed with `error`; when it left none (0), `file`'s own text says why.
std::unexpected<StateFileError> systemFailure(StateFileFailure kind, const QString& path, int error,
                                              const QFileDevice* file = nullptr) {
    // With errno 0 and a file given, the file's own error text is used; otherwise the text comes
    // from strerror.
    const QString reason = error == 0 && file ? file->errorString() : systemReason(error);
    return std::unexpected(StateFileError{kind, path, reason, error});
}

// Makes the rename itself durable. Filesystems that cannot sync a folder say EINVAL; the file's
// own content is already on disk then, so that is no failure.
[[nodiscard]] std::expected<void, StateFileError> syncFolder(const QString& folder) {
    // O_DIRECTORY makes the open fail when the path is not a folder; O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return systemFailure(StateFileFailure::folderNotSynced, folder, errno);
    int error = 0;
    // errno is saved before close, which may change it.
    if (::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    ::close(fd);
    if (error != 0)
        return systemFailure(StateFileFailure::folderNotSynced, folder, error);
    return {};
}

// The temporary copy of a write is named so that no person would choose the name: only such names
// are ever removed from the data folder.
const QString copyInfix = QStringLiteral(".quorvane-write-");

QString copyPrefix(const QString& path) {
    // Example: "/data/state.json" gives ".state.json.quorvane-write-"; the leading dot hides the
    // copy in ordinary listings.
    return u'.' + lastPathComponent(path) + copyInfix;
}

[[nodiscard]] std::expected<void, StateFileError> writeFileAtomically(const QString& path,
                                                                      const QByteArray& data) {
    // An empty path gives noLocation; description() then uses neither the path nor the reason.
    if (path.isEmpty())
        return failure(StateFileFailure::noLocation, path, {});
    const QString folder = deletingLastPathComponent(path);
    // Cleared first, so a mkpath failure that sets no errno reports an empty reason rather than a
    // stale one.
    errno = 0;
    if (!QDir().mkpath(folder))
        return systemFailure(StateFileFailure::folderNotCreated, folder, errno);

    // Written beside the file and renamed over it: the file is replaced whole or not at all.
    QTemporaryFile file(folder + u'/' + copyPrefix(path) + QStringLiteral("XXXXXX"));
    // errno is read right after each failing call: the file's own error text is often "Unknown
    // error", and any later call may change errno.
    errno = 0;
    if (!file.open())
        return systemFailure(StateFileFailure::fileNotOpened, path, errno, &file);
    // The copy takes the old file's permissions, so the rename does not change who can read the
    // state.
    if (QFileInfo::exists(path))
        file.setPermissions(QFile::permissions(path));
    errno = 0;
    // A short write counts as a failure too. Every early return leaves auto-removal on, so the
    // temporary copy is deleted and the old file stays as it was.
    if (file.write(data) != data.size() || !file.flush())
        return systemFailure(StateFileFailure::fileNotWritten, path, errno, &file);
    // The data must be on disk before the rename; otherwise a crash just after it could leave the
    // file's name on incomplete content.
    if (::fsync(file.handle()) != 0)
        return systemFailure(StateFileFailure::fileNotSynced, path, errno);
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return systemFailure(StateFileFailure::fileNotCommitted, path, errno);
    // The rename succeeded and the copy is now the state file itself, so auto-removal is switched
    // off.
    file.setAutoRemove(false);
    // A failed folder sync is still reported, although the new file is already in place by then.
    return syncFolder(folder);
}

} // namespace

void removeStaleStateFileCopies(const QString& path) {
    if (path.isEmpty())
        return;
    const QString prefix = copyPrefix(path);
    const QDir folder(deletingLastPathComponent(path));
    for (const QString& name :
         folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        // Only the prefix followed by exactly six characters, the length of the XXXXXX pattern
        // QTemporaryFile fills in, is taken.
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        // Only a regular file of the user's own, never what a link names.
        const QByteArray entry = QFile::encodeName(folder.filePath(name));
        struct stat status {};
        // lstat does not follow links, so a link bearing the name is skipped, and so is a file
        // owned by another user; a failed unlink is ignored.
        if (::lstat(entry.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == ::geteuid())
            (void)::unlink(entry.constData());
    }
}

QString StateFileError::description() const {
    QString sentence;
    // noLocation, documentTooLarge and roomKept return whole sentences here; every other kind
    // picks a sentence and goes on below to have the path and the reason added.
    switch (failure) {
    case StateFileFailure::noLocation:
        return QStringLiteral(
            "The system reports no Application Support folder for the inventory state file.");
    case StateFileFailure::folderNotCreated:
        sentence = QStringLiteral("The folder %1 could not be created");
        break;
    case StateFileFailure::fileNotOpened:
        sentence = QStringLiteral("The inventory state file %1 could not be opened for writing");
        break;
    case StateFileFailure::fileNotWritten:
        sentence = QStringLiteral("The inventory state file %1 could not be written");
        break;
    case StateFileFailure::fileNotSynced:
        sentence = QStringLiteral("The inventory state file %1 could not be saved to disk");
        break;
    case StateFileFailure::fileNotCommitted:
        sentence = QStringLiteral("The inventory state file %1 could not be replaced");
        break;
    case StateFileFailure::folderNotSynced:
        sentence =
            QStringLiteral("The folder %1 could not be saved to disk after the inventory state file was "
                           "replaced");
        break;
    case StateFileFailure::fileNotRead:
        sentence = QStringLiteral("The inventory state file %1 could not be read");
        break;
    case StateFileFailure::documentNotDecoded:
        sentence = QStringLiteral("The inventory state file %1 is not a readable inventory record");
        break;
    case StateFileFailure::documentTooLarge:
        return QStringLiteral("The inventory state file %1 would grow beyond %2, the most Quorvane can read "
                              "back, so the change was not made.")
            .arg(path, reason);
    case StateFileFailure::roomKept:
        return QStringLiteral("The room left in the inventory state file %1 below %2, the most Quorvane can "
                              "read back, is kept for a transaction still to be recorded, so the change was "
                              "not made. It can be made once the transaction under way has finished.")
            .arg(path, reason);
    }
    sentence = sentence.arg(path);
    // Trailing full stops of the reason are dropped so that exactly one ends the sentence.
    // Example: the reason "Permission denied." gives "... could not be written: Permission
    // denied."
    QString detail = reason.trimmed();
    while (detail.endsWith(u'.'))
        detail.chop(1);
    if (!detail.isEmpty())
        sentence += QStringLiteral(": ") + detail;
    return sentence + u'.';
}

std::expected<void, StateFileError> writeStateFile(const PersistedInventory& state, const QString& path,
                                                   qint64 maximumBytes, qint64 reservedBytes) {
    const QByteArray data = encodePersistedInventory(state);
    // The full limit is checked first, so a state too large for any reader gets documentTooLarge
    // rather than roomKept.
    if (data.size() > maximumBytes)
        return failure(StateFileFailure::documentTooLarge, path, sizeText(maximumBytes));
    // A negative reservation counts as none. Example: with a limit of 256 MiB and 1 MiB reserved,
    // any document above 255 MiB is refused.
    if (data.size() > maximumBytes - std::max<qint64>(reservedBytes, 0))
        return failure(StateFileFailure::roomKept, path, sizeText(maximumBytes));
    return writeFileAtomically(path, data);
}

std::expected<PersistedInventory, StateFileError> readStateFile(const QString& path, qint64 maximumBytes) {
    if (path.isEmpty())
        return failure(StateFileFailure::noLocation, path, {});
    // readReasonOf turns this reader's error codes for a non-regular or oversized file into text.
    const auto data = readRegularFile(path, maximumBytes);
    if (!data)
        return failure(StateFileFailure::fileNotRead, path, readReasonOf(data.error(), maximumBytes));
    auto state = decodePersistedInventory(*data);
    // The decoder's own description becomes the reason.
    if (!state)
        return failure(StateFileFailure::documentNotDecoded, path, state.error().description());
    return std::move(*state);
}

} // namespace quorvane
