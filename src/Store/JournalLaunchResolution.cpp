#include "Store/TransactionJournals.h"

#include "Platform/TransactionLockFile.h"
#include "Shared/FrameCodec.h"
#include "Store/PrivilegedJournalKinds.h"
#include "Store/PrivilegedTransactionTexts.h"
#include "Store/StoreEnvironment.h"
#include "Store/TransactionJournalSupport.h"

#include <QPointer>
#include <QTimer>

// At launch every journal an earlier run left is settled against the disk: dropped when nothing
// moved, finalised when everything moved, kept (and said so) when the disk is mixed. The helper's
// transactions are all-or-nothing, but only once they have ended: while the helper still holds its
// transaction lock the disk may be half way, so nothing is concluded until the lock is free. And a
// helper killed in the middle of one undoes it at its next start, so a disk that looks mixed is
// settled only after the helper has been asked (and so started) once.

namespace quorvane {

namespace {

// How often a journal left for a running helper transaction is looked at again.
constexpr int helperTransactionPollMs = 500;

} // namespace

bool TransactionJournals::helperTransactionRunning() const {
    return TransactionLockFile::isHeld(helperTransactionLockPath(m_access.environment().roots));
}

template <class Kind>
void TransactionJournals::resolvePending() {
    const auto* journal = journalOf<Kind>();
    if (!journal)
        return;
    if (helperTransactionRunning()) {
        waitForHelperTransaction();
        return;
    }
    if (refuseUnverifiedJournal<Kind>())
        return;
    const JournalTexts texts = Kind::texts();
    const typename Kind::Request loaded = *journal;
    const bool everythingMoved = everyItemMoved(loaded.items);
    const bool nothingMoved = noItemMoved(loaded.items);

    if (nothingMoved && !everythingMoved) {
        m_pending.reset();
        m_access.save({});
        return;
    }
    if (!everythingMoved) {
        if (!awaitHelperRecovery())
            m_access.setLastOperationError(texts.mixed);
        return;
    }

    finaliseAndSave<Kind>(
        loaded.transactionID, loaded.items,
        [this, texts, transactionID = loaded.transactionID](const std::optional<CloseFailure>& failure) {
            if (failure) {
                // A journal whose finaliser threw stays, or its moved bundles would
                // be named by nothing. The quarantine's finaliser skips what it
                // applied, so after a failed write its records stay and are
                // written without the journal.
                if constexpr (!Kind::journalPutBackAtLaunch) {
                    if (isPending(transactionID) && failure->inWrite)
                        m_pending.reset();
                    schedulePendingCheck();
                    m_closingJournals.remove(transactionID);
                }
                m_access.setLastOperationError(texts.completedUnsaved);
                m_access.setLastStorageError(failure->description);
                return;
            }
            m_access.setLastStorageError(std::nullopt);
            if constexpr (Kind::kind == PrivilegedKind::trash)
                pruneEmptyQuarantineFolders();
        });
}

void TransactionJournals::resolveLaunchJournals() {
    resolvePending<Journal<PrivilegedKind::quarantine>>();
    resolvePending<Journal<PrivilegedKind::restore>>();
    resolvePending<Journal<PrivilegedKind::trash>>();
    resolvePending<Journal<PrivilegedKind::trashRecovery>>();
    m_access.launchJournalsResolved();
}

bool TransactionJournals::awaitHelperRecovery() {
    const auto& handshake = m_access.environment().helperHandshake;
    if (m_launchHandshake != LaunchHandshake::notAsked || !handshake)
        return m_launchHandshake == LaunchHandshake::running;
    m_launchHandshake = LaunchHandshake::running;
    const QPointer<TransactionJournals> self(this);
    const bool asked = handshake([self] {
        // Queued, so that the journals are never looked at again from inside a resolution.
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    self->m_launchHandshake = LaunchHandshake::done;
                    self->resolveLaunchJournals();
                },
                Qt::QueuedConnection);
    });
    if (!asked)
        m_launchHandshake = LaunchHandshake::done;
    return asked;
}

void TransactionJournals::waitForHelperTransaction() {
    m_access.setLastOperationError(PrivilegedTransactionTexts::Launch::helperStillRunning);
    if (m_helperTransactionWait)
        return;
    m_helperTransactionWait = new QTimer(this);
    m_helperTransactionWait->setInterval(helperTransactionPollMs);
    QObject::connect(m_helperTransactionWait, &QTimer::timeout, this, [this] {
        if (helperTransactionRunning())
            return;
        m_helperTransactionWait->deleteLater();
        m_helperTransactionWait = nullptr;
        m_access.setLastOperationError(std::nullopt);
        resolveLaunchJournals();
    });
    m_helperTransactionWait->start();
}

} // namespace quorvane
