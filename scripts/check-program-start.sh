#!/usr/bin/env bash
# Starts a build's program once, as a new user would: a fresh configuration on a virtual X server of
# its own. It must reach the end of its start-up and end cleanly on SIGTERM with exit code 0.
set -euo pipefail
build_dir=$(realpath "${1:-build/dev}")
program="$build_dir/rundir/bin/64bit/vuk64"
startup_deadline=${STARTUP_DEADLINE:-300}
exit_deadline=${EXIT_DEADLINE:-120}
if [ ! -x "$program" ]; then
	echo "check-program-start: $program is not built" >&2
	exit 1
fi

scratch=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
	[ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
	[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
	rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
	echo "check-program-start: $*" >&2
	echo "--- the program's terminal output:" >&2
	cat "$scratch/terminal.txt" >&2 || true
	echo "--- its log:" >&2
	cat "$scratch"/config/vuk-studio/logs/* >&2 || true
	exit 1
}

# The server picks a free display and writes its number once it accepts clients.
mkfifo "$scratch/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$scratch/display" 2>"$scratch/xvfb.txt" &
xvfb_pid=$!
read -r -t 60 display_number <"$scratch/display" || fail "Xvfb did not start: $(cat "$scratch/xvfb.txt")"

mkdir -m 700 "$scratch/config" "$scratch/runtime"
cd "$(dirname "$program")"
env DISPLAY=":$display_number" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
	QT_QPA_PLATFORM=xcb ./vuk64 >"$scratch/terminal.txt" 2>&1 &
program_pid=$!

waited=0
until grep -qs "==== Startup complete" "$scratch"/config/vuk-studio/logs/*; do
	kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its start-up was complete"
	[ "$waited" -lt "$startup_deadline" ] || fail "no start-up complete line after $startup_deadline s"
	sleep 1
	waited=$((waited + 1))
done

kill -TERM "$program_pid"
waited=0
while kill -0 "$program_pid" 2>/dev/null; do
	[ "$waited" -lt "$exit_deadline" ] || fail "the program did not end within $exit_deadline s of SIGTERM"
	sleep 1
	waited=$((waited + 1))
done
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || fail "the program ended on SIGTERM with exit code $status"
echo "check-program-start: $program started with a fresh configuration and ended cleanly on SIGTERM"
