#pragma once

// A seeded random walk through the store: user actions, helper and writer outcomes, app kills and
// changes made outside the application, with the disk checked against the state after each step.

#include "StoreTransactionSupport.h"
#include "Support/Fixtures/FixturePluginBundles.h"

#include <QStringList>

#include <cstdint>
#include <deque>
#include <map>
#include <random>

namespace quorvane::testing {

// What can go wrong besides ordinary use; each can be switched on or off.
enum class FaultKind {
    helperFailure, // failed, rolled back
    helperMixed,   // failed, rollback incomplete: part of the items moved
    helperNoReply, // carried out (or not), answer lost
    helperKill,    // killed part-way; it undoes the part at its next start
    writerSlow,    // writes held until the simulation lets each one through
    writerFailure, // the disk refuses writes for a while
    appKill,       // SIGKILL, then a relaunch
    reinstall,     // a bundle written at a path the state knows (new name or vendor)
    removal,       // a bundle deleted
    caseTwin,      // a second bundle whose name differs from one only in case
    unicodeTwin,   // two bundles whose names differ only in Unicode form (NFC and NFD)
    scanCancel,    // a running scan cancelled
    cleanupChunks, // cleanup runs and their restores in several chunks
    trashByHand,   // a Trash copy deleted, or put back at its original place, outside the app
    permanentRun,  // the permanent-quarantine run started on its own, over what the state matches
    writeLeftover, // the app killed while a write's temporary copy exists
    readOnlyData,  // a launch on a read-only data folder
    recordEdited,  // the state file edited while the app is closed: a moved bundle's record deleted
    closeRetry,    // the window closes: its write of what failed before, tried again or given up
    smallLimit,    // a read limit of the state file just above it, raised now and then
    settleQueue,   // changes made while a settling's write is under way, the writes failing or not
};

struct SimulationOptions {
    std::uint64_t seed = 1;
    int steps = 120;
    std::vector<FaultKind> kinds;
};

// Parses "helperFailure,appKill" (or "all"); an unknown name is an error.
std::expected<std::vector<FaultKind>, QString> parseFaultKinds(const QString& text);
QString faultKindName(FaultKind kind);

struct SimulationOutcome {
    // With the steps that led to it and the state it left; none when every check held.
    std::optional<QString> failure;
    // One line a step, paths below the temporary tree: the same seed gives the same lines.
    QStringList steps;
};

// Runs one seed.
SimulationOutcome runSimulation(const SimulationOptions& options);

} // namespace quorvane::testing
