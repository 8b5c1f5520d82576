#!/usr/bin/env python3
# Runs every CTest entry of a build once, a few at a time, and writes each entry's wall time and the
# CPU time (user and system) of its whole process tree, the most costly first, with the totals.
#
# python3 scripts/measure-test-cpu.py [--preset ci] [--jobs 3] [--regex R] [--output FILE]
#
# Each entry runs under a wrapper that is its tree's subreaper, so processes that their parents
# left (a browser's helpers, a display server) are reaped by it and counted too. Entries marked
# RUN_SERIAL run alone, as CTest runs them.
import argparse
import ctypes
import json
import os
import re
import subprocess
import sys
import threading
import time

PR_SET_CHILD_SUBREAPER = 36
# How long the wrapper waits for the strays of an entry whose own process has ended.
STRAY_GRACE_SECONDS = 30


def run_wrapped(command, cwd, env, timeout):
    """The wrapper's side: runs the command as the tree's subreaper, prints 'rc wall user system'."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    start = time.monotonic()
    child = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    deadline = start + timeout
    rc = None
    while rc is None:
        pid, status = os.waitpid(child.pid, os.WNOHANG)
        if pid:
            rc = os.waitstatus_to_exitcode(status)
            break
        if time.monotonic() > deadline:
            child.kill()
            rc = "timeout"
            os.waitpid(child.pid, 0)
            break
        time.sleep(0.05)
    wall = time.monotonic() - start
    grace = time.monotonic() + STRAY_GRACE_SECONDS
    while time.monotonic() < grace:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if not pid:
            time.sleep(0.05)
    usage = os.times()
    print(rc, f"{wall:.2f}", f"{usage.children_user:.2f}", f"{usage.children_system:.2f}")


def entries(preset):
    shown = subprocess.run(["ctest", "--preset", preset, "--show-only=json-v1"], capture_output=True,
                           text=True, check=True)
    listed = []
    for test in json.loads(shown.stdout)["tests"]:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        listed.append({
            "name": test["name"],
            "command": test.get("command"),
            "cwd": properties.get("WORKING_DIRECTORY", os.getcwd()),
            "environment": properties.get("ENVIRONMENT", []),
            "serial": bool(properties.get("RUN_SERIAL", False)),
            "timeout": float(properties.get("TIMEOUT", 1500)),
        })
    return listed


def preset_environment(preset):
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "CMakePresets.json")) as file:
        presets = json.load(file)
    for test_preset in presets.get("testPresets", []):
        if test_preset["name"] == preset:
            return test_preset.get("environment", {})
    return {}


def measure(entry, base_env):
    if not entry["command"]:
        return {"name": entry["name"], "rc": "not-built", "wall": 0.0, "cpu": 0.0}
    env = dict(base_env)
    for assignment in entry["environment"]:
        key, _, value = assignment.partition("=")
        env[key] = value
    request = json.dumps({"command": entry["command"], "cwd": entry["cwd"], "timeout": entry["timeout"]})
    done = subprocess.run([sys.executable, __file__, "--wrapped", request], env=env, capture_output=True,
                          text=True)
    rc, wall, user, system = done.stdout.split()
    return {"name": entry["name"], "rc": rc, "wall": float(wall), "cpu": float(user) + float(system)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--preset", default="ci")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--regex", default="")
    parser.add_argument("--output", default="")
    parser.add_argument("--wrapped", default="")
    args = parser.parse_args()
    if args.wrapped:
        request = json.loads(args.wrapped)
        run_wrapped(request["command"], request["cwd"], dict(os.environ), request["timeout"])
        return

    base_env = dict(os.environ)
    base_env.update(preset_environment(args.preset))
    pending = [e for e in entries(args.preset) if re.search(args.regex, e["name"])]
    results = []
    lock = threading.Condition()
    running = {"count": 0, "serial": False}
    started = time.monotonic()

    def worker(entry):
        result = measure(entry, base_env)
        with lock:
            results.append(result)
            running["count"] -= 1
            running["serial"] = False
            print(f"{len(results)}/{total} {result['name']} {result['rc']} wall {result['wall']:.1f} "
                  f"cpu {result['cpu']:.1f}", flush=True)
            lock.notify_all()

    total = len(pending)
    threads = []
    for entry in pending:
        with lock:
            if entry["serial"]:
                lock.wait_for(lambda: running["count"] == 0)
                running["serial"] = True
            else:
                lock.wait_for(lambda: running["count"] < args.jobs and not running["serial"])
            running["count"] += 1
        thread = threading.Thread(target=worker, args=(entry,))
        thread.start()
        threads.append(thread)
    for thread in threads:
        thread.join()
    elapsed = time.monotonic() - started

    results.sort(key=lambda r: r["cpu"], reverse=True)
    lines = [f"{'entry':<90} {'wall s':>8} {'cpu s':>8} rc"]
    lines += [f"{r['name']:<90} {r['wall']:8.1f} {r['cpu']:8.1f} {r['rc']}" for r in results]
    lines.append(f"{'total (' + str(len(results)) + ' entries)':<90} {sum(r['wall'] for r in results):8.1f} "
                 f"{sum(r['cpu'] for r in results):8.1f}")
    lines.append(f"elapsed {elapsed:.1f} s at {args.jobs} jobs; load average at the end: "
                 f"{open('/proc/loadavg').read().strip()}")
    text = "\n".join(lines) + "\n"
    if args.output:
        with open(args.output, "w") as file:
            file.write(text)
    print(text)


if __name__ == "__main__":
    main()
