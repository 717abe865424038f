#pragma once

#include "Helper/HelperRequestPolicy.h"
#include "Helper/MoveOperation.h"
#include "Helper/TransactionRecord.h"
#include "Helper/TransactionRecovery.h"
#include "Helper/TrashLedger.h"
#include "Shared/FrameCodec.h"
#include "Shared/QuorvaneHelperProtocol.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvane {

struct HelperServiceConfiguration {
    SystemRoots roots;
    // Held exclusively (flock) for the whole of each transaction; empty for none.
    QString transactionLockPath;
    // Null means the real move.
    MoveOperation* move = nullptr;
    // The build the handshake reports; only the testbed changes it.
    QString reportedBuild = helperBuild();
    // Whose home a Trash is in; only tests change it.
    AccountHomes accountHomes = homeInPasswordDatabase;
};

// The one object that answers the five calls, shared by every connection. It keeps nothing between
// calls. Transactions run one at a time in the whole process, and under the lock file, so a second
// request waits until the first has ended: nothing else moves the same bundles meanwhile.
class HelperService {
public:
    HelperService(HelperServiceConfiguration configuration, const ConsoleUserProvider& consoleUsers);

    std::pair<QString, QString> handshake(const QString& clientVersion);
    QByteArray quarantine(const QByteArray& requestData);
    QByteArray restore(const QByteArray& requestData);
    QByteArray moveToTrash(const QByteArray& requestData);
    QByteArray restoreFromTrash(const QByteArray& requestData);

    // Before the first connection is served: rolls back a transaction a killed helper left half
    // done, under the transaction lock. None when the lock could not be held (nothing is moved). A
    // record kept, for a user not at the console or for a bundle it could not place yet, is looked at
    // again before each later call is served, a handshake included, so that it is resolved before
    // their application settles its journal; meanwhile each request is refused with what it waits for.
    std::optional<TransactionRecoveryReport> recoverInterruptedTransaction();

    // Whether the client that sent a request has closed its end of the connection.
    using ClientGone = std::function<bool()>;

    // One call envelope → the body of its reply frame, encoded once here. Nothing for a call the protocol
    // does not know (unknown method, wrong number of arguments): the connection is then closed unanswered. A
    // request whose client has gone by the time it holds the transaction lock moves nothing: an application
    // launched since may have found the lock free and the bundles unmoved, and settled its journal so.
    std::optional<QByteArray> handle(const FrameEnvelope& call, const ClientGone& clientGone = {});

    const HelperRequestPolicy& policy() const { return m_policy; }

private:
    template <class Kind>
    QByteArray handleRequest(const QByteArray& requestData, const ClientGone& clientGone = {});

    HelperServiceConfiguration m_configuration;
    HelperRequestPolicy m_policy;
    TransactionRecord m_record;
    std::mutex m_transactionMutex;
    // The last recovery kept its record: for a user not at the console, or for another try.
    std::atomic<bool> m_recordKept = false;
    // Then, what a request is told; under m_transactionMutex.
    std::optional<QString> m_waitRefusal;
};

} // namespace quorvane
