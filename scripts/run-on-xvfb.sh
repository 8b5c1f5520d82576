#!/usr/bin/env bash
# Runs a command on a virtual X server of its own and returns the command's exit code. The server
# picks a free display and reports its number once it accepts clients (-displayfd), so commands
# started at the same moment never share a server, as they can when each guesses a free number
# from the lock files (xvfb-run -a). The server lives as long as the command and does not reset
# when its last client leaves: a program that connects again at that moment would be refused.
#
# Usage: scripts/run-on-xvfb.sh [Xvfb options] -- command [arguments]
set -euo pipefail

server_options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
	server_options+=("$1")
	shift
done
if [ $# -lt 2 ]; then
	echo "usage: run-on-xvfb.sh [Xvfb options] -- command [arguments]" >&2
	exit 2
fi
shift

scratch=$(mktemp -d)
server_pid=
cleanup() {
	[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
	rm -rf "$scratch"
}
trap cleanup EXIT

mkfifo "$scratch/display"
Xvfb -displayfd 3 -nolisten tcp -noreset "${server_options[@]}" 3>"$scratch/display" 2>"$scratch/server.txt" &
server_pid=$!
if ! read -r -t 60 display_number <"$scratch/display"; then
	echo "run-on-xvfb: Xvfb did not start: $(cat "$scratch/server.txt")" >&2
	exit 1
fi
status=0
DISPLAY=":$display_number" "$@" || status=$?
exit "$status"
