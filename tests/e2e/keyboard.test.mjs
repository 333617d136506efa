// A keyboard-only user in the real window, with real key presses: import, open, read (the arrows
// also from a link of the book), every panel of the header and the library's data menu, a search,
// a jump to a position and to a contents entry, a highlight's popover and notice, an import from
// the reader that fails, a favourite, a backup and a removal. After every step the focus is
// somewhere the user can go on from: never the page's body. The controls' names are the letters
// of their texts, not the upper case the stylesheet draws some of them in.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Key, Origin } from "selenium-webdriver";
import { startApp, By, dragSelect, withDatabase } from "./harness.mjs";
import { waitForMove, waitForReader, waitForScreen, waitForShellIdle, waitForText, where } from "./reader-window.mjs";
import { KEYBOARD_CHAPTERS, KEYBOARD_COVER_RGB, KEYBOARD_LINK_TEXT, KEYBOARD_TITLE, keyboardBook } from "../fixtures/make-keyboard-book.mjs";
import { spreadBook } from "../fixtures/make-fixed-layout-books.mjs";

let dir;
before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-keyboard-"));
  fs.writeFileSync(path.join(dir, "teclado.epub"), keyboardBook());
  fs.writeFileSync(path.join(dir, "pares.epub"), spreadBook({ firstOnRight: false }));
  fs.writeFileSync(path.join(dir, "vazio.epub"), "");
});
after(() => fs.rmSync(dir, { recursive: true, force: true }));

/**
 * Where the focus is: the focused element's accessible name as the page gives it, the label of
 * the dialog around it, and whether it is in the book (and what holds it in the book's frame).
 */
const focusNow = (app) =>
  app.driver.executeScript(`
    const active = document.activeElement;
    if (!active || active === document.body) return { lost: true };
    if (active.localName === "foliate-view") {
      const doc = active.renderer.getContents()[0]?.doc;
      return { book: true, frameFocused: doc?.hasFocus() ?? false, inFrame: doc?.activeElement?.localName ?? null,
               text: doc?.activeElement?.textContent?.trim().slice(0, 40) ?? null };
    }
    return { name: active.getAttribute("aria-label") ?? active.textContent.trim(), tag: active.localName,
             dialog: active.closest("[role=dialog]")?.getAttribute("aria-label") ?? null,
             disabled: active.disabled === true };
  `);

/** Waits until the focus is where `expected` says (a subset of `focusNow`). */
async function waitForFocus(app, expected, what) {
  let last = null;
  await app.driver.wait(
    async () => {
      last = await focusNow(app);
      return Object.entries(expected).every(([key, value]) => (value instanceof RegExp ? value.test(last[key] ?? "") : last[key] === value));
    },
    15000,
    () => `${what}: the focus is ${JSON.stringify(last)}`,
  );
  return last;
}

const press = (app, ...keys) => app.driver.actions().sendKeys(...keys).perform();

const named = (name, pattern) => (pattern instanceof RegExp ? pattern.test(name ?? "") : name === pattern);

/**
 * Tabs (Shift+Tab when `backwards`) until the focused control's name is `name` (a text or a
 * pattern); the focus never falls to the body on the way (only a page just loaded starts there).
 */
async function tabTo(app, name, { backwards = false, fromStart = false } = {}) {
  for (let step = 0; step < 60; step++) {
    const now = await focusNow(app);
    if (!(fromStart && step === 0)) assert.notEqual(now.lost, true, `the focus fell to the body while tabbing to ${name}`);
    if (named(now.name, name)) return now;
    await press(app, backwards ? Key.chord(Key.SHIFT, Key.TAB) : Key.TAB);
  }
  assert.fail(`Tab never reached ${name}: the focus is ${JSON.stringify(await focusNow(app))}`);
}

const openDialogs = (app) =>
  app.driver.executeScript("return [...document.querySelectorAll('[role=dialog]')].map((d) => d.getAttribute('aria-label'))");

const POSITION_TRIGGER = /^Ir para uma posição do livro/;

/** The header's panels in the order of their triggers: trigger, the panel's label, its ×'s name. */
const PANELS = [
  [POSITION_TRIGGER, "Ir para uma posição", "Fechar navegação"],
  ["Buscar no livro", "Buscar no livro", "Fechar busca"],
  ["Abrir marcações e comentários", "Marcações do livro", "Fechar marcações"],
  ["Abrir marcadores", "Marcadores do livro", "Fechar marcadores"],
  ["Abrir sumário", "Sumário do livro", "Fechar sumário"],
  ["Personalizar leitura", "Personalizar leitura", "Fechar personalização"],
];

/** Tabs to the trigger, presses Enter and waits for its panel to hold the focus. */
async function openPanel(app, trigger, label, { backwards = false } = {}) {
  await tabTo(app, trigger, { backwards });
  await press(app, Key.ENTER);
  return waitForFocus(app, { dialog: label }, `${label} opened`);
}

/** The contrast of two sRGB colours given as [r, g, b]. */
function contrast(a, b) {
  const luminance = (rgb) => {
    const [r, g, bl] = rgb.map((c) => {
      const s = c / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const rgbOf = (text) => text.match(/\d+/g).slice(0, 3).map(Number);

/**
 * The controls whose accessible name, as WebKit computes it, changes when the stylesheet's
 * `text-transform` is turned off: a name spelt in the upper case drawn, not in the text's letters.
 */
async function namesChangedByCase(app) {
  const controls = await app.driver.findElements(By.css("button, input, select, textarea, a[href]"));
  const drawn = [];
  for (const control of controls) drawn.push(await control.getAccessibleName());
  await app.driver.executeScript(`const style = document.createElement("style");
    style.id = "no-text-transform";
    style.textContent = "* { text-transform: none !important; }";
    document.head.append(style);`);
  try {
    const changed = [];
    for (const [index, control] of controls.entries()) {
      const own = await control.getAccessibleName();
      if (own !== drawn[index]) changed.push({ drawn: drawn[index], own });
    }
    return changed;
  } finally {
    await app.driver.executeScript("document.getElementById('no-text-transform').remove()");
  }
}

/** Three words on one line of the page on screen, in window pixels: a passage to select. */
const passage = (app) =>
  app.driver.executeScript(`
    const view = document.querySelector("foliate-view");
    const area = view.getBoundingClientRect();
    for (const { doc } of view.renderer.getContents()) {
      const frame = doc.defaultView.frameElement.getBoundingClientRect();
      const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.parentElement.closest("a, h1")) continue;
        const match = /\\b[a-z]{3,}\\s+[a-z]{2,}\\s+[a-z]{3,}\\b/.exec(node.textContent);
        if (!match) continue;
        const range = doc.createRange();
        range.setStart(node, match.index);
        range.setEnd(node, match.index + match[0].length);
        const rects = [...range.getClientRects()];
        if (rects.length !== 1) continue;
        const [r] = rects;
        const box = { left: r.left + frame.left, right: r.right + frame.left, top: r.top + frame.top, bottom: r.bottom + frame.top };
        if (box.left < area.left + 20 || box.right > area.right - 20 || box.top < area.top + 20 || box.bottom > area.bottom - 20) continue;
        return { y: Math.round((box.top + box.bottom) / 2), start: Math.ceil(box.left) + 1, end: Math.floor(box.right) - 1 };
      }
    }
    return null;`);

/** A press with the real pointer on the centre of the drawn highlight. */
async function pressHighlight(app) {
  const at = await app.driver.executeScript(`
    const rect = document.querySelector("foliate-view").renderer.getContents()
      .flatMap((c) => c.overlayer ? [...c.overlayer.element.querySelectorAll("g[fill] rect")] : [])[0]?.getBoundingClientRect();
    return rect ? { x: Math.round(rect.left + rect.width / 2), y: Math.round(rect.top + rect.height / 2) } : null;`);
  assert.ok(at, "no highlight is drawn");
  await app.driver.actions({ async: true }).move({ origin: Origin.VIEWPORT, ...at }).press().release().perform();
}

const annotationRows = (app, sql = "SELECT note FROM annotations") => withDatabase(app, (db) => db.prepare(sql).all());

const waitForPopover = (app, open, what) =>
  app.driver.wait(
    async () => (await app.driver.executeScript("return document.querySelector('section.annotation-popover') !== null")) === open,
    15000,
    what,
  );

describe("a keyboard-only user", () => {
  let app;
  before(async () => {
    app = await startApp({
      dialogAnswers: [
        path.join(dir, "teclado.epub"),
        path.join(dir, "vazio.epub"),
        path.join(dir, "copia.lumenpage-backup"),
        "Remover",
      ],
    });
    await app.waitForPage();
    await waitForShellIdle(app, "at start");
  });
  after(() => app?.quit());

  it("imports a book, which opens with the focus in it, and turns its pages with the arrows", async () => {
    await tabTo(app, "Importar EPUB", { fromStart: true });
    await press(app, Key.ENTER);
    await waitForScreen(app, "reader");
    await waitForReader(app, "after the import");
    await waitForFocus(app, { book: true, frameFocused: true }, "the opened book");
    const start = await where(app);
    await press(app, Key.ARROW_RIGHT);
    const next = await waitForMove(app, start, "ArrowRight from the book");
    await press(app, Key.ARROW_LEFT);
    await waitForMove(app, next, "ArrowLeft from the book");
  });

  it("turns pages while a link of the book has the focus", async () => {
    await press(app, Key.TAB);
    await waitForFocus(app, { book: true, inFrame: "a", text: KEYBOARD_LINK_TEXT }, "Tab onto the book's link");
    const start = await where(app);
    await press(app, Key.ARROW_RIGHT);
    const next = await waitForMove(app, start, "ArrowRight from the book's link");
    await press(app, Key.ARROW_DOWN);
    await waitForMove(app, next, "ArrowDown from the book's link");
  });

  it("opens every header panel with the focus inside it; Escape and its × give the focus back to its trigger", async () => {
    // from the book, back into the header: the position menu's trigger comes first
    let backwards = true;
    for (const [trigger, label, close] of PANELS) {
      await openPanel(app, trigger, label, { backwards });
      backwards = false;
      assert.deepEqual(await namesChangedByCase(app), [], `${label}: names`);
      await press(app, Key.ESCAPE);
      const back = await waitForFocus(app, { tag: "button", dialog: null }, `Escape in ${label}`);
      assert.ok(named(back.name, trigger), `${label}: Escape gave the focus to ${back.name}`);
      assert.deepEqual(await openDialogs(app), []);

      await press(app, Key.ENTER);
      await waitForFocus(app, { dialog: label }, `${label} opened again`);
      await tabTo(app, close, { backwards: true });
      await press(app, Key.ENTER);
      const again = await waitForFocus(app, { tag: "button", dialog: null }, `${close} pressed`);
      assert.ok(named(again.name, trigger), `${label}: its × gave the focus to ${again.name}`);
    }
  });

  it("keeps one panel open: Enter on another trigger closes the open one", async () => {
    await openPanel(app, "Buscar no livro", "Buscar no livro", { backwards: true });
    // the open search's trigger is named for closing it
    const name = await app.driver.executeScript("return document.querySelector('.reader-search-button').getAttribute('aria-label')");
    assert.equal(name, "Fechar busca");
    await tabTo(app, "Personalizar leitura");
    await press(app, Key.ENTER);
    await waitForFocus(app, { dialog: "Personalizar leitura" }, "the settings opened from the search");
    assert.deepEqual(await openDialogs(app), ["Personalizar leitura"]);
    await press(app, Key.ESCAPE);
    await waitForFocus(app, { name: "Personalizar leitura" }, "Escape in the settings");
  });

  it("searches, goes to a result with the focus kept on it, and jumps to a position into the book", async () => {
    await openPanel(app, "Buscar no livro", "Buscar no livro", { backwards: true });
    await press(app, "farol", Key.ENTER);
    await waitForText(app, ".reader-search-status", /ocorrências encontradas$/, "the search");
    // each result is named with its section as written, which the stylesheet draws in upper case
    assert.deepEqual(await namesChangedByCase(app), [], "the search's names");
    const start = await where(app);
    await tabTo(app, await firstResultName(app));
    await press(app, Key.ENTER);
    await waitForMove(app, start, "to the first result");
    await waitForText(app, ".reader-search-navigation > span", /^1 de \d+$/, "the first result marked");
    await waitForFocus(app, { dialog: "Buscar no livro", tag: "button" }, "the result jumped to");
    await press(app, Key.ESCAPE);
    await waitForFocus(app, { name: "Buscar no livro" }, "Escape in the search");

    const position = await openPanel(app, POSITION_TRIGGER, "Ir para uma posição", { backwards: true });
    assert.equal(position.tag, "input");
    // the field is named by its label's own letters; the stylesheet draws them in upper case
    assert.equal(await (await app.driver.findElement(By.css("#reading-progress-value"))).getAccessibleName(), "Porcentagem");
    const before = await where(app);
    await press(app, "50", Key.ENTER);
    const there = await waitForMove(app, before, "to 50%");
    assert.ok(Math.abs(there.fraction - 0.5) < 0.1, `at ${there.fraction}`);
    await waitForFocus(app, { book: true, frameFocused: true }, "after the jump to a position");
    assert.deepEqual(await openDialogs(app), []);
  });

  it("jumps to a contents entry from its current entry, into the book", async () => {
    await openPanel(app, "Abrir sumário", "Sumário do livro", { backwards: true });
    // the current entry has the focus
    await waitForFocus(app, { name: KEYBOARD_CHAPTERS[1] }, "the contents' current entry");
    const before = await where(app);
    await press(app, Key.TAB, Key.ENTER);
    const there = await waitForMove(app, before, "to the third chapter");
    assert.match(there.cfi, /^epubcfi\(\/6\/6!/);
    await waitForFocus(app, { book: true, frameFocused: true }, "after the contents' jump");
  });

  it("saves a bookmark and removes it, the focus staying in the panel", async () => {
    await openPanel(app, "Abrir marcadores", "Marcadores do livro", { backwards: true });
    await waitForFocus(app, { name: "Salvar posição atual" }, "the bookmarks' first control");
    await press(app, Key.ENTER);
    await waitForText(app, ".bookmarks-add button", /^Posição já salva$/, "the bookmark saved");
    await waitForFocus(app, { dialog: "Marcadores do livro", disabled: false }, "after saving a bookmark");
    await tabTo(app, `Remover marcador ${KEYBOARD_CHAPTERS[2]}`);
    await press(app, Key.ENTER);
    await waitForText(app, ".bookmarks-add button", /^Salvar posição atual$/, "the bookmark removed");
    await waitForFocus(app, { dialog: "Marcadores do livro", disabled: false }, "after removing a bookmark");
    await press(app, Key.ESCAPE);
    await waitForFocus(app, { name: "Abrir marcadores" }, "Escape in the bookmarks");
  });

  it("closes a highlight's popover and its notice into the book, and keeps the focus in the popover once a note is stored", async () => {
    // the highlight is made with the pointer, the only way to select a passage; the rest by keys
    const spot = await passage(app);
    assert.ok(spot, "no passage on the page");
    await dragSelect(app, spot);
    await waitForPopover(app, true, "the highlight's popover did not open");
    await app.driver.wait(() => annotationRows(app).length === 1, 15000, "the highlight was not stored");
    withDatabase(app, (db) => db.exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON annotations BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
    await tabTo(app, "Remover marcação");
    await press(app, Key.ENTER);
    await waitForText(app, ".annotation-error span", /^Não foi possível remover a marcação\. .*recusado/, "the notice");
    await waitForFocus(app, { book: true, frameFocused: true }, "after Remover marcação");
    withDatabase(app, (db) => db.exec("DROP TRIGGER refuse_delete"));
    await tabTo(app, "Fechar aviso");
    await press(app, Key.ENTER);
    await app.driver.wait(async () => (await app.driver.findElements(By.css(".annotation-error"))).length === 0, 10000, "the notice stayed");
    await waitForFocus(app, { book: true, frameFocused: true }, "after the notice's ×");

    // the highlight was put back: a press on it opens it again
    await pressHighlight(app);
    await waitForPopover(app, true, "the highlight's popover did not open again");
    await tabTo(app, "Comentar");
    await press(app, Key.ENTER);
    await waitForFocus(app, { tag: "textarea", dialog: "Editar marcação" }, "the note's field");
    assert.deepEqual(await namesChangedByCase(app), [], "the popover's names");
    await press(app, "reler");
    await tabTo(app, "Salvar");
    await press(app, Key.ENTER);
    await app.driver.wait(() => annotationRows(app)[0]?.note === "reler", 15000, "the note was not stored");
    // "Salvar" stays disabled once its note is stored: the note's field has the focus
    await waitForFocus(app, { tag: "textarea", dialog: "Editar marcação" }, "after the note was stored");
    await press(app, Key.ESCAPE);
    await waitForPopover(app, false, "Escape left the popover open");
    await waitForFocus(app, { book: true, frameFocused: true }, "Escape in the popover");

    // the list names its entry with its section as written, which the stylesheet draws in upper case
    await openPanel(app, "Abrir marcações e comentários", "Marcações do livro", { backwards: true });
    assert.deepEqual(await namesChangedByCase(app), [], "the highlights' names");
    await press(app, Key.ESCAPE);
    await waitForFocus(app, { name: "Abrir marcações e comentários" }, "Escape in the highlights");
  });

  it("leaves the focus on the card of the book read when an import from the reader fails, whence Enter opens it again", async () => {
    await tabTo(app, "Importar outro");
    await press(app, Key.ENTER);
    // the failure closes the book, and the header's import button with it
    await waitForText(app, "p.library-error", /vazio/, "the failed import's banner");
    await waitForScreen(app, "library");
    await waitForShellIdle(app, "after the failed import");
    await waitForFocus(app, { name: `Abrir ${KEYBOARD_TITLE}` }, "after the failed import");
    await press(app, Key.ENTER);
    await waitForScreen(app, "reader");
    await waitForReader(app, "after opening the book again");
    await waitForFocus(app, { book: true, frameFocused: true }, "the book opened again");
  });

  it("goes back to the library onto the book's card, where a favourite's star keeps the focus", async () => {
    await tabTo(app, "Biblioteca", { backwards: true });
    await press(app, Key.ENTER);
    await waitForScreen(app, "library");
    await waitForShellIdle(app, "after leaving the book");
    await waitForFocus(app, { name: `Abrir ${KEYBOARD_TITLE}` }, "the book's card");
    await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.library-cover-card img')"), 15000, "no cover");
    // the card's details are named with the reading status as written, which is drawn in upper case
    assert.deepEqual(await namesChangedByCase(app), [], "the library's names");

    await tabTo(app, `Adicionar ${KEYBOARD_TITLE} aos favoritos`);
    const star = await app.driver.switchTo().activeElement();
    await press(app, Key.ENTER);
    await app.driver.wait(async () => (await star.getAttribute("aria-pressed")) === "true", 10000, "the favourite was not set");
    await waitForFocus(app, { name: `Remover ${KEYBOARD_TITLE} dos favoritos` }, "after the favourite");
    assert.equal(await app.driver.executeScript("return document.activeElement === arguments[0]", star), true, "the star is the same element");
  });

  it("shows the cover buttons' focus over a dark cover in both themes", async () => {
    const ring = () =>
      app.driver.executeScript(`
        const style = getComputedStyle(document.activeElement);
        return { outline: style.outlineColor, width: style.outlineWidth, shadow: style.boxShadow, visible: document.activeElement.matches(":focus-visible") };`);
    for (const theme of ["light", "dark"]) {
      for (const name of [`Remover ${KEYBOARD_TITLE} dos favoritos`, `Remover ${KEYBOARD_TITLE} da biblioteca`]) {
        await tabTo(app, name);
        const look = await ring();
        assert.equal(look.visible, true);
        // the outline, and the ring of the other tone between it and the button: one always shows
        const colours = [rgbOf(look.outline), rgbOf(look.shadow)];
        const best = Math.max(...colours.map((colour) => contrast(colour, KEYBOARD_COVER_RGB)));
        assert.ok(best >= 3, `${theme} ${name}: ${JSON.stringify(look)} shows at ${best.toFixed(2)}:1 over the cover`);
        const onLight = Math.max(...colours.map((colour) => contrast(colour, [255, 255, 255])));
        assert.ok(onLight >= 3, `${theme} ${name}: ${JSON.stringify(look)} shows at ${onLight.toFixed(2)}:1 over a white cover`);
      }
      if (theme === "light") {
        await tabTo(app, "Usar tema escuro", { backwards: true });
        await press(app, Key.ENTER);
        await waitForFocus(app, { name: "Usar tema claro" }, "the dark theme chosen");
      }
    }
  });

  it("backs up from the data menu, whose trigger has the focus back afterwards", async () => {
    await openPanel(app, "Backup e restauração", "Backup e restauração", { backwards: true });
    await waitForFocus(app, { name: /^Criar backup/ }, "the data menu's first action");
    assert.deepEqual(await namesChangedByCase(app), [], "the data menu's names");
    await press(app, Key.ESCAPE);
    await waitForFocus(app, { name: "Backup e restauração", dialog: null }, "Escape in the data menu");
    await press(app, Key.ENTER);
    await waitForFocus(app, { dialog: "Backup e restauração" }, "the data menu opened again");
    await press(app, Key.ENTER);
    await waitForText(app, "p.library-backup-notice", /^Backup criado com 1 livro\.$/, "the backup");
    await waitForShellIdle(app, "after the backup");
    await waitForFocus(app, { name: "Backup e restauração", disabled: false }, "after the backup");
  });

  it("removes the book after the confirmation, the focus going to the import button", async () => {
    await tabTo(app, `Remover ${KEYBOARD_TITLE} da biblioteca`);
    await press(app, Key.ENTER);
    await app.driver.wait(async () => (await app.driver.findElements(By.css("article.library-cover-card"))).length === 0, 15000, "the book stayed");
    await waitForFocus(app, { name: "Importar EPUB" }, "after the removal");
  });
});

describe("a keyboard-only user in a book of fixed pages", () => {
  let app;
  before(async () => {
    app = await startApp({ dialogAnswers: [path.join(dir, "pares.epub")] });
    await app.waitForPage();
    await waitForShellIdle(app, "at start");
  });
  after(() => app?.quit());

  it("keeps the focus in the book as the arrows show spread after spread, each in frames of its own", async () => {
    await tabTo(app, "Importar EPUB", { fromStart: true });
    await press(app, Key.ENTER);
    await waitForScreen(app, "reader");
    await waitForReader(app, "after the import");
    await waitForFocus(app, { book: true, frameFocused: true }, "the opened book");
    let here = await where(app);
    for (const turn of [1, 2]) {
      await press(app, Key.ARROW_RIGHT);
      here = await waitForMove(app, here, `spread ${turn + 1}`);
      await waitForFocus(app, { book: true, frameFocused: true }, `on spread ${turn + 1}`);
    }
  });
});

/** The accessible name of the first search result's button, as the page gives it (its text). */
const firstResultName = (app) =>
  app.driver.executeScript("return document.querySelector('.reader-search-results button').textContent.trim()");
