#!/usr/bin/python3
"""Start-up benchmark of the real program under a bare X server (run through run-bench.sh), beside
its floor in the same run: a bare GTK 3 + WebKitGTK 4.1 window (bare_window.c) with the program's
compositing choice, started in turns with the program.

"Painted" is the first frame that already looks like the settled screen: every distinct frame of
the window is kept with the time it was first seen until the screen has stayed put for a while,
then the first one that differs from the last in at most SETTLED_SHARE of its pixels counts (a
caret blinking in the phone field stays below that; the black first frame, the plain background
and a form without its button do not). The frame before it, that frame and the settled screen of
the last run of each are saved as PNG under ARTIFACTS (default e2e/artifacts/startup) to check by eye.

Prints, as medians over RUNS runs of each: exec to window shown, exec to painted, the ratio to the
floor (of the medians, and the median of each round's ratio), and the resident (RSS) and
proportional (PSS) memory of the whole process tree at the settled screen, per process too.
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from Xlib import X, display

from program_window import find_window, tree

HERE = os.path.dirname(os.path.abspath(__file__))
BINARY = os.environ.get("HALVOREN_BINARY", os.path.join(HERE, "../../build/release/src/shell/halvoren"))
RUNS = int(os.environ.get("RUNS", "7"))
ARTIFACTS = os.environ.get("ARTIFACTS", os.path.join(HERE, "../artifacts/startup"))
SETTLED_SHARE = 0.005
QUIET_SECONDS = 3.0  # no large change for this long: the screen has settled
LARGE_SHARE = 0.01   # a change of more than this share of pixels is not a caret blinking
SAMPLE = 7           # compare every 7th pixel

d = display.Display()
root = d.screen().root


def grab(w):
    g = w.get_geometry()
    return g.width, g.height, w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data


def differing_share(a, b):
    if a[:2] != b[:2]:
        return 1.0
    pa, pb = a[2], b[2]
    step = 4 * SAMPLE
    total = differing = 0
    for i in range(0, len(pa) - 3, step):
        total += 1
        if pa[i:i + 3] != pb[i:i + 3]:
            differing += 1
    return differing / max(total, 1)


def save_png(frame, path):
    width, height, data = frame
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        line = data[y * width * 4:(y + 1) * width * 4]
        for x in range(0, len(line), 4):
            rows += bytes((line[x + 2], line[x + 1], line[x]))
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def memory(pid):
    rss = pss = 0
    parts = {}
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                fields = {l.split(":")[0]: int(l.split()[1]) for l in f if l.split(":")[0] in ("Rss", "Pss")}
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
        except FileNotFoundError:
            continue
        rss += fields["Rss"]
        pss += fields["Pss"]
        parts[name] = parts.get(name, 0) + fields["Pss"]
    return rss / 1024, pss / 1024, {k: v / 1024 for k, v in parts.items()}


def run(binary, name):
    home = tempfile.mkdtemp(prefix="halvoren-bench-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{home}/.cache")
    t0 = time.monotonic()
    proc = subprocess.Popen([binary], env=env, stderr=subprocess.DEVNULL)
    try:
        w = None
        while w is None:
            if time.monotonic() - t0 > 30:
                sys.exit(f"{name}: no window")
            w = find_window(root)
        shown = (time.monotonic() - t0) * 1000
        frames = [(shown, grab(w))]
        last_large = time.monotonic()
        while time.monotonic() - last_large < QUIET_SECONDS:
            if time.monotonic() - t0 > 60:
                sys.exit(f"{name}: the screen never settled")
            frame = grab(w)
            if frame != frames[-1][1]:
                frames.append(((time.monotonic() - t0) * 1000, frame))
                if differing_share(frame, frames[-2][1]) > LARGE_SHARE:
                    last_large = time.monotonic()
            time.sleep(0.004)
        settled = frames[-1][1]
        at = next(k for k, (_, frame) in enumerate(frames) if differing_share(frame, settled) <= SETTLED_SHARE)
        os.makedirs(ARTIFACTS, exist_ok=True)
        save_png(frames[max(at - 1, 0)][1], os.path.join(ARTIFACTS, f"{name}-before-painted.png"))
        save_png(frames[at][1], os.path.join(ARTIFACTS, f"{name}-painted.png"))
        save_png(settled, os.path.join(ARTIFACTS, f"{name}-settled.png"))
        return shown, frames[at][0], memory(proc.pid)
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(home, ignore_errors=True)


bare = os.path.join(tempfile.mkdtemp(prefix="halvoren-bare-"), "bare-window")
subprocess.run(["sh", "-c", f"gcc -O2 -o {bare} {os.path.join(HERE, 'bare_window.c')} "
                "$(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)"], check=True)

results = {"program": [], "floor": []}
for _ in range(RUNS):
    results["program"].append(run(BINARY, "program"))
    results["floor"].append(run(bare, "floor"))
shutil.rmtree(os.path.dirname(bare), ignore_errors=True)

med = statistics.median
print(f"runs: {RUNS} each, in turns; program {BINARY}")
print("floor: a bare GTK 3 + WebKitGTK 4.1 window with a small page and the program's compositing choice")
summary = {}
for who, runs in results.items():
    shown = [r[0] for r in runs]
    painted = [r[1] for r in runs]
    rss = [r[2][0] for r in runs]
    pss = [r[2][1] for r in runs]
    summary[who] = med(painted), med(pss)
    print(f"{who}: exec to window shown median {med(shown):.0f} ms; exec to painted median {med(painted):.0f} ms "
          f"(min {min(painted):.0f}, max {max(painted):.0f})")
    print(f"  process tree at the settled screen: RSS {med(rss):.1f} MB, PSS {med(pss):.1f} MB (medians)")
    for name in sorted({n for r in runs for n in r[2][2]}):
        print(f"    {name}: PSS {med([r[2][2].get(name, 0) for r in runs]):.1f} MB")
rounds = [p[1] / f[1] for p, f in zip(results["program"], results["floor"])]
print(f"exec to painted, program to floor: ratio of medians {summary['program'][0] / summary['floor'][0]:.2f}, "
      f"median of the rounds' ratios {med(rounds):.2f}")
print(f"process tree PSS, program over floor: {summary['program'][1] - summary['floor'][1]:+.1f} MB")
print(f"frames saved in {os.path.abspath(ARTIFACTS)}")
