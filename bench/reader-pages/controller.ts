// Opens a book through the reader controller and times the first rendered page from the open call.
import { ReaderController } from "../../web/reader/readerController";
import { timeGoTo } from "./timeGoTo";

const controller = new ReaderController();
const surface = document.getElementById("surface") as HTMLElement;

Object.assign(window, {
  /** From a `goTo` of `target` in the open book to the frame that shows where it leads. */
  benchGoTo: (target: string) => timeGoTo(surface, target),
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
