/*
 * Tests that InstanceLock keeps a data folder locked whatever becomes of its lock file's name, and
 * locks even where no lock file can be made. Its guarded writer refuses to write once the folder
 * at the locked path is no longer the locked one. Each test acquires in a fresh temporary tree,
 * then checks a second acquire, holdsDataFolder and writes. A last test checks that
 * startFailureBox shows only the sentence and one OK button without an icon, even under a style
 * that puts icons on dialog buttons.
 */
#include "App/InstanceLock.h"
#include "Persistence/StateFile.h"
#include "Persistence/StateFileLocations.h"
#include "Support/Fixtures/TemporaryTree.h"
#include "Support/Paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProxyStyle>

#include <gtest/gtest.h>

#include <functional>

namespace quorvane::testing {
namespace {

// The second acquire must fail with an error containing this phrase.
const QString alreadyRunning = QStringLiteral("already running");

TEST(InstanceLock, HoldsWhateverHappensToTheLockFilesName) {
    struct Row {
        const char* name;
        std::function<void(const QString& lockFile)> change;
    };
    // Each row changes the lock file's path while the first lock is still held.
    const std::vector<Row> rows{
        {"left alone", [](const QString&) {}},
        {"removed", [](const QString& file) { ASSERT_TRUE(QFile::remove(file)); }},
        {"renamed over by another file",
         [](const QString& file) {
             QFile other(file + QStringLiteral(".new"));
             ASSERT_TRUE(other.open(QIODevice::WriteOnly));
             other.close();
             // rename replaces the lock file's path with a different file, so whatever now sits at
             // that name is not the file the lock was taken on.
             ASSERT_EQ(::rename(QFile::encodeName(other.fileName()).constData(),
                                QFile::encodeName(file).constData()),
                       0);
         }},
        {"replaced by a folder",
         [](const QString& file) {
             ASSERT_TRUE(QFile::remove(file));
             // Leaves a folder where the lock file was.
             ASSERT_TRUE(QDir().mkpath(file));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryTree tree;
        const QString support = tree.makeDirectory(QStringLiteral("support"));
        const auto first = InstanceLock::acquire(support);
        ASSERT_TRUE(first.has_value()) << first.error().toStdString();
        row.change(instanceLockFileURL(support));

        // Every row still refuses a second instance.
        const auto second = InstanceLock::acquire(support);
        ASSERT_FALSE(second.has_value());
        EXPECT_TRUE(second.error().contains(alreadyRunning)) << second.error().toStdString();
        // The first lock still holds its folder after any of the changes.
        EXPECT_TRUE(first->holdsDataFolder());
    }
}

// As on a read-only file system, where no lock file can be created.
TEST(InstanceLock, LocksADataFolderWhereNoLockFileCanBeCreated) {
    TemporaryTree tree;
    const QString support = tree.makeDirectory(QStringLiteral("support"));
    // A folder at the lock file's path means no lock file can be created there.
    ASSERT_TRUE(QDir().mkpath(instanceLockFileURL(support)));
    const auto lock = InstanceLock::acquire(support);
    ASSERT_TRUE(lock.has_value()) << lock.error().toStdString();
    // The lock is taken anyway and still refuses a second instance.
    EXPECT_TRUE(lock->isLocked());
    const auto second = InstanceLock::acquire(support);
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(second.error().contains(alreadyRunning));
}

// A data folder moved away may be locked and written by another instance: this one writes no more,
// not even once the folder is back.
TEST(InstanceLock, WritesStopOnceTheDataFolderIsNoLongerTheLockedOne) {
    TemporaryTree tree;
    const QString support = tree.makeDirectory(QStringLiteral("support"));
    const auto lock = InstanceLock::acquire(support);
    ASSERT_TRUE(lock.has_value());
    const QString path = inventoryStateFileURL(support);
    const QString folder = deletingLastPathComponent(path);
    // A writer guarded by this lock; each call returns a value only when the write happened.
    const auto write = lock->guardedWriter({});
    EXPECT_TRUE(write(PersistedInventory{}, path, 0).has_value());

    // Moves the state file's folder away from the path the lock was taken on.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral("-moved")));
    EXPECT_FALSE(lock->holdsDataFolder());
    EXPECT_FALSE(write(PersistedInventory{}, path, 0).has_value());
    // A refused write leaves nothing at the old path.
    EXPECT_FALSE(QFile::exists(path));
    // The path is free again, so another instance may lock it.
    const auto other = InstanceLock::acquire(support);
    EXPECT_TRUE(other.has_value());

    // Clears what the other instance may have left at the path, then moves the original folder
    // back.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral("-moved"), folder));
    // Being back at the same path does not make it the locked folder again, and writes stay
    // refused.
    EXPECT_FALSE(lock->holdsDataFolder());
    EXPECT_FALSE(write(PersistedInventory{}, path, 0).has_value());
}

// The desktop's style puts an icon on a dialog's standard buttons, as some do.
class IconsOnDialogButtons : public QProxyStyle {
public:
    // Answers yes only to the hint asking whether dialog button boxes show icons and passes every
    // other hint to the base style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        return hint == SH_DialogButtonBox_ButtonsHaveIcons
                   ? 1
                   : QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

TEST(StartFailure, TheBoxSaysTheSentenceAloneWithAPlainOK) {
    const QString sentence = QStringLiteral("Quorvane is already running with the data folder /d. Use its "
                                            "window; only one can run on a data folder at a time.");
    // The style's name is kept so the application style can be restored right after; setStyle
    // takes ownership of the new style.
    const QString style = QApplication::style()->name();
    QApplication::setStyle(new IconsOnDialogButtons);
    // The box is built while the icon-giving style is active, so it must remove the icon itself.
    const std::unique_ptr<QMessageBox> box = startFailureBox(sentence);
    QApplication::setStyle(style);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_EQ(box->text(), sentence);
    // A single button, labelled OK and carrying no icon.
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons()[0]->text(), QStringLiteral("OK"));
    EXPECT_TRUE(box->buttons()[0]->icon().isNull());
}

} // namespace
} // namespace quorvane::testing
