#pragma once

#include "Helper/DiskSteps.h"
#include "Platform/DirectoryHandle.h"

#include <QString>

#include <expected>
#include <optional>
#include <vector>

namespace quorvane {

enum class TransactionKind { quarantine, restore, trash, trashRestore };

// One bundle of a recorded transaction: where it comes from and goes to, the name it passes under
// in the staging folder (the two Trash kinds) and which object it is. How far it has come is not
// recorded: the object is looked for by its identity in those places.
struct TransactionRecordEntry {
    QString source;
    QString destination;
    // Empty for the kinds that move straight to the destination.
    QString stagingName;
    FileIdentity identity;
    uid_t owner = 0;

    bool operator==(const TransactionRecordEntry&) const = default;
};

struct RecordedTransaction {
    TransactionKind kind = TransactionKind::quarantine;
    QString transactionID;
    // Every move done and verified; the reply may have reached the application.
    bool committed = false;
    std::vector<TransactionRecordEntry> entries;

    bool operator==(const RecordedTransaction&) const = default;
};

// The helper's record of the transaction it runs, kept beside the Trash ledger, root's alone, so
// that a helper killed in the middle of one can undo it at its next start. Per transaction it is
// written whole twice, each time to a new file, synced and renamed into place: the intent before the
// first move, and the same with its commit mark once the moves are on disk. Whenever the power goes,
// its name holds a whole record or none.
class TransactionRecord {
public:
    // `folder` is the helper's own folder beside the quarantine root (the Trash ledger's).
    explicit TransactionRecord(const QString& folder);

    QString path() const;
    // What a record that cannot be read means, for the log and for every refusal it causes: which file,
    // why, and what an administrator does about it.
    QString unreadableText(const SyscallError& error) const;
    // Likewise for an interrupted Trash move or recovery kept until the user of `trashFolder`, not at
    // the console, is there.
    QString waitingText(const QString& trashFolder) const;

    // None when no transaction is recorded. A record that is not ours or does not parse fails.
    [[nodiscard]] std::expected<std::optional<RecordedTransaction>, SyscallError> read() const;
    [[nodiscard]] std::expected<void, SyscallError> write(const RecordedTransaction& transaction,
                                                          DiskSteps& steps = realDiskSteps()) const;
    // write in two halves: the new record made whole and synced aside, then put in place.
    [[nodiscard]] std::expected<void, SyscallError> prepare(const RecordedTransaction& transaction,
                                                            DiskSteps& steps) const;
    [[nodiscard]] std::expected<void, SyscallError> install(DiskSteps& steps) const;
    // Under the rule of the helper's records (TrashLedger.h). Unsynced: a record that comes back after a
    // power loss is one of a transaction that had ended, and the next start finds its bundles where the
    // disk has them again.
    [[nodiscard]] std::expected<void, SyscallError> remove(DiskSteps& steps = realDiskSteps()) const;

private:
    QString m_folder;
};

QString transactionKindText(TransactionKind kind);

} // namespace quorvane
