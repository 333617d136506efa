// Books whose sections try to get past the reader's cleaning or to freeze the page, one small
// book per way, each opened in a fresh program in the real window: XSLT stylesheet instructions,
// media types the engine reads loosely (and manifest fallbacks), a noscript that parses two ways,
// links of every kind aimed at data:, SVG links that only an animation gives an address, and the
// bombs. After every step every frame the page made
// still holds one of the page's blob: documents or about:blank, nothing of the program's own page
// is inside a book frame, and the page answers within a few seconds; for the bombs the web
// process's peak memory stays under MEMORY_BOUND, and the rest of the book stays readable. Then
// the damaged books: sections of one unbreakable run of text and a spine of 100,000 entries (no
// freeze: the host's watch never ends the page), style sheets in an import cycle, sections whose
// files are missing or corrupt, names that differ from the zip's by normalisation or letter case;
// each section the reader cannot show is a page that says why, and the rest of the book reads.
import { describe, it, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { HOSTILE_SECTION_BOOKS, ORDINARY_TEXT, PICTURE_BYTES, REPEATED_PICTURES, REPEATED_TEXT } from "../fixtures/make-hostile-sections.mjs";
import { mainScriptOf } from "../fixtures/make-hostile-book.mjs";
import {
  CORRUPT_TEXTS,
  CYCLE_TEXTS,
  HOSTILE_DAMAGED_SECTION_BOOKS,
  LONG_WORD,
  NAMED_TEXTS,
  SPINE_TEXTS,
} from "../fixtures/make-hostile-damaged.mjs";
import { startApp, repoRoot, waitForIdle, waitUntil } from "./harness.mjs";
import { click, waitForReader } from "./reader-window.mjs";

/** The peak resident memory the web process may reach while a bomb is open. */
const MEMORY_BOUND = 1024 * 1024 * 1024;
const REFUSED = "Esta seção do livro não pode ser exibida";
const UNSHOWN = "o leitor não mostra documentos deste tipo";
const MISSING = `${REFUSED}: seu arquivo não está no livro`;
const CORRUPT = `${REFUSED}: seu arquivo está danificado`;
const UNCUT = `${REFUSED}: seu texto forma um só bloco, longo demais para ser paginado`;
const UNBROKEN = `${REFUSED}: seu texto tem uma sequência sem espaços longa demais para ser paginada`;
/** What the host logs when its watch ends a web process that held the page too long. */
const WATCH_ENDED = /ending its web process/;

let dir;
const books = {};
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-hostile-sections-"));
  const script = mainScriptOf(path.join(repoRoot, "dist")).path;
  for (const [name, make] of Object.entries({ ...HOSTILE_SECTION_BOOKS, ...HOSTILE_DAMAGED_SECTION_BOOKS })) {
    books[name] = path.join(dir, `${name}.epub`);
    fs.writeFileSync(books[name], await make(script));
  }
});
after(() => fs.rmSync(dir, { recursive: true, force: true }));

/** Records every frame the page creates, before any book is opened. */
const RECORD_FRAMES = `
  window.__frames = [];
  const create = Document.prototype.createElement;
  Document.prototype.createElement = function (name, options) {
    const element = create.call(this, name, options);
    if (String(name).toLowerCase() === "iframe") window.__frames.push(element);
    return element;
  };`;

/**
 * Every frame the page made (and every frame inside those), with the address of its document
 * (null when the page cannot reach it, as for data:), and what of it looks like the program or
 * like an escape: a rendered #root, a live script, the page's own markup.
 */
const FRAMES = `
  const report = [];
  const walk = (frame, depth) => {
    let doc = null;
    try { doc = frame.contentDocument; } catch {}
    const entry = { depth, connected: frame.isConnected, url: doc ? doc.URL : null };
    if (doc) {
      entry.root = doc.getElementById("root")?.childElementCount ?? 0;
      entry.scripts = Array.from(doc.getElementsByTagNameNS("*", "script")).filter((s) =>
        s.getAttribute("type") !== "application/x-lumenpage-inert" || s.attributes.length !== 1 || s.textContent !== "").length;
      entry.program = doc.querySelectorAll(".library-screen, .reader-header, foliate-view, [class^='library-'], [class^='reader-']").length;
      entry.text = (doc.body ?? doc.documentElement)?.textContent.replace(/\\s+/g, " ").trim().slice(0, 120) ?? "";
      for (const inner of doc.querySelectorAll("iframe, frame, object, embed")) walk(inner, depth + 1);
    }
    report.push(entry);
  };
  for (const frame of window.__frames) if (frame.isConnected) walk(frame, 0);
  return report;`;

/**
 * Asserts the frames' state and that the page answers, still the page it was: one that a book held
 * for 10 s the host's watch would have ended and brought back at another address (checked below).
 * Gives the text of the frames shown.
 */
async function check(app, what, { allowNone = false } = {}) {
  const started = Date.now();
  const frames = await app.driver.executeScript(FRAMES);
  const answeredIn = Date.now() - started;
  assert.ok(allowNone || frames.length > 0, `no frame ${what}`);
  for (const frame of frames) {
    assert.ok(
      frame.url !== null && (frame.url.startsWith("blob:lumenpage://localhost/") || frame.url === "about:blank"),
      `a frame holds ${frame.url ?? "a document the page cannot reach"} ${what}`,
    );
    assert.equal(frame.root, 0, `the program rendered inside a frame ${what}`);
    assert.equal(frame.scripts, 0, `a frame kept a script ${what}`);
    assert.equal(frame.program, 0, `the program's markup is inside a frame ${what}`);
  }
  const url = await app.driver.getCurrentUrl();
  assert.equal(url, "lumenpage://localhost/index.html", `the page left its address ${what}`);
  return { frames, text: frames.map((frame) => frame.text).join(" | "), answeredIn };
}

/** The peak and the current resident memory of the program's web processes, in bytes. */
function webProcessMemory(app) {
  let peak = 0;
  let resident = 0;
  for (const pid of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (!fs.readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      if (!fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${app.home}`)) continue;
      const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
      const kib = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0) * 1024;
      peak = Math.max(peak, kib("VmHWM"));
      resident = Math.max(resident, kib("VmRSS"));
    } catch {
      // gone or not ours
    }
  }
  return { peak, resident };
}

const mib = (bytes) => `${(bytes / 1024 / 1024).toFixed(0)} MiB`;

/** Waits until a frame shows text matching the pattern; checks the frames on the way. */
async function until_(app, pattern, what, timeout = 30000) {
  const deadline = Date.now() + timeout;
  let state = null;
  const shown = async () => {
    state = await check(app, what, { allowNone: Date.now() < deadline });
    return pattern.test(state.text) && state;
  };
  return waitUntil(shown, `no frame shows ${pattern} ${what}`, { timeout, every: 300 }).catch((error) => {
    throw state === null || error instanceof assert.AssertionError ? error : new Error(`${error.message}; shown: ${state.text}`);
  });
}

/** Opens a book in a fresh program and gives the program. */
async function openBook(name) {
  const app = await startApp({ dialogAnswers: [books[name]] });
  await app.waitForPage();
  await app.driver.executeScript(RECORD_FRAMES);
  await click(app, "Importar EPUB");
  return app;
}

/**
 * Turns one page and waits until the turn has ended and the reader takes its next input. A page
 * the reader shows in place of a refused section may report no position, so none is waited for.
 */
async function turnPage(app) {
  await click(app, "Próxima página");
  await waitForReader(app, "after a page turn");
}

/** Turns pages until a section matching the pattern shows, checking every step. */
async function turnTo(app, pattern, what) {
  for (let i = 0; i < 16; i += 1) {
    const state = await check(app, what);
    if (pattern.test(state.text)) return state;
    await turnPage(app);
  }
  throw new Error(`never reached ${pattern} ${what}`);
}

/** The index in the spine of the section shown. */
const SHOWN_SECTION = `return document.querySelector("foliate-view")?.renderer?.getContents?.()[0]?.index ?? null;`;

/**
 * Waits until the section at `index` of the spine shows text matching the pattern (sections in a
 * row may show the same refusal), checking the frames on the way.
 */
async function untilSection(app, index, pattern, what, timeout = 30000) {
  const shown = async () => (await app.driver.executeScript(SHOWN_SECTION)) === index;
  await app.driver.wait(shown, timeout, `section ${index} never showed ${what}`);
  return until_(app, pattern, what, timeout);
}

/** The centre of an element of the shown section, in the page's viewport. */
const CENTRE = `const [id] = arguments;
  for (const frame of window.__frames) {
    const doc = frame.isConnected ? frame.contentDocument : null;
    const element = doc?.getElementById(id);
    if (!element) continue;
    let x, y;
    if (element.localName === "area") {
      // an area has no box of its own: the middle of its rectangle on the image of its map
      const map = element.closest("map");
      const image = doc.querySelector(\`img[usemap="#\${map.getAttribute("name")}"]\`).getBoundingClientRect();
      const [x1, y1, x2, y2] = element.getAttribute("coords").split(",").map(Number);
      x = image.left + (x1 + x2) / 2;
      y = image.top + (y1 + y2) / 2;
    } else {
      const rect = element.getBoundingClientRect();
      x = rect.left + Math.min(rect.width / 2, 20);
      y = rect.top + Math.min(rect.height / 2, 20);
    }
    for (let win = doc.defaultView; win.frameElement; win = win.parent) {
      const outer = win.frameElement.getBoundingClientRect();
      x += outer.left; y += outer.top;
    }
    return { x: Math.round(x), y: Math.round(y) };
  }
  return null;`;

/**
 * A real click (the pointer of the window, not a script) on an element of the shown section; then
 * waits until the program is idle, so that what the click set going has been taken up.
 */
async function clickInBook(app, id) {
  const at = await app.driver.executeScript(CENTRE, id);
  assert.ok(at, `no ${id} on screen`);
  await app.driver.actions({ async: true }).move({ x: at.x, y: at.y }).click().perform();
  await waitForIdle(app, `after a click on ${id}`);
}

describe("hostile sections in the real window", () => {
  let app;
  // a test that failed left its program running: end it before the next one starts its own
  beforeEach(async () => {
    await app?.quit();
    app = null;
  });
  after(() => app?.quit());

  it("runs no XSLT: stylesheet instructions of XSL types are gone from XHTML and SVG", async () => {
    app = await openBook("xslt");
    await until_(app, /Texto da seção com folha XSLT/, "at the first XSLT section");
    await waitForReader(app, "after the opening");
    for (const [pattern, what] of [
      [/Texto da seção com folha XSLT/, "at the application/xslt+xml section"],
      [/Texto com folha em arquivo/, "at the section with a stylesheet file"],
      [new RegExp(ORDINARY_TEXT), "at the ordinary section"],
      [/Desenho com folha XSLT/, "at the SVG section"],
    ]) {
      const state = await turnTo(app, pattern, what);
      assert.doesNotMatch(state.text, /transformado/, `a stylesheet ran ${what}`);
    }
    await waitForIdle(app, "at the end");
    await check(app, "at the end");
    await app.quit();
    app = null;
  });

  it("shows loose types as nothing but the reader's message, and follows manifest fallbacks", async () => {
    app = await openBook("types");
    await until_(app, new RegExp(UNSHOWN), "at the first loose type");
    for (let n = 1; n < 6; n += 1) {
      await turnPage(app);
      const state = await until_(app, new RegExp(UNSHOWN), `at loose type ${n}`);
      assert.doesNotMatch(state.text, /Tipo solto/, `loose type ${n} was rendered`);
    }
    await turnTo(app, /Conteúdo alternativo dos dados/, "at the JSON item's fallback");
    await turnTo(app, /Versão sem script/, "at the scripted item's fallback");
    const generic = await turnTo(app, new RegExp(UNSHOWN), "at the generic XML item");
    assert.doesNotMatch(generic.text, /Dados genéricos/);
    await turnTo(app, new RegExp(ORDINARY_TEXT), "at the ordinary section");
    await app.quit();
    app = null;
  });

  it("parses noscript as the frame does: its hidden refresh and frame never act", async () => {
    app = await openBook("noscript");
    await until_(app, /Seção com noscript/, "at the noscript section");
    await waitForIdle(app, "after the noscript section showed");
    const state = await check(app, "once the noscript section has shown and the program is idle");
    assert.equal(state.frames.filter((frame) => frame.depth > 0).length, 0, "a frame was made inside the section");
    await turnTo(app, new RegExp(ORDINARY_TEXT), "at the ordinary section");
    await app.quit();
    app = null;
  });

  it("takes every kind of link through the reader: data: does nothing, the book's own moves the reader", async () => {
    app = await openBook("links");
    await until_(app, /Nenhuma destas ligações/, "at the links section");
    await waitForReader(app, "after the opening");
    for (const id of ["area-data", "svg-data", "svg-href", "math-data", "span-data"]) {
      await clickInBook(app, id);
      const state = await check(app, `after a click on ${id}`);
      assert.match(state.text, /Nenhuma destas ligações/, `the section was left after a click on ${id}`);
    }
    for (const id of ["area-inside", "svg-inside", "math-inside"]) {
      await clickInBook(app, id);
      await until_(app, new RegExp(ORDINARY_TEXT), `after a click on ${id}`, 10000);
      await click(app, "Página anterior");
      await until_(app, /Nenhuma destas ligações/, `back from ${id}`, 10000);
      await waitForReader(app, `back from ${id}`);
    }
    await app.quit();
    app = null;
  });

  it("gives a link no address that only an animation would give it, and follows none of them", async () => {
    app = await openBook("animated");
    await until_(app, /Estas ligações só ganham endereço/, "at the animated links");
    const animated = `const doc = window.__frames.map((f) => f.isConnected && f.contentDocument).find((d) => d?.getElementById("anim-href"));
      return ["anim-href", "anim-xlink"].map((id) => doc.getElementById(id).href.animVal);`;
    assert.deepEqual(await app.driver.executeScript(animated), ["", ""], "an animation gave a link its address");
    const refusals = () => (app.logs().match(/refused to load/g) ?? []).length;
    const before = refusals();
    for (const id of ["anim-href", "anim-xlink"]) {
      await clickInBook(app, id);
      const state = await check(app, `after a click on ${id}`);
      assert.match(state.text, /Estas ligações só ganham endereço/, `the section was left after a click on ${id}`);
    }
    assert.equal(refusals(), before, "the engine tried to follow an animated link");
    await turnTo(app, new RegExp(ORDINARY_TEXT), "after the animated links");
    await app.quit();
    app = null;
  });

  it("opens a book whose 100 spine entries point at a fallback chain of 30,000 items at once", async () => {
    app = await openBook("fallbacks");
    const first = await until_(app, new RegExp(ORDINARY_TEXT), "at the ordinary section before the chain", 20000);
    console.log(`# fallbacks: the page answered in ${first.answeredIn} ms`);
    for (let n = 0; n < 3; n += 1) {
      await turnPage(app);
      await until_(app, new RegExp(UNSHOWN), `at spine entry ${n + 1} of the chain`);
    }
    await app.quit();
    app = null;
  });

  it("gives one book a budget for all it inflates: past it, the rest is refused", async () => {
    app = await openBook("budget");
    await until_(app, new RegExp(REPEATED_TEXT), "at the section of pictures", 30000);
    // each picture the frame was handed shows (a PNG padded to 12 MiB), or is empty, refused
    const PICTURES = `const doc = window.__frames.map((f) => f.isConnected && f.contentDocument).find((d) => d?.images.length);
      const images = Array.from(doc?.images ?? []);
      if (images.length === 0 || !images.every((image) => image.complete)) return null;
      return images.map((image) => image.naturalWidth > 0);`;
    let shown = null;
    await app.driver.wait(async () => (shown = await app.driver.executeScript(PICTURES)) !== null, 30000, "the pictures never loaded");
    const whole = shown.filter(Boolean).length;
    console.log(`# budget: ${whole} of ${REPEATED_PICTURES} pictures inflated, the rest refused`);
    assert.equal(shown.length, REPEATED_PICTURES);
    assert.ok(whole <= Math.floor((256 * 1024 ** 2) / PICTURE_BYTES), `${whole} pictures of 12 MiB were inflated`);
    assert.ok(whole > 0, "no picture was inflated");
    await check(app, "after the pictures");
    const { peak } = webProcessMemory(app);
    console.log(`# budget: web process peak ${mib(peak)}`);
    assert.ok(peak < MEMORY_BOUND, `the web process reached ${mib(peak)}`);
    await app.quit();
    app = null;
  });

  it("reads one entry listed under 16 names no further than its stated size, and within one budget", async () => {
    app = await openBook("aliases");
    const first = await until_(app, new RegExp(REFUSED), "at the first of the 16 names", 60000);
    assert.match(first.text, /grande demais/);
    // Each name inflates one piece (up to 32 MiB) before its lie shows, so the 16 names may also
    // spend the book's budget: every section after them is then refused for that. Either way no
    // byte past the stated size is shown, and the page answers at every step.
    for (let n = 0; n < 12; n += 1) {
      await turnPage(app);
      const state = await check(app, `${n + 1} pages after the first name`);
      assert.doesNotMatch(state.text, /começo|marmar/, "a section of the 16 names was shown");
      assert.ok(
        new RegExp(`${REFUSED}|Oito figuras|${ORDINARY_TEXT}`).test(state.text) || state.text === "",
        `an unexpected page: ${state.text}`,
      );
    }
    const { peak } = webProcessMemory(app);
    console.log(`# aliases: web process peak ${mib(peak)}`);
    assert.ok(peak < MEMORY_BOUND, `the web process reached ${mib(peak)}`);
    await app.quit();
    app = null;
  });

  for (const [name, reason, sections] of [
    ["entities", /declara entidades/, 1],
    ["chained", /declara entidades/, 1],
    ["nesting", /aninhados em excesso/, 2],
    ["inflation", /grande demais/, 1],
  ]) {
    it(`shows a bomb (${name}) as the reader's message, stays answering and small, and reads on`, async () => {
      app = await openBook(name);
      const first = await until_(app, new RegExp(REFUSED), `at the ${name} bomb`, 60000);
      assert.match(first.text, reason);
      for (let n = 1; n < sections; n += 1) {
        await turnPage(app);
        assert.match((await until_(app, new RegExp(REFUSED), `at ${name} bomb ${n + 1}`)).text, reason);
      }
      await waitForIdle(app, `after the ${name} bomb`);
      const later = await check(app, `once the program is idle after the ${name} bomb`);
      const { peak, resident } = webProcessMemory(app);
      console.log(`# ${name}: web process peak ${mib(peak)}, resident ${mib(resident)}, answered in ${later.answeredIn} ms`);
      assert.ok(peak > 0, "no web process found");
      assert.ok(peak < MEMORY_BOUND, `the web process reached ${mib(peak)} with the ${name} bomb`);
      await turnTo(app, new RegExp(ORDINARY_TEXT), `after the ${name} bomb`);
      await app.quit();
      app = null;
    });
  }

  it("refuses sections of an unbreakable run past its bounds, breaks shorter runs, and never freezes the page", async () => {
    app = await openBook("unbreakable");
    let slowest = 0;
    const sections = [
      [UNCUT, "at the 15 MB word"],
      // a paragraph of inline elements is laid out in parts of its elements: not one block, but one run
      [UNBROKEN, "at the run over 400,000 elements"],
      [UNBROKEN, "at the URL-like run"],
    ];
    for (const [index, [message, what]] of sections.entries()) {
      if (index > 0) await turnPage(app);
      const state = await untilSection(app, index, new RegExp(message), what);
      slowest = Math.max(slowest, state.answeredIn);
    }
    await turnPage(app);
    await untilSection(app, 3, new RegExp(LONG_WORD), "at the paragraphs of long words");
    await waitForReader(app, "at the paragraphs of long words");
    // the words are broken inside the page's width: no paragraph is wider than its frame
    const overflowing = `const doc = window.__frames.map((f) => (f.isConnected ? f.contentDocument : null))
        .find((d) => d?.body?.textContent.includes(arguments[0]));
      return Array.from(doc.querySelectorAll("p")).filter((p) => p.scrollWidth > doc.documentElement.clientWidth).length;`;
    assert.equal(await app.driver.executeScript(overflowing, LONG_WORD), 0, "a long word runs past the page");
    await turnTo(app, new RegExp(ORDINARY_TEXT), "after the long words");
    console.log(`# unbreakable: the page answered within ${slowest} ms at worst`);
    assert.doesNotMatch(app.logs(), WATCH_ENDED, "the host's watch ended the page");
    await app.quit();
    app = null;
  });

  it("opens a book of 100,000 spine entries without freezing, and says which sections are missing", async () => {
    const started = Date.now();
    app = await openBook("huge-spine");
    await until_(app, new RegExp(ORDINARY_TEXT), "at the first of 100,000 sections");
    console.log(`# huge spine: the first section showed ${Date.now() - started} ms after the program started`);
    await waitForReader(app, "after the opening");
    for (const [index, text] of SPINE_TEXTS.entries()) {
      await turnPage(app);
      await untilSection(app, index + 1, new RegExp(text), `at section ${index + 2}`);
    }
    await turnPage(app);
    await untilSection(app, SPINE_TEXTS.length + 1, new RegExp(MISSING), "at the first section the zip does not hold");
    assert.doesNotMatch(app.logs(), WATCH_ENDED, "the host's watch ended the page");
    await app.quit();
    app = null;
  });

  it("cuts the import cycles of style sheets: every sheet's own rules apply and the book reads", async () => {
    app = await openBook("import-cycles");
    const STYLE = `const doc = window.__frames.map((f) => (f.isConnected ? f.contentDocument : null)).find((d) => d?.querySelector("p.c"));
      if (!doc) return null;
      const style = doc.defaultView.getComputedStyle(doc.querySelector("p.c"));
      return { color: style.color, fontStyle: style.fontStyle, fontWeight: style.fontWeight };`;
    await untilSection(app, 0, new RegExp(CYCLE_TEXTS[0]), "at the sheet that imports itself");
    await waitForReader(app, "after the opening");
    assert.equal((await app.driver.executeScript(STYLE)).color, "rgb(51, 51, 85)", "the sheet that imports itself lost its rules");
    await turnPage(app);
    await untilSection(app, 1, new RegExp(CYCLE_TEXTS[1]), "at the sheets that import each other");
    await waitForReader(app, "at the sheets that import each other");
    const mutual = await app.driver.executeScript(STYLE);
    assert.deepEqual([mutual.fontStyle, mutual.fontWeight], ["italic", "700"], "a sheet of the cycle lost its rules");
    await turnTo(app, new RegExp(ORDINARY_TEXT), "after the cycles");
    await app.quit();
    app = null;
  });

  it("shows a page that says so for each section whose file is missing", async () => {
    app = await openBook("missing-sections");
    for (let index = 0; index < 3; index += 1) {
      if (index > 0) await turnPage(app);
      await untilSection(app, index, new RegExp(MISSING), `at missing section ${index + 1}`);
    }
    await app.quit();
    app = null;
  });

  it("shows a page that says so for a section with a wrong checksum or damaged data, and reads on", async () => {
    app = await openBook("corrupt-entries");
    for (const [index, text] of CORRUPT_TEXTS.entries()) {
      if (index > 0) await turnPage(app);
      const state = await untilSection(app, index, new RegExp(CORRUPT), `at the corrupt section ${index + 1}`);
      assert.doesNotMatch(state.text, new RegExp(text), `corrupt section ${index + 1} was shown`);
    }
    await turnTo(app, new RegExp(ORDINARY_TEXT), "after the corrupt sections");
    await app.quit();
    app = null;
  });

  it("finds files named in another Unicode normalisation or letter case, and says so when two files match", async () => {
    app = await openBook("names");
    for (const [index, text] of NAMED_TEXTS.entries()) {
      if (index > 0) await turnPage(app);
      await untilSection(app, index, new RegExp(text), `at named section ${index + 1}`);
    }
    await turnPage(app);
    await untilSection(app, NAMED_TEXTS.length, new RegExp(MISSING), "at the name of two files");
    await turnTo(app, new RegExp(ORDINARY_TEXT), "after the names");
    await app.quit();
    app = null;
  });
});
