// Draws the brand images (1920x1080, transparent) as PNG files beside this script:
// the symbol, and the wordmark for light and for dark surfaces. Run: node generate-brand-images.mjs
import { writeFileSync } from "node:fs";
import { deflateSync, crc32 } from "node:zlib";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const WIDTH = 1920;
const HEIGHT = 1080;
const SAMPLES = 4;

const ACCENT = [184, 116, 58];
const PAPER = [251, 247, 238];
const INK = [36, 34, 31];

// 5x7 letters of the product name
const GLYPHS = {
  L: ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
  U: ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
  M: ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
  E: ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
  N: ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
  P: ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
  A: ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
  G: ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
};

function createCanvas() {
  return new Float64Array(WIDTH * HEIGHT * 4); // premultiplied RGBA, 0..1
}

function insideRoundedRect(px, py, x, y, w, h, r) {
  if (px < x || py < y || px > x + w || py > y + h) return false;
  const cx = Math.min(Math.max(px, x + r), x + w - r);
  const cy = Math.min(Math.max(py, y + r), y + h - r);
  return (px - cx) ** 2 + (py - cy) ** 2 <= r * r;
}

function fillRoundedRect(canvas, x, y, w, h, r, [red, green, blue], opacity = 1) {
  for (let py = Math.max(0, Math.floor(y)); py < Math.min(HEIGHT, Math.ceil(y + h)); py++) {
    for (let px = Math.max(0, Math.floor(x)); px < Math.min(WIDTH, Math.ceil(x + w)); px++) {
      let hits = 0;
      for (let sy = 0; sy < SAMPLES; sy++) {
        for (let sx = 0; sx < SAMPLES; sx++) {
          if (insideRoundedRect(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES, x, y, w, h, r)) hits++;
        }
      }
      if (hits === 0) continue;
      const alpha = (hits / (SAMPLES * SAMPLES)) * opacity;
      const i = (py * WIDTH + px) * 4;
      canvas[i] = (red / 255) * alpha + canvas[i] * (1 - alpha);
      canvas[i + 1] = (green / 255) * alpha + canvas[i + 1] * (1 - alpha);
      canvas[i + 2] = (blue / 255) * alpha + canvas[i + 2] * (1 - alpha);
      canvas[i + 3] = alpha + canvas[i + 3] * (1 - alpha);
    }
  }
}

// A rounded amber tile holding an open page and the letter L.
function drawSymbol(canvas, x, y, size) {
  fillRoundedRect(canvas, x, y, size, size, size * 0.22, ACCENT);
  const unit = size / 10;
  fillRoundedRect(canvas, x + unit * 2.2, y + unit * 2, unit * 5.6, unit * 6.2, unit * 0.5, PAPER);
  fillRoundedRect(canvas, x + unit * 3.3, y + unit * 3, unit * 1.1, unit * 4.2, unit * 0.3, ACCENT);
  fillRoundedRect(canvas, x + unit * 3.3, y + unit * 6.1, unit * 3.4, unit * 1.1, unit * 0.3, ACCENT);
}

function drawWord(canvas, text, x, y, cell, color) {
  let left = x;
  for (const letter of text) {
    GLYPHS[letter].forEach((row, rowIndex) => {
      [...row].forEach((bit, columnIndex) => {
        if (bit === "1") {
          fillRoundedRect(canvas, left + columnIndex * cell, y + rowIndex * cell, cell, cell, 0, color);
        }
      });
    });
    left += cell * 6;
  }
}

// The logo box shows only the middle of the image (about 42% of its width and a third of its
// height, a little above the centre), so the wordmark is drawn small inside that window.
function drawWordmark(canvas, color) {
  const symbolSize = 120;
  const cell = 12;
  const wordWidth = "LUMENPAGE".length * cell * 6 - cell;
  const gap = 32;
  const centreY = HEIGHT * 0.444;
  const left = (WIDTH - (symbolSize + gap + wordWidth)) / 2;
  drawSymbol(canvas, left, centreY - symbolSize / 2, symbolSize);
  drawWord(canvas, "LUMENPAGE", left + symbolSize + gap, centreY - (cell * 7) / 2, cell, color);
}

function encodePng(canvas) {
  const raw = Buffer.alloc(HEIGHT * (WIDTH * 4 + 1));
  for (let row = 0; row < HEIGHT; row++) {
    const offset = row * (WIDTH * 4 + 1);
    raw[offset] = 0; // no filter
    for (let column = 0; column < WIDTH; column++) {
      const i = (row * WIDTH + column) * 4;
      const alpha = canvas[i + 3];
      const o = offset + 1 + column * 4;
      for (let channel = 0; channel < 3; channel++) {
        raw[o + channel] = alpha > 0 ? Math.round((canvas[i + channel] / alpha) * 255) : 0;
      }
      raw[o + 3] = Math.round(alpha * 255);
    }
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(WIDTH, 0);
  header.writeUInt32BE(HEIGHT, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const here = dirname(fileURLToPath(import.meta.url));
const images = {
  logofinal: (canvas) => drawSymbol(canvas, (WIDTH - 720) / 2, (HEIGHT - 720) / 2, 720),
  logocompletaparafundoclaro: (canvas) => drawWordmark(canvas, INK),
  logocompletaparafundopreto: (canvas) => drawWordmark(canvas, PAPER),
};
for (const [name, draw] of Object.entries(images)) {
  const canvas = createCanvas();
  draw(canvas);
  writeFileSync(join(here, `${name}.png`), encodePng(canvas));
}
