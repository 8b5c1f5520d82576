#!/usr/bin/env bash
# Records an empty scene with vuk64 under Xvfb from a fresh configuration and prints what the lag
# counters, the recorded file and the scheduler say: the frames skipped for encoding lag, the
# frames lagged in rendering, the encode times, the file's frames and length, and each thread's
# seconds on and waiting for a CPU.
# usage: scripts/measure-recording-lag.sh [build-dir] [WIDTHxHEIGHT] [seconds] [cpu-hogs]
# CORES (default 8-11) pins the program and the hogs (stress-ng); KEEP=1 keeps the configuration.
set -euo pipefail
build_dir=$(realpath "${1:-build/dev}")
size=${2:-1200x750}
seconds=${3:-30}
hogs=${4:-0}
cores=${CORES:-8-11}
program_dir="$build_dir/rundir/bin/64bit"
if [ ! -x "$program_dir/vuk64" ]; then
	echo "measure-recording-lag: $program_dir/vuk64 is not built" >&2
	exit 1
fi
width=${size%x*}
height=${size#*x}
config=$(mktemp -d)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$config"' EXIT
mkdir -p "$config/vuk-studio/basic/profiles/Untitled" "$config/recordings"
cat >"$config/vuk-studio/basic/profiles/Untitled/basic.ini" <<EOF
[General]
Name=Untitled

[Video]
BaseCX=1920
BaseCY=1080
OutputCX=$width
OutputCY=$height

[SimpleOutput]
FilePath=$config/recordings
EOF

# The program's process below xvfb-run, whose script does not exec it.
find_program() {
	local parent=$1 child
	for child in $(pgrep -P "$parent"); do
		if [ "$(cat "/proc/$child/comm" 2>/dev/null)" = vuk64 ]; then
			echo "$child"
			return
		fi
		find_program "$child"
	done
}

# Seconds on a CPU and waiting for one, summed by thread name; the encoder's unnamed threads take
# the program's name, so the main thread is told apart.
thread_times() {
	local task name
	for task in /proc/"$1"/task/*; do
		name=$(tr ' ' _ <"$task/comm")
		[ "${task##*/}" = "$1" ] && name="$name(main)"
		echo "$name $(cat "$task/schedstat")"
	done | awk '{run[$1] += $2; wait[$1] += $3; count[$1]++}
		END {for (name in run) if (run[name] > 1e8)
			printf "  %-20s threads %2d  on a CPU %6.2f s  waiting %6.2f s\n", name, count[name],
			       run[name] / 1e9, wait[name] / 1e9}' | sort
}

run_program() {
	(cd "$program_dir" && XDG_CONFIG_HOME=$config taskset -c "$cores" \
		xvfb-run -a -s '-screen 0 1920x1080x24' ./vuk64 --disable-updater "${@:2}" >"$config/stdout.txt" 2>&1) &
	local runner=$! pid=""
	sleep "$1"
	pid=$(find_program "$runner")
	if [ -n "$pid" ]; then
		[ "$#" -gt 1 ] && thread_times "$pid" >"$config/thread-times.txt"
		kill -TERM "$pid"
	fi
	wait "$runner" || true
}

# A fresh configuration has no scene collection yet, and only a loaded one starts a recording.
run_program 8
rm -f "$config"/vuk-studio/logs/*
hog_pid=""
if [ "$hogs" -gt 0 ]; then
	taskset -c "$cores" stress-ng --cpu "$hogs" --timeout "$((seconds + 20))s" -q &
	hog_pid=$!
fi
echo "size $size, $seconds s, cores $cores, $hogs hogs; load before: $(cat /proc/loadavg)"
run_program "$((seconds + 5))" --startrecording
echo "load after: $(cat /proc/loadavg)"
[ -z "$hog_pid" ] || kill "$hog_pid" 2>/dev/null || true
grep -h -E "Recording Start|lagged frames|skipped frames|Total frames output|encode\(simple_video_stream\)" \
	"$config"/vuk-studio/logs/*.txt || true
echo "threads:"
cat "$config/thread-times.txt" 2>/dev/null || true
for file in "$config"/recordings/*; do
	[ -f "$file" ] || continue
	echo "file: $(ffprobe -v error -count_frames -select_streams v:0 \
		-show_entries stream=width,height,nb_read_frames,duration -of csv=p=0 "$file")" \
		"(width,height,duration,frames)"
done
[ "${KEEP:-0}" = 1 ] && echo "configuration kept in $config"
exit 0
