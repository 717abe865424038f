#pragma once

#include "Model/HistoryItem.h"
#include "Model/OperationNotice.h"
#include "Store/InventoryState.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quorvane {

class PathPolicy;
struct StoreEnvironment;
struct StoreStateError;

// A change of the inventory. Each part given replaces the store's, in this order: the products (an
// edit names the products it changed; a whole list, put back, may have changed any), the history,
// then `lines` first in the history (the last one first), the Trash records, the runs.
struct InventoryEdit {
    std::variant<std::monostate, PluginListEdit, PluginList> plugins = {};
    std::optional<std::vector<HistoryItem>> history = {};
    std::vector<HistoryItem> lines = {};
    std::optional<std::vector<TrashedBundleRecord>> trashedBundles = {};
    std::optional<std::vector<FormatCleanupRunRecord>> formatCleanupRuns = {};
};

// What the store's collaborators that change its inventory (the transaction journals and the
// cleanup runs) may read and do of it. The store implements it and stays the one that publishes,
// saves and tells; they never reach into it.
class StoreAccess {
public:
    using SaveResult = std::expected<void, StoreStateError>;
    // `superseded`: a later state was handed to the writer before this one's outcome came; it holds
    // this one's changes too.
    using Saved = std::function<void(const SaveResult& saved, bool superseded)>;

    virtual const InventoryState& inventory() const = 0;
    virtual const PathPolicy& pathPolicy() const = 0;
    virtual const StoreEnvironment& environment() const = 0;
    virtual Timestamp now() const = 0;
    // Why file actions are refused while the storage blocks them (a read-only data folder, a state
    // file that could not be upgraded); none when it does not.
    virtual std::optional<QString> storageBlockReason() const = 0;
    virtual std::optional<QString> runningScanReason() const = 0;
    virtual std::optional<QString> trashRecoveryBlockingReason(const std::vector<QUuid>& recordIDs) const = 0;

    virtual void apply(InventoryEdit edit) = 0;
    // How many protection changes have been made so far: where a later put-back's "since" starts.
    virtual quint64 protectionChangesMade() const = 0;
    // `plugins` with each of `products` under a key that a product protection made after `since` set
    // or cleared (one still in memory) given the key's protection as it stands: a product a put-back
    // brings back was not there for that change to reach.
    virtual PluginList followLaterProtection(PluginList plugins, const QSet<QUuid>& products,
                                             quint64 since) const = 0;
    virtual void renewInventoryRevision() = 0;
    // Hands the state to the writer; `then` runs on this thread with its outcome.
    virtual void save(Saved then) = 0;
    // Saves a change: `then` learns whether it is on disk, or why not. A failed write leaves it to a
    // later state that holds it; when none was handed over, `revert` takes it back.
    virtual void saveChange(std::function<void()> revert,
                            std::function<void(const SaveResult& saved)> then) = 0;

    virtual void setLastOperationError(std::optional<QString> value) = 0;
    virtual void setLastStorageError(std::optional<QString> value) = 0;
    virtual void postNotice(const QString& title, const QString& message, NoticeStyle style) = 0;
    // The operation error and a warning notice with it.
    virtual void reportOperationError(const QString& title, const QString& message) = 0;
    // The scan's notice says what became of the permanent-quarantine run; saved, a failure reported.
    virtual void setScanNoticeAndSave(const QString& text) = 0;

    // The journals an earlier run left are resolved as far as the launch can.
    virtual void launchJournalsResolved() = 0;
    // The journal left pending was settled, and that is on disk: the cleanup runs it held open close.
    virtual void pendingJournalSettled() = 0;

    // A line at `at`, or now; a pass that writes several lines takes its moment once.
    HistoryItem makeHistoryItem(const QString& plugin, HistoryKind kind, const QString& detail,
                                const std::optional<QString>& format = std::nullopt,
                                std::optional<Timestamp> at = std::nullopt) const;

protected:
    ~StoreAccess() = default;
};

} // namespace quorvane
