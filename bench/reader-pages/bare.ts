// The same measure with foliate-js alone: a view element that only opens the book.
import { nextFrame, timeGoTo } from "./timeGoTo";

const surface = document.getElementById("surface") as HTMLElement;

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

Object.assign(window, {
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
  /** The raw bytes' transfer alone. */
  async benchFetch(url: string): Promise<number> {
    const started = performance.now();
    await (await fetch(url, { cache: "no-store" })).arrayBuffer();
    return performance.now() - started;
  },
});
