#!/usr/bin/env bash
# Measures the CI figures the README states: `make test` from a fresh clone on two cores, first
# with an empty compiler cache (cold), then from a second fresh clone with the cache the first run
# filled (warm, as a later CI run on the same machine). The test build and the tests are reported
# apart, with the machine's core count and its load around each phase.
#
# Usage: scripts/measure-ci-time.sh [--cold | --warm] [CPU list for taskset, default 0,1]
#   --cold  only the cold run
#   --warm  only the warm run, with the user's own compiler cache as a previous build left it
# Clones the committed HEAD of this tree into a temporary folder, which it removes at the end.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
runs=(cold warm)
case "${1:-}" in
--cold | --warm)
	runs=("${1#--}")
	shift
	;;
esac
cpus=${1:-0,1}
jobs=$(taskset -c "$cpus" nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/vuk-ci-time.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The measured runs get a cache of their own, empty at the start.
if [ "${runs[0]}" = cold ]; then
	export CCACHE_DIR=$work/ccache
fi

report=()
note() {
	report+=("$1")
	echo "measure-ci-time: $1"
}

load() {
	cut -d ' ' -f 1-3 /proc/loadavg
}

# Runs one make target in the clone, on the chosen CPUs, and prints its wall time in seconds, its
# outcome and the CPU time it took (user and system, of all its processes). A failed build ends
# the measurement; failed tests are reported with the time.
timed_make() {
	local clone=$1 target=$2 log=$3 start outcome=passed cpu
	start=$(date +%s)
	if ! (cd "$clone" && taskset -c "$cpus" make "$target" JOBS="$jobs") >"$log" 2>&1; then
		outcome=failed
		# The work folder goes at the end: the log stays, for the failing cases' output.
		cp "$log" "${TMPDIR:-/tmp}/vuk-ci-time-$(basename "$log")"
		echo "measure-ci-time: make $target failed in $clone; the log is kept in ${TMPDIR:-/tmp}/vuk-ci-time-$(basename "$log"), its end:" >&2
		tail -n 40 "$log" >&2
		[ "$target" = test ] || exit 1
	fi
	# In this shell, not a subshell: only it has counted the make's processes.
	times >"$log.times"
	cpu=$(tail -n 1 "$log.times")
	echo "$(($(date +%s) - start)) $outcome ${cpu// / user, } system"
}

minutes() {
	echo "$(($1 / 60)) min $(($1 % 60)) s"
}

measure() {
	local label=$1 clone=$work/$1 load_before load_between build tests outcome
	git clone --quiet "$source_dir" "$clone"
	load_before=$(load)
	build=$(timed_make "$clone" build-test "$work/$label-build.log")
	load_between=$(load)
	tests=$(timed_make "$clone" test "$work/$label-test.log")
	read -r build_seconds _ build_cpu <<<"$build"
	read -r test_seconds outcome test_cpu <<<"$tests"
	note "$label cache: test build $(minutes "$build_seconds") (CPU $build_cpu), tests $(minutes "$test_seconds") (CPU $test_cpu; $outcome; $(grep -o '[0-9]*% tests passed.*' "$work/$label-test.log" || true)); all $(minutes $((build_seconds + test_seconds))); load average $load_before before the build, $load_between before the tests, $(load) after"
	rm -rf "$clone"
}

note "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc --all) cores, taskset -c $cpus, JOBS=$jobs, commit $(git -C "$source_dir" rev-parse --short HEAD)"
for run in "${runs[@]}"; do
	measure "$run"
done
printf '%s\n' "${report[@]}"
