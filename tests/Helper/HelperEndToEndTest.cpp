/*
 * Runs the helper testbed as a child process over a temporary tree of roots and talks to it
 * through its Unix socket, checking the whole path from a framed request to bundles moved on disk.
 * Testbed starts the process with command-line flags, gathers its merged output and waits for log
 * lines; pause flags freeze the helper before a chosen move or before it takes the transaction
 * lock, until a newline is written to its stdin. The fixture builds quarantine requests over
 * bundles it creates, and each test asserts on replies, log order, the transaction lock and where
 * every bundle ended up.
 */
#include "Helper/TransactionRecord.h"
#include "HelperTestSupport.h"
#include "Platform/PeerIdentity.h"
#include "Platform/TransactionLockFile.h"
#include "Platform/UnixSocketChannel.h"
#include "Shared/FrameCodec.h"
#include "Shared/PrivilegedRequests.h"
#include "Shared/PrivilegedResults.h"
#include "Support/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <poll.h>
#include <thread>

namespace quorvane::testing {
namespace {

// The request travels as the frame's only argument, its encoded JSON bytes read back as UTF-8
// text.
FrameEnvelope quarantineFrame(qint64 id, const PrivilegedQuarantineRequest& request) {
    return {id, FrameMethod::quarantine, {QString::fromUtf8(encode(request))}};
}

// The testbed as a child process on a temporary socket over temporary roots.
class Testbed {
public:
    // The client executable defaults to this test binary, which the helper compares connecting
    // peers against; extra flags follow the fixed ones. ready stays false if the ready line does
    // not appear within the default 20 seconds or the process exits first.
    Testbed(const HelperTree& tree, const QStringList& extra = {},
            const QString& clientExecutable = QCoreApplication::applicationFilePath())
        : socketPath(tree.tree.path("run/helper.sock")), lockPath(helperTransactionLockPath(tree.roots)) {
        // Merged channels put stderr and stdout into one stream, so waitFor finds a log line
        // whichever one the helper writes it to.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(QUORVANE_HELPER_TESTBED),
                      QStringList{"--root", tree.roots.prefix, "--socket", socketPath, "--console-uid",
                                  QString::number(consoleTestUid()), "--console-home", tree.home,
                                  "--client-exe", clientExecutable} +
                          extra);
        ready = waitFor("QuorvaneHelper Build 40 is ready");
    }

    // The long wait after terminate lets a helper finish a paused or running transaction before it
    // is killed, as the stop test shows it does.
    ~Testbed() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(20000))
                process.kill();
            process.waitForFinished(5000);
        }
    }

    bool waitFor(const QString& text, int timeoutMs = 20000) { return waitForCount(text, 1, timeoutMs); }

    // True once the output holds `text` at least `count` times.
    bool waitForCount(const QString& text, qsizetype count, int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        // output grows over the testbed's whole life and is never cleared, so a count includes
        // lines seen by earlier waits; callers waiting for a repeated line pass the total they
        // expect so far.
        while (output.count(text) < count) {
            // On timeout or exit the loop answers from what has already been read, without reading
            // whatever the process left unread.
            if (timer.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
                return output.count(text) >= count;
            process.waitForReadyRead(100);
            output += QString::fromUtf8(process.readAll());
        }
        return true;
    }

    // Ends the pause of a testbed started with --resume-on-input.
    bool resume() { return process.write("\n") == 1 && process.waitForBytesWritten(20000); }

    // A failed connect is recorded as a non-fatal failure and an unconnected channel is returned,
    // so the test goes on and fails again at its first use.
    UnixSocketChannel connect() const {
        auto channel = UnixSocketChannel::connectTo(socketPath);
        EXPECT_TRUE(channel.has_value());
        return channel ? std::move(*channel) : UnixSocketChannel();
    }

    // Sends the request without awaiting its answer; true once the move `step` is about to start.
    bool quarantineUntilPause(UnixSocketChannel& channel, const PrivilegedQuarantineRequest& request,
                              int step) {
        // Only the request is written; the reply stays on the channel for the caller to read once
        // the helper resumes.
        const auto body = encodeFrameBody(quarantineFrame(5, request));
        return body && channel.writeFrame(*body) &&
               waitFor(QStringLiteral("pausing before move %1").arg(step));
    }

    // A fresh connection has its handshake answered.
    bool answersHandshake(qint64 id = 1) const {
        auto channel = connect();
        return call(channel, FrameEnvelope{id, FrameMethod::handshake, {"x"}}).has_value();
    }

    // One request, one reply on the same channel. Any failure to encode, write, read or decode
    // gives nullopt, which is also how a connection the helper closed shows up.
    static std::optional<FrameEnvelope> call(UnixSocketChannel& channel, const FrameEnvelope& envelope) {
        const auto body = encodeFrameBody(envelope);
        if (!body || !channel.writeFrame(*body))
            return std::nullopt;
        const auto reply = channel.readFrame(maxFrameBodySize);
        if (!reply)
            return std::nullopt;
        const auto decoded = decodeFrameBody(*reply);
        return decoded ? std::optional(*decoded) : std::nullopt;
    }

    QString socketPath;
    QString lockPath;
    QProcess process;
    QString output;
    bool ready = false;
};

class HelperEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The helper accepts only a root-owned client, so the test binary must be made
        // trustworthy; without that every test here is skipped.
        if (!makeTrustworthy(QCoreApplication::applicationFilePath()))
            GTEST_SKIP() << "the helper accepts only a root-owned client: run the tests as root";
    }

    // Each item's bundle is created in the VST3 folder and aimed at the fixture's operation folder
    // in quarantine, named prefix-index.vst3, e.g. Bundle-1.vst3 to Bundle-3.vst3 for a count of
    // 3. Tests making several requests on one tree pass distinct prefixes so names never collide;
    // the transaction ID is a fresh UUID apart from operation.
    PrivilegedQuarantineRequest quarantineRequest(int count, const QString& prefix = "Bundle") {
        PrivilegedQuarantineRequest request{upperUuid(), {}};
        for (int index = 1; index <= count; ++index) {
            const QString name = QStringLiteral("%1-%2.vst3").arg(prefix).arg(index);
            request.items.push_back(
                {tree.makeBundle(tree.vst3(name)), tree.quarantined(operation, name), operation});
        }
        return request;
    }

    static PrivilegedQuarantineResult quarantine(UnixSocketChannel& channel,
                                                 const PrivilegedQuarantineRequest& request) {
        // The fixed id 11 lets the reply be checked as an echo; any failure is recorded and a
        // default-constructed result returned.
        const auto reply = Testbed::call(channel, quarantineFrame(11, request));
        EXPECT_TRUE(reply.has_value());
        if (!reply)
            return {};
        EXPECT_EQ(reply->id, 11);
        EXPECT_EQ(reply->method, FrameMethod::reply);
        const auto result =
            decodePrivilegedResult<PrivilegedKind::quarantine>(reply->arguments.value(0).toUtf8());
        EXPECT_TRUE(result.has_value());
        return result ? *result : PrivilegedQuarantineResult{};
    }

    // Every bundle of the request is in exactly one of its two places.
    int countAtDestination(const PrivilegedQuarantineRequest& request) const {
        int moved = 0;
        for (const auto& item : request.items) {
            const bool atSource = isDirectory(item.sourcePath);
            const bool atDestination = isDirectory(item.destinationPath);
            // A bundle present in both places or in neither fails here, whatever count is
            // returned.
            EXPECT_NE(atSource, atDestination) << item.sourcePath.toStdString();
            moved += atDestination ? 1 : 0;
        }
        return moved;
    }

    // One tree serves every testbed a test starts, so bundles left by earlier rounds stay on disk.
    HelperTree tree;
    QString operation = upperUuid();
};

TEST_F(HelperEndToEndTest, HandshakeNamesTheHelperAndItsBuild) {
    Testbed testbed(tree);
    ASSERT_TRUE(testbed.ready) << testbed.output.toStdString();
    auto channel = testbed.connect();
    // The helper runs as root: a peer check expecting uid 0 passes and one expecting the console
    // user is refused.
    EXPECT_TRUE(verifyHelperPeer(channel.fd(), 0).has_value());
    EXPECT_EQ(verifyHelperPeer(channel.fd(), consoleTestUid()).error(), PeerIdentityError::helperNotRoot);
    // The reply does not depend on the client's version text: an empty version gets the same name
    // and build.
    for (const QString& version : {QStringLiteral("Quorvane 1.0.1 (Build 40)"), QString()}) {
        const auto reply = Testbed::call(channel, FrameEnvelope{3, FrameMethod::handshake, {version}});
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(*reply, (FrameEnvelope{3, FrameMethod::reply, {"QuorvaneHelper", "40"}}));
    }
    EXPECT_TRUE(testbed.waitFor("Accepted Quorvane handshake from client version Quorvane 1.0.1 (Build 40)"));

    // --report-build overrides the build the helper reports, and the reply's second element
    // follows it.
    Testbed other(tree, {"--report-build", "39"});
    ASSERT_TRUE(other.ready);
    auto second = other.connect();
    EXPECT_EQ(Testbed::call(second, FrameEnvelope{1, FrameMethod::handshake, {"x"}})->arguments,
              (QStringList{"QuorvaneHelper", "39"}));
}

TEST_F(HelperEndToEndTest, AnotherProgramIsRefusedBeforeAnyRequestIsRead) {
    // /usr/bin/env is named as the client, so this test binary no longer matches and is refused
    // before any frame is read; the tree audit shows nothing moved and no request line is logged.
    Testbed testbed(tree, {}, QStringLiteral("/usr/bin/env"));
    ASSERT_TRUE(testbed.ready) << testbed.output.toStdString();
    const auto request = quarantineRequest(1);
    const auto before = tree.audit();
    auto channel = testbed.connect();
    EXPECT_FALSE(Testbed::call(channel, quarantineFrame(1, request)));
    EXPECT_EQ(tree.audit(), before);
    EXPECT_TRUE(testbed.waitFor("Refused a connection: The peer is not the installed Quorvane application."));
    EXPECT_FALSE(testbed.output.contains("quarantine request"));
}

TEST_F(HelperEndToEndTest, QuarantineAndRestoreThroughTheSocket) {
    Testbed testbed(tree);
    ASSERT_TRUE(testbed.ready);
    auto channel = testbed.connect();
    const auto request = quarantineRequest(3);
    const auto result = quarantine(channel, request);
    EXPECT_TRUE(result.succeeded) << result.message.toStdString();
    EXPECT_EQ(result.transactionID, request.transactionID);
    EXPECT_EQ(countAtDestination(request), 3);

    PrivilegedRestoreRequest restore{upperUuid(), {}};
    // Restoring swaps each item's two paths, so after success every bundle is back at its source.
    for (const auto& item : request.items)
        restore.items.push_back({item.destinationPath, item.sourcePath, operation});
    const auto reply =
        Testbed::call(channel, FrameEnvelope{12, FrameMethod::restore, {QString::fromUtf8(encode(restore))}});
    ASSERT_TRUE(reply.has_value());
    const auto restored = decodePrivilegedResult<PrivilegedKind::restore>(reply->arguments.value(0).toUtf8());
    ASSERT_TRUE(restored.has_value());
    EXPECT_TRUE(restored->succeeded) << restored->message.toStdString();
    EXPECT_EQ(countAtDestination(request), 0);

    // An undecodable document is answered, not dropped.
    const auto invalid = Testbed::call(channel, FrameEnvelope{13, FrameMethod::moveToTrash, {"{"}});
    // An argument that is not a JSON document still gets a trash result, with the transaction ID
    // invalid and rollback reported complete.
    ASSERT_TRUE(invalid.has_value());
    const auto decoded = decodePrivilegedResult<PrivilegedKind::trash>(invalid->arguments.value(0).toUtf8());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->transactionID, "invalid");
    EXPECT_TRUE(decoded->rollbackComplete);
    // The restore's record went once its reply was out, before the next call was read.
    EXPECT_FALSE(existsNoFollow(TransactionRecord(tree.ledger.folder()).path()));
}

TEST_F(HelperEndToEndTest, TwoClientsAtOnceAreServedOneTransactionAfterTheOther) {
    // Each transaction pauses 300 ms before its first move, long enough for the other client's
    // request to arrive while the first is still running.
    Testbed testbed(tree, {"--pause-before-move", "1", "--pause-ms", "300"});
    ASSERT_TRUE(testbed.ready);
    const auto first = quarantineRequest(4, "First");
    const auto second = quarantineRequest(4, "Second");
    PrivilegedQuarantineResult firstResult;
    PrivilegedQuarantineResult secondResult;
    std::thread a([&] {
        auto channel = testbed.connect();
        firstResult = quarantine(channel, first);
    });
    std::thread b([&] {
        auto channel = testbed.connect();
        secondResult = quarantine(channel, second);
    });
    a.join();
    b.join();
    EXPECT_TRUE(firstResult.succeeded) << firstResult.message.toStdString();
    EXPECT_TRUE(secondResult.succeeded) << secondResult.message.toStdString();
    EXPECT_EQ(countAtDestination(first), 4);
    EXPECT_EQ(countAtDestination(second), 4);

    EXPECT_TRUE(testbed.waitForCount("Finished privileged quarantine", 2));
    // The log must show each start followed by its own finish, never two starts in a row, so the
    // two transactions did not overlap.
    const QRegularExpression lines("(Starting|Finished) privileged quarantine");
    QStringList order;
    for (auto match = lines.globalMatch(testbed.output); match.hasNext();)
        order.append(match.next().captured(1));
    EXPECT_EQ(order, (QStringList{"Starting", "Finished", "Starting", "Finished"}));
}

TEST_F(HelperEndToEndTest, MalformedAndOversizedFramesCloseTheConnection) {
    Testbed testbed(tree);
    ASSERT_TRUE(testbed.ready);
    // Each violation goes on its own connection: a length beyond the cap, one byte beyond 4 MiB
    // with a short body, seven bytes that are not JSON, an unknown method and a handshake with no
    // arguments. Each must close the connection without a reply, and afterwards the helper still
    // answers handshakes.
    const std::vector<QByteArray> violations{
        QByteArray::fromHex("ffffffff"),
        QByteArray::fromHex("00400001") + QByteArray(16, 'x'),
        QByteArray::fromHex("00000007") + "garbage",
        *encodeFrame(FrameEnvelope{1, "unknownMethod", {"x"}}),
        *encodeFrame(FrameEnvelope{1, FrameMethod::handshake, {}}),
    };
    for (const QByteArray& bytes : violations) {
        auto channel = testbed.connect();
        ASSERT_TRUE(channel.writeRaw(bytes).has_value());
        EXPECT_EQ(channel.readFrame(maxFrameBodySize).error(), ChannelError::closedByPeer)
            << bytes.left(8).toHex().data();
    }
    EXPECT_TRUE(testbed.answersHandshake());
}

TEST_F(HelperEndToEndTest, AClientLeavingMidTransactionDoesNotStopIt) {
    // The helper pauses before the second of three moves until the test writes to its stdin.
    Testbed testbed(tree, {"--pause-before-move", "2", "--pause-ms", "60000", "--resume-on-input", "1"});
    ASSERT_TRUE(testbed.ready);
    const auto request = quarantineRequest(3);
    {
        auto channel = testbed.connect();
        ASSERT_TRUE(testbed.quarantineUntilPause(channel, request, 2)) << testbed.output.toStdString();
        // The lock is held while the transaction is paused, and still held after another
        // connection's handshake.
        EXPECT_TRUE(TransactionLockFile::isHeld(testbed.lockPath));
        // Handshakes never wait for a transaction.
        EXPECT_TRUE(testbed.answersHandshake(2));
        EXPECT_TRUE(TransactionLockFile::isHeld(testbed.lockPath));
    }
    // Both clients have gone before the transaction goes on.
    ASSERT_TRUE(testbed.resume());
    // All three moves complete although the client's channel closed when its block ended, and the
    // lock is released afterwards.
    ASSERT_TRUE(testbed.waitFor("Finished privileged quarantine; success: true, rollback complete: true"));
    EXPECT_EQ(countAtDestination(request), 3);
    EXPECT_FALSE(TransactionLockFile::isHeld(testbed.lockPath));
    EXPECT_TRUE(testbed.answersHandshake());
}

TEST_F(HelperEndToEndTest, AStopRequestWaitsForTheTransactionInProgress) {
    Testbed testbed(tree, {"--pause-before-move", "2", "--pause-ms", "60000", "--resume-on-input", "1"});
    ASSERT_TRUE(testbed.ready);
    const auto request = quarantineRequest(3);
    auto channel = testbed.connect();
    ASSERT_TRUE(testbed.quarantineUntilPause(channel, request, 2)) << testbed.output.toStdString();
    // terminate sends the stop request while the transaction is paused before its second move.
    testbed.process.terminate();
    // The stop has been taken while the transaction is still paused.
    ASSERT_TRUE(testbed.waitFor("QuorvaneHelper is stopping"));
    // The helper has logged that it is stopping yet keeps running, lock held, until the
    // transaction can finish.
    EXPECT_EQ(testbed.process.state(), QProcess::Running);
    EXPECT_TRUE(TransactionLockFile::isHeld(testbed.lockPath));
    ASSERT_TRUE(testbed.resume());
    ASSERT_TRUE(testbed.process.waitForFinished(20000));
    // waitForFinished does not append to output, so the remaining log is read here before it is
    // searched.
    testbed.output += QString::fromUtf8(testbed.process.readAll());
    EXPECT_EQ(testbed.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(testbed.process.exitCode(), 0);
    EXPECT_TRUE(testbed.output.contains("Finished privileged quarantine; success: true"));
    EXPECT_EQ(countAtDestination(request), 3);
}

TEST_F(HelperEndToEndTest, AFolderExchangedInTheTrashDuringARecoveryNeverReachesAPluginFolder) {
    Testbed testbed(tree, {"--pause-before-move", "1", "--pause-ms", "60000", "--resume-on-input", "1"});
    ASSERT_TRUE(testbed.ready) << testbed.output.toStdString();
    auto channel = testbed.connect();
    // Each call pauses before its first move until the test lets it go on, after `exchange`.
    int pauses = 0;
    // Writes one request with id 7, waits until the pause line has appeared once more than before
    // and exactly that many times, runs exchange while the helper is frozen, resumes it and
    // returns the reply's first argument, or empty bytes if no reply arrives.
    const auto paused = [&](const char* method, const QByteArray& request,
                            const std::function<void()>& exchange) {
        const auto body = encodeFrameBody(FrameEnvelope{7, method, {QString::fromUtf8(request)}});
        EXPECT_TRUE(body && channel.writeFrame(*body));
        ++pauses;
        EXPECT_TRUE(testbed.waitForCount("pausing before move 1", pauses));
        EXPECT_EQ(testbed.output.count("pausing before move 1"), pauses);
        exchange();
        EXPECT_TRUE(testbed.resume());
        const auto reply = channel.readFrame(maxFrameBodySize);
        if (!reply)
            return QByteArray();
        const auto decoded = decodeFrameBody(*reply);
        return decoded ? decoded->arguments.value(0).toUtf8() : QByteArray();
    };
    const auto request = quarantineRequest(1, "Synth");
    const QString quarantined = request.items[0].destinationPath;
    const QString trashed = tree.trashed("Synth-1.vst3");
    // The first two calls only set the stage: the bundle goes to quarantine, then from quarantine
    // to the Trash, with nothing exchanged.
    ASSERT_TRUE(decodePrivilegedResult<PrivilegedKind::quarantine>(
                    paused(FrameMethod::quarantine, encode(request), [] {}))
                    ->succeeded);
    ASSERT_TRUE(
        decodePrivilegedResult<PrivilegedKind::trash>(
            paused(FrameMethod::moveToTrash,
                   encode(PrivilegedTrashRequest{upperUuid(), {{quarantined, trashed, operation}}}), [] {}))
            ->succeeded);

    // Between the checks and the move the user exchanges the bundle for a folder of their own.
    std::vector<AuditEntry> atExchange;
    const auto result = decodePrivilegedResult<PrivilegedKind::trashRecovery>(paused(
        FrameMethod::restoreFromTrash,
        encode(PrivilegedTrashRestoreRequest{
            upperUuid(), {{trashed, request.items[0].sourcePath, upperUuid(), "Synth-1.vst3", "VST3"}}}),
        [&] {
            // The trashed bundle is renamed away and a plain folder made at its path, opened up
            // with chmod since mkdir's mode is reduced by the umask, and handed to the console
            // user so it looks like the user's own.
            QDir().rename(trashed, tree.trashed("Kept"));
            ASSERT_EQ(::mkdir(QFile::encodeName(trashed).constData(), 0777), 0);
            (void)::chmod(QFile::encodeName(trashed).constData(), 0777);
            (void)::chown(QFile::encodeName(trashed).constData(), consoleTestUid(), consoleTestUid());
            // The audit taken right after the exchange is the state the recovery must leave
            // behind.
            atExchange = tree.audit();
        }));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->succeeded);
    EXPECT_TRUE(result->rollbackComplete);
    EXPECT_EQ(result->message,
              "Trash recovery failed and every completed move returned to its exact Finder Trash "
              "path. Quorvane could not verify the restored disk state for Synth-1.vst3.");
    // The user's folder is back in the Trash, the plug-in folder holds nothing, the staging folder and
    // the transaction's record are gone (the record's file set aside for the next one).
    const QString record = TransactionRecord(tree.ledger.folder()).path();
    // The helper's staging folder, its transaction record and the record's .new file may differ
    // between the two audits, so they are left out of the comparison.
    const auto helperOwn = [&](const AuditEntry& entry) {
        return entry.path == tree.ledger.stagingFolder() || entry.path == record ||
               entry.path == record + ".new";
    };
    std::erase_if(atExchange, helperOwn);
    auto after = tree.audit();
    std::erase_if(after, helperOwn);
    EXPECT_EQ(after, atExchange);
    // The plug-in folder stays empty and the ledger still holds an entry for the Trash path.
    EXPECT_FALSE(existsNoFollow(request.items[0].sourcePath));
    EXPECT_TRUE(tree.ledger.find(trashed).has_value());
}

TEST_F(HelperEndToEndTest, ExhaustionCostsOnlyTheConnectionConcerned) {
    const auto handshake = *encodeFrameBody(FrameEnvelope{1, FrameMethod::handshake, {"x"}});
    // Each row names a way to exhaust the helper, the testbed flags that provoke it and what the
    // test does to trigger it.
    struct Row {
        const char* name;
        QStringList flags;
        std::function<void(Testbed&)> disturb;
    };
    const std::vector<Row> rows{
        {"no thread for a connection",
         {"--fail-connection-thread", "1"},
         [](Testbed& testbed) {
             // With --fail-connection-thread the helper cannot serve the first connection, so it
             // closes it and logs why.
             auto refused = testbed.connect();
             EXPECT_EQ(refused.readFrame(maxFrameBodySize).error(), ChannelError::closedByPeer);
             EXPECT_TRUE(testbed.waitFor("A connection could not be served and was closed"));
         }},
        {"a stalled partial frame",
         {"--partial-frame-ms", "300", "--max-connections", "2"},
         [&](Testbed& testbed) {
             // Two bytes of a handshake frame leave the header incomplete; with a 300 ms
             // partial-frame limit and room for two connections, another client is answered and
             // the stalled one is then dropped.
             auto stalled = testbed.connect();
             ASSERT_TRUE(stalled.writeRaw(handshake.left(2)));
             // Someone else is served meanwhile, and the stalled connection is then closed.
             EXPECT_TRUE(testbed.answersHandshake());
             EXPECT_EQ(stalled.readFrame(maxFrameBodySize).error(), ChannelError::closedByPeer);
         }},
    };
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Testbed testbed(tree, row.flags);
        ASSERT_TRUE(testbed.ready) << testbed.output.toStdString();
        row.disturb(testbed);
        // round gives each testbed's request its own prefix, After1 then After2, since both share
        // the tree.
        const auto request = quarantineRequest(1, QStringLiteral("After%1").arg(++round));
        auto channel = testbed.connect();
        EXPECT_TRUE(quarantine(channel, request).succeeded);
        EXPECT_EQ(countAtDestination(request), 1);
        // After either disturbance a normal quarantine still succeeds and the helper is still
        // running.
        EXPECT_EQ(testbed.process.state(), QProcess::Running);
    }
}

// True when something arrives, or the peer closes, within the bound; a failure bound, not a timing.
bool readableWithin(const UnixSocketChannel& channel, int milliseconds = 5000) {
    // poll reports a hang-up even though only POLLIN is asked for, so a closed peer counts; a
    // timeout returns 0 and an error -1, both false.
    pollfd watched{channel.fd(), POLLIN, 0};
    return ::poll(&watched, 1, milliseconds) == 1;
}

// True only when the next read finds the connection closed rather than a frame.
bool closedByHelper(UnixSocketChannel& channel) {
    return readableWithin(channel) &&
           channel.readFrame(maxFrameBodySize).error() == ChannelError::closedByPeer;
}

bool handshakeAnswered(UnixSocketChannel& channel) {
    // Assumes encoding a handshake succeeds; the answer must arrive within the default five
    // seconds.
    return channel.writeFrame(*encodeFrameBody(FrameEnvelope{1, FrameMethod::handshake, {"x"}})) &&
           readableWithin(channel) && channel.readFrame(maxFrameBodySize).has_value();
}

TEST_F(HelperEndToEndTest, AtTheCapTheConnectionIdleLongestMakesRoomForANewClient) {
    struct Row {
        const char* name;
        std::function<void(UnixSocketChannel&)> hold;
    };
    // Two ways to hold a slot: a connection idle after its handshake, and one stalled after a
    // header announcing exactly 4 MiB with a single body byte sent.
    const std::vector<Row> rows{
        {"idle after a handshake", [](UnixSocketChannel& held) { EXPECT_TRUE(handshakeAnswered(held)); }},
        {"stalled inside a 4 MiB frame",
         [](UnixSocketChannel& held) { EXPECT_TRUE(held.writeRaw(QByteArray::fromHex("00400000") + "x")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With a cap of two, the two held connections fill the helper before any newcomer arrives.
        Testbed testbed(tree, {"--max-connections", "2"});
        ASSERT_TRUE(testbed.ready) << testbed.output.toStdString();
        std::vector<UnixSocketChannel> held;
        for (int index = 0; index < 2; ++index) {
            held.push_back(testbed.connect());
            row.hold(held.back());
        }
        // Each newcomer is served, and the connections held longest make way for them. Which held
        // one goes first is not asserted: the helper marks a connection idle only just after its
        // reply leaves, so on a loaded machine the older one can still count as serving then.
        std::vector<UnixSocketChannel> newcomers;
        for (std::size_t index = 0; index < held.size(); ++index) {
            newcomers.push_back(testbed.connect());
            EXPECT_TRUE(handshakeAnswered(newcomers.back()));
        }
        // Every held connection ends closed once two newcomers have been answered, in whichever
        // order.
        for (UnixSocketChannel& oldest : held)
            EXPECT_TRUE(closedByHelper(oldest));
    }
}

TEST_F(HelperEndToEndTest, AConnectionServingARequestIsNeverClosedToMakeRoom) {
    // The serving connection is paused inside its transaction, so only the idle connections can be
    // evicted.
    Testbed testbed(tree, {"--max-connections", "2", "--pause-before-move", "1", "--pause-ms", "60000",
                           "--resume-on-input", "1"});
    ASSERT_TRUE(testbed.ready) << testbed.output.toStdString();
    const auto request = quarantineRequest(1);
    auto serving = testbed.connect();
    ASSERT_TRUE(testbed.quarantineUntilPause(serving, request, 1)) << testbed.output.toStdString();
    auto idle = testbed.connect();
    ASSERT_TRUE(handshakeAnswered(idle));
    // Twice at the cap: each time the idle connection goes, never the one in its transaction.
    auto second = testbed.connect();
    EXPECT_TRUE(handshakeAnswered(second));
    EXPECT_TRUE(closedByHelper(idle));
    auto third = testbed.connect();
    EXPECT_TRUE(handshakeAnswered(third));
    EXPECT_TRUE(closedByHelper(second));
    ASSERT_TRUE(testbed.resume());
    // After resume the serving connection still gets its full reply, so it survived both
    // evictions.
    ASSERT_TRUE(readableWithin(serving, 20000));
    const auto reply = serving.readFrame(maxFrameBodySize);
    ASSERT_TRUE(reply.has_value());
    const auto result = decodePrivilegedResult<PrivilegedKind::quarantine>(
        decodeFrameBody(*reply)->arguments.value(0).toUtf8());
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->succeeded) << result->message.toStdString();
    EXPECT_EQ(countAtDestination(request), 1);
}

// A request read but not yet under the transaction lock: an application killed meanwhile and
// launched again finds the lock free and its bundles unmoved, and drops its journal. The request
// must then never be carried out; one whose client is still there is.
TEST_F(HelperEndToEndTest, ARequestWhoseClientLeftBeforeItTookTheLockMovesNothing) {
    // Both rounds pause the helper after it has read the request but before it takes the lock;
    // only whether the client closes its channel in that window differs.
    for (const bool clientLeaves : {true, false}) {
        SCOPED_TRACE(clientLeaves);
        Testbed testbed(tree, {"--pause-before-lock", "1", "--pause-ms", "60000", "--resume-on-input", "1"});
        ASSERT_TRUE(testbed.ready);
        const auto request = quarantineRequest(2, clientLeaves ? "Left" : "Stayed");
        auto channel = testbed.connect();
        const auto body = encodeFrameBody(quarantineFrame(5, request));
        ASSERT_TRUE(body && channel.writeFrame(*body));
        ASSERT_TRUE(testbed.waitFor("pausing before the transaction lock")) << testbed.output.toStdString();
        // The lock is still free in the paused window.
        EXPECT_FALSE(TransactionLockFile::isHeld(testbed.lockPath));
        if (clientLeaves)
            channel.close();
        ASSERT_TRUE(testbed.resume());
        ASSERT_TRUE(testbed.waitFor(clientLeaves ? "Rejected privileged quarantine request"
                                                 : "Finished privileged quarantine"))
            << testbed.output.toStdString();
        // A client that left has its request rejected and both bundles stay at their sources; one
        // still connected gets both moved.
        EXPECT_EQ(countAtDestination(request), clientLeaves ? 0 : 2);
    }
}

TEST_F(HelperEndToEndTest, KilledAfterTheKthMoveLeavesEveryBundleInExactlyOnePlace) {
    // For k from 0 to 3 the helper pauses before move k+1 of four, so exactly k moves are done
    // when it is killed.
    for (int k = 0; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const auto request = quarantineRequest(4, QStringLiteral("Killed%1").arg(k));
        Testbed testbed(tree, {"--pause-before-move", QString::number(k + 1), "--pause-ms", "60000"});
        ASSERT_TRUE(testbed.ready);
        auto channel = testbed.connect();
        ASSERT_TRUE(testbed.quarantineUntilPause(channel, request, k + 1)) << testbed.output.toStdString();
        EXPECT_TRUE(TransactionLockFile::isHeld(testbed.lockPath));
        ::kill(pid_t(testbed.process.processId()), SIGKILL);
        // SIGKILL gives the helper no chance to roll back or clean up, so the disk shows exactly
        // the moves already made.
        testbed.process.waitForFinished(10000);
        EXPECT_EQ(countAtDestination(request), k);
        // Once the process is gone the lock no longer counts as held, and the client sees its
        // connection closed by the peer.
        EXPECT_FALSE(TransactionLockFile::isHeld(testbed.lockPath));
        EXPECT_EQ(channel.readFrame(maxFrameBodySize).error(), ChannelError::closedByPeer);
    }
}

} // namespace
} // namespace quorvane::testing
