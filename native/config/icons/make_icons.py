#!/usr/bin/env python3
"""Draws the program's icons: two overlapping speech bubbles.
tray-128.png: white outline on transparent; window-32.rgba: amber bubbles on a dark rounded square;
../../packaging/icons/SIZE.png: the window icon at the sizes the packages install in the hicolor theme."""
import struct, zlib, math

def bubble_sdf(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2

def in_bubble(x, y, cx, cy, rx, ry, tail_dir):
    if bubble_sdf(x, y, cx, cy, rx, ry) <= 1.0:
        return True
    # a small tail below the bubble
    tx, ty = cx + tail_dir * rx * 0.45, cy + ry * 0.75
    return abs(x - tx) + (y - ty) * 1.4 < ry * 0.45 and y > ty - 1 and (x - tx) * tail_dir > -ry * 0.1

def render(size, supersample, pixel):
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(supersample):
                for si in range(supersample):
                    x = (i + (si + 0.5) / supersample) / size
                    y = (j + (sj + 0.5) / supersample) / size
                    r, g, b, a = pixel(x, y)
                    acc[0] += r * a; acc[1] += g * a; acc[2] += b * a; acc[3] += a
            n = supersample * supersample
            a = acc[3] / n
            if a > 0:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(a * 255)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows

BACK = (0.40, 0.40, 0.26, 0.24, -1)
FRONT = (0.62, 0.60, 0.26, 0.24, 1)

def outline(x, y):
    def ring(b):
        cx, cy, rx, ry, d = b
        return in_bubble(x, y, cx, cy, rx, ry, d) and not in_bubble(x, y, cx, cy, rx - 0.05, ry - 0.05, d)
    front_fill = in_bubble(x, y, FRONT[0], FRONT[1], FRONT[2] - 0.05, FRONT[3] - 0.05, FRONT[4])
    if ring(FRONT) or (ring(BACK) and not front_fill and not in_bubble(x, y, *FRONT)):
        return (255, 255, 255, 1.0)
    return (0, 0, 0, 0.0)

def window_icon(x, y):
    r = 0.2
    dx = max(abs(x - 0.5) - (0.5 - r), 0); dy = max(abs(y - 0.5) - (0.5 - r), 0)
    if dx * dx + dy * dy > r * r:
        return (0, 0, 0, 0.0)
    if in_bubble(x, y, *FRONT):
        return (255, 183, 3, 1.0)
    if in_bubble(x, y, *BACK):
        return (214, 140, 0, 1.0)
    return (27, 31, 40, 1.0)

def png(rows, size):
    raw = b"".join(b"\x00" + r for r in rows)
    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

open("tray-128.png", "wb").write(png(render(128, 3, outline), 128))
open("window-32.rgba", "wb").write(b"".join(render(32, 4, window_icon)))
for size in (32, 48, 64, 128, 256):
    open(f"../../packaging/icons/{size}.png", "wb").write(png(render(size, 3, window_icon), size))
