#!/usr/bin/env bash
# Starts the program from its run directory; until it exists, runs the benchmarks that do.
set -euo pipefail
build_dir=${1:-build/dev}
program="$build_dir/rundir/bin/64bit/vuk64"
if [ -x "$program" ]; then
	cd "$(dirname "$program")"
	exec ./vuk64 "${@:2}"
fi
echo "run: the program is not built yet; running the benchmarks of what exists"
for bench in "$build_dir"/bench/bench-*; do
	[ -x "$bench" ] || continue
	echo "== $(basename "$bench")"
	"$bench" --benchmark_min_time=0.05
done
