// Import of a 50 MB EPUB in the real window: time from the pick to the stored row, as a ratio to
// `sha256sum` plus `cp` of the same file. Run under a display: xvfb-run -a node bench/import.mjs
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { randomBytes } from "node:crypto";
import Database from "better-sqlite3";
import { startApp, By, until } from "../tests/e2e/harness.mjs";
import { SAMPLE_BOOKS } from "../tests/fixtures/sample-books.mjs";

const FIXTURE = path.join(SAMPLE_BOOKS, "garden-stories.epub");
const PADDING_BYTES = 50 * 1024 * 1024;
const RUNS = 3;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** A valid EPUB of about 50 MB: the fixture with one stored entry of random bytes. */
function makeLargeEpub(dir, name) {
  const target = path.join(dir, name);
  fs.copyFileSync(FIXTURE, target);
  fs.chmodSync(target, 0o644);
  const work = fs.mkdtempSync(path.join(dir, "padding-"));
  fs.mkdirSync(path.join(work, "EPUB"));
  fs.writeFileSync(path.join(work, "EPUB", "padding.bin"), randomBytes(PADDING_BYTES));
  const zip = spawnSync("zip", ["-0", "-q", target, "EPUB/padding.bin"], { cwd: work });
  if (zip.status !== 0) throw new Error(`zip failed: ${zip.stderr}`);
  fs.rmSync(work, { recursive: true, force: true });
  return target;
}

function timeCommand(command, args) {
  const start = process.hrtime.bigint();
  const run = spawnSync(command, args, { stdio: "ignore" });
  if (run.status !== 0) throw new Error(`${command} failed`);
  return Number(process.hrtime.bigint() - start) / 1e6;
}

function baseline(file, dir) {
  const copy = path.join(dir, "copy.epub");
  const times = [];
  for (let run = 0; run <= RUNS; run += 1) {
    const total = timeCommand("sha256sum", [file]) + timeCommand("cp", [file, copy]);
    fs.rmSync(copy);
    if (run > 0) times.push(total); // the first run only warms the caches
  }
  return median(times);
}

function countBooks(dataDir) {
  const file = path.join(dataDir, "reader.db");
  if (!fs.existsSync(file)) return 0;
  const db = new Database(file, { readonly: true, fileMustExist: true });
  try {
    return db.prepare("SELECT count(*) AS n FROM books").get().n;
  } finally {
    db.close();
  }
}

async function clickWhenEnabled(app, xpath) {
  const element = await app.driver.wait(until.elementLocated(By.xpath(xpath)), 30000);
  await app.driver.wait(until.elementIsEnabled(element), 60000);
  return element;
}

const screenIs = (app, screen) =>
  app.driver.executeScript(`return document.querySelector('.app-shell')?.dataset.screen === ${JSON.stringify(screen)}`);

/** The import's steps one by one, run by the page against the same host: read, hash, write. */
function measureSteps(app) {
  return app.driver.executeAsyncScript(`const [key, done] = arguments;
    const call = (name, body, headers = {"Content-Type": "application/json"}) =>
      fetch("ipc://localhost/" + encodeURIComponent(name),
            {method: "POST", headers: {...headers, "Lumenpage-Key": key}, body});
    (async () => {
      const steps = [];
      const path = await (await call("plugin:dialog|open", JSON.stringify({options: {multiple: false}}))).json();
      let start = performance.now();
      const bytes = new Uint8Array(await (await call("plugin:fs|read_file", JSON.stringify({path}))).arrayBuffer());
      steps.push(["read through the bridge", performance.now() - start]);
      start = performance.now();
      await crypto.subtle.digest("SHA-256", bytes);
      steps.push(["SHA-256 of the bytes where they lie", performance.now() - start]);
      start = performance.now();
      await call("plugin:fs|write_file", bytes, {
        "Content-Type": "application/octet-stream",
        "Lumenpage-Path": encodeURIComponent("library/bench-write.epub"),
        "Lumenpage-Options": encodeURIComponent(JSON.stringify({baseDir: "AppLocalData"})),
      });
      steps.push(["write through the bridge", performance.now() - start]);
      done(steps);
    })().catch((error) => done([["failed: " + String(error), 0]]));`, app.bridgeKey);
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-bench-import-"));
try {
  const books = Array.from({ length: RUNS }, (_, index) => makeLargeEpub(dir, `grande-${index}.epub`));
  const size = fs.statSync(books[0]).size;
  const reference = baseline(books[0], dir);

  // one more answer for the breakdown below, which picks the first file again
  const app = await startApp({ dialogAnswers: [...books, books[0]] });
  const imports = [];
  let steps = null;
  try {
    await app.waitForPage();
    await app.driver.manage().setTimeouts({ script: 600000 });
    for (const [index] of books.entries()) {
      const importButton = await clickWhenEnabled(app, "//button[normalize-space(.)='Importar EPUB']");
      const start = process.hrtime.bigint();
      await importButton.click();
      while (countBooks(app.dataDir) <= index) await sleep(2);
      imports.push(Number(process.hrtime.bigint() - start) / 1e6);
      // let the book open, then go back to the library for the next pick
      await app.driver.wait(async () => screenIs(app, "reader"), 120000, "the book did not open");
      await (await clickWhenEnabled(app, "//button[normalize-space(.)='Biblioteca']")).click();
      await app.driver.wait(async () => screenIs(app, "library"), 30000);
    }
    steps = await measureSteps(app);
  } finally {
    await app.quit();
  }

  const importTime = median(imports);
  console.log(`file: ${(size / 1048576).toFixed(1)} MiB`);
  console.log(`sha256sum + cp: ${reference.toFixed(1)} ms (median of ${RUNS})`);
  console.log(`pick to stored row: ${importTime.toFixed(1)} ms (median of ${RUNS}: ${imports.map((t) => t.toFixed(0)).join(", ")})`);
  console.log(`ratio: ${(importTime / reference).toFixed(2)} (aim: at most 2.5)`);
  console.log(`where the time goes (ms): ${steps.map(([step, ms]) => `${step} ${ms.toFixed(0)}`).join(", ")}`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
