/*
 * Takes and keeps the one-instance lock on the data folder, and tells the user when the program
 * cannot start. acquire creates the folder, opens the folder itself, takes a non-blocking
 * exclusive flock on it, and records its device and inode in a shared Folder record. It then also
 * tries the older builds' lock file. holdsDataFolder and every writer from guardedWriter check
 * that record through stillAtPath before each write, so a replaced folder stops all saving at
 * once. reportStartFailure always prints to stderr and shows startFailureBox only under a real GUI
 * platform.
 */
#include "App/InstanceLock.h"

#include "Persistence/StateFile.h"
#include "Persistence/StateFileLocations.h"
#include "Platform/SyscallError.h"
#include "Support/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

struct InstanceLock::Folder {
    QString path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    // Mutable and atomic so that the const stillAtPath can latch the loss from any thread that
    // calls a guarded writer.
    mutable std::atomic<bool> lost = false;

    // Once false, false for good: another instance may have written the folder meanwhile.
    bool stillAtPath() const {
        if (lost.load())
            return false;
        struct stat status {};
        // Compares identity rather than the path: if the folder was renamed away and a new one
        // made at the path, the path now gives another inode, and the check fails.
        const bool same = ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
                          status.st_dev == device && status.st_ino == inode;
        if (!same)
            lost.store(true);
        return same;
    }

    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    // Closing the last descriptor drops the flock, so the lock lasts exactly as long as the shared
    // Folder does.
    ~Folder() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::expected<InstanceLock, QString> InstanceLock::acquire(const QString& applicationSupport) {
    InstanceLock instance;
    const QString path = instanceLockFileURL(applicationSupport);
    // No path gives an unlocked instance: isLocked is false, and guardedWriter passes every write
    // through because its Folder is null.
    if (path.isEmpty())
        return instance;
    const QString folder = deletingLastPathComponent(path);
    if (!QDir().mkpath(folder))
        return std::unexpected(QStringLiteral("Quorvane cannot create its data folder %1.").arg(folder));
    const auto alreadyRunning = [&] {
        return std::unexpected(QStringLiteral("Quorvane is already running with the data folder %1. Use its "
                                              "window; only one can run on a data folder at a time.")
                                   .arg(folder));
    };
    const auto cannotLock = [&](const SyscallError& error) {
        return std::unexpected(
            QStringLiteral("Quorvane cannot lock its data folder %1: %2").arg(folder, error.description()));
    };

    auto held = std::make_shared<Folder>();
    held->path = folder;
    // O_CLOEXEC keeps child processes from inheriting the descriptor, and with it the lock.
    held->fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held->fd < 0)
        return cannotLock(SyscallError::fromErrno());
    int locked;
    do {
        // LOCK_NB makes it fail at once with EWOULDBLOCK while another process holds the lock, and
        // the loop retries only on EINTR.
        locked = ::flock(held->fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return errno == EWOULDBLOCK ? alreadyRunning() : cannotLock(SyscallError::fromErrno());
    struct stat status {};
    // Taken from the open descriptor, so this is the folder actually locked, whatever the path
    // names later.
    if (::fstat(held->fd, &status) != 0)
        return cannotLock(SyscallError::fromErrno());
    held->device = status.st_dev;
    held->inode = status.st_ino;
    instance.m_folder = std::move(held);

    // An earlier build running on the folder holds only the file. A file that cannot be created (a
    // read-only folder) is left: no build can write there.
    auto file = TransactionLockFile::tryAcquire(path);
    if (file)
        instance.m_earlierBuildsFile = std::move(*file);
    else if (file.error().code == EWOULDBLOCK)
        return alreadyRunning();
    return instance;
}

bool InstanceLock::holdsDataFolder() const {
    return m_folder && m_folder->stillAtPath();
}

StoreEnvironment::StateFileWriter InstanceLock::guardedWriter(StoreEnvironment::StateFileWriter write) const {
    // The lambda shares the Folder, so the lock stays held for as long as any writer copy exists,
    // even after the InstanceLock is gone.
    return [folder = m_folder,
            write = std::move(write)](const PersistedInventory& state, const QString& path,
                                      qint64 reservedBytes) -> std::expected<void, StateFileError> {
        if (folder && !folder->stillAtPath())
            return std::unexpected(StateFileError{
                StateFileFailure::fileNotWritten, path,
                QStringLiteral("The data folder was moved or replaced while Quorvane was running, so "
                               "another Quorvane may be using it now. Nothing more is saved; quit "
                               "Quorvane and start it again.")});
        // An empty writer falls back to writeStateFile with the standard size limit.
        return write ? write(state, path, reservedBytes)
                     : writeStateFile(state, path, maximumStateFileBytes, reservedBytes);
    };
}

void reportStartFailure(const QString& text) {
    // As the command line's own errors: "program: sentence".
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QString();
    std::fprintf(stderr, "%s\n",
                 qPrintable(program.isEmpty() ? text : program + QStringLiteral(": ") + text));
    const QString platform = QGuiApplication::platformName();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
        platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    startFailureBox(text)->exec();
}

std::unique_ptr<QMessageBox> startFailureBox(const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Quorvane"), text);
    // The sentence holds folder paths, so it is shown as plain text rather than parsed as markup.
    box->setTextFormat(Qt::PlainText);
    // A button of its own text: a standard one takes an icon from some desktops' styles.
    box->setDefaultButton(
        box->addButton(QCoreApplication::translate("StartFailure", "OK"), QMessageBox::AcceptRole));
    return box;
}

} // namespace quorvane
