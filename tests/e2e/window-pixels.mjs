// The pixels of a window's screenshot (`app.screenshot`, written by capture_window.py), read back
// for checks of what the window drew. Screenshot coordinates are the page's CSS pixels.
import fs from "node:fs";
import zlib from "node:zlib";

/** The pixel colours of a PNG written by capture_window.py (8-bit RGB, unfiltered rows). */
export function readPng(file) {
  const bytes = fs.readFileSync(file);
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  const parts = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    if (bytes.toString("latin1", at + 4, at + 8) === "IDAT") parts.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(parts));
  const stride = 1 + width * 3;
  return { width, height, at: (x, y) => [...raw.subarray(y * stride + 1 + x * 3, y * stride + 4 + x * 3)] };
}
