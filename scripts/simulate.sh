#!/usr/bin/env bash
# Runs a long search of the store simulation, split over processes: each job walks its own run of
# seeds. Prints the first failing seed of each job that found one, with the command that replays it,
# and exits non-zero when any did.
#
# Usage: scripts/simulate.sh [build-dir]   (default: build-test, which holds tests/Store/store_tests)
# Settings (environment): SEEDS (10000), STEPS (400), KINDS (all, or comma-separated kinds),
# FIRST_SEED (1), JOBS (nproc).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-test}"
binary="$build/tests/Store/store_tests"
seeds="${SEEDS:-10000}"
steps="${STEPS:-400}"
kinds="${KINDS:-all}"
first="${FIRST_SEED:-1}"
jobs="${JOBS:-$(nproc)}"

if [ ! -x "$binary" ]; then
  echo "simulate.sh: $binary not found; build the tests first (scripts/setup.sh $build)" >&2
  exit 2
fi
for value in "$seeds" "$steps" "$first" "$jobs"; do
  if ! [[ "$value" =~ ^[1-9][0-9]*$ ]]; then
    echo "simulate.sh: SEEDS, STEPS, FIRST_SEED and JOBS take whole numbers above 0, not \"$value\"" >&2
    exit 2
  fi
done
if [ "$jobs" -gt "$seeds" ]; then jobs="$seeds"; fi

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
start=$SECONDS
pids=()
share=$(((seeds + jobs - 1) / jobs))
for ((job = 0; job < jobs; job++)); do
  from=$((first + job * share))
  count=$((seeds - job * share))
  if [ "$count" -gt "$share" ]; then count=$share; fi
  if [ "$count" -le 0 ]; then break; fi
  QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 QUORVANE_SIM_FIRST_SEED="$from" QUORVANE_SIM_SEEDS="$count" \
    QUORVANE_SIM_STEPS="$steps" QUORVANE_SIM_KINDS="$kinds" \
    "$binary" --gtest_filter='StoreSimulation.RandomWalksKeepTheStateTrueToTheDisk' \
    >"$logs/$job.log" 2>&1 &
  pids+=("$!")
done

failed=0
for job in "${!pids[@]}"; do
  if ! wait "${pids[$job]}"; then
    failed=1
    # The failure's first line names the seed and how to replay it.
    grep -m1 -A3 '^seed [0-9]*, step' "$logs/$job.log" || tail -n 20 "$logs/$job.log"
    echo
  fi
done
echo "$seeds seeds from $first, $steps steps, kinds $kinds, $jobs jobs: $((SECONDS - start)) s"
if [ "$failed" -ne 0 ]; then
  echo "Replay one with: QUORVANE_SIM_SEED=<seed> QUORVANE_SIM_STEPS=$steps QUORVANE_SIM_KINDS=$kinds \\"
  echo "    $binary --gtest_filter='StoreSimulation.RandomWalksKeepTheStateTrueToTheDisk'"
  exit 1
fi
echo "no failure"
