// A page that only runs the reader controller, so that the end-to-end test can call every
// session operation in the real web engine. It is built by the test; the shipped page never has it.
import { ReaderController } from "../../../web/reader/readerController";
import type { ReaderOpenOptions, ReaderSession, SearchResult } from "../../../web/reader/readerTypes";
import type { ReadingLocator } from "../../../web/shared/types";
import type { ReaderPreferences } from "../../../web/shared/preferences";
import { SearchScope, type SearchableSection } from "../../../web/reader/search/searchScope";
import { SearchPacer } from "../../../web/reader/search/searchPacer";

const controller = new ReaderController();
const surface = document.getElementById("surface") as HTMLElement;
let session: ReaderSession | null = null;
const events = {
  locations: [] as ReadingLocator[],
  tocItems: [] as (string | null)[],
  paginations: [] as unknown[],
  history: [] as boolean[],
  interactions: 0,
  selections: [] as unknown[],
  failures: [] as string[],
  /** What the page logged as a warning or an error. */
  logged: [] as string[],
};
for (const level of ["warn", "error"] as const) {
  const log = console[level].bind(console);
  console[level] = (...args: unknown[]) => {
    events.logged.push(args.map((arg) => (arg instanceof Error ? `${arg.name}: ${arg.message}` : String(arg))).join(" "));
    log(...args);
  };
}

// Section documents as the view loads them (its shadow roots are closed).
const loadedDocs: { index: number; doc: Document }[] = [];
new MutationObserver(() => {
  const view = surface.querySelector("foliate-view");
  if (!view || (view as HTMLElement).dataset.probed) return;
  (view as HTMLElement).dataset.probed = "1";
  view.addEventListener("load", (event) => loadedDocs.push((event as CustomEvent).detail));
}).observe(surface, { childList: true });

const describeDoc = ({ index, doc }: { index: number; doc: Document }) => {
  const frame = doc.defaultView?.frameElement ?? null;
  const body = doc.body;
  return {
    index,
    connected: frame?.isConnected ?? false,
    hasWindow: doc.defaultView !== null,
    sandbox: frame?.getAttribute("sandbox") ?? null,
    scheme: doc.URL.split(":")[0],
    text: body?.textContent?.replace(/\s+/g, " ").trim().slice(0, 200) ?? null,
    marks: { ...body?.dataset, ...doc.documentElement.dataset },
    fontFamily: body ? getComputedStyle(body).fontFamily : null,
    color: body ? getComputedStyle(body).color : null,
    background: body ? getComputedStyle(body).backgroundColor : null,
  };
};

// A script of the book in a frame of another origin could still post to the page.
const bookMessages: string[] = [];
window.addEventListener("message", (event) => {
  if (typeof event.data === "string" && event.data.startsWith("book-script:")) bookMessages.push(event.data);
});

const probe = {
  events,
  async open(url: string, name: string, options: Pick<ReaderOpenOptions, "initialLocation" | "preferences"> = {}) {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    events.locations.length = 0;
    events.tocItems.length = 0;
    events.paginations.length = 0;
    events.history.length = 0;
    events.selections.length = 0;
    events.failures.length = 0;
    events.logged.length = 0;
    loadedDocs.length = 0;
    const started = performance.now();
    session = await controller.open({ name, bytes }, surface, {
      ...options,
      onLocationChange: (locator) => events.locations.push(locator),
      onTocItemChange: (id) => events.tocItems.push(id),
      onPaginationChange: (pagination) => events.paginations.push(pagination),
      onNavigationHistoryChange: (canGoBack) => events.history.push(canGoBack),
      onReaderInteraction: () => (events.interactions += 1),
      onTextSelection: (selection) => events.selections.push(selection),
      onNavigationFailure: (message) => events.failures.push(message),
    });
    const openMs = performance.now() - started;
    const { title, author, progression } = session.metadata;
    const cover = await session.readCover();
    return {
      title,
      author: author ?? null,
      progression: progression ?? null,
      cover: cover ? { mediaType: cover.mediaType, size: cover.bytes.byteLength } : null,
      toc: session.toc,
      openMs,
    };
  },
  lastLocation: () => events.locations.at(-1) ?? null,
  lastLocationJson: () => JSON.stringify(events.locations.at(-1) ?? null),
  counts: () => ({
    locations: events.locations.length,
    paginations: events.paginations.length,
    lastPagination: events.paginations.at(-1) ?? null,
    lastTocItem: events.tocItems.at(-1) ?? null,
    history: events.history.slice(),
    interactions: events.interactions,
    selections: events.selections.slice(),
    failures: events.failures.slice(),
    logged: events.logged.slice(),
  }),
  async call(operation: keyof ReaderSession, ...args: unknown[]) {
    if (!session) throw new Error("no book");
    const run = session[operation] as (...values: unknown[]) => unknown;
    try {
      await run(...args);
      return { ok: true };
    } catch (error) {
      return { ok: false, message: (error as Error).message, name: (error as Error).name };
    }
  },
  async search(query: string) {
    if (!session) throw new Error("no book");
    const results: SearchResult[] = [];
    const summary = await session.search(query, { onResult: (result) => results.push(result) });
    return { summary, results: results.slice(0, 5) };
  },
  /**
   * The session's search of `query`, and the view's own search of it as the session runs it (with
   * the reader's scope) and as the library runs it alone (every section's whole document), each up
   * to the matches a search lists and one.
   */
  async compareSearch(query: string) {
    if (!session) throw new Error("no book");
    const listed: SearchResult[] = [];
    const summary = await session.search(query, { onResult: (result) => listed.push(result) });
    type Item = { label?: string; subitems?: { cfi: string; excerpt: { pre: string; match: string; post: string } }[] };
    const view = surface.querySelector("foliate-view") as HTMLElement & {
      book: { sections: SearchableSection[] };
      search(options: object): AsyncGenerator<Item | string>;
    };
    const viewSearch = async (scoped: boolean) => {
      const found: { label: string; cfi: string; excerpt: { pre: string; match: string; post: string } }[] = [];
      const options = { query, matchCase: false, matchDiacritics: false, matchWholeWords: false };
      const scope = new SearchScope(() => view.book.sections);
      const rules = { pacer: new SearchPacer(), stopped: () => false, wanted: () => 501 - found.length };
      for await (const item of view.search(scoped ? { ...options, scope: scope.partsFor(query, rules) } : options)) {
        if (typeof item === "string" || !item.subitems) continue;
        for (const { cfi, excerpt } of item.subitems) found.push({ label: item.label ?? "", cfi, excerpt });
        if (found.length > 500) break;
      }
      return found;
    };
    return { summary, listed, scoped: await viewSearch(true), whole: await viewSearch(false) };
  },
  applyPreferences(preferences: ReaderPreferences) {
    session?.applyPreferences(preferences);
  },
  close() {
    session?.close();
    session = null;
  },
  /** The section documents still on screen, looked at from outside the book. */
  sections: () => loadedDocs.filter(({ doc }) => doc.defaultView?.frameElement?.isConnected).map(describeDoc),
  /** Marks that a script of the book would leave on the page itself. */
  pageMarks: () => ({ ...document.documentElement.dataset, ...document.body.dataset }),
  bookMessages: () => bookMessages,
  /** Selects the text of the first element matching `selector` in a displayed section and lets go of the pointer. */
  selectInBook(selector: string) {
    const found = loadedDocs.find(({ doc }) => doc.defaultView && doc.querySelector(selector));
    if (!found) return false;
    const { doc } = found;
    doc.getSelection()?.selectAllChildren(doc.querySelector(selector) as Element);
    doc.dispatchEvent(new PointerEvent("pointerup", { bubbles: true }));
    return true;
  },
  /** Selects a run of white space between two elements of a displayed section and lets go. */
  selectWhiteSpaceInBook() {
    const doc = loadedDocs.find(({ doc }) => doc.defaultView)?.doc;
    const walker = doc?.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
    for (let node = walker?.nextNode(); doc && node; node = walker?.nextNode()) {
      if (!node.textContent || node.textContent.trim()) continue;
      const range = doc.createRange();
      range.selectNodeContents(node);
      doc.getSelection()?.removeAllRanges();
      doc.getSelection()?.addRange(range);
      doc.dispatchEvent(new PointerEvent("pointerup", { bubbles: true }));
      return true;
    }
    return false;
  },
  surfaceRect: () => surface.getBoundingClientRect().toJSON(),
  /** The words of the displayed sections that lie on screen, in reading order, and the computed style of `selector`. */
  shownWords() {
    const view = surface.querySelector("foliate-view") as HTMLElement | null;
    if (!view) return [];
    const area = view.getBoundingClientRect();
    const words: string[] = [];
    for (const { doc } of loadedDocs) {
      const frame = doc.defaultView?.frameElement;
      if (!frame?.isConnected || !doc.body) continue;
      const offset = frame.getBoundingClientRect();
      const inside = (rect: DOMRect) =>
        rect.width > 0 &&
        rect.height > 0 &&
        rect.left + offset.left >= area.left - 1 &&
        rect.right + offset.left <= area.right + 1 &&
        rect.top + offset.top >= area.top - 1 &&
        rect.bottom + offset.top <= area.bottom + 1;
      const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
      const range = doc.createRange();
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.textContent ?? "";
        range.selectNodeContents(node);
        if (!Array.from(range.getClientRects()).some(inside)) continue;
        for (const match of text.matchAll(/\S+/g)) {
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          if (Array.from(range.getClientRects()).some(inside)) words.push(match[0]);
        }
      }
    }
    return words;
  },
  /** The font family and size of the first element matching `selector` in a displayed section, and its parent's size. */
  styleInBook(selector: string) {
    const doc = loadedDocs.find(({ doc }) => doc.defaultView?.frameElement?.isConnected && doc.querySelector(selector))?.doc;
    const element = doc?.querySelector(selector);
    if (!doc || !element) return null;
    const style = getComputedStyle(element);
    const parent = element.parentElement ?? doc.body;
    return { fontFamily: style.fontFamily, fontSize: style.fontSize, parentFontSize: getComputedStyle(parent).fontSize };
  },
  /** Activates an element of a displayed section, as a press on it would. */
  clickInBook(id: string) {
    const doc = loadedDocs.find(({ doc }) => doc.defaultView && doc.getElementById(id))?.doc;
    (doc?.getElementById(id) as HTMLElement | null)?.click();
    return Boolean(doc);
  },
  renderer() {
    const view = surface.querySelector("foliate-view") as (HTMLElement & { renderer?: Record<string, unknown> }) | null;
    const renderer = view?.renderer;
    if (!renderer) return null;
    return {
      tag: (renderer as unknown as HTMLElement).tagName.toLowerCase(),
      flow: (renderer as unknown as HTMLElement).getAttribute("flow"),
      animated: (renderer as unknown as HTMLElement).hasAttribute("animated"),
      start: renderer.start,
      page: renderer.page,
    };
  },
  /** Counts the wheel events that reach the renderer element. */
  countRendererWheel() {
    const view = surface.querySelector("foliate-view") as (HTMLElement & { renderer?: HTMLElement }) | null;
    const counter = { count: 0 };
    view?.renderer?.addEventListener("wheel", () => (counter.count += 1), { capture: true });
    Object.assign(probe, { rendererWheelCount: () => counter.count });
    return Boolean(view?.renderer);
  },
  surfaceChildren: () => Array.from(surface.children, (child) => child.tagName.toLowerCase()),
};

Object.assign(window, { readerProbe: probe });
