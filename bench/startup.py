#!/usr/bin/env python3
"""Start-up benchmark: the program and a minimal Qt Widgets program, started
alternately on a virtual X server. For each start it takes the time from the
start of the process to the mapping of its first top-level window (seen as a
MapNotify on the root window) and the resident memory after the window has
been idle for a while. Prints each run and the medians, and the ratios of the
program to the minimal program.

    python3 bench/startup.py [--runs 10] [--idle 2] PROGRAM MINIMAL
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def free_display():
    for n in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    sys.exit("no free X display number")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def one_start(command, env, watcher, idle):
    start = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = None
    while mapped is None:
        line = watcher.stdout.readline()
        if not line:
            break
        if line.startswith("MapNotify event"):
            mapped = time.monotonic() - start
    time.sleep(idle)
    rss = rss_kib(proc.pid)
    threads = len(os.listdir(f"/proc/{proc.pid}/task"))
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return mapped, rss, threads


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--idle", type=float, default=2.0, help="seconds idle before RSS is read")
    parser.add_argument("program")
    parser.add_argument("minimal")
    args = parser.parse_args()
    for tool in ("Xvfb", "xev"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed")

    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    home = tempfile.mkdtemp(prefix="vantrel-startup-")
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"):
                break
            time.sleep(0.05)
        env = dict(os.environ, DISPLAY=display, HOME=home, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        env.pop("WAYLAND_DISPLAY", None)
        results = {"program": [], "minimal": []}
        for run in range(args.runs):
            for name, command in (("program", [args.program]), ("minimal", [args.minimal])):
                watcher = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                           env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
                time.sleep(0.3)  # xev is listening
                mapped, rss, threads = one_start(command, env, watcher, args.idle)
                watcher.terminate()
                watcher.wait()
                if mapped is None:
                    sys.exit(f"{name}: no window was mapped")
                results[name].append((mapped, rss, threads))
                print(f"run {run + 1:2d} {name:8s} mapped after {mapped * 1000:7.1f} ms, "
                      f"idle RSS {rss / 1024:6.1f} MiB, {threads} threads", flush=True)
        med = {k: (statistics.median(m for m, _, _ in v), statistics.median(r for _, r, _ in v),
                   statistics.median(t for _, _, t in v)) for k, v in results.items()}
        for k, (m, r, t) in med.items():
            lo = min(x for x, _, _ in results[k]) * 1000
            hi = max(x for x, _, _ in results[k]) * 1000
            print(f"{k:8s} median start-up {m * 1000:7.1f} ms (range {lo:.0f}-{hi:.0f}), "
                  f"idle RSS {r / 1024:6.1f} MiB, {t} threads")
        print(f"ratio    start-up {med['program'][0] / med['minimal'][0]:.2f}x, "
              f"idle RSS {med['program'][1] / med['minimal'][1]:.2f}x")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
