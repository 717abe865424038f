#pragma once

// What every fixture of a store under test shares: its folders beneath a temporary tree, the text
// locale pinned to en_US, a fixed clock and a state-file writer that counts its calls and can be
// made to fail. Header-only; users link quorvane_store (or a library above it).

#include "Persistence/PersistedInventory.h"
#include "Persistence/StateFile.h"
#include "Persistence/StateFileLocations.h"
#include "Store/StoreEnvironment.h"
#include "Store/StoreStateError.h"
#include "Support/Fixtures/FixtureQtPrinters.h"
#include "Support/Fixtures/FixtureTextLocale.h"
#include "Support/Fixtures/TemporaryTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <vector>

namespace quorvane::testing {

inline PersistedInventory stateWith(std::vector<Plugin> plugins) {
    PersistedInventory state;
    state.schemaVersion = currentInventorySchemaVersion;
    state.plugins = std::move(plugins);
    return state;
}

// Application Support at support/, the system folders under <rootsFolder>/, the home folder at home/.
class IsolatedStoreTest : public ::testing::Test {
protected:
    IsolatedStoreTest(const QString& rootsFolder, Timestamp fixedClock)
        : roots(SystemRoots::underPrefix(tree.makeDirectory(rootsFolder))), clock(fixedClock) {}

    // The isolated environment on this fixture's folders, clock and state-file writer.
    StoreEnvironment isolatedEnvironment() {
        StoreEnvironment environment = StoreEnvironment::isolated(support, roots, home);
        environment.stateFileLimit = stateFileLimit;
        environment.now = [this] {
            const Timestamp now = clock;
            clock = Timestamp{clock.sinceReferenceDate + tickSeconds};
            return now;
        };
        environment.writeStateFile = [this](const PersistedInventory& state, const QString& path,
                                            qint64 reservedBytes) -> std::expected<void, StateFileError> {
            ++writeAttempts;
            if (duringWrite)
                duringWrite(state);
            // A full disk fails a write only once its size has been judged, as the writer judges it
            // before it writes anything.
            const bool fits = !failSaves || encodePersistedInventory(state).size() <=
                                                stateFileLimit - std::max<qint64>(reservedBytes, 0);
            auto written = failSaves && fits
                               ? std::unexpected(StateFileError{StateFileFailure::fileNotWritten, path,
                                                                QStringLiteral("Disk full"), ENOSPC})
                               : writeStateFile(state, path, stateFileLimit, reservedBytes);
            if (afterWrite)
                afterWrite(state, written.has_value());
            return written;
        };
        return environment;
    }

    QString statePath() const { return inventoryStateFileURL(support); }
    PersistedInventory storedState() const {
        auto read = readStateFile(statePath());
        EXPECT_TRUE(read.has_value());
        return read.value_or(PersistedInventory{});
    }

private:
    PinnedTextLocale m_locale;

protected:
    TemporaryTree tree;
    QString support = tree.makeDirectory(QStringLiteral("support"));
    SystemRoots roots;
    QString home = tree.makeDirectory(QStringLiteral("home"));
    Timestamp clock;
    // How far the clock moves on each reading; 0 keeps it still.
    double tickSeconds = 0;
    // The writes run on the store's writer thread.
    std::atomic<bool> failSaves = false;
    // The largest state file read or written.
    std::atomic<qint64> stateFileLimit = maximumStateFileBytes;
    std::atomic<int> writeAttempts = 0;
    // Runs on the writer thread before each write (set it while the store is idle): a test makes
    // the writer slow or watches what it is handed.
    std::function<void(const PersistedInventory& state)> duringWrite;
    // Runs on the writer thread after each write, with whether it landed.
    std::function<void(const PersistedInventory& state, bool written)> afterWrite;
};

} // namespace quorvane::testing
