// The reader controller in the real web engine, on every fixture book: opening, contents,
// page turns, scrolled layout, search, saved and unresolvable positions, page themes, and a book
// whose scripts and forms must never run or submit.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { copyFile, mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { coverBook, scriptedBook } from "../fixtures/make-scripted-book.mjs";
import { CROWDED_NAME_COUNT, SEARCH_CASE_QUERIES, searchCasesBook } from "../fixtures/make-search-book.mjs";
import { FOREIGN_ITEMS, MISSING_NOTES_CFI, brokenLinksBook, foreignSpineBook } from "../fixtures/make-reader-books.mjs";
import { unreadableSectionBook } from "../fixtures/make-menu-books.mjs";
import { CODE_ELEMENTS, codeBook, longNovelBook, persianBook, verticalNovelBook } from "../fixtures/make-writing-books.mjs";
import { buildProbePage, pagePolicy, probe, serve, startEngine, waitFor } from "./reader-engine-support.mjs";
import { roundTrip } from "./harness.mjs";
import { readerReady } from "./reader-window.mjs";
import { SAMPLE_BOOKS as FIXTURES } from "../fixtures/sample-books.mjs";
import { PREFERENCES } from "../fixtures/stored-records.mjs";

const MAX_COVER_BYTES = 10_485_760;
const SEARCH_WORD = "vent"; // present in every fixture book
const THEMES = {
  ivory: { background: "rgb(251, 250, 247)", color: "rgb(41, 39, 34)" },
  white: { background: "rgb(255, 255, 255)", color: "rgb(36, 35, 33)" },
  sepia: { background: "rgb(243, 231, 206)", color: "rgb(68, 56, 42)" },
  dark: { background: "rgb(36, 35, 33)", color: "rgb(232, 227, 218)" },
};
const preferences = (changes = {}) => ({ ...PREFERENCES.defaults, ...changes });

const fixtureNames = (await readdir(FIXTURES)).filter((name) => name.endsWith(".epub")).sort();
let work;
let server;
let bareServer;
let engine;
let driver;

const counts = () => probe(driver, "counts");
/** Waits until the reader takes its next input: no move under way, nothing animating. */
const readerIsReady = (what) => waitFor(() => readerReady({ driver }), `the reader ready after ${what}`);
const location = () => probe(driver, "lastLocation");
/** Waits until a location newer than `seen` arrives and the position settles. */
async function nextLocation(seen, what) {
  await waitFor(async () => (await counts()).locations > seen, what);
  await readerIsReady(what);
  return location();
}
async function openBook(name, options = {}) {
  const opened = await probe(driver, "open", `/books/${name}`, name, options);
  await waitFor(async () => (await counts()).locations > 0, `first page of ${name}`);
  await readerIsReady(`the opening of ${name}`);
  return opened;
}

before(async () => {
  work = await mkdtemp(join(tmpdir(), "reader-e2e-"));
  const books = {};
  for (const name of fixtureNames) {
    await copyFile(join(FIXTURES, name), join(work, name));
    books[name] = join(work, name);
  }
  await writeFile(join(work, "scripted-book.epub"), scriptedBook());
  books["scripted-book.epub"] = join(work, "scripted-book.epub");
  for (const [name, bytes] of [
    ["broken-links.epub", brokenLinksBook()],
    ["unreadable-section.epub", unreadableSectionBook()],
    ["long-novel.epub", longNovelBook()],
    ["vertical-novel.epub", verticalNovelBook()],
    ["persian.epub", persianBook()],
    ["code.epub", codeBook()],
    ["foreign-spine.epub", foreignSpineBook()],
  ]) {
    await writeFile(join(work, name), bytes);
    books[name] = join(work, name);
  }
  await writeFile(join(work, "not-a-book.epub"), "só texto, nenhum zip");
  books["not-a-book.epub"] = join(work, "not-a-book.epub");
  for (const size of [MAX_COVER_BYTES, MAX_COVER_BYTES + 1]) {
    await writeFile(join(work, `cover-${size}.epub`), coverBook(size));
    books[`cover-${size}.epub`] = join(work, `cover-${size}.epub`);
  }
  await writeFile(join(work, "search-cases.epub"), searchCasesBook());
  books["search-cases.epub"] = join(work, "search-cases.epub");
  await buildProbePage(join(work, "page"));
  server = await serve(join(work, "page"), books, await pagePolicy());
  // The same page without any policy: shows that the book's scripts would run if nothing stopped them.
  bareServer = await serve(join(work, "page"), books, "");
  engine = await startEngine();
  driver = engine.driver;
  await driver.manage().window().setRect({ width: 1100, height: 800 });
  await driver.get(`${server.origin}/`);
});

after(async () => {
  await engine?.stop();
  await server?.close();
  await bareServer?.close();
  if (work) await rm(work, { recursive: true, force: true });
});

for (const name of fixtureNames) {
  describe(name, () => {
    let first;

    it("opens with its title, authors, cover and contents", async () => {
      const opened = await openBook(name);
      assert.ok(opened.title.length > 0 && opened.title !== name, `title ${opened.title}`);
      assert.ok(opened.toc.length > 0, "contents listed");
      assert.match(opened.toc[0].id, /^toc-\d+$/);
      if (opened.cover) assert.match(opened.cover.mediaType, /^image\/(avif|gif|jpeg|png|webp)$/);
      first = await location();
      assert.match(first.value, /^epubcfi\(/);
      assert.equal(
        await probe(driver, "lastLocationJson"),
        JSON.stringify({ version: 1, type: "epub-cfi", value: first.value, progress: first.progress }),
      );
    });

    it("moves forward and back with the page operations", async () => {
      const before = (await counts()).locations;
      assert.deepEqual(await probe(driver, "call", "goForward"), { ok: true });
      const forward = await nextLocation(before, "next page");
      assert.notEqual(forward.value, first.value);
      assert.ok(forward.progress >= first.progress);
      const turned = (await counts()).locations;
      assert.deepEqual(await probe(driver, "call", "goBackward"), { ok: true });
      const back = await nextLocation(turned, "previous page");
      assert.equal(back.value, first.value);
    });

    it("reports the contents item of a jump and keeps a history", async () => {
      const opened = await openBook(name);
      const navigable = opened.toc
        .flatMap(function flat(item) {
          return [item, ...item.children.flatMap(flat)];
        })
        .filter((item) => item.navigable);
      const target = navigable[Math.floor(navigable.length / 2)];
      const seen = (await counts()).locations;
      assert.deepEqual(await probe(driver, "call", "goToTocItem", target.id), { ok: true });
      await nextLocation(seen, "contents jump");
      const after = await counts();
      assert.equal(typeof after.lastTocItem, "string");
      assert.equal(after.history[0], false);
      assert.deepEqual(await probe(driver, "call", "goToTocItem", "toc-99999"), {
        ok: false,
        name: "Error",
        message: "Este item do sumário não possui um destino válido.",
      });
    });

    it("scrolls in the scrolled layout", async () => {
      await openBook(name, { preferences: preferences({ layout: "scrolled" }) });
      const renderer = await probe(driver, "renderer");
      const before = await location();
      const seen = (await counts()).locations;
      assert.deepEqual(await probe(driver, "call", "goForward"), { ok: true });
      const moved = await nextLocation(seen, "scroll");
      if (renderer.tag === "foliate-fxl") {
        // Fixed-layout pages have no scrolled flow: the layout keeps turning whole pages.
        assert.notEqual(moved.value, before.value);
      } else {
        assert.equal(renderer.flow, "scrolled");
        const scrolled = await probe(driver, "renderer");
        assert.ok(scrolled.start > renderer.start, `scrolled from ${renderer.start} to ${scrolled.start}`);
      }
    });

    it("finds a word known to be in the book", async () => {
      await openBook(name);
      const { summary, results } = await probe(driver, "search", SEARCH_WORD);
      assert.ok(summary.resultCount > 0, "matches found");
      assert.match(results[0].id, /^search-\d+-0$/);
      assert.match(results[0].excerpt.match, new RegExp(SEARCH_WORD, "i"));
      const seen = (await counts()).locations;
      assert.deepEqual(await probe(driver, "call", "goToSearchResult", results[0].id), { ok: true });
      await nextLocation(seen, "search result");
    });

    it("reopens a saved position at the same place", async () => {
      await openBook(name);
      const seen = (await counts()).locations;
      assert.deepEqual(await probe(driver, "call", "goToProgress", 0.5), { ok: true });
      const saved = await nextLocation(seen, "middle of the book");
      assert.ok(saved.progress > 0.2, `progress ${saved.progress}`);
      await probe(driver, "close");
      assert.deepEqual(await probe(driver, "surfaceChildren"), []);
      await openBook(name, { initialLocation: saved });
      const reopened = await location();
      assert.equal(reopened.value, saved.value);
      assert.ok(Math.abs(reopened.progress - saved.progress) < 1e-9);
    });

    it("opens at the beginning when the saved position no longer resolves", async () => {
      const stale = { version: 1, type: "epub-cfi", value: "epubcfi(/6/9998!/4/2/1:0)", progress: 0.7 };
      await openBook(name, { initialLocation: stale });
      const start = await location();
      assert.equal(start.value, first.value);
      assert.ok(start.progress < 0.2);
    });
  });
}

describe("keys and wheel", () => {
  it("turns pages with the arrow keys", async () => {
    await openBook("moby-dick.epub");
    const start = await location();
    const seen = (await counts()).locations;
    await driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
    const forward = await nextLocation(seen, "a page turned by key");
    assert.notEqual(forward.value, start.value);
    assert.ok((await counts()).interactions > 0);
    const turned = (await counts()).locations;
    await driver.actions().sendKeys(Key.ARROW_LEFT).perform();
    assert.equal((await nextLocation(turned, "a page turned back by key")).value, start.value);
  });

  it("steps a large wheel turn of the scrolled layout by 0.55 of the height", async () => {
    await openBook("moby-dick.epub", { preferences: preferences({ layout: "scrolled" }) });
    const seen = (await counts()).locations;
    await probe(driver, "call", "goToProgress", 0.3);
    await nextLocation(seen, "the middle of a chapter");
    const before = await probe(driver, "renderer");
    await driver.actions().scroll(0, 0, 0, 2000, await driver.findElement({ css: "#surface" })).perform();
    await waitFor(async () => (await probe(driver, "renderer")).start !== before.start, "a wheel step");
    await readerIsReady("a wheel step");
    const after = await probe(driver, "renderer");
    // The surface is 700 pixels high: one step of 385, the rest dropped.
    assert.ok(Math.abs(after.start - before.start - 385) <= 1, `scrolled by ${after.start - before.start}`);
  });
});

describe("text selection", () => {
  it("reports the selected text, its CFI and its rectangle in the page's own viewport", async () => {
    await openBook("scripted-book.epub");
    assert.ok(await probe(driver, "selectInBook", "#clickable"));
    const [selection] = await waitFor(async () => {
      const { selections } = await counts();
      return selections.length ? selections : null;
    }, "a reported selection");
    assert.equal(selection.text, "Toque neste parágrafo.");
    assert.equal(selection.sectionIndex, 0);
    assert.match(selection.cfi, /^epubcfi\(/);
    const surface = await probe(driver, "surfaceRect");
    const { rect } = selection;
    assert.ok(rect.width > 0 && rect.height > 0);
    assert.equal(rect.right, rect.left + rect.width);
    assert.ok(rect.left >= surface.left && rect.right <= surface.right, JSON.stringify({ rect, surface }));
    assert.ok(rect.top >= surface.top && rect.bottom <= surface.bottom, JSON.stringify({ rect, surface }));
  });

  it("reports nothing for a selection of white space only", async () => {
    await openBook("scripted-book.epub");
    assert.ok(await probe(driver, "selectWhiteSpaceInBook"));
    // selections are reported in the order made: one of text after it shows whether the blank one was
    assert.ok(await probe(driver, "selectInBook", "#clickable"));
    const selections = await waitFor(async () => {
      const { selections: reported } = await counts();
      return reported.length ? reported : null;
    }, "the reported selection after the blank one");
    assert.deepEqual(selections.map((selection) => selection.text), ["Toque neste parágrafo."]);
  });
});

describe("jumps to stored positions", () => {
  it("go to a highlight's or a bookmark's CFI, and refuse one the book no longer has", async () => {
    await openBook("childrens-literature.epub");
    const here = await probe(driver, "lastLocation");
    const locator = (value) => ({ version: 1, type: "epub-cfi", value, progress: 0.5 });
    assert.deepEqual(await probe(driver, "call", "goToAnnotation", here.value), { ok: true });
    assert.deepEqual(await probe(driver, "call", "goToLocation", locator(here.value)), { ok: true });
    for (const stale of ["epubcfi(/6/9998!/4/2,/1:0,/1:5)", "epubcfi(/6/9998[nothing]!/4/2/1:0)"]) {
      assert.deepEqual(await probe(driver, "call", "goToAnnotation", stale), {
        ok: false,
        name: "Error",
        message: "A posição desta marcação não é válida.",
      });
      assert.deepEqual(await probe(driver, "call", "goToLocation", locator(stale)), {
        ok: false,
        name: "Error",
        message: "A posição salva não é válida.",
      });
    }
  });
});

describe("parts of a book it lacks or cannot load", () => {
  const LINK_FAILURE = "Esta ligação leva a uma parte do livro que não pode ser aberta.";
  const flatToc = (toc) => toc.flatMap(function flat(item) {
    return [item, ...item.children.flatMap(flat)];
  });
  /** Waits until the reader has told `count` failures and takes input again; gives the last one. */
  async function nthFailure(count, what) {
    await waitFor(async () => (await counts()).failures.length >= count, what);
    await readerIsReady(what);
    const { failures } = await counts();
    assert.equal(failures.length, count, `${what}: ${JSON.stringify(failures)}`);
    return failures.at(-1);
  }

  it("a link to a file the zip lacks, or to one in no manifest, leaves the reader where it was and says so", async () => {
    await openBook("broken-links.epub");
    const here = await location();
    const seen = (await counts()).locations;
    for (const [count, id] of [
      [1, "to-notes"],
      [2, "to-nowhere"],
    ]) {
      assert.ok(await probe(driver, "clickInBook", id));
      assert.equal(await nthFailure(count, `the link ${id}`), LINK_FAILURE);
      assert.equal((await counts()).locations, seen, `a position was reported after ${id}`);
      assert.deepEqual(await location(), here);
    }
    // the renderer still takes the next turn
    assert.deepEqual(await probe(driver, "call", "goForward"), { ok: true });
    const turned = await nextLocation(seen, "a turn after the links");
    assert.ok(turned.progress > here.progress && turned.progress < 0.6, `progress ${turned.progress}`);
  });

  it("a search finds nothing in the file the zip lacks, not even the words of a parser's error", async () => {
    await openBook("broken-links.epub");
    for (const word of ["column", "error", "Document is empty"]) {
      assert.equal((await probe(driver, "search", word)).summary.resultCount, 0, word);
    }
    assert.ok((await probe(driver, "search", "faroleiro")).summary.resultCount > 0);
  });

  it("a contents entry, a bookmark or a highlight in the file the zip lacks is refused; a saved position there opens on the page that says the file is missing", async () => {
    const opened = await openBook("broken-links.epub");
    const first = await location();
    const seen = (await counts()).locations;
    const notes = flatToc(opened.toc).find((item) => item.label === "Notas");
    assert.deepEqual(await probe(driver, "call", "goToTocItem", notes.id), {
      ok: false,
      name: "Error",
      message: "Este item do sumário não possui um destino válido.",
    });
    assert.deepEqual(await probe(driver, "call", "goToLocation", { version: 1, type: "epub-cfi", value: MISSING_NOTES_CFI, progress: 0.9 }), {
      ok: false,
      name: "Error",
      message: "A posição salva não é válida.",
    });
    assert.deepEqual(await probe(driver, "call", "goToAnnotation", MISSING_NOTES_CFI), {
      ok: false,
      name: "Error",
      message: "A posição desta marcação não é válida.",
    });
    await readerIsReady("after the refused jumps");
    assert.equal((await counts()).locations, seen);
    assert.deepEqual(await location(), first);

    await openBook("broken-links.epub", { initialLocation: { version: 1, type: "epub-cfi", value: MISSING_NOTES_CFI, progress: 0.9 } });
    const notesSection = Number(/^epubcfi\(\/6\/(\d+)!/.exec(MISSING_NOTES_CFI)[1]) / 2 - 1;
    assert.deepEqual((await probe(driver, "sections")).map((section) => section.index), [notesSection]);
    assert.match((await probe(driver, "sections"))[0].text, /seu arquivo não está no livro/);
    assert.deepEqual((await counts()).failures, []);
  });

  it("100 % goes to the end of the last chapter read in order; a turn past it passes over the non-linear item and shows the page of the file the zip lacks", async () => {
    await openBook("broken-links.epub");
    const seen = (await counts()).locations;
    assert.deepEqual(await probe(driver, "call", "goToProgress", 1), { ok: true });
    const end = await nextLocation(seen, "the end of the book");
    assert.equal(end.progress, 1);
    assert.match((await probe(driver, "sections")).at(-1).text, /A barca voltou ao cais/);
    const atEnd = (await counts()).locations;
    assert.deepEqual(await probe(driver, "call", "goForward"), { ok: true });
    await nextLocation(atEnd, "a turn past the last chapter");
    assert.match((await probe(driver, "sections")).at(-1).text, /seu arquivo não está no livro/);
    assert.deepEqual((await counts()).failures, []);
  });

  it("a link into a non-linear item records the place left, keeps its progress, and the back button returns there", async () => {
    await openBook("broken-links.epub");
    const here = await location();
    const seen = (await counts()).locations;
    assert.ok(await probe(driver, "clickInBook", "to-aside"));
    const aside = await nextLocation(seen, "the non-linear item");
    assert.notEqual(aside.value, here.value);
    // the view counts the item by its place in the spine, after the last chapter: the book's end
    assert.equal(aside.progress, here.progress);
    assert.match((await probe(driver, "sections")).at(-1).text, /Aparte do piloto/);
    assert.equal((await counts()).history.at(-1), true);
    const shown = (await counts()).locations;
    assert.deepEqual(await probe(driver, "call", "goBackToPreviousLocation"), { ok: true });
    const back = await nextLocation(shown, "the way back");
    assert.equal(back.value, here.value);
  });

  it("a section that cannot be inflated: its contents entry is refused; a turn into it shows the page that says so, and a turn back returns", async () => {
    const opened = await openBook("unreadable-section.epub");
    const lost = flatToc(opened.toc).find((item) => item.label === "Capítulo perdido");
    const dock = flatToc(opened.toc).find((item) => item.label === "Capítulo do cais");
    let seen = (await counts()).locations;
    const here = await location();
    assert.deepEqual(await probe(driver, "call", "goToTocItem", lost.id), {
      ok: false,
      name: "Error",
      message: "Este item do sumário não possui um destino válido.",
    });
    await readerIsReady("after the refused entry");
    assert.equal((await counts()).locations, seen);
    assert.deepEqual(await location(), here);

    assert.deepEqual(await probe(driver, "call", "goToTocItem", dock.id), { ok: true });
    await nextLocation(seen, "the chapter before the unreadable one");
    let shown = [];
    for (let turn = 0; turn < 40 && !shown.includes(2); turn += 1) {
      seen = (await counts()).locations;
      assert.deepEqual(await probe(driver, "call", "goForward"), { ok: true });
      await readerIsReady(`turn ${turn}`);
      shown = (await probe(driver, "sections")).map((section) => section.index);
    }
    assert.deepEqual(shown, [2], "the turns never reached the unreadable section");
    assert.match((await probe(driver, "sections"))[0].text, /seu arquivo está danificado/);
    seen = (await counts()).locations;
    assert.deepEqual(await probe(driver, "call", "goBackward"), { ok: true });
    await nextLocation(seen, "a turn back");
    assert.match((await probe(driver, "sections"))[0].text, /O cais esperava/);
    assert.deepEqual((await counts()).failures, []);
  });
});

describe("spine items shown through their fallback", () => {
  const shownSections = async () => (await probe(driver, "sections")).map(({ index, text }) => ({ index, text }));
  /** Waits for the move `act` starts (it must succeed) and gives the sections then on screen. */
  async function moveTo(act, what) {
    const seen = (await counts()).locations;
    assert.deepEqual(await act(), { ok: true }, what);
    await nextLocation(seen, what);
    return shownSections();
  }

  it("a contents entry, a link or a search result naming one goes to the page shown in its place", async () => {
    const opened = await openBook("foreign-spine.epub");
    const entryOf = new Map(opened.toc.map((item) => [item.label, item.id]));
    for (const [n, { label, link, word }] of FOREIGN_ITEMS.entries()) {
      const pageOf = (sections) => sections.length === 1 && sections[0].index === n + 1 && sections[0].text.includes(word);
      const entry = await moveTo(() => probe(driver, "call", "goToTocItem", entryOf.get(label)), `the entry ${label}`);
      assert.ok(pageOf(entry), `${label}: ${JSON.stringify(entry)}`);
      // the contents name the entry of the page on screen
      assert.equal((await counts()).lastTocItem, entryOf.get(label));

      await moveTo(() => probe(driver, "call", "goToTocItem", entryOf.get("Capítulo")), "the chapter with the links");
      const linked = await moveTo(async () => ((await probe(driver, "clickInBook", link)) ? { ok: true } : { ok: false }), `the link ${link}`);
      assert.ok(pageOf(linked), `${link}: ${JSON.stringify(linked)}`);

      const { results } = await probe(driver, "search", word);
      assert.deepEqual(results.map((result) => result.sectionLabel), [label]);
      await moveTo(() => probe(driver, "call", "goToTocItem", entryOf.get("Capítulo")), "back to the chapter");
      const found = await moveTo(() => probe(driver, "call", "goToSearchResult", results[0].id), `the match of ${word}`);
      assert.ok(pageOf(found), `${word}: ${JSON.stringify(found)}`);
    }
    assert.deepEqual((await counts()).failures, []);
  });
});

describe("a failed opening", () => {
  it("rejects with the reader's sentence, leaves no book element and the next opening works", async () => {
    await openBook("wasteland.epub");
    await assert.rejects(
      probe(driver, "open", "/books/not-a-book.epub", "not-a-book.epub"),
      /Não foi possível abrir este EPUB: o arquivo não é um EPUB, que é um arquivo zip\./,
    );
    assert.deepEqual(await probe(driver, "surfaceChildren"), []);
    const opened = await openBook("wasteland.epub");
    assert.equal(opened.title, "The Waste Land");
    assert.deepEqual(await probe(driver, "surfaceChildren"), ["foliate-view"]);
  });
});

describe("search", () => {
  /** Searches the open book: the session lists what the view's own search of every whole section finds. */
  async function searchAsTheView(query) {
    const { summary, listed, scoped, whole } = await probe(driver, "compareSearch", query);
    // past the matches a search lists, the scope hands the view no more of a section
    assert.ok(scoped.length >= Math.min(whole.length, 501), `${scoped.length} of the view's ${whole.length} matches of "${query}"`);
    assert.deepEqual(scoped, whole.slice(0, scoped.length), `the view's matches of "${query}" with the reader's scope`);
    assert.deepEqual(summary, { resultCount: Math.min(whole.length, 500), truncated: whole.length > 500 });
    const text = (...pieces) => pieces.join("").replace(/\s+/g, " ").trim();
    assert.deepEqual(
      listed.map(({ sectionLabel, excerpt }) => [sectionLabel, text(excerpt.match), text(excerpt.before, excerpt.match, excerpt.after)]),
      whole.slice(0, 500).map(({ label, excerpt }) => [label.trim() || "Seção do livro", text(excerpt.match), text(excerpt.pre, excerpt.match, excerpt.post)]),
      `the session's results of "${query}"`,
    );
    return whole;
  }

  for (const name of fixtureNames) {
    it(`finds in ${name} what the view finds, in the same order and places`, async () => {
      await openBook(name);
      for (const query of [SEARCH_WORD, "the", "Wolframita"]) await searchAsTheView(query);
    });
  }

  it("finds what the view finds in sections of many languages and markups", async () => {
    await openBook("search-cases.epub");
    const counts = {};
    for (const query of SEARCH_CASE_QUERIES) counts[query] = (await searchAsTheView(query)).length;
    assert.equal(counts.Wolframita, 0);
    assert.ok(counts.mariana > 500 && counts.mariana <= CROWDED_NAME_COUNT, `mariana: ${counts.mariana}`);
    assert.deepEqual(
      Object.keys(counts).filter((query) => counts[query] === 0),
      ["Wolframita"],
      JSON.stringify(counts),
    );
  });
});

describe("books in other scripts, writing modes and markups", () => {
  const shownWords = () => probe(driver, "shownWords");
  /** Applies the preferences and waits until the reader is at rest with `word` on screen. */
  async function restyleKeeping(changes, word) {
    await probe(driver, "applyPreferences", preferences(changes));
    await readerIsReady(`the change to ${JSON.stringify(changes)}`);
    await waitFor(async () => (await shownWords()).includes(word), `"${word}", which began the page, on screen after ${JSON.stringify(changes)}`);
  }
  async function move(operation, ...args) {
    const seen = (await counts()).locations;
    assert.deepEqual(await probe(driver, "call", operation, ...args), { ok: true });
    return nextLocation(seen, operation);
  }

  it("a new text size, font or layout after a jump to a percentage keeps the words that began the page and the reading position", async () => {
    await openBook("long-novel.epub");
    const here = await move("goToProgress", 0.5);
    const [first] = await shownWords();
    assert.match(first, /^c\d+p\d+w\d+/);
    for (const changes of [{ fontScale: 110 }, { fontScale: 120 }, { fontScale: 120, fontFamily: "clean" }, { layout: "scrolled" }, {}]) {
      await restyleKeeping(changes, first);
      assert.equal((await location()).value, here.value, `the position after ${JSON.stringify(changes)}`);
    }
  });

  it("a turn back into the chapter before shows its last page, and a new text size keeps it", async () => {
    const opened = await openBook("long-novel.epub");
    await move("goToTocItem", opened.toc[3].id);
    const last = await move("goBackward");
    const words = await shownWords();
    assert.match(words.at(-1), /molhe\.$/, "the chapter's last words");
    await restyleKeeping({ fontScale: 130 }, words[0]);
    assert.equal((await location()).value, last.value);
  });

  it("a jump to a percentage of a vertical book laid out in parts lands within half a point of it", async () => {
    await openBook("vertical-novel.epub");
    for (const fraction of [0.25, 0.5, 0.75]) {
      const there = await move("goToProgress", fraction);
      assert.ok(Math.abs(there.progress - fraction) < 0.005, `asked ${fraction}, landed at ${there.progress}`);
    }
  });

  it("turns a book in a right-to-left language that states no progression right to left, and so a vertical Japanese one", async () => {
    for (const name of ["persian.epub", "vertical-novel.epub"]) {
      const opened = await openBook(name);
      assert.equal(opened.progression, "rtl", name);
      const start = await location();
      // the page on the left is the next one
      const next = await move("goBackward");
      assert.ok(next.progress > start.progress, `${name}: from ${start.progress} to ${next.progress}`);
      assert.equal((await move("goForward")).value, start.value, name);
    }
  });

  it("code keeps a monospace family at the reading size under every reading font; the book's language tag \"C\" is no language, silently", async () => {
    const opened = await openBook("code.epub");
    assert.equal(opened.progression, "ltr");
    for (const fontFamily of ["literary", "classic", "modern", "clean", "accessible"]) {
      for (const fontScale of [100, 140]) {
        await probe(driver, "applyPreferences", preferences({ fontFamily, fontScale }));
        await readerIsReady(`${fontFamily} at ${fontScale} %`);
        const text = await probe(driver, "styleInBook", "p");
        for (const id of CODE_ELEMENTS) {
          const code = await probe(driver, "styleInBook", `#${id}`);
          assert.match(code.fontFamily, /monospace$/, `${id} in ${fontFamily}`);
          assert.notEqual(code.fontFamily, text.fontFamily, `${id} in ${fontFamily}`);
          assert.equal(code.fontSize, code.parentFontSize, `${id} in ${fontFamily} at ${fontScale} %`);
        }
      }
    }
    const { logged } = await counts();
    assert.deepEqual(logged.filter((message) => /language tag|RangeError/i.test(message)), []);
  });
});

describe("covers", () => {
  it("keeps a cover of 10 MiB and none larger", async () => {
    const fits = await openBook(`cover-${MAX_COVER_BYTES}.epub`);
    assert.deepEqual(fits.cover, { mediaType: "image/png", size: MAX_COVER_BYTES });
    const tooLarge = await openBook(`cover-${MAX_COVER_BYTES + 1}.epub`);
    assert.equal(tooLarge.cover, null);
    assert.equal(tooLarge.title, `Capa de ${MAX_COVER_BYTES + 1} bytes`);
  });
});

describe("loading of the rendering library", () => {
  it("fetches only the EPUB modules, and the search module only for a search", () => {
    const scripts = server.requests.filter((path) => path.startsWith("/assets/")).map((path) => path.split("/").pop());
    for (const other of ["mobi", "fb2", "comic-book", "fflate", "pdf", "tts"]) {
      assert.ok(!scripts.some((file) => file.startsWith(`${other}-`)), `${other} was fetched`);
    }
    for (const needed of ["view-", "paginator-", "fixed-layout-", "epub-", "zip-", "search-", "overlayer-"]) {
      assert.ok(scripts.some((file) => file.startsWith(needed)), `${needed} was not fetched`);
    }
  });
});

describe("page themes", () => {
  for (const [pageTheme, colors] of Object.entries(THEMES)) {
    it(`shows the text in the ${pageTheme} theme's colours and the chosen font`, async () => {
      await openBook("moby-dick.epub", { preferences: preferences({ pageTheme, fontFamily: "clean", fontScale: 120 }) });
      const seen = (await counts()).locations;
      await probe(driver, "call", "goToProgress", 0.1);
      await nextLocation(seen, "a page of text");
      await readerIsReady("the colour transitions");
      const [section] = await probe(driver, "sections");
      assert.equal(section.background, colors.background);
      assert.equal(section.color, colors.color);
      assert.equal(section.fontFamily, "Arial, Helvetica, sans-serif");
      const shots = process.env.READER_SCREENSHOT_DIR;
      if (shots) {
        await mkdir(shots, { recursive: true });
        await writeFile(join(shots, `page-theme-${pageTheme}.png`), await driver.takeScreenshot(), "base64");
      }
    });
  }
});

describe("a book with scripts and forms", () => {
  const scriptMarks = async () => ({
    page: await probe(driver, "pageMarks"),
    messages: await probe(driver, "bookMessages"),
    sections: (await probe(driver, "sections")).map((section) => section.marks),
  });

  it("runs none of its scripts even on a page without the policy: its documents are cleaned first", async () => {
    await driver.get(`${bareServer.origin}/`);
    const opened = await openBook("scripted-book.epub");
    assert.equal(opened.title, "Livro com scripts");
    assert.deepEqual(await scriptMarks(), { page: {}, messages: [], sections: [{}] });
    await driver.get(`${server.origin}/`);
  });

  it("never runs a script, follows a refresh or submits a form", async () => {
    const opened = await openBook("scripted-book.epub");
    assert.equal(opened.title, "Livro com scripts");
    let marks = await scriptMarks();
    assert.deepEqual(marks, { page: {}, messages: [], sections: [{}] });
    const [chapter] = await probe(driver, "sections");
    assert.equal(chapter.scheme, "blob");
    assert.match(chapter.text, /O farol acendeu/);

    assert.ok(await probe(driver, "clickInBook", "clickable"));
    const seen = (await counts()).locations;
    assert.deepEqual(await probe(driver, "call", "goToTocItem", "toc-1"), { ok: true });
    await nextLocation(seen, "the chapter with forms");
    assert.ok(await probe(driver, "clickInBook", "book-submit"));
    assert.ok(await probe(driver, "clickInBook", "data-submit"));
    // what the clicks set going has been taken up once the reader and the book's frames are idle
    await readerIsReady("the submissions");
    await roundTrip(driver, { host: false });
    marks = await scriptMarks();
    assert.deepEqual(marks, { page: {}, messages: [], sections: [{}] });
    const [forms] = await probe(driver, "sections");
    assert.equal(forms.scheme, "blob");
    assert.match(forms.text, /nunca deve ser enviado/);
  });
});
