/*
 * Turns each decoded frame call into a reply: a handshake, or one of four privileged move kinds
 * that all go through one template, handleRequest. Each kind struct supplies its log formats, its
 * validation and its transaction, so the template only decodes, takes the in-process mutex and the
 * transaction lock file, refuses or validates, performs and encodes. recoverInterruptedTransaction
 * runs under the same mutex and lock file, and leaves two pieces of state that later calls read:
 * m_waitRefusal, which refuses every request while it holds, and m_recordKept, which makes each
 * later handshake and request try recovery again. A result too large to encode is replaced by a
 * fixed reply for its kind.
 */
#include "Helper/HelperService.h"

#include "Helper/PrivilegedTransactions.h"
#include "Platform/HelperLog.h"
#include "Platform/TransactionLockFile.h"
#include "Shared/PrivilegedResults.h"
#include "Shared/QuorvaneHelperProtocol.h"
#include "Support/Paths.h"

#include <type_traits>

namespace quorvane {

namespace {

const char* flag(bool value) {
    return value ? "true" : "false";
}

// Every kind struct has the same static members with the same signatures, so handleRequest<Kind>
// compiles for any of them; a quarantine does not use the ledger.
struct QuarantineKind : PrivilegedKindDescription<PrivilegedKind::quarantine> {
    static constexpr const char* rejected = "Rejected privileged quarantine request: %s";
    static constexpr const char* starting = "Starting privileged quarantine %s with %lld bundles";
    static constexpr const char* finished =
        "Finished privileged quarantine; success: %s, rollback complete: %s";
    static auto validate(const HelperRequestPolicy& policy, const Request& request, PathLookups& lookups) {
        return policy.validateQuarantineRequest(request, &lookups);
    }
    template <class Items>
    static Result perform(const QString& id, const Items& items, const TrashLedger& ledger,
                          MoveOperation* move, const TransactionRecord& record, PathLookups& lookups) {
        (void)ledger;
        return performQuarantineTransaction(id, items, move, &record, &lookups);
    }
};

// Like quarantine, a restore takes no part in the Trash ledger.
struct RestoreKind : PrivilegedKindDescription<PrivilegedKind::restore> {
    static constexpr const char* rejected = "Rejected privileged restore request: %s";
    static constexpr const char* starting = "Starting privileged restore %s with %lld bundles";
    static constexpr const char* finished = "Finished privileged restore; success: %s, rollback complete: %s";
    static auto validate(const HelperRequestPolicy& policy, const Request& request, PathLookups& lookups) {
        return policy.validateRestoreRequest(request, &lookups);
    }
    template <class Items>
    static Result perform(const QString& id, const Items& items, const TrashLedger& ledger,
                          MoveOperation* move, const TransactionRecord& record, PathLookups& lookups) {
        (void)ledger;
        return performRestoreTransaction(id, items, move, &record, &lookups);
    }
};

struct TrashKind : PrivilegedKindDescription<PrivilegedKind::trash> {
    static constexpr const char* rejected = "Rejected privileged Trash request: %s";
    static constexpr const char* starting = "Starting privileged Trash move %s with %lld bundles";
    static constexpr const char* finished =
        "Finished privileged Trash move; success: %s, rollback complete: %s";
    static auto validate(const HelperRequestPolicy& policy, const Request& request, PathLookups& lookups) {
        return policy.validateTrashRequest(request, &lookups);
    }
    template <class Items>
    static Result perform(const QString& id, const Items& items, const TrashLedger& ledger,
                          MoveOperation* move, const TransactionRecord& record, PathLookups& lookups) {
        // The Trash move is handed the ledger, the record of what the helper moved into a Trash,
        // which a later Trash recovery is checked against.
        return performTrashTransaction(id, items, ledger, move, &record, &lookups);
    }
    // The Trash paths as the application named them. Validation put them on the home's real path,
    // while the application reaches its Trash through the home its account names, maybe a link.
    static void nameAsRequested(Result& result, const Request& request) {
        // A failed result keeps the destination paths the transaction reported; only a success is
        // renamed.
        if (!result.succeeded)
            return;
        // One standardised path per request item, in request order, replaces the real-home paths
        // the transaction used.
        result.destinationPaths.clear();
        for (const PrivilegedTrashItem& item : request.items)
            result.destinationPaths.append(standardizedPath(item.destinationPath));
    }
};

struct TrashRestoreKind : PrivilegedKindDescription<PrivilegedKind::trashRecovery> {
    static constexpr const char* rejected = "Rejected privileged Trash recovery request: %s";
    static constexpr const char* starting = "Starting privileged Trash recovery %s with %lld bundles";
    static constexpr const char* finished =
        "Finished privileged Trash recovery; success: %s, rollback complete: %s";
    static auto validate(const HelperRequestPolicy& policy, const Request& request, PathLookups& lookups) {
        return policy.validateTrashRestoreRequest(request, &lookups);
    }
    template <class Items>
    static Result perform(const QString& id, const Items& items, const TrashLedger& ledger,
                          MoveOperation* move, const TransactionRecord& record, PathLookups& lookups) {
        // Recovery from the Trash gets the ledger too, since only bundles the ledger lists may be
        // taken back.
        return performTrashRestoreTransaction(id, items, ledger, move, &record, &lookups);
    }
};

} // namespace

// Relies on members being initialised in declaration order: m_policy reads m_configuration, and
// m_record takes its folder from the ledger held inside m_policy.
HelperService::HelperService(HelperServiceConfiguration configuration,
                             const ConsoleUserProvider& consoleUsers)
    : m_configuration(std::move(configuration)),
      m_policy(PathPolicy(m_configuration.roots), consoleUsers, m_configuration.accountHomes),
      m_record(m_policy.ledger().folder()) {}

std::optional<TransactionRecoveryReport> HelperService::recoverInterruptedTransaction() {
    // The same mutex as a transaction, so recovery never overlaps a request.
    std::unique_lock serialised(m_transactionMutex);
    // Held like a transaction's, so that the application's probe waits for the rollback too.
    std::optional<TransactionLockFile> lockFile;
    // An empty lock path means no lock file is used at all, and recovery goes on without one.
    if (!m_configuration.transactionLockPath.isEmpty()) {
        auto acquired = TransactionLockFile::acquire(m_configuration.transactionLockPath);
        if (!acquired) {
            qCCritical(helperLifecycleLog,
                       "The transaction lock file could not be held: %s; an interrupted transaction is not "
                       "rolled back",
                       qUtf8Printable(acquired.error().description()));
            // Returning here leaves m_recordKept as it was, so the next handshake or request tries
            // recovery again.
            return std::nullopt;
        }
        lockFile = std::move(*acquired);
    }
    // A wait that still holds was logged when it began, and nothing has moved since.
    if (m_waitRefusal) {
        const auto read = m_record.read();
        // Only when the record is still there and still names a Trash awaiting its user is the
        // earlier wait reported again, with nothing rolled back; otherwise recovery runs afresh.
        if (read && *read) {
            if (auto trash = trashAwaitingItsUser(**read, m_policy))
                return TransactionRecoveryReport{
                    TransactionRecoveryReport::Found::waitingForItsUser, 0, {}, std::move(*trash)};
        }
    }
    // The configured move doubles as the disk steps when present; otherwise the real ones are
    // used.
    DiskSteps& steps = m_configuration.move ? *m_configuration.move : realDiskSteps();
    const TransactionRecoveryReport report =
        quorvane::recoverInterruptedTransaction(m_record, m_policy, steps);
    // The refusal is cleared first and set again only when recovery still waits, so a finished
    // recovery lets requests through.
    m_waitRefusal.reset();
    if (report.found == TransactionRecoveryReport::Found::waitingForItsUser)
        m_waitRefusal = m_record.waitingText(report.awaitedTrash);
    // True while waiting or while the record was kept, which makes every later handshake and
    // request retry recovery.
    m_recordKept = m_waitRefusal.has_value() || report.kept;
    return report;
}

std::pair<QString, QString> HelperService::handshake(const QString& clientVersion) {
    qCInfo(helperServiceLog, "Accepted Quorvane handshake from client version %s",
           qUtf8Printable(clientVersion));
    // A handshake is a chance to finish a recovery that could not complete before.
    if (m_recordKept)
        (void)recoverInterruptedTransaction();
    return {helperName(), m_configuration.reportedBuild};
}

template <class Kind>
QByteArray HelperService::handleRequest(const QByteArray& requestData, const ClientGone& clientGone) {
    using Result = typename Kind::Result;
    Result result;
    const auto request = decodePrivilegedRequest<Kind::kind>(requestData);
    if (!request) {
        const QString message = request.error().description();
        qCCritical(helperServiceLog, Kind::rejected, qUtf8Printable(message));
        // An undecodable request has no transaction ID of its own, so the reply carries the
        // invalid one.
        result = failureWithNothingMoved<Result>(invalidTransactionID(), message);
    } else {
        // The configured move is told before any recovery or locking happens.
        if (m_configuration.move)
            m_configuration.move->beforeLock();
        // Recovery locks m_transactionMutex itself, so it has to run before serialised takes it
        // below.
        if (m_recordKept)
            (void)recoverInterruptedTransaction();
        // Validation runs under the lock too, so that what it saw on disk is what the transaction
        // starts from: no other transaction runs in between.
        std::unique_lock serialised(m_transactionMutex);
        std::optional<TransactionLockFile> lockFile;
        std::optional<QString> lockFailure;
        // A failure to take the lock file is only noted here, so that the refusal below is encoded
        // like any other.
        if (!m_configuration.transactionLockPath.isEmpty()) {
            if (auto acquired = TransactionLockFile::acquire(m_configuration.transactionLockPath))
                lockFile = std::move(*acquired);
            else
                lockFailure = acquired.error().description();
        }
        // What validation finds on disk serves the preflight too: the lock keeps every other
        // transaction out in between.
        PathLookups lookups;
        // Without the lock the application's probe would see no transaction running and could settle
        // its journal while bundles move, so nothing moves.
        if (lockFailure) {
            const QString message =
                QStringLiteral("The transaction lock file could not be held: %1").arg(*lockFailure);
            qCCritical(helperServiceLog, Kind::rejected, qUtf8Printable(message));
            result = failureWithNothingMoved<Result>(request->transactionID, message);
        } else if (clientGone && clientGone()) {
            const QString message = QStringLiteral("The client left before its request could start.");
            qCCritical(helperServiceLog, Kind::rejected, qUtf8Printable(message));
            result = failureWithNothingMoved<Result>(request->transactionID, message);
        } else if (m_waitRefusal) {
            // The wait itself was logged when it began.
            qCCritical(helperServiceLog, Kind::rejected,
                       "an interrupted transaction waits for its Trash's user");
            // The recovery just above may have cleared the wait; a refusal still held means
            // nothing moves until the Trash's user is back.
            result = failureWithNothingMoved<Result>(request->transactionID, *m_waitRefusal);
        } else if (const auto items = Kind::validate(m_policy, *request, lookups); !items) {
            const QString message = description(items.error());
            qCCritical(helperServiceLog, Kind::rejected, qUtf8Printable(message));
            result = failureWithNothingMoved<Result>(request->transactionID, message);
        } else {
            // The transaction ID appears in the log only as a private hash.
            qCInfo(helperServiceLog, Kind::starting,
                   qUtf8Printable(HelperLog::privateHash(request->transactionID)),
                   static_cast<long long>(items->size()));
            result = Kind::perform(request->transactionID, *items, m_policy.ledger(), m_configuration.move,
                                   m_record, lookups);
            // Only a Trash move is renamed; the check happens at compile time, since the other
            // kinds have no nameAsRequested.
            if constexpr (std::is_same_v<Kind, TrashKind>)
                Kind::nameAsRequested(result, *request);
            // The transaction has ended: whoever probes the lock file may now see it free.
            lockFile.reset();
            qCInfo(helperServiceLog, Kind::finished, flag(result.succeeded), flag(result.rollbackComplete));
        }
    }
    // An empty encoding is replaced by the kind's fixed reply, so a reply is always sent.
    QByteArray encoded = encode(result);
    if (encoded.isEmpty())
        encoded = privilegedFallbackReply<Kind::kind>();
    return encoded;
}

QByteArray HelperService::quarantine(const QByteArray& requestData) {
    return handleRequest<QuarantineKind>(requestData);
}

QByteArray HelperService::restore(const QByteArray& requestData) {
    return handleRequest<RestoreKind>(requestData);
}

QByteArray HelperService::moveToTrash(const QByteArray& requestData) {
    return handleRequest<TrashKind>(requestData);
}

QByteArray HelperService::restoreFromTrash(const QByteArray& requestData) {
    return handleRequest<TrashRestoreKind>(requestData);
}

std::optional<QByteArray> HelperService::handle(const FrameEnvelope& call, const ClientGone& clientGone) {
    // A call without exactly one argument gets no reply, which makes the server close the
    // connection.
    if (call.arguments.size() != 1)
        return std::nullopt;
    // The reply carries the call's id, so the client can match it to its call.
    FrameEnvelope reply{call.id, QString::fromLatin1(FrameMethod::reply), {}};
    const QString& argument = call.arguments.front();
    if (call.method == QLatin1String(FrameMethod::handshake)) {
        // The single argument is the client's version; the reply carries the helper's name and
        // reported build.
        const auto [name, build] = handshake(argument);
        reply.arguments = {name, build};
        if (auto body = encodeFrameBody(reply))
            return std::move(*body);
        return std::nullopt;
    }
    // For the four move kinds the argument is the request document, passed on as UTF-8 bytes.
    const QByteArray data = argument.toUtf8();
    QByteArray result;
    QByteArray (*fallback)() = nullptr;
    // Tried against each kind in turn; the first whose method name matches handles the request and
    // records its fixed reply for use below.
    const auto serve = [&]<class Kind>(Kind) {
        if (call.method != QLatin1String(Kind::method))
            return false;
        result = handleRequest<Kind>(data, clientGone);
        fallback = &privilegedFallbackReply<Kind::kind>;
        return true;
    };
    // A method none of the four kinds names gets no reply.
    if (!serve(QuarantineKind{}) && !serve(RestoreKind{}) && !serve(TrashKind{}) &&
        !serve(TrashRestoreKind{}))
        return std::nullopt;
    reply.arguments = {QString::fromUtf8(result)};
    if (auto body = encodeFrameBody(reply))
        return std::move(*body);
    // A result that does not fit in a frame cannot travel; the fixed document always does.
    reply.arguments = {QString::fromUtf8(fallback())};
    if (auto body = encodeFrameBody(reply))
        return std::move(*body);
    // Only when even the fixed reply cannot be framed is there no reply at all.
    return std::nullopt;
}

} // namespace quorvane
