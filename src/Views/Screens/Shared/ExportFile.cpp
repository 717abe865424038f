/*
 * Writes export bytes through QSaveFile, so a file already at the path is replaced only when the
 * commit succeeds. exportToFile builds the bytes, writes them and turns the result into an
 * ExportOutcome whose error message names the file.
 */
#include "Views/Screens/Shared/ExportFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

namespace quorvane {

std::expected<void, QString> writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    // A short write also counts as failure. The message is read before cancelWriting, which
    // discards the temporary file so the earlier file stays as it was.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return std::unexpected(error);
    }
    if (!file.commit())
        return std::unexpected(file.errorString());
    return {};
}

ExportOutcome exportToFile(const QString& path, const std::function<QByteArray()>& contents) {
    const auto written = writeAtomically(path, contents());
    // The system's description alone ("Permission denied") does not say which file it was about.
    if (!written) {
        // Native separators make the message show the path in the platform's own form. An empty
        // system description gives the shorter sentence, with no colon and no tail.
        const QString file = QDir::toNativeSeparators(path);
        return {ExportOutcome::Kind::failed, path,
                written.error().isEmpty()
                    ? QCoreApplication::translate("AtomicExport", "“%1” could not be written.").arg(file)
                    : QCoreApplication::translate("AtomicExport", "“%1” could not be written: %2")
                          .arg(file, written.error())};
    }
    return {ExportOutcome::Kind::written, path, {}};
}

} // namespace quorvane
