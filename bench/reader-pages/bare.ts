// The same measure with foliate-js alone: a view element that only opens the book.
import { nextFrame, timeGoTo } from "./timeGoTo";
import { timeSearch } from "./timeSearch";

const surface = document.getElementById("surface") as HTMLElement;

interface SearchView {
  search(options: object): AsyncIterator<unknown>;
}
let openView: SearchView | null = null;

/** The reader's limit of results, so that both sides stop where the reader does. */
const MAX_RESULTS = 500;

/**
 * Opens the bytes in a new view; resolves with the milliseconds from `started` to its first
 * `relocate`, or with `onScreen` to the frame that shows that page: the second animation frame
 * after it, the click bench's end point in the program too.
 */
async function openFirstPage(bytes: Uint8Array, url: string, started: number, onScreen = false): Promise<number> {
  await import("foliate-js/view.js");
  const view = document.createElement("foliate-view") as HTMLElement & {
    open(file: File): Promise<void>;
    renderer: { next(): Promise<void> };
  };
  surface.replaceChildren(view);
  openView = view as unknown as SearchView;
  const firstPage = new Promise<number>((resolve) =>
    view.addEventListener(
      "relocate",
      () => {
        if (!onScreen) resolve(performance.now() - started);
        else void nextFrame().then(nextFrame).then(() => resolve(performance.now() - started));
      },
      { once: true },
    ),
  );
  await view.open(new File([bytes as Uint8Array<ArrayBuffer>], url.split("/").pop() ?? "book.epub", { type: "application/epub+zip" }));
  void view.renderer.next();
  return firstPage;
}

interface ClosableView extends HTMLElement {
  close(): void;
}

/** The book open in turn: closed and removed before the next one opens, as a reader would. */
let bookInTurn: ClosableView | null = null;

function closeBookInTurn(): void {
  bookInTurn?.close();
  bookInTurn?.remove();
  bookInTurn = null;
  openView = null;
}

Object.assign(window, {
  /** Closes the book open in turn, then opens the one at `url` to the frame that shows its first page. */
  async benchOpenInTurn(url: string): Promise<number> {
    closeBookInTurn();
    const started = performance.now();
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    const ms = await openFirstPage(bytes, url, started, true);
    bookInTurn = surface.querySelector("foliate-view") as ClosableView;
    return ms;
  },
  benchCloseInTurn: closeBookInTurn,
  benchGoTo: (target: string) => timeGoTo(surface, target),
  /** From the bytes already in the page to the first page. */
  async benchOpen(url: string): Promise<number> {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    return openFirstPage(bytes, url, performance.now());
  },
  /** From the request for the book's raw bytes to the frame that shows its first page. */
  async benchFetchAndOpen(url: string): Promise<number> {
    const started = performance.now();
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    return openFirstPage(bytes, url, started, true);
  },
  /** The view's own search of the open book, to its end or to the reader's limit of results. */
  benchSearch: (query: string) =>
    timeSearch(async (found) => {
      if (!openView) throw new Error("no book is open");
      const iterator = openView.search({ query, matchCase: false, matchDiacritics: false, matchWholeWords: false });
      let count = 0;
      for (let next = await iterator.next(); !next.done && next.value !== "done"; next = await iterator.next()) {
        const subitems = (next.value as { subitems?: unknown[] }).subitems;
        if (!subitems) continue;
        found(subitems.length);
        count += subitems.length;
        if (count > MAX_RESULTS) {
          await iterator.return?.();
          break;
        }
      }
    }),
  /** The raw bytes' transfer alone. */
  async benchFetch(url: string): Promise<number> {
    const started = performance.now();
    await (await fetch(url, { cache: "no-store" })).arrayBuffer();
    return performance.now() - started;
  },
});
