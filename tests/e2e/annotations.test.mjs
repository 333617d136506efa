// Highlights and bookmarks in the real window, as a new user keeps them: a passage selected with
// the real pointer becomes a highlight, takes a colour and a note, survives a restart, is listed
// and jumps back; a bookmark saved at a page brings the reader back after a restart; both are
// removed again. Then a backup carries them into an empty data folder. Screenshots of the popover
// above and below a passage, both menus and the toast, light and dark, go to $TMPDIR/lumenpage-e2e.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { Key, Origin } from "selenium-webdriver";
import { startApp, By, until, copyFixture, dragSelect, tempFolder, waitForScreen as waitForScreenWithin, waitUntil, withDatabase } from "./harness.mjs";
import { settledWhere, waitForMove, waitForStill, where } from "./reader-window.mjs";
import { STORIES_TITLE as TITLE } from "../fixtures/make-sample-books.mjs";
import { insertRecord } from "../fixtures/stored-records.mjs";

const BOOK = "garden-stories.epub";
const DRAWN = { yellow: "#f2c94c", blue: "#4c9ee8" };

const copyBook = (dir) => copyFixture(dir, BOOK);

function query(app, sql, ...values) {
  return withDatabase(app, (db) => {
    const statement = db.prepare(sql);
    return statement.reader ? statement.all(...values) : statement.run(...values);
  });
}

const waitForScreen = (app, screen) => waitForScreenWithin(app, screen, 30000);

async function clickElement(app, locator, what) {
  const element = await app.driver.wait(until.elementLocated(locator), 20000, `no ${what}`);
  await app.driver.wait(until.elementIsEnabled(element), 20000, `${what} stays disabled`);
  await app.driver.wait(
    () => element.click().then(() => true, (error) => (error.name === "ElementNotInteractableError" ? false : Promise.reject(error))),
    20000,
    `${what} never became interactable`,
  );
}

const button = (name) => By.xpath(`//button[@aria-label=${JSON.stringify(name)} or normalize-space(.)=${JSON.stringify(name)}]`);
const click = (app, name) => clickElement(app, button(name), `button ${name}`);

const location = where;

/** Turns one page and waits until the reader has moved and takes its next input. */
async function turnPage(app, here) {
  await click(app, "Próxima página");
  return waitForMove(app, here, "after a page turn");
}

/** Waits until the reader stands at `cfi` and takes its next input. */
const waitForPosition = (app, cfi, what) =>
  app.driver.wait(async () => (await settledWhere(app))?.cfi === cfi, 20000, what);

/** Waits until the position on screen, with the reader at rest, is the one stored for the book; gives it. */
async function waitForSavedPosition(app) {
  let here = null;
  let rows = [];
  await app.driver
    .wait(
      async () => {
        here = await settledWhere(app);
        rows = query(app, "SELECT locator_json FROM reading_positions");
        return here !== null && rows.some((row) => JSON.parse(row.locator_json).value === here.cfi);
      },
      20000,
    )
    .catch(() => assert.fail(`the position on screen was not saved: ${here?.cfi}, stored ${JSON.stringify(rows)}`));
  return here;
}

/** Three words on one line of the visible page, the highest or the lowest, in window pixels. */
const passage = (app, which) =>
  app.driver.executeScript(
    `const which = arguments[0];
     const view = document.querySelector("foliate-view");
     const surface = document.querySelector(".reader-surface").getBoundingClientRect();
     const found = [];
     for (const { doc } of view.renderer.getContents()) {
       if (!doc?.body) continue;
       const frame = doc.defaultView.frameElement.getBoundingClientRect();
       const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
       for (let node = walker.nextNode(); node; node = walker.nextNode()) {
         // prose, not a link (a press on a link drags the link instead of selecting)
         if (node.parentElement?.closest("a, h1, h2, h3, h4")) continue;
         const match = /\\b[a-z]{3,}\\s+[a-z]{2,}\\s+[a-z]{3,}\\b/.exec(node.textContent);
         if (!match) continue;
         const range = doc.createRange();
         range.setStart(node, match.index);
         range.setEnd(node, match.index + match[0].length);
         const rects = [...range.getClientRects()];
         if (rects.length !== 1 || rects[0].width < 60) continue;
         const r = rects[0];
         const box = { left: r.left + frame.left, right: r.right + frame.left, top: r.top + frame.top, bottom: r.bottom + frame.top };
         if (box.left < surface.left + 20 || box.right > surface.right - 20) continue;
         if (box.top < surface.top + 20 || box.bottom > surface.bottom - 20) continue;
         found.push({ ...box, text: match[0] });
       }
     }
     if (!found.length) return null;
     found.sort((a, b) => a.top - b.top);
     const p = which === "top" ? found[0] : found.at(-1);
     const y = Math.round((p.top + p.bottom) / 2);
     return { text: p.text, y, start: Math.ceil(p.left) + 1, end: Math.floor(p.right) - 1 };`,
    which,
  );

/** The fill colours of the highlights drawn over the visible sections. */
const drawnFills = (app) =>
  app.driver.executeScript(
    `return document.querySelector("foliate-view").renderer.getContents()
       .flatMap((c) => c.overlayer ? [...c.overlayer.element.querySelectorAll("g[fill]")].map((g) => g.getAttribute("fill")) : [])`,
  );

/** The centre of the highest or the lowest drawn highlight, in window pixels. */
const drawnCentre = (app, which = "top") =>
  app.driver.executeScript(
    `const rects = document.querySelector("foliate-view").renderer.getContents()
       .flatMap((c) => c.overlayer ? [...c.overlayer.element.querySelectorAll("g[fill] rect")] : [])
       .map((rect) => rect.getBoundingClientRect())
       .sort((a, b) => a.top - b.top);
     const r = arguments[0] === "top" ? rects[0] : rects.at(-1);
     return r ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null;`,
    which,
  );

async function pressAt(app, { x, y }) {
  await app.driver.actions({ async: true }).move({ origin: Origin.VIEWPORT, x, y }).press().release().perform();
}

const popoverClass = (app) =>
  app.driver.executeScript("return document.querySelector('section.annotation-popover')?.className ?? null");
const waitForPopover = (app) =>
  app.driver.wait(async () => (await popoverClass(app)) !== null, 20000, "the highlight popover did not open");
const textOf = (app, selector) =>
  app.driver.executeScript(`return document.querySelector(${JSON.stringify(selector)})?.textContent.trim() ?? null`);

async function openLibraryBook(app) {
  await click(app, `Abrir ${TITLE}`);
  await waitForScreen(app, "reader");
  return waitForMove(app, null, "after the opening");
}

async function setTheme(app, theme) {
  const dark = (await app.driver.executeScript("return document.querySelector('.app-shell').dataset.theme")) === "dark";
  if ((theme === "dark") !== dark) await click(app, theme === "dark" ? "Usar tema escuro" : "Usar tema claro");
}

async function shot(app, name) {
  await waitForStill(app, `before the screenshot ${name}`);
  return app.screenshot(`annotations-${name}`);
}

test("a highlight with a note and a bookmark, kept across restarts, listed, jumped to and removed", async (t) => {
  const dir = tempFolder(t, "lumenpage-annotations-e2e-");
  const app = await startApp({ dialogAnswers: [copyBook(dir)] });
  t.after(() => app.quit());
  await app.waitForPage();

  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
  let here = await waitForMove(app, null, "after the import");
  let top = await passage(app, "top");
  for (let page = 0; page < 20 && !top; page += 1) {
    here = await turnPage(app, here);
    top = await passage(app, "top");
  }
  assert.ok(top, "a page with text");
  await shot(app, "menus-empty-page");

  // the empty menus, light and dark
  for (const theme of ["light", "dark"]) {
    await setTheme(app, theme);
    await click(app, "Abrir marcações e comentários");
    assert.equal(await textOf(app, ".annotations-empty p"), "Nenhuma marcação");
    await shot(app, `highlights-menu-empty-${theme}`);
    await click(app, "Abrir marcadores");
    assert.equal(await textOf(app, ".bookmarks-empty p"), "Nenhuma posição salva");
    await shot(app, `bookmarks-menu-empty-${theme}`);
    await click(app, "Fechar marcadores");
  }
  await setTheme(app, "light");

  // select with the real pointer: a yellow highlight, its popover below the passage, the row
  await dragSelect(app, top);
  await waitForPopover(app);
  const firstPlacement = (await popoverClass(app)).includes("--above") ? "above" : "below";
  const [created] = await waitUntil(() => query(app, "SELECT * FROM annotations").length > 0 && query(app, "SELECT * FROM annotations"), "the stored highlight");
  assert.equal(created.color, "yellow");
  assert.match(created.cfi, /^epubcfi\(/);
  assert.ok(top.text.includes(created.selected_text) || created.selected_text.includes(top.text.split(/\s+/)[1]), created.selected_text);
  assert.deepEqual(await waitUntil(async () => ((await drawnFills(app)).length ? drawnFills(app) : null), "a drawn highlight"), [DRAWN.yellow]);
  const highlightPage = (await location(app)).cfi;
  await shot(app, `popover-${firstPlacement}-light`);

  await click(app, "Azul");
  await click(app, "Comentar");
  // with the editor open a passage high on the page has the popover below it
  assert.ok(top.y < 330, `the first passage lies high on the page: ${top.y}`);
  await app.driver.wait(async () => (await popoverClass(app)) === "sheet annotation-popover", 5000, "popover below with the editor");
  const note = await app.driver.findElement(By.css(".annotation-note-editor textarea"));
  await note.sendKeys("Reler com calma");
  await click(app, "Salvar");
  await waitUntil(async () => {
    const [row] = query(app, "SELECT color, note FROM annotations");
    return row.color === "blue" && row.note === "Reler com calma";
  }, "the blue highlight with its note");
  await shot(app, "popover-below-note-light");

  // a second passage near the bottom opens its popover above; dark looks of both placements
  const bottom = await passage(app, "bottom");
  assert.ok(bottom && bottom.y > top.y + 100, "a passage lower on the page");
  await dragSelect(app, bottom);
  await app.driver.wait(async () => (await popoverClass(app)) === "sheet annotation-popover annotation-popover--above", 20000, "popover above");
  await waitUntil(() => query(app, "SELECT * FROM annotations").length === 2, "the second highlight");
  await shot(app, "popover-above-light");
  await setTheme(app, "dark");
  await pressAt(app, await drawnCentre(app, "bottom")); // a press on a drawn highlight opens it
  await waitForPopover(app);
  assert.equal(await popoverClass(app), "sheet annotation-popover annotation-popover--above");
  await shot(app, "popover-above-dark");
  await click(app, "Remover marcação");
  await waitUntil(() => query(app, "SELECT * FROM annotations").length === 1, "the second highlight removed");
  await pressAt(app, await drawnCentre(app, "top"));
  await waitForPopover(app);
  assert.equal(await popoverClass(app), "sheet annotation-popover"); // its note opens the editor
  await shot(app, "popover-below-dark");

  // the toast, when the database refuses the change
  query(app, "CREATE TRIGGER refuse_update BEFORE UPDATE ON annotations BEGIN SELECT RAISE(ABORT, 'recusado'); END");
  await click(app, "Verde");
  await waitUntil(() => textOf(app, ".annotation-error span"), "the toast");
  assert.match(await textOf(app, ".annotation-error span"), /^Não foi possível atualizar a marcação\. .*recusado/);
  assert.equal(
    await app.driver.executeScript("return document.querySelector('button.annotation-color--blue').getAttribute('aria-pressed')"),
    "true",
  );
  await shot(app, "toast-dark");

  // an open header popover covers the toast and the highlight popover: both are placed over it here
  await app.driver.executeScript("document.querySelector('.reader-bookmarks-button').focus()");
  await app.driver.actions().sendKeys(Key.ENTER).perform(); // no press outside the highlight popover
  await app.driver.wait(until.elementLocated(By.css(".bookmarks-popover")), 10000, "the bookmarks menu did not open");
  await waitForStill(app, "while the bookmarks menu came in");
  const onTop = await app.driver.executeScript(
    `const panel = document.querySelector(".bookmarks-popover").getBoundingClientRect();
     const toast = document.querySelector(".annotation-error");
     Object.assign(toast.style, { left: panel.left + 10 + "px", top: panel.top + 60 + "px", right: "auto", bottom: "auto" });
     const popover = document.querySelector(".annotation-popover");
     Object.assign(popover.style, { left: panel.right - 20 + "px", top: panel.bottom - 100 + "px" });
     const at = (x, y) => {
       const hit = document.elementFromPoint(x, y);
       return ["bookmarks-popover", "annotation-error", "annotation-popover"].find((name) => hit?.closest("." + name)) ?? null;
     };
     return { overToast: at(panel.left + 30, panel.top + 80), overPopover: at(panel.right - 30, panel.bottom - 60) };`,
  );
  await shot(app, "stacking-dark");
  assert.deepEqual(onTop, { overToast: "bookmarks-popover", overPopover: "bookmarks-popover" });
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await app.driver.executeScript("document.querySelector('.annotation-error').removeAttribute('style')");
  await setTheme(app, "light");
  await shot(app, "toast-light");
  query(app, "DROP TRIGGER refuse_update");
  await click(app, "Fechar aviso");

  // a bookmark at this page
  await click(app, "Abrir marcadores");
  await click(app, "Salvar posição atual");
  await app.driver.wait(until.elementLocated(button("Posição já salva")), 20000, "the button did not turn");
  const [bookmark] = query(app, "SELECT * FROM bookmarks");
  assert.equal(bookmark.cfi, highlightPage);
  await shot(app, "bookmarks-menu-light");
  await setTheme(app, "dark");
  await click(app, "Abrir marcadores");
  await shot(app, "bookmarks-menu-dark");
  await click(app, "Fechar marcadores");
  await setTheme(app, "light");

  // turn pages away, restart, reopen: the passage is still blue
  here = await turnPage(app, await location(app));
  await turnPage(app, here);
  here = await waitForSavedPosition(app);
  await app.restart();
  await app.waitForPage();
  here = await openLibraryBook(app);
  assert.notEqual(here.cfi, highlightPage);

  await click(app, "Abrir marcações e comentários");
  await click(app, "Comentários 1");
  assert.equal(await textOf(app, ".annotations-list__note"), "Reler com calma");
  await shot(app, "highlights-menu-notes-light");
  await click(app, "Todas 1");
  await setTheme(app, "dark");
  await click(app, "Abrir marcações e comentários");
  await shot(app, "highlights-menu-dark");
  await clickElement(app, By.css(".annotations-list li > button"), "the listed highlight");
  await waitForPosition(app, highlightPage, "the reader did not go to the highlight");
  assert.deepEqual(await waitUntil(async () => ((await drawnFills(app)).length ? drawnFills(app) : null), "the drawn highlight"), [DRAWN.blue]);
  await setTheme(app, "light");

  // away again, restart, jump to the bookmark
  await turnPage(app, await location(app));
  here = await waitForSavedPosition(app);
  await app.restart();
  await app.waitForPage();
  here = await openLibraryBook(app);
  await click(app, "Abrir marcadores");
  await clickElement(app, By.css(".bookmarks-list__destination"), "the bookmark");
  await waitForPosition(app, bookmark.cfi, "the reader did not go to the bookmark");

  // a highlight whose passage no longer resolves is listed; its jump says so
  const bookId = query(app, "SELECT id FROM books")[0].id;
  withDatabase(app, (db) =>
    insertRecord(db, "annotations", {
      id: "11111111-2222-4333-8444-555555555555",
      bookId,
      cfi: "epubcfi(/6/9998!/4/2,/1:0,/1:5)",
      sectionIndex: 40,
      selectedText: "perdido",
      color: "pink",
    }),
  );
  await click(app, "Biblioteca");
  await waitForScreen(app, "library");
  await openLibraryBook(app);
  await click(app, "Abrir marcações e comentários");
  await clickElement(app, By.xpath("//ol[@class='annotations-list']//button[.//q[.='perdido']]"), "the stale highlight");
  await app.driver.wait(async () => (await textOf(app, ".annotations-error")) === "A posição desta marcação não é válida.", 20000, "no refusal shown");
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();

  // remove both: the tables are empty
  await click(app, "Abrir marcadores");
  await click(app, `Remover marcador ${bookmark.label}`);
  await app.driver.wait(async () => (await textOf(app, ".bookmarks-empty p")) === "Nenhuma posição salva", 20000, "bookmark stays");
  await click(app, "Fechar marcadores");
  query(app, "DELETE FROM annotations WHERE selected_text = 'perdido'");
  await click(app, "Abrir marcações e comentários");
  await clickElement(app, By.css(".annotations-list li > button"), "the listed highlight");
  await waitForPosition(app, highlightPage, "the reader did not go to the highlight");
  await pressAt(app, await waitUntil(() => drawnCentre(app), "the drawn highlight"));
  await waitForPopover(app);
  await click(app, "Remover marcação");
  await waitUntil(() => query(app, "SELECT * FROM annotations").length === 0, "the highlight row removed");
  assert.deepEqual(query(app, "SELECT * FROM bookmarks"), []);
  assert.deepEqual(await drawnFills(app), []);
});

test("a backup carries highlights and bookmarks into an empty data folder", async (t) => {
  const dir = tempFolder(t, "lumenpage-annotations-e2e-");
  const backupFile = path.join(dir, "copia.lumenpage-backup");
  const app = await startApp({ dialogAnswers: [copyBook(dir), backupFile] });
  t.after(() => app.quit());
  await app.waitForPage();

  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
  let here = await waitForMove(app, null, "after the import");
  here = await turnPage(app, here);
  let spot = await passage(app, "top");
  for (let page = 0; page < 20 && !spot; page += 1) {
    here = await turnPage(app, here);
    spot = await passage(app, "top");
  }
  await dragSelect(app, spot);
  await waitForPopover(app);
  await click(app, "Rosa");
  await waitUntil(() => query(app, "SELECT color FROM annotations")[0]?.color === "pink", "the pink highlight");
  await click(app, "Abrir marcadores");
  await click(app, "Salvar posição atual");
  await app.driver.wait(until.elementLocated(button("Posição já salva")), 20000, "the bookmark");
  const annotations = query(app, "SELECT * FROM annotations");
  const bookmarks = query(app, "SELECT * FROM bookmarks");
  await click(app, "Biblioteca");
  await waitForScreen(app, "library");

  await clickElement(app, button("Backup e restauração"), "data menu");
  await clickElement(app, By.xpath("//button[.//strong[.='Criar backup']]"), "Criar backup");
  await app.driver.wait(async () => fs.existsSync(backupFile) && (await textOf(app, "p.library-backup-notice")) !== null, 60000, "no backup");

  const fresh = await startApp({ dialogAnswers: [backupFile, "Restaurar"] });
  t.after(() => fresh.quit());
  await fresh.waitForPage();
  await clickElement(fresh, button("Backup e restauração"), "data menu");
  await clickElement(fresh, By.xpath("//button[.//strong[.='Restaurar backup']]"), "Restaurar backup");
  await clickElement(fresh, button(`Abrir ${TITLE}`), "the restored book");
  await waitForScreen(fresh, "reader");
  await waitForMove(fresh, null, "after the opening");
  assert.deepEqual(query(fresh, "SELECT * FROM annotations"), annotations);
  assert.deepEqual(query(fresh, "SELECT * FROM bookmarks"), bookmarks);
  assert.deepEqual(await waitUntil(async () => ((await drawnFills(fresh)).length ? drawnFills(fresh) : null), "the drawn highlight"), ["#df6f9d"]);
  await click(fresh, "Abrir marcações e comentários");
  assert.equal(await textOf(fresh, ".annotations-list q"), annotations[0].selected_text);
  await click(fresh, "Abrir marcadores");
  assert.equal(await textOf(fresh, ".bookmarks-list__copy strong"), bookmarks[0].label);
});
