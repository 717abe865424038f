#include "Helper/TransactionRecovery.h"

#include "Helper/DiskSteps.h"
#include "Helper/PrivateFile.h"
#include "Helper/PrivilegedTransactions.h"
#include "Platform/HelperLog.h"
#include "Platform/HomeTrash.h"
#include "Shared/HomeTrashLocation.h"
#include "Support/Paths.h"
#include "Support/Uuid.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <sys/stat.h>

namespace quorvane {

namespace {

using Entry = TransactionRecordEntry;

// The very folder the record names, recognised as it may have been before a reboot.
bool holds(const DirectoryHandle& folder, const QString& name, const Entry& entry) {
    return folder.holdsRecordedFolder(name, entry.identity, entry.owner);
}

bool holds(const DirectoryHandle& folder, const QString& name, const TrashLedgerRecord& record) {
    return folder.holdsRecordedFolder(name, record.identity, record.owner);
}

bool isFree(const DirectoryHandle& folder, const QString& name) {
    const auto status = folder.entryStatus(name);
    return !status && status.error().code == ENOENT;
}

// The folder an entry goes back into; an emptied operation folder removed meanwhile is made again.
[[nodiscard]] std::expected<DirectoryHandle, SyscallError> openHome(const QString& folder,
                                                                    const QString& quarantineRoot) {
    auto home = DirectoryHandle::open(folder);
    if (home || home.error().code != ENOENT || deletingLastPathComponent(folder) != quarantineRoot)
        return home;
    const auto root = DirectoryHandle::open(quarantineRoot);
    if (!root)
        return std::unexpected(root.error());
    if (auto made = root->makeChildDirectory(lastPathComponent(folder), 0755); !made)
        return std::unexpected(made.error());
    return root->openChild(lastPathComponent(folder));
}

// A staged bundle that cannot go back goes on to its destination, where it can be seen rather than stay
// where nobody does; what became of it, to follow the reason it could not go back.
QString moveOn(const DirectoryHandle& staging, const QString& name, const Entry& entry) {
    const auto folder = DirectoryHandle::open(deletingLastPathComponent(entry.destination));
    if (!folder)
        return QStringLiteral(", nor can it go on to its destination: ") + folder.error().description();
    const QString target = lastPathComponent(entry.destination);
    const auto moved = renameNoReplace(staging, name, *folder, target);
    if (isFree(staging, name) && holds(*folder, target, entry))
        return QStringLiteral(", so it went on to its destination");
    return QStringLiteral(", nor can it go on to its destination: ") +
           (moved ? QStringLiteral("the move could not be verified") : moved.error().description());
}

// Puts one entry back under its source name; the reason when it cannot.
std::optional<QString> returnEntry(const Entry& entry, const QString& stagingFolder,
                                   const QString& quarantineRoot) {
    const QString homePath = deletingLastPathComponent(entry.source);
    const QString homeName = lastPathComponent(entry.source);
    auto home = DirectoryHandle::open(homePath);
    if (home && holds(*home, homeName, entry))
        return std::nullopt;

    // Where the moves may have left it: the destination, or the staging name on the way there.
    std::vector<std::pair<QString, QString>> places{
        {deletingLastPathComponent(entry.destination), lastPathComponent(entry.destination)}};
    if (!entry.stagingName.isEmpty())
        places.emplace_back(stagingFolder, entry.stagingName);
    for (const auto& [folderPath, name] : places) {
        const auto folder = DirectoryHandle::open(folderPath);
        if (!folder || !holds(*folder, name, entry))
            continue;
        const QString place = QStringLiteral("it is at ") + appendingPathComponent(folderPath, name);
        if (!home)
            home = openHome(homePath, quarantineRoot);
        if (!home)
            return place + QStringLiteral(", and its source folder is unavailable: ") +
                   home.error().description() +
                   (folderPath == stagingFolder ? moveOn(*folder, name, entry) : QString());
        if (!isFree(*home, homeName))
            return place + QStringLiteral(", and something else now stands at its source");
        const auto moved = renameNoReplace(*folder, name, *home, homeName);
        if (isFree(*folder, name) && holds(*home, homeName, entry))
            return std::nullopt;
        return place +
               (moved ? QStringLiteral(", and the move back could not be verified")
                      : QStringLiteral(", and it could not be moved back: ") + moved.error().description());
    }
    return QStringLiteral("it is not where the transaction took it");
}

// A path standardised as it was recorded, of a bundle of an allowed format.
bool isBundlePath(const QString& path) {
    return standardizedPath(path) == path &&
           PathPolicy::allowedPluginExtensions().contains(pathExtension(path).toLower());
}

// A top-level item of the Trash folder a request may name: the console user's.
bool isTrashItem(const QString& path, const std::optional<QString>& trashFolder) {
    return isBundlePath(path) && trashFolder && deletingLastPathComponent(path) == *trashFolder;
}

// Whether every path of `entry` is one a request of its kind could have named, its Trash the console
// user's (`trashFolder`), and its staging name, if any, one the helper makes. Only the folders are
// judged, not what stands at the paths now.
bool passesPolicy(const HelperRequestPolicy& policy, const std::optional<QString>& trashFolder,
                  TransactionKind kind, const Entry& entry) {
    const PathPolicy& paths = policy.pathPolicy();
    const auto inPluginFolder = [&](const QString& path) {
        return isBundlePath(path) &&
               HelperRequestPolicy::verifiedOriginalLocationURL(path, paths.approvedSystemPluginRoots());
    };
    const auto inQuarantine = [&](const QString& path) {
        const QString operation = lastPathComponent(deletingLastPathComponent(path));
        return paths.verifiedQuarantineItemURL(path, lastPathComponent(path), operation) == path;
    };
    const auto inTrash = [&](const QString& path) { return isTrashItem(path, trashFolder); };
    if (!entry.stagingName.isEmpty() && !parseUuid(entry.stagingName))
        return false;
    switch (kind) {
    case TransactionKind::quarantine:
        return inPluginFolder(entry.source) && inQuarantine(entry.destination);
    case TransactionKind::restore:
        return inQuarantine(entry.source) && inPluginFolder(entry.destination);
    case TransactionKind::trash:
        return inQuarantine(entry.source) && inTrash(entry.destination);
    case TransactionKind::trashRestore:
        return inTrash(entry.source) && inPluginFolder(entry.destination);
    }
    return false;
}

// Where an entry of a Trash kind stands for the ledger: its place in the Trash and its original one.
std::pair<QString, QString> trashAndOriginalPaths(TransactionKind kind, const Entry& entry) {
    return kind == TransactionKind::trash ? std::pair(entry.destination, entry.source)
                                          : std::pair(entry.source, entry.destination);
}

// The Trash of an interrupted Trash move or recovery when it is the home Trash of a user not at the
// console, and every entry would pass the policy were that user there: their application settles its
// journal from the disk once they are back, so it is settled for them, not for another user.
std::optional<QString> anotherUsersTrash(const RecordedTransaction& transaction,
                                         const HelperRequestPolicy& policy) {
    const TransactionKind kind = transaction.kind;
    if (transaction.committed || transaction.entries.empty() ||
        (kind != TransactionKind::trash && kind != TransactionKind::trashRestore))
        return std::nullopt;
    const QString trash =
        deletingLastPathComponent(trashAndOriginalPaths(kind, transaction.entries.front()).first);
    if (!homeOfTrashFilesFolder(trash) || trash == policy.consoleUserTrashURL())
        return std::nullopt;
    for (const Entry& entry : transaction.entries) {
        if (!passesPolicy(policy, trash, kind, entry))
            return std::nullopt;
    }
    return trash;
}

// Whether the Trash item `name` has a description of its user's in `info`, whatever it says.
bool isDescribed(const DirectoryHandle& info, const QString& name, uid_t user) {
    const auto status = info.entryStatus(name + QStringLiteral(".trashinfo"));
    return status && S_ISREG(status->st_mode) && status->st_uid == user && status->st_size > 0;
}

bool isDescribed(const QString& filesFolder, const QString& name, uid_t user) {
    const auto info = DirectoryHandle::open(HomeTrash::infoFolderForFilesFolder(filesFolder));
    return info && isDescribed(*info, name, user);
}

// The ledger and the `.trashinfo` files follow the bundles. One in the Trash keeps (or gets back) its
// record and description, and one in the staging folder its record, by which it is put in the Trash
// afterwards. Both go only once the bundle is verified at the transaction's other end: a Trash that
// cannot be opened or looked into (a locked or unmounted home, a link swapped in) may still hold it,
// and a record naming a place where nothing stands is harmless, as every request checks identity.
// Whether every record and description to be written was.
bool settleTrash(TransactionKind kind, const std::vector<Entry>& entries, const TrashLedger& ledger,
                 DiskSteps& steps) {
    bool written = true;
    std::vector<TrashLedgerRecord> named;
    QStringList absent;
    const auto staging = DirectoryHandle::open(ledger.stagingFolder());
    const std::vector<TrashLedgerRecord> records =
        ledger.records().value_or(std::vector<TrashLedgerRecord>{});
    for (const Entry& entry : entries) {
        const auto [trashPath, otherPath] = trashAndOriginalPaths(kind, entry);
        const QString filesFolder = deletingLastPathComponent(trashPath);
        const QString name = lastPathComponent(trashPath);
        const auto folder = DirectoryHandle::open(filesFolder);
        if (folder && holds(*folder, name, entry)) {
            named.push_back({trashPath, entry.identity, entry.owner});
            // Back in the Trash after a recovery was undone, a bundle keeps the description its Trash
            // move wrote, which names where it came from then.
            const auto status = folder->status();
            if (status &&
                !(kind == TransactionKind::trashRestore && isDescribed(filesFolder, name, status->st_uid)))
                written = HomeTrash::writeTrashInfo(filesFolder, name, otherPath, status->st_uid) && written;
            continue;
        }
        if (staging && !entry.stagingName.isEmpty() && holds(*staging, entry.stagingName, entry)) {
            // A try to place it stopped half way may have given its record another name already.
            if (std::none_of(records.begin(), records.end(), [&](const TrashLedgerRecord& record) {
                    return record.identity.inode == entry.identity.inode && record.owner == entry.owner;
                }))
                named.push_back({trashPath, entry.identity, entry.owner});
            continue;
        }
        const auto other = DirectoryHandle::open(deletingLastPathComponent(otherPath));
        if (!other || !holds(*other, lastPathComponent(otherPath), entry))
            continue;
        absent.append(trashPath);
        // A description stays with whatever of the user's now has that name.
        if (folder && isFree(*folder, name))
            HomeTrash::removeTrashInfo(filesFolder, name);
    }
    if (!named.empty() && !ledger.add(named, steps))
        written = false;
    // A record left behind only names an empty place.
    if (!absent.isEmpty())
        (void)ledger.remove(absent, steps);
    return written;
}

// Every bundle is the very object the transaction moved, standing at its destination: only the
// commit mark is missing.
bool everyBundleArrived(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        const auto folder = DirectoryHandle::open(deletingLastPathComponent(entry.destination));
        if (!folder || !holds(*folder, lastPathComponent(entry.destination), entry))
            return false;
    }
    return !entries.empty();
}

// What follows the bundles once they stand where they will stay: the Trash ledger and descriptions,
// the staging folder, and the operation folders the transaction emptied (after a rollback, those of
// a quarantine; after finished moves, those a restore or a Trash move left).
// Whether the Trash ledger and descriptions written are.
bool tidyAfter(const RecordedTransaction& transaction, const TrashLedger& ledger, bool finished,
               DiskSteps& steps) {
    const TransactionKind kind = transaction.kind;
    bool written = true;
    if (kind == TransactionKind::trash || kind == TransactionKind::trashRestore) {
        written = settleTrash(kind, transaction.entries, ledger, steps);
        if (const auto folder = DirectoryHandle::open(deletingLastPathComponent(ledger.stagingFolder())))
            (void)folder->removeEmptyChildDirectory(lastPathComponent(ledger.stagingFolder()));
    }
    if (!finished && kind == TransactionKind::quarantine) {
        std::vector<ValidatedPrivilegedQuarantineItem> items;
        for (const Entry& entry : transaction.entries)
            items.push_back({entry.source, entry.destination});
        removeEmptyOperationFolders(items);
    }
    if (finished && (kind == TransactionKind::restore || kind == TransactionKind::trash)) {
        std::vector<ValidatedPrivilegedRestoreItem> items;
        for (const Entry& entry : transaction.entries)
            items.push_back({entry.source, entry.destination});
        removeEmptiedSourceFolders(items);
    }
    return written;
}

// What a record says of a bundle it passes through the staging folder: its name in the Trash, and the
// original place a description of it there names (the quarantine for a Trash move, as the move writes it).
struct StagedBundle {
    QString trashName;
    QString described;
};

// The staging names a record gives its bundles.
QHash<QString, StagedBundle> stagedBundlesOf(const RecordedTransaction& transaction) {
    QHash<QString, StagedBundle> names;
    for (const Entry& entry : transaction.entries) {
        if (entry.stagingName.isEmpty())
            continue;
        const auto [trashPath, originalPath] = trashAndOriginalPaths(transaction.kind, entry);
        names.insert(entry.stagingName, {lastPathComponent(trashPath), originalPath});
    }
    return names;
}

// `name`, or when something has it, "name (2).ext", "name (3).ext", …: free in `folder`, and still a
// bundle of the same format. A fresh name's description in `info` must be free too, or a description of
// the user's (one a placement stopped half way moved there): nothing else there may stand in the way.
std::optional<QString> freeNameLike(const DirectoryHandle& folder, const DirectoryHandle* info,
                                    const QString& name, uid_t user) {
    const QString extension = pathExtension(name);
    const QString base = name.chopped(extension.size() + 1);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString candidate =
            attempt == 1 ? name : QStringLiteral("%1 (%2).%3").arg(base).arg(attempt).arg(extension);
        if (isFree(folder, candidate) &&
            (attempt == 1 || !info || isFree(*info, candidate + QStringLiteral(".trashinfo")) ||
             isDescribed(*info, candidate, user)))
            return candidate;
    }
    return std::nullopt;
}

// Why a staged bundle is not placed in the Trash; `retry` when a step begun could not be finished or
// made durable and a later try may, for which the transaction record that names it is kept.
struct Unplaced {
    QString reason;
    bool retry = false;
};

// Moves the staged bundle `name`, the object `record` names, into that record's Trash folder under a
// free name; the description and the ledger record follow it there, each on disk before it takes that
// name, so that whenever the power goes it is in the staging folder or at a place the ledger names,
// described. Its path once that is on disk too, or why not.
std::expected<QString, Unplaced> placeInTrash(const DirectoryHandle& staging, const QString& name,
                                              const TrashLedgerRecord& record, const TrashLedger& ledger,
                                              const StagedBundle& bundle, DiskSteps& steps) {
    const QString filesFolder = deletingLastPathComponent(record.trashPath);
    const auto files = DirectoryHandle::open(filesFolder);
    if (!files)
        return std::unexpected(Unplaced{files.error().description()});
    const auto owner = files->status();
    if (!owner)
        return std::unexpected(Unplaced{owner.error().description()});
    // Where the user has no info folder there is no description to keep or write.
    const auto info = DirectoryHandle::open(HomeTrash::infoFolderForFilesFolder(filesFolder));
    const uid_t user = owner->st_uid;
    const QString oldName = lastPathComponent(record.trashPath);
    // A fresh name is made from its name in the transaction record: a try stopped half way may have
    // given the ledger record one already.
    const auto target = freeNameLike(*files, info ? &*info : nullptr,
                                     bundle.trashName.isEmpty() ? oldName : bundle.trashName, user);
    if (!target)
        return std::unexpected(Unplaced{QStringLiteral("no free name is left for it in the Trash")});
    const QString placed = appendingPathComponent(filesFolder, *target);
    if (info && placed != record.trashPath && !isDescribed(*info, *target, user) &&
        isDescribed(*info, oldName, user)) {
        if (auto renamed = renameNoReplace(*info, oldName + QStringLiteral(".trashinfo"), *info,
                                           *target + QStringLiteral(".trashinfo"));
            !renamed)
            return std::unexpected(Unplaced{QStringLiteral("its description could not be renamed: ") +
                                                renamed.error().description(),
                                            true});
    }
    if (info && !bundle.described.isEmpty() && !isDescribed(*info, *target, user)) {
        if (auto written = HomeTrash::writeTrashInfo(filesFolder, *target, bundle.described, user); !written)
            return std::unexpected(Unplaced{QStringLiteral("its description could not be written: ") +
                                                written.error().description(),
                                            true});
    }
    if (auto synced = syncTrashDescriptions({filesFolder}, steps); !synced)
        return std::unexpected(Unplaced{QStringLiteral("its description could not be written to disk: ") +
                                            synced.error().description(),
                                        true});
    if (placed != record.trashPath) {
        if (auto renamed = ledger.rename(record.trashPath, placed, steps); !renamed)
            return std::unexpected(Unplaced{QStringLiteral("its Trash record could not be written: ") +
                                                renamed.error().description(),
                                            true});
    }
    const auto moved = renameNoReplace(staging, name, *files, *target);
    if (!isFree(staging, name) || !holds(*files, *target, record))
        // A name the user took between the steps leaves another to try.
        return std::unexpected(
            Unplaced{moved ? QStringLiteral("its move could not be verified") : moved.error().description(),
                     !moved && moved.error().code == EEXIST});
    for (const DirectoryHandle* folder : {&*files, &staging}) {
        if (auto synced = steps.syncFolder(*folder); !synced)
            return std::unexpected(
                Unplaced{QStringLiteral("it was moved to %1, which could not be written to disk: %2")
                             .arg(placed, synced.error().description()),
                         true});
    }
    return placed;
}

// Why a staged bundle may not go into the Trash its ledger record names, if it may not: only a home
// Trash takes it, the console user's or one whose user cannot come back to it (for which no
// interrupted transaction would wait).
std::optional<QString> refusalOfTrash(const HelperRequestPolicy& policy, const QString& trashPath,
                                      const std::optional<QString>& consoleTrash) {
    const QString folder = deletingLastPathComponent(trashPath);
    if (!isBundlePath(trashPath) || !homeOfTrashFilesFolder(folder))
        return QStringLiteral("its Trash record names a place that is no home\u2019s Trash");
    if (folder != consoleTrash && policy.isTrashOfItsHomesAccount(folder))
        return QStringLiteral("its Trash is that of a user who is not at the console; it waits for them");
    return std::nullopt;
}

// A bundle in the staging folder is named by nothing a person or the application can see, whether the
// record could not put it back or no record names it (`staged`: those the record names): the one a
// Trash ledger record names goes into that Trash, and the log says so. One that cannot be placed now
// stays, named by its ledger record, for a later start. Whether the record may go: every bundle it
// names is placed or named by a ledger record, and nothing begun is left for a retry to finish.
bool returnStagedBundles(const HelperRequestPolicy& policy, const QHash<QString, StagedBundle>& staged,
                         DiskSteps& steps) {
    const TrashLedger& ledger = policy.ledger();
    const auto staging = DirectoryHandle::open(ledger.stagingFolder());
    if (!staging)
        return true;
    const QStringList names =
        QDir(ledger.stagingFolder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (names.isEmpty())
        return true;
    const auto read = ledger.records();
    const std::vector<TrashLedgerRecord> records = read.value_or(std::vector<TrashLedgerRecord>{});
    const auto stagingStatus = staging->status();
    const auto trash = policy.consoleUserTrashURL();
    bool mayEnd = true;
    for (const QString& name : names) {
        const QByteArray path = appendingPathComponent(ledger.stagingFolder(), name).toUtf8();
        if (!staged.contains(name))
            qCWarning(helperLifecycleLog, "%s is named by no transaction record", path.constData());
        const auto status = staging->entryStatus(name);
        const TrashLedgerRecord* record = nullptr;
        for (const TrashLedgerRecord& candidate : records) {
            if (status && stagingStatus &&
                isRecordedFolder(*status, *stagingStatus, candidate.identity, candidate.owner))
                record = &candidate;
        }
        std::expected<QString, Unplaced> placed =
            std::unexpected(Unplaced{QStringLiteral("no Trash record names it")});
        if (const auto refused = record ? refusalOfTrash(policy, record->trashPath, trash) : std::nullopt)
            placed = std::unexpected(Unplaced{*refused});
        else if (record)
            placed = placeInTrash(*staging, name, *record, ledger, staged.value(name), steps);
        if (placed) {
            qCWarning(helperLifecycleLog, "%s was put in the Trash as %s", path.constData(),
                      qUtf8Printable(*placed));
            continue;
        }
        if (placed.error().retry || (staged.contains(name) && !record))
            mayEnd = false;
        qCWarning(helperLifecycleLog, "%s could not be put in the Trash: %s", path.constData(),
                  qUtf8Printable(placed.error().reason));
    }
    return mayEnd;
}

// What a helper stopped at any point may leave that nothing else would remove: the temporary files
// of its two records, an empty staging folder and empty operation folders, which the application
// (not root) cannot remove.
void clearLeftovers(const TransactionRecord& record, const TrashLedger& ledger,
                    const QString& quarantineRoot) {
    removeUnfinishedPrivateFile(ledger.folder(), lastPathComponent(record.path()));
    removeUnfinishedPrivateFile(ledger.folder(), lastPathComponent(ledger.recordPath()));
    if (const auto folder = DirectoryHandle::open(ledger.folder()))
        (void)folder->removeEmptyChildDirectory(lastPathComponent(ledger.stagingFolder()));
    const auto root = DirectoryHandle::open(quarantineRoot);
    if (!root)
        return;
    const QStringList operationFolders =
        QDir(quarantineRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : operationFolders)
        (void)root->removeEmptyChildDirectory(name);
}

// Whether every folder the entries' bundles may have been renamed in or out of, each once, is synced:
// where the moves, or their undoing, left each bundle survives a power cut. A folder no longer there
// has nothing to sync.
bool syncFoldersOf(const std::vector<Entry>& entries, const QString& stagingFolder, DiskSteps& steps) {
    QSet<QString> folders;
    for (const Entry& entry : entries) {
        folders.insert(deletingLastPathComponent(entry.source));
        folders.insert(deletingLastPathComponent(entry.destination));
        if (!entry.stagingName.isEmpty())
            folders.insert(stagingFolder);
    }
    bool synced = true;
    for (const QString& path : std::as_const(folders)) {
        const auto folder = DirectoryHandle::open(path);
        if (folder && !steps.syncFolder(*folder))
            synced = false;
    }
    return synced;
}

// The descriptions the tidying wrote, on disk before the record that would have them written again
// goes.
bool syncDescriptionsOf(const RecordedTransaction& transaction, DiskSteps& steps) {
    if (transaction.kind != TransactionKind::trash && transaction.kind != TransactionKind::trashRestore)
        return true;
    QSet<QString> trashFolders;
    for (const Entry& entry : transaction.entries)
        trashFolders.insert(deletingLastPathComponent(trashAndOriginalPaths(transaction.kind, entry).first));
    return syncTrashDescriptions(trashFolders, steps).has_value();
}

// The record's end, once every bundle it names is placed where another record names it, and where
// they are and what followed them (`settled`) and the descriptions written are on disk; otherwise it is
// kept, and looked at again before the next request. Whether it was kept.
bool endRecord(const RecordedTransaction& transaction, const TransactionRecord& record, bool settled,
               DiskSteps& steps) {
    if (settled && syncDescriptionsOf(transaction, steps) && record.remove(steps))
        return false;
    qCWarning(helperLifecycleLog,
              "%s is kept: a bundle it names could not be placed, or where its bundles are could not be "
              "written to disk",
              qUtf8Printable(record.path()));
    return true;
}

// Only the entries that pass the policy, with `trash` as the Trash, are acted on; the others are logged
// and left where they are. Whether any was dropped.
bool dropEntriesOutsidePolicy(RecordedTransaction& transaction, const HelperRequestPolicy& policy,
                              const std::optional<QString>& trash, TransactionRecoveryReport& report) {
    return std::erase_if(transaction.entries, [&](const Entry& entry) {
               if (passesPolicy(policy, trash, transaction.kind, entry))
                   return false;
               report.leftInPlace.append(entry.source);
               qCWarning(helperLifecycleLog,
                         "%s is left where it is: its record names a place the path policy refuses",
                         qUtf8Printable(entry.source));
               return true;
           }) > 0;
}

// `whole`: no entry of the record was dropped. Whether where its bundles are is on disk, and what
// follows them written.
bool settleRecord(const RecordedTransaction& transaction, bool whole, const HelperRequestPolicy& policy,
                  TransactionRecoveryReport& report, DiskSteps& steps) {
    const TrashLedger& ledger = policy.ledger();
    const QString& quarantineRoot = policy.pathPolicy().quarantineRoot();
    const QByteArray kind = transactionKindText(transaction.kind).toUtf8();
    const QByteArray id = HelperLog::privateHash(transaction.transactionID).toUtf8();
    if (transaction.committed) {
        report.found = TransactionRecoveryReport::Found::committed;
        qCInfo(helperLifecycleLog,
               "The privileged %s %s had finished before the helper stopped; its record is removed",
               kind.constData(), id.constData());
        // The helper may have stopped before the tidying that follows the commit was over.
        return tidyAfter(transaction, ledger, true, steps);
    }

    // Stopped after its last move but before its commit mark: the application settles a journal
    // whose every bundle moved as done, and may already have, so the moves stand. What is left of a
    // record that lost an entry to the policy (forged or damaged) cannot tell that, and is undone.
    if (whole && everyBundleArrived(transaction.entries)) {
        report.found = TransactionRecoveryReport::Found::finished;
        qCInfo(helperLifecycleLog,
               "The privileged %s %s had moved every bundle before the helper stopped; they stay where "
               "they are",
               kind.constData(), id.constData());
        const bool onDisk = syncFoldersOf(transaction.entries, ledger.stagingFolder(), steps);
        return tidyAfter(transaction, ledger, true, steps) && onDisk;
    }

    report.found = TransactionRecoveryReport::Found::interrupted;
    qCInfo(helperLifecycleLog, "Rolling back the interrupted privileged %s %s with %lld bundles",
           kind.constData(), id.constData(), static_cast<long long>(transaction.entries.size()));
    for (auto entry = transaction.entries.rbegin(); entry != transaction.entries.rend(); ++entry) {
        if (const auto reason = returnEntry(*entry, ledger.stagingFolder(), quarantineRoot)) {
            report.leftInPlace.append(entry->source);
            qCWarning(helperLifecycleLog, "%s could not be returned: %s", qUtf8Printable(entry->source),
                      qUtf8Printable(*reason));
        } else {
            ++report.returned;
        }
    }

    const bool onDisk = syncFoldersOf(transaction.entries, ledger.stagingFolder(), steps);
    const bool written = tidyAfter(transaction, ledger, false, steps);
    qCInfo(helperLifecycleLog,
           "Rolled back the interrupted privileged %s %s: %d of %lld bundles are where they were",
           kind.constData(), id.constData(), report.returned,
           static_cast<long long>(transaction.entries.size()));
    return onDisk && written;
}

} // namespace

TransactionRecoveryReport recoverInterruptedTransaction(const TransactionRecord& record,
                                                        const HelperRequestPolicy& policy, DiskSteps& steps) {
    TransactionRecoveryReport report;
    const auto read = record.read();
    if (!read) {
        report.found = TransactionRecoveryReport::Found::unreadable;
        qCCritical(helperLifecycleLog, "%s", qUtf8Printable(record.unreadableText(read.error())));
        return report;
    }
    QHash<QString, StagedBundle> staged;
    // The record's transaction once settled, and whether where its bundles are is on disk.
    std::optional<RecordedTransaction> settled;
    bool onDisk = false;
    if (*read) {
        RecordedTransaction transaction = **read;
        const auto othersTrash = anotherUsersTrash(transaction, policy);
        if (othersTrash && policy.isTrashOfItsHomesAccount(*othersTrash)) {
            report.found = TransactionRecoveryReport::Found::waitingForItsUser;
            report.awaitedTrash = *othersTrash;
            qCWarning(helperLifecycleLog, "The privileged %s %s was interrupted. %s",
                      qUtf8Printable(transactionKindText(transaction.kind)),
                      qUtf8Printable(HelperLog::privateHash(transaction.transactionID)),
                      qUtf8Printable(record.waitingText(*othersTrash)));
        } else {
            // A Trash whose user cannot come back to it is settled as it would be for them.
            const auto trash = othersTrash ? othersTrash : policy.consoleUserTrashURL();
            const bool whole = !dropEntriesOutsidePolicy(transaction, policy, trash, report);
            onDisk = settleRecord(transaction, whole, policy, report, steps);
            settled = transaction;
        }
        staged = stagedBundlesOf(transaction);
    }
    const bool placed = returnStagedBundles(policy, staged, steps);
    if (settled)
        report.kept = endRecord(*settled, record, onDisk && placed, steps);
    clearLeftovers(record, policy.ledger(), policy.pathPolicy().quarantineRoot());
    return report;
}

std::optional<QString> trashAwaitingItsUser(const RecordedTransaction& transaction,
                                            const HelperRequestPolicy& policy) {
    const auto trash = anotherUsersTrash(transaction, policy);
    return trash && policy.isTrashOfItsHomesAccount(*trash) ? trash : std::nullopt;
}

} // namespace quorvane
