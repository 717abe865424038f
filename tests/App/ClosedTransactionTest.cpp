/*
 * Tests that a window closed with a quarantine transaction still open leaves behind what the next
 * start needs to report it exactly once. They also test that a transaction the start leaves
 * pending is reported by settling alone. ClosedTransactionTest builds the window's objects over
 * the fixture's tree: settings in an INI file, and a management service whose helper connector
 * yields null, so the test plays the helper by moving files and completing the journal itself.
 * Each case opens the store and drops the fixture's copy. It then runs the transaction in a first
 * window and closes it. A second window's notice, pending journal and note file are then checked.
 */
#include "App/ClosedTransaction.h"
#include "App/RootView.h"
#include "IsolatedRootObjects.h"
#include "Store/StoreTransactionSupport.h"
#include "Store/TransactionBegin.h"
#include "Store/TransactionJournals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

class ClosedTransactionTest : public TransactionStoreTest {
protected:
    // Builds fresh objects on each call, so the second window gets its own settings object and
    // service while reading the same settings file and data folder the first one wrote.
    RootViewObjects objects() {
        return RootViewObjects::with(
            environment(),
            {std::make_shared<QSettings>(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
             nullptr, std::make_shared<PlatformFolderSecurityScope>()},
            [this] {
                return std::make_unique<PluginManagementService>(
                    std::make_unique<UnregisteredServiceRegistry>(tree.path(QStringLiteral("helper.sock"))),
                    [](const HelperEndpoint&) { return nullptr; }, InstallLayout{tree.path()});
            });
    }
};

// A window closed while a quarantine is on its way to the helper, or after the helper answered but
// before that could be recorded: the next start says which, and whether the helper carried it out.
// Nothing in flight, nothing said.
TEST_F(ClosedTransactionTest, TheNextStartSaysWhatBecameOfTheTransactionInFlight) {
    // none begins nothing; atHelper closes after the request is begun but unanswered;
    // answeredUnrecorded completes the request while saves fail, so its commit never reaches the
    // disk.
    enum class Stage { none, atHelper, answeredUnrecorded };
    const QString onItsWay = QStringLiteral(
        "Quorvane was closed while a move to quarantine was on its way to the privileged helper. ");
    const QString unrecorded =
        QStringLiteral("Quorvane could not record a move to quarantine before it was closed. ");
    const QString didNotHappen =
        QStringLiteral("It did not happen: no plugin files were moved. Do it again if it is still wanted.");
    // A title of nullopt means no notice at all; for example, atHelper with moved true expects the
    // success notice saying the helper completed it.
    const struct {
        Stage stage;
        bool moved;
        std::optional<QString> title;
        NoticeStyle style;
        QString message;
    } cases[] = {
        {Stage::atHelper, false, QStringLiteral("Last Action Did Not Happen"), NoticeStyle::warning,
         onItsWay + didNotHappen},
        {Stage::atHelper, true, QStringLiteral("Last Action Completed"), NoticeStyle::success,
         onItsWay + QStringLiteral("The helper completed it, and the history records it.")},
        // The commit's write refused (the data folder no longer writable, say).
        {Stage::answeredUnrecorded, true, QStringLiteral("Last Action Completed"), NoticeStyle::success,
         unrecorded +
             QStringLiteral("The privileged helper had completed it, and the history now records it.")},
        // An answer that left the journal for attention.
        {Stage::answeredUnrecorded, false, QStringLiteral("Last Action Did Not Happen"), NoticeStyle::warning,
         unrecorded + didNotHappen},
        {Stage::none, false, std::nullopt, NoticeStyle::success, {}},
    };
    // Each case quarantines a fresh plugin, Synth0, Synth1 and so on, so earlier cases leave
    // nothing behind that a later one could find; the trace is taken before the increment, so it
    // matches the name.
    int round = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(round);
        const Plugin plugin = synth(QStringLiteral("Synth%1").arg(round++));
        open({plugin});
        // The window opens its own store over the data the fixture just wrote.
        store.reset();
        {
            RootView window(objects());
            PluginInventoryStore& opened = window.inventoryStore();
            if (test.stage != Stage::none) {
                const auto request = beginAndWait<PrivilegedKind::quarantine>(opened, {{selection(plugin)}});
                ASSERT_TRUE(request.has_value());
                // Lets the begun journal reach the disk before any files move, as it would before
                // a real helper acted.
                opened.waitForIdle();
                // Does the helper's work by hand when the case says the move happened.
                if (test.moved)
                    moveAll(*request);
                if (test.stage == Stage::answeredUnrecorded) {
                    // Refuses the commit's write, so completing leaves the journal pending, which
                    // the assertion below confirms.
                    failSaves = true;
                    opened.journals().complete<PrivilegedKind::quarantine>(
                        test.moved ? succeededResult<PrivilegedQuarantineResult>(*request)
                                   : failedResult<PrivilegedQuarantineResult>(
                                         request->transactionID, QStringLiteral("Refused."), false),
                        request->transactionID, request->items);
                    opened.waitForIdle();
                    // Saves are allowed again before closing; only the commit was meant to fail.
                    failSaves = false;
                    ASSERT_TRUE(opened.journals().hasPending());
                }
            }
            // Closing with the request unanswered or unrecorded is the state the next start must
            // explain.
            window.close();
        }
        const RootView again(objects());
        const auto& notice = again.inventoryStore().notice();
        // Comparing optionals makes a missing notice match Stage::none and makes an unexpected
        // notice fail.
        EXPECT_EQ(notice ? std::optional(notice->title) : std::nullopt, test.title);
        if (notice) {
            EXPECT_EQ(notice->style, test.style);
            EXPECT_EQ(notice->message, test.message);
        }
        // Whatever the stage, the start resolves the journal instead of leaving it pending.
        EXPECT_FALSE(again.inventoryStore().journals().hasPending());
        // Told once.
        EXPECT_FALSE(QFile::exists(ClosedTransaction::notePath(support)));
    }
}

// A transaction the start leaves to be settled from the disk may be half done or neither: settling
// says what it found, and the note adds no verdict of its own.
TEST_F(ClosedTransactionTest, ATransactionSettledFromTheDiskIsToldBySettlingAlone) {
    // Of a two-bundle quarantine: the first gone from both places, or moved while the second stayed.
    for (const bool firstGone : {true, false}) {
        SCOPED_TRACE(firstGone ? "gone" : "half moved");
        const QString name = firstGone ? QStringLiteral("Gone") : QStringLiteral("Half");
        // A product with an AU and a VST3 bundle, so the quarantine holds two items and selections
        // 0 and 1 pick one each.
        const Plugin plugin =
            product(name, {QStringLiteral("AU"), QStringLiteral("VST3")},
                    {component(name + QStringLiteral(".component")), vst3(name + QStringLiteral(".vst3"))});
        open({plugin});
        store.reset();
        {
            RootView window(objects());
            const auto request = beginAndWait<PrivilegedKind::quarantine>(
                window.inventoryStore(), {{selection(plugin, 0), selection(plugin, 1)}});
            ASSERT_TRUE(request.has_value());
            window.inventoryStore().waitForIdle();
            // The first item is either deleted from its source, so it exists nowhere, or moved to
            // its destination while the second stays put.
            const auto& first = request->items.front();
            if (firstGone)
                ASSERT_TRUE(QDir(first.sourcePath).removeRecursively());
            else
                ASSERT_TRUE(moveBundle(first.sourcePath, first.destinationPath));
            window.close();
        }
        RootView again(objects());
        PluginInventoryStore& reopened = again.inventoryStore();
        // Unlike the cases above, this start leaves the journal pending, to be settled explicitly.
        ASSERT_TRUE(reopened.journals().hasPending());
        QStringList told;
        // Records every notice title published, so a second notice from the close note would show
        // up as an extra entry.
        QObject::connect(&reopened, &PluginInventoryStore::noticeChanged, &reopened, [&] {
            if (reopened.notice())
                told << reopened.notice()->title;
        });
        reopened.journals().settlePendingJournal();
        reopened.waitForIdle();
        // The journal's end is published through the event loop.
        QCoreApplication::processEvents();
        // Exactly one notice, and it is the settling one.
        EXPECT_EQ(told, QStringList{QStringLiteral("Transaction Settled")});
        EXPECT_FALSE(QFile::exists(ClosedTransaction::notePath(support)));
    }
}

} // namespace
} // namespace quorvane::testing
