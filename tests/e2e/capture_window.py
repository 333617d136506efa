#!/usr/bin/env python3
"""Saves what an X window shows on screen as a PNG, read back from the X server.

Usage: capture_window.py <window id> <file.png>. Uses libX11 through ctypes; needs DISPLAY.
The engine's own WebDriver screenshot waits for a compositing frame, which a page drawn
without compositing never produces; the screen's pixels are there either way.
"""
import ctypes
import struct
import sys
import zlib

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + [
    ctypes.POINTER(ctypes.c_int)
] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
        ("obdata", ctypes.c_void_p),
        ("create_image", ctypes.c_void_p), ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)),
    ]


ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


def rgb_rows(data, stride, width, height):
    """The rows of a 32-bit little-endian 0x00RRGGBB picture (B, G, R, X in memory) as RGB bytes."""
    rows = []
    for row in range(height):
        line = data[row * stride: row * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(bytes(rgb))
    return rows


def png(width, height, rows, level=6):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, level)) + chunk(b"IEND", b"")


def main():
    window, target = int(sys.argv[1], 0), sys.argv[2]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    try:
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not x11.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                                ctypes.byref(depth)):
            sys.exit(f"no window {window:#x}")
        pointer = x11.XGetImage(display, window, 0, 0, width.value, height.value, ALL_PLANES, Z_PIXMAP)
        if not pointer:
            sys.exit(f"window {window:#x} could not be read")
        image = XImage.from_address(pointer)
        try:
            if image.bits_per_pixel != 32 or image.byte_order != 0:
                sys.exit(f"unsupported pixel layout: {image.bits_per_pixel} bits, order {image.byte_order}")
            data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
            rows = rgb_rows(data, image.bytes_per_line, image.width, image.height)
            with open(target, "wb") as out:
                out.write(png(image.width, image.height, rows))
        finally:
            image.destroy_image(pointer)
    finally:
        x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
