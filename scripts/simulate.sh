#!/usr/bin/env bash
# Runs a long search of the store simulation, split over processes: each job walks its own run of
# seeds, all of them, past any that fails. Prints every failing seed with what went wrong and the
# command that replays it, and exits non-zero when any failed.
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
ranges=()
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
  ranges+=("$from-$((from + count - 1))")
done

failed=0
failing=()
for job in "${!pids[@]}"; do
  if ! wait "${pids[$job]}"; then
    failed=1
    # Each failure opens with a line naming its seed and how to replay it, then what went wrong; the
    # steps that led there and the state follow, too long to print here.
    awk '/^seed [0-9]+, step/ { shown = 1 } /^steps:/ { if (shown) print ""; shown = 0 } shown' \
      "$logs/$job.log"
    mapfile -t found < <(sed -n 's/^seed \([0-9]*\), step.*/\1/p' "$logs/$job.log")
    failing+=("${found[@]}")
    # A job that failed otherwise, or ended before its last seed (a crash, a sanitizer's report),
    # says why at its end.
    if [ "${#found[@]}" -eq 0 ] || ! grep -q '^\[==========\] .* ran\.' "$logs/$job.log"; then
      echo "The job of seeds ${ranges[$job]} failed outside a walk's checks; the end of its log:"
      tail -n 20 "$logs/$job.log"
      echo
    fi
  fi
done
echo "$seeds seeds from $first, $steps steps, kinds $kinds, $jobs jobs: $((SECONDS - start)) s"
if [ "$failed" -ne 0 ]; then
  if [ "${#failing[@]}" -gt 0 ]; then echo "${#failing[@]} failing seed(s): ${failing[*]}"; fi
  echo "Replay one with: QUORVANE_SIM_SEED=<seed> QUORVANE_SIM_STEPS=$steps QUORVANE_SIM_KINDS=$kinds \\"
  echo "    $binary --gtest_filter='StoreSimulation.RandomWalksKeepTheStateTrueToTheDisk'"
  exit 1
fi
echo "no failure"
