#!/usr/bin/env python3
"""Draws data/vuk-virtualcam/placeholder.png, the picture the virtual camera shows while the
program sends no frames: a camera outline on a dark background, 640 x 360, 8-bit RGB."""
import math
import pathlib
import struct
import zlib

WIDTH, HEIGHT = 640, 360
BACKGROUND = (32, 36, 44)
OUTLINE = (150, 158, 172)


def inside_rounded_box(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def pixel(x, y):
    body = inside_rounded_box(x, y, 210, 120, 390, 240, 18)
    body_inner = inside_rounded_box(x, y, 218, 128, 382, 232, 12)
    lens = math.hypot(x - 300, y - 180)
    # The viewfinder: a trapezoid right of the body.
    finder = 398 <= x <= 450 and abs(y - 180) <= 22 + (x - 398) * 0.6
    finder_inner = 404 <= x <= 444 and abs(y - 180) <= 14 + (x - 404) * 0.6
    if (body and not body_inner) or (finder and not finder_inner) or 30 <= lens <= 38:
        return OUTLINE
    return BACKGROUND


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


rows = b"".join(b"\x00" + bytes(c for x in range(WIDTH) for c in pixel(x, y)) for y in range(HEIGHT))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
target = pathlib.Path(__file__).resolve().parent.parent / "data" / "vuk-virtualcam" / "placeholder.png"
target.write_bytes(png)
