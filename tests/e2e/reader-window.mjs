// What the reader suites share to drive the real window: screens, buttons, and where the
// rendering element stands.
import { Key } from "selenium-webdriver";
import { By, until } from "./harness.mjs";

// Whether a document runs an animation or transition that will end (a spinner's endless one never does).
const STILL_SCRIPT = `const still = (doc) => doc.getAnimations().every((animation) =>
  animation.playState !== "running" || animation.effect?.getComputedTiming().iterations === Infinity);`;

export const screen = (app) =>
  app.driver.executeScript("return document.querySelector('.app-shell')?.dataset.screen ?? null");

export const waitForScreen = (app, name) =>
  app.driver.wait(async () => (await screen(app)) === name, 30000, `screen did not become ${name}`);

/** Clicks the button with this accessible label or text once it is enabled and interactable. */
export async function click(app, name) {
  const element = await app.driver.wait(
    until.elementLocated(By.xpath(`//button[@aria-label=${JSON.stringify(name)} or normalize-space(.)=${JSON.stringify(name)}]`)),
    30000,
    `no button ${name}`,
  );
  await app.driver.wait(until.elementIsEnabled(element), 30000, `${name} stays disabled`);
  // The screens cross-fade: a button is not interactable until its screen has come in.
  await app.driver.wait(
    () => element.click().then(() => true, (error) => (error.name === "ElementNotInteractableError" ? false : Promise.reject(error))),
    30000,
    `${name} never became interactable`,
  );
}

/** Where the rendering element stands, read from the element itself: an expression. */
const WHERE = `(() => {
    const view = document.querySelector("foliate-view");
    const l = view?.lastLocation;
    const r = view?.renderer;
    let start = null;
    try { start = r?.start ?? null; } catch { /* nothing laid out yet */ }
    return l ? { cfi: l.cfi, fraction: l.fraction, flow: r?.getAttribute("flow") ?? null, start,
                 tag: r?.tagName.toLowerCase(), key: l.cfi + "@" + start } : null;
  })()`;

/**
 * Whether the reader takes its next input: a book is open, no move of the reader (the opening, a
 * turn, a jump) is under way, and nothing in the window or the book's frames is still animating
 * or loading a picture or a font. An expression.
 */
const READY = `(() => {
    const view = document.querySelector("foliate-view");
    if (!view || view.hasAttribute("aria-busy")) return false;
    ${STILL_SCRIPT}
    // a picture or a font that arrives later lays the page out again, and moves its range
    const loaded = (doc) => doc.fonts?.status !== "loading" && Array.from(doc.images).every((image) => image.complete);
    return still(document) && (view.renderer?.getContents?.() ?? []).every(({ doc }) => !doc || (still(doc) && loaded(doc)));
  })()`;

export const where = (app) => app.driver.executeScript(`return ${WHERE};`);

export const readerReady = (app) => app.driver.executeScript(`return ${READY};`);

/**
 * Where the rendering element stands while the reader takes its next input; null while it is
 * busy. One script reads both: a position read before the readiness may be one that the move
 * under way then left (a page mid-turn, a section's start before the saved page).
 */
export const settledWhere = (app) => app.driver.executeScript(`return ${READY} ? ${WHERE} : null;`);

/** Waits until the reader takes its next input (`readerReady`). */
export const waitForReader = (app, what = "") =>
  app.driver.wait(() => readerReady(app), 30000, `the reader stayed busy ${what}`);

/** Waits until the shell has ended its flow (an import, an opening): its main area is no longer busy. */
export const waitForShellIdle = (app, what = "") =>
  app.driver.wait(
    () => app.driver.executeScript("return document.querySelector('.app-shell main')?.getAttribute('aria-busy') !== 'true'"),
    30000,
    `the shell stayed busy ${what}`,
  );

/** Waits until nothing in the page animates: a menu has come in, a colour has changed. */
export const waitForStill = (app, what = "") =>
  app.driver.wait(
    () => app.driver.executeScript(`${STILL_SCRIPT} return still(document);`),
    30000,
    `the page kept animating ${what}`,
  );

/**
 * Waits for a position other than `from` (a position of `where`) with the reader ready for its
 * next input: a turn or a jump that has ended. A scroll inside one element keeps its CFI, so the
 * scroll offset counts too.
 */
export async function waitForMove(app, from = null, what = "") {
  let here = null;
  await app.driver
    .wait(
      async () => {
        here = await settledWhere(app);
        return here !== null && here.key !== from?.key;
      },
      30000,
      `the reader reported no new position ${what}`,
    )
    .catch(async (error) => {
      const screenNow = await screen(app).catch(() => "?");
      const now = await where(app).catch(() => null);
      throw new Error(`${error.message}: ${JSON.stringify(now)}; screen ${screenNow}; program output:\n${app.logs().slice(-3000)}`);
    });
  return here;
}

export async function backToLibrary(app) {
  if ((await screen(app)) !== "reader") return;
  await click(app, "Biblioteca");
  await waitForScreen(app, "library");
}

/** Waits until the element's text matches; gives the text. */
export async function waitForText(app, selector, pattern, what) {
  let last = null;
  await app.driver.wait(
    async () => pattern.test((last = await app.driver.executeScript("return document.querySelector(arguments[0])?.textContent ?? null", selector)) ?? ""),
    60000,
    `${what}: ${selector} reads ${JSON.stringify(last)}`,
  );
  return last;
}

/** Types into a field as a person would, replacing what it held. */
export async function typeInto(app, selector, value) {
  const field = await app.driver.wait(until.elementLocated(By.css(selector)), 10000, `no ${selector}`);
  // as a person would, so the page sees every edit (WebDriver's clear sends no input event)
  await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  if (value !== "") await field.sendKeys(value);
  return field;
}

/**
 * A real click (the window's pointer, not a script) on the element with this id in a shown section
 * of the book; the element must lie inside the book's area.
 */
export async function clickInBook(app, id) {
  const at = await app.driver.executeScript(
    `const [id] = arguments;
     const view = document.querySelector("foliate-view");
     const area = view.getBoundingClientRect();
     for (const { doc } of view.renderer.getContents()) {
       const element = doc?.getElementById(id);
       const box = element?.getClientRects()[0];
       if (!box) continue;
       let x = box.left + box.width / 2;
       let y = box.top + box.height / 2;
       for (let win = doc.defaultView; win?.frameElement; win = win.parent) {
         const frame = win.frameElement.getBoundingClientRect();
         x += frame.left;
         y += frame.top;
       }
       const inside = x > area.left && x < area.right && y > area.top && y < area.bottom;
       return inside ? { x: Math.round(x), y: Math.round(y) } : null;
     }
     return null;`,
    id,
  );
  if (!at) throw new Error(`no ${id} on screen`);
  await app.driver.actions({ async: true }).move({ x: at.x, y: at.y }).click().perform();
}
