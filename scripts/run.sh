#!/usr/bin/env bash
# Starts the program from its run directory's bin/64bit. Without a display it says so and runs
# the program on a virtual X server (xvfb-run) until Ctrl+C.
set -euo pipefail
build_dir=${1:-build/dev}
program="$build_dir/rundir/bin/64bit/vuk64"
if [ ! -x "$program" ]; then
	echo "run: $program is not built; run 'make run' from the project's root" >&2
	exit 1
fi
cd "$(dirname "$program")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
	echo "run: no display; starting vuk64 on a virtual X server (xvfb-run), Ctrl+C ends it"
	exec xvfb-run -a ./vuk64 "${@:2}"
fi
exec ./vuk64 "${@:2}"
