// The main road of a new user in the real window: start, import, read, close, restart, reopen.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp, By, until, copyFixtures, readScreenshot, storedLocator, tempFolder, waitForScreen, withDatabase } from "./harness.mjs";
import { settledWhere, waitForMove, waitForReader, waitForStill, where } from "./reader-window.mjs";

/** Copies fixtures into a temp folder of the test: the paths that the file dialog answers. */
const pickable = (t, ...names) => copyFixtures(tempFolder(t, "lumenpage-picked-"), ...names);

const button = (app, name) =>
  app.driver.wait(
    until.elementLocated(By.xpath(`//button[@aria-label=${JSON.stringify(name)} or normalize-space(.)=${JSON.stringify(name)}]`)),
    20000,
    `no button ${name}`,
  );

// The library scrolls smoothly; bring the element into view at once, as a user would scroll to it.
async function press(app, element) {
  await app.driver.executeScript("arguments[0].scrollIntoView({block: 'center', behavior: 'instant'})", element);
  await element.click();
}

async function click(app, name) {
  const element = await button(app, name);
  await app.driver.wait(until.elementIsEnabled(element), 20000, `${name} stays disabled`);
  await press(app, element);
}

const location = where;

async function importThroughLibrary(app) {
  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
}

// The first page of a book may be a cover that reports no position; every turn reports one.
async function turnPages(app, count) {
  await waitForReader(app, "after the opening");
  let here = await location(app);
  for (let page = 0; page < count; page += 1) {
    await click(app, "Próxima página");
    here = await waitForMove(app, here, `after page turn ${page + 1}`);
  }
  return here;
}

const headerTitle = (app) =>
  app.driver.executeScript("return document.querySelector('.app-header .reader-header-reveal p')?.textContent ?? null");

test("a new user imports a book, reads, closes, restarts and reopens it where it was left", async (t) => {
  const [moby] = pickable(t, "moby-dick.epub");
  const app = await startApp({ dialogAnswers: [moby] });
  t.after(() => app.quit());
  await app.waitForPage();

  const firstText = await app.driver.executeScript("return document.querySelector('#library-title + p')?.textContent");
  assert.ok(
    ["Preparando seus livros…", "Suas leituras, marcações e preferências permanecem somente neste computador."].includes(
      firstText,
    ),
    firstText,
  );
  await app.driver.wait(until.elementLocated(By.xpath("//h2[.='Sua estante está vazia']")), 20000);

  await importThroughLibrary(app);
  const title = await headerTitle(app);
  assert.ok(title && title !== "LUMENPAGE", `title in the header: ${title}`);

  const turned = await turnPages(app, 10);
  assert.ok(turned.fraction > 0, `moved into the book: ${JSON.stringify(turned)}`);
  // what the close must save is the last position the view reported, whatever came after the turn
  await app.driver.executeScript(`const view = document.querySelector("foliate-view");
    window.__lastReported = { cfi: view.lastLocation.cfi, fraction: view.lastLocation.fraction };
    view.addEventListener("relocate", (event) => (window.__lastReported = { cfi: event.detail.cfi, fraction: event.detail.fraction }));`);
  await click(app, "Biblioteca");
  await waitForScreen(app, "library");
  const left = await app.driver.executeScript("return window.__lastReported");
  // closing writes the position at once, without waiting for the quiet time
  assert.equal(JSON.parse(storedLocator(app, title) ?? "null")?.value, left.cfi);

  const cover = await app.driver.wait(
    until.elementLocated(By.css(`button[aria-label=${JSON.stringify(`Abrir ${title}`)}] img`)),
    20000,
  );
  assert.match(await cover.getAttribute("src"), /^blob:/);
  const bar = await app.driver.findElement(By.css(".library-cover-card__progress > span > span"));
  const scale = Number(/scaleX\(([^)]+)\)/.exec(await bar.getAttribute("style"))?.[1]);
  assert.ok(Math.abs(scale - left.fraction) < 1e-6, `progress bar ${scale}, reader ${left.fraction}`);

  await app.restart({ dialogAnswers: [null] });
  await app.waitForPage();
  const details = By.css(`button.library-cover-card__details strong[title=${JSON.stringify(title)}]`);
  await press(app, await app.driver.wait(until.elementLocated(details), 20000));
  await waitForScreen(app, "reader");
  // The view may report the saved section's start for a moment before it settles on the page.
  let reopened = null;
  await app.driver
    .wait(async () => (reopened = await settledWhere(app))?.cfi === left.cfi, 20000)
    .catch(() => undefined);
  assert.equal(reopened?.cfi, left.cfi);
  await app.screenshot("shell-reader");

  // a cancelled import from the reader shows the same book at the same place
  await click(app, "Importar outroImportar");
  await waitForScreen(app, "reader");
  assert.equal(await headerTitle(app), title);
  assert.equal((await location(app)).cfi, left.cfi);
});

test("the application theme is kept across a restart", async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();
  const theme = () => app.driver.executeScript("return document.querySelector('.app-shell').dataset.theme");
  assert.equal(await theme(), "light");

  await click(app, "Usar tema escuro");
  assert.equal(await theme(), "dark");
  await button(app, "Usar tema claro");

  await app.restart();
  await app.waitForPage();
  assert.equal(await theme(), "dark");
  assert.equal(await (await button(app, "Usar tema claro")).getAttribute("aria-pressed"), "true");
});

test("a library of three books shows each one's card with its cover drawn, the newest first", async (t) => {
  const picked = pickable(t, "moby-dick.epub", "childrens-literature.epub", "wasteland.epub");
  const app = await startApp({ dialogAnswers: picked });
  t.after(() => app.quit());
  await app.waitForPage();

  const titles = [];
  for (const [index] of picked.entries()) {
    await importThroughLibrary(app);
    titles.push(await headerTitle(app));
    if (index === 0) await turnPages(app, 3);
    await click(app, "Biblioteca");
    await waitForScreen(app, "library");
  }
  await app.driver.wait(async () => (await app.driver.findElements(By.css("article.library-cover-card"))).length === 3, 20000);
  // the covers loaded and the grid's entrance settled, then the grid is shown
  await app.driver.wait(
    () => app.driver.executeScript("return [...document.querySelectorAll('.library-cover-card img')].every((img) => img.complete)"),
    20000,
    "the covers did not load",
  );
  await waitForStill(app, "while the grid came in");
  await app.driver.executeScript(
    "document.querySelector('.library-grid').scrollIntoView({block: 'start', behavior: 'instant'})",
  );
  // each card as the window shows it: its title, its progress, and its cover's box, where the
  // cover is what the window shows at its centre
  const cards = await app.driver.executeScript(`
    return [...document.querySelectorAll("article.library-cover-card")].map((card) => {
      const cover = card.querySelector(".library-cover-card__open img");
      const box = cover?.getBoundingClientRect();
      const shown = box && document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      const bar = card.querySelector(".library-cover-card__progress > span > span")?.getAttribute("style") ?? "";
      return {
        title: card.querySelector(".library-cover-card__details strong").textContent,
        bar,
        decoded: (cover?.naturalWidth ?? 0) > 0,
        onTop: !!shown && shown.closest(".library-cover-card__open") === cover.closest(".library-cover-card__open"),
        box: box && { left: Math.ceil(box.left), top: Math.ceil(box.top), right: Math.floor(box.right), bottom: Math.floor(box.bottom) },
        inView: !!box && box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
      };
    });`);
  for (const card of cards) card.progress = Number(/scaleX\(([^)]+)\)/.exec(card.bar)?.[1] ?? 0);
  assert.deepEqual(
    cards.map((card) => card.title),
    [...titles].reverse(),
    "the cards, the book imported last first",
  );
  for (const card of cards) {
    assert.ok(card.decoded && card.onTop && card.inView, `the cover of ${card.title} is not shown whole: ${JSON.stringify(card)}`);
  }
  // each bar shows the progress stored for its book
  const stored = withDatabase(
    app,
    (db) =>
      db
        .prepare("SELECT books.title, reading_positions.progress FROM books JOIN reading_positions ON reading_positions.book_id = books.id")
        .all(),
    { readonly: true },
  );
  for (const card of cards) {
    const progress = stored.find((row) => row.title === card.title)?.progress;
    assert.ok(Math.abs(card.progress - progress) < 1e-6, `the bar of ${card.title} shows ${card.progress}, stored ${progress}`);
  }
  assert.ok(cards[2].progress > 0, `the book read shows no progress: ${cards[2].progress}`);

  // the window draws each cover: a picture, not a flat tile, and the three differ from each other
  const picture = readScreenshot(await app.screenshot("shell-library-three-books"));
  const looks = cards.map(({ title, box }) => {
    const samples = [];
    for (let y = box.top + 2; y < box.bottom - 2; y += 4) for (let x = box.left + 2; x < box.right - 2; x += 4) samples.push(picture.at(x, y));
    const mean = [0, 1, 2].map((n) => samples.reduce((sum, pixel) => sum + pixel[n], 0) / samples.length);
    const spread = Math.sqrt(samples.reduce((sum, pixel) => sum + pixel.reduce((d, value, n) => d + (value - mean[n]) ** 2, 0), 0) / samples.length);
    return { title, mean, spread };
  });
  for (const look of looks) assert.ok(look.spread > 10, `the cover of ${look.title} is drawn flat: ${JSON.stringify(look)}`);
  const apart = (a, b) => Math.max(...a.mean.map((value, n) => Math.abs(value - b.mean[n])));
  for (const [a, b] of [[0, 1], [1, 2], [0, 2]]) {
    assert.ok(apart(looks[a], looks[b]) > 4, `the covers of ${looks[a].title} and ${looks[b].title} look the same: ${JSON.stringify(looks)}`);
  }
});
