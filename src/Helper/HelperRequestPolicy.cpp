/*
 * Checks each kind of privileged request (quarantine, restore, move to Trash, recovery from Trash)
 * before anything on disk is moved, and maps each rejection to a user-facing text. Every kind
 * passes through validatePairs: first the transaction id, then the item count, then each item's
 * own path checks, then a conflict check across all paths. Per-item path checks come from
 * PathPolicy, or from verifiedOriginalLocationURL for recovery destinations. Both Trash kinds
 * first resolve the console user's Trash and rewrite the user-supplied Trash paths onto the real
 * home. Recovery then also requires a matching ledger record for each source.
 */
#include "Helper/HelperRequestPolicy.h"

#include "Platform/DirectoryHandle.h"
#include "Platform/HomeTrash.h"
#include "Shared/HomeTrashLocation.h"
#include "Shared/PasswordDatabase.h"
#include "Shared/QuorvaneHelperProtocol.h"
#include "Support/Paths.h"
#include "Support/Uuid.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace quorvane {

namespace {

bool isUuidText(const QString& text) {
    return parseUuid(text).has_value();
}

// Both bounds are inclusive.
bool validItemCount(std::size_t count) {
    return count >= std::size_t(minimumTransactionItemCount) &&
           count <= std::size_t(maximumTransactionItemCount);
}

// Injected lookups replace lstat entirely. A path containing NUL is rejected, because the C string
// would end at the NUL and a shorter path would be examined.
std::optional<struct stat> linkStatus(const QString& path, PathLookups* lookups = nullptr) {
    if (lookups)
        return lookups->linkStatus(path);
    struct stat status {};
    if (path.contains(QChar(0)) || ::lstat(path.toUtf8().constData(), &status) != 0)
        return std::nullopt;
    return status;
}

bool isLink(const QString& path, PathLookups* lookups) {
    const auto status = linkStatus(path, lookups);
    return status && S_ISLNK(status->st_mode);
}

// Uses lstat, so a link to a folder is not a real directory.
bool isRealDirectory(const QString& path, PathLookups* lookups) {
    const auto status = linkStatus(path, lookups);
    return status && S_ISDIR(status->st_mode);
}

// The error cases of one request kind that the shared item loop reports itself.
struct PairKindErrors {
    HelperRequestPolicyError transactionIdentifier;
    HelperRequestPolicyError itemCount;
    HelperRequestPolicyError conflict;
};

// Checks stop at the first failure and return it. After each item passes, every source and
// destination across the request must be distinct: items A→B and then B→C fail at B, and so does a
// single item A→A. Paths are compared exactly as the item checker returned them.
template <class Item, class Request, class ValidateItem>
[[nodiscard]] PolicyResult<Item> validatePairs(const Request& request, const PairKindErrors& errors,
                                               ValidateItem validateItem) {
    if (!isUuidText(request.transactionID))
        return std::unexpected(errors.transactionIdentifier);
    if (!validItemCount(request.items.size()))
        return std::unexpected(errors.itemCount);
    QSet<QString> seen;
    std::vector<Item> validated;
    validated.reserve(request.items.size());
    for (const auto& item : request.items) {
        const std::expected<Item, HelperRequestPolicyError> checked = validateItem(item);
        if (!checked)
            return std::unexpected(checked.error());
        if (checked->source == checked->destination || seen.contains(checked->source))
            return std::unexpected(errors.conflict);
        seen.insert(checked->source);
        if (seen.contains(checked->destination))
            return std::unexpected(errors.conflict);
        seen.insert(checked->destination);
        validated.push_back(*checked);
    }
    return validated;
}

} // namespace

// Built once, on the first call; lookup order does not depend on table order, since each code
// appears once.
const std::vector<std::pair<HelperRequestPolicyError, QString>>& helperRequestPolicyErrorTexts() {
    using E = HelperRequestPolicyError;
    static const std::vector<std::pair<E, QString>> texts{
        {E::invalidTransactionIdentifier,
         QStringLiteral("The quarantine transaction identifier is invalid.")},
        {E::invalidItemCount,
         QStringLiteral("The quarantine request contains an invalid number of plugin bundles.")},
        {E::invalidSource,
         QStringLiteral("A source is not a verified plugin bundle in an approved system location.")},
        {E::invalidDestination,
         QStringLiteral("A destination is outside Quorvane\u2019s protected quarantine structure.")},
        {E::duplicateOrConflictingPath,
         QStringLiteral("The quarantine request contains a duplicate or conflicting path.")},
        {E::invalidRestoreTransactionIdentifier,
         QStringLiteral("The restore transaction identifier is invalid.")},
        {E::invalidRestoreItemCount,
         QStringLiteral("The restore request contains an invalid number of plugin bundles.")},
        {E::invalidRestoreSource,
         QStringLiteral("A restore source is outside Quorvane\u2019s protected quarantine structure.")},
        {E::invalidRestoreDestination,
         QStringLiteral("A restore destination is not a verified system plugin location.")},
        {E::duplicateOrConflictingRestorePath,
         QStringLiteral("The restore request contains a duplicate or conflicting path.")},
        {E::invalidTrashTransactionIdentifier,
         QStringLiteral("The Trash transaction identifier is invalid.")},
        {E::invalidTrashItemCount,
         QStringLiteral("The Trash request contains an invalid number of plugin bundles.")},
        {E::invalidTrashSource,
         QStringLiteral("A Trash source is outside Quorvane\u2019s protected quarantine structure.")},
        {E::invalidTrashDestination,
         QStringLiteral("A Trash destination is outside the logged-in user\u2019s Finder Trash.")},
        {E::duplicateOrConflictingTrashPath,
         QStringLiteral("The Trash request contains a duplicate or conflicting path.")},
        {E::invalidTrashRestoreTransactionIdentifier,
         QStringLiteral("The Trash recovery transaction identifier is invalid.")},
        {E::invalidTrashRestoreItemCount,
         QStringLiteral("The Trash recovery request contains an invalid number of plugin bundles.")},
        {E::invalidOrDuplicateRecoveryRecord,
         QStringLiteral("The Trash recovery request contains an invalid or duplicate recovery record.")},
        {E::invalidTrashRestoreFormat,
         QStringLiteral("A Trash recovery item has an unsupported plugin format.")},
        {E::trashRestoreFilenameMismatch,
         QStringLiteral("A Trash recovery item does not match its recorded original bundle filename.")},
        {E::invalidTrashRestoreSource,
         QStringLiteral("A Trash recovery source is not a verified top-level plugin bundle in the logged-in "
                        "user\u2019s Finder Trash.")},
        {E::invalidTrashRestoreDestination,
         QStringLiteral("A Trash recovery destination is not a verified original plugin location.")},
        {E::duplicateOrConflictingTrashRestorePath,
         QStringLiteral("The Trash recovery request contains a duplicate or conflicting path.")},
        {E::consoleUserTrashUnavailable,
         QStringLiteral("Quorvane could not verify the logged-in user\u2019s Finder Trash.")},
    };
    return texts;
}

// A linear search; a code missing from the table gives an empty string.
QString description(HelperRequestPolicyError error) {
    for (const auto& [entry, text] : helperRequestPolicyErrorTexts()) {
        if (entry == error)
            return text;
    }
    return {};
}

// Three outcomes: an error when the database could not be asked; none when there is no entry or
// its home is empty; otherwise the home.
std::expected<std::optional<QString>, SyscallError> homeInPasswordDatabase(uid_t uid) {
    const auto entry = lookUpPasswordEntry(uid);
    if (!entry)
        return std::unexpected(SyscallError{entry.error()});
    return *entry && !(*entry)->home.isEmpty() ? std::optional((*entry)->home) : std::nullopt;
}

// m_ledger is built from m_pathPolicy, so this relies on m_pathPolicy being declared before
// m_ledger in the class, since members are initialised in declaration order.
HelperRequestPolicy::HelperRequestPolicy(PathPolicy pathPolicy, const ConsoleUserProvider& consoleUsers,
                                         AccountHomes accountHomes)
    : m_pathPolicy(std::move(pathPolicy)), m_consoleUsers(consoleUsers),
      m_accountHomes(std::move(accountHomes)), m_ledger(m_pathPolicy.quarantineRoot()) {}

PolicyResult<ValidatedPrivilegedQuarantineItem>
HelperRequestPolicy::validateQuarantineRequest(const PrivilegedQuarantineRequest& request,
                                               PathLookups* lookups) const {
    using E = HelperRequestPolicyError;
    return validatePairs<ValidatedPrivilegedQuarantineItem>(
        request, {E::invalidTransactionIdentifier, E::invalidItemCount, E::duplicateOrConflictingPath},
        [this, lookups](
            const PrivilegedQuarantineItem& item) -> std::expected<ValidatedPrivilegedQuarantineItem, E> {
            // The source is verified first because its file name is the name the quarantine
            // destination must carry.
            const auto source = m_pathPolicy.verifiedSystemPluginURL(item.sourcePath, lookups);
            if (!source)
                return std::unexpected(E::invalidSource);
            const auto destination = m_pathPolicy.verifiedQuarantineItemURL(
                item.destinationPath, lastPathComponent(*source), item.operationID, lookups);
            if (!destination)
                return std::unexpected(E::invalidDestination);
            return ValidatedPrivilegedQuarantineItem{*source, *destination};
        });
}

PolicyResult<ValidatedPrivilegedRestoreItem>
HelperRequestPolicy::validateRestoreRequest(const PrivilegedRestoreRequest& request,
                                            PathLookups* lookups) const {
    using E = HelperRequestPolicyError;
    return validatePairs<ValidatedPrivilegedRestoreItem>(
        request,
        {E::invalidRestoreTransactionIdentifier, E::invalidRestoreItemCount,
         E::duplicateOrConflictingRestorePath},
        [this,
         lookups](const PrivilegedRestoreItem& item) -> std::expected<ValidatedPrivilegedRestoreItem, E> {
            // Mirror of the quarantine check: the destination is verified first, and its name is
            // the one the quarantine source must carry.
            const auto destination = m_pathPolicy.verifiedSystemPluginURL(item.destinationPath, lookups);
            if (!destination)
                return std::unexpected(E::invalidRestoreDestination);
            const auto source = m_pathPolicy.verifiedQuarantineItemURL(
                item.sourcePath, lastPathComponent(*destination), item.operationID, lookups);
            if (!source)
                return std::unexpected(E::invalidRestoreSource);
            return ValidatedPrivilegedRestoreItem{*source, *destination};
        });
}

PolicyResult<ValidatedPrivilegedTrashItem>
HelperRequestPolicy::validateTrashRequest(const PrivilegedTrashRequest& request, PathLookups* lookups) const {
    const auto trash = consoleUserTrash();
    if (!trash)
        return std::unexpected(HelperRequestPolicyError::consoleUserTrashUnavailable);
    // Only the destinations are rewritten onto the real home; the sources are quarantine paths and
    // stay as given.
    PrivilegedTrashRequest onDisk = request;
    for (PrivilegedTrashItem& item : onDisk.items)
        item.destinationPath = trash->onRealHome(item.destinationPath);
    return validateTrashItems(onDisk, trash->folder, lookups);
}

PolicyResult<ValidatedPrivilegedTrashItem>
HelperRequestPolicy::validateTrashItems(const PrivilegedTrashRequest& request, const QString& trashFolder,
                                        PathLookups* lookups) const {
    using E = HelperRequestPolicyError;
    return validatePairs<ValidatedPrivilegedTrashItem>(
        request,
        {E::invalidTrashTransactionIdentifier, E::invalidTrashItemCount, E::duplicateOrConflictingTrashPath},
        [this, &trashFolder,
         lookups](const PrivilegedTrashItem& item) -> std::expected<ValidatedPrivilegedTrashItem, E> {
            // A Trash source is checked against its own name, so only its location and operation
            // id are verified; the destination must keep the source's extension.
            const QString name = lastPathComponent(item.sourcePath);
            const auto source =
                m_pathPolicy.verifiedQuarantineItemURL(item.sourcePath, name, item.operationID, lookups);
            if (!source)
                return std::unexpected(E::invalidTrashSource);
            const auto destination = PathPolicy::verifiedTrashDestinationURL(
                item.destinationPath, trashFolder, pathExtension(*source), lookups);
            if (!destination)
                return std::unexpected(E::invalidTrashDestination);
            return ValidatedPrivilegedTrashItem{*source, *destination};
        });
}

PolicyResult<ValidatedPrivilegedTrashRestoreItem>
HelperRequestPolicy::validateTrashRestoreRequest(const PrivilegedTrashRestoreRequest& request,
                                                 PathLookups* lookups) const {
    const auto trash = consoleUserTrash();
    if (!trash)
        return std::unexpected(HelperRequestPolicyError::consoleUserTrashUnavailable);
    // Only the sources, which lie in the Trash, are rewritten onto the real home.
    PrivilegedTrashRestoreRequest onDisk = request;
    for (PrivilegedTrashRestoreItem& item : onDisk.items)
        item.sourcePath = trash->onRealHome(item.sourcePath);
    auto items =
        validateTrashRestoreItems(onDisk, trash->folder, m_pathPolicy.approvedSystemPluginRoots(), lookups);
    if (!items)
        return items;
    // Read once for all items. Unreadable records, a missing record, or a source or Trash folder
    // that cannot be examined fail the whole request as an invalid source.
    const auto records = m_ledger.records();
    // A record may be older than the last reboot, which may have renumbered the Trash's file system.
    const auto folder = linkStatus(trash->folder, lookups);
    for (const ValidatedPrivilegedTrashRestoreItem& item : *items) {
        const auto status = linkStatus(item.source, lookups);
        const TrashLedgerRecord* record = records ? TrashLedger::find(*records, item.source) : nullptr;
        if (!record || !status || !folder ||
            !isRecordedFolder(*status, *folder, record->identity, record->owner))
            return std::unexpected(HelperRequestPolicyError::invalidTrashRestoreSource);
    }
    return items;
}

PolicyResult<ValidatedPrivilegedTrashRestoreItem>
HelperRequestPolicy::validateTrashRestoreItems(const PrivilegedTrashRestoreRequest& request,
                                               const QString& trashFolder, const QStringList& approvedRoots,
                                               PathLookups* lookups) const {
    using E = HelperRequestPolicyError;
    // Lives outside the lambda and is captured by reference, so record ids are unique across all
    // items of the request.
    QSet<QString> recordsSeen;
    return validatePairs<ValidatedPrivilegedTrashRestoreItem>(
        request,
        {E::invalidTrashRestoreTransactionIdentifier, E::invalidTrashRestoreItemCount,
         E::duplicateOrConflictingTrashRestorePath},
        [&](const PrivilegedTrashRestoreItem& item) -> std::expected<ValidatedPrivilegedTrashRestoreItem, E> {
            if (!isUuidText(item.recoveryRecordID) || recordsSeen.contains(item.recoveryRecordID))
                return std::unexpected(E::invalidOrDuplicateRecoveryRecord);
            recordsSeen.insert(item.recoveryRecordID);

            // The format code is trimmed and upper-cased before lookup: "  au " is looked up as
            // "AU".
            const QString formatCode = item.format.trimmed().toUpper();
            const auto extension = PathPolicy::pluginFormatExtensions().constFind(formatCode);
            if (extension == PathPolicy::pluginFormatExtensions().constEnd())
                return std::unexpected(E::invalidTrashRestoreFormat);
            const QString expectedExtension = *extension;

            // Compared on the raw path first; the standardized path is checked again below, since
            // standardizing can change the last component.
            if (lastPathComponent(item.destinationPath) != item.originalBundleFilename)
                return std::unexpected(E::trashRestoreFilenameMismatch);

            const auto source =
                PathPolicy::verifiedTrashSourceURL(item.sourcePath, trashFolder, expectedExtension, lookups);
            if (!source)
                return std::unexpected(E::invalidTrashRestoreSource);

            if (!item.destinationPath.startsWith(QLatin1Char('/')) ||
                item.destinationPath.contains(QChar(0)) || item.originalBundleFilename.isEmpty() ||
                !PathPolicy::allowedPluginExtensions().contains(expectedExtension.toLower()))
                return std::unexpected(E::invalidTrashRestoreDestination);
            // The standardized destination must keep the recorded file name and the expected
            // extension (compared case-insensitively), have only real folders up to an approved
            // root, and not itself be a link.
            const QString destination = standardizedPath(item.destinationPath);
            if (lastPathComponent(destination) != item.originalBundleFilename ||
                pathExtension(destination).toLower() != expectedExtension.toLower() ||
                !verifiedOriginalLocationURL(destination, approvedRoots, lookups) ||
                isLink(destination, lookups))
                return std::unexpected(E::invalidTrashRestoreDestination);

            return ValidatedPrivilegedTrashRestoreItem{*source, destination, item.recoveryRecordID};
        });
}

// Example: with home "/h/u" and realHome "/v/h/u", "/h/u/T/x" becomes "/v/h/u/T/x". A path that is
// relative, contains NUL, or lies outside home, including "/h/ux", is returned unchanged, so the
// later checks reject it.
QString ConsoleUserTrash::onRealHome(const QString& path) const {
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return path;
    const QString standard = standardizedPath(path);
    if (standard != home && !standard.startsWith(home + QLatin1Char('/')))
        return path;
    return realHome + standard.mid(home.size());
}

// No user, root, a home that is relative or contains NUL, or a home whose canonical path is empty
// (for example a missing home) gives none. The Trash folder must open and be owned by that user.
std::optional<ConsoleUserTrash> HelperRequestPolicy::consoleUserTrash() const {
    const std::optional<ConsoleUser> user = m_consoleUsers.consoleUser();
    if (!user || user->uid == 0 || !user->home.startsWith(QLatin1Char('/')) || user->home.contains(QChar(0)))
        return std::nullopt;
    ConsoleUserTrash trash;
    trash.home = standardizedPath(user->home);
    trash.realHome = QFileInfo(trash.home).canonicalFilePath();
    if (trash.realHome.isEmpty())
        return std::nullopt;
    trash.folder = HomeTrash::filesFolder(trash.realHome);
    // Opened one component at a time from the root without following a link: the real home has none,
    // so any link met lies below it.
    const auto folder = DirectoryHandle::open(trash.folder);
    if (!folder)
        return std::nullopt;
    const auto status = folder->status();
    if (!status || status->st_uid != user->uid)
        return std::nullopt;
    return trash;
}

std::optional<QString> HelperRequestPolicy::consoleUserTrashURL() const {
    const auto trash = consoleUserTrash();
    return trash ? std::optional(trash->folder) : std::nullopt;
}

// False when no home can be derived from the folder, the folder does not open, or it is owned by
// root. Otherwise the account's home, once standardized and canonicalized, must equal the derived
// home.
bool HelperRequestPolicy::isTrashOfItsHomesAccount(const QString& filesFolder) const {
    const auto home = homeOfTrashFilesFolder(filesFolder);
    if (!home)
        return false;
    const auto folder = DirectoryHandle::open(filesFolder);
    if (!folder)
        return false;
    const auto status = folder->status();
    if (!status || status->st_uid == 0)
        return false;
    const auto accountHome = m_accountHomes(status->st_uid);
    // A password database that could not be asked does not tell that the account is gone.
    if (!accountHome)
        return true;
    // The home as the account names it may be reached through a link; the Trash is on its real path.
    return *accountHome && (*accountHome)->startsWith(QLatin1Char('/')) &&
           QFileInfo(standardizedPath(**accountHome)).canonicalFilePath() == *home;
}

// Takes the first approved root that the target lies strictly beneath, then walks up from the
// target's parent to that root, and each folder on the way must be a real folder. Example: root
// "/R" and target "/R/A/B/x.ext" check "/R/A/B", "/R/A" and "/R".
bool HelperRequestPolicy::verifiedOriginalLocationURL(const QString& destination,
                                                      const QStringList& approvedRoots,
                                                      PathLookups* lookups) {
    const QString target = standardizedPath(destination);
    QString root;
    for (const QString& candidate : approvedRoots) {
        const QString standardRoot = standardizedPath(candidate);
        if (target.startsWith(standardRoot + QLatin1Char('/'))) {
            root = standardRoot;
            break;
        }
    }
    if (root.isEmpty())
        return false;
    QString folder = deletingLastPathComponent(target);
    // Becoming shorter than the root means the walk has passed above it; parent == folder stops
    // the walk at "/".
    if (folder.size() < root.size())
        return false;
    for (;;) {
        if (!isRealDirectory(folder, lookups))
            return false;
        if (folder == root)
            return true;
        const QString parent = deletingLastPathComponent(folder);
        if (parent == folder)
            return false;
        folder = parent;
        if (folder.size() < root.size())
            return false;
    }
}

} // namespace quorvane
