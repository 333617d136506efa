// The page's repositories against the real host: the persistence modules are bundled as they are
// and run inside the program's window, so every statement goes through the real bridge and
// database service into reader.db.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import Database from "better-sqlite3";
import { build } from "vite";
import { repoRoot, startApp } from "./harness.mjs";
import { sampleRecord } from "../fixtures/stored-records.mjs";

const GLOBAL_NAME = "LumenPersistence";

async function bundlePersistence() {
  const result = await build({
    configFile: false,
    root: repoRoot,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      target: "es2022",
      lib: { entry: path.join(repoRoot, "web/persistence/index.ts"), formats: ["iife"], name: GLOBAL_NAME },
    },
  });
  return (Array.isArray(result) ? result[0] : result).output[0].code;
}

// Runs `body` (an async function's text taking the bundle's exports) in the window. The bundle's
// own bridge client takes this run's key where the host leaves it for the page.
function runInPage(app, bundle, body, ...args) {
  return app.driver.executeAsyncScript(
    `window.__lumenpageBridgeKey = ${JSON.stringify(app.bridgeKey)};
     ${bundle}
     const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (${body})(${GLOBAL_NAME}, ...args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: typeof error === "string" ? error : String(error) }),
     );`,
    ...args,
  );
}

const book = sampleRecord("books", {
  id: "3f2b8c1e-9a4d-4e6f-8b1a-2c3d4e5f6a7b",
  fileName: "Dom Casmurro.epub",
  storedPath: "library/3f2b8c1e-9a4d-4e6f-8b1a-2c3d4e5f6a7b.epub",
  fileHash: "a".repeat(64),
  fileSize: 4096,
  title: "Dom Casmurro",
});
const first = { version: 1, type: "epub-cfi", value: "epubcfi(/6/4!/4/2/1:0)", progress: 0.25 };
const second = { version: 1, type: "epub-cfi", value: "epubcfi(/6/12!/4/2/1:0)", progress: 0.5 };

test("a book is added and listed, and its position saved twice is read back once", async (t) => {
  const bundle = await bundlePersistence();
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();

  const stored = await runInPage(
    app,
    bundle,
    `async ({ LibraryRepository }, book, first, second) => {
       const repository = new LibraryRepository();
       await repository.addBook(book);
       const listed = await repository.listBooks();
       await repository.saveReadingPosition(book.id, first, "2026-01-02T10:00:00.000Z");
       await repository.saveReadingPosition(book.id, second, "2026-01-02T10:05:00.000Z");
       return listed;
     }`,
    book,
    first,
    second,
  );
  assert.deepEqual(stored, { ok: true, value: [{ ...book, readingProgress: null }] });

  // A new process reads what the first one wrote.
  await app.restart();
  await app.waitForPage();
  const readBack = await runInPage(
    app,
    bundle,
    `async ({ LibraryRepository }, id) => {
       const repository = new LibraryRepository();
       return { position: await repository.getReadingPosition(id), books: await repository.listBooks() };
     }`,
    book.id,
  );
  assert.deepEqual(readBack, {
    ok: true,
    value: { position: second, books: [{ ...book, readingProgress: 0.5 }] },
  });

  await app.quit({ keepHome: true });
  const db = new Database(path.join(app.dataDir, "reader.db"), { readonly: true });
  t.after(() => db.close());
  assert.deepEqual(db.prepare("SELECT book_id, locator_json, progress FROM reading_positions").all(), [
    { book_id: book.id, locator_json: JSON.stringify(second), progress: 0.5 },
  ]);
});

test("a second book with a stored hash is rejected with the database service's text", async (t) => {
  const bundle = await bundlePersistence();
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();

  const result = await runInPage(
    app,
    bundle,
    `async ({ LibraryRepository }, book) => {
       const repository = new LibraryRepository();
       await repository.addBook(book);
       await repository.addBook({ ...book, id: "0f2b8c1e-9a4d-4e6f-8b1a-2c3d4e5f6a7b", storedPath: "library/other.epub" });
     }`,
    book,
  );
  assert.equal(result.ok, false);
  assert.match(result.error, /UNIQUE constraint failed: books\.file_hash/);
});
