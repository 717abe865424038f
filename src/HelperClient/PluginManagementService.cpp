/*
 * Keeps the application's view of the privileged helper. It reads the registration state from a
 * ServiceRegistry, opens a HelperConnection through the factory, and checks the helper's name and
 * build in a handshake. The four kinds of privileged request all go through one shared sender.
 * Every connection callback and reply is queued back onto this object's thread behind a QPointer
 * and a generation number, so answers from a connection that was closed or replaced are dropped.
 * Only one request may be in flight at a time; a close asked for during it waits for its answer.
 * State changes go through setters that signal only on a real change.
 */
#include "HelperClient/PluginManagementService.h"

#include "HelperClient/PluginManagementTexts.h"
#include "HelperClient/UnixSocketHelperConnection.h"
#include "Platform/SystemdServiceRegistry.h"
#include "Shared/FrameCodec.h"
#include "Shared/QuorvaneHelperProtocol.h"
#include "Shared/SystemRoots.h"
#include "Store/AppVersion.h"

namespace quorvane {

namespace Texts = PluginManagementTexts;

PluginManagementService::PluginManagementService(std::unique_ptr<ServiceRegistry> registry,
                                                 HelperConnectionFactory connections, InstallLayout layout,
                                                 QObject* parent)
    : QObject(parent), m_registry(std::move(registry)), m_connections(std::move(connections)),
      m_layout(std::move(layout)) {
    // Runs during construction, so the status is known at once and an enabled helper starts a
    // silent handshake before the constructor returns.
    refreshStatus();
}

std::unique_ptr<PluginManagementService> PluginManagementService::production(QObject* parent) {
    // Wires the production parts: the registry watches the helper socket under the production
    // roots, connections are Unix sockets from the shared factory, and the layout is that of the
    // running application.
    auto registry = std::make_unique<SystemdServiceRegistry>(
        HelperEndpoint{helperSocketPath(SystemRoots::production()), 0});
    return std::make_unique<PluginManagementService>(std::move(registry),
                                                     UnixSocketHelperConnection::factory(),
                                                     InstallLayout::ofRunningApplication(), parent);
}

PluginManagementService::~PluginManagementService() {
    // Handlers are cleared before the connection is dropped, so nothing the connection does while
    // it goes away calls back into this object.
    if (m_connection) {
        m_connection->setInvalidationHandler({});
        m_connection->setInterruptionHandler({});
        m_connection.reset();
    }
}

template <class Work>
void PluginManagementService::onServiceThread(const QPointer<PluginManagementService>& service, Work work) {
    // Does nothing if the service is already gone. The QueuedConnection defers the work to the
    // event loop of the service's thread even when called on that thread, so no handler re-enters
    // a method that is still running. The QPointer is tested again when the work runs, because the
    // object may be destroyed while the call waits in the queue.
    QObject* context = service.data();
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context,
        [service, work = std::move(work)]() mutable {
            if (service)
                work(*service);
        },
        Qt::QueuedConnection);
}

// Registration.

void PluginManagementService::refreshStatus() {
    // When the helper is not enabled, reachability and version are cleared and the connection is
    // closed, so nothing stale from an earlier registration survives. Otherwise a silent handshake
    // follows.
    setStatus(pluginManagementStatus(m_registry->status()));
    if (m_status != PluginManagementStatus::enabled) {
        setHelperIsReachable(false);
        setHelperVersion(std::nullopt);
        invalidateConnection();
        return;
    }
    connectAndHandshake(false);
}

void PluginManagementService::registerHelper() {
    // Refused while a registration change or request is running. An already enabled helper is only
    // refreshed, never registered twice.
    if (m_isWorking)
        return;
    if (m_status == PluginManagementStatus::enabled) {
        refreshStatus();
        return;
    }
    setIsWorking(true);
    setLastError(std::nullopt);
    m_registry->registerService([self = QPointer(this)](std::expected<void, ServiceRegistryError> outcome) {
        if (self)
            self->finishRegistrationChange(outcome);
    });
}

void PluginManagementService::repairRegistration() {
    // Closes the connection and then unregisters. A failed unregistration ends the change at once
    // with its error; only a successful one goes on to register again. Both completions hold a
    // QPointer, so a destroyed service ignores them.
    if (m_isWorking)
        return;
    setIsWorking(true);
    setLastError(std::nullopt);
    setHelperIsReachable(false);
    invalidateConnection();
    m_registry->unregisterService(
        [self = QPointer(this)](std::expected<void, ServiceRegistryError> unregistered) {
            if (!self)
                return;
            if (!unregistered) {
                self->finishRegistrationChange(unregistered);
                return;
            }
            self->m_registry->registerService([self](std::expected<void, ServiceRegistryError> registered) {
                if (self)
                    self->finishRegistrationChange(registered);
            });
        });
}

void PluginManagementService::finishRegistrationChange(std::expected<void, ServiceRegistryError> outcome) {
    // The single end of every registration change: it records the error of a failure, goes idle,
    // and re-reads the status, which may start a silent handshake.
    if (!outcome)
        setLastError(description(outcome.error()));
    setIsWorking(false);
    // The silent reconnect that follows must not wipe out why the change failed.
    m_keepLastError = !outcome;
    refreshStatus();
    m_keepLastError = false;
}

bool PluginManagementService::needsHelperUpdate() const {
    // For example, an enabled helper that answered with a build other than helperBuild() needs an
    // update. A helper that is not enabled never does, as there is nothing to update yet.
    if (m_status != PluginManagementStatus::enabled)
        return false;
    return !m_helperIsReachable || !m_helperVersion || *m_helperVersion != helperBuild();
}

// Connection and handshake.

void PluginManagementService::connectAndHandshake(bool reportResult) {
    // Skipped while a request is in flight, so the connection carrying it is never replaced under
    // it.
    if (m_requestInFlight)
        return;
    if (m_status != PluginManagementStatus::enabled) {
        setHelperIsReachable(false);
        setHelperVersion(std::nullopt);
        if (reportResult)
            setLastHandshakeNotice(Texts::Handshake::unavailableUntilEnabled);
        return;
    }
    // This bumps m_generation, so the callbacks of any older connection no longer match.
    invalidateConnection();
    // Only a silent handshake may keep an earlier error; a test the user asked for (reportResult)
    // always starts from a clean error.
    const bool keepLastError = m_keepLastError && !reportResult;
    if (!keepLastError)
        setLastError(std::nullopt);
    if (reportResult)
        setLastHandshakeNotice(std::nullopt);

    // The factory may return no connection; then `called` stays false and the failure branch below
    // reports it.
    std::unique_ptr<HelperConnection> connection = m_connections(m_registry->endpoint());
    const QPointer<PluginManagementService> self(this);
    // Captured after the invalidation above, so these callbacks count only until the next
    // invalidation.
    const quint64 generation = m_generation;
    bool called = false;
    if (connection) {
        // A close only marks the helper unreachable. An interruption instead goes through
        // connectionInterrupted, which may reconnect silently.
        const auto markUnreachable = [self, generation] {
            onServiceThread(self, [generation](PluginManagementService& service) {
                if (generation == service.m_generation)
                    service.setHelperIsReachable(false);
            });
        };
        connection->setInterruptionHandler([self, generation] {
            onServiceThread(self, [generation](PluginManagementService& service) {
                if (generation == service.m_generation)
                    service.connectionInterrupted();
            });
        });
        connection->setInvalidationHandler(markUnreachable);
        // Stored before resume and the call, so that invalidateConnection can reach and close it
        // if needed.
        m_connection = std::move(connection);
        m_connection->resume();
        called = m_connection->call(
            QString::fromLatin1(FrameMethod::handshake), {appVersionLabel()},
            [self, generation, reportResult, keepLastError](const HelperConnection::Reply& reply) {
                onServiceThread(
                    self, [generation, reportResult, keepLastError, reply](PluginManagementService& service) {
                        // The answer of a connection that has been closed or replaced meanwhile.
                        if (generation != service.m_generation)
                            return;
                        service.finishHandshake(reply, reportResult, keepLastError);
                    });
            });
    }
    // Covers both a factory that gave no connection and a call that could not be sent.
    if (!called) {
        setHelperIsReachable(false);
        setHelperVersion(std::nullopt);
        setLastError(Texts::Handshake::channelUnavailable);
        if (reportResult)
            setLastHandshakeNotice(Texts::Handshake::testFailed);
        invalidateConnection();
    }
}

void PluginManagementService::finishHandshake(const HelperConnection::Reply& reply, bool reportResult,
                                              bool keepLastError) {
    // A good reply is exactly two strings, the helper's name and its build. A transport error is
    // described as itself, and a reply of any other size is described as a protocol violation.
    // Either one closes the connection.
    if (!reply || reply->size() != 2) {
        const QString error = description(reply ? HelperConnectionError::protocolViolation : reply.error());
        setHelperIsReachable(false);
        setHelperVersion(std::nullopt);
        setLastError(error);
        if (reportResult)
            setLastHandshakeNotice(Texts::Handshake::testFailedWithError(error));
        invalidateConnection();
        return;
    }
    const QString& name = reply->at(0);
    const QString& build = reply->at(1);
    // The reported build is kept even when it is wrong, so the diagnostics and the wrongBuild text
    // can show it.
    setHelperVersion(build);
    const bool reachable = name == helperName() && build == helperBuild();
    setHelperIsReachable(reachable);
    // Only a connection that passed the handshake is reopened silently when the helper closes it.
    m_reconnectWhenClosed = reachable;
    if (!reachable)
        setLastError(Texts::Handshake::wrongBuild(build, helperBuild()));
    else if (!keepLastError)
        setLastError(std::nullopt);
    if (reportResult)
        setLastHandshakeNotice(reachable ? Texts::Handshake::testPassed(build)
                                         : Texts::Handshake::testFailedWithBuild(build));
}

void PluginManagementService::invalidateConnection() {
    // A close during a request waits for its answer: finishRequest, or the failed send, runs it
    // through closeIfDeferred.
    if (m_requestInFlight) {
        m_closeAfterRequest = true;
        return;
    }
    // The generation is bumped even when there is no connection, so handshake replies still
    // waiting in the queue become stale.
    ++m_generation;
    m_reconnectWhenClosed = false;
    if (!m_connection)
        return;
    // Cleared first, so that this close does not mark the helper unreachable.
    m_connection->setInvalidationHandler({});
    m_connection->setInterruptionHandler({});
    m_connection->invalidate();
    m_connection.reset();
}

QScopeGuard<std::function<void()>> PluginManagementService::publishIdleAfterCompletion() {
    // Idle at once, so that the completion may chain the next request, but told to those who follow
    // `isWorking` only once the completion has handed the result to the store: they then read the
    // journal that result settled, not the one still open. A chained request has published itself.
    m_isWorking = false;
    return qScopeGuard(std::function<void()>([self = QPointer<PluginManagementService>(this)] {
        if (self && !self->m_isWorking)
            emit self->isWorkingChanged();
    }));
}

void PluginManagementService::closeIfDeferred() {
    // The flag is cleared first and callers clear m_requestInFlight before this, so
    // invalidateConnection really closes instead of deferring again.
    if (std::exchange(m_closeAfterRequest, false))
        invalidateConnection();
}

void PluginManagementService::connectionInterrupted() {
    setHelperIsReachable(false);
    // The helper closes the connection idle longest when it needs the room for another client. One
    // that was idle is opened again silently, so the file actions stay available; a connection lost
    // during a request or a handshake has already said so and is left to the user.
    if (!std::exchange(m_reconnectWhenClosed, false) || m_requestInFlight)
        return;
    // Keeps any error already shown through the silent handshake. The flag is reset straight
    // after, because connectAndHandshake reads it only while it runs.
    m_keepLastError = true;
    connectAndHandshake(false);
    m_keepLastError = false;
}

// Readiness and blocking reasons.

bool PluginManagementService::isReadyForPrivilegedRequests() const {
    // True only when the helper is enabled, its handshake passed, and nothing else is running.
    return m_status == PluginManagementStatus::enabled && m_helperIsReachable && !m_isWorking;
}

std::optional<QString> PluginManagementService::blockingReason(const QString& kindSentence) const {
    // Checked in this order. Work in progress wins over everything else. A ready helper returns
    // none. A helper that is not enabled returns the sentence for the kind. What remains is
    // enabled but unreachable, so the handshake is still pending.
    if (m_isWorking)
        return Texts::Blocking::inProgress;
    if (m_status == PluginManagementStatus::enabled && m_helperIsReachable)
        return std::nullopt;
    if (m_status != PluginManagementStatus::enabled)
        return kindSentence;
    return Texts::Blocking::handshakePending;
}

std::optional<QString> PluginManagementService::quarantineBlockingReason() const {
    return blockingReason(Texts::Blocking::quarantine);
}

std::optional<QString> PluginManagementService::restoreBlockingReason() const {
    return blockingReason(Texts::Blocking::restore);
}

std::optional<QString> PluginManagementService::trashBlockingReason() const {
    return blockingReason(Texts::Blocking::trash);
}

std::optional<QString> PluginManagementService::trashRecoveryBlockingReason() const {
    return blockingReason(Texts::Blocking::trashRecovery);
}

// Senders.

struct PluginManagementService::QuarantineKind : PrivilegedKindDescription<PrivilegedKind::quarantine> {
    // Each kind pairs its request with the method giving its blocking reason and with its three
    // failure texts. Request, Result, method and kind come from PrivilegedKindDescription.
    static constexpr auto reason = &PluginManagementService::quarantineBlockingReason;
    static const QString& encodeFailure() { return Texts::Sender::quarantineEncodeFailure; }
    static const QString& channelFailure() { return Texts::Sender::quarantineChannelFailure; }
    static const QString& unreadableReply() { return Texts::Sender::quarantineUnreadableReply; }
};

struct PluginManagementService::RestoreKind : PrivilegedKindDescription<PrivilegedKind::restore> {
    static constexpr auto reason = &PluginManagementService::restoreBlockingReason;
    static const QString& encodeFailure() { return Texts::Sender::restoreEncodeFailure; }
    static const QString& channelFailure() { return Texts::Sender::restoreChannelFailure; }
    static const QString& unreadableReply() { return Texts::Sender::restoreUnreadableReply; }
};

struct PluginManagementService::TrashKind : PrivilegedKindDescription<PrivilegedKind::trash> {
    static constexpr auto reason = &PluginManagementService::trashBlockingReason;
    static const QString& encodeFailure() { return Texts::Sender::trashEncodeFailure; }
    static const QString& channelFailure() { return Texts::Sender::trashChannelFailure; }
    static const QString& unreadableReply() { return Texts::Sender::trashUnreadableReply; }
};

struct PluginManagementService::TrashRestoreKind : PrivilegedKindDescription<PrivilegedKind::trashRecovery> {
    static constexpr auto reason = &PluginManagementService::trashRecoveryBlockingReason;
    static const QString& encodeFailure() { return Texts::Sender::trashRecoveryEncodeFailure; }
    static const QString& channelFailure() { return Texts::Sender::trashRecoveryChannelFailure; }
    static const QString& unreadableReply() { return Texts::Sender::trashRecoveryUnreadableReply; }
};

namespace {

// The largest id a connection may give a call, so that a request checked with it fits any frame.
constexpr qint64 largestCallID = qint64(1) << 53;

} // namespace

template <class Kind>
void PluginManagementService::sendAs(const typename Kind::Request& request,
                                     Completion<typename Kind::Result> completion) {
    using Result = typename Kind::Result;
    // For example, if the helper is enabled, reachable and idle but m_connection is null, the
    // blocking reason is none, so the generic unreachable text is used. Every refusal reports that
    // nothing moved.
    if (!isReadyForPrivilegedRequests() || !m_connection) {
        const std::optional<QString> reason = (this->*Kind::reason)();
        completion(failureWithNothingMoved<Result>(request.transactionID,
                                                   reason.value_or(Texts::Sender::unreachable)));
        return;
    }
    const QStringList arguments{QString::fromUtf8(encode(request))};
    const QString method = QString::fromLatin1(Kind::method);
    // A frame is built once with the largest id a call may get. A request too large for any frame
    // is refused here, before any state changes or anything is sent.
    if (!encodeFrameBody(FrameEnvelope{largestCallID, method, arguments})) {
        completion(failureWithNothingMoved<Result>(request.transactionID, Kind::encodeFailure()));
        return;
    }
    // The service is marked busy before the call, so a second send while this one waits is refused
    // by isReadyForPrivilegedRequests.
    setIsWorking(true);
    setLastError(std::nullopt);
    m_requestInFlight = true;
    const QPointer<PluginManagementService> self(this);
    // The id is copied, as the request need not outlive the asynchronous reply.
    const QString transactionID = request.transactionID;
    const bool called = m_connection->call(
        method, arguments, [self, transactionID, completion](const HelperConnection::Reply& reply) {
            onServiceThread(self, [reply, transactionID, completion](PluginManagementService& service) {
                service.finishRequest<Kind>(reply, transactionID, completion);
            });
        });
    if (!called) {
        // In-flight is cleared before closeIfDeferred, so a deferred close can proceed. The idle
        // signal goes out when publishIdle leaves scope, after the completion has run.
        m_requestInFlight = false;
        const auto publishIdle = publishIdleAfterCompletion();
        setLastError(Kind::channelFailure());
        closeIfDeferred();
        completion(failureWithNothingMoved<Result>(request.transactionID, Kind::channelFailure()));
    }
}

template <class Kind>
void PluginManagementService::finishRequest(const HelperConnection::Reply& reply,
                                            const QString& transactionID,
                                            const Completion<typename Kind::Result>& completion) {
    using Result = typename Kind::Result;
    // Unlike handshake replies, a request's answer is not checked against the generation. A close
    // asked for meanwhile was deferred, so the connection is still the same one.
    m_requestInFlight = false;
    const auto publishIdle = publishIdleAfterCompletion();
    // A close that waited for this answer happens before the caller can chain another request.
    closeIfDeferred();
    if (!reply) {
        const QString error = description(reply.error());
        // The connection failed under a request: the user hears of it, nothing reconnects silently.
        m_reconnectWhenClosed = false;
        setLastError(error);
        completion(failureWithNothingMoved<Result>(transactionID, error));
        return;
    }
    // A reply must be exactly one string; any other size is treated like a decoding failure.
    const auto decoded = reply->size() == 1 ? decodePrivilegedResult<Kind::kind>(reply->at(0).toUtf8())
                                            : std::expected<Result, JsonError>(std::unexpected(JsonError{}));
    if (!decoded) {
        setLastError(Kind::unreadableReply());
        completion(failureWithNothingMoved<Result>(transactionID, Kind::unreadableReply()));
        return;
    }
    // A failure the helper reports becomes the visible error, and a success clears it. The decoded
    // result goes to the caller either way.
    setLastError(decoded->succeeded ? std::nullopt : std::optional(decoded->message));
    completion(*decoded);
}

void PluginManagementService::send(const PrivilegedQuarantineRequest& request,
                                   Completion<PrivilegedQuarantineResult> completion) {
    // Each overload only picks the kind description; all four share sendAs and finishRequest.
    sendAs<QuarantineKind>(request, std::move(completion));
}

void PluginManagementService::send(const PrivilegedRestoreRequest& request,
                                   Completion<PrivilegedRestoreResult> completion) {
    sendAs<RestoreKind>(request, std::move(completion));
}

void PluginManagementService::send(const PrivilegedTrashRequest& request,
                                   Completion<PrivilegedTrashResult> completion) {
    sendAs<TrashKind>(request, std::move(completion));
}

void PluginManagementService::send(const PrivilegedTrashRestoreRequest& request,
                                   Completion<PrivilegedTrashRestoreResult> completion) {
    sendAs<TrashRestoreKind>(request, std::move(completion));
}

// Readiness checks and diagnostics.

std::vector<DirectDistributionReadinessCheck> PluginManagementService::releaseReadinessChecks() const {
    // Collects the facts the readiness checks judge: the app's own build, the expected and
    // reported helper builds, what the layout ships, the registration state and the handshake
    // state.
    DirectDistributionReadinessInput input;
    input.appBuild = applicationBuild();
    input.expectedBuild = helperBuild();
    input.helperBuild = m_helperVersion;
    input.helperExecutableEmbedded = m_layout.hasHelperExecutable();
    // Units the service manager cannot find ("Helper Missing") are not where it reads them, whatever
    // the application ships beside itself.
    input.daemonPlistEmbedded = m_layout.hasServiceUnits() && m_status != PluginManagementStatus::notFound;
    input.helperRegistered = m_status == PluginManagementStatus::enabled;
    input.secureHandshakeConnected = m_helperIsReachable;
    return makeReleaseReadinessChecks(input);
}

QString PluginManagementService::diagnosticsSection() const {
    namespace Diagnostics = Texts::Diagnostics;
    // Builds the diagnostics text: the status title, handshake state, expected and reported
    // builds, the passed count over the total, then one "- title: Pass" or "- title: Action
    // Required" line for each check.
    const std::vector<DirectDistributionReadinessCheck> checks = releaseReadinessChecks();
    QStringList lines;
    for (const DirectDistributionReadinessCheck& check : checks)
        lines.append(Diagnostics::checkBullet + check.title + Diagnostics::checkSeparator +
                     (check.passed ? Diagnostics::pass : Diagnostics::actionRequired));
    return Diagnostics::heading + Diagnostics::helperStatus + title(m_status) + Diagnostics::secureHandshake +
           (m_helperIsReachable ? Diagnostics::connected : Diagnostics::notConnected) +
           Diagnostics::expectedBuild + helperBuild() + Diagnostics::reportedBuild +
           m_helperVersion.value_or(Diagnostics::noResponse) + Diagnostics::releaseReadiness +
           QString::number(passedReadinessCheckCount(checks)) + u'/' + QString::number(checks.size()) +
           u'\n' + lines.join(u'\n');
}

// Change-signalling setters.

void PluginManagementService::setStatus(PluginManagementStatus value) {
    // Each setter signals only on a real change, so repeated refreshes with the same outcome emit
    // nothing.
    if (m_status == value)
        return;
    m_status = value;
    emit statusChanged();
}

void PluginManagementService::setHelperIsReachable(bool value) {
    if (m_helperIsReachable == value)
        return;
    m_helperIsReachable = value;
    emit helperIsReachableChanged();
}

void PluginManagementService::setHelperVersion(std::optional<QString> value) {
    if (m_helperVersion == value)
        return;
    m_helperVersion = std::move(value);
    emit helperVersionChanged();
}

void PluginManagementService::setLastError(std::optional<QString> value) {
    if (m_lastError == value)
        return;
    m_lastError = std::move(value);
    emit lastErrorChanged();
}

void PluginManagementService::setLastHandshakeNotice(std::optional<QString> value) {
    if (m_lastHandshakeNotice == value)
        return;
    m_lastHandshakeNotice = std::move(value);
    emit lastHandshakeNoticeChanged();
}

void PluginManagementService::setIsWorking(bool value) {
    if (m_isWorking == value)
        return;
    m_isWorking = value;
    emit isWorkingChanged();
}

} // namespace quorvane
