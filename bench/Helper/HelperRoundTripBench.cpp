// A 256-bundle quarantine and its restore through the testbed helper over its socket, against mv of
// the same 256 folders there and back. Target: the helper takes at most 1.5 times as long as mv.
//
// The helper makes a new operation folder for the quarantine and removes it once the restore has
// emptied it, so mv moves into a new folder too, made before and removed after within its time: a
// folder kept from round to round has already grown to hold 256 entries and is never freed, which
// spares mv work the helper cannot skip. That figure is printed as well, for comparison.
//
// Then each kind of transaction runs in this process over a layer that counts its syncs (each folder's,
// each record file's own, and the Trash move's one of its file system for the descriptions), for 1 and
// for 256 bundles: the count must not grow with the bundles.
//
// The helper's own CPU time is printed too, read from the finished testbed's usage. What is left of a
// round trip once the time its own code ran is taken away, only fewer or cheaper system calls shorten.

#include "Helper/PrivilegedTransactions.h"
#include "Helper/TransactionRecord.h"
#include "Platform/HomeTrash.h"
#include "Platform/UnixSocketChannel.h"
#include "Shared/FrameCodec.h"
#include "Shared/PathPolicy.h"
#include "Shared/PrivilegedRequests.h"
#include "Shared/PrivilegedResults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace quorvane;

namespace {

constexpr int bundleCount = 256;
constexpr int rounds = 11;
constexpr double targetRatio = 1.5;

QString uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> call(UnixSocketChannel& channel, const char* method, const QByteArray& request) {
    const auto body = encodeFrameBody(FrameEnvelope{1, method, {QString::fromUtf8(request)}});
    if (!body || !channel.writeFrame(*body))
        return std::nullopt;
    const auto reply = channel.readFrame(maxFrameBodySize);
    if (!reply)
        return std::nullopt;
    const auto envelope = decodeFrameBody(*reply);
    if (!envelope || envelope->arguments.isEmpty())
        return std::nullopt;
    return envelope->arguments.front();
}

// The user and system CPU time, in milliseconds, of the children waited for so far.
std::pair<double, double> childrenCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto milliseconds = [](const timeval& time) {
        return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
    };
    return {milliseconds(usage.ru_utime), milliseconds(usage.ru_stime)};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool runMv(const QStringList& arguments) {
    QProcess mv;
    mv.start(QStringLiteral("mv"), arguments);
    return mv.waitForFinished(60000) && mv.exitCode() == 0;
}

// mv of every bundle from `plugins` into `target` and back; the time taken, or nothing on failure.
// With `fresh`, `target` is made before and removed after, within the time.
std::optional<double> mvThereAndBack(const QString& plugins, const QString& target, const QStringList& names,
                                     bool fresh) {
    QStringList there{QStringLiteral("-t"), target};
    QStringList home{QStringLiteral("-t"), plugins};
    for (const QString& name : names) {
        there.append(plugins + QLatin1Char('/') + name);
        home.append(target + QLatin1Char('/') + name);
    }
    if (!fresh && !QDir().mkpath(target))
        return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    const bool made = !fresh || QDir().mkdir(target);
    const bool moved = made && runMv(there) && runMv(home);
    const bool removed = moved && (!fresh || QDir().rmdir(target));
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    return removed ? std::optional(elapsed) : std::nullopt;
}

// Counts the syncs the transactions ask of the disk and the time they take.
class SyncCounter final : public MoveOperation {
public:
    int syncs = 0;
    double milliseconds = 0;

    [[nodiscard]] std::expected<void, SyscallError> move(const MoveStep& step) override {
        return m_real.move(step);
    }
    [[nodiscard]] std::expected<void, SyscallError>
    createFile(const DirectoryHandle& folder, const QString& name, const QByteArray& data) override {
        return timed([&] { return m_real.createFile(folder, name, data); });
    }
    [[nodiscard]] std::expected<void, SyscallError> syncFolder(const DirectoryHandle& folder) override {
        return timed([&] { return m_real.syncFolder(folder); });
    }
    [[nodiscard]] std::expected<void, SyscallError> syncFileSystem(const DirectoryHandle& folder) override {
        return timed([&] { return m_real.syncFileSystem(folder); });
    }

private:
    template <class Step>
    std::expected<void, SyscallError> timed(Step step) {
        QElapsedTimer timer;
        timer.start();
        auto result = step();
        milliseconds += double(timer.nsecsElapsed()) / 1e6;
        ++syncs;
        return result;
    }

    RenameMoveOperation m_real;
};

// The syncs of a quarantine, a Trash move, a Trash recovery and a restore of `count` bundles, in that
// order; empty when one fails. `spent` adds the time the quarantine's and the restore's syncs took.
std::vector<int> syncsPerKind(const PathPolicy& policy, const QString& home, int count, double& spent) {
    const QString vst3 = policy.approvedSystemPluginRoots().at(2);
    const QString operation = uuid();
    const QString trash = HomeTrash::filesFolder(home);
    std::vector<ValidatedPrivilegedQuarantineItem> quarantine;
    std::vector<ValidatedPrivilegedTrashItem> toTrash;
    std::vector<ValidatedPrivilegedTrashRestoreItem> recovery;
    std::vector<ValidatedPrivilegedRestoreItem> restore;
    for (int index = 0; index < count; ++index) {
        const QString name = QStringLiteral("Counted-%1.vst3").arg(index);
        const QString plugin = vst3 + u'/' + name;
        const QString quarantined = policy.quarantineRoot() + u'/' + operation + u'/' + name;
        QDir().mkpath(plugin + QStringLiteral("/Contents"));
        quarantine.push_back({plugin, quarantined});
        toTrash.push_back({quarantined, trash + u'/' + name});
        recovery.push_back({trash + u'/' + name, plugin, uuid()});
        restore.push_back({quarantined, plugin});
    }
    const TrashLedger ledger(policy.quarantineRoot());
    const TransactionRecord record(ledger.folder());
    std::vector<int> syncs;
    const auto run = [&](auto perform) {
        SyncCounter counter;
        if (!perform(counter).succeeded)
            return false;
        syncs.push_back(counter.syncs);
        return true;
    };
    double quarantineTime = 0;
    double restoreTime = 0;
    const bool done = run([&](SyncCounter& counter) {
                          auto result = performQuarantineTransaction(uuid(), quarantine, &counter, &record);
                          quarantineTime = counter.milliseconds;
                          return result;
                      }) &&
                      run([&](SyncCounter& counter) {
                          return performTrashTransaction(uuid(), toTrash, ledger, &counter, &record);
                      }) &&
                      run([&](SyncCounter& counter) {
                          return performTrashRestoreTransaction(uuid(), recovery, ledger, &counter, &record);
                      }) &&
                      run([&](SyncCounter& counter) {
                          return performQuarantineTransaction(uuid(), quarantine, &counter, &record);
                      }) &&
                      run([&](SyncCounter& counter) {
                          auto result = performRestoreTransaction(uuid(), restore, &counter, &record);
                          restoreTime = counter.milliseconds;
                          return result;
                      });
    spent += quarantineTime + restoreTime;
    if (!done)
        return {};
    // The second quarantine only brought the bundles back for the restore.
    syncs.erase(syncs.begin() + 3);
    return syncs;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString base = QFileInfo(temporary.path()).canonicalFilePath();
    const SystemRoots roots = SystemRoots::underPrefix(base);
    const PathPolicy policy(roots);
    const QString vst3 = policy.approvedSystemPluginRoots().at(2);
    QDir().mkpath(vst3);
    QStringList names;
    for (int index = 0; index < bundleCount; ++index) {
        names.append(QStringLiteral("Bundle-%1.vst3").arg(index));
        QDir().mkpath(vst3 + QLatin1Char('/') + names.back() + QStringLiteral("/Contents/MacOS"));
    }

    QProcess testbed;
    testbed.setProcessChannelMode(QProcess::MergedChannels);
    const QString socketPath = base + QStringLiteral("/run/helper.sock");
    testbed.start(QStringLiteral(QUORVANE_HELPER_TESTBED),
                  {"--root", roots.prefix, "--socket", socketPath, "--client-exe",
                   QCoreApplication::applicationFilePath()});
    QByteArray output;
    while (!output.contains("is ready") && testbed.waitForReadyRead(10000))
        output += testbed.readAll();
    if (!output.contains("is ready")) {
        std::fprintf(stderr, "the testbed did not start: %s\n", output.constData());
        return 1;
    }

    std::vector<double> helperTimes;
    std::vector<double> mvTimes;
    std::vector<double> keptFolderMvTimes;
    for (int round = 0; round < rounds; ++round) {
        const QString operation = uuid();
        PrivilegedQuarantineRequest quarantine{uuid(), {}};
        PrivilegedRestoreRequest restore{uuid(), {}};
        const QString folder = policy.quarantineRoot() + QLatin1Char('/') + operation;
        for (const QString& name : names) {
            quarantine.items.push_back(
                {vst3 + QLatin1Char('/') + name, folder + QLatin1Char('/') + name, operation});
            restore.items.push_back(
                {folder + QLatin1Char('/') + name, vst3 + QLatin1Char('/') + name, operation});
        }
        auto channel = UnixSocketChannel::connectTo(socketPath);
        if (!channel) {
            std::fprintf(stderr, "cannot connect to the testbed\n");
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        const auto moved = call(*channel, FrameMethod::quarantine, encode(quarantine));
        const auto back = call(*channel, FrameMethod::restore, encode(restore));
        helperTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        const auto movedResult =
            decodePrivilegedResult<PrivilegedKind::quarantine>(moved.value_or(QString()).toUtf8());
        const auto backResult =
            decodePrivilegedResult<PrivilegedKind::restore>(back.value_or(QString()).toUtf8());
        if (!movedResult || !movedResult->succeeded || !backResult || !backResult->succeeded) {
            std::fprintf(stderr, "the helper round trip failed\n");
            return 1;
        }

        const auto mv =
            mvThereAndBack(vst3, policy.quarantineRoot() + QLatin1Char('/') + uuid(), names, true);
        const auto keptFolderMv =
            mvThereAndBack(vst3, policy.quarantineRoot() + QStringLiteral("/mv-target"), names, false);
        if (!mv || !keptFolderMv) {
            std::fprintf(stderr, "mv failed\n");
            return 1;
        }
        mvTimes.push_back(*mv);
        keptFolderMvTimes.push_back(*keptFolderMv);
    }
    // Every mv has been waited for, so what the children's usage gains now is the testbed's alone.
    const auto [userBefore, systemBefore] = childrenCpu();
    testbed.terminate();
    testbed.waitForFinished(10000);
    const auto [userAfter, systemAfter] = childrenCpu();
    const double helperUser = (userAfter - userBefore) / rounds;
    const double helperSystem = (systemAfter - systemBefore) / rounds;

    // The Trash of the user running this, as the helper would serve the console user's.
    const QString home = base + QStringLiteral("/home");
    QDir().mkpath(HomeTrash::filesFolder(home));
    QDir().mkpath(HomeTrash::infoFolder(home));
    std::vector<std::vector<int>> syncs;
    double syncTime = 0;
    for (const int count : {1, bundleCount}) {
        syncTime = 0;
        syncs.push_back(syncsPerKind(policy, home, count, syncTime));
        if (syncs.back().empty()) {
            std::fprintf(stderr, "a counted transaction of %d bundles failed\n", count);
            return 1;
        }
    }

    const double helper = median(helperTimes);
    const double mv = median(mvTimes);
    const double ratio = helper / mv;
    std::printf("256-bundle quarantine + restore through the helper socket: %.2f ms (median of %d)\n", helper,
                rounds);
    std::printf("mv of the same 256 folders into a new folder and back:     %.2f ms (median of %d)\n", mv,
                rounds);
    std::printf("  the same into a folder kept from round to round:         %.2f ms (helper / that %.2fx)\n",
                median(keptFolderMvTimes), helper / median(keptFolderMvTimes));
    std::printf("  of which the syncs, counted in a run of the same in this process, take about %.2f ms\n",
                syncTime);
    std::printf(
        "  the helper's CPU a round trip, its start included: %.2f ms in its own code, %.2f ms in the "
        "kernel\n",
        helperUser, helperSystem);
    std::printf("  the round trip less the time in the helper's own code: %.2f ms, %.2fx mv\n",
                helper - helperUser, (helper - helperUser) / mv);
    const char* const kinds[] = {"quarantine", "Trash move", "Trash recovery", "restore"};
    for (std::size_t kind = 0; kind < std::size(kinds); ++kind)
        std::printf("syncs per %s transaction: %d with 1 bundle, %d with %d bundles\n", kinds[kind],
                    syncs[0][kind], syncs[1][kind], bundleCount);
    std::printf("syncs per transaction the same whatever the number of bundles: %s\n",
                syncs[0] == syncs[1] ? "yes" : "NO");
    std::printf("ratio helper / mv: %.2fx (target <= 1.5x): %s\n", ratio,
                ratio <= targetRatio ? "met" : "NOT met");
    return 0;
}
