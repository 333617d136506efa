// Which spine sections are fixed pages: the package's layout, overridden per spine item by its
// `rendition:layout-*` property.

/** The element that lays out a book whose spine items differ in layout (`mixedLayoutRenderer.ts`). */
export const MIXED_LAYOUT_TAG = "lumen-mixed-layout";

export interface LayoutBook {
  sections?: unknown;
  rendition?: { layout?: unknown; spread?: unknown } | null;
  resources?: {
    spine?: unknown;
    getItemByID?: (id: string) => unknown;
  };
}

/** The spine's itemref properties by section, when sections and spine line up. */
function spineProperties(book: LayoutBook, count: number): unknown[][] | null {
  const spine = book.resources?.spine;
  const getItemByID = book.resources?.getItemByID;
  if (!Array.isArray(spine) || typeof getItemByID !== "function") return null;
  // the library leaves out spine entries whose manifest item is missing
  const kept = spine.filter((entry) => {
    const idref = (entry as { idref?: unknown } | null)?.idref;
    return typeof idref === "string" && getItemByID.call(book.resources, idref);
  });
  if (kept.length !== count) return null;
  return kept.map((entry) => {
    const properties = (entry as { properties?: unknown }).properties;
    return Array.isArray(properties) ? properties : [];
  });
}

export const isFixedLayoutBook = (book: LayoutBook): boolean => book.rendition?.layout === "pre-paginated";

/** Whether the book asks that no two pages be shown side by side. */
export const spreadsNone = (book: LayoutBook): boolean => book.rendition?.spread === "none";

const LAYOUT_OVERRIDES = ["rendition:layout-pre-paginated", "rendition:layout-reflowable"];
const SPREAD_OVERRIDES = ["rendition:spread-none", "rendition:spread-landscape", "rendition:spread-both", "rendition:spread-auto", "rendition:spread-portrait"];

/** Per section, the first of `overrides` that its itemref states, in the order it states them. */
function statedOverrides(book: LayoutBook, overrides: readonly string[]): (string | undefined)[] {
  const count = Array.isArray(book.sections) ? book.sections.length : 0;
  const properties = spineProperties(book, count);
  return Array.from({ length: count }, (_, index) => {
    const own = properties?.[index] ?? [];
    return own.find((property): property is string => typeof property === "string" && overrides.includes(property));
  });
}

/** Whether each section, in spine order, is laid out as a fixed page; an itemref that names both layouts keeps the first. */
export function fixedSections(book: LayoutBook): boolean[] {
  const bookFixed = isFixedLayoutBook(book);
  return statedOverrides(book, LAYOUT_OVERRIDES).map((stated) => (stated ? stated === LAYOUT_OVERRIDES[0] : bookFixed));
}

/** Whether each section's itemref asks to be shown without a partner (`rendition:spread-none`, stated first). */
export const spreadNoneItems = (book: LayoutBook): boolean[] =>
  statedOverrides(book, SPREAD_OVERRIDES).map((stated) => stated === SPREAD_OVERRIDES[0]);

/** Sections `start` to `end` (excluded), all of one layout. */
export interface Run {
  fixed: boolean;
  start: number;
  end: number;
}

/** Runs of consecutive sections of one layout, in spine order. */
export function layoutRuns(fixed: readonly boolean[]): Run[] {
  const runs: Run[] = [];
  fixed.forEach((sectionFixed, index) => {
    const last = runs[runs.length - 1];
    if (last && last.fixed === sectionFixed) last.end = index + 1;
    else runs.push({ fixed: sectionFixed, start: index, end: index + 1 });
  });
  return runs;
}

/** Whether some section is laid out otherwise than the book as a whole. */
export const mixesLayouts = (book: LayoutBook, fixed: readonly boolean[] = fixedSections(book)): boolean =>
  fixed.some((sectionFixed) => sectionFixed !== isFixedLayoutBook(book));

interface SpreadSection {
  pageSpread?: unknown;
  size?: unknown;
}

/**
 * Spreads pair from the first page (1+2, 3+4, ...): a first page the book places nowhere is put
 * on the side where reading begins, from which the renderer pairs. One the book puts on a side
 * keeps it: on the right of a left-to-right book it stands alone, as a book's first page does.
 */
export function pairFromFirstPage(sections: readonly SpreadSection[], dir: unknown): void {
  const first = sections[0];
  if (!first || first.pageSpread) return;
  const second = sections[1]?.pageSpread;
  // a second page the book puts on one side has the first page facing it, or alone before it
  if (second === "left") first.pageSpread = "right";
  else if (second === "right") first.pageSpread = "left";
  else first.pageSpread = dir === "rtl" ? "right" : "left";
}

/**
 * Pages that have no spread to sit in (a fixed-layout book of one page, one fixed page between
 * chapters) are centred in the whole reading area; any other page without a partner keeps its
 * half of the spread.
 */
export function centreLonePage(sections: SpreadSection[]): void {
  if (sections.length === 1) sections[0].pageSpread = "center";
}

/**
 * Readies the book for the view before the view opens it: a fixed page whose itemref says
 * `rendition:spread-none` stands alone, as a centred page does; a book that mixes layouts is laid
 * out by the mixed renderer; a fixed-layout book of one page is centred; a fixed-layout book's
 * spreads pair from its first page, and each of its pages weighs the same in the book's position,
 * as in its page count, whatever its file's size.
 */
export function chooseRenderer(view: { rendererTag?: string }, book: LayoutBook & { sections: SpreadSection[]; dir?: unknown }): void {
  const fixed = fixedSections(book);
  spreadNoneItems(book).forEach((alone, index) => {
    const section = book.sections[index];
    if (alone && fixed[index] && section) section.pageSpread = "center";
  });
  if (mixesLayouts(book, fixed)) {
    view.rendererTag = MIXED_LAYOUT_TAG;
    return;
  }
  if (!isFixedLayoutBook(book)) return;
  centreLonePage(book.sections);
  pairFromFirstPage(book.sections, book.dir);
  for (const section of book.sections) section.size = 1;
}
