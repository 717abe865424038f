#pragma once

// What the finalisers of the privileged kinds share: how they compare journal paths and how they find
// the bundle records a journal's items name. Only the store's own source files include this.

#include "Model/Identity.h"
#include "Model/Plugin.h"
#include "Persistence/PrivilegedInventoryCommitError.h"
#include "Shared/HomeTrashLocation.h"
#include "Store/BundleRecordIndex.h"
#include "Store/JournalPolicy.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/TransactionJournals.h"
#include "Support/Paths.h"
#include "Support/Uuid.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace quorvane {

// The form in which the finalisers compare two paths.
inline bool samePath(const QString& a, const QString& b) {
    return plainEqual(pathKey(a), pathKey(b));
}

// The recovery record of a bundle moved to the Trash.
TrashedBundleRecord trashedRecord(const QString& pluginName, const QString& manufacturer,
                                  const QString& format, const QString& originalPath,
                                  const QString& trashPath, Timestamp date, const QString& transactionID,
                                  const std::optional<QUuid>& presetRunID);

// Whether two items of one transaction may name the same record.
enum class SharedRecordRule { allowed, refused };

// The record of each item, in item order, up to the first item that has none; `error` says why that
// item has none.
struct JournalItemMatches {
    std::vector<BundleRecordIndex::Location> locations;
    std::optional<PrivilegedInventoryCommitError> error;
};

// Each item's `sourcePath` is looked up by the records' path `by` among the records that
// `accepts(record, item)`; in an inventory without products the first item already has none.
// Matching reads the inventory only.
template <class Item, class Accept>
JournalItemMatches matchJournalItems(const PluginListEdit& plugins, const std::vector<Item>& items,
                                     BundleRecordIndex::By by, Accept accepts, SharedRecordRule sharing) {
    QStringList wanted;
    wanted.reserve(static_cast<qsizetype>(items.size()));
    for (const Item& item : items)
        wanted.append(item.sourcePath);
    const BundleRecordIndex index(plugins, by, wanted);
    JournalItemMatches matches;
    for (const Item& item : items) {
        auto match = index.matchOne(plugins, item.sourcePath,
                                    [&](const PluginBundleRecord& record) { return accepts(record, item); });
        if (match && sharing == SharedRecordRule::refused &&
            std::ranges::find(matches.locations, *match) != matches.locations.end())
            match = std::unexpected(PrivilegedInventoryCommitError::duplicateInventoryRecord);
        if (!match) {
            matches.error = match.error();
            break;
        }
        matches.locations.push_back(*match);
    }
    return matches;
}

template <class Kind>
typename Kind::Request* TransactionJournals::journalOf() {
    return m_pending ? std::get_if<typename Kind::Request>(&*m_pending) : nullptr;
}

template <class Item>
bool TransactionJournals::everyItemMoved(const std::vector<Item>& items) {
    return std::ranges::all_of(items, [](const Item& item) {
        return !pathExists(item.sourcePath) && pathExists(item.destinationPath);
    });
}

template <class Item>
bool TransactionJournals::noItemMoved(const std::vector<Item>& items) {
    return std::ranges::all_of(items, [](const Item& item) {
        return pathExists(item.sourcePath) && !pathExists(item.destinationPath);
    });
}

template <class Kind>
bool TransactionJournals::refuseUnverifiedJournal() {
    const auto* journal = journalOf<Kind>();
    if (!journal)
        return false;
    std::optional<QString> reason = journalCheck(*journal);
    // Then against what the inventory already holds.
    if constexpr (requires { journalRecordRefusal(*journal, m_access.inventory().plugins); }) {
        if (!reason)
            reason = journalRecordRefusal(*journal, m_access.inventory().plugins);
    }
    if (!reason)
        return false;
    // Dropping says that nothing moved, which only the disk can say: a journal whose moves show is
    // kept, for settling to record what the disk shows.
    if (!noItemMoved(journal->items)) {
        m_access.reportOperationError(Kind::texts().attentionTitle,
                                      PrivilegedTransactionTexts::Launch::kept(Kind::name, *reason));
        return true;
    }
    m_pending.reset();
    m_access.save({});
    m_access.reportOperationError(PrivilegedTransactionTexts::Launch::droppedTitle,
                                  PrivilegedTransactionTexts::Launch::dropped(Kind::name, *reason));
    return true;
}

template <class Request>
std::optional<QString> TransactionJournals::journalCheck(const Request& journal) const {
    if constexpr (requires { journalRefusal(journal, m_access.pathPolicy()); })
        return journalRefusal(journal, m_access.pathPolicy());
    else
        return journalRefusal(journal, m_access.pathPolicy(), homeTrashFilesFolder(homeFolder()));
}

template <class Request>
std::optional<QString> TransactionJournals::beginRefusal(const Request& request, bool continuesRun) const {
    if constexpr (requires { request.items.front().operationID; }) {
        QSet<QUuid> operations;
        for (const auto& item : request.items) {
            const auto operation = parseUuid(item.operationID);
            if (operation && operations.contains(*operation))
                return PrivilegedTransactionTexts::sharedOperation(continuesRun);
            if (operation)
                operations.insert(*operation);
        }
    }
    const auto reason = journalCheck(request);
    if (!reason)
        return std::nullopt;
    // Of the checks' refusals, a plugin folder removed since is the one the user can mend.
    if constexpr (requires { missingPluginFolder(request); }) {
        if (const auto folder = missingPluginFolder(request))
            return PrivilegedTransactionTexts::pluginFolderGone(*folder, continuesRun);
    }
    return PrivilegedTransactionTexts::notRecordable(*reason, continuesRun);
}

template <class Kind>
void TransactionJournals::writeJournal(const typename Kind::Request& request,
                                       Written<typename Kind::Request> written, bool continuesRun) {
    m_unwrittenJournals.insert(request.transactionID);
    m_access.save([this, request, written = std::move(written), continuesRun](const SaveResult& saved, bool) {
        m_unwrittenJournals.remove(request.transactionID);
        schedulePendingCheck();
        if (!saved) {
            if (isPending(request.transactionID))
                m_pending.reset();
            if constexpr (Kind::kind == PrivilegedKind::quarantine)
                unlinkPresetRunChildTransaction(request.transactionID);
            m_access.setLastStorageError(saved.error().description());
            const JournalTexts texts = Kind::texts();
            const QString limit = saved.error().sizeLimit();
            m_access.reportOperationError(texts.refusalTitle,
                                          continuesRun ? PrivilegedTransactionTexts::restOfRunNotBegun(limit)
                                          : limit.isEmpty() ? texts.saveFailure
                                                            : PrivilegedTransactionTexts::notBegun(limit));
        } else {
            m_access.setLastStorageError(std::nullopt);
        }
        // A journal settled or dropped meanwhile no longer speaks for its request: it never leaves.
        const bool stillOurs = saved && isPending(request.transactionID);
        if (stillOurs)
            m_awaitingAnswer.insert(request.transactionID);
        written(stillOurs ? std::optional(request) : std::nullopt);
    });
}

template <class Kind>
void TransactionJournals::finaliseAndSave(const QString& transactionID,
                                          const std::vector<typename Kind::Item>& items, Closed then) {
    Snapshot snapshot = takeSnapshot(Kind::putBack);
    if (const auto finalised = finaliseItems(transactionID, items); !finalised) {
        putBack(snapshot, takeSnapshot(Kind::putBack));
        then(CloseFailure{description(finalised.error()), false, {}});
        return;
    }
    saveClosedJournal<Kind>(transactionID, std::move(snapshot), std::move(then));
}

template <class Kind>
void TransactionJournals::saveClosedJournal(const QString& transactionID, Snapshot before, Closed then) {
    m_closingJournals.insert(transactionID);
    m_access.save([this, transactionID, before = std::move(before), after = takeSnapshot(Kind::putBack),
                   then = std::move(then)](const SaveResult& saved, bool superseded) mutable {
        schedulePendingCheck();
        if (saved) {
            m_closingJournals.remove(transactionID);
            if (isPending(transactionID))
                m_pending.reset();
            then(std::nullopt);
            return;
        }
        if (!superseded) {
            m_closingJournals.remove(transactionID);
            putBack(before, after);
        }
        // Its files may have moved: a refusal for size says nothing of a change not made.
        const QString limit = saved.error().sizeLimit();
        then(CloseFailure{limit.isEmpty() ? saved.error().description()
                                          : PrivilegedTransactionTexts::notRecorded(limit),
                          true, limit});
    });
}

} // namespace quorvane
