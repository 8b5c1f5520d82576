#!/usr/bin/env bash
# Runs each libFuzzer program of a fuzz build for a number of seconds, a few at once, from its seed
# corpus in fuzz/corpus/<target>/. New inputs go to BUILD/corpus/<target>/ and crashing inputs to
# BUILD/crashes/<target>/; copy a crashing input into fuzz/corpus/<target>/ once the decoder is
# mended, so that the replay test keeps it.
#   scripts/fuzz.sh BUILD SECONDS [TARGET...]   (all targets when none is named)
# FUZZ_JOBS sets how many run at once (6), FUZZ_FLAGS adds libFuzzer flags (-max_len=65536).
set -euo pipefail

build=${1:?usage: scripts/fuzz.sh BUILD SECONDS [TARGET...]}
seconds=${2:?usage: scripts/fuzz.sh BUILD SECONDS [TARGET...]}
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
jobs=${FUZZ_JOBS:-6}
export FUZZ_FLAGS=${FUZZ_FLAGS:-}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
	for program in "$build"/fuzz/bin/fuzz-*; do
		targets+=("${program##*/fuzz-}")
	done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export MESA_SHADER_CACHE_DISABLE=true
# The build links the sanitizers' runtime as a shared library, which must be loaded first.
sanitizer_runtime=$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)
export sanitizer_runtime

run_one() {
	local target=$1 build=$2 seconds=$3 source_dir=$4
	local corpus=$build/corpus/$target crashes=$build/crashes/$target
	mkdir -p "$corpus" "$crashes"
	if LD_PRELOAD=$sanitizer_runtime "$build/fuzz/bin/fuzz-$target" "$corpus" "$source_dir/fuzz/corpus/$target" -max_total_time="$seconds" \
		-timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$crashes/" $FUZZ_FLAGS \
		>"$build/fuzz-$target.log" 2>&1; then
		echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$target.log" | grep -o '[0-9]*$') runs, no crash"
	else
		echo "$target: FAILED, see $build/fuzz-$target.log and $crashes/"
		return 1
	fi
}
export -f run_one

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$build" "$seconds" "$source_dir"
