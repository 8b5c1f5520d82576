#!/usr/bin/env bash
# Prints how many test programs to run at once: a given number a core, but no more than memory
# holds, since a sanitized test program that loads Mesa and Qt takes up to 1.5 GiB and a machine
# out of memory only measures its page cache. Many entries wait on sockets, timers and child
# processes, so more than one a core keeps the cores busy.
#
# Usage: scripts/test-jobs.sh JOBS_PER_CORE CORES
set -euo pipefail

per_core=$1
cores=$2
memory_jobs=$(awk '/^MemAvailable:/ { print int($2 / (1536 * 1024)) }' /proc/meminfo)
jobs=$((cores * per_core < memory_jobs ? cores * per_core : memory_jobs))
echo $((jobs < 2 ? 2 : jobs))
