// The format cleanup screen's preview list over 20,000 candidates, against a plain QTableView over
// a minimal table model of the same candidates, measured in the same run: a new preview shown and
// painted (both sides plan it, with the on-disk check), and a selection change repainted. The two
// take turns; prints the median of each and the ratio to the baseline, with the target of at most
// 2×.

#include "HelperClient/PluginManagementService.h"
#include "PairedTiming.h"
#include "Persistence/StateFile.h"
#include "Persistence/StateFileLocations.h"
#include "Planning/FileSystemProbe.h"
#include "Planning/FormatCleanupPlanner.h"
#include "Platform/ServiceRegistry.h"
#include "Store/PluginInventoryStore.h"
#include "Store/StoreEnvironment.h"
#include "Support/Uuid.h"
#include "Views/Screens/FormatCleanup/FormatCleanupRunController.h"
#include "Views/Screens/FormatCleanup/FormatCleanupView.h"
#include "Views/Screens/Shared/ScreenServices.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace quorvane;

namespace {

// Each product becomes one "Retire VST2" candidate, so the plan must hold exactly this many; the
// check after the preview timing requires it.
constexpr int candidateCount = 20000;
// The number of runs per side for each measurement, handed to medianPair.
constexpr int repetitions = 11;
// The bound on the screen-to-baseline ratio, handed to report for both rows.
constexpr double targetRatio = 2.0;

// A registry with nothing registered: the service never connects.
class NoRegistry final : public ServiceRegistry {
public:
    // Reporting notRegistered means the service has no helper to reach, so no helper traffic runs
    // during the timings.
    ServiceRegistrationStatus status() override { return ServiceRegistrationStatus::notRegistered; }
    // Completes at once with a default-constructed result, without registering anything.
    void registerService(Completion done) override { done({}); }
    void unregisterService(Completion done) override { done({}); }
    HelperEndpoint endpoint() const override { return {}; }
};

// Products with an AU and a VST2 bundle each; the VST2 folders exist, so every one is a candidate
// of "Retire VST2".
std::vector<Plugin> products(const SystemRoots& roots) {
    // Both bundle paths resolve under the temporary root through roots.path, so nothing outside
    // the run's folder is touched.
    std::vector<Plugin> plugins;
    const QString components = roots.path(QStringLiteral("/Library/Audio/Plug-Ins/Components"));
    const QString vst = roots.path(QStringLiteral("/Library/Audio/Plug-Ins/VST"));
    for (int index = 0; index < candidateCount; ++index) {
        // The index is zero-padded to six digits: index 42 gives "Plugin 000042", so name order
        // follows index order.
        const QString name = QStringLiteral("Plugin %1").arg(index, 6, 10, QLatin1Char('0'));
        Plugin plugin;
        plugin.id = makeUuid();
        plugin.name = name;
        // index % 300 spreads the products over 300 makers: product 300 shares "Maker 0" with
        // product 0.
        plugin.manufacturer = QStringLiteral("Maker %1").arg(index % 300);
        plugin.version = QStringLiteral("1.0");
        plugin.formats = {QStringLiteral("AU"), QStringLiteral("VST2")};
        plugin.size = QStringLiteral("2 MB");
        // The product's own path is the AU bundle's path, which is never created on disk; only the
        // VST2 folder below is.
        plugin.path = components + u'/' + name + QStringLiteral(".component");
        PluginBundleRecord au{
            QStringLiteral("AU"), {}, QStringLiteral("1 MB"), plugin.path, {}, {}, {}, {}, false};
        PluginBundleRecord vst2{QStringLiteral("VST2"),
                                {},
                                QStringLiteral("1 MB"),
                                vst + u'/' + name + QStringLiteral(".vst"),
                                {},
                                {},
                                {},
                                {},
                                false};
        // Creates the VST2 bundle folder and its parents, so the plan's on-disk check finds every
        // VST2 bundle present; mkpath's result is not checked.
        QDir().mkpath(vst2.path);
        plugin.bundles = std::vector<PluginBundleRecord>{au, vst2};
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

// The baseline: the candidates as they are, four text columns.
class PlainCandidateModel : public QAbstractTableModel {
public:
    // The reset makes the table drop its rows and query the new ones, as the screen does on a new
    // preview.
    void reload(std::vector<FormatCleanupCandidate> candidates) {
        beginResetModel();
        m_candidates = std::move(candidates);
        endResetModel();
    }
    // The baseline's counterpart of a selection change: every cell of all four columns is reported
    // changed, so the view repaints what it shows. An empty model emits nothing, since index(-1,
    // …) would be invalid.
    void touchAll() {
        if (!m_candidates.empty())
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 3));
    }
    // Only the invisible root has rows, which keeps the model a flat table.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_candidates.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        // Only the display role carries text; any other role yields an empty QVariant.
        if (role != Qt::DisplayRole)
            return {};
        const FormatCleanupCandidate& candidate = m_candidates[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case 0:
            return candidate.pluginName;
        case 1:
            return candidate.format;
        case 2:
            return candidate.path;
        default:
            // Column 3 shows the size in bytes, and a candidate without a known size shows "0".
            return QString::number(candidate.sizeInBytes.value_or(0));
        }
    }

private:
    std::vector<FormatCleanupCandidate> m_candidates;
};

} // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform unless one is set in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The temporary folder holds the system root, support and home folders and is removed when
    // main returns.
    QTemporaryDir folder;
    const SystemRoots roots = SystemRoots::underPrefix(folder.filePath(QStringLiteral("root")));
    PersistedInventory state;
    state.schemaVersion = currentInventorySchemaVersion;
    state.plugins = products(roots);
    const QString support = folder.filePath(QStringLiteral("support"));
    const QString home = folder.filePath(QStringLiteral("home"));
    // The state file is written before the store below is created from the same support folder.
    if (!QDir().mkpath(support + QStringLiteral("/Quorvane")) || !QDir().mkpath(home) ||
        !writeStateFile(state, inventoryStateFileURL(support))) {
        std::fprintf(stderr, "could not write the state file\n");
        return 1;
    }
    PluginInventoryStore store(StoreEnvironment::isolated(support, roots, home));
    // The service gets the unregistered registry, an empty second argument, and an install layout
    // in the temporary folder.
    PluginManagementService service(std::make_unique<NoRegistry>(), {}, InstallLayout{folder.path()});
    FormatCleanupRunController run(store, store.journals(), store.cleanupRuns(), service);

    FormatCleanupView view(service, store, store.journals(), store.cleanupRuns(), run,
                           ScreenServices::production());
    // Both windows get the same size, so they paint a comparable area.
    view.resize(1185, 900);
    view.show();
    // The preset is chosen before timing, so each buildCleanupPreview plans "Retire VST2" again.
    view.viewModel().setPreset(FormatCleanupPresetKind::retireVST2);
    QTableView table;
    PlainCandidateModel model;
    table.setModel(&model);
    table.resize(1185, 900);
    table.show();
    // Lets both windows finish showing before anything is timed.
    QApplication::processEvents();

    // The path policy and the file system probe are built once, outside the timed runs, and reused
    // by every baseline plan.
    const PathPolicy policy(roots);
    const SystemFileSystemProbe probe(home);
    const auto [preview, baselinePreview] = medianPair(
        [&] {
            view.viewModel().buildCleanupPreview();
            settleAndPaint(view);
        },
        [&] {
            // The baseline plans the same preset from the store's products and inventory revision,
            // then hands only the candidates to the plain model.
            model.reload(makeFormatCleanupPlan(FormatCleanupPresetKind::retireVST2, {}, store.plugins(),
                                               store.inventoryRevision(), std::nullopt, false, probe, true,
                                               policy)
                             .candidates);
            settleAndPaint(table);
        },
        repetitions);
    // After timing, the screen's plan must hold one candidate per product; otherwise the timings
    // covered another workload and the run fails with exit code 1.
    if (view.viewModel().plan()->candidates.size() != std::size_t(candidateCount)) {
        std::fprintf(stderr, "the preview holds %zu candidates\n",
                     view.viewModel().plan()->candidates.size());
        return 1;
    }

    // Alternates the screen's selection between cleared and the safe defaults, so every run
    // changes it rather than repeating one state.
    bool clear = true;
    const auto [selection, baselineSelection] = medianPair(
        [&] {
            if (clear)
                view.viewModel().clearSelection();
            else
                view.viewModel().selectSafeDefaults();
            clear = !clear;
            settleAndPaint(view);
        },
        [&] {
            model.touchAll();
            settleAndPaint(table);
        },
        repetitions);

    // The header row; its column widths match the rows that report prints below it.
    std::printf("%-34s %13s %13s %9s\n", "cleanup preview, 20,000 candidates", "screen", "QTableView",
                "ratio");
    report("preview and first paint", preview, baselinePreview, targetRatio);
    report("selection change", selection, baselineSelection, targetRatio);
    return 0;
}
