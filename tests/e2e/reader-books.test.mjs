// Books the reader once showed wrongly, read in the real window as a new user would: an SVG page
// in the spine, contents entries made of an image, a long title in the header at every window
// width, content documents that state no language in an Arabic package, picture books (fixed and
// reflowable), the `-epub-` prefixed properties of a vertical Japanese book, links to a notes file
// the zip lacks and into a non-linear item, pictures of a type no engine shows with a manifest
// fallback, and a search match at the top right of a page, where the search panel stands.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  BROKEN_LINKS_TITLE,
  IMAGE_FALLBACK_TITLE,
  RARE_WORD,
  RARE_WORD_TITLE,
  brokenLinksBook,
  imageFallbackBook,
  rareWordBook,
  LANGUAGE_TITLE,
  LONG_TITLE,
  PICTURE_PAGES,
  SVG_DETAIL_LABEL,
  SVG_PLATE_LABEL,
  languageBook,
  pictureBook,
  prefixedCssBook,
  svgSectionBook,
} from "../fixtures/make-reader-books.mjs";
import { DIRECTION_CASES, DIRECTION_CREATOR, DIRECTION_TITLE, LONG_NOVEL_TITLE, directionBook, longNovelBook, verticalNovelBook } from "../fixtures/make-writing-books.mjs";
import { Key } from "selenium-webdriver";
import { startWithBooks, storedLocator, By, until } from "./harness.mjs";
import { backToLibrary, click, clickInBook, typeInto, waitForMove, waitForReader, waitForScreen, waitForStill, waitForText, where } from "./reader-window.mjs";

const BOOKS = {
  "svg-section.epub": svgSectionBook(),
  "language.epub": languageBook(),
  "fixed-pictures.epub": pictureBook({ fixed: true }),
  "reflowable-pictures.epub": pictureBook({ fixed: false }),
  "prefixed-css.epub": prefixedCssBook(),
  "broken-links.epub": brokenLinksBook(),
  "image-fallback.epub": imageFallbackBook(),
  "rare-word.epub": rareWordBook(),
  "long-novel.epub": longNovelBook(),
  "vertical-novel.epub": verticalNovelBook(),
  ...Object.fromEntries(Object.keys(DIRECTION_CASES).map((name) => [`${name}.epub`, directionBook(name)])),
};
// the window widths the program allows, from its least (720) up
const WIDTHS = [720, 860, 1120, 1600];

let suite;
let app;
before(async () => {
  suite = await startWithBooks("lumenpage-books-", BOOKS);
  app = suite.app;
});
after(() => suite?.stop());

const js = (script, ...args) => app.driver.executeScript(script, ...args);

async function shot(name) {
  console.log(`# screenshot ${await app.screenshot(name)}`);
}

/** Imports the next book of the dialog answers from the library and waits for its first page. */
async function importNext() {
  await backToLibrary(app);
  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
  return waitForMove(app);
}

/** The section on screen and what the header says about the position. */
const position = () =>
  js(`const view = document.querySelector("foliate-view");
      const trigger = document.querySelector(".reading-progress-trigger");
      return { index: view?.renderer?.getContents?.()[0]?.index ?? null,
               pages: document.querySelector(".reading-progress-pages")?.textContent ?? null,
               percent: /(\\d+)%/.exec(trigger?.textContent ?? "")?.[1] ?? null };`);

/** The text of the sections on screen. */
const shownText = () =>
  js(`return document.querySelector("foliate-view").renderer.getContents().map(({ doc }) => doc?.body?.textContent ?? "").join(" ")`);

/** What the library card of this title says of the reading. */
const cardStatus = (title) =>
  js(`const card = Array.from(document.querySelectorAll("article")).find((c) => c.querySelector("strong")?.textContent === arguments[0]);
      return card?.querySelector(".library-cover-card__status")?.textContent ?? null;`, title);

async function waitForPages(pattern, what) {
  let last = null;
  await app.driver.wait(async () => pattern.test((last = await position()).pages ?? ""), 20000, `${what}: ${JSON.stringify(last)}`);
  return last;
}

/** Presses "Próxima página" until the section `index` is on screen. */
async function turnTo(index, what) {
  for (let press = 0; press < 12; press += 1) {
    if ((await position()).index === index) return position();
    const from = await where(app);
    await click(app, "Próxima página");
    await waitForMove(app, from, `towards section ${index}`);
  }
  const now = await position();
  assert.equal(now.index, index, `${what}: still at ${JSON.stringify(now)}`);
  return now;
}

const setTheme = async (theme) => {
  const dark = await js("return document.querySelector('.app-shell').dataset.theme === 'dark'");
  if (dark !== (theme === "dark")) await click(app, dark ? "Usar tema claro" : "Usar tema escuro");
  await app.driver.wait(async () => (await js("return document.querySelector('.app-shell').dataset.theme")) === theme, 10000);
  await waitForStill(app, "after the theme changed");
};

/** Sets the window's width and waits until the page has it and has settled. */
async function resizeTo(width) {
  await app.driver.manage().window().setRect({ width, height: 760 });
  await app.driver.wait(async () => (await js("return window.innerWidth")) === width, 10000, `the window never became ${width}px wide`);
  await waitForReader(app, `at ${width}px`);
}

/** How the header lays out its title and buttons at the window's present width. */
const headerLayout = () =>
  js(`const header = document.querySelector(".app-header");
      const title = header.querySelector(".reader-header-reveal p");
      const buttons = Array.from(header.querySelectorAll(".reader-header-actions button"));
      const box = header.getBoundingClientRect();
      return {
        width: window.innerWidth,
        titleTruncated: title.scrollWidth > title.clientWidth,
        titleWidth: title.clientWidth,
        wrapped: buttons.filter((b) => b.getClientRects().length > 0 && b.getBoundingClientRect().height > 40)
          .map((b) => b.textContent.trim() || b.getAttribute("aria-label")),
        overflowing: buttons.filter((b) => b.getBoundingClientRect().right > box.right + 0.5)
          .map((b) => b.textContent.trim() || b.getAttribute("aria-label")),
        importText: Array.from(header.querySelectorAll(".brand-primary-button span"))
          .filter((s) => s.getClientRects().length > 0).map((s) => s.textContent).join(""),
      };`);

describe("books the reader once showed wrongly", () => {
  it("keeps the header's buttons on one line and truncates a long title at every allowed width", async () => {
    await click(app, "Importar EPUB");
    await waitForScreen(app, "reader");
    await waitForMove(app);
    const title = await js("return document.querySelector('.app-header .reader-header-reveal p').textContent");
    assert.equal(title, LONG_TITLE);
    try {
      for (const width of WIDTHS) {
        await resizeTo(width);
        if (width === 720 || width === 1120) {
          for (const theme of ["light", "dark"]) {
            await setTheme(theme);
            await shot(`books-header-${width}-${theme}`);
          }
          await setTheme("light");
        }
        const layout = await headerLayout();
        assert.equal(layout.width, width, "the window took the width asked for");
        assert.deepEqual(layout.wrapped, [], `${width}px: buttons on two lines`);
        assert.deepEqual(layout.overflowing, [], `${width}px: buttons past the header's edge`);
        assert.ok(layout.titleTruncated && layout.titleWidth > 0, `${width}px: ${JSON.stringify(layout)}`);
      }
    } finally {
      // the screenshots read the window from the screen: it must stay inside it
      await resizeTo(1120);
    }
  });

  it("turns an SVG section like a page, with a percentage, a page counter and its contents entry", async () => {
    const first = await waitForPages(/^\d+\/\d+$/, "the counter of the first section");
    assert.equal(first.index, 0);
    // the shots are taken before the checks, so that a failing run still shows what it saw
    const reached = await turnTo(1, "the SVG section").catch((error) => error);
    await shot("books-svg-section");
    await click(app, "Abrir sumário");
    await app.driver.wait(until.elementLocated(By.css(".table-of-contents-list")), 10000, "the contents did not open");
    await waitForStill(app, "while the contents came in");
    await shot("books-svg-section-contents");
    if (reached instanceof Error) throw reached;
    const onPlate = await waitForPages(/^\d+\/\d+$/, "the counter on the SVG section");
    assert.ok(Number(onPlate.percent) > 0, JSON.stringify(onPlate));
    const current = await app.driver.wait(
      until.elementLocated(By.css(".table-of-contents-list [aria-current='location']")),
      10000,
      "no current contents entry on the SVG section",
    );
    assert.equal((await current.getText()).trim(), SVG_PLATE_LABEL);
    const labels = await js("return Array.from(document.querySelectorAll('.table-of-contents-list button, .table-of-contents-list span')).map((e) => e.textContent.trim())");
    assert.ok(labels.includes(SVG_DETAIL_LABEL), JSON.stringify(labels));
    await click(app, "Fechar sumário");
    await turnTo(2, "the section after the SVG one");
    // a search of the whole book passes the SVG section and finds the text after it
    await click(app, "Buscar no livro");
    await typeInto(app, "#reader-book-search", "guardava");
    await click(app, "Buscar");
    await waitForText(app, ".reader-search-status", /^4 ocorrências encontradas$/, "a search past the SVG section");
    await click(app, "Fechar busca");
  });

  it("leaves a section's language and direction as it states them, and the title's own direction", async () => {
    await importNext();
    const header = await js("const p = document.querySelector('.app-header .reader-header-reveal p'); return { text: p.textContent, dir: p.getAttribute('dir') }");
    await shot("books-language-light");
    await setTheme("dark");
    await shot("books-language-dark");
    await setTheme("light");
    assert.deepEqual(header, { text: LANGUAGE_TITLE, dir: "auto" });
    const root = () =>
      js(`const doc = document.querySelector("foliate-view").renderer.getContents()[0].doc;
          return { lang: doc.documentElement.getAttribute("lang"), dir: doc.documentElement.getAttribute("dir"),
                   direction: getComputedStyle(doc.body).direction, heading: doc.querySelector("h1").id };`);
    assert.deepEqual(await root(), { lang: null, dir: null, direction: "ltr", heading: "english" });
    for (let press = 0; press < 12 && (await root()).heading !== "french"; press += 1) {
      const from = await where(app);
      await click(app, "Próxima página");
      await waitForMove(app, from, "towards the French section");
    }
    assert.deepEqual(await root(), { lang: "fr", dir: "ltr", direction: "ltr", heading: "french" });
  });

  for (const layout of ["fixed", "reflowable"]) {
    it(`counts a ${layout} picture book as one page per picture, steady while turning`, async () => {
      let here = await importNext();
      await shot(`books-pictures-${layout}`);
      await waitForPages(new RegExp(`^1/${PICTURE_PAGES}$`), `the first page of the ${layout} book`);
      let seen = 1;
      for (let press = 0; press < 3; press += 1) {
        await click(app, "Próxima página");
        here = await waitForMove(app, here, `the ${layout} book after ${press + 1} page turns`);
        const now = await waitForPages(new RegExp(`^\\d+/${PICTURE_PAGES}$`), `the ${layout} book after ${press + 1} page turns`);
        const current = Number(now.pages.split("/")[0]);
        assert.ok(current > seen, `the ${layout} book did not move on: ${JSON.stringify(now)}`);
        seen = current;
      }
      assert.equal((await position()).pages.split("/")[1], String(PICTURE_PAGES));
    });
  }

  it("keeps a press or a key made while a page turns, at a section boundary", async () => {
    // the reflowable picture book is on screen: one picture, one section
    await waitForReader(app, "before the quick presses");
    const start = Number((await position()).pages.split("/")[0]);
    assert.ok(start + 4 <= PICTURE_PAGES, JSON.stringify(await position()));
    const next = await app.driver.findElement(By.css("button[aria-label='Próxima página']"));
    await app.driver.actions().click(next).pause(30).click(next).perform();
    await waitForPages(new RegExp(`^${start + 2}/${PICTURE_PAGES}$`), "two presses 30 ms apart");
    await waitForReader(app, "after the two presses");
    // the keys go to the page, not to the button the presses left focused
    await js("document.activeElement?.blur()");
    await app.driver.actions().sendKeys(Key.ARROW_RIGHT).pause(30).sendKeys(Key.ARROW_RIGHT).perform();
    await waitForPages(new RegExp(`^${start + 4}/${PICTURE_PAGES}$`), "two arrow keys 30 ms apart");
    await waitForReader(app, "after the two keys");
  });

  it("gives the `-epub-` prefixed properties the engine's own names and values", async () => {
    await importNext();
    await shot("books-prefixed-css");
    const styles = await js(`const doc = document.querySelector("foliate-view").renderer.getContents()[0].doc;
      const style = (id) => doc.defaultView.getComputedStyle(doc.getElementById(id));
      return {
        writingMode: getComputedStyle(doc.documentElement).writingMode,
        tcy: style("tcy").textCombineUpright, oldTcy: style("old-tcy").textCombineUpright,
        inlineTcy: style("inline-tcy").textCombineUpright,
        last: style("last").textAlignLast, inlineLast: style("inline-last").textAlignLast,
        lineBreak: style("strict").lineBreak, wordBreak: style("strict").wordBreak,
        emphasis: style("dots").textEmphasisStyle, emphasisPosition: style("dots").textEmphasisPosition,
        inlineEmphasisPosition: style("inline-dots").textEmphasisPosition,
        wide: style("wide").textTransform, inlineWide: style("inline-wide").textTransform,
        orientation: style("side").textOrientation, underline: style("line").textUnderlinePosition,
        ruby: style("ruby").rubyPosition,
      };`);
    assert.deepEqual(styles, {
      writingMode: "vertical-rl",
      tcy: "all",
      oldTcy: "all",
      inlineTcy: "all",
      last: "justify",
      inlineLast: "center",
      lineBreak: "strict",
      wordBreak: "keep-all",
      emphasis: "sesame",
      emphasisPosition: "under",
      inlineEmphasisPosition: "under left",
      wide: "full-width",
      inlineWide: "full-width",
      orientation: "sideways",
      underline: "auto",
      ruby: "under",
    });
  });
  it("a link into a non-linear item goes there, and the back button returns to the place left", async () => {
    const first = await importNext();
    assert.equal(await js("return document.querySelector('.app-header .reader-header-reveal p')?.textContent"), BROKEN_LINKS_TITLE);
    await clickInBook(app, "to-aside");
    const aside = await waitForMove(app, first, "into the non-linear item");
    assert.match(await shownText(), /Aparte do piloto/);
    await click(app, "Voltar à posição anterior");
    const back = await waitForMove(app, aside, "back from the non-linear item");
    assert.equal(back.cfi, first.cfi);
  });

  it("a note link to a file the book lacks leaves the place, the progress and what is stored as they were, and says so", async () => {
    // the book of the test before, back at its first page; through the contents when that test stopped elsewhere
    await waitForReader(app, "before the note link");
    if (!/Capítulo das notas/.test(await shownText())) {
      const from = await where(app);
      await click(app, "Abrir sumário");
      await click(app, "Capítulo das notas");
      await waitForMove(app, from, "to the chapter of the notes");
    }
    const first = await where(app);
    assert.match(await shownText(), /Capítulo das notas/);
    const shown = await position();
    await clickInBook(app, "to-notes");
    assert.equal(
      await waitForText(app, ".annotation-error span", /./, "the notice of the link"),
      "Esta ligação leva a uma parte do livro que não pode ser aberta.",
    );
    await waitForReader(app, "after the link");
    assert.equal((await where(app)).key, first.key);
    assert.deepEqual(await position(), shown);
    assert.match(await shownText(), /Capítulo das notas/);

    // the contents entry of the notes says so in the same place
    await click(app, "Fechar aviso");
    await click(app, "Abrir sumário");
    await click(app, "Notas");
    assert.equal(
      await waitForText(app, ".annotation-error span", /./, "the notice of the contents entry"),
      "Este item do sumário não possui um destino válido.",
    );
    await waitForReader(app, "after the contents entry");
    assert.equal((await where(app)).key, first.key);
    assert.deepEqual(await position(), shown);

    await backToLibrary(app);
    const stored = JSON.parse(storedLocator(app, BROKEN_LINKS_TITLE));
    assert.equal(stored.value, first.cfi);
    assert.ok(stored.progress < 0.5, `stored progress ${stored.progress}`);
    assert.match(await cardStatus(BROKEN_LINKS_TITLE), /^(Não iniciado|Lendo)$/);
    await click(app, `Abrir ${BROKEN_LINKS_TITLE}`);
    await waitForScreen(app, "reader");
    assert.equal((await waitForMove(app)).cfi, first.cfi);
  });

  it("draws an in-page picture of a type no engine shows from the first picture of its fallback chain, also one named by SVG's own href", async () => {
    await importNext();
    assert.equal(await js("return document.querySelector('.app-header .reader-header-reveal p')?.textContent"), IMAGE_FALLBACK_TITLE);
    const pictures = await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const doc = document.querySelector("foliate-view").renderer.getContents()[0].doc;
      // the size of the picture the element's address draws: the fallback's, 40 by 30
      const drawn = (url) => {
        const image = new Image();
        image.src = url;
        return image.decode().then(() => [image.naturalWidth, image.naturalHeight], () => null);
      };
      const img = doc.getElementById("plate-picture");
      const svg = doc.getElementById("detail-picture");
      const plain = doc.getElementById("plain-picture");
      Promise.all([drawn(img.src), drawn(svg.getAttributeNS("http://www.w3.org/1999/xlink", "href")), drawn(plain.getAttribute("href"))])
        .then(([plate, detail, svgHref]) => done({ plate, shown: [img.naturalWidth, img.naturalHeight], detail, svgHref }), (error) => done(String(error)));`);
    assert.deepEqual(pictures, { plate: [40, 30], shown: [40, 30], detail: [40, 30], svgHref: [40, 30] });
    await shot("books-image-fallbacks");
  });

  it("after a jump to a search result, the match stands clear of the search panel", async () => {
    await resizeTo(1120);
    const start = await importNext();
    assert.equal(await js("return document.querySelector('.app-header .reader-header-reveal p')?.textContent"), RARE_WORD_TITLE);
    await click(app, "Buscar no livro");
    await typeInto(app, "#reader-book-search", RARE_WORD);
    await click(app, "Buscar");
    await waitForText(app, ".reader-search-status", /^1 ocorrência/, "the search");
    await waitForStill(app, "while the result came in");
    const usual = await js("return document.querySelector('.reader-search-popover').getBoundingClientRect().toJSON()");
    await (await app.driver.findElement(By.css(".reader-search-results li:nth-child(1) button"))).click();
    await waitForMove(app, start, "to the match");
    await waitForStill(app, "after the jump");
    const hit = await js(`const view = document.querySelector("foliate-view");
      for (const { doc } of view.renderer.getContents()) {
        const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const at = node.textContent.indexOf(arguments[0]);
          if (at < 0) continue;
          const range = doc.createRange();
          range.setStart(node, at);
          range.setEnd(node, at + arguments[0].length);
          const box = range.getBoundingClientRect();
          const frame = doc.defaultView.frameElement.getBoundingClientRect();
          return { left: box.left + frame.left, right: box.right + frame.left, top: box.top + frame.top, bottom: box.bottom + frame.top };
        }
      }
      return null;`, RARE_WORD);
    const panel = await js("return document.querySelector('.reader-search-popover').getBoundingClientRect().toJSON()");
    const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    await shot("books-search-hit-clear");
    assert.ok(hit, "the match is on screen");
    assert.ok(overlaps(hit, usual), `the match ${JSON.stringify(hit)} lies where the panel stood, ${JSON.stringify(usual)}`);
    assert.ok(!overlaps(hit, panel), `the panel ${JSON.stringify(panel)} covers the match ${JSON.stringify(hit)}`);
    assert.equal(await js("return document.querySelector('.reader-search-results li:nth-child(1) button').getAttribute('aria-current')"), "location");
  });
});

describe("books in other scripts, writing modes and markups", () => {
  /** The words of the book that lie on screen, in reading order. */
  const shownWords = () =>
    js(`const view = document.querySelector("foliate-view");
        const area = view.getBoundingClientRect();
        const words = [];
        for (const { doc } of view.renderer.getContents()) {
          const offset = doc.defaultView.frameElement.getBoundingClientRect();
          const inside = (r) => r.width > 0 && r.height > 0 && r.left + offset.left >= area.left - 1 && r.right + offset.left <= area.right + 1
            && r.top + offset.top >= area.top - 1 && r.bottom + offset.top <= area.bottom + 1;
          const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
          const range = doc.createRange();
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            range.selectNodeContents(node);
            if (!Array.from(range.getClientRects()).some(inside)) continue;
            for (const match of node.textContent.matchAll(/\\S+/g)) {
              range.setStart(node, match.index);
              range.setEnd(node, match.index + match[0].length);
              if (Array.from(range.getClientRects()).some(inside)) words.push(match[0]);
            }
          }
        }
        return words;`);

  async function goToPercent(percent) {
    const from = await where(app);
    await (await app.driver.findElement(By.css(".reading-progress-trigger"))).click();
    await typeInto(app, "#reading-progress-value", String(percent));
    await click(app, "Ir para esta posição");
    return waitForMove(app, from, `to ${percent} %`);
  }

  it("a larger text from the settings keeps the words that began the page on screen, and the saved position where it was", async () => {
    await importNext();
    const here = await goToPercent(50);
    // the first word of the book's own that is on screen (a caption may stand above it)
    const first = (await shownWords()).find((word) => /^c\d+p\d+w\d+/.test(word));
    assert.ok(first, "a word of the text on screen");
    await click(app, "Personalizar leitura");
    const font = By.xpath(`//div[@class="reading-font-options"]/button[contains(normalize-space(.), "Limpa")]`);
    for (const label of ["Aumentar texto", "Aumentar texto", "Limpa"]) {
      if (label === "Limpa") await (await app.driver.findElement(font)).click();
      else await click(app, label);
      await waitForReader(app, `after ${label}`);
      await app.driver.wait(async () => (await shownWords()).includes(first), 10000, `"${first}", which began the page, left the screen after ${label}`);
    }
    await shot("books-larger-text");
    await click(app, "Fechar personalização");
    // the position the reader reported last, stored as the book is left
    await backToLibrary(app);
    assert.equal(JSON.parse(storedLocator(app, LONG_NOVEL_TITLE)).value, here.cfi);
  });

  it("in a right-to-left book the left arrow is the next page and the right one the previous page, each named so", async () => {
    const start = await importNext();
    const arrows = await js(`return Array.from(document.querySelectorAll(".reader-page-controls button"), (b) => [b.textContent, b.getAttribute("aria-label")])`);
    assert.deepEqual(arrows, [["←", "Próxima página"], ["→", "Página anterior"]]);
    await click(app, "Próxima página");
    const next = await waitForMove(app, start, "to the next page");
    assert.ok(next.fraction > start.fraction, `from ${start.fraction} to ${next.fraction}`);
    await click(app, "Página anterior");
    assert.equal((await waitForMove(app, next, "back to the first page")).cfi, start.cfi);
    // the keys keep their sides: ArrowLeft is the page on the left, the next one here
    await js("document.activeElement?.blur()");
    await app.driver.actions().sendKeys(Key.ARROW_LEFT).perform();
    assert.equal((await waitForMove(app, start, "the page on the left by key")).cfi, next.cfi);
  });

  for (const [name, { titleDirection, creatorDirection }] of Object.entries(DIRECTION_CASES)) {
    it(`draws a title and a creator in the direction the book states, on the card as in the header (${name})`, async () => {
      await importNext();
      const header = await js(`const p = document.querySelector(".app-header .reader-header-reveal p");
        return { text: p.textContent, direction: getComputedStyle(p).direction };`);
      assert.deepEqual(header, { text: DIRECTION_TITLE, direction: titleDirection });
      await backToLibrary(app);
      // the book opened last leads the library
      const card = await js(`const details = document.querySelector(".library-cover-card__details");
        const look = (e) => ({ text: e.textContent.replace(/[\\u200e\\u200f]/g, ""), dir: e.getAttribute("dir"), direction: getComputedStyle(e).direction });
        return { title: look(details.querySelector("strong")), byline: look(details.querySelector("strong + span")) };`);
      assert.deepEqual(card, {
        title: { text: DIRECTION_TITLE, dir: "auto", direction: titleDirection },
        byline: { text: DIRECTION_CREATOR, dir: "auto", direction: creatorDirection },
      });
    });
  }
});
