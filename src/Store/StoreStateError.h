#pragma once

#include "Persistence/InventoryStateMigration.h"
#include "Persistence/StateFile.h"

#include <QString>

#include <variant>

namespace quorvane {

// The state file may not be written: it could not be read at start-up and is kept as it is, or its
// folder is on a read-only file system.
struct StateWritesBlocked {
    bool readOnlyFolder = false;
    bool operator==(const StateWritesBlocked&) const = default;
};

// Why the store could not load or save its state.
struct StoreStateError {
    std::variant<StateFileError, InventoryStateMigration::MigrationError, StateWritesBlocked> cause;

    // The sentence kept in lastStorageError and shown in the notices.
    QString description() const;
    // The state was refused as larger than the reader accepts, or as taking the room kept for a
    // transaction still to be recorded; nothing was written.
    bool isTooLarge() const;
    // The read limit such a refusal names ("256 MiB"); empty for any other failure.
    QString sizeLimit() const;
    // What a failed write calls for: trying again helps once space is freed or the data folder may be
    // written again, never for a state too large to read back (or for the room a transaction keeps).
    enum class Remedy { freeSpaceOrCheckFolder, allowWriting, none };
    Remedy remedy() const;
    bool operator==(const StoreStateError&) const = default;
};

} // namespace quorvane
