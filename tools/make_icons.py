#!/usr/bin/env python3
"""Draws the application icon (an open book) into icons/ at every size the program uses.

Run once when the picture changes; the outputs are committed. Needs only the standard library.
"""
import struct
import sys
import zlib
from pathlib import Path

COVER = (0x3B, 0x2F, 0x63, 255)
PAGE = (0xFB, 0xFA, 0xF7, 255)
LINE = (0xB9, 0xB2, 0xA6, 255)
SPINE = (0x24, 0x22, 0x1F, 255)


def inside(poly, x, y):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


# Shapes in unit coordinates, painted in order.
SHAPES = [
    (COVER, [(0.06, 0.24), (0.50, 0.30), (0.94, 0.24), (0.94, 0.86), (0.50, 0.92), (0.06, 0.86)]),
    (PAGE, [(0.11, 0.16), (0.48, 0.24), (0.48, 0.82), (0.11, 0.75)]),
    (PAGE, [(0.52, 0.24), (0.89, 0.16), (0.89, 0.75), (0.52, 0.82)]),
    (SPINE, rect(0.48, 0.24, 0.52, 0.84)),
]
for k in range(4):
    y = 0.34 + k * 0.1
    SHAPES.append((LINE, [(0.17, y - 0.04 + k * 0.0), (0.42, y + 0.015), (0.42, y + 0.045), (0.17, y - 0.01)]))
    SHAPES.append((LINE, [(0.58, y + 0.015), (0.83, y - 0.04), (0.83, y - 0.01), (0.58, y + 0.045)]))


def render(size, samples=4):
    pixels = bytearray()
    for py in range(size):
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    color = None
                    for c, poly in SHAPES:
                        if inside(poly, x, y):
                            color = c
                    if color:
                        for i in range(3):
                            acc[i] += color[i] * color[3]
                        acc[3] += color[3]
            n = samples * samples
            alpha = acc[3] / n
            if acc[3]:
                rgb = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            pixels += bytes(rgb + [round(alpha)])
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return head + entries + data


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "icons")
    out.mkdir(parents=True, exist_ok=True)
    made = {size: png(size, render(size)) for size in (16, 32, 48, 128, 256)}
    (out / "32x32.png").write_bytes(made[32])
    (out / "128x128.png").write_bytes(made[128])
    (out / "128x128@2x.png").write_bytes(made[256])
    (out / "icon.ico").write_bytes(ico([(s, made[s]) for s in (16, 32, 48, 256)]))


if __name__ == "__main__":
    main()
