/*
 * Holds the plugin inventory in memory, loads it from the state file on construction and writes it
 * back through a StateWriter that may run on a background queue. Loading falls back to a legacy
 * file, migrates older states, refuses a file holding more than one pending journal, and blocks
 * all file actions when the file cannot be read or the data folder is read-only. Each save is
 * numbered, and its completion settles the queued unsettled changes: on failure it runs their
 * put-backs newest first and keeps their unsaved records for the next write. Setters emit their
 * signal only when the value differs. The journals and cleanup runs edit the store and ask for
 * saves through the StoreAccess methods at the end.
 */
#include "Store/PluginInventoryStore.h"

#include "Model/SampleInventory.h"
#include "Persistence/InventoryStateMigration.h"
#include "Persistence/StateFile.h"
#include "Persistence/StateFileLocations.h"
#include "Store/CleanupRuns.h"
#include "Store/DisplayTime.h"
#include "Store/InventoryLists.h"
#include "Store/InventoryReport.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/ScanSession.h"
#include "Store/StateWriter.h"
#include "Store/StoreEnvironment.h"
#include "Store/StoreOrders.h"
#include "Store/StoreTexts.h"
#include "Store/TransactionJournals.h"
#include "Support/Paths.h"
#include "Support/Uuid.h"

#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {

// Runs on the writer's thread as well as this one: it touches nothing of the store.
[[nodiscard]] PluginInventoryStore::SaveResult
writeStateFileTo(const StoreEnvironment::StateFileWriter& write, const PersistedInventory& state,
                 const QString& path, qint64 limit, qint64 reservedBytes) {
    // With no location there is nothing to write to, so the failure is reported as noLocation
    // before any writer is called.
    if (path.isEmpty())
        return std::unexpected(StoreStateError{StateFileError{StateFileFailure::noLocation, {}, {}}});
    // An injected writer gets only the path and the reserved bytes; the size limit is passed only
    // to the default writeStateFile.
    auto written = write ? write(state, path, reservedBytes)
                         : quorvane::writeStateFile(state, path, limit, reservedBytes);
    if (!written)
        return std::unexpected(StoreStateError{written.error()});
    return {};
}

// A quarantined single-format product of an older build that has no records yet gets the one record
// that describes its quarantined bundle, so that a restore can find it.
Plugin withQuarantinedRecord(const Plugin& plugin) {
    // Any product that already has records, is not quarantined, has other than exactly one format,
    // or lacks its original path, quarantine path or operation ID is returned unchanged.
    if (plugin.bundles || plugin.status != PluginStatus::quarantined || plugin.formats.size() != 1 ||
        !plugin.originalPath || !plugin.quarantinePath || !plugin.quarantineOperationID)
        return plugin;
    Plugin upgraded = plugin;
    upgraded.bundles = std::vector<PluginBundleRecord>{plugin.singleFormatRecord()};
    return upgraded;
}

// Sets `field` and emits `changed` when the value differs.
template <class T>
void assign(PluginInventoryStore& store, T& field, T value, void (PluginInventoryStore::*changed)()) {
    // T must support ==; an equal value leaves the field alone and emits nothing, so no setter
    // signals a no-op.
    if (field == value)
        return;
    field = std::move(value);
    emit(store.*changed)();
}

} // namespace

PluginInventoryStore::PluginInventoryStore(StoreEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::make_unique<const StoreEnvironment>(std::move(environment))),
      m_pathPolicy(m_environment->roots), m_journals(std::make_unique<TransactionJournals>(access())),
      m_cleanupRuns(std::make_unique<CleanupRuns>(access(), *m_journals)),
      m_scan(std::make_unique<ScanSession>(
          *m_environment,
          ScanSession::State{m_inventory.plugins, m_inventory.protectedKeys, m_inventory.trashedBundles,
                             m_inventory.permanentQuarantineRules},
          ScanSession::Callbacks{
              .progress =
                  [this](const ScanProgress& progress) {
                      // Progress that arrives after scanning has stopped is dropped, so it cannot
                      // bring the progress display back.
                      if (m_isScanning)
                          setScanProgress(progress);
                  },
              .canceled = [this] { finishCanceledScan(); },
              .merged =
                  [this](ScanMerge merge, const ScanSummary& summary, const ScanContext& context) {
                      applyScanMerge(std::move(merge), summary, context);
                  }})) {
    // The sample inventory and a fresh revision are in place before loading; when no state file
    // exists at either location, the sample list stays.
    m_inventory.plugins = sampleInventory();
    m_inventory.revision = InventoryRevisionToken::fresh();
    // Must be known before loadState, which skips rewriting a legacy or migrated file when the
    // folder is read-only.
    m_dataFolderReadOnly = m_environment->dataFolderIsReadOnly();
    m_journals->pruneEmptyQuarantineFolders();
    // A write killed before its rename leaves a whole copy of the state behind; no write runs yet.
    removeStaleStateFileCopies(stateFilePath());
    // Three outcomes: an error, an empty optional when no state file exists, or the loaded state.
    auto loaded = loadState();
    // An unreadable or unmigratable file leaves the store with an empty list, blocked file actions
    // and no writer, so writeStateFile refuses every save and the file on disk is never
    // overwritten.
    if (!loaded) {
        setPlugins(PluginList());
        setFileActionsBlockedByStorage(true);
        setLastStorageError(loaded.error().description());
        postNotice(StoreTexts::Notice::inventoryUpgradeBlockedTitle,
                   StoreTexts::Notice::inventoryUpgradeBlockedMessage, NoticeStyle::warning);
        return;
    }
    // No writer is started and the launch journals are not resolved here, so any journal in the
    // file stays as it was.
    if (m_dataFolderReadOnly) {
        // Nothing can be saved: a journal stays pending, unresolved, and nothing may change.
        if (*loaded)
            applyLoadedState(**loaded);
        setFileActionsBlockedByStorage(true);
        const QString message =
            StoreTexts::Notice::dataFolderReadOnlyMessage(deletingLastPathComponent(stateFilePath()));
        setLastStorageError(message);
        postNotice(StoreTexts::Notice::dataFolderReadOnlyTitle, message, NoticeStyle::warning);
        return;
    }
    // No state file at either location: the writer starts and nothing is written until the first
    // save.
    if (!*loaded) {
        startStateWriter();
        return;
    }
    // The state is applied before the journals are resolved, and the writer starts last, so any
    // save asked for while resolving is written synchronously by save().
    applyLoadedState(**loaded);
    m_journals->resolveLaunchJournals();
    startStateWriter();
}

void PluginInventoryStore::startStateWriter() {
    // The write function captures the path, the injected writer and the limit by value, so running
    // it on another thread reads nothing of the store.
    m_stateWriter = std::make_unique<StateWriter>(
        [path = stateFilePath(), write = m_environment->writeStateFile,
         limit = m_environment->stateFileLimit](const PersistedInventory& state, qint64 reservedBytes) {
            return writeStateFileTo(write, state, path, limit, reservedBytes);
        },
        m_environment->runInBackground
            ? StateWriter::Post([run = m_environment->runInBackground](std::function<void()> work) {
                  run(StoreEnvironment::BackgroundQueue::stateWriter, std::move(work));
              })
            : StateWriter::Post());
}

PluginInventoryStore::~PluginInventoryStore() = default;

// Each product passes through withQuarantinedRecord; optional lists missing from the file become
// empty, and the journals load last from the same state.
void PluginInventoryStore::applyLoadedState(const PersistedInventory& state) {
    std::vector<Plugin> plugins;
    plugins.reserve(state.plugins.size());
    for (const Plugin& plugin : state.plugins)
        plugins.push_back(withQuarantinedRecord(plugin));
    setPlugins(std::move(plugins));
    setLastScanDate(state.lastScanDate);
    setHistory(state.history);
    m_inventory.protectedKeys = ProtectedKeySet(state.protectedKeys.begin(), state.protectedKeys.end());
    setInaccessibleLocations(state.inaccessibleLocations.value_or(QStringList{}));
    setLastReconciliation(state.lastReconciliation);
    setTrashedBundles(state.trashedBundles.value_or(std::vector<TrashedBundleRecord>{}));
    setFormatCleanupRuns(state.formatCleanupRuns.value_or(std::vector<FormatCleanupRunRecord>{}));
    setPermanentQuarantineRules(
        state.permanentQuarantineRules.value_or(std::vector<PermanentQuarantineRule>{}));
    m_journals->load(state);
}

// State file.

QString PluginInventoryStore::stateFilePath() const {
    return inventoryStateFileURL(m_environment->applicationSupport);
}

std::expected<std::optional<PersistedInventory>, StoreStateError> PluginInventoryStore::loadState() {
    const QString current = stateFilePath();
    if (current.isEmpty())
        return std::unexpected(StoreStateError{StateFileError{StateFileFailure::noLocation, {}, {}}});

    // The legacy location is read only when the current file does not exist.
    const bool fromLegacy = !QFileInfo::exists(current);
    const QString source =
        fromLegacy ? legacyInventoryStateFileURL(m_environment->applicationSupport) : current;
    // Neither file exists: this is a first start, reported as an empty optional and not as an
    // error.
    if (fromLegacy && !QFileInfo::exists(source))
        return std::optional<PersistedInventory>{};

    auto read = readStateFile(source, m_environment->stateFileLimit);
    if (!read)
        return std::unexpected(StoreStateError{read.error()});
    auto migrated = InventoryStateMigration::migrate(*read);
    if (!migrated)
        return std::unexpected(StoreStateError{migrated.error()});
    // One transaction at a time: this program never writes a file with two journals, and which of
    // them to act on cannot be told.
    const PersistedInventory& state = migrated->state;
    // Counts the four kinds of pending journal; two or more make the file undecodable, because the
    // store cannot tell which one to act on.
    if (int(state.pendingPrivilegedQuarantine.has_value()) + int(state.pendingPrivilegedRestore.has_value()) +
            int(state.pendingPrivilegedTrash.has_value()) +
            int(state.pendingPrivilegedTrashRestore.has_value()) >
        1)
        return std::unexpected(StoreStateError{StateFileError{StateFileFailure::documentNotDecoded, source,
                                                              StoreTexts::Error::severalJournals}});
    // The earlier product's file is always copied over, so that the next start reads the current one.
    if ((fromLegacy || migrated->didMigrate) && !m_dataFolderReadOnly) {
        // A failed rewrite fails the whole load, so the store starts blocked even though the file
        // could be read.
        if (auto written = writeStateFile(migrated->state); !written)
            return std::unexpected(written.error());
    }
    return std::optional<PersistedInventory>{std::move(migrated->state)};
}

void PluginInventoryStore::saveState(SaveCompletion then) {
    // The flag telling whether a later save was asked for is dropped here; only the result reaches
    // `then`.
    save([then = std::move(then)](const SaveResult& saved, bool) {
        if (then)
            then(saved);
    });
}

void PluginInventoryStore::save(Saved then) {
    m_journals->schedulePendingCheck();
    // Every state holds the changes left unsettled before it, so its outcome is theirs too.
    SaveCompletion completion = [this, number = ++m_saveCount,
                                 own = std::move(then)](const SaveResult& saved) {
        // The state on disk holds every change made before it, those whose own write failed too.
        if (saved)
            m_unsavedChanges.clear();
        if (own)
            own(saved, number != m_saveCount);
        // Asked again: `own` may have handed over a later state, which then settles them.
        if (saved || number == m_saveCount)
            settleChanges(saved);
        // Every change made so far is settled: none is put back from now on.
        if (number == m_saveCount)
            m_unsettledProtectionChanges.clear();
    };
    // Start-up writes at once; a store blocked by an unreadable state file never gets a writer, and
    // writeStateFile refuses.
    // While a transaction or a cleanup run is under way, no state takes the room its end needs.
    const qint64 reservedBytes = m_journals->commitRoom() + m_cleanupRuns->closingRoom();
    // Without a writer the write is synchronous, and the completion runs before save returns.
    if (!m_stateWriter) {
        const SaveResult saved = writeStateFile(persistedState(), reservedBytes);
        completion(saved);
        return;
    }
    m_stateWriter->submit(persistedState(), reservedBytes, std::move(completion));
}

void PluginInventoryStore::waitForIdle() {
    if (m_stateWriter)
        m_stateWriter->waitForIdle();
}

std::optional<StoreStateError> PluginInventoryStore::saveUnsavedChanges() {
    // A write under way may still fail and keep a change, or land and save them all.
    waitForIdle();
    if (m_unsavedChanges.empty())
        return std::nullopt;
    std::optional<StoreStateError> failure;
    // `failure` is captured by reference and is read only after the second wait.
    saveState([this, &failure](const SaveResult& saved) {
        if (!saved)
            failure = saved.error();
        setLastStorageError(saved ? std::nullopt : std::optional(saved.error().description()));
    });
    waitForIdle();
    return failure;
}

PersistedInventory PluginInventoryStore::persistedState() const {
    PersistedInventory state;
    // The schema version is always the current one, whatever version was loaded.
    state.schemaVersion = currentInventorySchemaVersion;
    state.plugins = m_inventory.plugins;
    state.lastScanDate = m_inventory.lastScanDate;
    // Sorted, so that saving the same state twice gives the same bytes.
    state.protectedKeys = QStringList(m_inventory.protectedKeys.begin(), m_inventory.protectedKeys.end());
    sortStringsAscending(state.protectedKeys);
    state.history = m_inventory.history;
    state.inaccessibleLocations = m_inventory.inaccessibleLocations;
    state.lastReconciliation = m_inventory.lastReconciliation;
    state.trashedBundles = m_inventory.trashedBundles;
    state.formatCleanupRuns = m_inventory.formatCleanupRuns;
    state.permanentQuarantineRules = m_inventory.permanentQuarantineRules;
    // The journals add whatever transactions are still open, so a restart can find them.
    m_journals->persistOpenJournals(state);
    return state;
}

PluginInventoryStore::SaveResult PluginInventoryStore::writeStateFile(const PersistedInventory& state,
                                                                      qint64 reservedBytes) {
    // An unreadable file may hold a newer build's inventory: overwriting it would lose that.
    if (m_fileActionsBlockedByStorage)
        return std::unexpected(StoreStateError{StateWritesBlocked{m_dataFolderReadOnly}});
    return writeStateFileTo(m_environment->writeStateFile, state, stateFilePath(),
                            m_environment->stateFileLimit, reservedBytes);
}

std::optional<QString> PluginInventoryStore::storageBlockReason() const {
    if (!m_fileActionsBlockedByStorage)
        return std::nullopt;
    // The read-only case gets its own text; any other block means the state file could not be
    // loaded.
    return m_dataFolderReadOnly ? PrivilegedTransactionTexts::dataFolderReadOnly
                                : PrivilegedTransactionTexts::storageBlocked;
}

// Transactions built after this, such as the cleanup runs' phases, read the new token as their
// expected revision.
void PluginInventoryStore::renewInventoryRevision() {
    m_inventory.revision = InventoryRevisionToken::fresh();
    emit inventoryRevisionChanged();
}

void PluginInventoryStore::saveStateReportingFailure(std::optional<UnsavedChange> unsaved,
                                                     std::function<void()> saved,
                                                     std::function<void()> putBack) {
    // The revision is renewed before the save, so a phase built right after this call, as the
    // cleanup runs do after each notice, reads the new token.
    renewInventoryRevision();
    saveOrRevert(
        std::move(putBack),
        [this, saved = std::move(saved)](const SaveResult& written) {
            if (written) {
                if (saved)
                    saved();
                return;
            }
            // By now saveOrRevert's completion has stored the failed write's description in
            // m_lastStorageError.
            const QString description = m_lastStorageError.value_or(QString());
            postNotice(StoreTexts::Notice::localStateNotSavedTitle,
                       StoreTexts::Notice::localStateNotSavedMessage(description), NoticeStyle::warning);
        },
        PutBack::onlyWhenTooLarge, std::move(unsaved));
}

void PluginInventoryStore::saveOrRevert(std::function<void()> revert,
                                        std::function<void(const SaveResult& saved)> then, PutBack when,
                                        std::optional<UnsavedChange> unsaved) {
    // The change's confirmation comes once its write is done; a warning raised meanwhile (a refused
    // or failed transaction) is newer news and keeps the notice while it shows.
    const auto confirm = [this, then = std::move(then),
                          warnings = m_warningsPosted](const SaveResult& saved) {
        const QScopedValueRollback quiet(m_confirmationsHidden, m_warningsPosted != warnings && m_notice &&
                                                                    m_notice->style == NoticeStyle::warning);
        if (then)
            then(saved);
    };
    // The change joins the queue only when its own save completes; save() then settles it at once,
    // unless that save failed and a later one was asked for, whose outcome then decides it.
    saveState([this, revert = std::move(revert), confirm, when, unsaved](const SaveResult& saved) {
        if (!saved)
            setLastStorageError(saved.error().description());
        m_unsettledChanges.push_back({revert, confirm, when, unsaved});
    });
}

void PluginInventoryStore::settleChanges(const SaveResult& saved) {
    // The queue is emptied before any callback runs, so a change queued by a callback waits for
    // its own save and is not settled here.
    const std::vector<UnsettledChange> changes = std::exchange(m_unsettledChanges, {});
    if (changes.empty())
        return;
    if (saved) {
        setLastStorageError(std::nullopt);
    } else {
        // Newest first, so that each put-back finds what the changes after it left. A state too large
        // to be read back is never written: every change it holds goes back.
        for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
            // PutBack::onlyWhenTooLarge changes are put back only when the error is isTooLarge;
            // afterAnyFailure changes go back on every failure.
            if (change->revert && (change->when == PutBack::afterAnyFailure || saved.error().isTooLarge()))
                change->revert();
        }
        // What stays in memory is written again by the next write; a store that may not write has
        // nothing to write again.
        if (!saved.error().isTooLarge() && !m_fileActionsBlockedByStorage) {
            for (const UnsettledChange& change : changes) {
                if (change.unsaved)
                    m_unsavedChanges.push_back(*change.unsaved);
            }
        }
    }
    // Oldest first, so that the newest change's notice is the one left showing.
    for (const UnsettledChange& change : changes) {
        if (change.then)
            change.then(saved);
    }
}

void PluginInventoryStore::removeHistoryLines(const QSet<QUuid>& ids) {
    std::vector<HistoryItem> history = m_inventory.history;
    // setHistory emits only if some line was actually removed.
    std::erase_if(history, [&](const HistoryItem& line) { return ids.contains(line.id); });
    setHistory(std::move(history));
}

void PluginInventoryStore::reportOperationError(const QString& title, const QString& message) {
    setLastOperationError(message);
    postNotice(title, message, NoticeStyle::warning);
}

// Derived lists and the report.

const PluginList& PluginInventoryStore::activePlugins() const {
    // Built lazily on first use; every setPlugins resets m_derived, so the cache never outlives
    // the list it came from.
    if (!m_derived.activePlugins)
        m_derived.activePlugins = quorvane::activePlugins(m_inventory.plugins);
    return *m_derived.activePlugins;
}

qsizetype PluginInventoryStore::activePluginCount() const {
    // Counts without building the cached list when it does not exist yet.
    return m_derived.activePlugins ? static_cast<qsizetype>(m_derived.activePlugins->size())
                                   : quorvane::activePluginCount(plugins());
}

std::vector<Plugin> PluginInventoryStore::quarantinedPlugins() const {
    return quorvane::quarantinedPlugins(plugins());
}

qsizetype PluginInventoryStore::quarantinedBundleCount() const {
    return quorvane::quarantinedBundleCount(plugins());
}

QString PluginInventoryStore::diagnosticReport(const std::optional<QString>& managementSection) const {
    const InventoryReportInputs inputs{
        .plugins = plugins(),
        .historyRecords = static_cast<qsizetype>(m_inventory.history.size()),
        .lastScanDate = m_inventory.lastScanDate,
        .lastReconciliation = m_inventory.lastReconciliation,
        .inaccessibleLocations = m_inventory.inaccessibleLocations,
        .environment = *m_environment,
        .generated = now(),
    };
    return quorvane::diagnosticReport(inputs, managementSection);
}

// Helpers.

Timestamp PluginInventoryStore::now() const {
    // An injected clock wins, so tests can fix the time.
    return m_environment->now ? m_environment->now() : Timestamp::now();
}

// An empty batch leaves the history and its signal untouched.
void PluginInventoryStore::insertHistoryLinesFront(std::vector<HistoryItem> lines) {
    if (lines.empty())
        return;
    std::vector<HistoryItem> history;
    history.reserve(m_inventory.history.size() + lines.size());
    // Lines are inserted in reverse: for lines [a, b] and history [x] the result is [b, a, x], so
    // the last line given ends up first.
    history.insert(history.end(), std::make_move_iterator(lines.rbegin()),
                   std::make_move_iterator(lines.rend()));
    history.insert(history.end(), m_inventory.history.begin(), m_inventory.history.end());
    setHistory(std::move(history));
}

void PluginInventoryStore::insertHistoryFront(HistoryItem item) {
    std::vector<HistoryItem> history;
    history.reserve(m_inventory.history.size() + 1);
    history.push_back(std::move(item));
    history.insert(history.end(), m_inventory.history.begin(), m_inventory.history.end());
    setHistory(std::move(history));
}

void PluginInventoryStore::postNotice(const QString& title, const QString& message, NoticeStyle style) {
    // Warnings always show and are counted for saveOrRevert; other notices are dropped while
    // confirmations are hidden.
    if (style == NoticeStyle::warning)
        ++m_warningsPosted;
    else if (m_confirmationsHidden)
        return;
    setNotice(OperationNotice::make(title, message, style));
}

// Setters.

PluginListEdit PluginInventoryStore::inventoryToChange() const {
    return PluginListEdit(m_inventory.plugins);
}

void PluginInventoryStore::setPlugins(PluginList value) {
    // Every caller hands over a list it made; comparing it with the old one product by product
    // would cost as much as a copy of the inventory.
    if (m_inventory.plugins.isSameList(value))
        return;
    // A whole-list change carries no changed IDs, which tells listeners that any product may
    // differ.
    const PluginListChange change{std::exchange(m_inventory.plugins, std::move(value)), m_inventory.plugins,
                                  std::nullopt};
    // Clears the cached active list, which was built from the old list.
    m_derived = {};
    emit pluginsChanged(change);
}
void PluginInventoryStore::setPlugins(PluginListEdit& edit) {
    // An edit that touched nothing emits nothing; otherwise the change names just the edited IDs.
    if (!edit.changedAny())
        return;
    const PluginListChange change{std::exchange(m_inventory.plugins, edit.list()), m_inventory.plugins,
                                  edit.changedIDs()};
    m_derived = {};
    emit pluginsChanged(change);
}
void PluginInventoryStore::setIsScanning(bool value) {
    assign(*this, m_isScanning, value, &PluginInventoryStore::isScanningChanged);
}
void PluginInventoryStore::setLastScanDate(std::optional<Timestamp> value) {
    assign(*this, m_inventory.lastScanDate, value, &PluginInventoryStore::lastScanDateChanged);
}
void PluginInventoryStore::setInaccessibleLocations(QStringList value) {
    assign(*this, m_inventory.inaccessibleLocations, std::move(value),
           &PluginInventoryStore::inaccessibleLocationsChanged);
}
void PluginInventoryStore::setHistory(std::vector<HistoryItem> value) {
    assign(*this, m_inventory.history, std::move(value), &PluginInventoryStore::historyChanged);
}
void PluginInventoryStore::setLastStorageError(std::optional<QString> value) {
    assign(*this, m_lastStorageError, std::move(value), &PluginInventoryStore::lastStorageErrorChanged);
}
void PluginInventoryStore::setLastOperationError(std::optional<QString> value) {
    assign(*this, m_lastOperationError, std::move(value), &PluginInventoryStore::lastOperationErrorChanged);
}
void PluginInventoryStore::setScanProgress(std::optional<ScanProgress> value) {
    assign(*this, m_scanProgress, std::move(value), &PluginInventoryStore::scanProgressChanged);
}
void PluginInventoryStore::setLastScanNotice(std::optional<QString> value) {
    assign(*this, m_lastScanNotice, std::move(value), &PluginInventoryStore::lastScanNoticeChanged);
}
void PluginInventoryStore::setLastReconciliation(std::optional<ScanReconciliationSummary> value) {
    assign(*this, m_inventory.lastReconciliation, value, &PluginInventoryStore::lastReconciliationChanged);
}
void PluginInventoryStore::setFileActionsBlockedByStorage(bool value) {
    assign(*this, m_fileActionsBlockedByStorage, value,
           &PluginInventoryStore::fileActionsBlockedByStorageChanged);
}
void PluginInventoryStore::dismissNotice(const QUuid& id) {
    // Only the notice still showing is dismissed, so dismissing an older one cannot remove a newer
    // one.
    if (m_notice && m_notice->id == id)
        setNotice(std::nullopt);
}

void PluginInventoryStore::presentNotice(const OperationNotice& notice) {
    setNotice(notice);
}

void PluginInventoryStore::setNotice(std::optional<OperationNotice> value) {
    assign(*this, m_notice, std::move(value), &PluginInventoryStore::noticeChanged);
}
void PluginInventoryStore::setTrashedBundles(std::vector<TrashedBundleRecord> value) {
    assign(*this, m_inventory.trashedBundles, std::move(value), &PluginInventoryStore::trashedBundlesChanged);
}
void PluginInventoryStore::setFormatCleanupRuns(std::vector<FormatCleanupRunRecord> value) {
    assign(*this, m_inventory.formatCleanupRuns, std::move(value),
           &PluginInventoryStore::formatCleanupRunsChanged);
}
void PluginInventoryStore::setPermanentQuarantineRules(std::vector<PermanentQuarantineRule> value) {
    assign(*this, m_inventory.permanentQuarantineRules, std::move(value),
           &PluginInventoryStore::permanentQuarantineRulesChanged);
}

// What the journals and the cleanup runs do through StoreAccess.

void PluginInventoryStore::apply(InventoryEdit edit) {
    // The plugins part holds either an edit, a whole list, or neither, in which case the list is
    // left as it is.
    if (auto* changed = std::get_if<PluginListEdit>(&edit.plugins))
        setPlugins(*changed);
    else if (auto* whole = std::get_if<PluginList>(&edit.plugins))
        setPlugins(std::move(*whole));
    if (edit.history)
        setHistory(std::move(*edit.history));
    // New history lines go on top of the history after any replacement above, so they are never
    // lost to it.
    insertHistoryLinesFront(std::move(edit.lines));
    if (edit.trashedBundles)
        setTrashedBundles(std::move(*edit.trashedBundles));
    if (edit.formatCleanupRuns)
        setFormatCleanupRuns(std::move(*edit.formatCleanupRuns));
}

void PluginInventoryStore::saveChange(std::function<void()> revert,
                                      std::function<void(const SaveResult& saved)> then) {
    saveOrRevert(std::move(revert), std::move(then));
}

// The cleanup runs report each phase outcome through this, and each call renews the inventory
// revision and saves.
void PluginInventoryStore::setScanNoticeAndSave(const QString& text) {
    setLastScanNotice(text);
    saveStateReportingFailure();
}

void PluginInventoryStore::launchJournalsResolved() {
    // Start-up writes at once; later, the runs close only once the journals' commits are on disk.
    if (!m_stateWriter)
        m_cleanupRuns->reconcileCleanupPresetRuns();
    else
        saveState([this](const SaveResult&) { m_cleanupRuns->reconcileCleanupPresetRuns(); });
}

void PluginInventoryStore::pendingJournalSettled() {
    // Reconciles at once, with no save first.
    m_cleanupRuns->reconcileCleanupPresetRuns();
}

} // namespace quorvane
