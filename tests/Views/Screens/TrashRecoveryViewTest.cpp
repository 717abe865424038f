/*
 * Exercises the Trash Recovery view model and view over a store opened from a list of Trash
 * records. It checks the metric cards and row order, which records a whole-transaction restore
 * offers, and the preflight and confirmation flow. It also checks how ticks and pending ids react
 * to refreshes, replies and failures, and how a row's look follows its state. Each test starts the
 * helper service in a given registration state, opens the store through openWith, drives the
 * model, and answers its sent requests through the transaction screen fixture. Reopening replaces
 * the model, so a test that changes the service state opens again before checking.
 */
#include "Views/Screens/TrashRecovery/TrashRecoveryView.h"
#include "Store/TransactionJournals.h"
#include "TransactionScreenTest.h"
#include "Views/Screens/ScreenTestSupport.h"
#include "Views/Screens/TrashRecovery/TrashRecoveryRow.h"

#include <QMessageBox>
#include <QPushButton>

namespace quorvane {
namespace {

namespace T = TrashRecoveryTexts;
using testing::makeBundle;
using testing::moveAll;

class TrashRecoveryScreenTest : public testing::TransactionScreenTest {
protected:
    // Replaces the persisted Trash records with `records` before the store loads, then builds a
    // fresh view model over the fixture's service, store and journals; any model from an earlier
    // call is destroyed, so a test that changes the service state calls this again to see the
    // change.
    void openWith(const std::vector<TrashedBundleRecord>& records) {
        open({}, [&](PersistedInventory& state) { state.trashedBundles = records; });
        screen = std::make_unique<TrashRecoveryViewModel>(*service, *store, store->journals());
    }
    // Returns plug-in names in the order of `ids`, each looked up among the store's records; an id
    // the store does not hold adds nothing, so an empty result means either no ids or only unknown
    // ones.
    QStringList names(const std::vector<QUuid>& ids) const {
        QStringList result;
        for (const QUuid& id : ids)
            for (const TrashedBundleRecord& stored : store->trashedBundles())
                if (stored.id == id)
                    result << stored.pluginName;
        return result;
    }
    // Finds the listed entry by plug-in name through a projection; the name must be listed,
    // because the result of find is dereferenced without a check.
    const TrashRecoveryEntry& entry(const QString& name) const {
        return *std::ranges::find(screen->entries(), name, [](const TrashRecoveryEntry& candidate) {
            return candidate.record.pluginName;
        });
    }
    // `index` counts sent requests from 0; the request is decoded as a Trash recovery request and
    // unwrapped with value(), which throws when decoding fails and so fails the test.
    PrivilegedTrashRestoreRequest sentRecovery(std::size_t index = 0) const {
        return privilegedRequestFromJson<PrivilegedKind::trashRecovery>(sentRequest(index)).value();
    }

    std::unique_ptr<TrashRecoveryViewModel> screen;
};

// An empty record list gives three zero cards, in the order Ready, Reconciled, Needs Review.
TEST_F(TrashRecoveryScreenTest, CardsCountTheSnapshotsStatesAndRowsComeNewestFirst) {
    startService(ServiceRegistrationStatus::notRegistered);
    openWith({});
    QStringList values;
    for (const MetricFigures& card : screen->cards())
        values << card.title + u'=' + card.value;
    EXPECT_EQ(values, (QStringList{QStringLiteral("Ready=0"), QStringLiteral("Reconciled=0"),
                                   QStringLiteral("Needs Review=0")}));

    // Going by the state names, Old and New sit only in the Trash (Ready=2) and Back is at its
    // original path (Reconciled=1). Occupied is at both places and Gone at neither, so both need
    // review (2).
    openWith({trashRecord(QStringLiteral("Old"), OnDisk::inTrash, Timestamp{1}),
              trashRecord(QStringLiteral("Back"), OnDisk::atOriginal, Timestamp{5}),
              trashRecord(QStringLiteral("Occupied"), OnDisk::both, Timestamp{3}),
              trashRecord(QStringLiteral("Gone"), OnDisk::nowhere, Timestamp{5}),
              trashRecord(QStringLiteral("New"), OnDisk::inTrash, Timestamp{9})});
    values.clear();
    for (const MetricFigures& card : screen->cards())
        values << card.title + u'=' + card.value;
    EXPECT_EQ(values, (QStringList{QStringLiteral("Ready=2"), QStringLiteral("Reconciled=1"),
                                   QStringLiteral("Needs Review=2")}));
    QStringList order;
    for (const TrashRecoveryEntry& listed : screen->entries())
        order << listed.record.pluginName;
    // Rows sort by operation date, newest first: New (9), then Back and Gone tied at 5 in that
    // order, then Occupied (3) and Old (1).
    EXPECT_EQ(order, (QStringList{QStringLiteral("New"), QStringLiteral("Back"), QStringLiteral("Gone"),
                                  QStringLiteral("Occupied"), QStringLiteral("Old")}));
}

// A record restored by the app keeps its state when a later Trash move puts another bundle under
// the same Trash name: only the later record is ready.
TEST_F(TrashRecoveryScreenTest, AReconciledRecordFollowsItsOwnBundleNotALaterOneUnderItsTrashName) {
    startService(ServiceRegistrationStatus::notRegistered);
    // This bundle is both in the Trash and at its original path, but its reconciled date keeps it
    // already restored rather than occupied.
    TrashedBundleRecord restored = trashRecord(QStringLiteral("Pro-R 2"), OnDisk::both, Timestamp{1});
    restored.reconciledDate = Timestamp{2};
    TrashedBundleRecord later = trashRecord(QStringLiteral("Pro-R 2 copy"), OnDisk::nowhere, Timestamp{3});
    // The later record names the same Trash path, where the first record's bundle lies, so
    // although it was created on disk nowhere it reads as ready.
    later.trashPath = restored.trashPath;
    openWith({restored, later});
    EXPECT_EQ(entry(QStringLiteral("Pro-R 2")).state, TrashRecoveryState::alreadyRestored);
    EXPECT_EQ(entry(QStringLiteral("Pro-R 2 copy")).state, TrashRecoveryState::readyToRestore);
    QStringList values;
    for (const MetricFigures& card : screen->cards())
        values << card.title + u'=' + card.value;
    EXPECT_EQ(values, (QStringList{QStringLiteral("Ready=1"), QStringLiteral("Reconciled=1"),
                                   QStringLiteral("Needs Review=0")}));
    // The store's restorable count agrees with the Ready card: only the later record counts.
    EXPECT_EQ(store->restorableTrashRecordCount(), 1);
}

TEST_F(TrashRecoveryScreenTest, ATransactionIsOfferedWholeOnlyWhileEveryBundleIsReady) {
    startService(ServiceRegistrationStatus::notRegistered);
    const QString whole = uuidText(makeUuid());
    const QString broken = uuidText(makeUuid());
    const QString single = uuidText(makeUuid());
    // B2 shares the `broken` transaction with B1 but is reconciled, so that transaction is not all
    // ready.
    auto reconciled = trashRecord(QStringLiteral("B2"), OnDisk::inTrash, Timestamp{2}, broken);
    reconciled.reconciledDate = Timestamp{3};
    auto unsaved = trashRecord(QStringLiteral("Loose"), OnDisk::inTrash, Timestamp{1});
    // Without a transaction id, this record belongs to no transaction.
    unsaved.trashTransactionID.reset();
    openWith({trashRecord(QStringLiteral("W1"), OnDisk::inTrash, Timestamp{4}, whole),
              trashRecord(QStringLiteral("W2"), OnDisk::inTrash, Timestamp{4}, whole),
              trashRecord(QStringLiteral("W3"), OnDisk::inTrash, Timestamp{5}, whole),
              trashRecord(QStringLiteral("B1"), OnDisk::inTrash, Timestamp{2}, broken), reconciled,
              trashRecord(QStringLiteral("M1"), OnDisk::inTrash, Timestamp{2}, single + u'x'),
              trashRecord(QStringLiteral("M2"), OnDisk::nowhere, Timestamp{2}, single + u'x'),
              trashRecord(QStringLiteral("S1"), OnDisk::inTrash, Timestamp{2}, single), unsaved,
              trashRecord(QStringLiteral("L2"), OnDisk::inTrash, Timestamp{1})});
    // W1 and W3 both yield the whole `whole` transaction, newest first: W3 (5), then W1 and W2
    // tied at 4. B1 has a reconciled partner, M1 has a missing one, S1 is the only record of its
    // transaction, and Loose has none, so each of these yields no ids.
    const std::vector<std::pair<QString, QStringList>> expected{
        {QStringLiteral("W1"), {QStringLiteral("W3"), QStringLiteral("W1"), QStringLiteral("W2")}},
        {QStringLiteral("W3"), {QStringLiteral("W3"), QStringLiteral("W1"), QStringLiteral("W2")}},
        {QStringLiteral("B1"), {}},
        {QStringLiteral("M1"), {}},
        {QStringLiteral("S1"), {}},
        {QStringLiteral("Loose"), {}},
    };
    for (const auto& [name, members] : expected)
        EXPECT_EQ(names(screen->transactionRecordIDs(entry(name))), members) << name.toStdString();
}

TEST_F(TrashRecoveryScreenTest, PreflightStopsSilentlyOnAnyReasonAndOtherwiseAsksWithTheRightPlural) {
    startService(ServiceRegistrationStatus::notRegistered);
    const auto ready = trashRecord(QStringLiteral("Ready"), OnDisk::inTrash);
    const auto occupied = trashRecord(QStringLiteral("Occupied"), OnDisk::both);
    const auto other = trashRecord(QStringLiteral("Other"), OnDisk::inTrash);
    openWith({ready, occupied, other});
    // With the helper not registered, asking to restore a ready record opens no confirmation and
    // leaves nothing pending; the row carries the reason instead.
    screen->restoreRecord(ready.id);
    EXPECT_FALSE(screen->showsRestoreConfirmation());
    EXPECT_TRUE(screen->pendingRestoreIDs().empty());
    EXPECT_EQ(screen->rowBlockingReason(entry(QStringLiteral("Ready"))),
              QStringLiteral("Enable Plugin Management before restoring bundles from Finder Trash."));

    startReadyService();
    // Reopening after the service becomes ready builds a model that sees the new state.
    openWith({ready, occupied, other});
    EXPECT_FALSE(screen->rowBlockingReason(entry(QStringLiteral("Ready"))).has_value());
    // A record whose destination is occupied stops the preflight without a confirmation and
    // without posting a notice.
    screen->restoreRecord(occupied.id);
    EXPECT_FALSE(screen->showsRestoreConfirmation());
    EXPECT_FALSE(store->notice().has_value());

    screen->restoreRecord(ready.id);
    EXPECT_TRUE(screen->showsRestoreConfirmation());
    // One record gives the singular wording of the confirmation.
    EXPECT_EQ(
        screen->confirmationMessage(),
        QStringLiteral("Quorvane will return 1 format bundle to the exact saved original path. Existing "
                       "files will never be overwritten."));
    // Cancelling drops the pending ids.
    screen->cancelConfirmation();
    EXPECT_TRUE(screen->pendingRestoreIDs().empty());

    screen->setSelected(ready.id, true);
    screen->setSelected(other.id, true);
    // Restoring the two ticked records gives the plural wording; asking for a restore does not
    // untick anything.
    screen->restoreSelection();
    EXPECT_EQ(
        screen->confirmationMessage(),
        QStringLiteral("Quorvane will return 2 format bundles to the exact saved original path. Existing "
                       "files will never be overwritten."));
    EXPECT_EQ(screen->selectedRecordIDs().size(), 2);
}

TEST_F(TrashRecoveryScreenTest, ATickedRecordThatStopsBeingReadyKeepsItsTickAndBlocksTheSelection) {
    startReadyService();
    const auto ready = trashRecord(QStringLiteral("Ready"), OnDisk::inTrash);
    openWith({ready});
    screen->setSelected(ready.id, true);
    EXPECT_FALSE(screen->selectionReasonLine().has_value());
    // Creating a bundle at the original path occupies the destination, so after refresh the record
    // is no longer ready.
    makeBundle(ready.originalPath);
    screen->refresh();
    // The tick survives the change of state.
    EXPECT_TRUE(screen->selectedRecordIDs().contains(ready.id));
    // The selection reason is the unavailable prefix, then the name, an em dash, the format and
    // the state label.
    EXPECT_EQ(screen->selectionReasonLine(),
              T::restoreUnavailable + QStringLiteral("Ready \u2014 VST3: Destination Occupied."));
}

TEST_F(TrashRecoveryScreenTest, AVerifiedRecoveryUnticksOnlyTheConfirmedRecordsAndAFailureNone) {
    startReadyService();
    const auto first = trashRecord(QStringLiteral("First"), OnDisk::inTrash, Timestamp{3});
    const auto second = trashRecord(QStringLiteral("Second"), OnDisk::inTrash, Timestamp{2});
    const auto third = trashRecord(QStringLiteral("Third"), OnDisk::inTrash, Timestamp{1});
    openWith({first, second, third});
    // All three records are ticked before a single-record restore of Second.
    for (const auto& ticked : {first, second, third})
        screen->setSelected(ticked.id, true);

    screen->restoreRecord(second.id);
    screen->confirm();
    ASSERT_EQ(sentCount(), 1u);
    // While the request is out, only Second is pending.
    EXPECT_EQ(screen->pendingRestoreIDs(), std::vector<QUuid>{second.id});
    // A failed reply clears the pending ids but unticks nothing.
    answer(testing::failedResult<PrivilegedTrashRestoreResult>(sentRecovery().transactionID,
                                                               QStringLiteral("Nothing moved.")));
    EXPECT_TRUE(screen->pendingRestoreIDs().empty());
    EXPECT_EQ(screen->selectedRecordIDs().size(), 3);

    screen->restoreRecord(second.id);
    screen->confirm();
    ASSERT_EQ(sentCount(), 2u);
    // moveAll carries out the second request's moves on disk, so the successful reply matches the
    // files; the reply is given for request index 1.
    moveAll(sentRecovery(1));
    answer(testing::succeededResult<PrivilegedTrashRestoreResult>(sentRecovery(1)), 1);
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugins Restored from Finder Trash"));
    // Only the record covered by the successful reply is unticked; First and Third stay ticked.
    EXPECT_EQ(screen->selectedRecordIDs(), (QSet<QUuid>{first.id, third.id}));
    EXPECT_TRUE(screen->pendingRestoreIDs().empty());
    // The restored record stays listed, now as reconciled.
    EXPECT_EQ(entry(QStringLiteral("Second")).state, TrashRecoveryState::alreadyRestored);
}

// A confirmation that sends nothing leaves no pending ids behind, whatever stopped it.
TEST_F(TrashRecoveryScreenTest, AConfirmationThatSendsNothingEmptiesThePendingIDs) {
    startReadyService();
    const auto ready = trashRecord(QStringLiteral("Ready"), OnDisk::inTrash);
    openWith({ready});
    screen->restoreRecord(ready.id);
    ASSERT_EQ(screen->pendingRestoreIDs(), std::vector<QUuid>{ready.id});
    // The helper stops being ready while the alert is open.
    connections.last().interrupt();
    // Draining events lets the interruption reach the service before confirming.
    testing::drainEvents();
    ASSERT_FALSE(service->isReadyForPrivilegedRequests());
    // Confirming now sends nothing, yet still empties the pending ids and closes the confirmation.
    screen->confirm();
    EXPECT_EQ(sentCount(), 0u);
    EXPECT_TRUE(screen->pendingRestoreIDs().empty());
    EXPECT_FALSE(screen->showsRestoreConfirmation());
}

TEST_F(TrashRecoveryScreenTest, AReplyAfterTheScreenIsGoneStillReachesTheStore) {
    startReadyService();
    const auto gone = trashRecord(QStringLiteral("Gone"), OnDisk::inTrash);
    openWith({gone});
    screen->restoreRecord(gone.id);
    screen->confirm();
    ASSERT_EQ(sentCount(), 1u);
    // The model is destroyed before the reply arrives, so handling the reply falls to the store
    // alone.
    screen.reset();
    moveAll(sentRecovery());
    answer(testing::succeededResult<PrivilegedTrashRestoreResult>(sentRecovery()));
    EXPECT_EQ(store->notice()->title, QStringLiteral("Plugins Restored from Finder Trash"));
    // The store clears its pending Trash recovery journal and stamps the record's reconciled date.
    EXPECT_FALSE(store->journals().pending<PrivilegedKind::trashRecovery>().has_value());
    EXPECT_TRUE(store->trashedBundles().at(0).reconciledDate.has_value());
}

TEST_F(TrashRecoveryScreenTest, TheSelectionRoadSendsTheTickedRecordsNewestFirst) {
    startReadyService();
    const auto older = trashRecord(QStringLiteral("Older"), OnDisk::inTrash, Timestamp{1});
    const auto newer = trashRecord(QStringLiteral("Newer"), OnDisk::inTrash, Timestamp{7});
    openWith({older, newer});
    screen->setSelected(older.id, true);
    screen->setSelected(newer.id, true);
    screen->restoreSelection();
    // Pending ids follow the newest-first row order (7 before 1), not the order of ticking, and
    // the first item of the request is the newer record.
    EXPECT_EQ(screen->pendingRestoreIDs(), (std::vector<QUuid>{newer.id, older.id}));
    screen->confirm();
    ASSERT_EQ(sentCount(), 1u);
    EXPECT_EQ(sentRecovery().items.at(0).recoveryRecordID, uuidText(newer.id));
}

TEST_F(TrashRecoveryScreenTest, AppearingVerifiesTheRecordsAndClearsTheTicksAndPruningDropsGoneRecords) {
    startService(ServiceRegistrationStatus::notRegistered);
    const auto back = trashRecord(QStringLiteral("Back"), OnDisk::inTrash);
    openWith({back});
    screen->setSelected(back.id, true);
    // A random id the store never held is ticked; pruning drops it and keeps Back.
    screen->setSelected(makeUuid(), true);
    screen->pruneSelection();
    EXPECT_EQ(screen->selectedRecordIDs(), QSet<QUuid>{back.id});
    // Put back by hand outside the application.
    ASSERT_TRUE(testing::moveBundle(back.trashPath, back.originalPath));
    // Appearing checks the records against the disk: ticks are cleared, an external restore leads
    // the history, and Back now reads as already restored.
    screen->appear();
    EXPECT_TRUE(screen->selectedRecordIDs().isEmpty());
    EXPECT_EQ(store->history().at(0).kind, HistoryKind::externalRestore);
    EXPECT_EQ(screen->entries().at(0).state, TrashRecoveryState::alreadyRestored);
}

// Every way out of the alert but "Restore Bundles" forgets the pending ids; that one sends them.
TEST_F(TrashRecoveryScreenTest, TheAlertCancelsOnAnyDismissalButItsAction) {
    startReadyService();
    const auto ready = trashRecord(QStringLiteral("Ready"), OnDisk::inTrash);
    openWith({ready});
    testing::FakeScreenServices fakes;
    // The real view is built over the same service and store, with fake screen services.
    TrashRecoveryView view(*service, *store, store->journals(), fakes.services());
    // Three ways out of the alert: closing it, its cancel button, and its action button, the only
    // one that sends.
    const std::vector<std::function<void(QMessageBox*)>> dismissals = {
        [](QMessageBox* alert) { alert->close(); },
        [](QMessageBox* alert) { alert->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click(); },
        [](QMessageBox* alert) { alert->findChild<QPushButton*>(QStringLiteral("actionButton"))->click(); }};
    for (std::size_t index = 0; index < dismissals.size(); ++index) {
        SCOPED_TRACE(index);
        // Deferred deletions run first, so an alert from the previous round is gone before the
        // button opens a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.findChild<QPushButton*>(QStringLiteral("restoreFormatButton"))->click();
        ASSERT_NE(view.confirmationAlert(), nullptr);
        dismissals[index](view.confirmationAlert());
        EXPECT_FALSE(view.model().showsRestoreConfirmation());
        const bool sends = index == 2;
        // After sending, the pending ids stay until a reply comes. sentCount is cumulative, but
        // rounds 0 and 1 send nothing, so round 2 sees exactly 1.
        EXPECT_EQ(view.model().pendingRestoreIDs(),
                  sends ? std::vector<QUuid>{ready.id} : std::vector<QUuid>{});
        EXPECT_EQ(sentCount(), sends ? 1u : 0u);
    }
}

TEST(TrashRecoveryRowLook, FollowsTheStateTheReasonAndTheTransactionSize) {
    const QString reason =
        QStringLiteral("Enable Plugin Management before restoring bundles from Finder Trash.");
    struct Case {
        TrashRecoveryState state;
        std::optional<QString> reason;
        qsizetype transaction;
        TrashRecoveryRowLook look;
    };
    // Ready rows are green. Occupied and needs-verification rows share the colour of
    // missing-from-Trash rows, and already-restored rows have a colour of their own.
    const QColor green = trashRecoveryStateColor(TrashRecoveryState::readyToRestore);
    const QColor amber = trashRecoveryStateColor(TrashRecoveryState::missingFromTrash);
    // On ready rows, a transaction size of 0 gives no transaction label, while 2 and 3 give
    // "Restore Transaction (N)…". A reason turns off the third flag and is shown. Every other
    // state turns all flags off and shows neither label nor reason, even when a reason is passed.
    const std::vector<Case> cases{
        {TrashRecoveryState::readyToRestore,
         std::nullopt,
         0,
         {QStringLiteral("Ready to Restore"), green, true, true, std::nullopt, true, std::nullopt}},
        {TrashRecoveryState::readyToRestore,
         std::nullopt,
         3,
         {QStringLiteral("Ready to Restore"), green, true, true,
          QStringLiteral("Restore Transaction (3)\u2026"), true, std::nullopt}},
        {TrashRecoveryState::readyToRestore,
         reason,
         2,
         {QStringLiteral("Ready to Restore"), green, true, true,
          QStringLiteral("Restore Transaction (2)\u2026"), false, reason}},
        {TrashRecoveryState::alreadyRestored,
         reason,
         3,
         {QStringLiteral("Already Restored"), trashRecoveryStateColor(TrashRecoveryState::alreadyRestored),
          false, false, std::nullopt, false, std::nullopt}},
        {TrashRecoveryState::destinationOccupied,
         std::nullopt,
         0,
         {QStringLiteral("Destination Occupied"), amber, false, false, std::nullopt, false, std::nullopt}},
        {TrashRecoveryState::needsVerification,
         reason,
         0,
         {QStringLiteral("Needs Verification"), amber, false, false, std::nullopt, false, std::nullopt}},
    };
    for (const Case& test : cases) {
        TrashRecoveryEntry shown;
        // Only the state is set on the entry; the reason and transaction size go straight to
        // trashRecoveryRowLook.
        shown.state = test.state;
        EXPECT_EQ(trashRecoveryRowLook(shown, test.reason, test.transaction), test.look)
            << rawValue(test.state).toStdString() << ' ' << test.transaction;
    }
    EXPECT_NE(green, amber);
    EXPECT_NE(trashRecoveryStateColor(TrashRecoveryState::alreadyRestored), green);
}

} // namespace
} // namespace quorvane
