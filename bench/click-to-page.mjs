// Click on a book in the library to its first rendered page, in the real window (the book's
// bytes travel through read_library_file), against a bare foliate-js page in the same web
// engine that fetches the same bytes raw and opens them; and the web process's peak memory
// during the opening, against the book's size. For moby-dick.epub and generated books of about
// 25 MB and 150 MB (a fixture with its images padded).
// Run after `make web host`:  xvfb-run -a -s "-screen 0 1920x1080x24" node bench/click-to-page.mjs
// (ROUNDS=n, default 3; BOOKS=moby,25,150 picks the books)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import Database from "better-sqlite3";
import { startApp, By, until } from "../tests/e2e/harness.mjs";
import { pagePolicy, ROOT, serve, startEngine } from "../tests/e2e/reader-engine-support.mjs";
import { FIXTURES, median, paddedBook, peakMemory, webProcessMemory } from "./bench-support.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const WANTED = (process.env.BOOKS ?? "moby,25,150").split(",");
const MB = 1000 * 1000;

/** Adds one catalogue row for a book file copied into the library; gives the book's id. */
function addToLibrary(dataDir, index, file) {
  const id = `00000000-0000-4000-9000-${index.toString(16).padStart(12, "0")}`;
  const title = path.basename(file, ".epub");
  fs.mkdirSync(path.join(dataDir, "library"), { recursive: true });
  fs.copyFileSync(file, path.join(dataDir, "library", `${id}.epub`));
  const db = new Database(path.join(dataDir, "reader.db"));
  try {
    db.prepare(
      `INSERT INTO books (id, file_name, stored_path, file_hash, file_size, title, added_at)
       VALUES (?, ?, ?, ?, ?, ?, ?)`,
    ).run(id, path.basename(file), `library/${id}.epub`, id.replace(/-/g, "").padEnd(64, "0"), fs.statSync(file).size, title, new Date().toISOString());
  } finally {
    db.close();
  }
  return id;
}

/** The card's label: its title changes to the book's own once the book has been opened. */
function cardLabel(dataDir, id) {
  const db = new Database(path.join(dataDir, "reader.db"), { readonly: true });
  try {
    return `Abrir ${db.prepare("SELECT title FROM books WHERE id = ?").get(id).title}`;
  } finally {
    db.close();
  }
}

/** Clicks the card's open button; resolves with the ms until the first page has been rendered. */
function clickToFirstPage(app, label) {
  return app.driver.executeAsyncScript(
    `const [label, done] = arguments;
     const button = [...document.querySelectorAll("button.library-cover-card__open")].find((b) => b.getAttribute("aria-label") === label);
     const shell = document.querySelector(".app-shell");
     const surface = document.querySelector(".reader-surface");
     let relocated = false;
     const started = performance.now();
     const finish = () => {
       if (!relocated || shell.dataset.screen !== "reader") return;
       observer.disconnect();
       requestAnimationFrame(() => setTimeout(() => done(performance.now() - started)));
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
     button.click();`,
    label,
  );
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-click-bench-"));
try {
  const books = [];
  if (WANTED.includes("moby")) books.push(path.join(FIXTURES, "moby-dick.epub"));
  if (WANTED.includes("25")) books.push(paddedBook(path.join(work, "padded-25mb.epub"), 25 * MB));
  if (WANTED.includes("150")) books.push(paddedBook(path.join(work, "padded-150mb.epub"), 150 * MB));

  // the program: every book in its library, each opened from its card
  const inApp = new Map();
  const app = await startApp();
  try {
    await app.waitForPage();
    const ids = books.map((file, index) => addToLibrary(app.dataDir, index, file));
    await app.restart();
    await app.driver.manage().setTimeouts({ script: 600000 });
    for (const [index, file] of books.entries()) {
      const times = [];
      let peak = 0;
      for (let round = 0; round < ROUNDS; round += 1) {
        const label = cardLabel(app.dataDir, ids[index]);
        const button = await app.driver.wait(until.elementLocated(By.css(`button[aria-label="${label}"]`)), 60000).catch(async (error) => {
          console.error(await app.driver.executeScript("return document.body.innerText"));
          throw error;
        });
        await app.driver.wait(until.elementIsEnabled(button), 60000);
        const before = webProcessMemory(app.child.pid);
        const stop = peakMemory(app.child.pid);
        times.push(await clickToFirstPage(app, label));
        peak = Math.max(peak, stop() - before);
        await app.driver.findElement(By.xpath("//button[normalize-space(.)='Biblioteca']")).click();
        await app.driver.wait(async () => (await app.driver.executeScript("return document.querySelector('.app-shell').dataset.screen")) === "library", 60000);
      }
      inApp.set(file, { time: median(times), peak });
    }
  } finally {
    await app.quit();
  }

  // bare foliate-js in the same engine, fetching the raw bytes
  const bare = new Map();
  const { build } = await import(path.join(ROOT, "node_modules/vite/dist/node/index.js"));
  await build({
    root: path.join(ROOT, "bench/reader-pages"),
    logLevel: "warn",
    configFile: false,
    build: { outDir: path.join(work, "page"), emptyOutDir: true, target: "es2022", rollupOptions: { input: { bare: path.join(ROOT, "bench/reader-pages/bare.html") } } },
  });
  const served = Object.fromEntries(books.map((file) => [path.basename(file), file]));
  const server = await serve(path.join(work, "page"), served, await pagePolicy());
  const engine = await startEngine();
  try {
    await engine.driver.manage().setTimeouts({ script: 600000 });
    for (const file of books) {
      const times = [];
      let peak = 0;
      for (let round = 0; round < ROUNDS; round += 1) {
        await engine.driver.get(`${server.origin}/bare.html`);
        const before = webProcessMemory(engine.webDriverPid);
        const stop = peakMemory(engine.webDriverPid);
        const ms = await engine.driver.executeAsyncScript(
          "const done = arguments[arguments.length - 1]; window.benchFetchAndOpen(arguments[0]).then(done, (e) => done(String(e)));",
          `/books/${path.basename(file)}`,
        );
        peak = Math.max(peak, stop() - before);
        if (typeof ms !== "number") throw new Error(`bare foliate-js could not open ${file}: ${ms}`);
        times.push(ms);
      }
      bare.set(file, { time: median(times), peak });
    }
  } finally {
    await engine.stop();
    await server.close();
  }

  console.log(`click to first page (median of ${ROUNDS}; growth of the web process's resident memory from the click to its peak)`);
  for (const file of books) {
    const size = fs.statSync(file).size;
    const ours = inApp.get(file);
    const theirs = bare.get(file);
    console.log(
      `  ${path.basename(file)} (${(size / 1048576).toFixed(1)} MiB): ${ours.time.toFixed(0)} ms in the program, ` +
        `${theirs.time.toFixed(0)} ms bare foliate-js (ratio ${(ours.time / theirs.time).toFixed(2)}, aim <= 1.5); ` +
        `memory +${(ours.peak / 1024).toFixed(0)} MiB = ${((ours.peak * 1024) / size).toFixed(1)}x the book (aim <= 3), bare +${(theirs.peak / 1024).toFixed(0)} MiB`,
    );
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
