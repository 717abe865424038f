#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>

namespace quorvane {

// How an export ended: the user cancelled the panel (nothing written), the file is in place at
// `path`, or the write failed with the system's description in `error` (any earlier file at the
// chosen place is unchanged), naming the file.
struct ExportOutcome {
    enum class Kind { cancelled, written, failed };
    Kind kind = Kind::cancelled;
    QString path;
    QString error;

    bool operator==(const ExportOutcome&) const = default;
};

// Writes `bytes` to `path` at once or not at all, replacing a file that is there.
[[nodiscard]] std::expected<void, QString> writeAtomically(const QString& path, const QByteArray& bytes);

// Builds the contents and writes them atomically to `path`, which the user chose.
ExportOutcome exportToFile(const QString& path, const std::function<QByteArray()>& contents);

} // namespace quorvane
