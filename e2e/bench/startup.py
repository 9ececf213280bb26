#!/usr/bin/python3
"""Start-up benchmark of the real program under a bare X server (run through run-bench.sh).

Prints, as medians over several runs:
  - exec to window shown, and exec to first paint of the page (the first frame in which the
    window holds anything but its plain background colour);
  - resident (RSS) and proportional (PSS) memory of the whole process tree at the first screen.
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

BINARY = os.environ.get("HALVOREN_BINARY", "../build/release/src/shell/halvoren")
RUNS = int(os.environ.get("RUNS", "7"))
BACKGROUNDS = {(0x1B, 0x1F, 0x28), (0xF6, 0xF7, 0xF9)}  # dark and light page backgrounds

d = display.Display()
root = d.screen().root


def painted(w):
    g = w.get_geometry()
    img = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data
    # 32-bit BGRX pixels; sample a grid rather than every pixel.
    step = 4 * 7
    for i in range(0, len(img) - 3, step):
        b, gg, r = img[i], img[i + 1], img[i + 2]
        if (r, gg, b) not in BACKGROUNDS:
            return True
    return False


def memory(pid):
    rss = pss = 0
    parts = {}
    for p in tree(pid):
        with open(f"/proc/{p}/smaps_rollup") as f:
            fields = {l.split(":")[0]: int(l.split()[1]) for l in f if l.split(":")[0] in ("Rss", "Pss")}
        with open(f"/proc/{p}/comm") as f:
            name = f.read().strip()
        rss += fields["Rss"]
        pss += fields["Pss"]
        parts[name] = parts.get(name, 0) + fields["Pss"]
    return rss / 1024, pss / 1024, {k: v / 1024 for k, v in parts.items()}


shown, paint, rss, pss, parts = [], [], [], [], {}
for _ in range(RUNS):
    home = tempfile.mkdtemp(prefix="halvoren-bench-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{home}/.cache")
    t0 = time.monotonic()
    proc = subprocess.Popen([BINARY], env=env, stderr=subprocess.DEVNULL)
    try:
        w = None
        while w is None and time.monotonic() - t0 < 30:
            w = find_window(root)
        shown.append((time.monotonic() - t0) * 1000)
        while not painted(w):
            if time.monotonic() - t0 > 30:
                sys.exit("the page never painted")
            time.sleep(0.005)
        paint.append((time.monotonic() - t0) * 1000)
        time.sleep(2)
        r, p, by = memory(proc.pid)
        rss.append(r)
        pss.append(p)
        for k, v in by.items():
            parts.setdefault(k, []).append(v)
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(home, ignore_errors=True)

med = statistics.median
print(f"runs: {RUNS}")
print(f"exec to window shown: median {med(shown):.0f} ms")
print(f"exec to first paint:  median {med(paint):.0f} ms (min {min(paint):.0f}, max {max(paint):.0f})")
print(f"process tree at the first screen: RSS {med(rss):.1f} MB, PSS {med(pss):.1f} MB (medians)")
for k, v in parts.items():
    print(f"  {k}: PSS {med(v):.1f} MB")
