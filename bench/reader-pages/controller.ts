// Opens a book through the reader controller and times the first rendered page from the open call.
import { ReaderController } from "../../web/reader/readerController";

const controller = new ReaderController();
const surface = document.getElementById("surface") as HTMLElement;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

Object.assign(window, {
  /** From a `goTo` of `target` in the open book to the frame that shows where it leads. */
  async benchGoTo(target: string): Promise<number> {
    const view = surface.querySelector("foliate-view") as (HTMLElement & { goTo(target: string): Promise<unknown> }) | null;
    if (!view) throw new Error("no book is open");
    const started = performance.now();
    const shown = new Promise<number>((resolve) =>
      view.addEventListener("relocate", () => void nextFrame().then(nextFrame).then(() => resolve(performance.now() - started)), {
        once: true,
      }),
    );
    await view.goTo(target);
    return shown;
  },
  async benchOpen(url: string): Promise<number> {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    return new Promise<number>((resolve, reject) => {
      const started = performance.now();
      controller
        .open({ name: url.split("/").pop() ?? "book.epub", bytes }, surface, {
          onLocationChange: () => resolve(performance.now() - started),
        })
        .catch(reject);
    });
  },
});
