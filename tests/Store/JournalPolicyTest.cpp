/*
 * Checks the journal policy. `journalRefusal` judges a privileged request against a `PathPolicy`,
 * plus the Trash folder for kinds whose overload takes one. `journalRecordRefusal` judges it
 * against the inventory's bundle records. Each returns nullopt for a valid journal or the first
 * reason text. A fixture builds one valid journal of each kind on a temporary tree, and each table
 * row mutates a copy and compares the exact reason. The rows cover identifier format, item count,
 * permitted roots, one path named twice under another spelling or through a link, reuse of an
 * operation, recovery records, and clashes with recorded bundles.
 */
#include "Store/JournalPolicy.h"
#include "Shared/HomeTrashLocation.h"
#include "Support/Fixtures/FixtureQtPrinters.h"
#include "Support/Fixtures/FixtureRecords.h"
#include "Support/Fixtures/TemporaryTree.h"
#include "Support/Uuid.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace quorvane::testing {
namespace {

// Reasons are compared as whole strings, including the typographic apostrophe, so they must match
// the policy's text exactly.
const QString transactionReason = QStringLiteral("Its transaction identifier is not valid.");
const QString sizeReason = QStringLiteral("It holds more plugin bundles than one transaction may carry.");
const QString sourceReason =
    QStringLiteral("An item\u2019s source is outside the places the helper moves it from.");
const QString destinationReason =
    QStringLiteral("An item\u2019s destination is outside the places the helper moves it to.");
const QString conflictReason = QStringLiteral("It names the same path twice.");
const QString recordReason = QStringLiteral("An item\u2019s recovery record is not valid.");
const QString operationReason =
    QStringLiteral("An item\u2019s operation identifier already belongs to another bundle.");

// One valid journal of each kind, all moving Synth.vst3 between the VST3 folder, the quarantine
// folder of `operation` and the user's Trash; each row breaks one of them in one way.
class JournalPolicyTest : public ::testing::Test {
protected:
    // Creates the Trash folder and a nested plug-in folder on disk, since some checks look at real
    // folders rather than only at path text.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(trash));
        ASSERT_TRUE(QDir().mkpath(plugins(QStringLiteral("Nested"))));
    }

    QString plugins(const QString& name) const {
        // The third approved system root serves as the plug-in folder for every fixture path.
        return policy.approvedSystemPluginRoots().at(2) + u'/' + name;
    }
    QString quarantined(const QString& name, const QString& folder) const {
        // A quarantined bundle lies at quarantine root, then the operation's folder, then the
        // bundle name.
        return policy.quarantineRoot() + u'/' + folder + u'/' + name;
    }
    QString trashed(const QString& name) const { return trash + u'/' + name; }

    template <class Journal>
    std::optional<QString> refusal(const Journal& journal) const {
        // The requires-expression picks the two-argument overload when one exists for this journal
        // type. Otherwise the Trash folder is passed as a third argument.
        if constexpr (requires { journalRefusal(journal, policy); })
            return journalRefusal(journal, policy);
        else
            return journalRefusal(journal, policy, trash);
    }
    // The first reason of either check, the inventory's last.
    template <class Journal>
    std::optional<QString> refusal(const Journal& journal, const PluginList& inventory) const {
        if (auto reason = refusal(journal))
            return reason;
        // Journal types with no record-check overload are judged by the path checks alone.
        if constexpr (requires { journalRecordRefusal(journal, inventory); })
            return journalRecordRefusal(journal, inventory);
        return std::nullopt;
    }
    template <class Journal, class Mutation>
    std::function<std::optional<QString>()> after(Journal journal, Mutation mutate) const {
        // The journal is captured by value, so the mutation changes a private copy and never a
        // fixture member. The lambda is mutable so it can edit that copy each time it runs.
        return [this, journal, mutate]() mutable {
            mutate(journal);
            return refusal(journal);
        };
    }

    TemporaryTree tree;
    // Members initialise in declaration order: `tree` must precede `policy` and `home`, and `home`
    // must precede `trash`, because each later one is built from an earlier one.
    PathPolicy policy{SystemRoots::underPrefix(tree.makeDirectory(QStringLiteral("root")))};
    QString home = tree.makeDirectory(QStringLiteral("home"));
    QString trash = homeTrashFilesFolder(home);
    // One operation shared by the quarantine, restore and Trash move, so all three concern the
    // same quarantined bundle.
    QString operation = uuidText(makeUuid());
    QString synth = QStringLiteral("Synth.vst3");
    PrivilegedQuarantineRequest quarantine{uuidText(makeUuid()),
                                           {{plugins(synth), quarantined(synth, operation), operation}}};
    PrivilegedRestoreRequest restore{uuidText(makeUuid()),
                                     {{quarantined(synth, operation), plugins(synth), operation}}};
    PrivilegedTrashRequest trashMove{uuidText(makeUuid()),
                                     {{quarantined(synth, operation), trashed(synth), operation}}};
    // The recovery moves the Trash copy back to the plug-in folder under a fresh record
    // identifier, with its original file name and format.
    PrivilegedTrashRestoreRequest recovery{
        uuidText(makeUuid()),
        {{trashed(synth), plugins(synth), uuidText(makeUuid()), synth, QStringLiteral("VST3")}}};
};

TEST_F(JournalPolicyTest, RefusesEveryJournalTheHelperCouldNotHaveCarriedOut) {
    const QString elsewhere = home + QStringLiteral("/elsewhere/Synth.vst3");
    const QString otherOperation = uuidText(makeUuid());
    const QString other = QStringLiteral("Other.vst3");
    // Leaves a journal unchanged, so a row can check that the fixture journal itself is accepted.
    const auto nothing = [](auto&) {};
    struct Row {
        const char* name;
        std::function<std::optional<QString>()> refusal;
        std::optional<QString> expected;
    };
    const std::vector<Row> rows{
        {"a valid quarantine", after(quarantine, nothing), std::nullopt},
        {"a quarantine of as many bundles as one transaction may carry",
         after(quarantine,
               [&](auto& journal) {
                   journal.items.clear();
                   // Exactly 256 items are accepted, each with its own name and operation. The
                   // Trash-move row with 257 identical items is refused for size rather than
                   // conflict, so the count is checked before paths.
                   for (int index = 0; index < 256; ++index) {
                       const QString name = QStringLiteral("Synth%1.vst3").arg(index);
                       const QString own = uuidText(makeUuid());
                       journal.items.push_back({plugins(name), quarantined(name, own), own});
                   }
               }),
         std::nullopt},
        {"a quarantine from outside the plug-in folders",
         after(quarantine, [&](auto& journal) { journal.items[0].sourcePath = elsewhere; }), sourceReason},
        {"a quarantine into another operation's folder",
         after(quarantine,
               [&](auto& journal) { journal.items[0].destinationPath = quarantined(synth, otherOperation); }),
         destinationReason},
        {"a quarantine of two bundles into one place",
         after(quarantine,
               [&](auto& journal) {
                   // A different source from the nested folder but the same destination as the
                   // first item is a conflict.
                   journal.items.push_back({plugins(QStringLiteral("Nested/Synth.vst3")),
                                            quarantined(synth, operation), operation});
               }),
         conflictReason},

        {"a quarantine naming one bundle twice through a link",
         after(quarantine,
               [&](auto& journal) {
                   // The link makes "Linked/Synth.vst3" the same bundle as the first item, so the
                   // check resolves links before comparing. A separate operation keeps the
                   // conflict as the only fault.
                   const QString folder = policy.approvedSystemPluginRoots().at(2);
                   QDir().mkpath(folder);
                   QFile::link(folder, folder + QStringLiteral("/Linked"));
                   journal.items.push_back({plugins(QStringLiteral("Linked/") + synth),
                                            quarantined(synth, otherOperation), otherOperation});
               }),
         conflictReason},
        {"a quarantine naming one bundle twice with a trailing slash",
         after(quarantine,
               [&](auto& journal) {
                   // A trailing slash names the same bundle, so it is a conflict rather than a new
                   // path.
                   journal.items.push_back(
                       {plugins(synth) + u'/', quarantined(synth, otherOperation), otherOperation});
               }),
         conflictReason},
        {"a quarantine naming one bundle twice in another case",
         after(quarantine,
               [&](auto& journal) {
                   // A differently cased name is the same bundle here, so paths are compared
                   // without regard to case.
                   const QString upper = QStringLiteral("SYNTH.vst3");
                   journal.items.push_back(
                       {plugins(upper), quarantined(upper, otherOperation), otherOperation});
               }),
         conflictReason},
        {"a quarantine naming one bundle twice in another Unicode form",
         after(quarantine,
               [&](auto& journal) {
                   // "Café" spelled with a precomposed letter and with a combining accent is one
                   // name, so both items collide.
                   const QString composed = QStringLiteral("Caf\u00e9.vst3");
                   const QString decomposed = QStringLiteral("Cafe\u0301.vst3");
                   journal.items = {
                       {plugins(composed), quarantined(composed, operation), operation},
                       {plugins(decomposed), quarantined(decomposed, otherOperation), otherOperation}};
               }),
         conflictReason},

        {"a quarantine of two bundles into one operation's folder",
         after(quarantine,
               [&](auto& journal) {
                   // Two bundles under one operation identifier are refused, so each operation
                   // carries exactly one bundle.
                   journal.items.push_back({plugins(other), quarantined(other, operation), operation});
               }),
         operationReason},
        {"a quarantine of two bundles under one operation in another case",
         after(quarantine,
               [&](auto& journal) {
                   // The lower-cased identifier still counts as the same operation, so operation
                   // identifiers are compared without regard to case.
                   const QString lower = operation.toLower();
                   journal.items.push_back({plugins(other), quarantined(other, lower), lower});
               }),
         operationReason},

        {"a valid restore", after(restore, nothing), std::nullopt},
        {"a restore with a malformed transaction identifier",
         after(restore, [](auto& journal) { journal.transactionID = QStringLiteral("not-a-uuid"); }),
         transactionReason},
        {"a restore outside the plug-in folders",
         after(restore, [&](auto& journal) { journal.items[0].destinationPath = elsewhere; }),
         destinationReason},
        {"a restore from another operation's folder",
         after(restore,
               [&](auto& journal) { journal.items[0].sourcePath = quarantined(synth, otherOperation); }),
         sourceReason},
        {"a restore under another name",
         after(restore, [&](auto& journal) { journal.items[0].destinationPath = plugins(other); }),
         sourceReason},
        {"a restore of two bundles of one operation",
         after(restore,
               [&](auto& journal) {
                   // A second restore item from the same operation's folder is refused. In the row
                   // above, a restore to another name is reported as a source fault, since the
                   // source no longer matches the destination's name.
                   journal.items.push_back({quarantined(other, operation), plugins(other), operation});
               }),
         operationReason},

        {"a valid Trash move", after(trashMove, nothing), std::nullopt},
        {"a Trash move of more bundles than one transaction may carry",
         after(trashMove, [](auto& journal) { journal.items.resize(257, journal.items[0]); }), sizeReason},
        {"a Trash move straight from the plug-in folders",
         after(trashMove, [&](auto& journal) { journal.items[0].sourcePath = plugins(synth); }),
         sourceReason},
        {"a Trash move outside the user's Trash",
         after(trashMove, [&](auto& journal) { journal.items[0].destinationPath = elsewhere; }),
         destinationReason},
        {"a Trash move of two bundles of one operation",
         after(trashMove,
               [&](auto& journal) {
                   // A second bundle moved to the Trash under the same operation gets the
                   // operation reason, just as for quarantine and restore.
                   journal.items.push_back({quarantined(other, operation), trashed(other), operation});
               }),
         operationReason},

        {"a valid Trash recovery", after(recovery, nothing), std::nullopt},
        {"a Trash recovery with a malformed record identifier",
         after(recovery, [](auto& journal) { journal.items[0].recoveryRecordID = QStringLiteral("record"); }),
         recordReason},
        {"a Trash recovery of an unknown format",
         after(recovery, [](auto& journal) { journal.items[0].format = QStringLiteral("VST4"); }),
         recordReason},
        {"a Trash recovery naming one record twice",
         after(recovery,
               [&](auto& journal) {
                   // Reusing the first item's record identifier is refused, so each recovery item
                   // needs its own record.
                   journal.items.push_back({trashed(other), plugins(other), journal.items[0].recoveryRecordID,
                                            other, QStringLiteral("VST3")});
               }),
         recordReason},
        {"a Trash recovery from a folder inside the Trash",
         after(recovery,
               [&](auto& journal) {
                   // A Trash item inside a subfolder of the Trash is refused, so sources must lie
                   // directly in the Trash files folder.
                   journal.items[0].sourcePath = trashed(QStringLiteral("Folder/") + synth);
               }),
         sourceReason},
        {"a Trash recovery from an item of another format",
         after(recovery,
               [&](auto& journal) { journal.items[0].sourcePath = trashed(QStringLiteral("Synth.clap")); }),
         sourceReason},
        {"a Trash recovery outside the plug-in folders",
         after(recovery, [&](auto& journal) { journal.items[0].destinationPath = elsewhere; }),
         destinationReason},
        {"a Trash recovery under another name than the original",
         after(recovery,
               [](auto& journal) { journal.items[0].originalBundleFilename = QStringLiteral("Other.vst3"); }),
         destinationReason},
        {"a Trash recovery to a bundle of another format",
         after(recovery,
               [&](auto& journal) {
                   // The name and destination agree, but the ".clap" extension does not match the
                   // VST3 format, so the destination is refused.
                   journal.items[0].destinationPath = plugins(QStringLiteral("Synth.clap"));
                   journal.items[0].originalBundleFilename = QStringLiteral("Synth.clap");
               }),
         destinationReason},
        {"a Trash recovery of two Trash items whose names differ in case",
         after(recovery,
               [&](auto& journal) {
                   // Two Trash items whose names differ only in case are accepted, unlike plug-in
                   // paths. Their destinations differ, one in the nested folder, so nothing else
                   // collides.
                   const QString lower = QStringLiteral("synth.vst3");
                   journal.items.push_back({trashed(lower), plugins(QStringLiteral("Nested/") + lower),
                                            uuidText(makeUuid()), lower, QStringLiteral("VST3")});
               }),
         std::nullopt},
        {"a Trash recovery of one Trash item twice",
         after(recovery,
               [&](auto& journal) {
                   // The same Trash item named twice is a conflict even though the destinations
                   // differ.
                   journal.items.push_back({trashed(synth), plugins(QStringLiteral("Nested/Synth.vst3")),
                                            uuidText(makeUuid()), synth, QStringLiteral("VST3")});
               }),
         conflictReason},
    };
    for (const Row& row : rows) {
        // Names the failing row in the message, since every row runs inside one test.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.refusal(), row.expected);
    }
}

TEST_F(JournalPolicyTest, RefusesAJournalThatWouldGiveOneBundleTwoRecords) {
    // The reason given when a destination is already held by another recorded bundle.
    const QString taken = QStringLiteral("An item\u2019s destination is already another recorded bundle.");
    const QString quarantinedElsewhere = quarantined(QStringLiteral("Other.vst3"), operation);
    const PluginBundleRecord active = bundleRecord(QStringLiteral("VST3"), plugins(synth));
    // Quarantined by this journal's own item already, as a launch that stopped half way leaves it.
    const PluginBundleRecord movedByThis =
        withQuarantine(active, plugins(synth), quarantine.items[0].destinationPath, operation);
    // Another bundle already quarantined under the fixture's operation, so a quarantine reusing
    // that operation must be refused.
    const PluginBundleRecord otherUnderOperation =
        withQuarantine(bundleRecord(QStringLiteral("VST3"), plugins(QStringLiteral("Other.vst3"))),
                       plugins(QStringLiteral("Other.vst3")), quarantinedElsewhere, operation);
    // A second record at the fixture bundle's path in another case, so a restore onto that
    // spelling collides with it.
    const PluginBundleRecord caseTwin =
        bundleRecord(QStringLiteral("VST3"), plugins(QStringLiteral("synth.VST3")));
    // One product holds `records`; each of `others` is a product of its own.
    const auto inventory = [](std::vector<PluginBundleRecord> records,
                              const std::vector<PluginBundleRecord>& others = {}) {
        // Puts `records` in one product and each of `others` in a product of its own, so the rows
        // can show that the checks span products.
        std::vector<Plugin> products{
            productOfRecords(QStringLiteral("Synth"), QStringLiteral("Acme"), records)};
        for (const PluginBundleRecord& other : others)
            products.push_back(productOfRecords(QStringLiteral("Other"), QStringLiteral("Beta"), {other}));
        return products;
    };
    struct Row {
        const char* name;
        std::optional<QString> refusal;
        std::optional<QString> expected;
    };
    // A record already quarantined to this item's own destination is accepted, so re-running a
    // journal after a partial launch is allowed. An operation held by another record, or a restore
    // onto a case twin, is refused whether that record shares the product or not.
    const std::vector<Row> rows{
        {"a quarantine of an active record", journalRecordRefusal(quarantine, inventory({active})),
         std::nullopt},
        {"a quarantine its own item already applied",
         journalRecordRefusal(quarantine, inventory({movedByThis})), std::nullopt},
        {"a quarantine under an operation another record holds",
         journalRecordRefusal(quarantine, inventory({active, otherUnderOperation})), operationReason},
        {"a valid restore", journalRecordRefusal(restore, inventory({movedByThis})), std::nullopt},
        {"a restore onto another record's bundle in another case",
         journalRecordRefusal(restore, inventory({movedByThis, caseTwin})), taken},
        {"a quarantine under an operation another product's record holds",
         journalRecordRefusal(quarantine, inventory({active}, {otherUnderOperation})), operationReason},
        {"a restore onto another product's bundle in another case",
         journalRecordRefusal(restore, inventory({movedByThis}, {caseTwin})), taken},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.refusal, row.expected);
    }
}

// Journals edited by hand: each names a bundle other than the disk shows, spelled as the finalisers
// would still match it, or a record another bundle holds.
TEST_F(JournalPolicyTest, RefusesAJournalThatNamesABundleOtherwiseThanTheDisk) {
    // The reason given for paths with dot segments, a repeated slash or a trailing slash.
    const QString spelling = QStringLiteral(
        "An item\u2019s path holds \u201c.\u201d or \u201c..\u201d, a repeated slash or a trailing slash.");
    const QString missingFolder = QStringLiteral("An item names a plugin folder that does not exist.");
    const QString otherSpelling =
        QStringLiteral("An item names a recorded bundle in another case or Unicode form.");
    // "Sub" and the precomposed "Café" exist on disk, while their upper-case and decomposed
    // spellings are only named in the journals.
    ASSERT_TRUE(QDir().mkpath(plugins(QStringLiteral("Sub"))));
    ASSERT_TRUE(QDir().mkpath(plugins(QStringLiteral("Caf\u00e9"))));
    // A link to the Trash under the home folder, used for the Trash move that reaches the Trash
    // through a link.
    ASSERT_TRUE(QFile::link(trash, home + QStringLiteral("/TrashLink")));
    const QString upper = QStringLiteral("SYNTH.vst3");
    const PluginBundleRecord active = bundleRecord(QStringLiteral("VST3"), plugins(synth));
    const PluginBundleRecord moved =
        withQuarantine(active, plugins(synth), quarantined(synth, operation), operation);
    // Each record becomes its own product.
    const auto inventory = [](const std::vector<PluginBundleRecord>& records) {
        std::vector<Plugin> products;
        for (const PluginBundleRecord& record : records)
            products.push_back(productOfRecords(QStringLiteral("Synth"), QStringLiteral("Acme"), {record}));
        return PluginList(std::move(products));
    };
    const auto quarantineFrom = [&](const QString& source) {
        // The destination's name comes from the standardised source, so the destination stays
        // valid and only the source's spelling varies between rows.
        const QString name = lastPathComponent(standardizedPath(source));
        return PrivilegedQuarantineRequest{uuidText(makeUuid()),
                                           {{source, quarantined(name, operation), operation}}};
    };
    struct Row {
        const char* name;
        std::optional<QString> refusal;
        std::optional<QString> expected;
    };
    // A recorded bundle named in another case or Unicode form is refused with its own reason, not
    // treated as a new bundle. A folder spelled unlike the one on disk counts as missing. Paths
    // with ".." or a trailing slash are refused outright. A Trash move through the linked folder
    // is refused as a bad destination.
    const std::vector<Row> rows{
        {"a quarantine of a recorded bundle", refusal(quarantine, inventory({active})), std::nullopt},
        {"a quarantine of a recorded bundle in another case",
         refusal(quarantineFrom(plugins(upper)), inventory({active})), otherSpelling},
        {"a restore of a recorded bundle in another case",
         refusal(PrivilegedRestoreRequest{uuidText(makeUuid()),
                                          {{quarantined(upper, operation), plugins(upper), operation}}},
                 inventory({moved})),
         otherSpelling},
        {"a Trash move of a recorded bundle in another case",
         refusal(PrivilegedTrashRequest{uuidText(makeUuid()),
                                        {{quarantined(upper, operation), trashed(upper), operation}}},
                 inventory({moved})),
         otherSpelling},
        {"a quarantine from an upper-case folder that does not exist",
         refusal(quarantineFrom(plugins(QStringLiteral("SUB/") + synth)),
                 inventory({bundleRecord(QStringLiteral("VST3"), plugins(QStringLiteral("Sub/") + synth))})),
         missingFolder},
        {"a quarantine from a decomposed folder that does not exist",
         refusal(quarantineFrom(plugins(QStringLiteral("Cafe\u0301/") + synth)),
                 inventory(
                     {bundleRecord(QStringLiteral("VST3"), plugins(QStringLiteral("Caf\u00e9/") + synth))})),
         missingFolder},
        {"a quarantine spelled with ..",
         refusal(quarantineFrom(plugins(QStringLiteral("Sub/../") + synth)), inventory({active})), spelling},
        {"a quarantine spelled with a trailing slash",
         refusal(quarantineFrom(plugins(synth) + u'/'), inventory({active})), spelling},
        {"a quarantine into the folder of another bundle's operation",
         refusal(quarantineFrom(plugins(QStringLiteral("Nested/") + synth)),
                 inventory({moved, bundleRecord(QStringLiteral("VST3"),
                                                plugins(QStringLiteral("Nested/") + synth))})),
         operationReason},
        {"a Trash move into the Trash through a link",
         refusal(PrivilegedTrashRequest{uuidText(makeUuid()),
                                        {{quarantined(synth, operation),
                                          home + QStringLiteral("/TrashLink/") + synth, operation}}},
                 inventory({moved})),
         destinationReason},
    };
    for (const Row& row : rows) {
        // Names the failing row in the message, since all rows share one test.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.refusal, row.expected);
    }
}

} // namespace
} // namespace quorvane::testing
