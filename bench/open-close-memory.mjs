// A reader going back and forth between books: several books opened and closed in turn, many
// times, in the real window (opened from the library, closed with "Biblioteca") and in bare
// foliate-js in the same web engine (a new view for each book, the one before closed and
// removed), one after the other in one run. After every close the page's heap is collected in
// full (the engine's inspector) and the web process's resident and proportional memory are read
// from /proc (smaps_rollup). Reported: the memory after each round of books, the growth per round
// (over the rounds after the first, when the engine's own caches have filled) and at the end, and
// the memory with the largest book open, each beside bare foliate-js's.
//
// Both sides are driven through the engine's inspector (WEBKIT_INSPECTOR_HTTP_SERVER), which
// collects the heap on request; the browser automation cannot share the engine's remote
// inspection with it, so this bench does not use WebDriver.
//
// Run after `make web host`:  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" node bench/open-close-memory.mjs
// (ROUNDS=n rounds of every book, default 10; BOOKS=novel,stories,diary,poems picks the
// generated books of bench/long-novel-book.mjs, in the order they are opened)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import Database from "better-sqlite3";
import { APP_ID, appEnv, drawnInSoftware, makeHome, testBinary } from "../tests/e2e/harness.mjs";
import { pagePolicy, serve } from "../tests/e2e/reader-engine-support.mjs";
import { insertRecord } from "../tests/fixtures/stored-records.mjs";
import { buildReaderPages, webProcesses } from "./bench-support.mjs";
import { connectInspector, spawnInspectable } from "./inspector.mjs";
import { GENERATED_BOOKS, generatedBook } from "./long-novel-book.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 10);
const BOOKS = (process.env.BOOKS ?? "novel,stories,diary,poems").split(",");
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
/** Quiet time after an opening and after a close, before memory is read. */
const SETTLE_MS = 2000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Resident and proportional memory of a process, in KiB. */
function memoryOf(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
  return { rss: field("Rss"), pss: field("Pss") };
}

/** The web process's memory once the page's heap has been collected in full and left to settle. */
async function settledMemory(page, parentPid) {
  await sleep(SETTLE_MS);
  await page.collect();
  await sleep(200);
  await page.collect();
  const [web] = webProcesses(parentPid);
  if (!web) throw new Error("no web process");
  return memoryOf(web);
}

const clickCard = (title) => `new Promise((done) => {
  const button = [...document.querySelectorAll("button.library-cover-card__open")].find((b) => b.getAttribute("aria-label") === ${JSON.stringify(`Abrir ${title}`)});
  const surface = document.querySelector(".reader-surface");
  const watch = new MutationObserver(() => {
    const view = surface.querySelector("foliate-view");
    if (!view || view.__benchListening) return;
    view.__benchListening = true;
    watch.disconnect();
    view.addEventListener("relocate", () => done(true), { once: true });
  });
  watch.observe(surface, { childList: true, subtree: true });
  button.click();
})`;

const closeBook = `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Biblioteca").click()`;
const libraryShown = (count) =>
  `document.querySelector(".app-shell")?.dataset.screen === "library" && document.querySelectorAll("button.library-cover-card__open:not([disabled])").length === ${count}`;

/** The program: the books in its library, opened from their cards and closed in turn. */
async function programSide(files) {
  const home = makeHome();
  const dataDir = path.join(home, ".local/share", APP_ID);
  const env = appEnv(home);
  const isLibrary = (url) => url.startsWith("lumenpage:");
  try {
    // a first start makes reader.db; the books are added while the program is stopped
    let { child, address } = await spawnInspectable(testBinary, [], env);
    try {
      const page = await connectInspector(address, isLibrary);
      await page.waitFor(libraryShown(0), "the empty library");
      page.close();
    } finally {
      child.kill();
      await new Promise((resolve) => child.once("exit", resolve));
    }
    fs.mkdirSync(path.join(dataDir, "library"), { recursive: true });
    const db = new Database(path.join(dataDir, "reader.db"));
    const ids = files.map(({ name, file }, index) => {
      const id = `00000000-0000-4000-9000-${index.toString(16).padStart(12, "0")}`;
      fs.copyFileSync(file, path.join(dataDir, "library", `${id}.epub`));
      insertRecord(db, "books", {
        id,
        fileName: path.basename(file),
        storedPath: `library/${id}.epub`,
        fileHash: id.replace(/-/g, "").padEnd(64, "0"),
        fileSize: fs.statSync(file).size,
        title: GENERATED_BOOKS[name].title,
        addedAt: new Date(Date.now() - index * 1000).toISOString(),
      });
      return id;
    });
    const lastOpened = (id) => db.prepare("SELECT last_opened_at AS at FROM books WHERE id = ?").get(id).at;

    ({ child, address } = await spawnInspectable(testBinary, [], env));
    try {
      const page = await connectInspector(address, isLibrary);
      await page.waitFor(libraryShown(files.length), "the library's cards");
      return await cycle(page, child.pid, files, {
        async open(index) {
          const before = lastOpened(ids[index]);
          await page.evaluate(clickCard(GENERATED_BOOKS[files[index].name].title));
          // the cover's store, the record and the library's refresh come after the first page
          for (let tries = 0; lastOpened(ids[index]) === before; tries += 1) {
            if (tries > 1200) throw new Error("the book's record was never updated");
            await sleep(50);
          }
        },
        async close() {
          await page.evaluate(closeBook);
          await page.waitFor(libraryShown(files.length), "the library after a close");
        },
      });
    } finally {
      db.close();
      child.kill();
    }
  } finally {
    fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

/** Bare foliate-js: a bench page that opens each book in a new view and closes the one before. */
async function bareSide(files, work) {
  await buildReaderPages(path.join(work, "page"), ["bare"]);
  const server = await serve(path.join(work, "page"), Object.fromEntries(files.map(({ file }) => [path.basename(file), file])), await pagePolicy());
  const home = makeHome();
  const env = { ...appEnv(home), ...(drawnInSoftware() ? { WEBKIT_DISABLE_COMPOSITING_MODE: "1" } : {}) };
  const { child, address } = await spawnInspectable(MINIBROWSER, [`${server.origin}/bare.html`], env);
  try {
    const page = await connectInspector(address, (url) => url.endsWith("/bare.html"));
    await page.waitFor("typeof window.benchOpenInTurn === 'function'", "the bench page");
    return await cycle(page, child.pid, files, {
      open: (index) => page.evaluate(`benchOpenInTurn(${JSON.stringify(`/books/${path.basename(files[index].file)}`)})`),
      close: () => page.evaluate("benchCloseInTurn()"),
    });
  } finally {
    child.kill();
    await server.close();
    fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

/** Opens and closes every book in turn for ROUNDS rounds; the memory at the start, after each round, and with the first book open. */
async function cycle(page, pid, files, { open, close }) {
  const start = await settledMemory(page, pid);
  const rounds = [];
  const opened = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    for (let index = 0; index < files.length; index += 1) {
      await open(index);
      if (index === 0) opened.push(await settledMemory(page, pid));
      await close();
    }
    rounds.push(await settledMemory(page, pid));
    console.error(`  round ${round + 1}: ${mib(rounds.at(-1).rss)} RSS, ${mib(rounds.at(-1).pss)} PSS`);
  }
  return { start, rounds, opened };
}

const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const work = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-open-close-"));
try {
  const files = BOOKS.map((name) => ({ name, file: generatedBook(name, path.join(work, `${name}.epub`)) }));
  console.error("program:");
  const program = await programSide(files);
  console.error("bare foliate-js:");
  const bare = await bareSide(files, work);

  const sizes = files.map(({ name, file }) => `${name} ${(fs.statSync(file).size / 1048576).toFixed(1)} MiB`).join(", ");
  console.log(`${ROUNDS} rounds of ${files.length} books opened and closed in turn (${sizes}); web process after a full collection`);
  const perRound = (side, key) => (side.rounds.at(-1)[key] - side.rounds[0][key]) / Math.max(1, side.rounds.length - 1);
  for (const key of ["rss", "pss"]) {
    const name = key.toUpperCase();
    console.log(`  ${name} after each round: program ${program.rounds.map((m) => (m[key] / 1024).toFixed(0)).join(" ")}`);
    console.log(`  ${" ".repeat(name.length)}                   bare    ${bare.rounds.map((m) => (m[key] / 1024).toFixed(0)).join(" ")}`);
    console.log(
      `  ${name} growth per round after the first: program ${(perRound(program, key) / 1024).toFixed(1)} MiB, bare ${(perRound(bare, key) / 1024).toFixed(1)} MiB; ` +
        `at the end: program ${mib(program.rounds.at(-1)[key])} (from ${mib(program.start[key])}), bare ${mib(bare.rounds.at(-1)[key])} (from ${mib(bare.start[key])}), ` +
        `ratio ${(program.rounds.at(-1)[key] / bare.rounds.at(-1)[key]).toFixed(2)}`,
    );
    const openedProgram = median(program.opened.map((m) => m[key]));
    const openedBare = median(bare.opened.map((m) => m[key]));
    console.log(`  ${name} with ${files[0].name} open (median): program ${mib(openedProgram)}, bare ${mib(openedBare)}, ratio ${(openedProgram / openedBare).toFixed(2)}`);
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
