// The managed library in the real window: one copy per file content, removal with its files,
// and refused picks that leave the library as it was.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import Database from "better-sqlite3";
import { Key } from "selenium-webdriver";
import { startApp, By, until, copyFixture, libraryFiles, screenOf, tempFolder, waitForScreen } from "./harness.mjs";
import { waitForReader } from "./reader-window.mjs";
import { NOVEL_TITLE } from "../fixtures/make-sample-books.mjs";
import { insertRecord } from "../fixtures/stored-records.mjs";

/** A temp folder of the test holding the files that the open dialog answers. */
const pickFolder = (t) => tempFolder(t, "lumenpage-picked-");

const buttonNamed = (name) =>
  By.xpath(`//button[@aria-label=${JSON.stringify(name)} or normalize-space(.)=${JSON.stringify(name)}]`);

async function enabledButton(app, name) {
  const element = await app.driver.wait(until.elementLocated(buttonNamed(name)), 20000, `no button ${name}`);
  await app.driver.wait(until.elementIsEnabled(element), 20000, `${name} stays disabled`);
  return element;
}

async function click(app, name) {
  await (await enabledButton(app, name)).click();
}

/** Presses a button from the keyboard: focus on it, then Enter. */
async function pressKey(app, name) {
  const element = await enabledButton(app, name);
  await app.driver.executeScript("arguments[0].focus()", element);
  await app.driver.actions().sendKeys(Key.ENTER).perform();
}

/**
 * Imports the next answered file from the library, waits until the opening has ended (its first
 * page on screen, the book's cover and record stored after it), and goes back.
 */
async function importAndReturn(app) {
  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
  await waitForReader(app, "after the import");
  await app.driver.wait(() => rows(app).every((row) => row.coverPath), 30000, "the opened book's cover was not stored");
  await click(app, "Biblioteca");
  await waitForScreen(app, "library");
}

const cardCount = async (app) => (await app.driver.findElements(By.css("article.library-cover-card"))).length;

async function waitForCards(app, count) {
  await app.driver.wait(async () => (await cardCount(app)) === count, 20000, `the grid did not show ${count} books`);
}

function rows(app) {
  const file = path.join(app.dataDir, "reader.db");
  if (!fs.existsSync(file)) return [];
  const db = new Database(file, { readonly: true, fileMustExist: true });
  try {
    return db.prepare("SELECT id, title, stored_path AS storedPath, cover_path AS coverPath FROM books ORDER BY added_at").all();
  } finally {
    db.close();
  }
}

const banner = (app) =>
  app.driver.executeScript("return document.querySelector('p.library-error[role=alert]')?.textContent ?? null");

test("a book is stored once, however often it is imported, and leaves with its files", async (t) => {
  const dir = pickFolder(t);
  const stories = copyFixture(dir, "garden-stories.epub");
  const sameUnderAnotherName = copyFixture(dir, "garden-stories.epub", "outra copia.epub");
  const novel = copyFixture(dir, "lantern-ship.epub");
  const app = await startApp({
    dialogAnswers: [stories, stories, sameUnderAnotherName, novel, "Cancelar", "Remover"],
  });
  t.after(() => app.quit());
  await app.waitForPage();

  await importAndReturn(app);
  await waitForCards(app, 1);
  const [first] = rows(app);
  assert.equal(first.storedPath, `library/${first.id}.epub`);
  assert.ok(first.coverPath, "the cover that the reader found is stored");
  const afterFirst = libraryFiles(app);
  assert.deepEqual(afterFirst.filter((name) => name.endsWith(".epub")), [`${first.id}.epub`]);
  await app.driver.findElement(buttonNamed(`Abrir ${first.title}`));

  // the same file, then the same content under another name: the stored book opens again
  await importAndReturn(app);
  await importAndReturn(app);
  await waitForCards(app, 1);
  assert.deepEqual(rows(app).map((row) => row.id), [first.id]);
  assert.deepEqual(libraryFiles(app), afterFirst);

  await importAndReturn(app);
  await waitForCards(app, 2);
  const second = rows(app).find((row) => row.id !== first.id);
  assert.ok(second.coverPath, "the second book's cover is stored");
  const secondFiles = [`${second.id}.epub`, second.coverPath.replace(/^library\//, "")];
  for (const name of secondFiles) assert.ok(libraryFiles(app).includes(name), `${name} is in library/`);

  // the first question is answered "Cancelar": had it removed the book, the second press
  // would find no button
  await pressKey(app, `Remover ${second.title} da biblioteca`);
  await pressKey(app, `Remover ${second.title} da biblioteca`);
  await waitForCards(app, 1);
  assert.deepEqual(rows(app).map((row) => row.id), [first.id]);
  assert.deepEqual(libraryFiles(app), afterFirst);
  assert.equal(await banner(app), null);
});

test("a picked file that is no EPUB, an empty one or a folder is refused and nothing is stored", async (t) => {
  const dir = pickFolder(t);
  const notes = path.join(dir, "notas.txt");
  fs.writeFileSync(notes, "não é um livro");
  const empty = path.join(dir, "vazio.epub");
  fs.writeFileSync(empty, "");
  const folder = path.join(dir, "pasta.epub");
  fs.mkdirSync(folder);
  const app = await startApp({ dialogAnswers: [notes, empty, folder] });
  t.after(() => app.quit());
  await app.waitForPage();
  await app.driver.wait(until.elementLocated(By.xpath("//h2[.='Sua estante está vazia']")), 20000);

  const refusals = [
    { name: "a text file", text: "Selecione um arquivo com a extensão .epub." },
    { name: "an empty file", text: "O arquivo selecionado está vazio." },
    { name: "a folder", text: null },
  ];
  let previous = null;
  for (const { name, text } of refusals) {
    await click(app, "Importar EPUB");
    const shown = await app.driver.wait(
      async () => {
        const current = await banner(app);
        return current !== null && current !== previous ? current : null;
      },
      20000,
      `no new banner for ${name}`,
    );
    if (text !== null) assert.equal(shown, text, name);
    else assert.ok(shown.trim().length > 0, `${name}: ${shown}`);
    t.diagnostic(`${name}: ${shown}`);
    assert.equal(await screenOf(app), "library");
    assert.equal(await cardCount(app), 0);
    assert.deepEqual(rows(app), []);
    assert.deepEqual(libraryFiles(app), []);
    previous = shown;
  }
  await app.driver.findElement(By.xpath("//h2[.='Sua estante está vazia']"));
});

test("a press on a cover lands on its card's open button, over the cover and over its stand-in", async (t) => {
  const dir = pickFolder(t);
  const app = await startApp({ dialogAnswers: [copyFixture(dir, "lantern-ship.epub")] });
  t.after(() => app.quit());
  await app.waitForPage();
  await importAndReturn(app);
  await waitForCards(app, 1);
  // A second book with no stored cover: its card keeps the drawn stand-in, which the cover
  // replaces under the pointer when it loads. Had the press landed on either, a press held
  // across that swap would end on another element and open nothing.
  const id = "00000000-0000-4000-9000-000000000001";
  fs.copyFileSync(path.join(dir, "lantern-ship.epub"), path.join(app.dataDir, "library", `${id}.epub`));
  const db = new Database(path.join(app.dataDir, "reader.db"));
  try {
    insertRecord(db, "books", {
      id,
      fileName: "sem-capa.epub",
      storedPath: `library/${id}.epub`,
      fileHash: "f".repeat(64),
      fileSize: 1,
      title: "Sem capa",
      coverPath: null,
      addedAt: new Date().toISOString(),
    });
  } finally {
    db.close();
  }
  await app.restart();
  await app.waitForPage();
  await waitForCards(app, 2);
  await app.driver.wait(
    () => app.driver.executeScript("const img = document.querySelector('.library-cover-card__open img'); return !!img && img.complete && img.naturalWidth > 0"),
    20000,
    "the stored cover is not drawn",
  );
  const hits = await app.driver.executeScript(`
    return [...document.querySelectorAll(".library-cover-card__open")].map((button) => {
      const inner = button.querySelector("img, strong");
      const r = inner.getBoundingClientRect();
      const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return [button.getAttribute("aria-label"), inner.tagName, hit === button];
    });`);
  assert.deepEqual(
    hits.sort(),
    [
      [`Abrir ${NOVEL_TITLE}`, "IMG", true],
      ["Abrir Sem capa", "STRONG", true],
    ].sort(),
  );
});

test("a drawn cover breaks a long word of its title inside the cover", async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();
  const titles = ["fxl-spine-overrides_behavior-reflowable-pre-paginated", "Mise en page automatiquementautomatiquement"];
  const db = new Database(path.join(app.dataDir, "reader.db"));
  try {
    titles.forEach((title, n) => {
      const id = `00000000-0000-4000-9000-00000000000${n + 1}`;
      db.prepare(
        `INSERT INTO books (id, file_name, stored_path, file_hash, file_size, title, added_at)
         VALUES (?, 'sem-capa.epub', ?, ?, 1, ?, ?)`,
      ).run(id, `library/${id}.epub`, String(n).repeat(64), title, new Date().toISOString());
    });
  } finally {
    db.close();
  }
  await app.restart();
  await app.waitForPage();
  await waitForCards(app, 2);
  // every line of each title lies inside its cover, and the whole title is there
  const drawn = await app.driver.executeScript(`
    return [...document.querySelectorAll(".library-cover-fallback")].map((cover) => {
      const title = cover.querySelector("strong");
      const box = cover.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(title);
      const lines = [...range.getClientRects()];
      return { text: title.textContent, lines: lines.length, inside: lines.every((line) => line.right <= box.right + 0.5 && line.left >= box.left - 0.5),
               clipped: title.scrollWidth > title.clientWidth };
    });`);
  assert.deepEqual(
    drawn.map(({ text, inside, clipped }) => [text, inside, clipped]).sort(),
    titles.map((title) => [title, true, false]).sort(),
    JSON.stringify(drawn),
  );
});
