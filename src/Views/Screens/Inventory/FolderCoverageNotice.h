#pragma once

#include "Discovery/PluginScanner.h"
#include "Model/OperationNotice.h"

#include <QList>
#include <QUrl>

#include <optional>

namespace quorvane {

// What newly authorised folders add to a scan, which reads only the standard locations within
// them: a folder holding none of them would otherwise go unnoticed until a scan finds nothing.
// None when no folder was added.
std::optional<OperationNotice> folderCoverageNotice(const QList<QUrl>& added,
                                                    const PluginScanner::Environment& environment);

} // namespace quorvane
