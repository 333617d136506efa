// The same measure with foliate-js alone: a view element that only opens the book.
const surface = document.getElementById("surface") as HTMLElement;

/** Opens the bytes in a new view; resolves with the milliseconds from `started` to its first page. */
async function openFirstPage(bytes: Uint8Array, url: string, started: number): Promise<number> {
  await import("foliate-js/view.js");
  const view = document.createElement("foliate-view") as HTMLElement & {
    open(file: File): Promise<void>;
    renderer: { next(): Promise<void> };
  };
  surface.replaceChildren(view);
  const firstPage = new Promise<number>((resolve) =>
    view.addEventListener("relocate", () => resolve(performance.now() - started), { once: true }),
  );
  await view.open(new File([bytes as Uint8Array<ArrayBuffer>], url.split("/").pop() ?? "book.epub", { type: "application/epub+zip" }));
  void view.renderer.next();
  return firstPage;
}

Object.assign(window, {
  /** From the bytes already in the page to the first page. */
  async benchOpen(url: string): Promise<number> {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    return openFirstPage(bytes, url, performance.now());
  },
  /** From the request for the book's raw bytes to the first page. */
  async benchFetchAndOpen(url: string): Promise<number> {
    const started = performance.now();
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    return openFirstPage(bytes, url, started);
  },
});
