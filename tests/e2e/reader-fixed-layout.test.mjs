// Fixed-layout books in the real window, each from a small generated book that shows one thing
// the reader once did wrong: a spine item of the other layout between fixed pages, sizes in the
// viewport `meta` stated twice or as the device's, how landscape spreads pair, the page counter in
// a portrait window, where one page of a spread shows at a time, pages shown without a partner,
// spreads a book or an itemref refuses, an itemref that names both layouts, pages of the device's
// size as the window changes, and fixed pages whose files the book lacks.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  CHAPTER_PARAGRAPHS,
  CHAPTER_WORD,
  DEVICE_TITLE,
  FIXED_WORD,
  LONE_TITLES,
  MISSING_PAGES_TITLE,
  MIXED_TITLES,
  PORTRAIT_PAGES,
  PORTRAIT_TITLES,
  SPREAD_TITLES,
  VIEWPORT_TITLE,
  devicePagesBook,
  lonePagesBook,
  missingPagesBook,
  mixedLayoutBook,
  portraitBook,
  spreadBook,
  viewportBook,
} from "../fixtures/make-fixed-layout-books.mjs";
import { Key, Origin } from "selenium-webdriver";
import { startWithBooks } from "./harness.mjs";
import { backToLibrary, click, typeInto, waitForMove, waitForScreen, waitForText } from "./reader-window.mjs";

const BOOKS = {
  "mixed-fixed.epub": [MIXED_TITLES.fixed, mixedLayoutBook({ fixed: true })],
  "mixed-reflowable.epub": [MIXED_TITLES.reflowable, mixedLayoutBook({ fixed: false })],
  "viewport.epub": [VIEWPORT_TITLE, viewportBook()],
  "spread-paired.epub": [SPREAD_TITLES.paired, spreadBook({ firstOnRight: false })],
  "spread-right.epub": [SPREAD_TITLES.right, spreadBook({ firstOnRight: true })],
  "portrait-even.epub": [PORTRAIT_TITLES.even, portraitBook({ cover: false })],
  "portrait-cover.epub": [PORTRAIT_TITLES.cover, portraitBook({ cover: true })],
  ...Object.fromEntries(Object.keys(LONE_TITLES).map((kind) => [`lone-${kind}.epub`, [LONE_TITLES[kind], lonePagesBook(kind)]])),
  // the one page again, opened in another window
  "one-page-again.epub": [LONE_TITLES.onePage, lonePagesBook("onePage")],
  "device.epub": [DEVICE_TITLE, devicePagesBook()],
  "missing-pages.epub": [MISSING_PAGES_TITLE, missingPagesBook()],
};
const LANDSCAPE = { width: 1600, height: 900 };
const PORTRAIT = { width: 740, height: 990 };
/** The window the program opens. */
const FIRST_WINDOW = { width: 1120, height: 760 };

let suite;
let app;
before(async () => {
  suite = await startWithBooks("lumenpage-fixed-", Object.fromEntries(Object.entries(BOOKS).map(([name, [, bytes]]) => [name, bytes])));
  app = suite.app;
});
after(() => suite?.stop());

const js = (script, ...args) => app.driver.executeScript(script, ...args);

async function setWindow(size) {
  await app.driver.manage().window().setRect(size);
  await app.driver.wait(async () => (await js("return [innerWidth, innerHeight]"))[0] === size.width, 10000, `window ${JSON.stringify(size)}`);
}

/** Imports the next book of the dialog answers and waits for its first page. */
async function importNext(title) {
  await backToLibrary(app);
  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
  await waitForMove(app);
  assert.equal(await js("return document.querySelector('.app-header .reader-header-reveal p').textContent"), title);
}

/**
 * What the reader shows: the pages on screen left to right (each section is titled "Página N"),
 * with its frame's size as laid out and on screen, and what the header's counter says.
 */
const shown = () =>
  js(`const view = document.querySelector("foliate-view");
      const renderer = view.renderer;
      const area = renderer.getBoundingClientRect();
      const pages = renderer.getContents().map((content) => content.doc)
        .filter((doc) => doc && doc.title && doc.defaultView?.frameElement)
        .map((doc) => {
          const frame = doc.defaultView.frameElement;
          const box = frame.getBoundingClientRect();
          const text = doc.querySelector("h1, p");
          return { title: doc.title, left: Math.round(box.left - area.left), width: box.width, height: box.height,
                   laidOutWidth: frame.offsetWidth, laidOutHeight: frame.offsetHeight,
                   styleWidth: frame.style.width, styleHeight: frame.style.height,
                   font: getComputedStyle(doc.body).fontFamily, fontSize: getComputedStyle(doc.body).fontSize,
                   background: getComputedStyle(doc.body).backgroundColor,
                   textOnScreen: text ? parseFloat(getComputedStyle(text).fontSize) * box.width / frame.offsetWidth : null,
                   contentWidth: doc.documentElement.scrollWidth, contentHeight: doc.documentElement.scrollHeight };
        })
        .filter((page) => page.width > 0 && page.height > 0)
        .sort((a, b) => a.left - b.left);
      const trigger = document.querySelector(".reading-progress-trigger");
      return { titles: pages.map((page) => page.title), pages,
               area: { width: area.width, height: area.height },
               counter: document.querySelector(".reading-progress-pages")?.textContent ?? null,
               percent: Number(/(\\d+)%/.exec(trigger?.textContent ?? "")?.[1] ?? NaN) };`);

/** Waits until what is shown passes `test`; gives it. */
async function waitForShown(test, what) {
  let last = null;
  await app.driver.wait(
    async () => {
      last = await shown().catch((error) => ({ error: String(error) }));
      return !last.error && test(last);
    },
    20000,
    () => `${what}: ${JSON.stringify(last && { titles: last.titles, counter: last.counter, percent: last.percent, error: last.error, pages: last.pages })}`,
  );
  return last;
}

const showing = (...titles) => (now) => JSON.stringify(now.titles) === JSON.stringify(titles.map((n) => `Página ${n}`));
const counting = (current, total) => (now) => now.counter === `${current}/${total}`;
const both = (...tests) => (now) => tests.every((test) => test(now));
/** One page on screen, fitted to the whole reading area (its height or its width) and centred in it. */
const alone = (now) => {
  const [page, other] = now.pages;
  if (!page || other) return false;
  const fitted = Math.abs(page.height - now.area.height) <= 1 || Math.abs(page.width - now.area.width) <= 1;
  return fitted && Math.abs(page.left + page.width / 2 - now.area.width / 2) <= 1;
};

/** One page on screen, in its half of the spread, the other half empty. */
const inHalf = (side) => (now) => {
  const [page, other] = now.pages;
  if (!page || other) return false;
  const middle = now.area.width / 2;
  return side === "left" ? page.left + page.width <= middle + 1 : page.left >= middle - 1;
};
/**
 * `count` pages on screen, each filling the part of the reading area it takes (the whole of it,
 * or its half in a spread of `shares` 2), laid out at that size rather than scaled, its content
 * inside it.
 */
const fillPlaces = (shares, count = shares) => (now) => {
  const place = { width: now.area.width / shares, height: now.area.height };
  return (
    now.pages.length === count &&
    now.pages.every(
      (page) =>
        Math.abs(page.width - place.width) <= 1 &&
        Math.abs(page.height - place.height) <= 1 &&
        Math.abs(page.laidOutWidth - page.width) <= 1 &&
        page.contentWidth <= page.laidOutWidth + 1 &&
        page.contentHeight <= page.laidOutHeight + 1,
    )
  );
};

async function turn(button, test, what) {
  await click(app, button);
  return waitForShown(test, what);
}

/** Where two words of the chapter's first paragraph stand, in window pixels. */
const chapterWords = () =>
  js(`const { doc } = document.querySelector("foliate-view").renderer.getContents()[0];
      const node = doc.querySelector("p").firstChild;
      const at = node.textContent.indexOf(arguments[0]);
      const range = doc.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + arguments[0].length);
      const word = range.getBoundingClientRect();
      const frame = doc.defaultView.frameElement.getBoundingClientRect();
      return { y: Math.round(frame.top + (word.top + word.bottom) / 2),
               start: Math.ceil(frame.left + word.left) + 1, end: Math.floor(frame.left + word.right) - 1 };`, `${CHAPTER_WORD} subia`);

/** Selects them with the real pointer: the reader keeps the passage as a highlight. */
async function highlightChapterWords() {
  const spot = await chapterWords();
  await app.driver
    .actions({ async: true })
    .move({ origin: Origin.VIEWPORT, x: spot.start, y: spot.y })
    .press()
    .move({ origin: Origin.VIEWPORT, x: spot.end, y: spot.y, duration: 150 })
    .release()
    .perform();
  await app.driver.wait(async () => (await drawnHighlights()) > 0, 20000, "the highlight was not drawn");
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
}

const drawnHighlights = () =>
  js(`return document.querySelector("foliate-view").renderer.getContents()
        .reduce((count, c) => count + (c.overlayer ? c.overlayer.element.querySelectorAll("g[fill]").length : 0), 0)`);

async function search(word, status) {
  await click(app, "Buscar no livro");
  await typeInto(app, "#reader-book-search", word);
  await click(app, "Buscar");
  await waitForText(app, ".reader-search-status", status, `a search for ${word}`);
}

describe("fixed-layout books in the real window", () => {
  before(() => setWindow(LANDSCAPE));

  for (const layout of ["fixed", "reflowable"]) {
    it(`shows a spine item in its own layout in a ${layout} book, turning, counting and searching across`, async () => {
      await importNext(MIXED_TITLES[layout]);
      // a run of one fixed page: the page stands alone, fitted and centred
      const first = await waitForShown(both(showing(1), alone, (now) => /^1\/\d+$/.test(now.counter ?? "")), "the first fixed page");
      // the fixed page is scaled to the reading area, not laid out at its own 600 by 800
      const [fixedPage] = first.pages;
      assert.ok(fixedPage.laidOutWidth === 600 && fixedPage.height > first.area.height * 0.95, JSON.stringify(first));

      // the reader's font, text size and page colour (once their transitions end), not scaled
      const readerLook = (now) =>
        now.pages[0]?.font === 'Georgia, "Times New Roman", serif' &&
        now.pages[0].fontSize === "16px" &&
        now.pages[0].background === "rgb(251, 250, 247)" &&
        Math.abs(now.pages[0].textOnScreen - 32) < 0.5;
      const chapter = await turn("Próxima página", both(showing(2), (now) => /^2\/\d+$/.test(now.counter ?? ""), readerLook), "the chapter");
      const total = Number(chapter.counter.split("/")[1]);
      assert.ok(total > 3, `the chapter is laid out as pages of running text: ${chapter.counter}`);
      assert.ok(chapter.percent > 0, JSON.stringify(chapter.counter));

      // a highlight in the chapter is drawn again when the chapter comes back after a fixed page
      await highlightChapterWords();
      await turn("Página anterior", both(showing(1), counting(1, total)), "back to the first fixed page");
      await turn("Próxima página", both(showing(2), counting(2, total)), "the chapter again");
      await app.driver.wait(async () => (await drawnHighlights()) > 0, 20000, "the highlight is gone from the chapter");

      let now = chapter;
      for (let page = 3; page < total; page += 1) {
        now = await turn("Próxima página", both(showing(2), counting(page, total)), `page ${page} of the chapter`);
      }
      const last = await turn("Próxima página", both(showing(3), counting(total, total), alone), "the fixed page after the chapter");
      assert.ok(last.percent >= now.percent, `${last.percent}% after ${now.percent}%`);
      await turn("Página anterior", both(showing(2), counting(total - 1, total)), "back to the chapter's last page");
      await turn("Próxima página", both(showing(3), counting(total, total)), "on to the fixed page again");

      // a search of the whole book finds the chapter's text and the fixed pages' and goes to both
      await search(CHAPTER_WORD, new RegExp(`^${CHAPTER_PARAGRAPHS} ocorrências encontradas$`));
      await app.driver.findElement({ css: ".reader-search-results button" }).click();
      await waitForShown(both(showing(2), counting(2, total)), "the first match in the chapter");
      await click(app, "Fechar busca");
      await search(FIXED_WORD, /^2 ocorrências encontradas$/);
      await app.driver.findElement({ css: ".reader-search-results button" }).click();
      await waitForShown(both(showing(1), counting(1, total)), "the match on the first fixed page");
      await click(app, "Fechar busca");
    });
  }

  it("keeps the first size a viewport states and fills the reading area with the device's size", async () => {
    await importNext(VIEWPORT_TITLE);
    const first = await waitForShown(showing(1), "the page sized twice");
    assert.deepEqual([first.pages[0].styleWidth, first.pages[0].styleHeight], ["900px", "600px"]);
    const second = await turn("Próxima página", showing(2), "the page of the device's size");
    const [page] = second.pages;
    assert.deepEqual([page.styleWidth, page.styleHeight], [`${Math.round(second.area.width)}px`, `${Math.round(second.area.height)}px`]);
    assert.ok(Math.abs(page.width - second.area.width) <= 1 && Math.abs(page.height - second.area.height) <= 1, JSON.stringify({ page, area: second.area }));
  });

  it("pairs landscape spreads from the first page, and keeps a page without a partner in its half", async () => {
    await importNext(SPREAD_TITLES.paired);
    // the counter names a spread by its first page, whichever way it was turned to
    await waitForShown(both(showing(1, 2), counting(1, 5)), "the first spread");
    await turn("Próxima página", both(showing(3, 4), counting(3, 5)), "the second spread");
    await turn("Próxima página", both(showing(5), counting(5, 5), inHalf("left")), "the last page, on the left");
    await turn("Página anterior", both(showing(3, 4), counting(3, 5)), "back to the second spread");

    await importNext(SPREAD_TITLES.right);
    // a first page the book puts on the right has no partner on its left: it stays on the right
    await waitForShown(both(showing(1), counting(1, 5), inHalf("right")), "the first page on the right");
    await turn("Próxima página", both(showing(2, 3), counting(2, 5)), "the spread after it");
    await turn("Página anterior", both(showing(1), counting(1, 5), inHalf("right")), "back to the first page");
  });

  for (const kind of ["even", "cover"]) {
    it(`names the page on screen in a portrait window, every page in turn (${kind})`, async (t) => {
      await setWindow(PORTRAIT);
      t.after(() => setWindow(LANDSCAPE));
      await importNext(PORTRAIT_TITLES[kind]);
      // the percentage read, as the counter's page: to the end of the page on screen
      const percentOf = (page) => Math.round((page / PORTRAIT_PAGES) * 100);
      const at = (page) => both(showing(page), counting(page, PORTRAIT_PAGES), (now) => now.percent === percentOf(page));
      await waitForShown(at(1), "the first page");
      for (let page = 2; page <= PORTRAIT_PAGES; page += 1) await turn("Próxima página", at(page), `page ${page}`);
      for (let page = PORTRAIT_PAGES - 1; page >= 1; page -= 1) await turn("Página anterior", at(page), `back to page ${page}`);
    });
  }

  it("centres a page that asks to stand alone, fitted: spreads none, an itemref's spread-none, the only page", async () => {
    await importNext(LONE_TITLES.pictures);
    // pictures in the spine of a book whose spreads are none: one at a time, every one of them
    const pictures = (page) => both(alone, counting(page, 4));
    await waitForShown(pictures(1), "the first picture");
    for (let page = 2; page <= 4; page += 1) await turn("Próxima página", pictures(page), `picture ${page}`);

    await importNext(LONE_TITLES.itemNone);
    await waitForShown(both(showing(1), inHalf("left")), "the first page, whose partner stands alone, in its half");
    await turn("Próxima página", both(showing(2), alone), "the page that says spread-none");
    await turn("Próxima página", showing(3, 4), "the spread after it");

    await importNext(LONE_TITLES.onePage);
    const only = await waitForShown(both(showing(1), alone), "the only page");
    const [page] = only.pages;
    assert.ok(Math.abs(page.width - only.area.width) <= 1 && Math.abs(page.height - only.area.height) <= 1, JSON.stringify(only));
  });

  it("shows running text one column at a time in a book whose spreads are none", async () => {
    await importNext(LONE_TITLES.reflowablePictures);
    const first = await waitForShown((now) => now.pages.length === 1, "the first picture");
    assert.ok(first.pages[0].width <= first.area.width / 2, `one column: ${JSON.stringify(first)}`);
  });

  it("keeps the first layout an itemref names", async () => {
    await importNext(LONE_TITLES.bothLayouts);
    await waitForShown(showing(1), "the first fixed page");
    // laid out as running text in the reader's look, not as a shrunken fixed page
    const chapter = await turn("Próxima página", both(showing(2), (now) => now.pages[0]?.fontSize === "16px" && Math.abs(now.pages[0].textOnScreen - 32) < 0.5), "the chapter");
    assert.ok(Number(chapter.counter.split("/")[1]) > 3, `the chapter is laid out as pages of running text: ${chapter.counter}`);
  });

  it("fills the reading area with pages of the device's size as the window changes, their content inside them", async (t) => {
    await setWindow(FIRST_WINDOW);
    t.after(() => setWindow(LANDSCAPE));
    await importNext(LONE_TITLES.onePage);
    await waitForShown(both(showing(1), fillPlaces(1)), "the only page, in the first window");
    await setWindow(PORTRAIT);
    await waitForShown(both(showing(1), fillPlaces(1)), "the only page, in a portrait window");

    // a spread of two such pages: each fills its half in landscape, one at a time in portrait
    await importNext(DEVICE_TITLE);
    await waitForShown(both(showing(1), fillPlaces(1)), "the first page, in a portrait window");
    await setWindow(FIRST_WINDOW);
    await waitForShown(both(showing(1, 2), fillPlaces(2)), "the first spread, in the first window");
    await turn("Próxima página", both(showing(3), fillPlaces(2, 1), inHalf("left")), "the last page, in its half");
  });

  it("shows a missing picture's fallback in its place, and the page that says a file is missing at its own size", async (t) => {
    await setWindow(FIRST_WINDOW);
    t.after(() => setWindow(LANDSCAPE));
    await importNext(MISSING_PAGES_TITLE);
    await waitForShown(showing(1), "the first chapter");
    const fixed = await turn(
      "Próxima página",
      (now) => JSON.stringify(now.titles) === JSON.stringify(["Página 2", "Seção não exibida"]),
      "the picture's fallback beside the page that says the next file is missing",
    );
    const [fallback, refusal] = fixed.pages;
    // the fallback is a fixed page, scaled down with the spread; the refusal's text is not
    assert.ok(fallback.laidOutWidth === 600 && fallback.width < 590, JSON.stringify(fallback));
    assert.ok(Math.abs(refusal.textOnScreen - 16) < 0.5, JSON.stringify(refusal));
    assert.ok(refusal.contentWidth <= refusal.laidOutWidth + 1, JSON.stringify(refusal));
    await turn("Próxima página", showing(4), "the chapter after them");
  });
});
