#pragma once

#include "Model/TrashedBundleRecord.h"

#include <QSet>
#include <QUuid>

#include <vector>

namespace quorvane {

// Whether a Trash record's own bundle is still in the Trash, as the disk shows it now.

// The records whose Trash name a later record took: what lies under that name is the later one's.
QSet<QUuid> trashNamesTakenLater(const std::vector<TrashedBundleRecord>& records);
// Not reconciled, and something is under its Trash name, which no later record took.
bool holdsItsTrashCopy(const TrashedBundleRecord& record, const QSet<QUuid>& takenLater);

} // namespace quorvane
