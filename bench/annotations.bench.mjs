// Opening a book that carries 2,000 highlights and 500 bookmarks, against the same book with none:
// the time from the click on its card to its first page with every highlight of the visible
// section drawn, in the real program (build/lumenpage-test) under Xvfb. Prints both medians and
// their ratio (aim: at most 1.2).
// Run: make web host && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" node bench/annotations.bench.mjs
//      (ROUNDS=n for more rounds, default 5)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startApp, By, until, withDatabase } from "../tests/e2e/harness.mjs";
import { median } from "./bench-support.mjs";
import { SAMPLE_BOOKS as FIXTURES } from "../tests/fixtures/sample-books.mjs";
import { NOVEL_TITLE as TITLE } from "../tests/fixtures/make-sample-books.mjs";
import { insertRecord } from "../tests/fixtures/stored-records.mjs";

const BOOK = "lantern-ship.epub";
const ROUNDS = Number(process.env.ROUNDS ?? 5);
const HIGHLIGHTS = 2000;
const BOOKMARKS = 500;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function click(app, locator) {
  const element = await app.driver.wait(until.elementLocated(locator), 30000);
  await app.driver.wait(until.elementIsEnabled(element), 30000);
  await app.driver.wait(() => element.click().then(() => true, () => false), 30000);
}

const screen = (app) => app.driver.executeScript("return document.querySelector('.app-shell')?.dataset.screen");
const waitForScreen = (app, name) => app.driver.wait(async () => (await screen(app)) === name, 60000);

/** CFIs of up to `count` words of the section on screen, made by the view itself. */
const visibleWordCfis = (app, count) =>
  app.driver.executeScript(
    `const view = document.querySelector("foliate-view");
     const { doc, index } = view.renderer.getContents()[0];
     const cfis = [];
     const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
     for (let node = walker.nextNode(); node && cfis.length < arguments[0]; node = walker.nextNode()) {
       for (const match of node.textContent.matchAll(/[A-Za-z]{4,}/g)) {
         if (cfis.length >= arguments[0]) break;
         const range = doc.createRange();
         range.setStart(node, match.index);
         range.setEnd(node, match.index + match[0].length);
         cfis.push(view.getCFI(index, range));
       }
     }
     return { index, cfis, sections: view.book.sections.length };`,
    count,
  );

function seed(db, bookId, visible) {
  const time = (n) => new Date(Date.UTC(2026, 0, 1) + n * 1000).toISOString();
  const colors = ["yellow", "green", "blue", "pink"];
  db.transaction(() => {
    for (let n = 0; n < HIGHLIGHTS; n += 1) {
      const onScreen = n < visible.cfis.length;
      // the rest lie in the other sections, as a reader's highlights across the whole book would
      let section = onScreen ? visible.index : n % visible.sections;
      if (!onScreen && section === visible.index) section = (section + 1) % visible.sections;
      const cfi = onScreen ? visible.cfis[n] : `epubcfi(/6/${2 * section + 2}!/4/2/${2 * n + 2},/1:0,/1:6)`;
      const note = n % 3 === 0 ? `Comentário ${n}` : null;
      const times = { createdAt: time(n), updatedAt: time(n) };
      const color = colors[n % colors.length];
      insertRecord(db, "annotations", { id: crypto.randomUUID(), bookId, cfi, sectionIndex: section, selectedText: `trecho ${n}`, color, note, ...times });
    }
    for (let n = 0; n < BOOKMARKS; n += 1) {
      const cfi = `epubcfi(/6/${2 * (n % visible.sections) + 2}!/4/2/${n})`;
      const times = { createdAt: time(n), updatedAt: time(n) };
      insertRecord(db, "bookmarks", { id: crypto.randomUUID(), bookId, cfi, progress: n / BOOKMARKS, label: `Marcador ${n}`, ...times });
    }
  })();
}

/** From the click on the card to the first page with `expected` highlights drawn on screen, in ms. */
const openAndTime = (app, expected) =>
  app.driver.executeAsyncScript(
    `const [title, expected, done] = arguments;
     const card = document.querySelector('button[aria-label="Abrir ' + title + '"]');
     const start = performance.now();
     card.click();
     const drawn = () => {
       const view = document.querySelector("foliate-view");
       const contents = view?.renderer?.getContents?.() ?? [];
       if (document.querySelector(".app-shell").dataset.screen !== "reader" || !view.lastLocation) return false;
       return contents.some((c) => c.overlayer && c.overlayer.element.querySelectorAll("g[fill]").length === expected);
     };
     const poll = () => (drawn() ? done(performance.now() - start) : requestAnimationFrame(poll));
     requestAnimationFrame(poll);
     setTimeout(() => done("timed out"), 60000);`,
    TITLE,
    expected,
  );

const work = fs.mkdtempSync(path.join(os.tmpdir(), "annotations-bench-"));
const picked = path.join(work, BOOK);
fs.copyFileSync(path.join(FIXTURES, BOOK), picked);
const app = await startApp({ dialogAnswers: [picked] });
try {
  await app.waitForPage();
  await click(app, By.xpath('//button[normalize-space(.)="Importar EPUB"]'));
  await waitForScreen(app, "reader");
  // a page of the first chapter, so that the section on screen is long prose
  for (let page = 0; page < 12; page += 1) {
    await click(app, By.css('button[aria-label="Próxima página"]'));
    await sleep(250);
  }
  await sleep(1500);
  const visible = await visibleWordCfis(app, 120);
  await click(app, By.xpath('//button[normalize-space(.)="Biblioteca"]'));
  await waitForScreen(app, "library");
  const bookId = withDatabase(app, (db) => db.prepare("SELECT id FROM books").get().id);

  const times = { none: [], many: [] };
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const kind of ["none", "many"]) {
      withDatabase(app, (db) => {
        db.prepare("DELETE FROM annotations").run();
        db.prepare("DELETE FROM bookmarks").run();
        if (kind === "many") seed(db, bookId, visible);
      });
      const ms = await openAndTime(app, kind === "many" ? visible.cfis.length : 0);
      if (typeof ms !== "number") throw new Error(`${kind}: ${ms}`);
      times[kind].push(ms);
      await click(app, By.xpath('//button[normalize-space(.)="Biblioteca"]'));
      await waitForScreen(app, "library");
      await sleep(500);
    }
  }
  const none = median(times.none);
  const many = median(times.many);
  console.log(
    `${BOOK}: first page ${none.toFixed(0)} ms without highlights, ${many.toFixed(0)} ms with ${HIGHLIGHTS} highlights ` +
      `(${visible.cfis.length} drawn in the visible section) and ${BOOKMARKS} bookmarks; ratio ${(many / none).toFixed(2)} (aim at most 1.2)`,
  );
} finally {
  await app.quit();
  fs.rmSync(work, { recursive: true, force: true });
}
