#!/usr/bin/env python3
"""Rebuilds the sample pictures in samples/ (plain Windows bitmaps drawn by formula)."""
import math
import struct
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "samples"


def write_bmp(path, width, height, bits, rows, palette=None):
    """rows: top row first, each a bytes object of unpadded pixel data."""
    stride = ((width * bits + 31) // 32) * 4
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in (palette or []))
    offset = 14 + 40 + len(table)
    data = b"".join(row.ljust(stride, b"\0") for row in reversed(rows))
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                       len(palette or []), 0)
    path.write_bytes(header + info + table + data)


def landscape(width=480, height=360):
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            sky = y < height * 0.55 + 18 * math.sin(x / 37.0)
            sun = (x - width * 0.72) ** 2 + (y - height * 0.25) ** 2 < (height * 0.1) ** 2
            if sun:
                r, g, b = 255, 214, 90
            elif sky:
                t = y / height
                r, g, b = int(90 + 100 * t), int(150 + 80 * t), 235
            else:
                stripe = (x // 12 + y // 9) % 2
                r, g, b = (40 + 30 * stripe, 120 + 50 * stripe, 50) if (x // 60) % 2 else (
                    200, 60 + 40 * stripe, 80)
            row += bytes((b, g, r))
        rows.append(bytes(row))
    write_bmp(OUT / "landscape.bmp", width, height, 24, rows)


def checker_palette(width=256, height=192):
    palette = [(i, 255 - i, (i * 7) % 256) for i in range(256)]
    rows = [bytes(((x // 16) * 16 + (y // 16)) % 256 for x in range(width)) for y in range(height)]
    write_bmp(OUT / "tiles-8bit.bmp", width, height, 8, rows, palette)


if __name__ == "__main__":
    OUT.mkdir(exist_ok=True)
    landscape()
    checker_palette()
