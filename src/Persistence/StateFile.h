#pragma once

#include "Persistence/PersistedInventory.h"

#include <QString>

#include <expected>

namespace quorvane {

enum class StateFileFailure {
    noLocation,
    folderNotCreated,
    fileNotOpened,
    fileNotWritten,
    fileNotSynced,
    fileNotCommitted,
    folderNotSynced,
    fileNotRead,
    documentNotDecoded,
    // The encoded state is larger than the reader accepts; `reason` names the limit.
    documentTooLarge,
    // The encoded state fits, but not with the room kept below the limit for a transaction (or a
    // cleanup run's close) still to be recorded; `reason` names the limit.
    roomKept,
};

struct StateFileError {
    StateFileFailure failure = StateFileFailure::noLocation;
    // The file or folder concerned.
    QString path;
    // What the system or the decoder reported; may be empty.
    QString reason;
    // The system's error number when a system call failed (ENOSPC, EACCES, …); 0 otherwise.
    int systemError = 0;

    QString description() const;
    bool operator==(const StateFileError&) const = default;
};

// Far beyond any real inventory: 80,000 products make about 90 MB.
inline constexpr qint64 maximumStateFileBytes = qint64(256) * 1024 * 1024;

// Creates the folder when needed and replaces the file atomically: the new content is written to
// a temporary file beside it, synced to disk and renamed over the old one, and the folder is
// synced after the rename. On any failure the previous file is left as it was. A state that encodes
// to more than `maximumBytes`, which the reader would refuse, is never written; nor one that leaves
// less than `reservedBytes` (none when negative) below it, the room a change already under way takes
// when it is written.
[[nodiscard]] std::expected<void, StateFileError> writeStateFile(const PersistedInventory& state,
                                                                 const QString& path,
                                                                 qint64 maximumBytes = maximumStateFileBytes,
                                                                 qint64 reservedBytes = 0);

// Removes the temporary copies that a write interrupted between writing and renaming left beside
// `path`: regular files of this user under the name writeStateFile gives them, nothing else. Call it
// only while no write can run.
void removeStaleStateFileCopies(const QString& path);

// Reads and decodes the whole file; the caller migrates the result. Only a regular file is read,
// opened without waiting (a FIFO must not stall the start), and one above `maximumBytes`, or grown
// past it while it is read, is refused. The JSON must be strict.
[[nodiscard]] std::expected<PersistedInventory, StateFileError>
readStateFile(const QString& path, qint64 maximumBytes = maximumStateFileBytes);

} // namespace quorvane
