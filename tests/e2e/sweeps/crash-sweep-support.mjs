// Helpers of the kill sweeps: a library written straight into the data folder, its state as the
// sweeps compare it, the program's threads, and the two ways of cutting the program off: a SIGKILL
// injected by strace at the Nth system call of one thread, or a page request held back before it
// is sent, followed by a SIGKILL from outside.
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import Database from "better-sqlite3";
import { By, until, waitUntil } from "../harness.mjs";
import { SAMPLE_BOOKS as FIXTURES } from "../../fixtures/sample-books.mjs";
import { BACKED_UP_TABLES, PREFERENCES, insertRecord, tableRows as rowsOf } from "../../fixtures/stored-records.mjs";
export { FIXTURES };

const PREFERENCES_KEY = PREFERENCES.storageKey;
// The file-system calls at which a host thread is cut off.
export const FILE_SYSCALLS = [
  "write", "pwrite64", "fsync", "fdatasync", "rename", "renameat", "renameat2",
  "mkdir", "mkdirat", "unlink", "unlinkat", "rmdir",
];

const png = (text) => Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from(text)]);

function fileSha256(file) {
  const hash = createHash("sha256");
  const fd = fs.openSync(file, "r");
  const chunk = Buffer.alloc(1 << 22);
  for (let n; (n = fs.readSync(fd, chunk, 0, chunk.length, null)) > 0; ) hash.update(chunk.subarray(0, n));
  fs.closeSync(fd);
  return hash.digest("hex");
}

/**
 * Writes a library into a data folder whose reader.db the program has created (the program not
 * running): every row of the backed-up tables replaced, library/ replaced. `books` lists {id, fixture,
 * title} (or {id, file, title} for a file elsewhere); each book gets a cover, a position, two
 * highlights and a bookmark.
 */
export function writeLibrary(dataDir, books, settingValue) {
  const library = path.join(dataDir, "library");
  fs.rmSync(library, { recursive: true, force: true });
  fs.mkdirSync(path.join(library, "covers"), { recursive: true });
  const db = new Database(path.join(dataDir, "reader.db"));
  try {
    db.transaction(() => {
      for (const { name } of BACKED_UP_TABLES) db.exec(`DELETE FROM ${name}`);
      for (const [index, book] of books.entries()) {
        const source = book.file ?? path.join(FIXTURES, book.fixture);
        const target = path.join(library, `${book.id}.epub`);
        fs.copyFileSync(source, target);
        fs.writeFileSync(path.join(library, "covers", `${book.id}.png`), png(`cover of ${book.id}`));
        const bookId = book.id;
        insertRecord(db, "books", {
          id: bookId,
          fileName: path.basename(source),
          storedPath: `library/${bookId}.epub`,
          fileHash: fileSha256(target),
          fileSize: fs.statSync(target).size,
          title: book.title,
          author: "Autora",
          coverPath: `library/covers/${bookId}.png`,
          isFavorite: index % 2 === 1,
        });
        const cfi = `epubcfi(/6/${4 + 2 * index}!/4/2/1:0)`;
        const locator = { version: 1, type: "epub-cfi", value: cfi, progress: 0.25 };
        insertRecord(db, "readingPositions", { bookId, locator, progress: 0.25 });
        for (const [n, color] of ["yellow", "blue"].entries()) {
          const id = `${n + 1}${bookId.slice(1)}`;
          insertRecord(db, "annotations", {
            id,
            bookId,
            cfi: `epubcfi(/6/4!/4/2,/1:${n},/1:${n + 5})`,
            selectedText: `trecho ${n}`,
            color,
            note: n ? "nota" : null,
          });
        }
        insertRecord(db, "bookmarks", { id: `3${bookId.slice(1)}`, bookId, cfi, label: `Marcador de ${book.title}` });
      }
      insertRecord(db, "settings", { key: "sweep", valueJson: JSON.stringify(settingValue) });
    })();
    db.pragma("wal_checkpoint(TRUNCATE)");
  } finally {
    db.close();
  }
}

/** The backed-up tables' rows and the restore record, read without the library's files. */
export function storedRows(dataDir) {
  const db = new Database(path.join(dataDir, "reader.db"), { readonly: true, fileMustExist: true });
  try {
    const rows = rowsOf(db);
    const journal = db.prepare("SELECT name FROM sqlite_master WHERE name = '_lumenpage_restore_journal'").get();
    rows.restoreRecord = journal ? db.prepare("SELECT * FROM _lumenpage_restore_journal").all() : [];
    return rows;
  } finally {
    db.close();
  }
}

function filesBelow(root) {
  if (!fs.existsSync(root)) return [];
  return fs
    .readdirSync(root, { recursive: true, withFileTypes: true })
    .map((entry) => {
      const full = path.join(entry.parentPath, entry.name);
      const name = path.relative(root, full);
      return entry.isFile() ? `${name} ${fileSha256(full)}` : `${name}/`;
    })
    .sort();
}

/** What a sweep compares: the rows (and the restore record), the library's files, and leftovers. */
export function libraryState(dataDir) {
  return {
    rows: storedRows(dataDir),
    files: filesBelow(path.join(dataDir, "library")),
    // beside reader.db, library/ and the web view's storage nothing may remain
    leftovers: fs.readdirSync(dataDir).filter((name) => !/^(reader\.db(-wal|-shm)?|library|webview)$/.test(name)).sort(),
  };
}

export const storedPreferences = (app) =>
  app.driver.executeScript(`return JSON.parse(localStorage.getItem(${JSON.stringify(PREFERENCES_KEY)}) ?? "null")`);

export async function setPreferences(app, preferences) {
  await app.driver.executeScript(`localStorage.setItem(arguments[0], arguments[1])`, PREFERENCES_KEY, JSON.stringify(preferences));
}

/** Copies a data folder (the program not running). */
export function copyData(from, to) {
  fs.rmSync(to, { recursive: true, force: true });
  fs.cpSync(from, to, { recursive: true, verbatimSymlinks: true });
}

export function threadId(pid, name) {
  for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      if (fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim() === name) return Number(tid);
    } catch {
      // ended meanwhile
    }
  }
  throw new Error(`no thread ${name} in process ${pid}`);
}

/** Attaches strace to one thread; resolves once it is attached. */
export async function attachStrace(tid, args) {
  const child = spawn("strace", ["-p", String(tid), ...args], { stdio: ["ignore", "ignore", "pipe"] });
  let errors = "";
  await new Promise((resolve, reject) => {
    child.stderr.on("data", (d) => {
      errors += d.toString();
      if (/attached/.test(errors)) resolve();
    });
    child.on("exit", (code) => reject(new Error(`strace ended (${code}): ${errors}`)));
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  return { child, exited, errors: () => errors };
}

/** Counts the file-system calls per name in a log of `strace -o`. */
export function countSyscalls(log) {
  const counts = {};
  for (const line of fs.readFileSync(log, "utf8").split("\n")) {
    const match = /^(\w+)\(/.exec(line);
    if (match) counts[match[1]] = (counts[match[1]] ?? 0) + 1;
  }
  return counts;
}

/**
 * From now on the page counts its requests to the host; with `hold` set, the request of that
 * number is never sent, so the program stops just before it (the statements of a transaction are
 * requests of their own).
 */
export async function watchRequests(app, hold = 0) {
  await app.driver.executeScript(
    `const hold = arguments[0];
     const original = window.__sweepFetch ?? window.fetch;
     window.__sweepFetch = original;
     window.__sweep = { names: [], held: false };
     window.fetch = function (url, init) {
       if (String(url).startsWith("ipc:")) {
         window.__sweep.names.push(decodeURIComponent(String(url).slice("ipc://localhost/".length)));
         if (window.__sweep.names.length === hold) {
           window.__sweep.held = true;
           return new Promise(() => {});
         }
       }
       return original.call(this, url, init);
     };`,
    hold,
  );
}

export const requestsSeen = (app) => app.driver.executeScript("return window.__sweep.names");
export const requestHeld = (app) => app.driver.executeScript("return window.__sweep.held");

export async function waitForExit(pid, timeout = 20000) {
  await waitUntil(
    () => {
      try {
        return fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]?.[0] === "Z";
      } catch {
        return true; // gone
      }
    },
    `process ${pid} did not end`,
    { timeout, every: 20 },
  );
}

export async function pressWithKeyboard(app, locator, what) {
  const element = await app.driver.wait(until.elementLocated(locator), 20000, `no ${what}`);
  await app.driver.wait(until.elementIsEnabled(element), 20000, `${what} stays disabled`);
  await app.driver.executeScript("arguments[0].focus(); arguments[0].click()", element);
}

export async function dataMenu(app, action) {
  await pressWithKeyboard(app, By.xpath(`//button[@aria-label="Backup e restauração"]`), "data menu");
  await pressWithKeyboard(app, By.xpath(`//button[.//strong[.=${JSON.stringify(action)}]]`), action);
}

export const noticeText = (app) =>
  app.driver.executeScript("return document.querySelector('p.library-backup-notice[role=status]')?.textContent.trim() ?? null");
export const bannerText = (app) =>
  app.driver.executeScript("return document.querySelector('p.library-error[role=alert]')?.textContent.trim() ?? null");

export async function waitForNotice(app, expected) {
  await app.driver.wait(async () => (await noticeText(app)) === expected, 60000, `no notice "${expected}"`);
}

export async function waitForCards(app, count) {
  await app.driver.wait(
    async () => (await app.driver.findElements(By.css("article.library-cover-card"))).length === count,
    20000,
    `the grid did not show ${count} books`,
  );
}
