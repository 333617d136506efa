// Click on a book's card to the frame on screen that shows its first page, in the real window
// (the book's bytes travel through read_library_file), against bare foliate-js in the same web
// engine, drawn the same way (without compositing), fetching the same bytes raw over HTTP.
//
// Each round runs the program and then bare foliate-js, for every book:
// - a first opening after a restart: the program started anew with the book never opened (no
//   cover, no position, its first title); bare, a new engine and a new page;
// - a re-opening: the program back in the library (the book's cover and record stored), the same
//   card again; bare, the same page opening the book again.
// End point on both sides: the second animation frame after the view's first `relocate` (in the
// program, once the reader is also the screen shown), the frame in which that page was drawn
// having been handed on. Memory: the web process's growth over the opening (to its first page
// and, in the program, the cover's store and the library's refresh after it), read from the
// kernel's own peak (VmHWM, reset by clear_refs at the click): nothing samples while it runs.
// Then the transfer alone in the program's window, each book three times: read_library_file's
// answer drained without decoding (the transport and the format), decoded by the page's decoder,
// and the raw bytes through plugin:fs|read_file; bare: its raw fetch.
// FADE=1 puts back the cross-fades that the window drawn without compositing no longer has.
// RAW=1 has the page ask for the book through plugin:fs|read_file, which answers the raw bytes,
// instead of read_library_file's array of numbers: what the answer's format costs the opening.
// OUTSIDE=1 (FRAMES=<folder> keeps each changed picture) also watches the program's window from the X server while the small books open
// (bench/first-frame-watch.py) and reports when the pixels of the settled first page first stood
// on screen, as a check of the end point.
//
// Run after `make web host`:  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" node bench/click-to-page.mjs
// (ROUNDS=n, default 3; BOOKS=moby,sous,10,25,150 picks the books, and novel, stories, diary and
// poems the generated books of bench/long-novel-book.mjs; OUTSIDE=1; FADE=1; RAW=1)
// "10" is a generated book shaped like a large one of a real library (bench/many-entries-book.mjs):
// 10 MiB in 2,021 zip entries, a 250 KB package and a 450 KB navigation document.
import { spawn } from "node:child_process";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import Database from "better-sqlite3";
import { startApp, By, until } from "../tests/e2e/harness.mjs";
import { pagePolicy, serve, startEngine } from "../tests/e2e/reader-engine-support.mjs";
import { buildReaderPages, FIXTURES, median, memoryGrowth, paddedBook } from "./bench-support.mjs";
import { manyEntriesBook } from "./many-entries-book.mjs";
import { GENERATED_BOOKS, generatedBook } from "./long-novel-book.mjs";
import { inlineModule } from "./page-source.mjs";
import { insertRecord } from "../tests/fixtures/stored-records.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const WANTED = (process.env.BOOKS ?? "moby,sous,10,25,150").split(",");
const OUTSIDE = process.env.OUTSIDE === "1";
const MB = 1000 * 1000;
const SMALL = 10 * MB;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const db = (dataDir, options) => new Database(path.join(dataDir, "reader.db"), options);

/** Adds one catalogue row for a book file copied into the library; gives the book's id. */
function addToLibrary(dataDir, index, file) {
  const id = `00000000-0000-4000-9000-${index.toString(16).padStart(12, "0")}`;
  fs.mkdirSync(path.join(dataDir, "library"), { recursive: true });
  fs.copyFileSync(file, path.join(dataDir, "library", `${id}.epub`));
  const connection = db(dataDir);
  try {
    insertRecord(connection, "books", {
      id,
      fileName: path.basename(file),
      storedPath: `library/${id}.epub`,
      fileHash: id.replace(/-/g, "").padEnd(64, "0"),
      fileSize: fs.statSync(file).size,
      title: path.basename(file, ".epub"),
      addedAt: new Date().toISOString(),
    });
  } finally {
    connection.close();
  }
  return id;
}

/** Makes the book never opened again: its first title, no author, cover, position or time. */
function forgetOpenings(dataDir, id, file) {
  const connection = db(dataDir);
  try {
    connection.prepare("DELETE FROM reading_positions WHERE book_id = ?").run(id);
    connection.prepare("UPDATE books SET title = ?, author = NULL, cover_path = NULL, last_opened_at = NULL WHERE id = ?").run(path.basename(file, ".epub"), id);
  } finally {
    connection.close();
  }
  const covers = path.join(dataDir, "library", "covers");
  for (const name of fs.existsSync(covers) ? fs.readdirSync(covers) : []) if (name.startsWith(id)) fs.rmSync(path.join(covers, name));
}

const bookRow = (dataDir, id) => {
  const connection = db(dataDir, { readonly: true });
  try {
    return connection.prepare("SELECT title, last_opened_at AS lastOpenedAt FROM books WHERE id = ?").get(id);
  } finally {
    connection.close();
  }
};

/** Waits for the library with the book's card enabled, then lets the screen come to rest. */
async function cardReady(app, id) {
  const label = `Abrir ${bookRow(app.dataDir, id).title}`;
  const button = await app.driver.wait(until.elementLocated(By.css(`button[aria-label="${label}"]`)), 60000);
  await app.driver.wait(until.elementIsEnabled(button), 60000);
  await sleep(1500);
  return label;
}

/** Clicks the card; resolves with {ms, clickedAt}: the end point above, and the click's wall-clock time. */
function clickToFirstFrame(app, label) {
  return app.driver.executeAsyncScript(
    `const [label, done] = arguments;
     const button = [...document.querySelectorAll("button.library-cover-card__open")].find((b) => b.getAttribute("aria-label") === label);
     const shell = document.querySelector(".app-shell");
     const surface = document.querySelector(".reader-surface");
     let relocated = false;
     let finished = false;
     const finish = () => {
       if (finished || !relocated || shell.dataset.screen !== "reader") return;
       finished = true;
       observer.disconnect();
       requestAnimationFrame(() => requestAnimationFrame(() => done({ ms: performance.now() - started, clickedAt })));
     };
     const observer = new MutationObserver(() => {
       const view = surface.querySelector("foliate-view");
       if (view && !view.__benchListening) {
         view.__benchListening = true;
         view.addEventListener("relocate", () => { relocated = true; finish(); }, { once: true });
       }
       finish();
     });
     observer.observe(shell, { attributes: true, subtree: true, childList: true, attributeFilter: ["data-screen"] });
     // the bridge's key, seen once on the page's own first request, for the transfer measure below
     if (!window.__benchKey) {
       const pageFetch = window.fetch;
       window.fetch = function (url, init) {
         const key = init?.headers?.["Lumenpage-Key"];
         if (key) { window.__benchKey = key; window.fetch = pageFetch; }
         return pageFetch.call(this, url, init);
       };
     }
     const clickedAt = Date.now();
     const started = performance.now();
     button.click();`,
    label,
  );
}

/** Watches the program's window while `work` runs; adds the ms from the click to the first frame showing the settled page. */
async function watchOutside(app, seconds, work) {
  const windows = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(app.programPid())], { encoding: "utf8" });
  const frames = process.env.FRAMES ? [process.env.FRAMES] : [];
  const watcher = spawn("python3", [path.join(import.meta.dirname, "first-frame-watch.py"), windows.trim().split("\n")[0], String(seconds), ...frames]);
  let output = "";
  watcher.stdout.on("data", (data) => (output += data));
  while (!output.startsWith("ready")) await sleep(5);
  const result = await work();
  await new Promise((resolve) => watcher.on("close", resolve));
  const changes = JSON.parse(output.slice("ready".length));
  // the first picture within a few levels of the settled page: the page, its shading still fading
  const first = changes.find(([, , distance]) => distance <= 8);
  if (process.env.BENCH_DEBUG) console.error(JSON.stringify({ ms: result.ms, changes: changes.map(([at, d, distance]) => [Math.round(at - result.clickedAt), d, distance]) }));
  return { ...result, outside: first[0] - result.clickedAt };
}

/** One opening in the program: the figure, its memory growth and (with OUTSIDE) the outside figure. */
async function openInProgram(app, book, label) {
  const growth = memoryGrowth(app.child.pid);
  const run = () => clickToFirstFrame(app, label);
  const result = OUTSIDE && book.size < SMALL ? await watchOutside(app, 4, run) : await run();
  // the cover's store, the record and the library's refresh come after the first page
  await app.driver.wait(async () => bookRow(app.dataDir, book.id).lastOpenedAt !== null, 120000);
  await sleep(book.size < SMALL ? 1000 : 3000);
  return { ...result, memory: growth() };
}

async function backToLibrary(app) {
  await app.driver.findElement(By.xpath("//button[normalize-space(.)='Biblioteca']")).click();
  await app.driver.wait(async () => (await app.driver.executeScript("return document.querySelector('.app-shell').dataset.screen")) === "library", 60000);
}

// FADE=1 puts the screen switch's cross-fades back where the window draws without compositing,
// to see what they cost there.
const FADES = `:root[data-rendering="software"] .reader-surface { transition: opacity .44s var(--ease-standard) }
  :root[data-rendering="software"] .library-backdrop { transition: opacity .44s var(--ease-standard), visibility 0s linear .44s }
  :root[data-rendering="software"] .library-backdrop--visible { transition-delay: 0s }
  :root[data-rendering="software"] .library-backdrop__content { transition: opacity .36s var(--ease-standard), transform .44s var(--ease-emphasized) }`;

async function programRound(app, book) {
  await app.stop();
  forgetOpenings(app.dataDir, book.id, book.file);
  await app.restart();
  await app.waitForPage();
  await app.driver.manage().setTimeouts({ script: 600000 });
  if (process.env.RAW === "1") {
    await app.driver.executeScript(`const pageFetch = window.fetch;
      window.__benchUnwrappedFetch = pageFetch;
      window.fetch = function (url, init) {
        const fileName = String(url).endsWith("/read_library_file") ? JSON.parse(init.body).fileName : "";
        if (fileName.endsWith(".epub")) {
          url = "ipc://localhost/" + encodeURIComponent("plugin:fs|read_file");
          init = { ...init, body: JSON.stringify({ path: "library/" + fileName, options: { baseDir: "AppLocalData" } }) };
        }
        return pageFetch.call(this, url, init);
      };`);
  }
  if (process.env.FADE === "1") {
    await app.driver.executeScript("const style = document.createElement('style'); style.textContent = arguments[0]; document.head.append(style);", FADES);
  }
  const first = await openInProgram(app, book, await cardReady(app, book.id));
  await backToLibrary(app);
  const again = await openInProgram(app, book, await cardReady(app, book.id));
  await backToLibrary(app);
  return { first, again };
}

async function bareRound(server, book) {
  // bare foliate-js drawn as the program is drawn here: without compositing
  process.env.WEBKIT_DISABLE_COMPOSITING_MODE = "1";
  const engine = await startEngine();
  delete process.env.WEBKIT_DISABLE_COMPOSITING_MODE;
  try {
    await engine.driver.manage().setTimeouts({ script: 600000 });
    await engine.driver.get(`${server.origin}/bare.html`);
    await sleep(1000);
    const open = async () => {
      const growth = memoryGrowth(engine.webDriverPid);
      const ms = await engine.driver.executeAsyncScript(
        "const done = arguments[arguments.length - 1]; window.benchFetchAndOpen(arguments[0]).then(done, (e) => done(String(e)));",
        `/books/${path.basename(book.file)}`,
      );
      if (typeof ms !== "number") throw new Error(`bare foliate-js could not open ${book.file}: ${ms}`);
      await sleep(book.size < SMALL ? 1000 : 3000);
      return { ms, memory: growth() };
    };
    const first = await open();
    const again = await open();
    const fetchMs = await engine.driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1]; window.benchFetch(arguments[0]).then(done, (e) => done(String(e)));",
      `/books/${path.basename(book.file)}`,
    );
    return { first, again, fetchMs };
  } finally {
    await engine.stop();
  }
}

/** The transfer alone in the program's window: drained, decoded and raw, each the median of three. */
async function transferInProgram(app, id) {
  const decoder = await inlineModule("web/platform/byteArrayDecoder.ts", ["web/shared/nextTask.ts"]);
  return app.driver.executeAsyncScript(
    `const [name, done] = arguments;
     ${decoder}
     const post = (command, args) => (window.__benchUnwrappedFetch ?? fetch)("ipc://localhost/" + encodeURIComponent(command), {
       method: "POST", headers: {"Content-Type": "application/json", ...(window.__benchKey ? {"Lumenpage-Key": window.__benchKey} : {})}, body: JSON.stringify(args)});
     const med = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
     (async () => {
       const drained = [], decoded = [], raw = [];
       let textBytes = 0;
       for (let r = 0; r < 3; r++) {
         let t = performance.now();
         const reader = (await post("read_library_file", { fileName: name })).body.getReader();
         textBytes = 0;
         // with the decoder's pauses, so that the host's watch sees the page answer
         let slice = performance.now();
         for (;;) {
           const { done, value } = await reader.read();
           if (done) break;
           textBytes += value.length;
           if (performance.now() - slice > 50) { await new Promise((resolve) => setTimeout(resolve, 0)); slice = performance.now(); }
         }
         drained.push(performance.now() - t);
         t = performance.now();
         const response = await post("read_library_file", { fileName: name });
         await decodeByteArrayStream(response.body, Number(response.headers.get("Content-Length")) || undefined);
         decoded.push(performance.now() - t);
         t = performance.now();
         await (await post("plugin:fs|read_file", { path: "library/" + name, options: { baseDir: "AppLocalData" } })).arrayBuffer();
         raw.push(performance.now() - t);
       }
       done({ drained: med(drained), decoded: med(decoded), raw: med(raw), textBytes });
     })().catch((e) => done({ error: String(e) }));`,
    `${id}.epub`,
  );
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-click-bench-"));
try {
  const files = [];
  if (WANTED.includes("moby")) files.push(path.join(FIXTURES, "moby-dick.epub"));
  if (WANTED.includes("sous")) files.push(path.join(FIXTURES, "sous-le-vent.epub"));
  if (WANTED.includes("10")) files.push(manyEntriesBook(path.join(work, "many-entries-10mib.epub")));
  if (WANTED.includes("25")) files.push(paddedBook(path.join(work, "padded-25mb.epub"), 25 * MB));
  if (WANTED.includes("150")) files.push(paddedBook(path.join(work, "padded-150mb.epub"), 150 * MB));
  for (const name of Object.keys(GENERATED_BOOKS)) if (WANTED.includes(name)) files.push(generatedBook(name, path.join(work, `${name}.epub`)));

  await buildReaderPages(path.join(work, "page"), ["bare"]);
  const server = await serve(path.join(work, "page"), Object.fromEntries(files.map((file) => [path.basename(file), file])), await pagePolicy());

  const app = await startApp();
  const results = new Map();
  try {
    await app.waitForPage();
    const books = files.map((file, index) => ({ file, size: fs.statSync(file).size, id: addToLibrary(app.dataDir, index, file) }));
    for (const book of books) results.set(book.file, { program: [], bare: [] });
    // alternating rounds: the program, then bare, for each book in turn
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const book of books) {
        results.get(book.file).program.push(await programRound(app, book));
        results.get(book.file).bare.push(await bareRound(server, book));
        const last = (side) => results.get(book.file)[side].at(-1);
        console.error(
          `round ${round + 1} ${path.basename(book.file)}: program ${last("program").first.ms.toFixed(0)} / ${last("program").again.ms.toFixed(0)} ms, ` +
            `bare ${last("bare").first.ms.toFixed(0)} / ${last("bare").again.ms.toFixed(0)} ms`,
        );
      }
    }
    for (const book of books) {
      // Three 150 MB answers in a row can keep the host's watch unanswered until it ends the
      // page: the openings' figures are still reported.
      const transfer = await transferInProgram(app, book.id).catch((error) => ({ error: String(error) }));
      results.get(book.file).transfer = transfer;
      if (transfer.error) {
        await app.restart();
        await app.waitForPage();
      }
    }
  } finally {
    await app.quit();
    await server.close();
  }

  const ms = (values) => `${median(values).toFixed(0)} ms (${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)})`;
  const mib = (kib) => `+${(kib / 1024).toFixed(0)} MiB`;
  console.log(`click to the frame showing the first page; median of ${ROUNDS} alternating rounds (range)`);
  for (const [file, { program, bare, transfer }] of results) {
    const size = fs.statSync(file).size;
    const pick = (side, opening, key) => side.map((round) => round[opening][key]);
    console.log(`  ${path.basename(file)} (${(size / 1048576).toFixed(1)} MiB)`);
    for (const opening of ["first", "again"]) {
      const ours = pick(program, opening, "ms");
      const theirs = pick(bare, opening, "ms");
      console.log(
        `    ${opening === "first" ? "first opening after a restart" : "re-opening                   "}: program ${ms(ours)}, bare ${ms(theirs)}, ` +
          `ratio ${(median(ours) / median(theirs)).toFixed(2)}; memory ${mib(median(pick(program, opening, "memory")))} against ${mib(median(pick(bare, opening, "memory")))} ` +
          `(ratio ${(median(pick(program, opening, "memory")) / median(pick(bare, opening, "memory"))).toFixed(2)})` +
          (OUTSIDE && size < SMALL ? `; program seen from the X server ${ms(pick(program, opening, "outside"))}` : ""),
      );
    }
    if (transfer.error) {
      console.log(`    transfer alone: not measured (${transfer.error.split("\n")[0]})`);
      continue;
    }
    console.log(
      `    transfer alone: read_library_file drained ${transfer.drained.toFixed(0)} ms (${(transfer.textBytes / 1048576).toFixed(1)} MiB of text), ` +
        `decoded ${transfer.decoded.toFixed(0)} ms, raw plugin:fs|read_file ${transfer.raw.toFixed(0)} ms; bare raw fetch ${median(bare.map((round) => round.fetchMs)).toFixed(0)} ms`,
    );
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
