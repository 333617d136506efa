// Pure helpers of the shell for the open book's highlights, bookmarks and contents.
import type { Annotation, Bookmark } from "../shared/types";
import type { ReaderAnnotation, TocItem } from "../reader";
import { toPercent } from "../shared/percent";

/** What the reader draws of a highlight; its passage, note and times stay with the shell. */
export const DRAWN_ANNOTATION_FIELDS = ["id", "cfi", "sectionIndex", "color"] as const satisfies ReadonlyArray<
  keyof ReaderAnnotation & keyof Annotation
>;

export function toReaderAnnotation(annotation: Annotation): ReaderAnnotation {
  return Object.fromEntries(DRAWN_ANNOTATION_FIELDS.map((field) => [field, annotation[field]])) as unknown as ReaderAnnotation;
}

/** Section order, then creation time. */
export function sortAnnotations(annotations: Iterable<Annotation>): Annotation[] {
  return [...annotations].sort(
    (a, b) => a.sectionIndex - b.sectionIndex || a.createdAt.localeCompare(b.createdAt),
  );
}

/** Book order, then creation time. */
export function sortBookmarks(bookmarks: Iterable<Bookmark>): Bookmark[] {
  return [...bookmarks].sort((a, b) => a.progress - b.progress || a.createdAt.localeCompare(b.createdAt));
}

/** The label of the first item with that id, depth first in document order. */
export function findTocLabel(items: TocItem[], id: string | null): string | null {
  if (id === null) return null;
  for (const item of items) {
    if (item.id === id) return item.label;
    const found = findTocLabel(item.children, id);
    if (found !== null) return found;
  }
  return null;
}

/** A new bookmark's title: the current contents entry, else the percentage ("Posição 13%"). */
export function bookmarkLabel(tocLabel: string | null, progress: number): string {
  if (tocLabel) return tocLabel;
  return `Posição ${toPercent(progress)}%`;
}
