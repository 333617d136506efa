// The library at scale in the real window: generated data folders of 0, 1,000 and 5,000 books
// with real cover images (about 127 KB each); start to the first painted card, time to the
// covers in view, a search keystroke's cost, and the web process's resident memory.
// Run after `make web host`:  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" node bench/library-scale.mjs
// (LUMENPAGE_BUILD_DIR picks the build; COUNTS=0,1000,5000 and ROUNDS=3 by default)
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { generateLibrary } from "../tests/fixtures/generate-library.mjs";
import { median, webProcessMemory } from "./bench-support.mjs";
import { POEMS_COVER } from "../tests/fixtures/make-sample-books.mjs";
import { SAMPLE_BOOKS } from "../tests/fixtures/sample-books.mjs";

const ROOT = path.join(import.meta.dirname, "..");
const BUILD = path.resolve(ROOT, process.env.LUMENPAGE_BUILD_DIR ?? "build");
const PROGRAM = path.join(BUILD, "bench/bench_library_scale");
const PROBE = path.join(import.meta.dirname, "library-scale-probe.js");
const FIXTURE = path.join(SAMPLE_BOOKS, "salt-marsh-songs.epub");
const COUNTS = (process.env.COUNTS ?? "0,1000,5000").split(",").map(Number);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const COVER_BYTES = 127 * 1024;


/** A real JPEG cover, with trailing bytes (which decoders ignore) up to the usual cover size. */
function coverImage() {
  const jpeg = execFileSync("unzip", ["-p", FIXTURE, `OEBPS/${POEMS_COVER}`], { maxBuffer: 1 << 24 });
  return Buffer.concat([jpeg, Buffer.alloc(Math.max(0, COVER_BYTES - jpeg.length), 0)]);
}

/** Starts the program on `home`; resolves with the times (ms since the start) of its messages. */
function runOnce(home) {
  return new Promise((resolve, reject) => {
    const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, "data"), XDG_CACHE_HOME: path.join(home, "cache"), NO_AT_BRIDGE: "1" };
    const start = performance.now();
    const child = spawn(PROGRAM, [PROBE], { env, stdio: ["ignore", "pipe", "inherit"] });
    const result = { memoryKiB: 0 };
    let buffered = "";
    child.stdout.on("data", (data) => {
      buffered += data;
      let newline;
      while ((newline = buffered.indexOf("\n")) >= 0) {
        const line = buffered.slice(0, newline);
        buffered = buffered.slice(newline + 1);
        const at = performance.now() - start;
        if (process.env.BENCH_DEBUG) console.error(at.toFixed(0), line.slice(0, 80));
        const [word, ...rest] = line.split(" ");
        if (word === "shown") result.shown = at;
        else if (word === "covers") {
          result.covers = at;
          result.coversInView = Number(rest[0] ?? 0);
        } else if (word === "memory") result.memoryKiB = webProcessMemory(child.pid);
        else if (word === "keystroke") result.keystroke = JSON.parse(rest.join(" "));
        else if (word === "error") reject(new Error(line));
      }
    });
    child.on("exit", (code) => (code === 0 ? resolve(result) : reject(new Error(`the program exited with ${code}`))));
  });
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-library-scale-"));
try {
  const cover = coverImage();
  const results = new Map();
  for (const count of COUNTS) {
    const home = path.join(work, `books-${count}`);
    fs.mkdirSync(path.join(home, "cache"), { recursive: true });
    await runOnce(home); // creates reader.db and warms the caches
    generateLibrary(path.join(home, "data", "com.lumenpage.epubreader"), count, cover);
    const rounds = [];
    for (let round = 0; round < ROUNDS; round += 1) rounds.push(await runOnce(home));
    results.set(count, rounds);
  }
  const base = results.get(COUNTS[0]);
  const baseShown = median(base.map((r) => r.shown));
  const baseMemory = median(base.map((r) => r.memoryKiB));
  console.log(`library at scale (median of ${ROUNDS} starts each; covers of ${(cover.length / 1024).toFixed(0)} KiB)`);
  for (const [count, rounds] of results) {
    const shown = median(rounds.map((r) => r.shown));
    const covers = median(rounds.map((r) => r.covers - r.shown));
    const memory = median(rounds.map((r) => r.memoryKiB));
    let line = `  ${String(count).padStart(5)} books: first card ${shown.toFixed(0)} ms (${(shown / baseShown).toFixed(2)}x the ${COUNTS[0]}-book start, aim <= 1.3)`;
    if (count > 0) {
      const handled = rounds.flatMap((r) => r.keystroke.handled);
      const settled = rounds.flatMap((r) => r.keystroke.settled);
      line += `; covers in view ${covers.toFixed(0)} ms later (${rounds[0].coversInView} cards, aim <= 1000)`;
      line += `; keystroke handled in ${median(handled).toFixed(1)} ms median, ${Math.max(...handled).toFixed(1)} ms worst (aim < 16)`;
      line += `, grid settled in ${median(settled).toFixed(0)} ms median, ${Math.max(...settled).toFixed(0)} ms worst`;
    }
    line += `; web process ${(memory / 1024).toFixed(0)} MiB (+${((memory - baseMemory) / 1024).toFixed(0)} MiB, aim < 150 at 5,000)`;
    console.log(line);
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
