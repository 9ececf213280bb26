#!/usr/bin/python3
"""Exec to the first painted frame of the signed-in home, and the proportional memory of the whole
process tree there, for the program and for the bare window floor, alternating runs in one X server.

Usage: home-paint.py HOME_TEMPLATE PROGRAM BARE_WINDOW [EARLIER_PROGRAM]   (RUNS in the environment, default 7)
With EARLIER_PROGRAM (another build of the program, say before a change) it runs in the same rotation.
Each program run starts from a fresh copy of HOME_TEMPLATE (a home with a signed-in session and
its cache). "Painted" is the first frame whose rail column shows the rail's surface colour.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display

from program_window import find_window, tree

TEMPLATE, PROGRAM, BARE = sys.argv[1:4]
EARLIER = sys.argv[4] if len(sys.argv) > 4 else None
RUNS = int(os.environ.get("RUNS", "7"))
RAIL = {(0x23, 0x28, 0x33), (0xFF, 0xFF, 0xFF)}  # the rail's surface, dark and light

d = display.Display()
root = d.screen().root


def rail_painted(w):
    g = w.get_geometry()
    img = w.get_image(34, g.height // 2, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
    return (img[2], img[1], img[0]) in RAIL


def memory(pid):
    total, parts = 0, {}
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                pss = next(int(l.split()[1]) for l in f if l.startswith("Pss:"))
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
        except (FileNotFoundError, StopIteration):
            continue
        total += pss
        parts[name] = parts.get(name, 0) + pss
    return total / 1024, {k: v / 1024 for k, v in parts.items()}


def run(binary, template):
    home = tempfile.mkdtemp(prefix="halvoren-bench-")
    if template:
        shutil.copytree(template, home, dirs_exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{home}/.cache")
    t0 = time.monotonic()
    proc = subprocess.Popen([binary], env=env, stderr=subprocess.DEVNULL)
    try:
        w = None
        while w is None:
            if time.monotonic() - t0 > 30:
                sys.exit(f"{binary}: no window")
            w = find_window(root)
        while not rail_painted(w):
            if time.monotonic() - t0 > 30:
                sys.exit(f"{binary}: the home never painted")
            time.sleep(0.003)
        painted = (time.monotonic() - t0) * 1000
        time.sleep(3)
        pss, parts = memory(proc.pid)
        return painted, pss, parts
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(home, ignore_errors=True)


results = {"program": [], "bare": []}
if EARLIER:
    results["earlier"] = []
for _ in range(RUNS):
    results["bare"].append(run(BARE, None))
    results["program"].append(run(PROGRAM, TEMPLATE))
    if EARLIER:
        results["earlier"].append(run(EARLIER, TEMPLATE))

med = statistics.median
print(f"runs: {RUNS} each, alternating")
paint = {k: med(r[0] for r in v) for k, v in results.items()}
pss = {k: med(r[1] for r in v) for k, v in results.items()}
for k in results:
    parts = {}
    for r in results[k]:
        for name, v in r[2].items():
            parts.setdefault(name, []).append(v)
    print(f"{k}: exec to painted median {paint[k]:.0f} ms (min {min(r[0] for r in results[k]):.0f}), "
          f"process tree PSS median {pss[k]:.1f} MB")
    for name, v in sorted(parts.items()):
        print(f"  {name}: PSS {med(v):.1f} MB")
print(f"signed-in home / bare window: paint {paint['program'] / paint['bare']:.2f}x, "
      f"memory +{pss['program'] - pss['bare']:.1f} MB")
if EARLIER:
    print(f"earlier build / bare window: paint {paint['earlier'] / paint['bare']:.2f}x, "
          f"memory +{pss['earlier'] - pss['bare']:.1f} MB")
