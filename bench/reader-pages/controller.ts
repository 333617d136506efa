// Opens a book through the reader controller and times the first rendered page from the open call.
import { ReaderController } from "../../web/reader/readerController";

const controller = new ReaderController();
const surface = document.getElementById("surface") as HTMLElement;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

Object.assign(window, {
  /** From a `goTo` of `target` in the open book to the frame that shows where it leads. */
  async benchGoTo(target: string): Promise<number> {
    const view = surface.querySelector("foliate-view") as (HTMLElement & {
      goTo(target: string): Promise<unknown>;
      resolveNavigation(target: string): { index: number };
      renderer: EventTarget;
    }) | null;
    if (!view) throw new Error("no book is open");
    const { index } = view.resolveNavigation(target);
    const renderer = view.renderer as EventTarget & { getContents(): { index?: number }[] };
    // the renderer takes no jump while a turn ends (100 ms): such a jump is made again
    for (let attempt = 0; attempt < 20; attempt += 1) {
      const started = performance.now();
      const shown = new Promise<number>((resolve) =>
        renderer.addEventListener("relocate", function relocated(event) {
          if ((event as CustomEvent<{ index?: number }>).detail?.index !== index) return;
          renderer.removeEventListener("relocate", relocated);
          void nextFrame().then(nextFrame).then(() => resolve(performance.now() - started));
        }),
      );
      await view.goTo(target);
      if (renderer.getContents()[0]?.index === index) return shown;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    throw new Error(`the view never went to ${target}`);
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
