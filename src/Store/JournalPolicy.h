#pragma once

#include "Model/PluginList.h"
#include "Shared/PathPolicy.h"
#include "Shared/PrivilegedRequests.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvane {

// A journal read back from the state file is input like any other: before the store believes it, each
// item must be a move the helper would have carried out (its kind's roots, the quarantine folder of
// its operation, the Trash of the user the application runs as, within the transaction size limit).
// The checks hold on either side of the move. Each answers why the journal fails, or nothing.
// Whether each end of one item is a place the helper moves such a bundle from, or to.
struct AllowedEnds {
    bool source = false;
    bool destination = false;
};
AllowedEnds allowedEnds(const PrivilegedQuarantineItem& item, const PathPolicy& policy);
AllowedEnds allowedEnds(const PrivilegedRestoreItem& item, const PathPolicy& policy);
AllowedEnds allowedEnds(const PrivilegedTrashItem& item, const PathPolicy& policy,
                        const QString& trashFolder);
AllowedEnds allowedEnds(const PrivilegedTrashRestoreItem& item, const PathPolicy& policy,
                        const QString& trashFolder);

std::optional<QString> journalRefusal(const PrivilegedQuarantineRequest& journal, const PathPolicy& policy);
std::optional<QString> journalRefusal(const PrivilegedRestoreRequest& journal, const PathPolicy& policy);
std::optional<QString> journalRefusal(const PrivilegedTrashRequest& journal, const PathPolicy& policy,
                                      const QString& trashFolder);
std::optional<QString> journalRefusal(const PrivilegedTrashRestoreRequest& journal, const PathPolicy& policy,
                                      const QString& trashFolder);

// The first plug-in folder that a restore or a Trash recovery returns a bundle to and that is not a
// folder on disk, which journalRefusal refuses too; none when each is there.
std::optional<QString> missingPluginFolder(const PrivilegedRestoreRequest& journal);
std::optional<QString> missingPluginFolder(const PrivilegedTrashRestoreRequest& journal);

// Checked against the inventory too: a quarantine whose operation identifier another record already
// holds, or whose destination is already another record's bundle, a restore onto another record's
// bundle, and an item that a record would take only by folding case or Unicode form, could only leave
// two records owning one bundle, or one record naming a bundle it does not hold.
std::optional<QString> journalRecordRefusal(const PrivilegedQuarantineRequest& journal,
                                            const PluginList& plugins);
std::optional<QString> journalRecordRefusal(const PrivilegedRestoreRequest& journal,
                                            const PluginList& plugins);
std::optional<QString> journalRecordRefusal(const PrivilegedTrashRequest& journal, const PluginList& plugins);

} // namespace quorvane
