// Search of a common word in the real window: time from "Buscar" to the first listed result and
// to the final count line, the web process's memory before and at its peak during the search,
// and whether the interface answers meanwhile (page turns during the search, the longest gap
// between two animation frames). Books: the largest fixture (accessible_epub_3.epub), the one
// with the most text (moby-dick.epub), and a generated book of 3 MB in 60 chapters searched for a
// name found in three of them (at 12 %, 50 % and 90 %): its first result against the whole search.
// Run after `make web host`: xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" node bench/search.bench.mjs
//   (ROUNDS=n for more rounds, default 3)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By, startApp, until } from "../tests/e2e/harness.mjs";
import { click, waitForMove, waitForScreen } from "../tests/e2e/reader-window.mjs";
import { SAMPLE_BOOKS as FIXTURES } from "../tests/fixtures/sample-books.mjs";
import { manySectionsBook, RARE_NAME } from "../tests/fixtures/make-long-books.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const BOOKS = [
  ["accessible_epub_3.epub", "Abrir Accessible EPUB 3", "the"],
  ["moby-dick.epub", "Abrir Moby-Dick", "the"],
  ["many-sections.epub", "Abrir Livro de sessenta capítulos", RARE_NAME, manySectionsBook],
];

/** Resident memory in KiB of the web processes started for this HOME. */
function webProcessMemory(home) {
  let total = 0;
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const env = fs.readFileSync(`/proc/${pid}/environ`, "utf8");
      if (!env.split("\0").includes(`HOME=${home}`)) continue;
      const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
      if (!/Name:\s+WebKitWebProces/.test(status)) continue;
      total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch {
      // gone or not ours
    }
  }
  return total;
}

// In the page: starts the search, turns pages while it runs and reports the timings.
const MEASURE = `
  const [query, done] = arguments;
  const view = document.querySelector("foliate-view");
  const status = () => document.querySelector(".reader-search-status")?.textContent ?? "";
  const results = () => document.querySelectorAll(".reader-search-results li").length;
  const t0 = performance.now();
  let first = null, last = t0, maxGap = 0, turns = [], turning = null;
  const input = document.getElementById("reader-book-search");
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  setter.call(input, query);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  const observer = new MutationObserver(() => { if (first === null && results() > 0) first = performance.now() - t0; });
  observer.observe(document.body, { childList: true, subtree: true });
  view.addEventListener("relocate", () => {
    if (turning !== null) { turns.push(performance.now() - turning); turning = null; }
  });
  document.querySelector(".reader-search-submit").click();
  const turn = () => {
    if (!/Buscando/.test(status()) || turning !== null) return;
    turning = performance.now();
    document.querySelector('[aria-label="Próxima página"]').click();
  };
  const timer = setInterval(turn, 250);
  const frame = (now) => {
    maxGap = Math.max(maxGap, now - last);
    last = now;
    if (/ocorr/.test(status()) && !/Buscando/.test(status())) {
      clearInterval(timer);
      observer.disconnect();
      done({ first, end: performance.now() - t0, line: status(), results: results(), maxGap, turns });
    } else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "search-bench-"));
const answers = BOOKS.map(([name, , , make]) => {
  if (make) fs.writeFileSync(path.join(dir, name), make());
  else fs.copyFileSync(path.join(FIXTURES, name), path.join(dir, name));
  return path.join(dir, name);
});
const app = await startApp({ dialogAnswers: answers });
try {
  await app.waitForPage();
  await app.driver.manage().setTimeouts({ script: 300000 });
  for (let index = 0; index < BOOKS.length; index += 1) {
    await click(app, "Importar EPUB");
    await waitForScreen(app, "reader");
    await waitForMove(app);
    await click(app, "Biblioteca");
    await waitForScreen(app, "library");
  }
  for (const [name, open, query] of BOOKS) {
    const rows = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      await click(app, open);
      await waitForScreen(app, "reader");
      await waitForMove(app);
      const before = webProcessMemory(app.home);
      await click(app, "Buscar no livro");
      await app.driver.wait(until.elementLocated(By.id("reader-book-search")), 10000);
      let peak = before;
      const sampler = setInterval(() => (peak = Math.max(peak, webProcessMemory(app.home))), 100);
      const result = await app.driver.executeAsyncScript(MEASURE, query);
      clearInterval(sampler);
      rows.push({ ...result, before, peak });
      await click(app, "Biblioteca");
      await waitForScreen(app, "library");
    }
    const ms = (value) => `${Math.round(value)} ms`;
    const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;
    const turns = rows.flatMap((row) => row.turns);
    console.log(`${name}, "${query}" (${ROUNDS} rounds, medians): ${rows[0].line}`);
    const first = median(rows.map((r) => r.first));
    const end = median(rows.map((r) => r.end));
    console.log(`  first result ${ms(first)}, end ${ms(end)} (the first result at ${Math.round((first / end) * 100)} % of the whole search)`);
    console.log(`  web process ${mib(median(rows.map((r) => r.before)))} before, ${mib(median(rows.map((r) => r.peak)))} at the peak`);
    console.log(
      `  page turns during the search: ${turns.length}, median ${turns.length ? ms(median(turns)) : "-"}, slowest ${turns.length ? ms(Math.max(...turns)) : "-"}; longest frame gap ${ms(Math.max(...rows.map((r) => r.maxGap)))}`,
    );
  }
} finally {
  await app.quit();
  fs.rmSync(dir, { recursive: true, force: true });
}
