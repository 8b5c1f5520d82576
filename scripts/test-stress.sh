#!/usr/bin/env bash
# The test suite on a small, busy machine: builds the ci preset, runs the whole suite at three
# jobs a core (fewer where memory is short) while a CPU load keeps every core busy, then runs the
# timing-sensitive labels five times over. Not part of CI; any failure stops it with that status.
set -euo pipefail
cd "$(dirname "$0")/.."

cores=$(nproc)
jobs=$(bash scripts/test-jobs.sh 3 "$cores")
labels=${STRESS_LABELS:-moq-lite|moq-native|libmoq|moq-test-relay}

bash scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci -j "${JOBS:-$cores}"

# One CPU worker per core for as long as the tests run, and never much past it.
stress-ng --cpu "$cores" --timeout 3h --quiet &
load=$!
trap 'kill "$load" 2>/dev/null || true; wait "$load" 2>/dev/null || true' EXIT

# Unlike `make test`, an entry that fails on its first run fails the whole run.
echo "test-stress: the whole suite at -j $jobs beside $cores busy cores"
ctest --preset ci -j "$jobs"
echo "test-stress: labels $labels, five times each"
ctest --preset ci -j "$jobs" -L "$labels" --repeat until-fail:5
echo "test-stress: passed"
