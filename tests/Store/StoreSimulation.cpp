#include "StoreSimulation.h"

#include "Discovery/PluginScanner.h"
#include "Model/PermanentQuarantineMatch.h"
#include "Model/SampleInventory.h"
#include "Model/TrashRecoveryEntry.h"
#include "Persistence/StateFile.h"
#include "Store/CleanupRuns.h"
#include "Store/StoreTexts.h"
#include "Store/TransactionJournals.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QHashSeed>

#include <algorithm>
#include <functional>

namespace quorvane::testing {

namespace {

const std::vector<std::pair<FaultKind, QString>>& kindNames() {
    static const std::vector<std::pair<FaultKind, QString>> names{
        {FaultKind::helperFailure, QStringLiteral("helperFailure")},
        {FaultKind::helperMixed, QStringLiteral("helperMixed")},
        {FaultKind::helperNoReply, QStringLiteral("helperNoReply")},
        {FaultKind::helperKill, QStringLiteral("helperKill")},
        {FaultKind::writerSlow, QStringLiteral("writerSlow")},
        {FaultKind::writerFailure, QStringLiteral("writerFailure")},
        {FaultKind::appKill, QStringLiteral("appKill")},
        {FaultKind::reinstall, QStringLiteral("reinstall")},
        {FaultKind::removal, QStringLiteral("removal")},
        {FaultKind::caseTwin, QStringLiteral("caseTwin")},
        {FaultKind::unicodeTwin, QStringLiteral("unicodeTwin")},
        {FaultKind::scanCancel, QStringLiteral("scanCancel")},
        {FaultKind::cleanupChunks, QStringLiteral("cleanupChunks")},
        {FaultKind::trashByHand, QStringLiteral("trashByHand")},
        {FaultKind::permanentRun, QStringLiteral("permanentRun")},
        {FaultKind::writeLeftover, QStringLiteral("writeLeftover")},
        {FaultKind::readOnlyData, QStringLiteral("readOnlyData")},
        {FaultKind::recordEdited, QStringLiteral("recordEdited")},
        {FaultKind::closeRetry, QStringLiteral("closeRetry")},
        {FaultKind::smallLimit, QStringLiteral("smallLimit")},
        {FaultKind::settleQueue, QStringLiteral("settleQueue")},
    };
    return names;
}

// Counts the events the application delivers, so that the queue can be run until it is empty.
class EventCounter final : public QObject {
public:
    EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;

    int delivered = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override {
        ++delivered;
        return false;
    }
};

// One bundle as the simulation made it, wherever it has been moved since.
struct Bundle {
    QString product;
    QString manufacturer;
    QString format;
    // Where it was last among the plug-ins: the place a quarantined or trashed copy came from.
    QString home;
    // What the store can know of it: the bundle a walk last saw at its place. One put in place of
    // another is taken for the other until a walk sees it, wherever it has moved since.
    QString knownProduct;
    QString knownManufacturer;
    // Which bundle it is: another written at its place is another, however alike.
    int identity = 0;
};

// One transaction the helper was handed, and what it did on disk.
struct HelperJob {
    QString transactionID;
    std::vector<std::pair<QString, QString>> moves;
    std::vector<bool> moved;
    // Delivers the helper's answer to whoever sent the request; empty once the app that sent it is
    // gone.
    std::function<void(bool succeeded, bool rollbackComplete)> answer;
    // Killed part-way: the helper undoes it when it next starts.
    bool cutShort = false;
    // A Trash recovery: the inventory learns of the bundles it puts back at the next walk.
    bool backFromTrash = false;
    // What taking each bundle back from the Trash changed in the simulation's map, which the helper's
    // undoing of the move at its next start takes back too.
    struct TakenBack {
        std::optional<int> change;
        std::optional<Bundle> removedUnseen;
        QString knownProduct;
        QString knownManufacturer;
    };
    std::vector<TakenBack> takenBack;
    // The identity of each bundle moved, by which the helper finds it again.
    std::vector<int> identities;

    int movedCount() const { return int(std::ranges::count(moved, true)); }
    // What the helper checks before it moves anything: every source there, every destination free.
    // As the helper validates a request: every source there, no destination taken, no place named twice.
    bool feasible() const {
        QSet<QString> places;
        for (const auto& [source, destination] : moves)
            places << source << destination;
        return places.size() == qsizetype(2 * moves.size()) &&
               std::ranges::all_of(
                   moves, [](const auto& move) { return onDisk(move.first) && !onDisk(move.second); });
    }
};

class Simulation final : public TransactionStoreTest, public PrivilegedRequestSender {
public:
    explicit Simulation(const SimulationOptions& options)
        : m_options(options), m_random(options.seed), m_identifiers(~options.seed) {
        for (const FaultKind kind : options.kinds)
            m_enabled.insert(int(kind));
        // Nothing of a walk may depend on more than its seed: identifiers and hash orders included.
        QHashSeed::setDeterministicGlobalSeed();
        // The sample inventory takes its identifiers once per process: taken here, before the
        // seeded ones, it never takes from them, whichever seed runs first.
        (void)sampleInventory();
        setUuidSource([this] {
            const std::uint64_t high = m_identifiers();
            const std::uint64_t low = m_identifiers();
            return QUuid(uint(high >> 32), ushort(high >> 16), ushort((high & 0x0fff) | 0x4000),
                         uchar(((low >> 56) & 0x3f) | 0x80), uchar(low >> 48), uchar(low >> 40),
                         uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
        });
    }
    ~Simulation() override {
        shutDown();
        setUuidSource({});
        QHashSeed::resetRandomGlobalSeed();
    }
    void TestBody() override {}
    const QStringList& log() const { return m_log; }

    std::optional<QString> run() {
        SetUp();
        // Scans are told apart by their dates.
        tickSeconds = 1;
        duringWrite = [this](const PersistedInventory&) {
            bool fails = m_diskFailing;
            if (m_failingWrites > 0) {
                --m_failingWrites;
                fails = true;
            }
            failSaves = std::exchange(m_nextWriteFails, std::nullopt).value_or(fails);
            // Changes the user makes while this write is under way.
            if (const auto changes = std::exchange(m_duringNextWrite, {}))
                changes();
        };
        afterWrite = [this](const PersistedInventory& state, bool written) {
            if (written && state.lastScanDate)
                m_savedScan = std::max(m_savedScan, state.lastScanDate->sinceReferenceDate);
        };
        scan = [this](const QList<QUrl>& folders, ScanControl& control,
                      const PluginScanner::ProgressCallback& progress) {
            m_walked = true;
            return PluginScanner::scan(folders, control, progress,
                                       PluginScanner::Environment::withRoots(roots, home));
        };
        for (int index = 0; index < 8; ++index)
            install(bundlePathFor(index), index / 2);
        QDir().mkpath(deletingLastPathComponent(ownFile()));
        QFile own(ownFile());
        EXPECT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("kept by the user");
        own.close();
        launch();
        note(QStringLiteral("launch with %1 bundles").arg(diskBundles().size()));
        startScan();
        finishScan();
        m_learnedScan = store->lastScanDate().value_or(Timestamp{}).sinceReferenceDate;
        if (enabled(FaultKind::smallLimit)) {
            stateFileLimit = QFileInfo(statePath()).size() + 1000 + pick(12000);
            note(QStringLiteral("the state file may grow to %1 bytes").arg(stateFileLimit));
        }
        if (auto failure = check())
            return failure;
        for (int step = 1; step <= m_options.steps; ++step) {
            runStep();
            if (auto failure = check())
                return failure;
        }
        // A last relaunch, on a data folder that takes writes: whatever is left must be settled by it.
        m_readOnly = false;
        relaunch(enabled(FaultKind::appKill));
        if (auto failure = check())
            return failure;
        shutDown();
        return std::nullopt;
    }

    // The helper as the store's own runs reach it.
    bool isReadyForPrivilegedRequests() const override { return true; }
    void send(const PrivilegedQuarantineRequest& request,
              Completion<PrivilegedQuarantineResult> done) override {
        enqueue(request, std::move(done));
    }
    void send(const PrivilegedRestoreRequest& request, Completion<PrivilegedRestoreResult> done) override {
        enqueue(request, std::move(done));
    }
    void send(const PrivilegedTrashRequest& request, Completion<PrivilegedTrashResult> done) override {
        enqueue(request, std::move(done));
    }
    void send(const PrivilegedTrashRestoreRequest& request,
              Completion<PrivilegedTrashRestoreResult> done) override {
        enqueue(request, std::move(done));
    }

private:
    bool enabled(FaultKind kind) const { return m_enabled.contains(int(kind)); }
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    bool chance(int percent) { return pick(100) < percent; }
    // Paths are noted below the temporary tree, so that the same walk reads the same anywhere.
    void note(QString line) {
        line.replace(deletingLastPathComponent(support), QStringLiteral("\u2026"), Qt::CaseInsensitive);
        m_log.append(QStringLiteral("%1: %2").arg(m_step).arg(line));
    }

    // Bundles on disk.

    static const QStringList& names() {
        static const QStringList list{QStringLiteral("Alder"),  QStringLiteral("Brume"),
                                      QStringLiteral("Cirrus"), QStringLiteral("Dune"),
                                      QStringLiteral("Ember"),  QStringLiteral("Fjord"),
                                      QStringLiteral("Gale"),   QStringLiteral("Heron")};
        return list;
    }
    static const QStringList& vendors() {
        static const QStringList list{QStringLiteral("orsolind"), QStringLiteral("vantrel"),
                                      QStringLiteral("kessmark")};
        return list;
    }
    // Two formats of each product in turn.
    QString bundlePathFor(int index) const {
        const QString name = names().at((index / 2) % names().size());
        switch (index % 3) {
        case 0:
            return vst3(name + QStringLiteral(".vst3"));
        case 1:
            return component(name + QStringLiteral(".component"));
        default:
            return policy.approvedSystemPluginRoots().at(3) + u'/' + name + QStringLiteral(".clap");
        }
    }
    // Writes a bundle with the product name and vendor of `variant` at `path`, replacing what is there.
    void install(const QString& path, int variant) {
        QDir(path).removeRecursively();
        Bundle bundle{productName(variant), manufacturerName(variant), formatAt(path), path,
                      productName(variant), manufacturerName(variant), ++m_identities};
        const auto old = m_where.find(path);
        const auto removed = m_removedUnseen.find(path);
        if (old != m_where.end()) {
            bundle.knownProduct = old->second.knownProduct;
            bundle.knownManufacturer = old->second.knownManufacturer;
        } else if (removed != m_removedUnseen.end()) {
            bundle.knownProduct = removed->second.knownProduct;
            bundle.knownManufacturer = removed->second.knownManufacturer;
        }
        m_removedUnseen.erase(path);
        m_where[path] = bundle;
        const QString name = productName(variant);
        const QString vendor = vendors().at(variant % vendors().size());
        QDir().mkpath(path + QStringLiteral("/Contents"));
        QFile file(path + QStringLiteral("/Contents/Info.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xmlPropertyList(bundleInfo(name, QStringLiteral("com.%1.%2").arg(vendor, name.toLower()),
                                              QStringLiteral("1.%1").arg(variant))));
    }
    static QString productName(int variant) {
        return names().at(variant % names().size()) +
               (variant >= names().size() ? QStringLiteral(" %1").arg(variant) : QString());
    }
    // As the scanner reads it from the bundle identifier.
    static QString manufacturerName(int variant) {
        QString vendor = vendors().at(variant % vendors().size());
        vendor[0] = vendor[0].toUpper();
        return vendor;
    }
    static QString formatAt(const QString& path) {
        if (path.endsWith(QLatin1String(".component")))
            return QStringLiteral("AU");
        return path.endsWith(QLatin1String(".clap")) ? QStringLiteral("CLAP") : QStringLiteral("VST3");
    }
    bool isPluginPlace(const QString& path) const {
        return std::ranges::any_of(policy.approvedSystemPluginRoots(), [&](const QString& root) {
            return deletingLastPathComponent(path) == root;
        });
    }
    // Moves a bundle on disk and in the simulation's own map of where each bundle is.
    bool moveTracked(const QString& from, const QString& to) {
        if (!moveBundle(from, to))
            return false;
        auto found = m_where.find(from);
        if (found != m_where.end()) {
            Bundle bundle = found->second;
            m_where.erase(found);
            if (isPluginPlace(to))
                bundle.home = to;
            m_where[to] = bundle;
        }
        return true;
    }
    void removeTracked(const QString& path) {
        QDir(path).removeRecursively();
        if (const auto found = m_where.find(path); found != m_where.end()) {
            m_removedUnseen[path] = found->second;
            m_where.erase(found);
        }
    }
    // A bundle back from the Trash leaves the products as they were: in place of a bundle removed
    // where no walk has looked since, it is taken for that one, as one installed there is.
    void backFromTheTrash(const QString& place) {
        const auto removed = m_removedUnseen.find(place);
        if (removed == m_removedUnseen.end())
            return;
        Bundle& bundle = m_where.at(place);
        bundle.knownProduct = removed->second.knownProduct;
        bundle.knownManufacturer = removed->second.knownManufacturer;
        m_removedUnseen.erase(removed);
    }
    // Moves the first `count` items of a feasible job.
    void carryOut(HelperJob& job, std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) {
            job.moved[index] = moveTracked(job.moves[index].first, job.moves[index].second);
            if (job.moved[index])
                job.identities[index] = m_where.at(job.moves[index].second).identity;
            if (job.moved[index] && job.backFromTrash) {
                const QString& place = job.moves[index].second;
                HelperJob::TakenBack& taken = job.takenBack[index];
                if (const auto change = m_outsideChanges.find(place); change != m_outsideChanges.end())
                    taken.change = change->second;
                if (const auto removed = m_removedUnseen.find(place); removed != m_removedUnseen.end())
                    taken.removedUnseen = removed->second;
                taken.knownProduct = m_where.at(place).knownProduct;
                taken.knownManufacturer = m_where.at(place).knownManufacturer;
                m_outsideChanges[place] = ++m_changeSequence;
                backFromTheTrash(place);
            }
            // A bundle the quarantined copy hid at its original place is found by the next walk
            // once the copy goes on to the Trash.
            const QString& from = job.moves[index].first;
            if (job.moved[index] && from.startsWith(policy.quarantineRoot() + u'/') &&
                !isPluginPlace(job.moves[index].second)) {
                const QString original = m_where.at(job.moves[index].second).home;
                if (m_where.contains(original))
                    m_outsideChanges[original] = ++m_changeSequence;
            }
        }
    }
    // Every bundle in the plug-in folders, the quarantine folder and the Trash.
    QStringList diskBundles() const {
        QStringList found;
        const auto entries = [&](const QString& folder) {
            QStringList paths;
            for (const QString& entry :
                 QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
                paths.append(folder + u'/' + entry);
            return paths;
        };
        for (const QString& root : policy.approvedSystemPluginRoots())
            found += entries(root);
        for (const QString& operation : entries(policy.quarantineRoot()))
            found += entries(operation);
        found += entries(trashFolder());
        return found;
    }

    // The store's life.

    void launch() {
        StoreEnvironment environment = this->environment();
        // The writer's and the scan's work waits here until a step runs it.
        environment.runInBackground = [this](StoreEnvironment::BackgroundQueue queue,
                                             std::function<void()> work) {
            (queue == StoreEnvironment::BackgroundQueue::stateWriter ? m_writerWork : m_scanWork)
                .push_back(std::move(work));
        };
        environment.helperHandshake = [this](std::function<void()> done) {
            restartHelper();
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(done), Qt::QueuedConnection);
            return true;
        };
        environment.isReadOnlyFolder = [this](const QString&) { return m_readOnly; };
        store = std::make_unique<PluginInventoryStore>(environment);
        // Each notice is read and dismissed, as the window's alert is before the next click: one left
        // showing would hold back the confirmations that follow it.
        QObject::connect(store.get(), &PluginInventoryStore::noticeChanged, [this] {
            if (store && store->notice()) {
                noticeSeen(store->notice()->title);
                store->dismissNotice(store->notice()->id);
            }
        });
        settle();
    }
    // The helper starts again and undoes a transaction a kill cut short.
    void restartHelper() {
        for (auto& [id, job] : m_jobs) {
            if (!job.cutShort)
                continue;
            job.cutShort = false;
            for (std::size_t index = 0; index < job.moves.size(); ++index) {
                // Only the very bundle it moved: one written in its place since stays where it is.
                const auto there = m_where.find(job.moves[index].second);
                if (!job.moved[index] || there == m_where.end() ||
                    there->second.identity != job.identities[index] ||
                    !moveTracked(job.moves[index].second, job.moves[index].first))
                    continue;
                job.moved[index] = false;
                if (!job.backFromTrash)
                    continue;
                // The place is as it was before the bundle came back from the Trash.
                const QString& place = job.moves[index].second;
                const HelperJob::TakenBack& taken = job.takenBack[index];
                Bundle& bundle = m_where.at(job.moves[index].first);
                bundle.knownProduct = taken.knownProduct;
                bundle.knownManufacturer = taken.knownManufacturer;
                if (taken.removedUnseen)
                    m_removedUnseen[place] = *taken.removedUnseen;
                if (taken.change)
                    m_outsideChanges[place] = *taken.change;
                else
                    m_outsideChanges.erase(place);
            }
        }
    }
    // The app goes: the writer finishes what it was handed, a scan under way is dropped.
    void shutDown() {
        m_scanWork.clear();
        while (!m_writerWork.empty())
            runFront(m_writerWork);
        store.reset();
        m_writerWork.clear();
        m_writerHeld = false;
    }
    static void runFront(std::deque<std::function<void()>>& queue) {
        const std::function<void()> work = std::move(queue.front());
        queue.pop_front();
        work();
    }
    // Delivers every queued event, and those they queue in turn.
    void drainEvents() {
        for (int round = 0; round < 10000; ++round) {
            const int before = m_events.delivered;
            QCoreApplication::sendPostedEvents();
            if (m_events.delivered == before)
                return;
        }
        ADD_FAILURE() << "the event queue never ran dry";
    }
    // Runs what the step left queued, and the writer's work unless it is held.
    void settle() {
        drainEvents();
        while (!m_writerHeld && !m_writerWork.empty()) {
            runFront(m_writerWork);
            drainEvents();
        }
        if (!m_writerHeld && store) {
            // Every answer is in.
            m_productOutcomeUnknown = false;
            for (const PendingFormat& pending : std::exchange(m_pendingFormats, {}))
                m_formatWord.remove(pending.path);
            m_formatsUntracked = false;
        }
    }
    QByteArray readStateBytes() const {
        QFile file(statePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The scans after `date` are forgotten: their state never reached the disk (the app was killed or
    // its last writes failed), or the read limit refused it and the store took it back. Of several
    // forgotten scans that saw a path, the oldest holds what the state still says of it: the later
    // ones only knew what the earlier ones had learnt. A forgotten scan is forgotten once: later, what
    // it had seen is long gone, and a bundle moved to the path since (one restored from the
    // quarantine) keeps what it is taken for.
    void forgetScansAfter(double date) {
        QSet<QString> restored;
        for (const SeenChange& seen : m_seenByScan)
            if (seen.scanDate > date) {
                if (seen.sequence > 0)
                    m_outsideChanges.try_emplace(seen.path, seen.sequence);
                if (restored.contains(seen.path))
                    continue;
                restored.insert(seen.path);
                if (seen.knownProduct.isEmpty())
                    continue;
                if (const auto found = m_where.find(seen.path); found != m_where.end()) {
                    found->second.knownProduct = seen.knownProduct;
                    found->second.knownManufacturer = seen.knownManufacturer;
                } else {
                    Bundle& removed = m_removedUnseen[seen.path];
                    removed.knownProduct = seen.knownProduct;
                    removed.knownManufacturer = seen.knownManufacturer;
                }
            }
        std::erase_if(m_seenByScan, [&](const SeenChange& seen) { return seen.scanDate > date; });
    }
    // A kill keeps the state file as it is at that moment; a quit lets the writer finish.
    void relaunch(bool kill) {
        QByteArray onDisk;
        const double savedScan = m_savedScan;
        QFile file(statePath());
        const bool existed = kill && file.open(QIODevice::ReadOnly);
        if (existed)
            onDisk = file.readAll();
        file.close();
        // The helper goes on without the app: what it was handed it carries out, unanswered.
        for (const QString& id : std::exchange(m_queue, {})) {
            HelperJob& job = m_jobs.at(id);
            if (job.feasible())
                carryOut(job, job.moves.size());
        }
        for (auto& [id, job] : m_jobs)
            job.answer = {};
        shutDown();
        // Whatever the app wrote after the kill never happened.
        if (existed) {
            QFile back(statePath());
            EXPECT_TRUE(back.open(QIODevice::WriteOnly | QIODevice::Truncate));
            back.write(onDisk);
        } else if (kill) {
            QFile::remove(statePath());
        }
        m_diskFailing = false;
        if (kill)
            m_savedScan = savedScan;
        // A scan whose state never reached the disk is forgotten, whether the app was killed or its
        // last writes failed.
        forgetScansAfter(m_savedScan);
        // A rule change the window never answered may or may not have been saved.
        for (const auto& [manufacturer, enable] : std::exchange(m_pendingRules, {}))
            m_ruleWord.remove(manufacturer);
        for (const PendingFormat& pending : std::exchange(m_pendingFormats, {}))
            m_formatWord.remove(pending.path);
        m_productOutcomeUnknown = false;
        m_formatsUntracked = false;
        note(kill ? QStringLiteral("app killed and relaunched") : QStringLiteral("app quit and relaunched"));
        if (enabled(FaultKind::recordEdited) && !m_readOnly)
            editRecords();
        m_stateAtLaunch = readStateBytes();
        if (m_readOnly)
            note(QStringLiteral("the data folder is read-only"));
        launch();
        m_afterLaunch = true;
        settleOffered();
    }

    // The helper stand-in.

    template <class Request, class Result>
    void enqueue(const Request& request, std::function<void(const Result&)> deliver) {
        HelperJob job;
        job.transactionID = request.transactionID;
        for (const auto& item : request.items)
            job.moves.emplace_back(item.sourcePath, item.destinationPath);
        job.moved.assign(job.moves.size(), false);
        job.takenBack.resize(job.moves.size());
        job.identities.assign(job.moves.size(), 0);
        job.backFromTrash = std::is_same_v<Request, PrivilegedTrashRestoreRequest>;
        job.answer = [request, deliver = std::move(deliver)](bool succeeded, bool rollbackComplete) {
            deliver(succeeded ? succeededResult<Result>(request)
                              : failedResult<Result>(request.transactionID,
                                                     QStringLiteral("The helper could not move it."),
                                                     rollbackComplete));
        };
        m_jobs[request.transactionID] = std::move(job);
        m_queue.push_back(request.transactionID);
    }
    // The `send` of a begin step: the request joins the helper's queue, its answer completes it.
    template <PrivilegedKind kind, class Request = PrivilegedRequest<kind>,
              class Result = PrivilegedResult<kind>>
    TransactionJournals::Written<Request> sender(std::function<void(bool)> then = {}) {
        return [this, then](const std::optional<Request>& request) {
            if (!request) {
                if (then)
                    then(false);
                return;
            }
            PluginInventoryStore* target = store.get();
            enqueue<Request, Result>(*request, [target, request, then](const Result& result) {
                target->journals().complete(result, request->transactionID, request->items,
                                            [then](bool committed) {
                                                if (then)
                                                    then(committed);
                                            });
            });
        };
    }
    void answerHelper() {
        const QString id = m_queue.front();
        m_queue.pop_front();
        HelperJob& job = m_jobs.at(id);
        const auto moveFirst = [&](std::size_t count) { carryOut(job, count); };
        if (!job.feasible()) {
            note(QStringLiteral("helper refuses %1: the disk no longer matches it").arg(id));
            std::exchange(job.answer, {})(false, true);
            return;
        }
        std::vector<FaultKind> outcomes;
        for (const FaultKind kind : {FaultKind::helperFailure, FaultKind::helperMixed,
                                     FaultKind::helperNoReply, FaultKind::helperKill})
            if (enabled(kind))
                outcomes.push_back(kind);
        const std::size_t count = job.moves.size();
        if (outcomes.empty() || chance(60)) {
            moveFirst(count);
            note(QStringLiteral("helper moves %1 item(s) of %2").arg(count).arg(id));
            std::exchange(job.answer, {})(true, true);
            return;
        }
        switch (outcomes[std::size_t(pick(int(outcomes.size())))]) {
        case FaultKind::helperFailure:
            note(QStringLiteral("helper fails %1 and rolls back").arg(id));
            std::exchange(job.answer, {})(false, true);
            break;
        case FaultKind::helperMixed: {
            const std::size_t moved = 1 + std::size_t(pick(int(count)));
            moveFirst(moved);
            note(QStringLiteral("helper fails %1 with %2 of %3 moved").arg(id).arg(moved).arg(count));

            std::exchange(job.answer, {})(false, false);
            break;
        }
        case FaultKind::helperNoReply: {
            const bool done = chance(50);
            if (done)
                moveFirst(count);
            note(QStringLiteral("helper %1 %2 and never answers").arg(done ? "carries out" : "drops", id));
            job.answer = {};

            break;
        }
        default: {
            const std::size_t moved = std::size_t(pick(int(count) + 1));
            moveFirst(moved);
            job.cutShort = moved > 0 && moved < count;
            note(QStringLiteral("helper killed after %1 of %2 moves of %3").arg(moved).arg(count).arg(id));
            std::exchange(job.answer, {})(false, true);
            break;
        }
        }
    }

    // Steps.

    std::vector<std::pair<const Plugin*, PluginBundleRecord>> records(bool quarantined) const {
        std::vector<std::pair<const Plugin*, PluginBundleRecord>> found;
        for (const Plugin& plugin : store->plugins())
            for (const PluginBundleRecord& record : plugin.bundleRecords())
                if (record.isQuarantined() == quarantined)
                    found.emplace_back(&plugin, record);
        return found;
    }
    std::vector<PluginBundleSelection> someSelections(bool quarantined, int most = 3) {
        auto candidates = records(quarantined);
        std::ranges::shuffle(candidates, m_random);
        std::vector<PluginBundleSelection> chosen;
        const int wanted = 1 + pick(most);
        for (const auto& [plugin, record] : candidates) {
            if (int(chosen.size()) == wanted)
                break;
            chosen.push_back({plugin->id, record.id()});
        }
        return chosen;
    }
    static QString describe(const std::vector<PluginBundleSelection>& selections) {
        QStringList keys;
        for (const PluginBundleSelection& selection : selections)
            keys.append(selection.bundleID);
        return keys.join(QStringLiteral(", "));
    }

    void runStep() {
        ++m_step;
        m_afterLaunch = false;
        using Step = std::function<void()>;
        std::vector<std::pair<int, Step>> steps{
            {8, [&] { protectProduct(); }},
            {8, [&] { protectFormat(); }},
            {4, [&] { protectBatch(); }},
            {12, [&] { quarantine(); }},
            {8, [&] { restore(); }},
            {5, [&] { trash(); }},
            {5, [&] { recover(); }},
            {5, [&] { switchRule(); }},
            {4, [&] { cleanupRun(); }},
            {8, [&] { startScan(); }},
            {3, [&] { verifyTrash(); }},
            {8, [&] { advanceScan(); }},
            {m_queue.empty() ? 0 : 20, [&] { answerHelper(); }},
        };
        if (store->journals().canSettlePendingJournal()) {
            steps.push_back({6, [&] { settleJournal(); }});
            if (enabled(FaultKind::settleQueue) && !m_writerHeld)
                steps.push_back({6, [&] { settleWithChangesQueued(); }});
        }
        if (enabled(FaultKind::writerSlow))
            steps.push_back({6, [&] { writerStep(); }});
        if (enabled(FaultKind::writerFailure))
            steps.push_back({4, [&] {
                                 m_diskFailing = !m_diskFailing;
                                 note(m_diskFailing ? QStringLiteral("disk starts failing")
                                                    : QStringLiteral("disk accepts writes again"));
                             }});
        // The faults that are steps of their own, with their weights.
        const std::vector<std::tuple<FaultKind, int, Step>> faults{
            {FaultKind::appKill, 3, [&] { relaunch(true); }},
            {FaultKind::reinstall, 4, [&] { reinstall(); }},
            {FaultKind::removal, 2, [&] { removeBundle(); }},
            {FaultKind::caseTwin, 2, [&] { caseTwin(); }},
            {FaultKind::unicodeTwin, 2, [&] { unicodeTwin(); }},
            {FaultKind::scanCancel, 3, [&] { cancelScan(); }},
            {FaultKind::cleanupChunks, 3, [&] { restoreCleanupRun(); }},
            {FaultKind::trashByHand, 3, [&] { trashByHand(); }},
            {FaultKind::permanentRun, 3, [&] { permanentRun(); }},
            {FaultKind::writeLeftover, 2, [&] { killDuringWrite(); }},
            {FaultKind::closeRetry, 3, [&] { closeWindow(); }},
            {FaultKind::smallLimit, 2, [&] { raiseLimit(); }},
            {FaultKind::readOnlyData, 2,
             [&] {
                 m_readOnly = !m_readOnly;
                 relaunch(false);
             }},
        };
        for (const auto& [kind, weight, step] : faults)
            if (enabled(kind))
                steps.push_back({weight, step});
        int total = 0;
        for (const auto& [weight, step] : steps)
            total += weight;
        int roll = pick(total);
        for (const auto& [weight, step] : steps) {
            if (roll < weight) {
                step();
                break;
            }
            roll -= weight;
        }
        settle();
        // A scan's result the read limit refused is taken back: what it saw is unknown again.
        const double shown = store->lastScanDate().value_or(Timestamp{}).sinceReferenceDate;
        if (shown < m_learnedScan)
            forgetScansAfter(shown);
        m_learnedScan = shown;
        settleOffered();
    }

    void protectProduct() {
        if (store->plugins().empty())
            return;
        const Plugin plugin = store->plugins().at(std::size_t(pick(int(store->plugins().size()))));
        const bool protect = chance(50);
        note(QStringLiteral("%1 product %2").arg(protect ? "protect" : "unprotect", plugin.name));
        forgetFormatWords();
        m_productOutcomeUnknown = m_writerHeld;
        store->setProtection(plugin, protect);
    }
    void protectFormat() {
        const auto candidates = records(false);
        if (candidates.empty())
            return;
        const auto& [plugin, record] = candidates.at(std::size_t(pick(int(candidates.size()))));
        const bool protect = chance(50);
        note(QStringLiteral("%1 format %2").arg(protect ? "protect" : "unprotect", record.path));
        m_pendingFormats.push_back({record.format, record.path, protect, !m_formatsUntracked});
        const int noticesBefore = m_noticesSeen;
        store->setFormatProtection({plugin->id, record.id()}, protect);
        // A refusal or a lock already in effect is answered at once, and says nothing of the disk.
        // The notice has been read and dismissed by then.
        if (m_noticesSeen != noticesBefore) {
            const QString& title = m_lastNotice;
            if (title == StoreTexts::Notice::formatAlreadyProtectedTitle ||
                title == StoreTexts::Notice::protectionAlreadyRemovedTitle ||
                title == StoreTexts::Notice::protectionChangeBlockedTitle)
                m_pendingFormats.pop_back();
        }
    }
    void protectBatch() {
        std::vector<Plugin> chosen;
        for (const Plugin& plugin : store->plugins())
            if (chance(40))
                chosen.push_back(plugin);
        const bool protect = chance(50);
        note(QStringLiteral("%1 %2 products").arg(protect ? "protect" : "unprotect").arg(chosen.size()));
        forgetFormatWords();
        m_productOutcomeUnknown = m_writerHeld;
        store->setBatchProtection(std::move(chosen), protect);
    }
    void quarantine() {
        const auto selections = someSelections(false);
        note(QStringLiteral("quarantine %1").arg(describe(selections)));
        store->journals().begin<PrivilegedKind::quarantine>({selections},
                                                            sender<PrivilegedKind::quarantine>());
    }
    void restore() {
        const auto selections = someSelections(true);
        note(QStringLiteral("restore %1").arg(describe(selections)));
        store->journals().begin<PrivilegedKind::restore>({selections}, sender<PrivilegedKind::restore>());
    }
    void trash() {
        const auto selections = someSelections(chance(80));
        note(QStringLiteral("move to Trash %1").arg(describe(selections)));
        store->journals().begin<PrivilegedKind::trash>({selections}, sender<PrivilegedKind::trash>());
    }
    void recover() {
        std::vector<QUuid> ids;
        for (const TrashRecoveryEntry& entry : store->trashRecoveryEntries())
            if (entry.state == TrashRecoveryState::readyToRestore && chance(60))
                ids.push_back(entry.id());
        note(QStringLiteral("recover %1 record(s) from the Trash").arg(ids.size()));
        store->journals().beginTrashRecovery(ids, sender<PrivilegedKind::trashRecovery>());
    }
    void switchRule() {
        const QStringList manufacturers = store->permanentQuarantineManufacturers();
        if (manufacturers.isEmpty())
            return;
        const QString manufacturer = manufacturers.at(pick(int(manufacturers.size())));
        const bool enable = !store->isPermanentQuarantineEnabled(manufacturer);
        note(
            QStringLiteral("%1 permanent quarantine of %2").arg(enable ? "enable" : "disable", manufacturer));
        if (!m_ruleWord.contains(manufacturer))
            m_ruleWord[manufacturer] = !enable;
        m_pendingRules.push_back({manufacturer, enable});
        store->setPermanentQuarantine(manufacturer, enable);
    }
    // `selections` in runs of `size`.
    static std::vector<std::vector<PluginBundleSelection>>
    chunksOf(const std::vector<PluginBundleSelection>& selections, std::size_t size) {
        std::vector<std::vector<PluginBundleSelection>> chunks;
        for (std::size_t index = 0; index < selections.size(); index += size)
            chunks.emplace_back(selections.begin() + qsizetype(index),
                                selections.begin() + qsizetype(std::min(selections.size(), index + size)));
        return chunks;
    }
    // Runs `next` once the event that finished a chunk has been handled, as the window's screen does,
    // and only while the app that began it still runs: the event is the store's own and goes with it,
    // so a relaunched store never runs it, even one that lands at the same address.
    static void later(PluginInventoryStore* target, std::function<void()> next) {
        QMetaObject::invokeMethod(target, std::move(next), Qt::QueuedConnection);
    }
    void cleanupRun() {
        const bool chunked = enabled(FaultKind::cleanupChunks);
        const auto selections = someSelections(false, chunked ? 5 : 3);
        FormatCleanupPlan plan;
        plan.id = makeUuid();
        plan.preset = FormatCleanupPresetKind::custom;
        plan.inventoryRevision = store->inventoryRevision();
        for (const PluginBundleSelection& selection : selections) {
            FormatCleanupCandidate candidate;
            candidate.selection = selection;
            plan.candidates.push_back(candidate);
        }
        const auto chunks = chunksOf(selections, chunked ? std::size_t(1 + pick(2)) : selections.size());
        note(QStringLiteral("cleanup run of %1 in %2 chunk(s)").arg(describe(selections)).arg(chunks.size()));
        store->cleanupRuns().beginCleanupPresetRun(plan, selections,
                                                   [this, chunks](const std::optional<QUuid>& runID) {
                                                       if (runID)
                                                           cleanupChunk(store.get(), *runID, chunks, 0);
                                                   });
    }
    // Each chunk of a cleanup run is begun once the one before it is committed.
    void cleanupChunk(PluginInventoryStore* target, const QUuid& runID,
                      const std::vector<std::vector<PluginBundleSelection>>& chunks, std::size_t index) {
        const auto finish = [target, runID](bool completed) {
            target->cleanupRuns().finishCleanupPresetRun(runID, completed ? FormatCleanupRunStatus::completed
                                                                          : FormatCleanupRunStatus::canceled);
        };
        if (index == chunks.size()) {
            finish(true);
            return;
        }
        const auto next = [this, target, runID, chunks, index, finish](bool committed) {
            if (!committed) {
                finish(false);
                return;
            }
            later(target,
                  [this, target, runID, chunks, index] { cleanupChunk(target, runID, chunks, index + 1); });
        };
        if (!target->journals().begin<PrivilegedKind::quarantine>(
                {.selections = chunks[index],
                 .expectedRevision = target->inventoryRevision(),
                 .presetRunID = runID},
                sender<PrivilegedKind::quarantine>(next)))
            finish(false);
    }
    // The bundles of a cleanup run still in quarantine, restored a chunk at a time.
    void restoreCleanupRun() {
        const auto& runs = store->formatCleanupRuns();
        if (runs.empty())
            return;
        const QUuid runID = runs.at(std::size_t(pick(int(runs.size())))).id;
        const auto selections = store->cleanupRuns().presetRunRestoreSelections(runID);
        if (selections.empty())
            return;
        const auto chunks = chunksOf(selections, std::size_t(1 + pick(2)));
        note(QStringLiteral("restore %1 of a cleanup run in %2 chunk(s)")
                 .arg(describe(selections))
                 .arg(chunks.size()));
        restoreChunk(store.get(), chunks, 0);
    }
    void restoreChunk(PluginInventoryStore* target,
                      const std::vector<std::vector<PluginBundleSelection>>& chunks, std::size_t index) {
        if (index == chunks.size())
            return;
        target->journals().begin<PrivilegedKind::restore>(
            {chunks[index]}, sender<PrivilegedKind::restore>([this, target, chunks, index](bool committed) {
                if (committed)
                    later(target, [this, target, chunks, index] { restoreChunk(target, chunks, index + 1); });
            }));
    }
    void cancelScan() {
        if (!store->isScanning() || !store->scanControl())
            return;
        note(QStringLiteral("cancel the scan"));
        store->scanControl()->requestCancellation();
    }
    void verifyTrash() {
        note(QStringLiteral("verify the Trash records"));
        // What a look at the Trash shows is known once it has looked and its word is on disk, unless a
        // journal holds it back. A look that finds nothing new writes nothing: a mark the store kept
        // after its write failed is still not on disk.
        const bool looks = !store->journals().hasPending() && !m_readOnly && !m_writerHeld && !m_diskFailing;
        const std::vector<TrashedBundleRecord> before = store->trashedBundles();
        store->verifyTrashRecords();
        // A word the read limit refused is taken back.
        settle();
        if (looks && store->trashedBundles() != before)
            std::erase_if(m_outsideChanges, [&](const auto& change) {
                return deletingLastPathComponent(change.first) == trashFolder();
            });
    }
    // The permanent-quarantine run over the matches the state holds now.
    void permanentRun() {
        if (store->isScanning())
            return;
        const std::vector<PermanentQuarantineMatch> matches =
            permanentQuarantineMatches(store->plugins(), store->permanentQuarantineRules());
        if (matches.empty())
            return;
        note(QStringLiteral("permanent-quarantine run of %1 match(es)").arg(matches.size()));
        store->cleanupRuns().runPermanentQuarantine(matches, *this);
    }
    // A write's temporary copy is left beside the state file by a kill; the next launch removes it
    // and nothing else.
    void killDuringWrite() {
        const QString folder = deletingLastPathComponent(statePath());
        const QString copy = folder + QStringLiteral("/.") + lastPathComponent(statePath()) +
                             QStringLiteral(".quorvane-write-") +
                             QStringLiteral("%1").arg(pick(900000) + 100000);
        QFile file(copy);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"schemaVersion\":");
        file.close();
        note(QStringLiteral("app killed during a write"));
        relaunch(true);
        if (QFile::exists(copy))
            m_problems.append(QStringLiteral("the launch left the temporary copy %1").arg(copy));
    }

    // The user settles a journal the launch left, as the window offers.
    void settleJournal() {
        note(QStringLiteral("settle the journal"));
        store->journals().settlePendingJournal();
        // The journal stays set until its settling is on disk.
        settle();
    }
    // The user settles the journal and goes on while its write is under way: changes made then are
    // queued behind it, and the writes may fail (a full disk).
    void settleWithChangesQueued() {
        note(QStringLiteral("settle the journal, with changes made while its write is under way"));
        m_nextWriteFails = chance(60);
        m_failingWrites = chance(60) ? 1 + pick(2) : 0;
        m_duringNextWrite = [this] {
            const std::vector<std::function<void()>> changes{[&] { protectProduct(); },
                                                             [&] { protectFormat(); },
                                                             [&] { protectBatch(); }, [&] { switchRule(); }};
            for (int count = 1 + pick(3); count > 0; --count)
                changes.at(std::size_t(pick(int(changes.size()))))();
        };
        store->journals().settlePendingJournal();
        settle();
        m_duringNextWrite = {};
        m_failingWrites = 0;
    }
    // The window closes. What could not be written before is written again; when that fails too the
    // user tries again (the disk may accept writes by then) or quits without saving. A close whose
    // write landed loses nothing: the next launch shows what the window showed.
    void closeWindow() {
        note(QStringLiteral("the window closes"));
        auto failure = store->saveUnsavedChanges();
        for (int attempt = 0; failure && !store->unsavedChanges().empty(); ++attempt) {
            if (attempt == 4 || chance(30)) {
                note(QStringLiteral("the user quits without saving"));
                relaunch(false);
                return;
            }
            if (m_diskFailing && chance(50)) {
                m_diskFailing = false;
                note(QStringLiteral("disk accepts writes again"));
            }
            note(QStringLiteral("the user tries again"));
            failure = store->saveUnsavedChanges();
        }
        // The next launch settles a journal or closes a run left open, in memory or on disk (a
        // journal cleared in memory whose write failed is resolved by the disk again); a write that
        // failed at the close took back its own change, which the launch may make again.
        const auto onDisk = readStateFile(statePath(), stateFileLimit);
        const auto open = [](const auto& runs) {
            return std::ranges::any_of(runs, [](const FormatCleanupRunRecord& run) {
                return run.status == FormatCleanupRunStatus::pending;
            });
        };
        const bool compare = !failure && !m_readOnly && !store->journals().hasPending() &&
                             !open(store->formatCleanupRuns()) && onDisk &&
                             !onDisk->pendingPrivilegedQuarantine && !onDisk->pendingPrivilegedRestore &&
                             !onDisk->pendingPrivilegedTrash && !onDisk->pendingPrivilegedTrashRestore &&
                             !open(onDisk->formatCleanupRuns.value_or(std::vector<FormatCleanupRunRecord>{}));
        const PluginList plugins = store->plugins();
        const std::vector<HistoryItem> history = store->history();
        const auto keys = store->protectedKeys();
        relaunch(false);
        if (!compare)
            return;
        if (!(store->plugins() == plugins))
            m_problems.append(QStringLiteral("the products the window showed at its close were not saved"));
        if (store->history() != history)
            m_problems.append(QStringLiteral("the History the window showed at its close was not saved"));
        if (store->protectedKeys() != keys)
            m_problems.append(
                QStringLiteral("the protections the window showed at its close were not saved"));
    }
    // A build that reads larger state files.
    void raiseLimit() {
        stateFileLimit += 1000 + pick(12000);
        note(QStringLiteral("the state file may grow to %1 bytes").arg(stateFileLimit));
    }
    // A journal the window offers to settle is settled, and once its write can land it is gone.
    // A held writer or a failing disk only delays it; the steps may still settle it meanwhile.
    void settleOffered() {
        if (m_writerHeld || m_diskFailing || !store->journals().canSettlePendingJournal())
            return;
        settleJournal();
        if (!m_writerHeld && !m_diskFailing && store->journals().hasPending())
            m_problems.append(QStringLiteral("settling the journal failed: %1")
                                  .arg(store->lastOperationError().value_or(QString())));
    }
    // The moves of the journal the store holds, if any.
    std::vector<std::pair<QString, QString>> pendingMoves() const {
        std::vector<std::pair<QString, QString>> moves;
        const auto add = [&](const auto& request) {
            if (request)
                for (const auto& item : request->items)
                    moves.emplace_back(item.sourcePath, item.destinationPath);
        };
        add(store->journals().pending<PrivilegedKind::quarantine>());
        add(store->journals().pending<PrivilegedKind::restore>());
        add(store->journals().pending<PrivilegedKind::trash>());
        add(store->journals().pending<PrivilegedKind::trashRecovery>());
        return moves;
    }
    // An item found at both of its places or at neither: no reading of the disk settles it.
    bool diskContradictsJournal() const {
        return std::ranges::any_of(pendingMoves(), [&](const auto& move) {
            return m_where.contains(move.first) == m_where.contains(move.second);
        });
    }
    void startScan() {
        if (store->isScanning())
            return;
        m_walked = false;
        note(QStringLiteral("scan starts"));
        store->startScan({QUrl::fromLocalFile(roots.prefix)}, this);
    }
    // The worker's next piece of work: the walk, whose result the store then hands back for its
    // merge to be worked out, or that merge, which goes back to the store.
    void scanWork() {
        if (!m_walked) {
            m_walkSequence = m_changeSequence;
            m_walkRead.clear();
            for (const auto& [path, bundle] : m_where)
                if (isPluginPlace(path))
                    m_walkRead[path] = {bundle.product, bundle.manufacturer};
            note(QStringLiteral("scan walks the disk"));
        } else {
            note(QStringLiteral("scan merge worked out"));
        }
        runFront(m_scanWork);
    }
    void advanceScan() {
        if (!store->isScanning() || m_scanWork.empty())
            return;
        if (!m_walked) {
            scanWork();
            return;
        }
        finishScan();
    }
    void finishScan() {
        // Not the date the scan began with: a write the read limit refused may have taken an earlier
        // scan back since.
        const std::optional<Timestamp> shownBefore = store->lastScanDate();
        while (store->isScanning() && !m_scanWork.empty()) {
            scanWork();
            settle();
        }
        // A cancelled scan changes nothing, and learns nothing; nor does one whose result the read limit
        // refused, which the store took back.
        if (store->isScanning() || store->lastScanDate() == shownBefore)
            return;
        // What the walk saw is now known; later changes are not. A kill before a state holding the
        // scan is on disk forgets it again. A bundle changed outside may now belong to a product
        // whose key is protected: the lock the window set on the old record no longer speaks for it.
        const double scanned = store->lastScanDate().value_or(Timestamp{}).sinceReferenceDate;
        // No walk looks into the Trash: what became of a Trash copy is learnt by verifying the records.
        std::erase_if(m_outsideChanges, [&](const auto& change) {
            if (change.second > m_walkSequence || deletingLastPathComponent(change.first) == trashFolder())
                return false;
            m_formatWord.remove(change.first);
            for (PendingFormat& pending : m_pendingFormats)
                if (pending.path == change.first)
                    pending.followed = false;
            SeenChange seen{change.first, change.second, scanned, {}, {}};
            if (const auto found = m_where.find(change.first); found != m_where.end()) {
                seen.knownProduct = std::exchange(found->second.knownProduct, found->second.product);
                seen.knownManufacturer =
                    std::exchange(found->second.knownManufacturer, found->second.manufacturer);
            } else if (const auto removed = m_removedUnseen.find(change.first);
                       removed != m_removedUnseen.end()) {
                seen.knownProduct = removed->second.knownProduct;
                seen.knownManufacturer = removed->second.knownManufacturer;
            }
            m_removedUnseen.erase(change.first);
            m_seenByScan.push_back(seen);
            return true;
        });
        // The walk read every bundle among the plug-ins, also one that came back from the quarantine
        // or the Trash taken for another; one put in its place since, or the next one put there
        // after it was removed, is taken for what it read.
        for (const auto& [path, read] : std::exchange(m_walkRead, {})) {
            Bundle* bundle = nullptr;
            if (const auto found = m_where.find(path); found != m_where.end())
                bundle = &found->second;
            else if (const auto removed = m_removedUnseen.find(path); removed != m_removedUnseen.end())
                bundle = &removed->second;
            if (bundle && (bundle->knownProduct != read.first || bundle->knownManufacturer != read.second)) {
                m_seenByScan.push_back({path, 0, scanned, bundle->knownProduct, bundle->knownManufacturer});
                bundle->knownProduct = read.first;
                bundle->knownManufacturer = read.second;
            }
        }
        // A scan protects every record of a product whose key is protected, whatever the window
        // said of one of its formats before (the walk may have found the bundle in such a product).
        for (const Plugin& plugin : store->plugins()) {
            if (!store->protectedKeys().contains(productProtectionKey(plugin)))
                continue;
            for (const PluginBundleRecord& record : plugin.bundleRecords()) {
                m_formatWord.remove(record.path);
                for (PendingFormat& pending : m_pendingFormats)
                    if (pending.path == record.path)
                        pending.followed = false;
            }
        }
    }
    void writerStep() {
        if (!m_writerHeld) {
            note(QStringLiteral("writer held"));
            m_writerHeld = true;
            return;
        }
        if (chance(25)) {
            note(QStringLiteral("writer flows again"));
            m_writerHeld = false;
            return;
        }
        if (m_writerWork.empty())
            return;
        const bool fail = enabled(FaultKind::writerFailure) && chance(50);
        note(QStringLiteral("one held write %1").arg(fail ? "fails" : "succeeds"));
        m_nextWriteFails = fail;
        runFront(m_writerWork);
    }

    // Outside changes.

    void outsideChange(const QString& path) {
        m_outsideChanges[path] = ++m_changeSequence;
        m_everChanged.insert(path);
        m_formatWord.remove(path);
    }
    void reinstall() {
        // At a path a record names: an active bundle's, or a quarantined or trashed one's original.
        QStringList paths;
        for (const Plugin& plugin : store->plugins())
            for (const PluginBundleRecord& record : plugin.bundleRecords())
                paths.append(record.originalPath.value_or(record.path));
        for (const TrashedBundleRecord& record : store->trashedBundles())
            paths.append(record.originalPath);
        paths.append(bundlePathFor(pick(12)));
        const QString path = paths.at(pick(int(paths.size())));
        const int variant = pick(16);
        note(QStringLiteral("outside: reinstall at %1 as variant %2").arg(path).arg(variant));
        install(path, variant);
        outsideChange(path);
    }
    void removeBundle() {
        QStringList active;
        for (const QString& root : policy.approvedSystemPluginRoots())
            for (const QString& entry : QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
                active.append(root + u'/' + entry);
        if (active.isEmpty())
            return;
        const QString path = active.at(pick(int(active.size())));
        note(QStringLiteral("outside: remove %1").arg(path));
        removeTracked(path);
        outsideChange(path);
    }
    // The same name composed and decomposed: two folders on this disk, one name to a person.
    void unicodeTwin() {
        const QString name = names().at(pick(int(names().size()))) + QStringLiteral("\u00e9.vst3");
        const QString composed = vst3(name.normalized(QString::NormalizationForm_C));
        const QString decomposed = vst3(name.normalized(QString::NormalizationForm_D));
        note(QStringLiteral("outside: %1 in both Unicode forms").arg(composed));
        install(composed, pick(8));
        install(decomposed, 8 + pick(8));
        outsideChange(composed);
        outsideChange(decomposed);
    }
    void trashByHand() {
        QStringList copies;
        for (const auto& [path, bundle] : m_where)
            if (deletingLastPathComponent(path) == trashFolder())
                copies.append(path);
        if (copies.isEmpty())
            return;
        const QString path = copies.at(pick(int(copies.size())));
        const QString original = m_where.at(path).home;
        if (chance(50) && !onDisk(original)) {
            note(QStringLiteral("outside: put %1 back at %2").arg(path, original));
            EXPECT_TRUE(moveTracked(path, original));
            outsideChange(original);
            backFromTheTrash(original);
        } else {
            note(QStringLiteral("outside: delete %1 from the Trash").arg(path));
            removeTracked(path);
        }
        outsideChange(path);
    }
    // While the app is closed, a person deletes from the state file the record of a bundle that the
    // pending journal moved. Settling finds the bundle without a record and records what the disk
    // shows: the bundle's own product, wherever the store had taken it for another.
    void editRecords() {
        auto state = readStateFile(statePath());
        if (!state)
            return;
        // The moved items, with the record each names: a journal the helper cut short is undone first.
        struct Moved {
            QString destination;
            std::function<bool(const PluginBundleRecord&)> names;
        };
        std::vector<Moved> moved;
        const auto cutShort = [&](const auto& journal) {
            const auto job = m_jobs.find(journal->transactionID);
            return job != m_jobs.end() && job->second.cutShort;
        };
        if (const auto& journal = state->pendingPrivilegedQuarantine; journal && !cutShort(journal))
            for (const auto& item : journal->items)
                if (m_where.contains(item.destinationPath))
                    moved.push_back({item.destinationPath, [item](const PluginBundleRecord& record) {
                                         return (record.isActive() && record.path == item.sourcePath) ||
                                                record.quarantinePath == item.destinationPath;
                                     }});
        if (const auto& journal = state->pendingPrivilegedRestore; journal && !cutShort(journal))
            for (const auto& item : journal->items)
                if (!m_where.contains(item.sourcePath) && m_where.contains(item.destinationPath))
                    moved.push_back({item.destinationPath, [item](const PluginBundleRecord& record) {
                                         return record.quarantinePath == item.sourcePath ||
                                                (record.isActive() && record.path == item.destinationPath);
                                     }});
        if (moved.empty() || !chance(75))
            return;
        const Moved& chosen = moved.at(std::size_t(pick(int(moved.size()))));
        int dropped = 0;
        std::vector<Plugin> plugins = state->plugins.toVector();
        for (Plugin& plugin : plugins) {
            std::vector<PluginBundleRecord> kept = plugin.bundleRecords();
            if (const auto count = std::erase_if(kept, chosen.names); count > 0) {
                dropped += int(count);
                plugin.bundles = std::move(kept);
            }
        }
        if (dropped == 0)
            return;
        std::erase_if(plugins,
                      [](const Plugin& plugin) { return plugin.bundles && plugin.bundles->empty(); });
        state->plugins = PluginList(std::move(plugins));
        EXPECT_TRUE(writeStateFile(*state, statePath()).has_value());
        note(QStringLiteral("outside: the record of %1 deleted from the state file").arg(chosen.destination));
        Bundle& bundle = m_where.at(chosen.destination);
        bundle.knownProduct = bundle.product;
        bundle.knownManufacturer = bundle.manufacturer;
        // Its history is a found bundle's, and no lock the window set speaks for the new record.
        m_everChanged.insert(chosen.destination);
        forgetFormatWords();
    }
    void caseTwin() {
        const QString path = bundlePathFor(pick(12));
        const QString twin = deletingLastPathComponent(path) + u'/' + lastPathComponent(path).toLower();
        note(QStringLiteral("outside: %1 and %2").arg(path, twin));
        install(path, pick(8));
        install(twin, 8 + pick(8));
        outsideChange(path);
        outsideChange(twin);
    }

    // The window's word on rules: what it said was saved must be what the store holds.
    // A product's protection changes every one of its formats: what the window said of them no
    // longer holds, and the answers still to come for them are only counted.
    void forgetFormatWords() {
        m_formatWord.clear();
        for (PendingFormat& pending : m_pendingFormats)
            pending.followed = false;
    }
    // The answers can no longer be told apart: none is followed until every write has landed.
    void loseTrackOfFormats() {
        for (const PendingFormat& pending : std::exchange(m_pendingFormats, {}))
            m_formatWord.remove(pending.path);
        m_formatsUntracked = true;
    }
    void noticeSeen(const QString& title) {
        note(QStringLiteral("notice \u201c%1\u201d").arg(title));
        ++m_noticesSeen;
        m_lastNotice = title;
        formatAnswerSeen(title);
        const bool saved = title == StoreTexts::Notice::permanentQuarantineEnabledTitle ||
                           title == StoreTexts::Notice::permanentQuarantineRemovedTitle;
        if ((!saved && title != StoreTexts::Notice::ruleChangeNotSavedTitle) || m_pendingRules.empty())
            return;
        const auto [manufacturer, enable] = m_pendingRules.front();
        m_pendingRules.pop_front();
        if (saved)
            m_ruleWord[manufacturer] = enable;
    }
    // Each format lock gets one answer once its write lands, in the order of the writes. One that
    // was not saved reads like a product's, which may be pending too.
    void formatAnswerSeen(const QString& title) {
        const bool notSaved = title == StoreTexts::Notice::protectionChangeNotSavedTitle;
        const bool answer = title.endsWith(QLatin1String(" Format Protected")) ||
                            (title.endsWith(QLatin1String(" Protection Removed")) &&
                             title != StoreTexts::Notice::protectionRemovedTitle);
        if (m_formatsUntracked || (!answer && !notSaved))
            return;
        if (m_pendingFormats.empty() || (notSaved && m_productOutcomeUnknown)) {
            if (answer || !m_pendingFormats.empty())
                loseTrackOfFormats();
            return;
        }
        const PendingFormat front = m_pendingFormats.front();
        m_pendingFormats.pop_front();
        if (notSaved || !front.followed)
            return;
        if (title == (front.protect ? StoreTexts::Notice::formatProtectedTitle(front.format)
                                    : StoreTexts::Notice::formatProtectionRemovedTitle(front.format)))
            m_formatWord[front.path] = front.protect;
        else
            loseTrackOfFormats();
    }

    // Invariants.

    // Places the store cannot know yet: changed outside since the last walk, or moved by a
    // transaction still open: in the helper's hands, cut short until the helper next starts, or
    // under its own journal (the helper's moves the store has still to read or settle).
    QSet<QString> unsettledPlaces(const QSet<QString>& pendingTransactions) const {
        QSet<QString> places;
        for (const auto& [path, sequence] : m_outsideChanges)
            places << path;
        for (const QString& id : m_queue)
            for (const auto& [from, to] : m_jobs.at(id).moves)
                places << from << to;
        for (const auto& [id, job] : m_jobs)
            if (job.cutShort || pendingTransactions.contains(id))
                for (const auto& [from, to] : job.moves)
                    places << from << to;
        return places;
    }
    // What a record says of the bundle at its place, against what the simulation put there.
    void checkRecord(QStringList& problems, const QString& what, const QString& place, const QString& product,
                     const QString& manufacturer, const QString& format,
                     const std::optional<QString>& original) const {
        const auto found = m_where.find(place);
        if (found == m_where.end()) {
            problems.append(QStringLiteral("%1 names %2, where no bundle is").arg(what, place));
            return;
        }
        const Bundle& bundle = found->second;
        if (bundle.knownProduct != product || bundle.knownManufacturer != manufacturer ||
            bundle.format != format)
            problems.append(QStringLiteral("%1 reads %2 (%3, %4) at %5, where %6 (%7, %8) is")
                                .arg(what, product, manufacturer, format, place, bundle.knownProduct,
                                     bundle.knownManufacturer, bundle.format));
        if (original && *original != bundle.home)
            problems.append(
                QStringLiteral("%1 at %2 came from %3, not %4").arg(what, place, bundle.home, *original));
    }

    // A file of the user's own in the data folder, which nothing may remove.
    QString ownFile() const { return statePath() + QStringLiteral(".backup"); }

    std::optional<QString> check() {
        QStringList problems = std::exchange(m_problems, {});
        if (!QFile::exists(ownFile()))
            problems.append(QStringLiteral("%1 is gone").arg(ownFile()));
        // A read-only data folder is never written.
        if (m_readOnly && readStateBytes() != m_stateAtLaunch)
            problems.append(QStringLiteral("the state file changed in a read-only data folder"));
        // The simulation's own map of the disk must be the disk.
        const QStringList onDiskNow = diskBundles();
        const QSet<QString> disk(onDiskNow.begin(), onDiskNow.end());
        for (const QString& path : onDiskNow)
            if (!m_where.contains(path))
                problems.append(QStringLiteral("the simulation lost track of %1").arg(path));
        for (const auto& [path, bundle] : m_where)
            if (!disk.contains(path))
                problems.append(
                    QStringLiteral("the simulation thinks %1 is at %2").arg(bundle.product, path));
        QSet<QString> pendingTransactions;
        const auto journal = [&](const auto& request) {
            if (request)
                pendingTransactions.insert(request->transactionID);
        };
        journal(store->journals().pending<PrivilegedKind::quarantine>());
        journal(store->journals().pending<PrivilegedKind::restore>());
        journal(store->journals().pending<PrivilegedKind::trash>());
        journal(store->journals().pending<PrivilegedKind::trashRecovery>());
        const QSet<QString> unsettled = unsettledPlaces(pendingTransactions);

        // Every record names the bundle the simulation put at its place.
        QHash<QString, int> known;
        for (const Plugin& plugin : store->plugins())
            for (const PluginBundleRecord& record : plugin.bundleRecords()) {
                const QString place =
                    record.isQuarantined() ? record.quarantinePath.value_or(QString()) : record.path;
                ++known[place];
                if (unsettled.contains(place) ||
                    (record.isQuarantined() && unsettled.contains(record.originalPath.value_or(QString()))))
                    continue;
                checkRecord(problems,
                            QStringLiteral("the %1 record of %2")
                                .arg(record.isQuarantined() ? "quarantined" : "active", plugin.name),
                            place, plugin.name, plugin.manufacturer, record.format,
                            record.isQuarantined() ? record.originalPath : std::nullopt);
            }
        // A Trash record names its Trash copy until it is recovered, found back or found missing, or a
        // later move to the Trash takes its name (the records are kept in the order they were made).
        QSet<QString> trashNamesTaken;
        const auto& trashed = store->trashedBundles();
        for (auto it = trashed.rbegin(); it != trashed.rend(); ++it) {
            const TrashedBundleRecord& record = *it;
            const bool nameTaken = trashNamesTaken.contains(record.trashPath);
            trashNamesTaken.insert(record.trashPath);
            if (nameTaken || record.reconciledDate || record.missingDetectedDate)
                continue;
            ++known[record.trashPath];
            if (!unsettled.contains(record.trashPath) && !unsettled.contains(record.originalPath))
                checkRecord(problems, QStringLiteral("the Trash record of %1").arg(record.pluginName),
                            record.trashPath, record.pluginName, record.manufacturer, record.format,
                            record.originalPath);
        }
        // A scan shows a product's quarantined copy in place of the same product's bundle at the
        // copy's original place.
        const auto productAt = [](const QString& place, const Bundle& bundle) {
            return place + u'|' + (bundle.knownManufacturer + u'|' + bundle.knownProduct).toLower();
        };
        QSet<QString> hidden;
        for (const auto& [path, bundle] : m_where)
            if (path.startsWith(policy.quarantineRoot() + u'/'))
                hidden.insert(productAt(bundle.home, bundle));
        for (const auto& [path, bundle] : m_where) {
            const int count = known.value(path);
            if (count == 0 && hidden.contains(productAt(path, bundle)))
                continue;
            if (count > 1)
                problems.append(QStringLiteral("%1 is known %2 times").arg(path).arg(count));
            else if (count == 0 && !unsettled.contains(path))
                problems.append(
                    QStringLiteral("%1 (%2) is on disk but unknown to the state").arg(path, bundle.product));
        }

        // A product whose protection key is protected shows its lock.
        for (const Plugin& plugin : store->plugins())
            if (!plugin.isProtected && store->protectedKeys().contains(productProtectionKey(plugin)))
                problems.append(QStringLiteral("%1 (%2) is unprotected, though its key is protected")
                                    .arg(plugin.name, plugin.manufacturer));

        QHash<QString, int> lines;
        QHash<QString, QStringList> named;
        // Lines of moves only: settling a journal also names, under its id, a bundle found nowhere.
        for (const HistoryItem& item : store->history())
            if (item.transactionID && isProductTransaction(item.kind)) {
                ++lines[*item.transactionID];
                named[*item.transactionID].append(item.plugin + u' ' + item.format.value_or(QString()));
            }
        for (const auto& [id, job] : m_jobs) {
            const bool settled =
                !pendingTransactions.contains(id) && !unsettled.contains(job.moves.front().first);
            const int moved = job.movedCount();
            // A bundle changed outside after its move can no longer show it: settling then records
            // it as gone.
            const bool touched = std::ranges::any_of(job.moves, [&](const auto& move) {
                return m_everChanged.contains(move.first) || m_everChanged.contains(move.second);
            });
            if (!touched && (lines.value(id) > moved || (settled && lines.value(id) != moved)))
                problems.append(
                    QStringLiteral("history holds %1 line(s) of %2 (%3), which moved %4 bundle(s)")
                        .arg(lines.value(id))
                        .arg(id, named.value(id).join(QStringLiteral(", ")))
                        .arg(moved));
        }

        // A launch resolves every journal, or the window settles it, unless the disk contradicts it.
        if (m_afterLaunch && !m_readOnly && !pendingTransactions.isEmpty() && !diskContradictsJournal())
            problems.append(QStringLiteral("a relaunch left a journal pending: %1 (%2)")
                                .arg(QStringList(pendingTransactions.values()).join(u','),
                                     store->lastOperationError().value_or(QString())));
        QSet<QString> awaited;
        for (const PendingFormat& pending : m_pendingFormats)
            awaited.insert(pending.path);
        for (const Plugin& plugin : store->plugins())
            for (const PluginBundleRecord& record : plugin.bundleRecords())
                if (record.isActive() && !awaited.contains(record.path) &&
                    m_formatWord.contains(record.path) &&
                    m_formatWord.value(record.path) != record.isProtected && !m_writerHeld)
                    problems.append(QStringLiteral("the %1 lock of %2 is %3, the window said %4")
                                        .arg(record.format, record.path)
                                        .arg(record.isProtected)
                                        .arg(m_formatWord.value(record.path)));
        if (m_pendingRules.empty())
            for (auto it = m_ruleWord.cbegin(); it != m_ruleWord.cend(); ++it)
                if (!m_writerHeld && store->isPermanentQuarantineEnabled(it.key()) != it.value())
                    problems.append(QStringLiteral("permanent quarantine of %1 is %2, the window said %3")
                                        .arg(it.key())
                                        .arg(store->isPermanentQuarantineEnabled(it.key()))
                                        .arg(it.value()));
        if (problems.isEmpty())
            return std::nullopt;
        QStringList state;
        for (const Plugin& plugin : store->plugins())
            for (const PluginBundleRecord& record : plugin.bundleRecords())
                state.append(QStringLiteral("%1 (%2): %3%4")
                                 .arg(plugin.name, plugin.manufacturer, record.path,
                                      record.quarantinePath.value_or(QString()).prepend(
                                          record.isQuarantined() ? u" in " : u"")));
        for (const TrashedBundleRecord& record : store->trashedBundles())
            state.append(QStringLiteral("in Trash: %1%2")
                             .arg(record.trashPath,
                                  record.reconciledDate ? QStringLiteral(" (reconciled)") : QString()));
        for (std::size_t index = 0; index < std::min<std::size_t>(store->history().size(), 6); ++index)
            state.append(QStringLiteral("history: %1 %2")
                             .arg(store->history()[index].plugin, store->history()[index].detail));
        state.append(QStringLiteral("last error: %1").arg(store->lastOperationError().value_or(QString())));
        QStringList kinds;
        for (const FaultKind kind : m_options.kinds)
            kinds.append(faultKindName(kind));
        return QStringLiteral("seed %1, step %2 (replay: QUORVANE_SIM_SEED=%1 QUORVANE_SIM_STEPS=%3 "
                              "QUORVANE_SIM_KINDS=%4):\n  %5\nsteps:\n  %6\nstate:\n  %7")
            .arg(m_options.seed)
            .arg(m_step)
            .arg(m_options.steps)
            .arg(kinds.join(u','))
            .arg(problems.join(QStringLiteral("\n  ")), m_log.join(QStringLiteral("\n  ")),
                 state.join(QStringLiteral("\n  ")));
    }

    SimulationOptions m_options;
    std::mt19937_64 m_random;
    std::mt19937_64 m_identifiers;
    QSet<int> m_enabled;
    QStringList m_log;
    int m_step = 0;
    bool m_afterLaunch = false;
    bool m_readOnly = false;
    QByteArray m_stateAtLaunch;

    EventCounter m_events;
    std::deque<std::function<void()>> m_scanWork;
    bool m_walked = false;
    std::deque<std::function<void()>> m_writerWork;
    bool m_writerHeld = false;
    // Whether the next write fails, when a step says so; else it fails while the disk does.
    std::optional<bool> m_nextWriteFails;
    bool m_diskFailing = false;
    // How many writes fail from the next one on, whatever the disk does; and what the user does while
    // the next write is under way.
    int m_failingWrites = 0;
    std::function<void()> m_duringNextWrite;
    // The date of the scan the store showed after the last step.
    double m_learnedScan = 0;

    std::map<QString, HelperJob> m_jobs;
    std::deque<QString> m_queue;

    // Paths changed outside, with the sequence number of the change; a scan whose walk began after
    // it makes it known.
    std::map<QString, int> m_outsideChanges;
    // Where each bundle is, from the helper's moves and the changes made outside alone.
    std::map<QString, Bundle> m_where;
    // The last identity given to a bundle written.
    int m_identities = 0;
    // Bundles removed outside where no walk has looked since: one put there next is taken for them.
    std::map<QString, Bundle> m_removedUnseen;
    // The product and manufacturer of each bundle among the plug-ins as the running scan's walk read them.
    std::map<QString, std::pair<QString, QString>> m_walkRead;
    // Found between checks, reported by the next.
    QStringList m_problems;
    // Outside changes a finished scan saw, with that scan's date, and the date of the newest scan
    // a successful write holds.
    struct SeenChange {
        QString path;
        int sequence = 0;
        double scanDate = 0;
        // What the store knew of the bundle at the path before.
        QString knownProduct;
        QString knownManufacturer;
    };
    std::vector<SeenChange> m_seenByScan;
    // Every path ever changed outside.
    QSet<QString> m_everChanged;
    double m_savedScan = 0;
    int m_changeSequence = 0;
    int m_walkSequence = 0;

    QHash<QString, bool> m_ruleWord;
    struct PendingFormat {
        QString format;
        QString path;
        bool protect = false;
        bool followed = true;
    };
    std::deque<PendingFormat> m_pendingFormats;
    bool m_productOutcomeUnknown = false;
    bool m_formatsUntracked = false;
    QHash<QString, bool> m_formatWord;
    std::deque<std::pair<QString, bool>> m_pendingRules;
    // The notices read so far, and the title of the last.
    int m_noticesSeen = 0;
    QString m_lastNotice;
};

} // namespace

QString faultKindName(FaultKind kind) {
    for (const auto& [value, name] : kindNames())
        if (value == kind)
            return name;
    return {};
}

std::expected<std::vector<FaultKind>, QString> parseFaultKinds(const QString& text) {
    std::vector<FaultKind> kinds;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (name == QLatin1String("all")) {
            for (const auto& [kind, kindName] : kindNames())
                kinds.push_back(kind);
            continue;
        }
        const auto found =
            std::ranges::find_if(kindNames(), [&](const auto& entry) { return entry.second == name; });
        if (found == kindNames().end())
            return std::unexpected(QStringLiteral("Unknown fault kind \u201c%1\u201d.").arg(name));
        kinds.push_back(found->first);
    }
    return kinds;
}

SimulationOutcome runSimulation(const SimulationOptions& options) {
    Simulation simulation(options);
    std::optional<QString> failure = simulation.run();
    return {std::move(failure), simulation.log()};
}

} // namespace quorvane::testing
