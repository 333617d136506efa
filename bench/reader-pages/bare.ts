// The same measure with foliate-js alone: a view element that only opens the book.
const surface = document.getElementById("surface") as HTMLElement;

Object.assign(window, {
  async benchOpen(url: string): Promise<number> {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    const started = performance.now();
    await import("foliate-js/view.js");
    const view = document.createElement("foliate-view") as HTMLElement & {
      open(file: File): Promise<void>;
      renderer: { next(): Promise<void> };
    };
    surface.replaceChildren(view);
    const firstPage = new Promise<number>((resolve) =>
      view.addEventListener("relocate", () => resolve(performance.now() - started), { once: true }),
    );
    await view.open(new File([bytes], url.split("/").pop() ?? "book.epub", { type: "application/epub+zip" }));
    void view.renderer.next();
    return firstPage;
  },
});
