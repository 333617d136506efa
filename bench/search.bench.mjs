// Search of the open book, against bare foliate-js's own `view.search()` on the same book in the
// same web engine, drawn the same way (without compositing), in one run. For each book and word:
// the time from the search's start to the first result and to its end, the results found, and
// the longest stretches in which the page ran no other task (a heartbeat of zero-delay timers:
// the page unanswered) and drew no frame, to a second after the end while the marks on the page
// may still be drawn; for the program also the web process's memory growth (its peak, VmHWM,
// reset when the search starts).
// - "program": the real window, the search typed into the search menu (to the final count line);
// - "controller": the reader controller on a bench page in the engine (MiniBrowser), the
//   session's search, and "again": the same search a second time in the same opening;
// - "bare": foliate-js alone on a bench page in the engine, its view's search, stopped at the
//   reader's limit of 500 results as the reader stops.
// Books: a generated 3 MB book of 60 chapters, a rare name in three of them (at 12 %, 50 % and
// 90 %) and a word that is in none; a generated 4 MB diary, 40 chapters and one 2 MB endnotes
// section, a rare name in 60 places (the first at 12 %) and a word that is in none; the sample
// novel (lantern-ship.epub) and the sample handbook (harbour-signals.epub, the largest) for a common word.
// Run after `make web host`: xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" node bench/search.bench.mjs
//   (ROUNDS=n for more rounds, default 3; BOOKS=many,diary,novel,handbook picks the books)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By, startApp, until } from "../tests/e2e/harness.mjs";
import { click, waitForMove, waitForScreen } from "../tests/e2e/reader-window.mjs";
import { pagePolicy, serve, startEngine } from "../tests/e2e/reader-engine-support.mjs";
import { diaryBook, DIARY_TITLE, manySectionsBook, RARE_NAME } from "../tests/fixtures/make-long-books.mjs";
import { HANDBOOK_TITLE, NOVEL_TITLE } from "../tests/fixtures/make-sample-books.mjs";
import { buildReaderPages, FIXTURES, median, memoryGrowth } from "./bench-support.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const ABSENT_WORD = "Wolframita";
// a very common word: hundreds of matches in each chapter, the search's 500 in the first one
const COMMON_WORD = "de";
const BOOKS = [
  { key: "many", name: "many-sections.epub", card: "Abrir Livro de sessenta capítulos", make: manySectionsBook, queries: [RARE_NAME, COMMON_WORD, ABSENT_WORD] },
  { key: "diary", name: "diary.epub", card: `Abrir ${DIARY_TITLE}`, make: diaryBook, queries: [RARE_NAME, COMMON_WORD, ABSENT_WORD] },
  { key: "novel", name: "lantern-ship.epub", card: `Abrir ${NOVEL_TITLE}`, queries: ["the"] },
  { key: "handbook", name: "harbour-signals.epub", card: `Abrir ${HANDBOOK_TITLE}`, queries: ["the"] },
].filter((book) => (process.env.BOOKS ?? "many,diary,novel,handbook").split(",").includes(book.key));

// In the program's page: types the word, starts the search and times it to the final count line.
const MEASURE = `
  const [query, done] = arguments;
  const status = () => document.querySelector(".reader-search-status")?.textContent ?? "";
  const results = () => document.querySelectorAll(".reader-search-results li").length;
  const input = document.getElementById("reader-book-search");
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  setter.call(input, query);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  let first = null, running = true, longestTask = 0, longestFrameGap = 0;
  let lastBeat = performance.now(), lastFrame = performance.now();
  const beat = () => {
    const now = performance.now();
    longestTask = Math.max(longestTask, now - lastBeat);
    lastBeat = now;
    if (running) setTimeout(beat, 0);
  };
  setTimeout(beat, 0);
  const t0 = performance.now();
  const observer = new MutationObserver(() => { if (first === null && results() > 0) first = performance.now() - t0; });
  observer.observe(document.body, { childList: true, subtree: true });
  document.querySelector(".reader-search-submit").click();
  const frame = (now) => {
    longestFrameGap = Math.max(longestFrameGap, now - lastFrame);
    lastFrame = now;
    if (/ocorr/.test(status()) && !/Buscando/.test(status())) {
      const end = performance.now() - t0;
      observer.disconnect();
      // the beats and frames go on a second more, while the marks on the page may be drawn
      setTimeout(() => {
        running = false;
        longestTask = Math.max(longestTask, performance.now() - lastBeat);
        done({ first, end, results: results(), line: status(), longestTask, longestFrameGap });
      }, 1000);
      const after = (now) => {
        longestFrameGap = Math.max(longestFrameGap, now - lastFrame);
        lastFrame = now;
        if (running) requestAnimationFrame(after);
      };
      requestAnimationFrame(after);
    } else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "search-bench-"));
const files = Object.fromEntries(
  BOOKS.map(({ name, make }) => {
    const file = path.join(dir, name);
    if (make) fs.writeFileSync(file, make());
    else fs.copyFileSync(path.join(FIXTURES, name), file);
    return [name, file];
  }),
);
const rows = new Map(BOOKS.flatMap((book) => book.queries.map((query) => [`${book.name}|${query}`, { program: [], controller: [], again: [], bare: [] }])));

async function programRounds() {
  const app = await startApp({ dialogAnswers: BOOKS.map(({ name }) => files[name]) });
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
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const book of BOOKS) {
        for (const query of book.queries) {
          await click(app, book.card);
          await waitForScreen(app, "reader");
          await waitForMove(app);
          await click(app, "Buscar no livro");
          await app.driver.wait(until.elementLocated(By.id("reader-book-search")), 10000);
          const growth = memoryGrowth(app.child.pid);
          const result = await app.driver.executeAsyncScript(MEASURE, query);
          rows.get(`${book.name}|${query}`).program.push({ ...result, memory: growth() });
          await click(app, "Biblioteca");
          await waitForScreen(app, "library");
        }
      }
    }
  } finally {
    await app.quit();
  }
}

async function engineRounds() {
  await buildReaderPages(path.join(dir, "page"));
  const server = await serve(path.join(dir, "page"), files, await pagePolicy());
  // drawn as the program draws on a machine without a GPU: without compositing
  process.env.WEBKIT_DISABLE_COMPOSITING_MODE = "1";
  const engine = await startEngine();
  delete process.env.WEBKIT_DISABLE_COMPOSITING_MODE;
  const run = (script, ...args) =>
    engine.driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; ${script}.then(done, (e) => done(String(e)));`, ...args);
  try {
    await engine.driver.manage().setTimeouts({ script: 300000 });
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const page of ["bare", "controller"]) {
        for (const book of BOOKS) {
          for (const query of book.queries) {
            await engine.driver.get(`${server.origin}/${page}.html`);
            await engine.driver.wait(() => engine.driver.executeScript("return typeof window.benchSearch === 'function'"), 60000);
            const opened = await run("window.benchOpen(arguments[0])", `/books/${book.name}`);
            if (typeof opened !== "number") throw new Error(`${page} could not open ${book.name}: ${opened}`);
            await new Promise((resolve) => setTimeout(resolve, 1000));
            const row = rows.get(`${book.name}|${query}`);
            const timing = await run("window.benchSearch(arguments[0])", query);
            if (typeof timing !== "object") throw new Error(`${page} could not search ${book.name}: ${timing}`);
            row[page].push(timing);
            if (page === "controller") row.again.push(await run("window.benchSearch(arguments[0])", query));
          }
        }
      }
    }
  } finally {
    await engine.stop();
    await server.close();
  }
}

try {
  await programRounds();
  await engineRounds();
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}

const ms = (values) => (values.some((value) => value === null) ? "-" : `${Math.round(median(values))} ms`);
console.log(`search, medians of ${ROUNDS} rounds: first result / end / results; longest stretch without a task / without a frame`);
for (const book of BOOKS) {
  for (const query of book.queries) {
    const row = rows.get(`${book.name}|${query}`);
    console.log(`${book.name}, "${query}"`);
    for (const side of ["program", "controller", "again", "bare"]) {
      const runs = row[side];
      const memory = side === "program" ? `; memory +${Math.round(median(runs.map((r) => r.memory)) / 1024)} MiB` : "";
      console.log(
        `  ${side.padEnd(10)} ${ms(runs.map((r) => r.first))} / ${ms(runs.map((r) => r.end))} / ${runs[0].results}; ` +
          `${ms(runs.map((r) => r.longestTask))} / ${ms(runs.map((r) => r.longestFrameGap))}${memory}`,
      );
    }
    const ours = median(row.controller.map((r) => r.end));
    const theirs = median(row.bare.map((r) => r.end));
    console.log(`  bare's end over the controller's: ${(theirs / ours).toFixed(1)}x; over the program's: ${(theirs / median(row.program.map((r) => r.end))).toFixed(1)}x`);
  }
}
