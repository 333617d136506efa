// Helpers that several benchmarks share.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { zipStored } from "../tests/fixtures/make-scripted-book.mjs";

export const FIXTURES = path.join(import.meta.dirname, "../../shared/fixtures/epub");

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Resident memory, in KiB, of the WebKit web processes that descend from `pid`. */
export function webProcessMemory(pid) {
  const parentOf = new Map();
  const rows = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      parentOf.set(entry, stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (name.startsWith("WebKitWebProces")) {
        const rss = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${entry}/status`, "utf8"));
        rows.push([entry, rss ? Number(rss[1]) : 0]);
      }
    } catch {
      // gone meanwhile
    }
  }
  const descends = (p) => {
    for (let at = p; at && at !== "0"; at = parentOf.get(at)) if (at === String(pid)) return true;
    return false;
  };
  return rows.filter(([p]) => descends(p)).reduce((sum, [, rss]) => sum + rss, 0);
}

/** Samples `webProcessMemory(pid)` every 50 ms until stopped; gives the peak in KiB. */
export function peakMemory(pid) {
  let peak = 0;
  const timer = setInterval(() => (peak = Math.max(peak, webProcessMemory(pid))), 50);
  return () => {
    clearInterval(timer);
    return Math.max(peak, webProcessMemory(pid));
  };
}

/** childrens-literature.epub with its images padded (trailing bytes, stored) up to about `bytes`. */
export function paddedBook(target, bytes) {
  const source = path.join(FIXTURES, "childrens-literature.epub");
  const names = execFileSync("unzip", ["-Z1", source], { encoding: "utf8" }).split("\n").filter(Boolean);
  const entries = names.map((name) => [name, execFileSync("unzip", ["-p", source, name], { maxBuffer: 1 << 28 })]);
  const images = entries.filter(([name]) => /\.(jpe?g|png|gif)$/i.test(name));
  const size = entries.reduce((sum, [, data]) => sum + data.length, 0);
  const padding = Math.ceil((bytes - size) / images.length);
  for (const entry of images) entry[1] = Buffer.concat([entry[1], Buffer.alloc(padding, 0x20)]);
  fs.writeFileSync(target, zipStored(entries));
  return target;
}
