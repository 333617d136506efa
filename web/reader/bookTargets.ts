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
  book: { sections: TargetSection[]; duringJump?: <T>(jump: () => Promise<T>) => Promise<T> };
  resolveNavigation(target: string): { index: number } | undefined;
  goTo(target: string): Promise<unknown>;
}

/**
 * The sections whose file the book lacks or holds empty: no jump goes there. A page turn still
 * reaches one, where the reader's page says what is missing, so the reading order keeps its
 * place. A section whose page the reader writes itself (`writtenByReader`: one of a type it does
 * not show, which says so) is not lacking.
 */
export function lackingSections(sections: readonly TargetSection[], writtenByReader: (section: TargetSection) => boolean): ReadonlySet<number> {
  const lacking = new Set<number>();
  sections.forEach((section, index) => {
    if ((typeof section.size === "number" && section.size > 0) || writtenByReader(section)) return;
    lacking.add(index);
  });
  return lacking;
}

/** Whether the index names one of the book's sections. */
export const isBookSection = (view: TargetView, index: unknown): index is number =>
  typeof index === "number" && Number.isInteger(index) && index >= 0 && index < view.book.sections.length;

/** Whether the view can show this section: one of the book's, and not one it lacks. */
export const isShownSection = (view: TargetView, lacking: ReadonlySet<number>, index: unknown): index is number =>
  isBookSection(view, index) && !lacking.has(index);

/**
 * Moves to a target (a CFI, an address in the book). A target in no section, or in one the book
 * lacks or cannot load, leaves the reader where it was and fails with `message`: the view answers
 * such a target without moving and without an error. (A page turn into such a section shows the
 * page that says why; a jump would put the reading place there unasked.)
 */
export async function goToTarget(view: TargetView, target: string, message: string, lacking: ReadonlySet<number>): Promise<void> {
  if (!isShownSection(view, lacking, view.resolveNavigation(target)?.index)) throw new Error(message);
  const jump = () => view.goTo(target) as Promise<{ index?: unknown } | undefined>;
  // the view logs a jump that fails and settles on undefined
  const moved = await (view.book.duringJump ? view.book.duringJump(jump) : jump());
  if (!isShownSection(view, lacking, moved?.index)) throw new Error(message);
}
