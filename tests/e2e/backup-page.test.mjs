// Backup and restore in the real window, as a user does it: through the library's data menu,
// the native save and open dialogs and the confirmation.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { startApp, By, until, copyFixtures, libraryFiles, tempFolder, waitForScreen, withDatabase } from "./harness.mjs";
import { waitForMove } from "./reader-window.mjs";
import { PREFERENCES, tableRows as rowsOf } from "../fixtures/stored-records.mjs";

const PREFERENCES_KEY = PREFERENCES.storageKey;

const themeOf = (app) => app.driver.executeScript("return document.querySelector('.app-shell')?.dataset.theme ?? null");
const storedPreferences = (app) =>
  app.driver.executeScript(`return JSON.parse(localStorage.getItem(${JSON.stringify(PREFERENCES_KEY)}) ?? "null")`);

async function clickElement(app, locator, what) {
  const element = await app.driver.wait(until.elementLocated(locator), 20000, `no ${what}`);
  await app.driver.wait(until.elementIsEnabled(element), 20000, `${what} stays disabled`);
  // a card that has just moved in the grid may not be laid out yet
  await app.driver.wait(
    async () => app.driver.executeScript("const r = arguments[0].getBoundingClientRect(); return r.width > 0 && r.height > 0", element),
    20000,
    `${what} has no size`,
  );
  await app.driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", element);
  await element.click();
}

const click = (app, name) =>
  clickElement(
    app,
    By.xpath(`//button[@aria-label=${JSON.stringify(name)} or normalize-space(.)=${JSON.stringify(name)}]`),
    `button ${name}`,
  );

/** Focuses a button and presses Enter, as a keyboard user does (whatever the layout of the moment). */
async function pressWithKeyboard(app, locator, what) {
  const element = await app.driver.wait(until.elementLocated(locator), 20000, `no ${what}`);
  await app.driver.wait(until.elementIsEnabled(element), 20000, `${what} stays disabled`);
  await app.driver.executeScript("arguments[0].focus()", element);
  await app.driver.actions().sendKeys(Key.ENTER).perform();
}

const namedButton = (name) => By.xpath(`//button[@aria-label=${JSON.stringify(name)}]`);

/** Opens the data menu and picks one of its actions. */
async function dataMenu(app, action) {
  await pressWithKeyboard(app, namedButton("Backup e restauração"), "data menu");
  await pressWithKeyboard(app, By.xpath(`//button[.//strong[.=${JSON.stringify(action)}]]`), action);
}

const textOf = (app, selector) =>
  app.driver.executeScript(`return document.querySelector(${JSON.stringify(selector)})?.textContent.trim() ?? null`);
const notice = (app) => textOf(app, "p.library-backup-notice[role=status]");
const banner = (app) => textOf(app, "p.library-error[role=alert]");

async function waitForText(app, read, expected, what) {
  let last = null;
  await app.driver
    .wait(async () => (last = await read(app)) === expected, 60000)
    .catch(() => assert.fail(`${what}: expected ${JSON.stringify(expected)}, shown ${JSON.stringify(last)}`));
}

const cardCount = async (app) => (await app.driver.findElements(By.css("article.library-cover-card"))).length;

async function waitForCards(app, count) {
  await app.driver.wait(async () => (await cardCount(app)) === count, 20000, `the grid did not show ${count} books`);
}

const location = (app) =>
  app.driver.executeScript(
    "const l = document.querySelector('foliate-view')?.lastLocation; return l ? {cfi: l.cfi, fraction: l.fraction} : null",
  );

async function turnPage(app, here) {
  await click(app, "Próxima página");
  return waitForMove(app, here, "after a page turn");
}

async function importBook(app, { pages = 0 } = {}) {
  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
  let here = await waitForMove(app, null, "after the import");
  for (let page = 0; page < pages; page += 1) here = await turnPage(app, here);
  await click(app, "Biblioteca");
  await waitForScreen(app, "library");
}

/** Every row of the backed-up tables, each ordered by its key. */
const tableRows = (app) => withDatabase(app, rowsOf, { readonly: true });

const coverSources = (app) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('article.library-cover-card img')].map((img) => img.getAttribute('src'))",
  );

test("a library is backed up, removed and restored with its covers, position and theme", async (t) => {
  const dir = tempFolder(t, "lumenpage-backup-e2e-");
  const [novel, stories] = copyFixtures(dir, "lantern-ship.epub", "garden-stories.epub");
  const chosen = path.join(dir, "minha-biblioteca");
  const backupFile = `${chosen}.lumenpage-backup`;
  const flipped = path.join(dir, "alterado.lumenpage-backup");
  const app = await startApp({
    dialogAnswers: [novel, stories, chosen, "Remover", "Remover", backupFile, "Restaurar", flipped],
  });
  t.after(() => app.quit());
  await app.waitForPage();

  await importBook(app, { pages: 4 });
  await importBook(app);
  await waitForCards(app, 2);
  await click(app, "Usar tema escuro");
  assert.equal(await themeOf(app), "dark");

  const rowsBefore = tableRows(app);
  const filesBefore = libraryFiles(app, { hashed: true });
  assert.equal(rowsBefore.books.length, 2);
  assert.equal(rowsBefore.reading_positions.length, 2);
  assert.ok(rowsBefore.books.every((book) => book.cover_path), "both books have a cover");
  assert.equal(filesBefore.length, 4, filesBefore.join("\n"));
  const novelRow = rowsBefore.books.find((book) => book.file_name === "lantern-ship.epub");
  const novelPosition = JSON.parse(rowsBefore.reading_positions.find((row) => row.book_id === novelRow.id).locator_json);
  assert.ok(novelPosition.progress > 0, "moved into the book");

  await dataMenu(app, "Criar backup");
  await waitForText(app, notice, "Backup criado com 2 livros.", "notice after the backup");
  assert.ok(fs.statSync(backupFile).isFile(), "the chosen destination got the extension");

  for (const [index, book] of rowsBefore.books.entries()) {
    const name = `Remover ${book.title} da biblioteca`;
    await pressWithKeyboard(app, namedButton(name), name);
    await waitForCards(app, rowsBefore.books.length - index - 1);
  }
  await click(app, "Usar tema claro");
  assert.equal(await themeOf(app), "light");
  assert.deepEqual(tableRows(app).books, []);

  await dataMenu(app, "Restaurar backup");
  await waitForText(app, notice, "Backup restaurado: 2 livros recuperados.", "notice after the restore");
  assert.equal(await banner(app), null);
  assert.equal(await themeOf(app), "dark");
  assert.equal((await storedPreferences(app)).appTheme, "dark");
  await waitForCards(app, 2);
  assert.deepEqual(tableRows(app), rowsBefore);
  assert.deepEqual(libraryFiles(app, { hashed: true }), filesBefore);
  await app.driver.wait(
    async () => (await coverSources(app)).filter((src) => src?.startsWith("blob:")).length === 2,
    20000,
    "both covers show",
  );

  // one flipped byte inside the archive: the host refuses it, and the page shows the host's text
  const bytes = fs.readFileSync(backupFile);
  bytes[Math.floor(bytes.length / 2)] ^= 0x01;
  fs.writeFileSync(flipped, bytes);
  await dataMenu(app, "Restaurar backup");
  await app.driver.wait(
    async () => (await banner(app))?.startsWith("Não foi possível restaurar o backup. "),
    20000,
    "banner for a damaged file",
  );
  // Picked in the dialog now, so the host inspects it for the test too.
  const inspected = await app.invoke("inspect_local_backup", { sourcePath: flipped });
  assert.equal(inspected.ok, false);
  assert.equal(await banner(app), `Não foi possível restaurar o backup. ${inspected.error}`);
  assert.equal(await notice(app), null);
  assert.deepEqual(tableRows(app), rowsBefore);
  assert.deepEqual(libraryFiles(app, { hashed: true }), filesBefore);
  assert.equal(await themeOf(app), "dark");
  await waitForCards(app, 2);

  // the restored book opens where it was left
  await pressWithKeyboard(app, namedButton(`Abrir ${novelRow.title}`), "the book's cover");
  await waitForScreen(app, "reader");
  // The view may stand at the saved section's start for a moment before it settles on the page.
  let reopened = null;
  await app.driver
    .wait(async () => (reopened = await location(app))?.cfi === novelPosition.value, 20000)
    .catch(() => undefined);
  assert.equal(reopened?.cfi, novelPosition.value);
});

test("a restore whose file step fails keeps the rows and preferences as they were", async (t) => {
  const dir = tempFolder(t, "lumenpage-backup-e2e-");
  const [stories, poems] = copyFixtures(dir, "garden-stories.epub", "salt-marsh-songs.epub");
  const backupFile = path.join(dir, "um-livro.lumenpage-backup");
  const app = await startApp({ dialogAnswers: [stories, backupFile, poems, backupFile, "Restaurar"] });
  t.after(() => app.quit());
  await app.waitForPage();

  await importBook(app);
  await dataMenu(app, "Criar backup");
  await waitForText(app, notice, "Backup criado com 1 livro.", "notice after the backup");

  await importBook(app);
  await waitForCards(app, 2);
  await click(app, "Usar tema escuro");
  const rowsBefore = tableRows(app);
  const preferencesBefore = await storedPreferences(app);

  // the library folder is no longer a folder: the host refuses to replace it after the rows were
  const library = path.join(app.dataDir, "library");
  fs.renameSync(library, `${library}-aside`);
  fs.writeFileSync(library, "");
  t.after(() => fs.rmSync(library, { force: true }));

  await dataMenu(app, "Restaurar backup");
  await waitForText(
    app,
    banner,
    "Não foi possível restaurar o backup. A biblioteca atual não é um diretório seguro.",
    "banner for the failed file step",
  );
  assert.equal(await notice(app), null);
  assert.deepEqual(tableRows(app), rowsBefore);
  assert.deepEqual(await storedPreferences(app), preferencesBefore);
  assert.equal(await themeOf(app), "dark");
  assert.ok(fs.statSync(library).isFile(), "the host left the library entry alone");
});

test("a transaction's statements stay on its connection while other statements arrive", async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();

  // The requests of replaceData, one after another, with reads of the same database sent meanwhile.
  const outcome = await app.driver.executeAsyncScript(`
    const [key, done] = arguments;
    const call = (name, args) =>
      fetch("ipc://localhost/" + encodeURIComponent(name), {
        method: "POST", headers: {"Content-Type": "application/json", "Lumenpage-Key": key},
        body: JSON.stringify(args),
      }).then(async (r) => ({ok: r.ok, value: JSON.parse(await r.text())}));
    (async () => {
      const db = (await call("plugin:sql|load", {db: "sqlite:reader.db"})).value;
      const execute = (query, values = []) => call("plugin:sql|execute", {db, query, values});
      const select = (query) => call("plugin:sql|select", {db, query, values: []});
      const sequence = [await execute("BEGIN IMMEDIATE"), await execute("DELETE FROM settings")];
      const meanwhile = [];
      for (let i = 0; i < 20; i += 1) {
        meanwhile.push(select("SELECT COUNT(*) AS n FROM settings"));
        sequence.push(await execute("INSERT INTO settings (key, value_json, updated_at) VALUES ($1, $2, $3)",
          ["k" + i, "null", "2025-01-01T00:00:00.000Z"]));
      }
      sequence.push(await execute("ROLLBACK"));
      const reads = await Promise.all(meanwhile);
      const after = await select("SELECT COUNT(*) AS n FROM settings");
      done({sequence, reads, after});
    })().catch((error) => done({error: String(error)}));
  `, app.bridgeKey);

  assert.equal(outcome.error, undefined);
  assert.deepEqual(outcome.sequence.filter((answer) => !answer.ok), []);
  assert.deepEqual(outcome.reads.filter((answer) => !answer.ok), []);
  // every insert joined the transaction, so the ROLLBACK took all of them away
  assert.deepEqual(outcome.after, { ok: true, value: [{ n: 0 }] });
});
