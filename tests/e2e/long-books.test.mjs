// Books shaped like long real ones, in the real window: a 2 MB endnotes section reached from the
// contents and reopened there, a search through 3 MB that fills its list as it goes, a book that
// opens on its cover, every page colour over the whole reading area, right-to-left cards, and
// search results that fit their list.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startApp, By, until, readScreenshot } from "./harness.mjs";
import { backToLibrary, click, typeInto, waitForMove, waitForScreen, waitForText, where } from "./reader-window.mjs";
import {
  BLANK_START_TITLE,
  ENDNOTE_COUNT,
  RARE_CHAPTERS,
  RARE_NAME,
  RTL_LIBRARY_AUTHOR,
  RTL_LIBRARY_TITLE,
  blankStartBook,
  endnotesBook,
  manySectionsBook,
  rtlLibraryBook,
} from "../fixtures/make-long-books.mjs";

let pickedDir;
const picked = (name) => path.join(pickedDir, name);

before(() => {
  pickedDir = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-long-books-"));
  fs.writeFileSync(picked("endnotes.epub"), endnotesBook());
  fs.writeFileSync(picked("many-sections.epub"), manySectionsBook());
  fs.writeFileSync(picked("blank-start.epub"), blankStartBook());
  fs.writeFileSync(picked("rtl-library.epub"), rtlLibraryBook());
});
after(() => fs.rmSync(pickedDir, { recursive: true, force: true }));

const js = (app, script, ...args) => app.driver.executeScript(script, ...args);

async function importBook(app) {
  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
  return waitForMove(app);
}

/** Which section is on screen and the text of its visible page. */
const onScreen = (app) =>
  js(
    app,
    `const view = document.querySelector("foliate-view");
     const [content] = view?.renderer.getContents() ?? [];
     const range = view?.lastLocation?.range;
     return content ? { index: content.index, page: view.renderer.page ?? null, text: range ? range.toString() : "" } : null;`,
  );

describe("a 2 MB endnotes section", () => {
  let app;
  before(async () => {
    app = await startApp({ dialogAnswers: [picked("endnotes.epub")] });
    await app.waitForPage();
  });
  after(() => app?.quit());

  /** Records, in the page, each time the reader's busy state is shown or hidden. */
  const recordBusy = () =>
    js(
      app,
      `const busyText = () => document.querySelector(".reader-surface__busy")?.textContent ?? null;
       // the states in turn, from the one at the start
       window.__busySeen = [busyText()];
       const seen = () => {
         const state = busyText();
         if (window.__busySeen.at(-1) !== state) window.__busySeen.push(state);
       };
       new MutationObserver(seen).observe(document.querySelector(".reader-surface"), { subtree: true, childList: true, attributes: true });`,
    );

  const reachedNotes = async (what) => {
    let last = null;
    await app.driver.wait(
      async () => {
        last = await onScreen(app);
        return last?.index === 5 && /Nota \d+:/.test(last.text);
      },
      120000,
      `the endnotes are not on screen ${what}: ${JSON.stringify(last)}`,
    );
    return last;
  };

  it("opens from the contents with the reader shown busy, and the page is never ended", async () => {
    const start = await importBook(app);
    const [webProcess] = app.webProcessPids();
    await recordBusy();
    await click(app, "Abrir sumário");
    await click(app, "Notas");
    await waitForMove(app, start, "to the endnotes");
    const shown = await reachedNotes("after choosing Notas");
    assert.match(shown.text, /^Notas\s+Nota 1:/);
    // painted as busy before the layout, then back to the book
    assert.deepEqual(await js(app, "return window.__busySeen"), [null, "Abrindo uma parte longa do livro…", null]);
    assert.deepEqual(app.webProcessPids(), [webProcess]);
    assert.doesNotMatch(app.logs(), /ending its web process/);
  });

  it("follows a reference to a note deep in the section and is reopened there from its card", async () => {
    const note = ENDNOTE_COUNT - 7;
    const before = await where(app);
    await js(app, `void document.querySelector("foliate-view").goTo("OEBPS/endnotes.xhtml#note-${note}")`);
    await waitForMove(app, before, `to note ${note}`);
    const shown = await reachedNotes(`at note ${note}`);
    assert.match(shown.text, new RegExp(`Nota ${note}:`));
    const there = await where(app);
    // its place in the whole book: the section holds nearly all of it
    assert.ok(there.fraction > 0.95, `note ${note} reads as ${there.fraction} of the book`);
    await backToLibrary(app);
    await recordBusy();
    await click(app, `Abrir ${"Diário com notas longas"}`);
    await waitForScreen(app, "reader");
    const again = await reachedNotes("reopened");
    assert.match(again.text, new RegExp(`Nota ${note}:`));
    assert.equal((await where(app)).cfi, there.cfi);
    assert.doesNotMatch(app.logs(), /ending its web process/);
  });

  it("turns page by page through the notes, none left out", async () => {
    const visibleNotes = () =>
      js(
        app,
        `const range = document.querySelector("foliate-view").lastLocation.range;
         return [...range.toString().matchAll(/Nota (\\d+):/g)].map((m) => Number(m[1]));`,
      );
    const before = await where(app);
    await js(app, `void document.querySelector("foliate-view").goTo("OEBPS/endnotes.xhtml#note-20")`);
    let here = await waitForMove(app, before, "to note 20");
    const seen = new Set(await visibleNotes());
    // far enough to pass from one part of the section into the next
    for (let turn = 0; turn < 60 && !seen.has(400); turn += 1) {
      await click(app, "Próxima página");
      here = await waitForMove(app, here, `turn ${turn + 1}`);
      for (const note of await visibleNotes()) seen.add(note);
    }
    const notes = [...seen].sort((a, b) => a - b);
    assert.ok(notes.at(-1) >= 400, `the turns stopped at note ${notes.at(-1)}`);
    const missing = notes.filter((note, n) => n > 0 && note !== notes[n - 1] + 1);
    assert.deepEqual(missing, [], "notes were skipped");
  });
});

describe("search through 3 MB", () => {
  it("fills its list in book order while the progress moves, then ends", async (t) => {
    const app = await startApp({ dialogAnswers: [picked("many-sections.epub")] });
    t.after(() => app.quit());
    await app.waitForPage();
    await importBook(app);
    await click(app, "Buscar no livro");
    await typeInto(app, "#reader-book-search", RARE_NAME);
    // every change of the menu as the page drew it
    await js(
      app,
      `window.__searchSeen = [];
       const popover = document.querySelector(".reader-search-popover");
       new MutationObserver(() => window.__searchSeen.push({
         status: popover.querySelector(".reader-search-status")?.textContent ?? "",
         results: popover.querySelectorAll(".reader-search-results li").length,
       })).observe(popover, { subtree: true, childList: true, characterData: true });`,
    );
    await click(app, "Buscar");
    await waitForText(app, ".reader-search-status", /^3 ocorrências encontradas$/, "search");
    const seen = await js(app, "return window.__searchSeen");
    const running = seen.filter((state) => /^Buscando no livro… \d+%$/.test(state.status));
    const percents = running.map((state) => Number(/(\d+)%/.exec(state.status)[1]));
    assert.ok(new Set(percents).size >= 5, `the progress moved through ${JSON.stringify([...new Set(percents)])}`);
    assert.ok(
      running.some((state) => state.results > 0 && state.results < 3),
      `results came while it searched: ${JSON.stringify(running.map((s) => s.results))}`,
    );
    const labels = await js(app, "return [...document.querySelectorAll('.reader-search-result__section')].map((s) => s.textContent)");
    assert.deepEqual(labels, RARE_CHAPTERS.map((n) => `Capítulo ${n}`));
    // the last excerpt is one long run without spaces: it wraps inside the list
    const fit = await js(
      app,
      `const list = document.querySelector(".reader-search-results");
       const box = list.getBoundingClientRect();
       return { sideways: list.scrollWidth - list.clientWidth,
                outside: [...list.querySelectorAll(".reader-search-result__excerpt")].filter((e) => e.getBoundingClientRect().right > box.right + 0.5).length,
                lines: Math.round(list.querySelector("li:last-child .reader-search-result__excerpt").getBoundingClientRect().height / 15) };`,
    );
    assert.equal(fit.sideways, 0, "the list scrolls sideways");
    assert.equal(fit.outside, 0, "an excerpt reaches past the list");
    assert.ok(fit.lines >= 3, `the long excerpt wraps: ${fit.lines} lines`);
  });
});

/** Whether the page on screen shows text or a drawn image. */
const showsSomething = (app) =>
  js(
    app,
    `const range = document.querySelector("foliate-view")?.lastLocation?.range;
     if (!range) return false;
     if (/\\S/.test(range.toString())) return true;
     return [...range.startContainer.ownerDocument.querySelectorAll("img, svg")].some((e) => {
       const r = e.getBoundingClientRect();
       return range.intersectsNode(e) && r.width > 0 && r.height > 0;
     });`,
  );

describe("a book that begins with a blank leaf", () => {
  it("opens on a page with content, imported and reopened from its card", async (t) => {
    const app = await startApp({ dialogAnswers: [picked("blank-start.epub"), picked("blank-start.epub")] });
    t.after(() => app.quit());
    await app.waitForPage();
    await importBook(app);
    const opened = await onScreen(app);
    assert.ok(opened.index >= 1, `the blank leaf is shown: ${JSON.stringify(opened)}`);
    assert.equal(await showsSomething(app), true);
    await backToLibrary(app);
    await click(app, `Abrir ${BLANK_START_TITLE}`);
    await waitForScreen(app, "reader");
    await waitForMove(app);
    assert.equal(await showsSomething(app), true, "reopened on an empty page");
    // imported again: the same book, at its start
    await backToLibrary(app);
    await importBook(app);
    assert.equal(await showsSomething(app), true, "imported again on an empty page");
    assert.equal(await js(app, "return document.querySelectorAll('.library-cover-card').length"), 1);
  });

  it("paints every page colour over the whole reading area at once", async (t) => {
    const app = await startApp({ dialogAnswers: [picked("blank-start.epub")] });
    t.after(() => app.quit());
    await app.waitForPage();
    await importBook(app);
    // a chapter, so that the text box stands in its margins
    await app.driver.executeScript(`void document.querySelector("foliate-view").goTo("OEBPS/chapter-1.xhtml")`);
    await app.driver.wait(async () => (await onScreen(app))?.index === 2, 30000, "chapter 1 is not on screen");
    await click(app, "Personalizar leitura");
    for (const [label, hex] of [
      ["Escuro", "#242321"],
      ["Sépia", "#f3e7ce"],
      ["Branco", "#ffffff"],
      ["Marfim", "#fbfaf7"],
    ]) {
      const expected = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
      await (await app.driver.findElement(By.css(`.reading-theme-options button[aria-label="${label}"]`))).click();
      // the book's own background has ended its transition
      await app.driver.wait(
        async () =>
          (await js(app, `return getComputedStyle(document.querySelector("foliate-view").renderer.getContents()[0].doc.body).backgroundColor`)) ===
          `rgb(${expected.join(", ")})`,
        10000,
        `${label} did not reach the book`,
      );
      const surface = await js(
        app,
        `const r = document.querySelector(".reader-surface").getBoundingClientRect();
         const menu = document.querySelector("[role=dialog]").getBoundingClientRect();
         return { left: Math.ceil(r.left), top: Math.ceil(r.top), width: Math.floor(r.width), height: Math.floor(r.height),
                  menu: { left: menu.left - 40, right: menu.right + 40, top: menu.top - 40, bottom: menu.bottom + 40 } };`,
      );
      const picture = readScreenshot(await app.screenshot(`long-books-colour-${hex.slice(1)}`));
      // the left margin from top to bottom, and the top and bottom margins across, outside the menu
      const points = [];
      const bottom = surface.top + surface.height - 6;
      for (let y = surface.top + 6; y < bottom; y += 16) points.push([surface.left + 6, y]);
      for (let x = surface.left + 6; x < surface.left + surface.width - 6; x += 16) points.push([x, surface.top + 6], [x, bottom]);
      const { menu } = surface;
      const outsideMenu = ([x, y]) => x < menu.left || x > menu.right || y < menu.top || y > menu.bottom;
      const wrong = points.filter(outsideMenu).filter(([x, y]) => picture.at(x, y).some((value, n) => Math.abs(value - expected[n]) > 6));
      assert.equal(wrong.length, 0, `${label}: ${wrong.length} of ${points.length} margin pixels are not ${hex}, such as ${JSON.stringify(wrong.slice(0, 3).map(([x, y]) => [x, y, picture.at(x, y)]))}`);
    }
  });
});

describe("library cards", () => {
  it("draw a title and author the package states right to left right to left, although they open with a Latin word", async (t) => {
    const app = await startApp({ dialogAnswers: [picked("rtl-library.epub")] });
    t.after(() => app.quit());
    await app.waitForPage();
    await importBook(app);
    await backToLibrary(app);
    await app.driver.wait(until.elementLocated(By.css(".library-cover-card__details strong")), 20000);
    const card = await js(
      app,
      `const details = document.querySelector(".library-cover-card__details");
       const [title, byline] = [details.querySelector("strong"), details.querySelector("strong + span")];
       const look = (e) => ({ text: e.textContent.replace(/[\u200e\u200f]/g, ""), direction: getComputedStyle(e).direction });
       return { title: look(title), byline: look(byline) };`,
    );
    assert.deepEqual(card, {
      title: { text: RTL_LIBRARY_TITLE, direction: "rtl" },
      byline: { text: RTL_LIBRARY_AUTHOR, direction: "rtl" },
    });
  });
});
