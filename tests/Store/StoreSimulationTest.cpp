#include "StoreSimulation.h"

#include <QProcessEnvironment>

// Random walks through the store, checked against the disk after every step. The environment
// chooses the walks: QUORVANE_SIM_SEED (one seed, to replay a failure), QUORVANE_SIM_SEEDS (how
// many seeds), QUORVANE_SIM_FIRST_SEED (the first of them, 1 by default, so that a long search can
// be split over processes), QUORVANE_SIM_STEPS and QUORVANE_SIM_KINDS (the fault kinds,
// comma-separated, or "all"). scripts/simulate.sh runs a long search.

namespace quorvane::testing {
namespace {

// Every fault kind, as a long search runs them.
const QString defaultKinds = QStringLiteral("all");

qulonglong setting(const char* name, qulonglong fallback) {
    bool ok = false;
    const qulonglong value =
        QProcessEnvironment::systemEnvironment().value(QLatin1String(name)).toULongLong(&ok);
    return ok ? value : fallback;
}

std::vector<FaultKind> kindsSetting() {
    const auto kinds = parseFaultKinds(
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("QUORVANE_SIM_KINDS"), defaultKinds));
    EXPECT_TRUE(kinds.has_value()) << kinds.error().toStdString();
    return kinds.value_or(std::vector<FaultKind>{});
}

TEST(StoreSimulation, RandomWalksKeepTheStateTrueToTheDisk) {
    const std::vector<FaultKind> kinds = kindsSetting();
    ASSERT_FALSE(kinds.empty());
    std::vector<std::uint64_t> seeds;
    if (QProcessEnvironment::systemEnvironment().contains(QStringLiteral("QUORVANE_SIM_SEED"))) {
        seeds.push_back(setting("QUORVANE_SIM_SEED", 1));
    } else {
        const std::uint64_t first = setting("QUORVANE_SIM_FIRST_SEED", 1);
        for (std::uint64_t seed = first; seed < first + setting("QUORVANE_SIM_SEEDS", 30); ++seed)
            seeds.push_back(seed);
    }
    // A failing seed does not end the search: each one found is reported, with its replay.
    for (const std::uint64_t seed : seeds) {
        const SimulationOptions options{seed, int(setting("QUORVANE_SIM_STEPS", 150)), kinds};
        const SimulationOutcome outcome = runSimulation(options);
        EXPECT_FALSE(outcome.failure.has_value()) << outcome.failure->toStdString();
    }
}

// Nothing but the seed decides the road: not the writer, the scan's worker or the event queue.
TEST(StoreSimulation, TheSameSeedTakesTheSameRoad) {
    const SimulationOptions options{7, 120, kindsSetting()};
    const SimulationOutcome first = runSimulation(options);
    const SimulationOutcome second = runSimulation(options);
    EXPECT_GT(first.steps.size(), 120);
    EXPECT_EQ(first.steps, second.steps);
    EXPECT_EQ(first.failure, second.failure);
}

TEST(StoreSimulation, FaultKindsAreReadByName) {
    EXPECT_EQ(parseFaultKinds(QStringLiteral("appKill, removal")),
              (std::vector<FaultKind>{FaultKind::appKill, FaultKind::removal}));
    EXPECT_FALSE(parseFaultKinds(QStringLiteral("appKill,sunspots")).has_value());
}

} // namespace
} // namespace quorvane::testing
