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
log=$(mktemp)
trap 'kill "$load" 2>/dev/null || true; wait "$load" 2>/dev/null || true; rm -f "$log"' EXIT

# As in `make test`, a failing entry runs once more: the leak checker's tracer at times crashes at
# the exit of a program whose cases all passed. That crash is the only first failure let through.
echo "test-stress: the whole suite at -j $jobs beside $cores busy cores"
ctest --preset ci -j "$jobs" --repeat until-pass:2 | tee "$log"
forgiven='LeakSanitizer has encountered a fatal error'
first_failures=$(awk -v forgiven="$forgiven" '
	/Test +#[0-9]+: .*\*\*\*/ { if (name != "" && !seen) print name; name = $0; seen = 0; next }
	/^ *Start +[0-9]+: |Test +#[0-9]+: / { if (name != "" && !seen) print name; name = ""; next }
	name != "" && index($0, forgiven) { seen = 1 }
	END { if (name != "" && !seen) print name }' "$log")
if [ -n "$first_failures" ]; then
	echo "test-stress: failed on their first run:"
	echo "$first_failures"
	exit 1
fi
echo "test-stress: labels $labels, five times each"
ctest --preset ci -j "$jobs" -L "$labels" --repeat until-fail:5
echo "test-stress: passed"
