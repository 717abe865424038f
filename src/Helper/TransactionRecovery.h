#pragma once

#include "Helper/HelperRequestPolicy.h"
#include "Helper/TransactionRecord.h"

#include <QStringList>

namespace quorvane {

// What the helper found at its start and did about it.
struct TransactionRecoveryReport {
    // waitingForItsUser: an interrupted Trash move or recovery of a Trash not the console user's, kept.
    enum class Found { nothing, unreadable, committed, finished, interrupted, waitingForItsUser };

    Found found = Found::nothing;
    // Interrupted only: the bundles back under their source names (those that never left count too),
    // and the places of those that could not go back, which stay where they are.
    int returned = 0;
    QStringList leftInPlace;
    // waitingForItsUser only: the Trash folder whose user it waits for.
    QString awaitedTrash;
    // Settled but kept: a bundle it names could not be placed yet, or where its bundles are could not
    // be written to disk. The next request looks at it again.
    bool kept = false;

    bool operator==(const TransactionRecoveryReport&) const = default;
};

// Settles the transaction a killed helper left in `record`, before anything else is served. A
// committed one is over: the Trash ledger, descriptions and emptied folders are brought in line
// with where its bundles are, and its record goes. So is one stopped after its last move, every bundle
// the very object it moved and at its destination: the application settles such a journal as done,
// so the bundles stay and the Trash ledger, descriptions and emptied folders follow them as after a
// reply. Any other is undone, last bundle first: each that is still the very object the transaction
// moved goes back to its source name from its destination or its staging name, never over anything;
// what cannot go back is logged and left where it is. A bundle is recognised by its recorded inode,
// owner and type on the file system its folder is on now, so a reboot that renumbered the device
// loses none. The Trash ledger and the `.trashinfo` files then follow where each bundle ended up (a
// description the Trash move wrote is kept as it is); a ledger record and its description go only once
// their bundle is verified at the transaction's other end, never for a Trash that cannot be opened or
// looked into (a locked or unmounted home). Emptied operation folders go, and the record is removed once
// every bundle it names is placed and the folders of its bundles and the descriptions written are
// synced; otherwise it is kept (`kept`) and looked at again before the next request. Every path of an
// entry must pass the path policy of a request of its kind (the Trash being the console user's), or
// the entry moves nothing and removes nothing and is logged, and the record's other entries are undone
// unless it had committed. An interrupted Trash move or recovery in the home Trash of a user who is
// not at the console (nobody may be) is logged and left as it is, record and all, until that user is
// there, as long as that Trash is one they may come back to (trashAwaitingItsUser); otherwise it is
// settled as it would be for them, and a bundle it had taken out of a Trash gone since goes on from
// the staging folder to its destination. A record that cannot be read is logged and kept, so that no
// transaction runs over it. An operation folder directly under the quarantine root that a bundle left
// and that has been removed meanwhile (as emptied) is made again for it.
//
// Then, whatever the record: a bundle left in the staging folder, by the record or by none, is logged
// and goes into the Trash its ledger record names (the console user's, or one whose user cannot come
// back to it), under that record's name or a fresh one beside it ("Synth (2).vst3"), its description
// and ledger record following it and on disk before it takes that name. One that cannot be placed now
// stays, named by its ledger record, which is never dropped; a bundle the record names stays named by
// the record too while a later try may place it. Last, the temporary files of unfinished record
// writes, an empty staging folder and empty operation folders go.
TransactionRecoveryReport recoverInterruptedTransaction(const TransactionRecord& record,
                                                        const HelperRequestPolicy& policy,
                                                        DiskSteps& steps = realDiskSteps());

// The Trash an interrupted Trash move or recovery waits in: the home Trash of a user not at the
// console, which is still there and still belongs to the account whose home holds it. None when the
// transaction can be settled now.
std::optional<QString> trashAwaitingItsUser(const RecordedTransaction& transaction,
                                            const HelperRequestPolicy& policy);

} // namespace quorvane
