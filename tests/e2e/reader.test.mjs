// The reader in the real window, as a user drives it: every fixture book opens with its title,
// the page buttons move the position, the scrolled layout scrolls, a saved position reopens at the
// same place and one that no longer resolves opens at the beginning; the page themes as shown;
// a book's scripts and forms never run or submit. The header's menus are reader-menus.test.mjs's;
// the custom scheme leaves no resource timing to tell which modules were fetched:
// reader-engine.test.mjs covers that in the same web engine.
import { describe, it, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { scriptedBook } from "../fixtures/make-scripted-book.mjs";
import { startApp, HOST_MARKS, storedLocator, waitForIdle, withDatabase } from "./harness.mjs";
import { backToLibrary, click, waitForMove, waitForReader, waitForScreen } from "./reader-window.mjs";
import { SAMPLE_BOOKS as FIXTURES } from "../fixtures/sample-books.mjs";
import { PREFERENCES } from "../fixtures/stored-records.mjs";

const TITLES = {
  "accessible_epub_3.epub": "Accessible EPUB 3",
  "childrens-literature.epub": "Children's Literature",
  "moby-dick.epub": "Moby-Dick",
  "sous-le-vent.epub": "Sous le vent",
  "wasteland.epub": "The Waste Land",
};
const THEME_COLORS = {
  ivory: ["rgb(251, 250, 247)", "rgb(41, 39, 34)"],
  white: ["rgb(255, 255, 255)", "rgb(36, 35, 33)"],
  sepia: ["rgb(243, 231, 206)", "rgb(68, 56, 42)"],
  dark: ["rgb(36, 35, 33)", "rgb(232, 227, 218)"],
};
const PREFERENCES_KEY = PREFERENCES.storageKey;

const fixtures = fs.readdirSync(FIXTURES).filter((name) => name.endsWith(".epub")).sort();
let pickedDir;
const picked = (name) => path.join(pickedDir, name);

before(() => {
  pickedDir = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-reader-"));
  for (const name of fixtures) fs.copyFileSync(path.join(FIXTURES, name), picked(name));
  fs.writeFileSync(picked("scripted-book.epub"), scriptedBook());
});
after(() => fs.rmSync(pickedDir, { recursive: true, force: true }));

const headerTitle = (app) =>
  app.driver.executeScript("return document.querySelector('.app-header .reader-header-reveal p')?.textContent ?? null");

function storeLocator(app, title, locator) {
  const changed = withDatabase(
    app,
    (db) =>
      db
        .prepare(
          `UPDATE reading_positions SET locator_json = ?, progress = ?
           WHERE book_id = (SELECT id FROM books WHERE title = ?)`,
        )
        .run(JSON.stringify(locator), locator.progress, title).changes,
  );
  assert.equal(changed, 1);
}

async function importBook(app) {
  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
  return waitForMove(app);
}

async function setPreferences(app, preferences) {
  await app.driver.executeScript(
    "localStorage.setItem(arguments[0], JSON.stringify(arguments[1]));",
    PREFERENCES_KEY,
    { ...PREFERENCES.defaults, ...preferences },
  );
  await app.restart();
  await app.waitForPage();
}

describe("every fixture book in the real window", () => {
  let app;
  before(async () => {
    app = await startApp({ dialogAnswers: fixtures.map(picked) });
    await app.waitForPage();
  });
  after(() => app?.quit());
  afterEach(() => backToLibrary(app));

  const firstPages = {};
  for (const name of fixtures) {
    it(`${name}: opens with its title, turns pages, saves and restores the position`, async () => {
      const title = TITLES[name];
      const first = await importBook(app);
      firstPages[name] = first.cfi;
      assert.equal(await headerTitle(app), title);
      assert.match(first.cfi, /^epubcfi\(/);

      await click(app, "Próxima página");
      const second = await waitForMove(app, first);
      await click(app, "Página anterior");
      const back = await waitForMove(app, second);
      assert.equal(back.cfi, first.cfi);

      await click(app, "Próxima página");
      let here = await waitForMove(app, first);
      await click(app, "Próxima página");
      here = await waitForMove(app, here);
      // the position saved at the close is the last one the view reported, whatever came after the turn
      await app.driver.executeScript(`const view = document.querySelector("foliate-view");
        window.__lastReported = view.lastLocation.cfi;
        view.addEventListener("relocate", (event) => (window.__lastReported = event.detail.cfi));`);
      await backToLibrary(app);
      const closedAt = await app.driver.executeScript("return window.__lastReported");
      assert.equal(closedAt.split("!")[0], here.cfi.split("!")[0], "the view moved on after the turn");
      const text = storedLocator(app, title);
      assert.equal(text, JSON.stringify({ version: 1, type: "epub-cfi", value: closedAt, progress: JSON.parse(text).progress }));

      await click(app, `Abrir ${title}`);
      await waitForScreen(app, "reader");
      const reopened = await waitForMove(app);
      assert.equal(reopened.cfi, closedAt);
      await backToLibrary(app);
    });
  }

  for (const name of fixtures) {
    it(`${name}: a saved position that no longer resolves opens at the beginning`, async () => {
      const title = TITLES[name];
      storeLocator(app, title, { version: 1, type: "epub-cfi", value: "epubcfi(/6/9998!/4/2/1:0)", progress: 0.6 });
      await click(app, `Abrir ${title}`);
      await waitForScreen(app, "reader");
      const opened = await waitForMove(app);
      assert.equal(opened.cfi, firstPages[name]);
      await backToLibrary(app);
    });
  }

  it("scrolls in the scrolled layout", async () => {
    await setPreferences(app, { layout: "scrolled" });
    for (const name of fixtures) {
      await click(app, `Abrir ${TITLES[name]}`);
      await waitForScreen(app, "reader");
      const before = await waitForMove(app, null, `opening ${name}`);
      await click(app, "Próxima página");
      const after = await waitForMove(app, before, `scrolling ${name}`);
      if (after.tag === "foliate-fxl") {
        assert.notEqual(after.cfi, before.cfi, name);
      } else {
        assert.equal(after.flow, "scrolled", name);
        // Within a section the scroll offset grows; at a section's end it goes on to the next one.
        assert.ok(after.fraction > before.fraction, `${name}: from ${before.fraction} to ${after.fraction}`);
        assert.ok(after.start > before.start || after.start === 0, `${name}: scrolled from ${before.start} to ${after.start}`);
      }
      await backToLibrary(app);
    }
  });

  it("shows the page in each page theme", async () => {
    for (const [pageTheme, [background, color]] of Object.entries(THEME_COLORS)) {
      await setPreferences(app, { pageTheme, fontFamily: "classic", fontScale: 110 });
      await click(app, "Abrir Moby-Dick");
      await waitForScreen(app, "reader");
      let here = await waitForMove(app);
      // On to a page of running text, past the title pages.
      const textOnPage = () =>
        app.driver.executeScript(
          'return document.querySelector("foliate-view").renderer.getContents()[0].doc.body.textContent.trim().length',
        );
      for (let turn = 0; turn < 8 && (await textOnPage()) < 2000; turn += 1) {
        await click(app, "Próxima página");
        here = await waitForMove(app, here);
      }
      await waitForReader(app, "while the page colour changed");
      const look = await app.driver.executeScript(`
        const doc = document.querySelector("foliate-view").renderer.getContents()[0].doc;
        const style = getComputedStyle(doc.body);
        return { background: style.backgroundColor, color: style.color, font: style.fontFamily, size: style.fontSize };`);
      assert.equal(look.background, background, pageTheme);
      assert.equal(look.color, color, pageTheme);
      assert.equal(look.font, '"Palatino Linotype", Palatino, "Book Antiqua", serif');
      const shot = await app.screenshot(`reader-page-theme-${pageTheme}`);
      console.log(`# screenshot ${shot}`);
      await backToLibrary(app);
    }
  });
});

describe("a book with scripts and forms in the real window", () => {
  it("never runs a script, follows a refresh or submits a form", async (t) => {
    const app = await startApp({ dialogAnswers: [picked("scripted-book.epub")] });
    t.after(() => app.quit());
    await app.waitForPage();
    // Instrumentation of this test only: collects what a script in a frame of another origin could post.
    await app.driver.executeScript(`
      window.__bookMessages = [];
      window.addEventListener("message", (e) => window.__bookMessages.push(String(e.data)));`);
    await importBook(app);
    assert.equal(await headerTitle(app), "Livro com scripts");
    const look = () =>
      app.driver.executeScript(`
        const view = document.querySelector("foliate-view");
        const docs = view.renderer.getContents().map((c) => c.doc);
        return {
          page: { ...document.documentElement.dataset, ...document.body.dataset },
          messages: window.__bookMessages,
          sections: docs.map((doc) => ({
            url: doc.URL.split(":")[0],
            marks: { ...doc.documentElement.dataset, ...doc.body.dataset },
            text: doc.body.textContent.replace(/\\s+/g, " ").trim().slice(0, 80),
          })),
        };`);
    await waitForReader(app, "after the opening");
    let state = await look();
    assert.deepEqual(state.page, HOST_MARKS);
    assert.deepEqual(state.messages, []);
    assert.equal(state.sections.length, 1);
    assert.deepEqual(state.sections[0].marks, {});
    assert.equal(state.sections[0].url, "blob");
    assert.match(state.sections[0].text, /O farol acendeu/);

    await click(app, "Próxima página");
    let here = await waitForMove(app);
    for (let turn = 0; turn < 4 && !/nunca deve ser enviado/.test((await look()).sections[0]?.text ?? ""); turn += 1) {
      await click(app, "Próxima página");
      here = await waitForMove(app, here);
    }
    await app.driver.executeScript(`
      const doc = document.querySelector("foliate-view").renderer.getContents()[0].doc;
      doc.getElementById("clickable")?.click();
      doc.getElementById("book-submit").click();
      doc.getElementById("data-submit").click();`);
    await waitForIdle(app, "after the clicks and the submissions");
    state = await look();
    assert.deepEqual(state.page, HOST_MARKS);
    assert.deepEqual(state.messages, []);
    assert.deepEqual(state.sections[0].marks, {});
    assert.equal(state.sections[0].url, "blob");
    assert.match(state.sections[0].text, /nunca deve ser enviado/);
  });
});
