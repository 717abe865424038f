/*
 * Both Trash folders are the home with a fixed relative path appended, then standardised.
 * homeOfTrashFilesFolder reverses this.
 */
#include "Shared/HomeTrashLocation.h"

#include "Support/Paths.h"

namespace quorvane {

QString homeTrashFilesFolder(const QString& homeDirectory) {
    return standardizedPath(
        appendingPathComponent(homeDirectory, QStringLiteral(".local/share/Trash/files")));
}

QString homeTrashInfoFolder(const QString& homeDirectory) {
    return standardizedPath(appendingPathComponent(homeDirectory, QStringLiteral(".local/share/Trash/info")));
}

std::optional<QString> homeOfTrashFilesFolder(const QString& filesFolder) {
    // <home>/.local/share/Trash/files
    QString home = filesFolder;
    // For "/home/u/.local/share/Trash/files", four removals give "/home/u". The result is returned
    // only if rebuilding from it yields the input exactly.
    for (int level = 0; level < 4; ++level)
        home = deletingLastPathComponent(home);
    return homeTrashFilesFolder(home) == filesFolder ? std::optional(home) : std::nullopt;
}

} // namespace quorvane
