#!/usr/bin/env python3
"""Watches what a window shows, from the X server, as an outside check of the click bench.

Usage: first-frame-watch.py <window id> <seconds> [folder]. Reads the middle of the window (half its
width, the band from 30 % to 75 % of its height: where a book's first lines stand and the
library's cards stood) as fast as the server answers, and prints one JSON list of
[wall-clock ms, digest, distance] for every change of those pixels, the distance being the
largest difference of one colour channel from the last picture (0 to 255: a page whose strip of
shading still fades by a level or two is already the page). With a folder, each changed picture
is also saved there as <digest>.png. Uses libX11 through ctypes.
"""
import ctypes
import hashlib
import json
import os
import sys
import time

# the X11 bindings and the PNG writer of the end-to-end tests' window capture
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from capture_window import png, rgb_rows, x11, XImage  # noqa: E402


def save_png(path, width, height, data, stride):
    with open(path, "wb") as out:
        out.write(png(width, height, rgb_rows(data, stride, width, height), level=1))


def main():
    window, seconds = int(sys.argv[1], 0), float(sys.argv[2])
    folder = sys.argv[3] if len(sys.argv) > 3 else None
    frames = []
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
    width, height, border, depth = (ctypes.c_uint() for _ in range(4))
    if not x11.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                            ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth)):
        sys.exit(f"no window {window:#x}")
    left, top = width.value // 4, height.value * 30 // 100
    w, h = width.value // 2, height.value * 45 // 100
    changes, last = [], None
    end = time.time() + seconds
    print("ready", flush=True)
    while time.time() < end:
        pointer = x11.XGetImage(display, window, left, top, w, h, 0xFFFFFFFF, 2)
        at = time.time() * 1000
        if not pointer:
            continue
        image = XImage.from_address(pointer)
        data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
        stride = image.bytes_per_line
        image.destroy_image(pointer)
        digest = hashlib.blake2b(data, digest_size=8).hexdigest()
        if digest != last:
            changes.append([at, digest])
            frames.append((digest, data, stride))
            last = digest
    final = frames[-1][1] if frames else b""
    for change, (digest, data, stride) in zip(changes, frames):
        change.append(max(map(lambda a, b: abs(a - b), data, final)) if data != final else 0)
        if folder:
            save_png(f"{folder}/{digest}.png", w, h, data, stride)
    print(json.dumps(changes), flush=True)


main()
