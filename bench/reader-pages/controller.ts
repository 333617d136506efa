// Opens a book through the reader controller and times the first rendered page from the open call.
import { ReaderController } from "../../web/reader/readerController";
import type { ReaderSession } from "../../web/reader/readerTypes";
import { timeGoTo } from "./timeGoTo";
import { timeSearch } from "./timeSearch";

const controller = new ReaderController();
const surface = document.getElementById("surface") as HTMLElement;
let session: ReaderSession | null = null;

Object.assign(window, {
  /** From a `goTo` of `target` in the open book to the frame that shows where it leads. */
  benchGoTo: (target: string) => timeGoTo(surface, target),
  /** The session's search of the open book, as the search menu runs it. */
  benchSearch: (query: string) =>
    timeSearch(async (found) => {
      if (!session) throw new Error("no book is open");
      await session.search(query, { onResult: () => found(1) });
    }),
  async benchOpen(url: string): Promise<number> {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    return new Promise<number>((resolve, reject) => {
      const started = performance.now();
      controller
        .open({ name: url.split("/").pop() ?? "book.epub", bytes }, surface, {
          onLocationChange: () => resolve(performance.now() - started),
        })
        .then((opened) => (session = opened), reject);
    });
  },
});
