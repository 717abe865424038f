/*
 * Checks how the privileged helper judges requests before anything moves: a path lookup helper
 * compared against lstat, the fixed sentence for each policy error, refusals of bad quarantine,
 * restore, Trash and Trash recovery requests, the console user's Trash check, the Trash ledger's
 * replace and remove rules, and recovery after a device renumbering. RefusalTest builds a
 * HelperTree with bundles in a system folder, in quarantine and in the Trash, plus helpers that
 * build JSON requests. Each test then calls either HelperService or HelperRequestPolicy directly.
 * Comparing tree.audit() snapshots before and after proves a refusal left the disk untouched.
 */
#include "Helper/HelperRequestPolicy.h"
#include "Helper/HelperService.h"
#include "Helper/PrivilegedTransactions.h"
#include "HelperTestSupport.h"
#include "Shared/PrivilegedResults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

using E = HelperRequestPolicyError;

// Looked up through a folder opened once, every path still shows what its own lstat shows: links on
// the way followed, the last one not, and odd spellings, missing folders and files as folders alike.
TEST(PathLookupsTest, EachPathShowsWhatItsOwnLstatShows) {
    // QTemporaryDir deletes its folder and everything made below it when the test ends.
    QTemporaryDir temporary;
    const QString base = temporary.path();
    // mkpath makes "real" and the bundle folder inside it in one call.
    QDir().mkpath(base + "/real/Bundle.vst3");
    // Opening a temporary QFile for writing creates an empty regular file, so "real/file/x" below
    // is a path that runs through a non-folder.
    QFile(base + "/real/file").open(QIODevice::WriteOnly);
    // Relative link targets resolve from the link's own folder: "real/bundle-link" reaches
    // real/Bundle.vst3, "real/dangling" points at nothing, and "loop" points at itself, so any
    // lookup through it cannot finish.
    for (const auto& [target, link] :
         std::vector<std::pair<QString, QString>>{{"real", "folder-link"},
                                                  {"Bundle.vst3", "real/bundle-link"},
                                                  {"missing", "real/dangling"},
                                                  {"loop", "loop"}})
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(base + "/" + link).constData()),
                  0);
    // Besides real entries, the names include ".", ".." and a trailing slash, so every folder
    // spelling is also checked against itself, its parent and a slash-terminated name.
    const QStringList names{"Bundle.vst3", "bundle-link", "dangling", "file",
                            "absent",      ".",           "..",       "Bundle.vst3/"};
    // These paths fail for different reasons: through the self-link, through a regular file, and
    // through a missing folder. "//real" checks that a doubled slash reads like a single one.
    QStringList paths{
        "/", "/tmp", base + "/loop/x", base + "/real/file/x", base + "/gone/x", base + "//real"};
    // Four spellings of one folder (plain, through a link, with a trailing slash, and back up
    // through "..") crossed with 8 names give 32 paths, for 38 in all.
    for (const QString& folder :
         {base + "/real", base + "/folder-link", base + "/real/", base + "/real/Bundle.vst3/.."})
        for (const QString& name : names)
            paths.append(folder + "/" + name);

    // One instance serves all 38 paths in order, so anything it keeps between calls is exercised
    // by every later lookup.
    PathLookups lookups;
    for (const QString& path : paths) {
        // lstat is the reference: it does not follow the last component, so "bundle-link" reports
        // the link itself and "dangling" exists although its target does not.
        struct stat expected {};
        const bool exists = ::lstat(QFile::encodeName(path).constData(), &expected) == 0;
        const auto status = lookups.linkStatus(path);
        // Presence must agree both ways: a path lstat cannot see must come back empty, and one it
        // sees must not.
        EXPECT_EQ(status.has_value(), exists) << path.toStdString();
        if (status && exists) {
            // The inode identifies which entry was reached, and the full mode tells a link from a
            // folder or a file.
            EXPECT_EQ(status->st_ino, expected.st_ino) << path.toStdString();
            EXPECT_EQ(status->st_mode, expected.st_mode) << path.toStdString();
        }
    }
}

// Pairs every error with its exact sentence, in the order the table returns them; all 24
// enumerators appear once.
TEST(HelperRequestPolicyErrorTest, EveryCaseHasItsSentence) {
    const std::vector<std::pair<E, QString>> expected{
        {E::invalidTransactionIdentifier, "The quarantine transaction identifier is invalid."},
        {E::invalidItemCount, "The quarantine request contains an invalid number of plugin bundles."},
        {E::invalidSource, "A source is not a verified plugin bundle in an approved system location."},
        {E::invalidDestination, "A destination is outside Quorvane\u2019s protected quarantine structure."},
        {E::duplicateOrConflictingPath, "The quarantine request contains a duplicate or conflicting path."},
        {E::invalidRestoreTransactionIdentifier, "The restore transaction identifier is invalid."},
        {E::invalidRestoreItemCount, "The restore request contains an invalid number of plugin bundles."},
        {E::invalidRestoreSource,
         "A restore source is outside Quorvane\u2019s protected quarantine structure."},
        {E::invalidRestoreDestination, "A restore destination is not a verified system plugin location."},
        {E::duplicateOrConflictingRestorePath,
         "The restore request contains a duplicate or conflicting path."},
        {E::invalidTrashTransactionIdentifier, "The Trash transaction identifier is invalid."},
        {E::invalidTrashItemCount, "The Trash request contains an invalid number of plugin bundles."},
        {E::invalidTrashSource, "A Trash source is outside Quorvane\u2019s protected quarantine structure."},
        {E::invalidTrashDestination,
         "A Trash destination is outside the logged-in user\u2019s Finder Trash."},
        {E::duplicateOrConflictingTrashPath, "The Trash request contains a duplicate or conflicting path."},
        {E::invalidTrashRestoreTransactionIdentifier,
         "The Trash recovery transaction identifier is invalid."},
        {E::invalidTrashRestoreItemCount,
         "The Trash recovery request contains an invalid number of plugin bundles."},
        {E::invalidOrDuplicateRecoveryRecord,
         "The Trash recovery request contains an invalid or duplicate recovery record."},
        {E::invalidTrashRestoreFormat, "A Trash recovery item has an unsupported plugin format."},
        {E::trashRestoreFilenameMismatch,
         "A Trash recovery item does not match its recorded original bundle filename."},
        {E::invalidTrashRestoreSource,
         "A Trash recovery source is not a verified top-level plugin bundle in the "
         "logged-in user\u2019s Finder Trash."},
        {E::invalidTrashRestoreDestination,
         "A Trash recovery destination is not a verified original plugin location."},
        {E::duplicateOrConflictingTrashRestorePath,
         "The Trash recovery request contains a duplicate or conflicting path."},
        {E::consoleUserTrashUnavailable, "Quorvane could not verify the logged-in user\u2019s Finder Trash."},
    };
    // Vector equality compares order and count too, so adding, removing or reordering an error in
    // the table fails here until this list matches.
    EXPECT_EQ(helperRequestPolicyErrorTexts(), expected);
    // Also checks description() for each error against the same text, so the table and the
    // per-error lookup cannot drift apart.
    for (const auto& [error, text] : expected)
        EXPECT_EQ(description(error), text);
}

// A disk with one bundle in each place a request can name: in a system folder, in quarantine, in the
// Trash.
class RefusalTest : public ::testing::Test {
protected:
    // Synth and Other sit in the VST3 folder, Held and Second in quarantine under the fixture's
    // operation, and Gone.component in the Trash. The component folder is made empty so that AU
    // destinations have an existing parent.
    RefusalTest() {
        tree.makeBundle(tree.vst3("Synth.vst3"));
        tree.makeBundle(tree.vst3("Other.vst3"));
        tree.makeBundle(tree.quarantined(operation, "Held.vst3"));
        tree.makeBundle(tree.quarantined(operation, "Second.vst3"));
        tree.makeBundle(tree.trashed("Gone.component"));
        QDir().mkpath(tree.component(""));
    }

    // Always carries the fixture's operation ID. Trash move items use the same three keys, so they
    // are built here too.
    QJsonObject quarantineItem(const QString& source, const QString& destination) const {
        return {{"sourcePath", source}, {"destinationPath", destination}, {"operationID", operation}};
    }
    QJsonObject restoreItem(const QString& source, const QString& destination) const {
        return quarantineItem(source, destination);
    }
    // Recovery items carry no operation ID. Instead they carry a recovery record ID, the original
    // bundle filename and a format string.
    QJsonObject recoveryItem(const QString& source, const QString& destination, const QString& record,
                             const QString& original, const QString& format) const {
        return {{"sourcePath", source},
                {"destinationPath", destination},
                {"recoveryRecordID", record},
                {"originalBundleFilename", original},
                {"format", format}};
    }
    // The ID is taken as any string so that malformed identifiers can be sent unchanged; the
    // output is compact JSON.
    static QByteArray request(const QString& id, const QJsonArray& items) {
        return QJsonDocument(QJsonObject{{"transactionID", id}, {"items", items}})
            .toJson(QJsonDocument::Compact);
    }

    HelperTree tree;
    // Fresh upper-case UUIDs per test, so every well-formed request in a case passes the
    // identifier check.
    QString operation = upperUuid();
    QString id = upperUuid();
};

// Each case changes one thing in an otherwise good request and expects exactly one error sentence,
// sent through the same dispatch a client uses.
TEST_F(RefusalTest, EveryRefusalAnswersItsSentenceAndMovesNothing) {
    const QString synth = tree.vst3("Synth.vst3");
    const QString held = tree.quarantined(operation, "Held.vst3");
    const QString gone = tree.trashed("Gone.component");
    const QString record = upperUuid();
    const QJsonObject goodQuarantine = quarantineItem(synth, tree.quarantined(operation, "Synth.vst3"));
    const QJsonObject goodRestore = restoreItem(held, tree.vst3("Held.vst3"));
    // A Trash move item has the same shape as a quarantine item: here it goes from quarantine to a
    // top-level Trash name.
    const QJsonObject goodTrash = quarantineItem(held, tree.trashed("Held.vst3"));
    const QJsonObject goodRecovery =
        recoveryItem(gone, tree.component("Gone.component"), record, "Gone.component", "AU");
    // 257 copies of one good item are expected to fail on count, not on duplicates. This shows the
    // count check runs first and that 257 is above the accepted count.
    QJsonArray tooMany;
    for (int index = 0; index < 257; ++index)
        tooMany.append(goodQuarantine);

    // method is the name handle() dispatches on, request the raw JSON bytes, expected the error
    // whose sentence the reply must carry.
    struct Case {
        const char* method;
        QByteArray request;
        E expected;
    };
    using HS = HelperService;
    // Per method, the cases run through identifier, item count, source, destination and
    // duplicates. "not-a-uuid", "", a braced UUID and "x" are all refused as identifiers. Renaming
    // while quarantining, a source outside approved folders, a quarantine path under an unknown
    // operation and a Trash subfolder are refused. The same recovery record twice is a record
    // error, while a second record with the same source is a path conflict. "VST" for a .component
    // and a destination in a missing Vendor folder are refused too.
    const std::vector<Case> cases{
        {"quarantine", request("not-a-uuid", {goodQuarantine}), E::invalidTransactionIdentifier},
        {"quarantine", request(id, {}), E::invalidItemCount},
        {"quarantine", request(id, tooMany), E::invalidItemCount},
        {"quarantine",
         request(id, {quarantineItem(tree.tree.path("elsewhere/Synth.vst3"),
                                     tree.quarantined(operation, "Synth.vst3"))}),
         E::invalidSource},
        {"quarantine", request(id, {quarantineItem(synth, tree.quarantined(operation, "Renamed.vst3"))}),
         E::invalidDestination},
        {"quarantine", request(id, {goodQuarantine, goodQuarantine}), E::duplicateOrConflictingPath},
        {"restore", request("", {goodRestore}), E::invalidRestoreTransactionIdentifier},
        {"restore", request(id, {}), E::invalidRestoreItemCount},
        {"restore",
         request(id, {restoreItem(tree.quarantined(upperUuid(), "Held.vst3"), tree.vst3("Held.vst3"))}),
         E::invalidRestoreSource},
        {"restore", request(id, {restoreItem(held, tree.tree.path("elsewhere/Held.vst3"))}),
         E::invalidRestoreDestination},
        {"restore", request(id, {goodRestore, goodRestore}), E::duplicateOrConflictingRestorePath},
        {"moveToTrash", request("{" + id + "}", {goodTrash}), E::invalidTrashTransactionIdentifier},
        {"moveToTrash", request(id, {}), E::invalidTrashItemCount},
        {"moveToTrash", request(id, {quarantineItem(synth, tree.trashed("Synth.vst3"))}),
         E::invalidTrashSource},
        {"moveToTrash", request(id, {quarantineItem(held, tree.trash + "/sub/Held.vst3")}),
         E::invalidTrashDestination},
        {"moveToTrash", request(id, {goodTrash, goodTrash}), E::duplicateOrConflictingTrashPath},
        {"restoreFromTrash", request("x", {goodRecovery}), E::invalidTrashRestoreTransactionIdentifier},
        {"restoreFromTrash", request(id, {}), E::invalidTrashRestoreItemCount},
        {"restoreFromTrash", request(id, {goodRecovery, goodRecovery}), E::invalidOrDuplicateRecoveryRecord},
        {"restoreFromTrash",
         request(id, {recoveryItem(gone, tree.component("Gone.component"), record, "Gone.component", "VST")}),
         E::invalidTrashRestoreFormat},
        {"restoreFromTrash",
         request(id, {recoveryItem(gone, tree.component("Gone.component"), record, "Other.component", "AU")}),
         E::trashRestoreFilenameMismatch},
        {"restoreFromTrash",
         request(id, {recoveryItem(tree.trashed("Missing.component"), tree.component("Gone.component"),
                                   record, "Gone.component", "AU")}),
         E::invalidTrashRestoreSource},
        {"restoreFromTrash",
         request(id, {recoveryItem(gone, tree.component("Vendor/Gone.component"), record, "Gone.component",
                                   "AU")}),
         E::invalidTrashRestoreDestination},
        {"restoreFromTrash",
         request(id, {goodRecovery, recoveryItem(gone, tree.component("Again.component"), upperUuid(),
                                                 "Again.component", "AU")}),
         E::duplicateOrConflictingTrashRestorePath},
    };

    // Both services share the roots and settings and differ only in the console user provider. The
    // second one reports nobody at the console.
    HelperService service(HelperServiceConfiguration{tree.roots, {}, nullptr, "40"}, tree.consoleUsers);
    FixedConsoleUserProvider nobody(std::nullopt);
    HelperService withoutConsoleUser(HelperServiceConfiguration{tree.roots, {}, nullptr, "40"}, nobody);
    // Snapshot of the whole tree, compared after every case to prove that no refusal moved
    // anything.
    const auto before = tree.audit();

    // Wraps the request as the single string argument of a frame, the way a client sends it, then
    // decodes the reply frame's first argument. It returns empty bytes on any failure, so the JSON
    // checks after it fail instead of dereferencing nothing.
    const auto call = [](HS& target, const char* method, const QByteArray& data) {
        const auto body = target.handle(FrameEnvelope{7, method, {QString::fromUtf8(data)}});
        EXPECT_TRUE(body.has_value());
        if (!body)
            return QByteArray();
        const auto reply = decodeFrameBody(*body);
        EXPECT_TRUE(reply.has_value());
        return reply ? reply->arguments.value(0).toUtf8() : QByteArray();
    };
    for (const Case& test : cases) {
        // Labels any failure with the expected sentence, since one loop runs all 24 cases.
        SCOPED_TRACE(description(test.expected).toStdString());
        const QByteArray reply = call(service, test.method, test.request);
        const QJsonObject object = QJsonDocument::fromJson(reply).object();
        EXPECT_EQ(object.value("message").toString(), description(test.expected));
        // The reply echoes the transaction ID exactly as sent, even malformed ones such as
        // "not-a-uuid", "" or the braced form.
        EXPECT_EQ(object.value("transactionID").toString(),
                  QJsonDocument::fromJson(test.request).object().value("transactionID").toString());
        // The fallback values are the opposite of what is expected, so a missing key fails the
        // check as well.
        EXPECT_FALSE(object.value("succeeded").toBool(true));
        EXPECT_TRUE(object.value("rollbackComplete").toBool(false));
        EXPECT_EQ(tree.audit(), before);
    }

    // Without a console user both Trash kinds refuse first, whatever else is wrong.
    for (const char* method : {"moveToTrash", "restoreFromTrash"}) {
        // "bad" with no items is wrong twice over, yet the console user sentence is the one
        // answered, and "bad" is still echoed.
        const QJsonObject object =
            QJsonDocument::fromJson(call(withoutConsoleUser, method, request("bad", {}))).object();
        EXPECT_EQ(object.value("message").toString(), description(E::consoleUserTrashUnavailable));
        EXPECT_EQ(object.value("transactionID").toString(), "bad");
    }
    EXPECT_EQ(tree.audit(), before);
}

// Documents that cannot be read as a request at all get a generic reply rather than a policy
// sentence.
TEST_F(RefusalTest, UndecodableDocumentsAreAnsweredAsInvalid) {
    HelperService service(HelperServiceConfiguration{tree.roots, {}, nullptr, "40"}, tree.consoleUsers);
    // Not JSON, a JSON array, and an object without items. In the last case the sent ID "x" is not
    // echoed; the reply carries "invalid" instead.
    for (const QByteArray& data :
         {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"transactionID":"x"})")}) {
        // Calls quarantine() directly with raw bytes, without the frame layer.
        const QJsonObject object = QJsonDocument::fromJson(service.quarantine(data)).object();
        EXPECT_EQ(object.value("transactionID").toString(), "invalid");
        EXPECT_FALSE(object.value("succeeded").toBool(true));
        EXPECT_TRUE(object.value("rollbackComplete").toBool(false));
        EXPECT_TRUE(object.value("movedDestinationPaths").toArray().isEmpty());
        // Only a non-empty message is required; its wording is not fixed here.
        EXPECT_FALSE(object.value("message").toString().isEmpty());
    }
    // A lower-case identifier passes and is echoed exactly as sent.
    const QString lower = upperUuid().toLower();
    // With no items, the lower-case ID must pass the identifier check so that the count error is
    // the one reported.
    const QJsonObject object = QJsonDocument::fromJson(service.quarantine(request(lower, {}))).object();
    EXPECT_EQ(object.value("transactionID").toString(), lower);
    EXPECT_EQ(object.value("message").toString(), description(E::invalidItemCount));
}

TEST_F(RefusalTest, ConsoleUserTrashNeedsTheUsersOwnRealFolder) {
    HelperRequestPolicy policy(tree.policy, tree.consoleUsers);
    // The tree's console user owns the home and its real Trash, so the Trash path is returned.
    EXPECT_EQ(policy.consoleUserTrashURL(), tree.trash);

    // Root is refused even with the same home.
    FixedConsoleUserProvider root(ConsoleUser{0, "root", tree.home});
    EXPECT_FALSE(HelperRequestPolicy(tree.policy, root).consoleUserTrashURL());
    // A user whose uid differs from consoleTestUid() is refused for that home.
    FixedConsoleUserProvider stranger(ConsoleUser{consoleTestUid() + 1, "stranger", tree.home});
    EXPECT_FALSE(HelperRequestPolicy(tree.policy, stranger).consoleUserTrashURL());

    // The Trash is swapped for a link to a real folder. The same policy object then refuses, so
    // the check is repeated on each call rather than remembered.
    QDir().rename(tree.trash, tree.trash + ".real");
    ASSERT_EQ(::symlink(QFile::encodeName(tree.trash + ".real").constData(),
                        QFile::encodeName(tree.trash).constData()),
              0);
    EXPECT_FALSE(policy.consoleUserTrashURL());
    ::unlink(QFile::encodeName(tree.trash).constData());
    // With the link removed there is no Trash folder at all, which is refused as well.
    EXPECT_FALSE(policy.consoleUserTrashURL());
}

// A later record of the same Trash path replaces the earlier one (the last of a batch wins); removal
// drops exactly the named paths.
TEST_F(RefusalTest, LedgerReplacesByTrashPathAndRemovesOnlyWhatIsNamed) {
    // The ledger's folder must exist before records can be added.
    QDir().mkpath(tree.ledger.folder());
    // Device and owner are the same for every record, so the inode alone tells versions of a path
    // apart in the checks below.
    const auto record = [](const char* path, ino_t inode) {
        return TrashLedgerRecord{QString::fromLatin1(path), FileIdentity{1, inode}, 501};
    };
    ASSERT_TRUE(tree.ledger.add({record("/t/A", 1), record("/t/B", 2)}));
    // A's new record replaces the first one, and C appears twice in one batch, where the later
    // entry with inode 5 is kept.
    ASSERT_TRUE(tree.ledger.add({record("/t/A", 3), record("/t/C", 4), record("/t/C", 5)}));
    // Replaced records move to the end in batch order: B (2) stays first, followed by A (3) and C
    // (5).
    EXPECT_EQ(tree.ledger.records().value(),
              (std::vector<TrashLedgerRecord>{record("/t/B", 2), record("/t/A", 3), record("/t/C", 5)}));
    // Naming a path the ledger does not hold still succeeds and removes only B.
    ASSERT_TRUE(tree.ledger.remove({QStringLiteral("/t/B"), QStringLiteral("/t/missing")}));
    const auto left = tree.ledger.records().value();
    EXPECT_EQ(left, (std::vector<TrashLedgerRecord>{record("/t/A", 3), record("/t/C", 5)}));
    // find() searches a given record list and returns a pointer, or nullptr when the path is
    // absent.
    ASSERT_NE(TrashLedger::find(left, QStringLiteral("/t/C")), nullptr);
    EXPECT_EQ(TrashLedger::find(left, QStringLiteral("/t/C"))->identity.inode, ino_t(5));
    EXPECT_EQ(TrashLedger::find(left, QStringLiteral("/t/B")), nullptr);
}

TEST_F(RefusalTest, RecoveryReadsTheFormatLeniently) {
    HelperRequestPolicy policy(tree.policy, tree.consoleUsers);
    tree.makeBundle(tree.trashed("Whatever.vst3"));
    // As if the helper had put it there.
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(tree.trashed("Whatever.vst3")).constData(), &status), 0);
    QDir().mkpath(tree.ledger.folder());
    // The record holds the bundle's lstat identity and owner, so the source matches what the
    // ledger expects.
    ASSERT_TRUE(tree.ledger.add({{tree.trashed("Whatever.vst3"), identityOf(status), status.st_uid}}));
    // The Trash name Whatever.vst3 differs from the original filename Synth2.vst3; only the
    // destination's last component must match it. The format " vst3 \n" is accepted despite its
    // case and whitespace.
    PrivilegedTrashRestoreRequest recovery{id,
                                           {{tree.trashed("Whatever.vst3"), tree.vst3("Vendor/Synth2.vst3"),
                                             upperUuid(), "Synth2.vst3", " vst3 \n"}}};
    // The Vendor folder is made before validating; a destination under a missing Vendor folder is
    // refused in the refusal cases above.
    QDir().mkpath(tree.vst3("Vendor"));
    const auto validated = policy.validateTrashRestoreRequest(recovery);
    ASSERT_TRUE(validated) << description(validated.error()).toStdString();
    EXPECT_EQ(validated->front().destination, tree.vst3("Vendor/Synth2.vst3"));

    // The vendor folder replaced by a link is no original location any more.
    QDir().rename(tree.vst3("Vendor"), tree.vst3("VendorReal"));
    // A relative link named Vendor now reaches VendorReal, and the same request becomes an invalid
    // destination.
    ASSERT_EQ(::symlink("VendorReal", QFile::encodeName(tree.vst3("Vendor")).constData()), 0);
    EXPECT_EQ(policy.validateTrashRestoreRequest(recovery).error(), E::invalidTrashRestoreDestination);
}

// A reboot may renumber a file system's device (btrfs subvolumes, LVM and LUKS volumes, NVMe
// partitions): a bundle the helper put in the Trash before it is still recovered, and only that one.
TEST_F(RefusalTest, ATrashRecordFromBeforeARenumberingRecoversItsBundleAndNoOther) {
    enum class Change { none, anotherFolder, anotherOwner };
    // The tree is shared by all three rounds, so each round uses a fresh UUID name.
    for (const Change change : {Change::none, Change::anotherFolder, Change::anotherOwner}) {
        SCOPED_TRACE(int(change));
        const QString name = upperUuid() + QStringLiteral(".vst3");
        const QString trashed = tree.makeBundle(tree.trashed(name));
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(trashed).constData(), &status), 0);
        FileIdentity identity = identityOf(status);
        // XOR with a non-zero constant changes only the device number and keeps the inode, as a
        // renumbering would.
        identity.device ^= 0x5a5a;
        QDir().mkpath(tree.ledger.folder());
        ASSERT_TRUE(tree.ledger.add({{trashed, identity, status.st_uid}}));
        // anotherFolder keeps the name but brings a new inode, since the new folder is made while
        // the old one still holds its inode.
        if (change == Change::anotherFolder) {
            // Made while the bundle still holds its inode, so that it cannot have the same.
            tree.makeBundle(trashed + ".new");
            ASSERT_TRUE(QDir(trashed).removeRecursively());
            ASSERT_TRUE(QDir().rename(trashed + ".new", trashed));
        } else if (change == Change::anotherOwner) {
            // anotherOwner keeps the same folder but gives it an owner different from the one
            // recorded.
            ASSERT_EQ(::chown(QFile::encodeName(trashed).constData(), status.st_uid + 1, gid_t(-1)), 0);
        }
        const PrivilegedTrashRestoreRequest recovery{
            id, {{trashed, tree.vst3(name), upperUuid(), name, QStringLiteral("VST3")}}};
        const auto validated =
            HelperRequestPolicy(tree.policy, tree.consoleUsers).validateTrashRestoreRequest(recovery);
        // Either change is refused as a source even though the device number no longer matches in
        // any round, so device mismatch alone does not refuse.
        if (change != Change::none) {
            EXPECT_EQ(validated.error(), E::invalidTrashRestoreSource);
            continue;
        }
        ASSERT_TRUE(validated) << description(validated.error()).toStdString();
        // Performs the move against the same ledger; success must remove the record for the Trash
        // path.
        const auto result = performTrashRestoreTransaction(id, *validated, tree.ledger);
        EXPECT_TRUE(result.succeeded) << result.message.toStdString();
        EXPECT_TRUE(isDirectory(tree.vst3(name)));
        EXPECT_FALSE(tree.ledger.find(trashed).has_value());
    }
}

} // namespace
} // namespace quorvane::testing
