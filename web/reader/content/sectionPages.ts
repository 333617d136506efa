// What stands where a section cannot be shown. The renderer shows nothing at all, not even the
// next section, when a section's load fails or gives no document (its file is missing, empty or
// damaged, or a library fails on it), so every load of a section gives a page: the section, or the
// reader's page that says why it is not there. A jump is the exception: one into a section that
// fails to load fails, so that the reader stays where it was (`SectionLoadGuard.duringJump`).
import { refusalMarkup } from "./bookContent";
import { BookContentRefusal } from "./bookTextScan";

interface LoadableSection {
  load?: () => unknown;
  unload?: () => unknown;
}

/** The message shown for a section whose load failed with `error`, or (null) gave nothing. */
function refusalMessage(error: unknown): string {
  if (error instanceof BookContentRefusal) return error.sectionMessage;
  return new BookContentRefusal(error === null ? "empty" : "corrupt").sectionMessage;
}

export interface SectionLoadGuard {
  /** Runs a jump during which a section whose load fails fails the jump instead of showing why. */
  duringJump<T>(jump: () => Promise<T>): Promise<T>;
  /** Revokes the pages still given out, when the book closes: a renderer need not unload what it shows. */
  release(): void;
}

/** Wraps the `load` and `unload` of each section so that a load always gives a page's address. */
export function guardSectionLoads(sections: readonly LoadableSection[]): SectionLoadGuard {
  let jumps = 0;
  const releases: (() => void)[] = [];
  for (const section of sections) {
    const { load, unload } = section;
    if (typeof load !== "function") continue;
    let refusalUrl: string | null = null;
    section.load = async () => {
      let failure: unknown = null;
      try {
        const url = await load.call(section);
        if (typeof url === "string" && url) return url;
      } catch (error) {
        if (jumps > 0) throw error;
        failure = error;
        if (!(error instanceof BookContentRefusal)) console.warn("Não foi possível carregar uma seção do EPUB.", error);
      }
      if (jumps > 0) throw new Error("A seção não tem documento.");
      if (refusalUrl) URL.revokeObjectURL(refusalUrl);
      refusalUrl = URL.createObjectURL(new Blob([refusalMarkup(refusalMessage(failure))], { type: "application/xhtml+xml" }));
      return refusalUrl;
    };
    const revoke = () => {
      if (refusalUrl) URL.revokeObjectURL(refusalUrl);
      refusalUrl = null;
    };
    releases.push(revoke);
    section.unload = () => {
      revoke();
      return unload?.call(section);
    };
  }
  return {
    release() {
      for (const revoke of releases) revoke();
    },
    async duringJump(jump) {
      jumps += 1;
      try {
        return await jump();
      } finally {
        jumps -= 1;
      }
    },
  };
}
