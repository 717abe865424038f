/*
 * Specialises TransactionJournals::Journal for each of the four privileged kinds, adding to the
 * kind's own description a name, the BundleActionKind it records, the SnapshotParts a failed
 * commit puts back, a journalPutBackAtLaunch flag, and texts(), which gathers the kind's sentences
 * from its namespace in PrivilegedTransactionTexts. The four texts() bodies are the same list and
 * differ only in which namespace T names.
 */
#pragma once

// The four privileged transaction kinds as the journals see them: besides the kind's own
// description, the texts and what a failed commit puts back. Only the journals' own source files
// include this.

#include "Store/PrivilegedTransactionTexts.h"
#include "Store/TransactionJournals.h"

namespace quorvane {

// Quarantine is the one kind here whose putBack is empty and whose journalPutBackAtLaunch is
// false.
template <>
struct TransactionJournals::Journal<PrivilegedKind::quarantine>
    : PrivilegedKindDescription<PrivilegedKind::quarantine> {
    static inline const QString name = QStringLiteral("quarantine");
    static constexpr BundleActionKind action = BundleActionKind::quarantine;
    // The finaliser skips what it already applied, so partly applied records are kept and saved.
    static constexpr SnapshotParts putBack{};
    // This stays false alongside the empty putBack above; giving quarantine put-back parts would
    // mean revisiting both members together.
    static constexpr bool journalPutBackAtLaunch = false;
    static JournalTexts texts() {
        namespace T = PrivilegedTransactionTexts::Quarantine;
        // The braced list fills JournalTexts by position, so these twelve names must keep the
        // order of its members; each kind's namespace has to declare all twelve for its texts() to
        // compile.
        return {T::refusalTitle, T::attentionTitle, T::failedSafelyTitle, T::successTitle,
                T::saveFailure,  T::mismatch,       T::keptJournal,       T::unverified,
                T::unfinished,   T::success,        T::completedUnsaved,  T::mixed};
    }
};

// Restore and both Trash kinds set journalPutBackAtLaunch to true and each puts back a different
// mix of snapshot parts.
template <>
struct TransactionJournals::Journal<PrivilegedKind::restore>
    : PrivilegedKindDescription<PrivilegedKind::restore> {
    static inline const QString name = QStringLiteral("restore");
    static constexpr BundleActionKind action = BundleActionKind::restore;
    // A failed restore puts back the plugins and history parts of the snapshot.
    static constexpr SnapshotParts putBack{.plugins = true, .history = true};
    static constexpr bool journalPutBackAtLaunch = true;
    static JournalTexts texts() {
        namespace T = PrivilegedTransactionTexts::Restore;
        return {T::refusalTitle, T::attentionTitle, T::failedSafelyTitle, T::successTitle,
                T::saveFailure,  T::mismatch,       T::keptJournal,       T::unverified,
                T::unfinished,   T::success,        T::completedUnsaved,  T::mixed};
    }
};

template <>
struct TransactionJournals::Journal<PrivilegedKind::trash>
    : PrivilegedKindDescription<PrivilegedKind::trash> {
    static inline const QString name = QStringLiteral("Trash move");
    static constexpr BundleActionKind action = BundleActionKind::trash;
    // Trash move puts back all three parts named in this file: plugins, history and
    // trashedBundles.
    static constexpr SnapshotParts putBack{.plugins = true, .history = true, .trashedBundles = true};
    static constexpr bool journalPutBackAtLaunch = true;
    static JournalTexts texts() {
        namespace T = PrivilegedTransactionTexts::Trash;
        return {T::refusalTitle, T::attentionTitle, T::failedSafelyTitle, T::successTitle,
                T::saveFailure,  T::mismatch,       T::keptJournal,       T::unverified,
                T::unfinished,   T::success,        T::completedUnsaved,  T::mixed};
    }
};

template <>
struct TransactionJournals::Journal<PrivilegedKind::trashRecovery>
    : PrivilegedKindDescription<PrivilegedKind::trashRecovery> {
    static inline const QString name = QStringLiteral("Finder Trash restore");
    // Trash recovery puts back history and trashedBundles but not plugins.
    static constexpr SnapshotParts putBack{.history = true, .trashedBundles = true};
    static constexpr bool journalPutBackAtLaunch = true;
    static JournalTexts texts() {
        namespace T = PrivilegedTransactionTexts::TrashRecovery;
        return {T::refusalTitle, T::attentionTitle, T::failedSafelyTitle, T::successTitle,
                T::saveFailure,  T::mismatch,       T::keptJournal,       T::unverified,
                T::unfinished,   T::success,        T::completedUnsaved,  T::mixed};
    }
};

} // namespace quorvane
