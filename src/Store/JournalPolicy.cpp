#include "Store/JournalPolicy.h"

#include "Model/Identity.h"
#include "Planning/RecordPlaces.h"
#include "Shared/QuorvaneHelperProtocol.h"
#include "Support/Paths.h"
#include "Support/PlainText.h"
#include "Support/Uuid.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <type_traits>

namespace quorvane {

namespace {

namespace Reason {
const QString transaction = QStringLiteral("Its transaction identifier is not valid.");
const QString size = QStringLiteral("It holds more plugin bundles than one transaction may carry.");
const QString source =
    QStringLiteral("An item\u2019s source is outside the places the helper moves it from.");
const QString destination =
    QStringLiteral("An item\u2019s destination is outside the places the helper moves it to.");
const QString conflict = QStringLiteral("It names the same path twice.");
const QString record = QStringLiteral("An item\u2019s recovery record is not valid.");
const QString operationInUse =
    QStringLiteral("An item\u2019s operation identifier already belongs to another bundle.");
const QString destinationTaken =
    QStringLiteral("An item\u2019s destination is already another recorded bundle.");
const QString spelling = QStringLiteral(
    "An item\u2019s path holds \u201c.\u201d or \u201c..\u201d, a repeated slash or a trailing slash.");
const QString folder = QStringLiteral("An item names a plugin folder that does not exist.");
const QString otherSpelling =
    QStringLiteral("An item names a recorded bundle in another case or Unicode form.");
} // namespace Reason

// One bundle, however a path names it: through a link, "..", a trailing slash; and in another case or
// Unicode form where the kind's finaliser finds records by path, as those cannot tell such bundles
// apart even where the disk can. A Trash recovery's finaliser finds each item by its record.
template <class Request>
QString bundleIdentity(const QString& path) {
    const QString onDisk = resolveSymlinksInPath(path).path;
    if constexpr (std::is_same_v<Request, PrivilegedTrashRestoreRequest>)
        return onDisk;
    else
        return nfc(pathKey(onDisk));
}

// The folder of the first item's path in a plug-in folder (`pluginSide`, if it has one) that is not a
// folder on disk.
template <class Request, class PluginSide>
std::optional<QString> firstMissingFolder(const Request& journal, PluginSide pluginSide) {
    for (const auto& item : journal.items) {
        const std::optional<QString> path = pluginSide(item);
        if (path && !QFileInfo(deletingLastPathComponent(*path)).isDir())
            return deletingLastPathComponent(*path);
    }
    return std::nullopt;
}

const auto sourceSide = [](const auto& item) { return std::optional(item.sourcePath); };
const auto destinationSide = [](const auto& item) { return std::optional(item.destinationPath); };

// What every kind shares: the identifier, the size limit, no bundle named twice, and no operation
// identifier on two items, as each bundle is quarantined by an operation of its own; then each item
// by `check`, which answers the first reason it fails. Last, each path is compared with the disk as
// the disk compares: spelled as the application writes it, and in a plug-in folder that exists
// (`pluginSide` names the item's path there, if it has one), never one that only a folded name would
// find.
template <class Request, class Check, class PluginSide>
std::optional<QString> checkJournal(const Request& journal, Check check, PluginSide pluginSide) {
    if (!parseUuid(journal.transactionID))
        return Reason::transaction;
    if (journal.items.size() > std::size_t(maximumTransactionItemCount))
        return Reason::size;
    QSet<QString> seen;
    QSet<QUuid> operations;
    for (const auto& item : journal.items) {
        if (auto reason = check(item))
            return reason;
        const QString source = bundleIdentity<Request>(item.sourcePath);
        const QString destination = bundleIdentity<Request>(item.destinationPath);
        if (source == destination || seen.contains(source) || seen.contains(destination))
            return Reason::conflict;
        seen.insert(source);
        seen.insert(destination);
        if constexpr (requires { item.operationID; }) {
            const std::optional<QUuid> operation = parseUuid(item.operationID);
            if (operation && operations.contains(*operation))
                return Reason::operationInUse;
            if (operation)
                operations.insert(*operation);
        }
    }
    for (const auto& item : journal.items) {
        if (item.sourcePath != standardizedPath(item.sourcePath) ||
            item.destinationPath != standardizedPath(item.destinationPath))
            return Reason::spelling;
    }
    if (firstMissingFolder(journal, pluginSide))
        return Reason::folder;
    return std::nullopt;
}

// Calls visit(record) for every stored or synthesised bundle record.
template <class Visit>
void forEachRecord(const PluginList& plugins, Visit visit) {
    for (const Plugin& plugin : plugins)
        forEachPlannerRecord(plugin, [&](std::size_t, const PluginBundleRecord& record) { visit(record); });
}

// Whether an item's destination is already where another record's bundle is, compared as the
// records compare; `ownMove(record, item)` names a record this very item already moved there.
template <class Item, class OwnMove>
bool destinationTaken(const std::vector<Item>& items, const PluginList& plugins, OwnMove ownMove) {
    PlaceKeys<const Item*> destinations;
    for (const Item& item : items) {
        if (const Item*& first = destinations[item.destinationPath]; !first)
            first = &item;
    }
    bool taken = false;
    for (std::size_t index = 0; index < plugins.size() && !taken; ++index) {
        // A product whose places' file names are none of the destinations' is passed over unread.
        if (!destinations.mayHold(plugins.placeNameBitsAt(index)))
            continue;
        forEachPlannerRecord(plugins[index], [&](std::size_t, const PluginBundleRecord& record) {
            const Item* const* found = destinations.find(placeOf(record));
            if (found && !ownMove(record, **found))
                taken = true;
        });
    }
    return taken;
}

// Whether a record that the kind's finaliser would take for an item (`takes`, found by its `pathOf`
// under the item's source, folding case and Unicode form) names the item's bundle in another
// spelling (`exact` fails): on a disk that tells them apart, that is another bundle.
template <class Item, class PathOf, class Takes, class Exact>
bool takenUnderAnotherSpelling(const std::vector<Item>& items, const PluginList& plugins, PathOf pathOf,
                               Takes takes, Exact exact) {
    PlaceKeys<std::vector<const Item*>> sources;
    for (const Item& item : items)
        sources[item.sourcePath].push_back(&item);
    bool found = false;
    for (std::size_t index = 0; index < plugins.size() && !found; ++index) {
        if (!sources.mayHold(plugins.placeNameBitsAt(index)))
            continue;
        forEachPlannerRecord(plugins[index], [&](std::size_t, const PluginBundleRecord& record) {
            const QString path = pathOf(record);
            const std::vector<const Item*>* named = path.isEmpty() ? nullptr : sources.find(path);
            if (!named)
                return;
            found = found || std::ranges::any_of(*named, [&](const Item* item) {
                        return takes(record, *item) && !exact(record, *item);
                    });
        });
    }
    return found;
}

bool samePlace(const std::optional<QString>& a, const QString& b) {
    return a && standardizedPath(*a) == standardizedPath(b);
}

QString fileName(const QString& path) {
    return lastPathComponent(standardizedPath(path));
}

} // namespace

AllowedEnds allowedEnds(const PrivilegedQuarantineItem& item, const PathPolicy& policy) {
    return {
        policy.verifiedSystemPluginURL(item.sourcePath).has_value(),
        policy.verifiedQuarantineItemURL(item.destinationPath, fileName(item.sourcePath), item.operationID)
            .has_value()};
}

AllowedEnds allowedEnds(const PrivilegedRestoreItem& item, const PathPolicy& policy) {
    return {
        policy.verifiedQuarantineItemURL(item.sourcePath, fileName(item.destinationPath), item.operationID)
            .has_value(),
        policy.verifiedSystemPluginURL(item.destinationPath).has_value()};
}

AllowedEnds allowedEnds(const PrivilegedTrashItem& item, const PathPolicy& policy,
                        const QString& trashFolder) {
    const auto source =
        policy.verifiedQuarantineItemURL(item.sourcePath, fileName(item.sourcePath), item.operationID);
    // Never through a link: the recovery looks for the bundle right in the Trash folder.
    return {source.has_value(),
            PathPolicy::verifiedTrashDestinationURL(item.destinationPath, trashFolder,
                                                    pathExtension(source.value_or(item.sourcePath))) &&
                deletingLastPathComponent(standardizedPath(item.destinationPath)) ==
                    standardizedPath(trashFolder)};
}

AllowedEnds allowedEnds(const PrivilegedTrashRestoreItem& item, const PathPolicy& policy,
                        const QString& trashFolder) {
    const auto extension = PathPolicy::pluginFormatExtensions().constFind(item.format.trimmed().toUpper());
    if (extension == PathPolicy::pluginFormatExtensions().constEnd())
        return {};
    // The source may be gone already, so only where it lies is judged: a top-level item of the Trash.
    const QString source = standardizedPath(item.sourcePath);
    return {item.sourcePath.startsWith(u'/') && !item.sourcePath.contains(QChar(u'\0')) &&
                deletingLastPathComponent(source) == standardizedPath(trashFolder) &&
                pathExtension(source).toLower() == *extension,
            policy.verifiedSystemPluginURL(item.destinationPath) &&
                fileName(item.destinationPath) == item.originalBundleFilename &&
                pathExtension(item.destinationPath).toLower() == *extension};
}

namespace {

// The reason of an item whose ends are not both allowed, the destination's first when `destinationFirst`.
std::optional<QString> endsRefusal(AllowedEnds ends, bool destinationFirst = false) {
    if (destinationFirst && !ends.destination)
        return Reason::destination;
    if (!ends.source)
        return Reason::source;
    if (!ends.destination)
        return Reason::destination;
    return std::nullopt;
}

} // namespace

std::optional<QString> journalRefusal(const PrivilegedQuarantineRequest& journal, const PathPolicy& policy) {
    return checkJournal(
        journal, [&](const auto& item) { return endsRefusal(allowedEnds(item, policy)); }, sourceSide);
}

std::optional<QString> journalRefusal(const PrivilegedRestoreRequest& journal, const PathPolicy& policy) {
    return checkJournal(
        journal, [&](const auto& item) { return endsRefusal(allowedEnds(item, policy), true); },
        destinationSide);
}

std::optional<QString> journalRefusal(const PrivilegedTrashRequest& journal, const PathPolicy& policy,
                                      const QString& trashFolder) {
    // Both ends lie in folders the application keeps: the quarantine and the user's Trash.
    return checkJournal(
        journal, [&](const auto& item) { return endsRefusal(allowedEnds(item, policy, trashFolder)); },
        [](const PrivilegedTrashItem&) { return std::optional<QString>(); });
}

std::optional<QString> journalRefusal(const PrivilegedTrashRestoreRequest& journal, const PathPolicy& policy,
                                      const QString& trashFolder) {
    // As the helper does, each recovery record may be named once.
    QSet<QString> records;
    return checkJournal(
        journal,
        [&](const PrivilegedTrashRestoreItem& item) -> std::optional<QString> {
            if (!parseUuid(item.recoveryRecordID) || records.contains(item.recoveryRecordID) ||
                !PathPolicy::pluginFormatExtensions().contains(item.format.trimmed().toUpper()))
                return Reason::record;
            records.insert(item.recoveryRecordID);
            return endsRefusal(allowedEnds(item, policy, trashFolder));
        },
        destinationSide);
}

std::optional<QString> missingPluginFolder(const PrivilegedRestoreRequest& journal) {
    return firstMissingFolder(journal, destinationSide);
}

std::optional<QString> missingPluginFolder(const PrivilegedTrashRestoreRequest& journal) {
    return firstMissingFolder(journal, destinationSide);
}

std::optional<QString> journalRecordRefusal(const PrivilegedQuarantineRequest& journal,
                                            const PluginList& plugins) {
    if (takenUnderAnotherSpelling(
            journal.items, plugins, [](const PluginBundleRecord& record) { return record.path; },
            [](const PluginBundleRecord& record, const PrivilegedQuarantineItem& item) {
                return record.isActive() || record.quarantinePath == item.destinationPath;
            },
            [](const PluginBundleRecord& record, const PrivilegedQuarantineItem& item) {
                return samePlace(record.path, item.sourcePath);
            }))
        return Reason::otherSpelling;
    // A record this item already moved holds its source, destination and operation; any other record
    // holding either of the last two makes the journal one the application never wrote.
    const auto ownMove = [](const PluginBundleRecord& record, const PrivilegedQuarantineItem& item) {
        return record.quarantinePath == item.destinationPath && record.originalPath == item.sourcePath;
    };
    QSet<QUuid> operations;
    for (const PrivilegedQuarantineItem& item : journal.items) {
        if (const auto operation = parseUuid(item.operationID))
            operations.insert(*operation);
    }
    std::optional<QString> reason;
    forEachRecord(plugins, [&](const PluginBundleRecord& record) {
        const auto operation = parseUuid(record.quarantineOperationID.value_or(QString()));
        if (reason || !operation || !operations.contains(*operation))
            return;
        const bool own = std::ranges::any_of(journal.items, [&](const PrivilegedQuarantineItem& item) {
            return ownMove(record, item) && parseUuid(item.operationID) == operation;
        });
        if (!own)
            reason = Reason::operationInUse;
    });
    if (reason)
        return reason;
    if (destinationTaken(journal.items, plugins, ownMove))
        return Reason::destinationTaken;
    return std::nullopt;
}

std::optional<QString> journalRecordRefusal(const PrivilegedRestoreRequest& journal,
                                            const PluginList& plugins) {
    if (takenUnderAnotherSpelling(
            journal.items, plugins,
            [](const PluginBundleRecord& record) { return record.quarantinePath.value_or(QString()); },
            [](const PluginBundleRecord& record, const PrivilegedRestoreItem& item) {
                return record.quarantineOperationID == item.operationID &&
                       plainEqual(pathKey(record.originalPath.value_or(record.path)),
                                  pathKey(item.destinationPath));
            },
            [](const PluginBundleRecord& record, const PrivilegedRestoreItem& item) {
                return samePlace(record.quarantinePath, item.sourcePath) &&
                       samePlace(record.originalPath.value_or(record.path), item.destinationPath);
            }))
        return Reason::otherSpelling;
    if (destinationTaken(journal.items, plugins,
                         [](const PluginBundleRecord&, const PrivilegedRestoreItem&) { return false; }))
        return Reason::destinationTaken;
    return std::nullopt;
}

std::optional<QString> journalRecordRefusal(const PrivilegedTrashRequest& journal,
                                            const PluginList& plugins) {
    if (takenUnderAnotherSpelling(
            journal.items, plugins,
            [](const PluginBundleRecord& record) { return record.quarantinePath.value_or(QString()); },
            [](const PluginBundleRecord& record, const PrivilegedTrashItem& item) {
                return record.quarantineOperationID == item.operationID;
            },
            [](const PluginBundleRecord& record, const PrivilegedTrashItem& item) {
                return samePlace(record.quarantinePath, item.sourcePath);
            }))
        return Reason::otherSpelling;
    return std::nullopt;
}

} // namespace quorvane
