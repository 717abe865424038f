#pragma once

#include <QString>

#include <optional>

namespace quorvane {

// The freedesktop.org home trash of a user. The application plans Trash moves against this folder
// and the helper validates them against it, so both sides must compute it the same way: from the
// home folder alone, ignoring XDG_DATA_HOME (the helper has no user environment).
QString homeTrashFilesFolder(const QString& homeDirectory);
QString homeTrashInfoFolder(const QString& homeDirectory);
// The home whose Trash files folder `filesFolder` is; none when it is not such a folder.
std::optional<QString> homeOfTrashFilesFolder(const QString& filesFolder);

} // namespace quorvane
