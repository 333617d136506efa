// The reader header's menus in the real window, as a new user drives them: search, go to a
// position, reading settings and the table of contents on the long novel, each menu seen open in
// the light and the dark theme; a book without contents; the refused inputs; a search that meets a
// section that cannot be read.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { unreadableSectionBook, UNREADABLE_SECTION_TITLE, rtlBookWithoutToc, RTL_TITLE } from "../fixtures/make-menu-books.mjs";
import { NOVEL_TITLE, NOVEL_WORD, novelChapter } from "../fixtures/make-sample-books.mjs";
import { startApp, By, until, drawnInSoftware } from "./harness.mjs";
import { click, typeInto, waitForMove, waitForReader, waitForScreen, waitForStill, waitForText, where } from "./reader-window.mjs";
import { SAMPLE_BOOKS as FIXTURES } from "../fixtures/sample-books.mjs";
import { PREFERENCES } from "../fixtures/stored-records.mjs";

const PREFERENCES_KEY = PREFERENCES.storageKey;
const SOFTWARE = drawnInSoftware();
const CHAPTER = novelChapter(20);

let pickedDir;
const picked = (name) => path.join(pickedDir, name);

before(() => {
  pickedDir = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-menus-"));
  fs.copyFileSync(path.join(FIXTURES, "lantern-ship.epub"), picked("lantern-ship.epub"));
  fs.writeFileSync(picked("rtl-without-toc.epub"), rtlBookWithoutToc());
  fs.writeFileSync(picked("unreadable-section.epub"), unreadableSectionBook());
});
after(() => fs.rmSync(pickedDir, { recursive: true, force: true }));

const js = (app, script, ...args) => app.driver.executeScript(script, ...args);
const text = (app, selector) => js(app, "return document.querySelector(arguments[0])?.textContent ?? null", selector);
const openDialog = (app) => js(app, "return document.querySelector('[role=dialog]')?.getAttribute('aria-label') ?? null");

async function importBook(app) {
  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
  return waitForMove(app);
}

/** The look of the first section on screen. */
const bookLook = (app) =>
  js(
    app,
    `const view = document.querySelector("foliate-view");
     const doc = view.renderer.getContents()[0].doc;
     const style = getComputedStyle(doc.body);
     return { flow: view.renderer.getAttribute("flow"), background: style.backgroundColor,
              font: style.fontFamily, size: parseFloat(style.fontSize) };`,
  );

/** Opens the menu behind `trigger`, waits for its panel and saves a screenshot of it. */
async function shoot(app, open, label, name) {
  await open();
  await app.driver.wait(async () => (await openDialog(app)) === label, 10000, `${label} did not open`);
  await waitForStill(app, `while ${label} came in`);
  // drawn without compositing there is no backdrop blur, and the text under a translucent sheet shows
  const sheet = await js(
    app,
    `return { mark: document.documentElement.dataset.rendering ?? null,
              background: getComputedStyle(document.querySelector("[role=dialog]")).backgroundColor }`,
  );
  assert.equal(sheet.mark, SOFTWARE ? "software" : null);
  if (SOFTWARE) assert.match(sheet.background, /^rgb\(/, `${label}: ${sheet.background}`);
  const file = await app.screenshot(name);
  console.log(`# screenshot ${file}`);
}

/** The colours of an open sheet and its header, as the page draws them. */
const sheetLook = (app, sheet) =>
  js(
    app,
    `const style = (selector) => getComputedStyle(document.querySelector(selector));
     const sheet = style(arguments[0]);
     const header = style(arguments[0] + " .sheet__header");
     return { text: sheet.color, background: sheet.backgroundColor, border: sheet.borderTopColor,
              rule: header.borderBottomColor, title: style(arguments[0] + " .sheet__header p").color,
              subtitle: style(arguments[0] + " .sheet__header span").color,
              close: style(arguments[0] + " .sheet__close").color };`,
    sheet,
  );

/** The colours of the current search result. */
const currentResultLook = (app) =>
  js(
    app,
    `const style = getComputedStyle(document.querySelector('.reader-search-results button[aria-current="location"]'));
     return { text: style.color, background: style.backgroundColor, bar: style.boxShadow };`,
  );

async function clickBy(app, locator, what) {
  const element = await app.driver.wait(until.elementLocated(locator), 10000, `no ${what}`);
  await element.click();
}

const openPositionMenu = (app) => clickBy(app, By.css(".reading-progress-trigger"), "position trigger");
const chooseOption = (app, group, label) =>
  clickBy(app, By.xpath(`//div[@class="${group}"]/button[contains(normalize-space(.), "${label}")]`), label);

const pressEscape = (app) => app.driver.actions().sendKeys(Key.ESCAPE).perform();

async function pressInsideBook(app) {
  const view = await app.driver.findElement(By.css("foliate-view"));
  // left of the middle: the popovers hang from the right half of the header
  const { width } = await view.getRect();
  await app.driver.actions().move({ origin: view, x: -Math.round(width / 3), y: 0 }).press().release().perform();
}

async function expectClosed(app, what) {
  await app.driver.wait(async () => (await openDialog(app)) === null, 5000, `${what} left a menu open`);
}

describe("the header menus on lantern-ship.epub", () => {
  let app;
  before(async () => {
    app = await startApp({ dialogAnswers: [picked("lantern-ship.epub")] });
    await app.waitForPage();
  });
  after(() => app?.quit());

  let baseSize;

  it(`searches '${NOVEL_WORD}', lists the results with their count line and goes to the third`, async () => {
    const start = await importBook(app);
    baseSize = (await bookLook(app)).size;
    await click(app, "Buscar no livro");
    await typeInto(app, "#reader-book-search", NOVEL_WORD);
    await click(app, "Buscar");
    const line = await waitForText(app, ".reader-search-status", /^\d+ ocorrências (encontradas|exibidas \(limite atingido\))$/, "search");
    const count = Number(line.split(" ")[0]);
    assert.ok(count >= 3, line);
    assert.equal(await js(app, "return document.querySelectorAll('.reader-search-results li').length"), count);
    await waitForStill(app, "while the results came in");
    console.log(`# screenshot ${await app.screenshot("menus-search-light")}`);

    await (await app.driver.findElement(By.css(".reader-search-results li:nth-child(3) button"))).click();
    const there = await waitForMove(app, start, "to the third result");
    assert.notEqual(there.cfi, start.cfi);
    // the menu marks the result once the jump has settled, a render after the reader is at rest
    await waitForText(app, ".reader-search-navigation > span", new RegExp(`^3 de ${count}$`), "the third result marked in the menu");
    assert.equal(await js(app, "return document.querySelector('.reader-search-results li:nth-child(3) button').getAttribute('aria-current')"), "location");
    await waitForStill(app, "while the current result was marked");
    assert.deepEqual(await currentResultLook(app), {
      text: "rgb(79, 75, 70)",
      background: "rgb(235, 231, 225)",
      bar: "rgb(52, 49, 45) 2px 0px 0px 0px inset",
    });
    // the match is on the page now
    const onPage = await js(
      app,
      `return document.querySelector("foliate-view").renderer.getContents().some((c) => c.doc.body.textContent.toLowerCase().includes(arguments[0]))`,
      NOVEL_WORD,
    );
    assert.ok(onPage);
  });

  it("Escape and a press inside the book close an open menu", async () => {
    assert.equal(await openDialog(app), "Buscar no livro");
    await pressEscape(app);
    await expectClosed(app, "Escape");
    await click(app, "Personalizar leitura");
    assert.equal(await openDialog(app), "Personalizar leitura");
    await pressInsideBook(app);
    await expectClosed(app, "a press inside the book");
  });

  it("goes to 50 %: the progress bar stands at half and the estimated page is shown", async () => {
    const before = await where(app);
    await openPositionMenu(app);
    await typeInto(app, "#reading-progress-value", "50");
    await waitForStill(app, "while the position menu came in");
    assert.equal(await js(app, "return document.getElementById('reading-progress-value').value"), "50");
    console.log(`# screenshot ${await app.screenshot("menus-position-light")}`);
    await click(app, "Ir para esta posição");
    const there = await waitForMove(app, before, "to 50 %");
    assert.ok(Math.abs(there.fraction - 0.5) < 0.02, `fraction ${there.fraction}`);
    await expectClosed(app, "a successful jump");
    const bar = await js(app, "return document.querySelector('.reader-progress span').style.transform");
    const scale = Number(/scaleX\(([\d.]+)\)/.exec(bar)?.[1]);
    assert.ok(Math.abs(scale - 0.5) < 0.02, bar);
    const pages = await waitForText(app, ".reading-progress-pages", /^\d+\/\d+$/, "estimated page");
    const [current, total] = pages.split("/").map(Number);
    assert.ok(Math.abs(current / total - 0.5) < 0.1, pages);
    const trigger = await js(app, "return document.querySelector('.reading-progress-trigger').getAttribute('aria-label')");
    assert.match(trigger, /^Ir para uma posição do livro\. Posição atual: (49|50|51)%, Página \d+ de \d+$/);
  });

  it("switches to Rolagem, 140 %, Limpa and Sépia, each shown by the book", async () => {
    await click(app, "Personalizar leitura");
    await chooseOption(app, "reading-layout-options", "Rolagem");
    await app.driver.wait(async () => (await bookLook(app)).flow === "scrolled", 10000, "not scrolled");
    for (let step = 0; step < 4; step += 1) await click(app, "Aumentar texto");
    await chooseOption(app, "reading-font-options", "Limpa");
    await click(app, "Sépia");
    assert.equal(await openDialog(app), "Personalizar leitura");
    assert.equal(await text(app, ".reading-setting-hint"), "140%");
    await waitForReader(app, "while the book took the new settings");
    console.log(`# screenshot ${await app.screenshot("menus-settings-light")}`);
    const look = await bookLook(app);
    assert.equal(look.flow, "scrolled");
    assert.equal(look.background, "rgb(243, 231, 206)");
    assert.match(look.font, /^Arial/);
    assert.ok(Math.abs(look.size / baseSize - 1.4) < 0.02, `${look.size} from ${baseSize}`);
    // the light sheet and its header
    assert.deepEqual(await sheetLook(app, ".reading-settings-popover"), {
      text: "rgb(41, 39, 36)",
      // drawn without compositing the sheet is opaque in the same colour
      background: SOFTWARE ? "rgb(255, 255, 255)" : "rgba(255, 255, 255, 0.98)",
      border: "rgba(210, 205, 197, 0.92)",
      rule: "rgb(235, 231, 225)",
      title: "rgb(41, 39, 36)",
      subtitle: "rgb(139, 134, 127)",
      close: "rgb(138, 133, 126)",
    });
    await pressEscape(app);
  });

  it("opens Sumário and goes to a chapter, which is then the current entry", async () => {
    const before = await where(app);
    await click(app, "Abrir sumário");
    assert.equal(await text(app, ".table-of-contents-popover__header span"), `${await js(app, "return document.querySelectorAll('.table-of-contents-list li').length")} seções`);
    await waitForStill(app, "while the contents came in");
    console.log(`# screenshot ${await app.screenshot("menus-contents-light")}`);
    await click(app, CHAPTER.label);
    await expectClosed(app, "choosing an entry");
    const there = await waitForMove(app, before, "to chapter 20");
    assert.match(there.cfi, /^epubcfi\(/);
    await app.driver.wait(
      async () =>
        (await js(app, "return document.querySelector('foliate-view').renderer.getContents()[0]?.doc.body.textContent ?? ''")).includes(CHAPTER.title),
      10000,
      "chapter 20 is not on screen",
    );
    await click(app, "Abrir sumário");
    await app.driver.wait(
      async () => (await text(app, ".table-of-contents-list [aria-current=location]")) === CHAPTER.label,
      10000,
      "the chosen chapter is not the current entry",
    );
    await pressEscape(app);
  });

  it("shows each menu open in the dark theme", async () => {
    await click(app, "Usar tema escuro");
    await shoot(app, () => click(app, "Buscar no livro"), "Buscar no livro", "menus-search-dark");
    // the current result in the dark theme's colours, as the current contents entry
    assert.deepEqual(await currentResultLook(app), {
      text: "rgb(242, 239, 234)",
      background: "rgb(70, 66, 62)",
      bar: "rgb(156, 149, 140) 2px 0px 0px 0px inset",
    });
    await shoot(app, () => openPositionMenu(app), "Ir para uma posição", "menus-position-dark");
    await shoot(app, () => click(app, "Personalizar leitura"), "Personalizar leitura", "menus-settings-dark");
    // the dark sheet and its texts, as the page draws them
    const darkSheet = {
      text: "rgb(236, 233, 228)",
      // drawn without compositing the sheet is opaque in the same colour
      background: SOFTWARE ? "rgb(34, 33, 31)" : "rgba(34, 33, 31, 0.98)",
      border: "rgb(69, 65, 61)",
      rule: "rgb(69, 65, 61)",
      title: "rgb(242, 239, 234)",
      subtitle: "rgb(170, 164, 156)",
      close: "rgb(138, 133, 126)",
    };
    assert.deepEqual(await sheetLook(app, ".reading-settings-popover"), darkSheet);
    assert.equal(await js(app, "return getComputedStyle(document.querySelector('.reading-setting-label')).color"), "rgb(170, 164, 156)");
    await shoot(app, () => click(app, "Abrir sumário"), "Sumário do livro", "menus-contents-dark");
    // the contents' close button takes the muted colour too
    assert.deepEqual(await sheetLook(app, ".table-of-contents-popover"), { ...darkSheet, close: "rgb(170, 164, 156)" });
    await pressEscape(app);
    await click(app, "Usar tema claro");
  });

  it("keeps the reading choices across a restart", async () => {
    await app.restart();
    await app.waitForPage();
    const stored = JSON.parse(await js(app, "return localStorage.getItem(arguments[0])", PREFERENCES_KEY));
    assert.deepEqual(stored, { ...PREFERENCES.defaults, layout: "scrolled", fontFamily: "clean", fontScale: 140, pageTheme: "sepia" });
    await click(app, `Abrir ${NOVEL_TITLE}`);
    await waitForScreen(app, "reader");
    await waitForMove(app);
    const look = await bookLook(app);
    assert.equal(look.flow, "scrolled");
    assert.equal(look.background, "rgb(243, 231, 206)");
    assert.match(look.font, /^Arial/);
    assert.ok(Math.abs(look.size / baseSize - 1.4) < 0.02, `${look.size} from ${baseSize}`);
    await click(app, "Personalizar leitura");
    const pressed = await js(app, "return [...document.querySelectorAll('.reading-settings-popover [aria-pressed=true]')].map((b) => b.textContent)");
    assert.deepEqual(pressed, ["↕Rolagem", "AaLimpa", "Sépia"]);
  });
});

describe("small books", () => {
  it("a right-to-left book without contents: no Sumário, its title right to left", async (t) => {
    const app = await startApp({ dialogAnswers: [picked("rtl-without-toc.epub")] });
    t.after(() => app.quit());
    await app.waitForPage();
    await importBook(app);
    const title = await js(
      app,
      `const p = document.querySelector(".app-header .reader-header-reveal p");
       return { text: p.textContent, dir: p.getAttribute("dir"), direction: getComputedStyle(p).direction };`,
    );
    assert.deepEqual(title, { text: RTL_TITLE, dir: "rtl", direction: "rtl" });
    assert.equal(await js(app, "return !!document.querySelector('.reader-toc-button')"), false);
    assert.ok(await js(app, "return !!document.querySelector('.reader-search-button')"));
    await click(app, "Biblioteca");
    await waitForScreen(app, "library");
    const card = await js(
      app,
      `const s = document.querySelector(".library-cover-card__details > strong");
       return { text: s.textContent.replace(/[\u200e\u200f]/g, "").trim(), dir: s.getAttribute("dir"), direction: getComputedStyle(s).direction };`,
    );
    // its package states right to left: so on the card, although it opens with a Latin word
    assert.deepEqual(card, { text: RTL_TITLE, dir: "auto", direction: "rtl" });
  });

  it("refuses a one-letter query, a percentage outside 0 to 100 or empty, and an entry without destination; a search that meets an unreadable section reports it and the reader goes on", async (t) => {
    const app = await startApp({ dialogAnswers: [picked("unreadable-section.epub")] });
    t.after(() => app.quit());
    await app.waitForPage();
    const start = await importBook(app);
    assert.equal(await text(app, ".app-header .reader-header-reveal p"), UNREADABLE_SECTION_TITLE);

    // a letter between blanks passes the field's own length check and reaches the menu's
    await click(app, "Buscar no livro");
    await typeInto(app, "#reader-book-search", " o ");
    await click(app, "Buscar");
    assert.equal(await text(app, ".reader-search-status"), "Digite pelo menos 2 caracteres.");
    assert.equal(await js(app, "return document.querySelectorAll('.reader-search-results li').length"), 0);

    await openPositionMenu(app);
    for (const value of ["", "101"]) {
      await typeInto(app, "#reading-progress-value", value);
      await click(app, "Ir para esta posição");
      if (value === "") {
        await waitForText(app, ".reading-progress-error", /./, "the refusal of an empty position");
        assert.equal(await text(app, ".reading-progress-error"), "Digite uma porcentagem entre 0 e 100.");
      } else {
        // the web view's own form validation holds it back before the menu sees it
        assert.equal(await js(app, "return document.getElementById('reading-progress-value').validity.rangeOverflow"), true);
      }
      assert.equal(await openDialog(app), "Ir para uma posição");
    }
    await pressEscape(app);

    await click(app, "Abrir sumário");
    await (await app.driver.findElement(By.xpath("//nav[@aria-label='Capítulos']//span[.='Parte sem destino']"))).click();
    assert.equal(await openDialog(app), "Sumário do livro");
    assert.equal((await where(app)).key, start.key);
    await pressEscape(app);

    await click(app, "Buscar no livro");
    await typeInto(app, "#reader-book-search", "farol");
    await click(app, "Buscar");
    const error = await waitForText(app, ".reader-search-error", /./, "the unreadable section's error");
    console.log(`# search error: ${error}`);
    assert.ok(await js(app, "return document.querySelectorAll('.reader-search-results li').length") > 0);
    assert.equal(await js(app, "return document.querySelector('.reader-search-button').disabled"), false);
    assert.equal(await text(app, ".reader-search-submit"), "Buscar");
    await pressEscape(app);
    await click(app, "Próxima página");
    await waitForMove(app, start, "after the failed search");
  });
});
