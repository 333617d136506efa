// A large library in the real window: a generated library of 1,000 books starts with its cards
// shown and their covers arriving afterwards, and closing a book does not read the covers again;
// with a few hundred books, a failure's banner is drawn in the window wherever the grid is scrolled.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { startApp, By, until, waitForIdle } from "./harness.mjs";
import { generateLibrary, generatedBookId } from "../fixtures/generate-library.mjs";
import { SAMPLE_BOOKS as FIXTURES } from "../fixtures/sample-books.mjs";
import { solidPng } from "../fixtures/make-fixed-layout-books.mjs";

const BOOKS = 1000;

const screenOf = (app) =>
  app.driver.executeScript("return document.querySelector('.app-shell')?.dataset.screen ?? null");

async function waitForScreen(app, screen) {
  await app.driver.wait(async () => (await screenOf(app)) === screen, 60000, `screen did not become ${screen}`);
}

/** The cards now in the library's view: their titles and cover sources (null for a placeholder). */
const cardsInView = (app) =>
  app.driver.executeScript(`
    return [...document.querySelectorAll("article.library-cover-card")]
      .filter((card) => { const box = card.getBoundingClientRect(); return box.width > 0 && box.bottom > 0 && box.top < innerHeight; })
      .map((card) => ({
        title: card.querySelector(".library-cover-card__details strong").textContent,
        cover: card.querySelector(".library-cover-card__open img")?.getAttribute("src") ?? null,
      }));`);

test("a library of 1,000 books shows its cards at once, fills in the covers and keeps them across a reading", async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage(); // the program has made reader.db
  const cover = execFileSync("unzip", ["-p", path.join(FIXTURES, "wasteland.epub"), "EPUB/wasteland-cover.jpg"]);
  generateLibrary(app.dataDir, BOOKS, cover);
  // the newest book is a real one, so that it can be opened
  fs.copyFileSync(path.join(FIXTURES, "wasteland.epub"), path.join(app.dataDir, "library", `${generatedBookId(0)}.epub`));
  await app.restart();
  await app.driver.manage().setTimeouts({ script: 60000 });

  // the cards come first (the placeholder tiles stand in for covers still on their way)
  await app.driver.wait(until.elementLocated(By.css("article.library-cover-card")), 60000);
  assert.ok((await cardsInView(app)).length > 0);
  const count = await app.driver.executeScript("return document.querySelector('.library-toolbar p[aria-live]').textContent");
  assert.equal(count, `${BOOKS} livros`);

  await app.driver.wait(async () => (await cardsInView(app)).every((card) => card.cover !== null), 60000, "covers in view");
  const before = await cardsInView(app);
  // only the covers near the view were read, not a thousand of them
  const issued = await app.driver.executeScript("return document.querySelectorAll('.library-cover-card__open img').length");
  assert.ok(issued < BOOKS / 2, `${issued} covers were read for a view of ${before.length} cards`);

  // only the rows near the view have their cards; the others keep their space, so the scrollbar
  // is the whole list's and the oldest book is reached by scrolling to the end
  const mounted = () => app.driver.executeScript("return document.querySelectorAll('article.library-cover-card').length");
  assert.ok((await mounted()) < BOOKS / 4, `${await mounted()} cards mounted`);
  const scrollTo = (where) =>
    app.driver.executeScript(
      `const scroller = document.querySelector(".library-backdrop");
       scroller.scrollTop = arguments[0] === "end" ? scroller.scrollHeight : 0;`,
      where,
    );
  await scrollTo("end");
  await app.driver.wait(
    async () => (await cardsInView(app)).some((card) => card.title.endsWith(` ${BOOKS}`)),
    20000,
    "the oldest book's card at the end of the list",
  );
  assert.ok((await mounted()) < BOOKS / 4, `${await mounted()} cards mounted at the end`);
  await scrollTo("top");
  await app.driver.wait(async () => (await cardsInView(app))[0]?.title === before[0].title, 20000, "the first card again");
  await app.driver.wait(async () => (await cardsInView(app)).every((card) => card.cover !== null), 60000, "covers in view again");

  // open the newest book and close it again: the library comes back with the same cover URLs
  await app.driver.executeScript(`
    window.__coverReads = [];
    const fetchOfPage = window.fetch;
    window.fetch = (url, init) => {
      if (String(url).endsWith("/read_library_file") && !String(init?.body).includes(".epub")) window.__coverReads.push(String(init?.body));
      return fetchOfPage(url, init);
    };`);
  // the first card was mounted again on the way back to the top
  await app.driver.findElement(By.css("article.library-cover-card .library-cover-card__open")).click();
  await waitForScreen(app, "reader");
  await app.driver.findElement(By.xpath("//button[normalize-space(.)='Biblioteca']")).click();
  await waitForScreen(app, "library");
  // the close has ended once its refresh has run and the focus is on the card of the book left;
  // the covers that the refreshed grid would read again are asked for by then
  const focusedBook = () => app.driver.executeScript(`return document.activeElement?.closest("[data-book-id]")?.dataset.bookId ?? null`);
  await app.driver.wait(async () => (await focusedBook()) === generatedBookId(0), 60000, "the focus on the card of the book closed");
  await app.driver.wait(async () => (await cardsInView(app))[0]?.cover !== null, 60000);
  await waitForIdle(app, "after the close");
  const after = await cardsInView(app);
  const coverOf = new Map(after.map((card) => [card.title, card.cover]));
  for (const card of before) {
    if (coverOf.has(card.title)) assert.equal(coverOf.get(card.title), card.cover, `the cover of ${card.title} was read again`);
  }
  assert.deepEqual(await app.driver.executeScript("return window.__coverReads"), []);
});

/** Where the library's banner is drawn: its box, the window's size, and whether it is what the
 * window shows at the banner's centre (not something drawn over it). */
const bannerPlace = (app) =>
  app.driver.executeScript(`
    const banner = document.querySelector("p.library-error[role=alert]");
    if (!banner) return null;
    const box = banner.getBoundingClientRect();
    const shown = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return {
      text: banner.textContent, top: box.top, bottom: box.bottom, left: box.left, right: box.right,
      width: innerWidth, height: innerHeight, seen: banner.contains(shown),
    };`);

function assertInWindow(place, what) {
  assert.ok(place, `${what}: no banner`);
  const inside =
    place.seen && place.top >= 0 && place.left >= 0 && place.bottom <= place.height && place.right <= place.width;
  assert.ok(inside, `${what}: the banner is not seen in the window: ${JSON.stringify(place)}`);
}

async function pickInDataMenu(app, action) {
  for (const locator of [
    By.xpath(`//button[@aria-label="Backup e restauração"]`),
    By.xpath(`//button[.//strong[.=${JSON.stringify(action)}]]`),
  ]) {
    const button = await app.driver.wait(until.elementLocated(locator), 20000, `no ${action}`);
    await app.driver.wait(until.elementIsEnabled(button), 20000, `${action} stays disabled`);
    await app.driver.executeScript("arguments[0].focus(); arguments[0].click()", button);
  }
}

async function waitForBanner(app, start) {
  await app.driver.wait(async () => (await bannerPlace(app))?.text.startsWith(start), 60000, `no banner "${start}…"`);
}

test("with 300 books, the banner of a failed backup or restore is seen in the window, wherever the grid is scrolled", async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();
  // rows and covers only: the books' own files are missing, so the host refuses to back them up
  generateLibrary(app.dataDir, 300, solidPng(60, 90), { coverExtension: "png" });
  const folder = app.tempDir("backups");
  const damaged = path.join(folder, "danificado.lumenpage-backup");
  fs.writeFileSync(damaged, "isto não é um backup");
  await app.restart({ dialogAnswers: [path.join(folder, "grande.lumenpage-backup"), damaged] });
  await app.driver.wait(until.elementLocated(By.css("article.library-cover-card")), 60000);
  const count = await app.driver.executeScript("return document.querySelector('.library-toolbar p[aria-live]').textContent");
  assert.equal(count, "300 livros");

  await pickInDataMenu(app, "Criar backup");
  await waitForBanner(app, "Não foi possível criar o backup. ");
  assertInWindow(await bannerPlace(app), "after the backup, scrolled to the top");

  // halfway down the grid, and at its end, the banner is still at the top of the view
  for (const where of [0.5, 1]) {
    const target = await app.driver.executeScript(
      `const scroller = document.querySelector(".library-backdrop");
       const target = Math.floor((scroller.scrollHeight - scroller.clientHeight) * arguments[0]);
       scroller.scrollTop = target; // smoothly: the scroll ends later
       return target;`,
      where,
    );
    assert.ok(target > 2000, `the grid is too short to scroll: ${target}`);
    await app.driver.wait(
      async () =>
        app.driver.executeScript(
          `const scroller = document.querySelector(".library-backdrop");
           return Math.abs(scroller.scrollTop - arguments[0]) < 2 && document.querySelectorAll("article.library-cover-card").length > 0;`,
          target,
        ),
      20000,
      `the scroll to ${where} did not end`,
    );
    assertInWindow(await bannerPlace(app), `after the backup, scrolled to ${where * 100}%`);
  }

  await pickInDataMenu(app, "Restaurar backup");
  await waitForBanner(app, "Não foi possível restaurar o backup. ");
  assertInWindow(await bannerPlace(app), "after the restore");
});
