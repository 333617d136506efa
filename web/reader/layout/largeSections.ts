// A section that the engine takes seconds to lay out (a 2 MB file of endnotes): the reader shows
// that it is busy, in a state painted before the layout holds the page's one thread, and tells
// the host's web-process watch, which would otherwise take the silent page for a hung one.
import type { BookSection } from "foliate-js/epub.js";

/** How the host hears of a long layout: its bytes of markup before, and its end. */
export interface LayoutNotices {
  layoutStarts(bytes: number): Promise<void>;
  layoutEnds(): Promise<void>;
}

/** Where there is no host to tell (the engine tests, the benches). */
export const NO_LAYOUT_NOTICES: LayoutNotices = {
  layoutStarts: () => Promise.resolve(),
  layoutEnds: () => Promise.resolve(),
};

/**
 * A large section: of more markup than this, it is laid out for long enough to be shown as busy
 * and told to the host, and it is laid out in parts (`sectionParts.ts`).
 */
export const LARGE_SECTION_BYTES = 384 * 1024;
export const LARGE_SECTION_MESSAGE = "Abrindo uma parte longa do livro…";
/** The longest wait for the busy state's frame (a window that is not drawn gives none). */
const PAINT_WAIT_MS = 300;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const painted = () =>
  Promise.race([nextFrame().then(nextFrame), new Promise<void>((resolve) => setTimeout(resolve, PAINT_WAIT_MS))]);

const warn = (error: unknown) => console.warn("Não foi possível avisar o programa sobre uma seção longa.", error);

/**
 * Wraps the `load` of each large section, which the renderer awaits before it lays the section
 * out: first the busy state is shown (`showBusy(true)`) and painted and the host is told the
 * section's bytes, for the time it takes to read and clean them; then the section is read, and
 * before the renderer goes on the host is told the bytes of the document handed to the frame
 * (`handedBytes`, by the section's name), which is all that is laid out: a section refused while
 * it was cleaned is a short page, laid out at once, and asks for no more time. The next
 * `relocate` (the layout is done and the page placed) ends it and tells the host. Gives the
 * function that stops it.
 */
export function watchLargeSections(
  sections: readonly BookSection[],
  renderer: EventTarget,
  showBusy: (busy: boolean) => void,
  notices: LayoutNotices,
  handedBytes: (name: unknown) => number | undefined = () => undefined,
): () => void {
  let laying = false;
  let stopped = false;
  const end = () => {
    if (!laying) return;
    laying = false;
    showBusy(false);
    notices.layoutEnds().catch(warn);
  };
  const begin = async (bytes: number) => {
    laying = true;
    showBusy(true);
    await Promise.all([painted(), notices.layoutStarts(bytes).catch(warn)]);
  };
  for (const section of sections) {
    const { load, size } = section;
    if (typeof load !== "function" || typeof size !== "number" || size < LARGE_SECTION_BYTES) continue;
    // before the section is read too: reading and cleaning 2 MB of markup holds the thread as well
    section.load = async function (this: unknown, ...args: unknown[]) {
      if (!stopped) await begin(size);
      try {
        const loaded = await load.apply(this, args);
        const handed = handedBytes(section.id);
        if (laying && handed !== undefined) await notices.layoutStarts(handed).catch(warn);
        return loaded;
      } catch (error) {
        end();
        throw error;
      }
    };
  }
  renderer.addEventListener("relocate", end);
  return () => {
    stopped = true;
    renderer.removeEventListener("relocate", end);
    end();
  };
}
