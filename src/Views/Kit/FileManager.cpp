/*
 * Routes the views' requests to reveal an item or open a folder through one process-wide
 * FileManager, which starts as a system implementation and can be replaced. The system
 * implementation asks the freedesktop file manager over D-Bus to select an item. When no file
 * manager answers, it opens the parent folder with the desktop's default handler. Any folder the
 * desktop refuses goes to the installed not-opened handler, possibly after the request has
 * returned. revealInFileManager and openParentFolder standardise the path before choosing which of
 * the two calls to make.
 */
#include "Views/Kit/FileManager.h"

#include "Support/Paths.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace quorvane {

namespace {

// A function-local static, so the handler exists on first use whatever the static initialisation
// order. It starts empty, and reportFolderNotOpened treats an empty handler as no handler.
std::function<void(const QString&)>& folderNotOpenedHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

// Hands the folder to the desktop's default handler; reports it when there is none.
void openWithDesktop(const QString& folder) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        reportFolderNotOpened(folder);
}

class SystemFileManager : public FileManager {
public:
    void selectItem(const QString& path) override {
        // The freedesktop file-manager interface selects the item; without a file manager that
        // answers it, the parent folder is opened instead.
        auto* process = new QProcess;
        const QString parent = deletingLastPathComponent(path);
        // The process deletes itself from whichever signal ends it: finished for a run that
        // exited, or errorOccurred for a failed start, since finished is not emitted then. A
        // non-zero exit code or an abnormal exit opens the parent folder instead.
        QObject::connect(process, &QProcess::finished, process,
                         [process, parent](int code, QProcess::ExitStatus status) {
                             if (code != 0 || status != QProcess::NormalExit)
                                 openWithDesktop(parent);
                             process->deleteLater();
                         });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, parent](QProcess::ProcessError error) {
                             // Other errors are left to the finished handler, so the parent is not
                             // opened twice and the process is not deleted here.
                             if (error == QProcess::FailedToStart) {
                                 openWithDesktop(parent);
                                 process->deleteLater();
                             }
                         });
        // ShowItems takes an array of URIs and a startup id, which is sent empty. The path goes as
        // a fully encoded file URL so that spaces and other characters survive inside the string
        // argument.
        process->start(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.FileManager1"), QStringLiteral("--type=method_call"),
             QStringLiteral("/org/freedesktop/FileManager1"),
             QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
             QStringLiteral("array:string:") + QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
             QStringLiteral("string:")});
    }

    void openFolder(const QString& path) override { openWithDesktop(path); }
};

std::unique_ptr<FileManager>& installed() {
    // Created on first use and only ever replaced by a non-null manager, so fileManager() never
    // dereferences null.
    static std::unique_ptr<FileManager> manager = std::make_unique<SystemFileManager>();
    return manager;
}

} // namespace

FileManager& fileManager() {
    return *installed();
}

void setFileManager(std::unique_ptr<FileManager> manager) {
    // A null argument installs a fresh system manager rather than leaving the slot empty.
    installed() = manager ? std::move(manager) : std::make_unique<SystemFileManager>();
}

void setFolderNotOpenedHandler(std::function<void(const QString& folder)> handler) {
    folderNotOpenedHandler() = std::move(handler);
}

void reportFolderNotOpened(const QString& folder) {
    // With no handler set, the report is dropped without any message.
    if (folderNotOpenedHandler())
        folderNotOpenedHandler()(folder);
}

OperationNotice folderNotOpenedNotice(const QString& folder) {
    return OperationNotice::make(
        QCoreApplication::translate("FileManager", "Folder Not Opened"),
        QCoreApplication::translate(
            "FileManager", "Quorvane could not open the folder %1. No file manager is available to show it.")
            .arg(folder),
        NoticeStyle::warning);
}

void revealInFileManager(const QString& path) {
    const QString standardized = standardizedPath(path);
    // An existing item is selected in its window. A missing one falls back to the folder
    // deletingLastPathComponent gives for it, so that folder is opened even when the item is gone.
    if (QFileInfo::exists(standardized))
        fileManager().selectItem(standardized);
    else
        fileManager().openFolder(deletingLastPathComponent(standardized));
}

void openParentFolder(const QString& path) {
    fileManager().openFolder(deletingLastPathComponent(standardizedPath(path)));
}

} // namespace quorvane
