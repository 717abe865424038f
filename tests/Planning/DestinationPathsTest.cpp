/*
 * Tests how planning chooses destination paths: the quarantine path for each operation under the
 * policy's roots, the freedesktop home trash, and free trash names. A free name is found by
 * numbering clashes, and each chosen name goes into a shared reservation set so that later calls
 * avoid it. The fixture creates a real trash folder inside its tree, so clash checks run against
 * actual files and links.
 */
#include "PlanningFixture.h"

#include "Planning/DestinationPaths.h"

#include <gtest/gtest.h>

#include <QFile>

namespace quorvane {
namespace {

class DestinationPathsTest : public ::testing::Test, public testing::PlanningFixture {
protected:
    void SetUp() override { QDir().mkpath(trashFolder()); }
    void occupy(const QString& name) const { makeBundle(trashFolder() + "/" + name); }
    // Every call passes the same reservation set. Within one test, each result is therefore
    // reserved, and a repeated name comes back numbered even though nothing was written to disk.
    std::optional<QString> destination(const QString& source) {
        return trashDestinationURL(source, trashFolder(), reserved, fileSystem);
    }
    QString inTrash(const QString& name) const { return trashFolder() + "/" + name; }

    // Holds the lowercased full paths of destinations already chosen. Tests clear it when only
    // clashes on disk should count.
    ReservedTrashPaths reserved;
};

TEST_F(DestinationPathsTest, QuarantineDestinationIsInItsOwnOperationFolder) {
    EXPECT_EQ(
        quarantineDestinationPath(policy, "1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "Synth.vst3"),
        roots.path("/Library/Application Support/Quorvane/Quarantine/1B4E28BA-2FA1-11D2-883F-0016D3CCA427/"
                   "Synth.vst3"));
    EXPECT_EQ(quarantineDestinationPath(PathPolicy(SystemRoots::production()), "OP", "A.vst"),
              "/Library/Application Support/Quorvane/Quarantine/OP/A.vst");
}

TEST_F(DestinationPathsTest, DefaultTrashIsTheFreedesktopHomeTrash) {
    EXPECT_EQ(defaultTrashFolder(fileSystem), home + "/.local/share/Trash/files");
    EXPECT_EQ(trashFolderForHome("/home/ana/"), "/home/ana/.local/share/Trash/files");
    // An empty home and a relative home both give no trash folder at all.
    EXPECT_EQ(defaultTrashFolder(SystemFileSystemProbe("")), std::nullopt);
    EXPECT_EQ(defaultTrashFolder(SystemFileSystemProbe("relative/home")), std::nullopt);
    EXPECT_TRUE(SystemFileSystemProbe::passwordDatabaseHome().startsWith(u'/'));
}

TEST_F(DestinationPathsTest, FreeNamesAndNumberedClashes) {
    EXPECT_EQ(destination("/q/op/Name.vst3"), inTrash("Name.vst3"));

    // Drops the reservation of Name.vst3 made by the previous call, so the next result depends
    // only on the occupied bundle.
    reserved.clear();
    occupy("Name.vst3");
    EXPECT_EQ(destination("/q/op/Name.vst3"), inTrash("Name 2.vst3"));

    reserved.clear();
    occupy("Name 2.vst3");
    EXPECT_EQ(destination("/q/op/Name.vst3"), inTrash("Name 3.vst3"));
}

TEST_F(DestinationPathsTest, ReservationsIgnoreLetterCaseAndKeepTheSourceCase) {
    EXPECT_EQ(destination("/q/a/Name.vst3"), inTrash("Name.vst3"));
    // NAME.vst3 clashes with the reserved Name.vst3 despite the different case, yet the result
    // keeps the source spelling NAME.
    EXPECT_EQ(destination("/q/b/NAME.vst3"), inTrash("NAME 2.vst3"));
    EXPECT_EQ(destination("/q/c/Name.vst3"), inTrash("Name 3.vst3"));
    // The number goes before the last extension only, so My.Synth.vst3 becomes My.Synth 2.vst3,
    // and a name without an extension just gets the number appended.
    EXPECT_EQ(destination("/q/d/My.Synth.vst3"), inTrash("My.Synth.vst3"));
    EXPECT_EQ(destination("/q/e/My.Synth.vst3"), inTrash("My.Synth 2.vst3"));
    EXPECT_EQ(destination("/q/f/Plain"), inTrash("Plain"));
    EXPECT_EQ(destination("/q/g/Plain"), inTrash("Plain 2"));
}

TEST_F(DestinationPathsTest, ExistingNamesAreNotReservedAndDanglingLinksCountAsFree) {
    occupy("Name.vst3");
    EXPECT_EQ(destination("/q/a/Name.vst3"), inTrash("Name 2.vst3"));
    EXPECT_FALSE(reserved.contains(inTrash("Name.vst3").toLower()));
    // Existence follows links, so the helper's no-replace move is what protects a dangling link.
    ASSERT_TRUE(QFile::link(tree.path("nowhere"), inTrash("Dangling.vst3")));
    EXPECT_EQ(destination("/q/b/Dangling.vst3"), inTrash("Dangling.vst3"));
}

TEST_F(DestinationPathsTest, NoDestinationWhenEveryNumberIsTaken) {
    occupy("Name.vst3");
    for (int number = 2; number <= 10000; ++number)
        occupy(QString("Name %1.vst3").arg(number));
    // With Name.vst3 and every number from 2 to 10000 taken, no destination is returned; other
    // names are unaffected.
    EXPECT_EQ(destination("/q/a/Name.vst3"), std::nullopt);
    reserved.clear();
    EXPECT_EQ(destination("/q/a/Other.vst3"), inTrash("Other.vst3"));
}

TEST_F(DestinationPathsTest, VerifiedBundleDirectory) {
    EXPECT_TRUE(isVerifiedBundleDirectory(trashFolder(), fileSystem));
    const QString link = tree.path("trash-link");
    ASSERT_TRUE(QFile::link(trashFolder(), link));
    // A symlink to the trash folder fails, as do a plain file and a missing path, so only a real
    // directory passes.
    EXPECT_FALSE(isVerifiedBundleDirectory(link, fileSystem));
    EXPECT_FALSE(isVerifiedBundleDirectory(tree.writeFile("plain-file"), fileSystem));
    EXPECT_FALSE(isVerifiedBundleDirectory(tree.path("missing"), fileSystem));
}

} // namespace
} // namespace quorvane
