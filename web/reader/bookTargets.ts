// Where a jump of the reader may go: a section of the book that it can show. A book may name a
// section its zip lacks (a notes file left out of the archive, an empty entry); foliate-js would
// move its position into such a section while it kept the old page on screen, and the position,
// the progress and the book's status were then stored from that.

interface TargetSection {
  id?: unknown;
  size?: unknown;
  linear?: unknown;
}

interface TargetView {
  book: { sections: TargetSection[] };
  resolveNavigation(target: string): { index: number } | undefined;
  goTo(target: string): Promise<unknown>;
}

/**
 * The sections whose file the book lacks or holds empty: nothing of them can be shown. Page turns
 * pass over them, as over a non-linear section, so the rest of the book reads on. A section whose
 * page the reader writes itself (`writtenByReader`: one of a type it does not show, which says
 * so) is shown without its file.
 */
export function passOverLackingSections(sections: TargetSection[], writtenByReader: (section: TargetSection) => boolean): ReadonlySet<number> {
  const lacking = new Set<number>();
  sections.forEach((section, index) => {
    if ((typeof section.size === "number" && section.size > 0) || writtenByReader(section)) return;
    lacking.add(index);
    section.linear = "no";
  });
  return lacking;
}

/** Whether the view can show this section. */
export const isShownSection = (view: TargetView, lacking: ReadonlySet<number>, index: unknown): index is number =>
  typeof index === "number" && Number.isInteger(index) && index >= 0 && index < view.book.sections.length && !lacking.has(index);

/**
 * Moves to a target (a CFI, an address in the book). A target in no section, or in one the book
 * lacks or cannot load, leaves the reader where it was and fails with `message`: the view answers
 * such a target without moving and without an error.
 */
export async function goToTarget(view: TargetView, target: string, message: string, lacking: ReadonlySet<number>): Promise<void> {
  if (!isShownSection(view, lacking, view.resolveNavigation(target)?.index)) throw new Error(message);
  const moved = (await view.goTo(target)) as { index?: unknown } | undefined;
  if (!isShownSection(view, lacking, moved?.index)) throw new Error(message);
}
