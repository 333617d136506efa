// Books that reach past the reader, each in a fresh program in the real window: one whose title,
// author and spine ids are longer than a backup takes (the library must still back up), one
// whose title is 6 million characters of both directions (the opening must not freeze), and a
// style bomb that holds the engine itself until the host's watch ends the web process: after the
// second time the card says so, and opening it again asks first. Then books in the encodings
// they declare (UTF-16, ISO-8859-1), whose titles must be stored and shown as written, and books
// the reader refuses, whose banner must say why in the program's words, never a library's.
import { describe, it, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Key } from "selenium-webdriver";
import {
  HOSTILE_LIBRARY_BOOKS,
  LONG_AUTHOR,
  LONG_ID_TEXT,
  LONG_TITLE,
  ORDINARY_TEXT,
  ORDINARY_TITLE,
} from "../fixtures/make-hostile-sections.mjs";
import { ENCODED_BOOKS, ENCODED_TEXT, LATIN1_TITLE, REFUSED_BOOKS, UTF16_TITLE } from "../fixtures/make-hostile-damaged.mjs";
import { startApp, By, until, waitForScreen } from "./harness.mjs";
import { click } from "./reader-window.mjs";

const RECOVERY_NOTICE = "Não foi possível exibir o livro. A biblioteca foi reaberta.";
const UNSHOWN_STATUS = "Não pôde ser exibido";
const MAX_CFI_LENGTH = 16_384;

let dir;
const books = {};
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-hostile-library-"));
  for (const [name, make] of Object.entries({ ...HOSTILE_LIBRARY_BOOKS, ...ENCODED_BOOKS, ...REFUSED_BOOKS })) {
    books[name] = path.join(dir, `${name}.epub`);
    fs.writeFileSync(books[name], await make());
  }
});
after(() => fs.rmSync(dir, { recursive: true, force: true }));

const select = async (app, query) => {
  const answer = await app.invoke("plugin:sql|select", { db: "sqlite:reader.db", query, values: [] });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  return answer.value;
};

/** The text of the displayed sections. */
const shownText = (app) =>
  app.driver.executeScript(`const view = document.querySelector("foliate-view");
    return (view?.renderer?.getContents?.() ?? []).map((c) => c.doc?.body?.textContent ?? "").join(" | ");`);

async function untilShown(app, pattern, what, timeout = 30000) {
  await app.driver.wait(async () => pattern.test(await shownText(app)), timeout, `no section shows ${pattern} ${what}`);
}

const banner = (app) => app.driver.executeScript("return document.querySelector('p.library-error')?.textContent.trim() ?? null");

const headerTitle = (app) =>
  app.driver.executeScript("return document.querySelector('.app-header .truncate')?.textContent ?? null");

/** Focuses a button and presses Enter. */
async function press(app, locator, what) {
  const element = await app.driver.wait(until.elementLocated(locator), 20000, `no ${what}`);
  await app.driver.wait(until.elementIsEnabled(element), 20000, `${what} stays disabled`);
  await app.driver.executeScript("arguments[0].focus()", element);
  await app.driver.actions().sendKeys(Key.ENTER).perform();
}

describe("hostile books and the library, in the real window", () => {
  let app;
  // a test that failed left its program running: end it before the next one starts its own
  beforeEach(async () => {
    await app?.quit();
    app = null;
  });
  after(() => app?.quit());

  it("stores a book whose texts are longer than a backup takes cut to its limits, and still backs up", async () => {
    const backupFile = path.join(dir, "longos.lumenpage-backup");
    app = await startApp({ dialogAnswers: [books["long-texts"], backupFile] });
    await app.waitForPage();
    await click(app, "Importar EPUB");
    await waitForScreen(app, "reader");
    await untilShown(app, new RegExp(ORDINARY_TEXT), "at the first section");
    await click(app, "Próxima página");
    await untilShown(app, new RegExp(LONG_ID_TEXT), "at the section with the long spine id");
    // a position there is longer than a backup takes: it is left unstored, and reading goes on
    const cfi = await app.driver.executeScript("return document.querySelector('foliate-view')?.lastLocation?.cfi ?? ''");
    assert.ok(cfi.length > MAX_CFI_LENGTH, `the position there has ${cfi.length} characters`);
    await click(app, "Biblioteca");
    await waitForScreen(app, "library");

    // the cover, the record and the library are stored after the first page
    let rows = [];
    await app.driver.wait(
      async () => (rows = await select(app, "SELECT title, author, file_name FROM books"))[0]?.author !== null,
      20000,
      "the book's metadata was not stored",
    );
    assert.equal(rows.length, 1);
    assert.equal(rows[0].title, LONG_TITLE.slice(0, 1_999), "the title is cut before the surrogate pair");
    assert.equal(rows[0].author, LONG_AUTHOR.slice(0, 1_000));
    const positions = await select(app, "SELECT length(locator_json) AS n FROM reading_positions");
    assert.ok(positions.every(({ n }) => n <= MAX_CFI_LENGTH + 100), JSON.stringify(positions));

    await press(app, By.xpath('//button[@aria-label="Backup e restauração"]'), "data menu");
    await press(app, By.xpath('//button[.//strong[.="Criar backup"]]'), "Criar backup");
    await app.driver.wait(
      async () =>
        (await app.driver.executeScript("return document.querySelector('p.library-backup-notice')?.textContent.trim() ?? null")) ===
        "Backup criado com 1 livro.",
      60000,
      `no backup notice; banner: ${await app.driver.executeScript("return document.querySelector('p.library-error')?.textContent ?? null")}`,
    );
    assert.ok(fs.statSync(backupFile).size > 0);
    await app.quit();
    app = null;
  });

  it("opens a book with a 6-million-character title of both directions at once, its title cut", async () => {
    app = await startApp({ dialogAnswers: [books["bidi-title"]] });
    await app.waitForPage();
    const started = Date.now();
    await click(app, "Importar EPUB");
    await waitForScreen(app, "reader", 30000);
    await untilShown(app, new RegExp(ORDINARY_TEXT), "at the book's section");
    console.log(`# bidi title: the first page showed ${Date.now() - started} ms after the click`);
    assert.ok((await headerTitle(app)).length <= 2_000, "the header holds the whole title");
    let rows = [];
    await app.driver.wait(
      async () => (rows = await select(app, "SELECT length(title) AS n FROM books"))[0]?.n > 20,
      20000,
      "the book's title was not stored",
    );
    assert.ok(rows[0].n <= 2_000, `the stored title has ${rows[0].n} characters`);
    assert.doesNotMatch(app.logs(), /ending its web process/);
    await app.quit();
    app = null;
  });

  const cardStatus = () =>
    app.driver.executeScript(
      "return document.querySelector('.library-cover-card__status')?.textContent.trim() ?? null",
    );
  // the card's title is the file's name until an opening has shown a first page, which the bomb may prevent
  const openCard = () => press(app, By.css("button.library-cover-card__open"), "the card");

  it("marks a book that ended the page twice, and asks before opening it again", async () => {
    // the import's file, "Cancelar" for the question before the third opening, then another book
    app = await startApp({ dialogAnswers: [books["style-bomb"], "Cancelar", books.ordinary], reattachable: true });
    await app.waitForPage();
    await click(app, "Importar EPUB");
    const [first] = app.webProcessPids();
    console.log(`# style bomb: back after ${(await app.untilRecovered(first, RECOVERY_NOTICE, 120000)).seconds.toFixed(1)} s`);
    await app.driver.wait(until.elementLocated(By.css(".library-cover-card")), 20000, "the book left the library");
    assert.notEqual(await cardStatus(), UNSHOWN_STATUS, "marked after one ending");

    await openCard();
    const [second] = app.webProcessPids();
    console.log(`# style bomb again: back after ${(await app.untilRecovered(second, RECOVERY_NOTICE, 120000)).seconds.toFixed(1)} s`);
    await app.driver.wait(async () => (await cardStatus()) === UNSHOWN_STATUS, 20000, "the card does not say the book could not be shown");

    // the question takes the "Cancelar": the next dialog, the import's, gets the ordinary book
    const [third] = app.webProcessPids();
    await openCard();
    await click(app, "Importar EPUB");
    await waitForScreen(app, "reader");
    await untilShown(app, new RegExp(ORDINARY_TEXT), "at the ordinary book");
    assert.equal(await headerTitle(app), ORDINARY_TITLE);
    assert.deepEqual(app.webProcessPids(), [third], "the web process ended again");
  });

  for (const [name, title] of [
    ["utf16", UTF16_TITLE],
    ["latin1", LATIN1_TITLE],
  ]) {
    it(`reads a book in the encoding it declares (${name}), and stores and shows its title as written`, async () => {
      app = await startApp({ dialogAnswers: [books[name]] });
      await app.waitForPage();
      await click(app, "Importar EPUB");
      await waitForScreen(app, "reader");
      await untilShown(app, new RegExp(ENCODED_TEXT), "at the book's section");
      assert.equal(await headerTitle(app), title);
      let rows = [];
      await app.driver.wait(async () => (rows = await select(app, "SELECT title FROM books"))[0]?.title === title, 20000, "the title was not stored");
      assert.equal(rows.length, 1);
      await app.quit();
      app = null;
    });
  }

  for (const [name, reason] of [
    ["cut-zip", "o arquivo está incompleto ou danificado; copie-o de novo da sua origem."],
    ["wrong-container", "o documento do pacote que o livro indica (OEBPS/pacote.opf) não está no arquivo."],
    ["control-characters", "o documento OEBPS/content.opf do livro está danificado (não é um XML válido)."],
  ]) {
    it(`refuses a damaged book (${name}) with a sentence in the program's words`, async () => {
      app = await startApp({ dialogAnswers: [books[name]] });
      await app.waitForPage();
      await click(app, "Importar EPUB");
      let text = null;
      await app.driver.wait(async () => (text = await banner(app)) !== null, 30000, "no banner");
      assert.ok(text.endsWith(`Não foi possível abrir este EPUB: ${reason}`), `the banner reads: ${text}`);
      // none of the libraries' own words reach the window, only the log
      const words = await app.driver.executeScript("return document.body.innerText");
      assert.doesNotMatch(words, /error|failed|not found|directory|document is|unsupported|xmlParse/i);
      await waitForScreen(app, "library");
      await app.quit();
      app = null;
    });
  }
});
