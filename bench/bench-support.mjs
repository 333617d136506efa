// Helpers that several benchmarks share.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { zipStored } from "../tests/fixtures/make-scripted-book.mjs";
import { SAMPLE_BOOKS as FIXTURES } from "../tests/fixtures/sample-books.mjs";
import { buildPages } from "../tests/e2e/reader-engine-support.mjs";
export { FIXTURES };

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The WebKit web processes that descend from `pid`. */
export function webProcesses(pid) {
  const parentOf = new Map();
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      parentOf.set(entry, stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (name.startsWith("WebKitWebProces")) found.push(entry);
    } catch {
      // gone meanwhile
    }
  }
  const descends = (p) => {
    for (let at = p; at && at !== "0"; at = parentOf.get(at)) if (at === String(pid)) return true;
    return false;
  };
  return found.filter(descends);
}

const statusField = (pid, field) => {
  try {
    const match = new RegExp(`${field}:\\s+(\\d+)`).exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
};

/** Resident memory, in KiB, of the WebKit web processes that descend from `pid`. */
export function webProcessMemory(pid) {
  return webProcesses(pid).reduce((sum, p) => sum + statusField(p, "VmRSS"), 0);
}

/**
 * The growth of the web processes' resident memory over a stretch of work, in KiB, without
 * sampling while it runs: the kernel's own peak (VmHWM) is reset at the start ("5" into
 * clear_refs) and read at the end, so nothing of the measure competes with the work measured.
 */
export function memoryGrowth(pid) {
  const pids = webProcesses(pid);
  for (const p of pids) fs.writeFileSync(`/proc/${p}/clear_refs`, "5");
  const before = pids.reduce((sum, p) => sum + statusField(p, "VmRSS"), 0);
  return () => pids.reduce((sum, p) => sum + statusField(p, "VmHWM"), 0) - before;
}

/** garden-stories.epub with its images padded (trailing bytes, stored) up to about `bytes`. */
export function paddedBook(target, bytes) {
  const source = path.join(FIXTURES, "garden-stories.epub");
  const names = execFileSync("unzip", ["-Z1", source], { encoding: "utf8" }).split("\n").filter(Boolean);
  const entries = names.map((name) => [name, execFileSync("unzip", ["-p", source, name], { maxBuffer: 1 << 28 })]);
  const images = entries.filter(([name]) => /\.(jpe?g|png|gif)$/i.test(name));
  const size = entries.reduce((sum, [, data]) => sum + data.length, 0);
  const padding = Math.ceil((bytes - size) / images.length);
  for (const entry of images) entry[1] = Buffer.concat([entry[1], Buffer.alloc(padding, 0x20)]);
  fs.writeFileSync(target, zipStored(entries));
  return target;
}

/** Builds the bench pages (`bench/reader-pages`: the reader controller and bare foliate-js) into `outDir`. */
export const buildReaderPages = (outDir, pages = ["controller", "bare"]) => buildPages("bench/reader-pages", outDir, pages);
