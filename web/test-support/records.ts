// Small valid records for tests: each the sample of its description with fresh ids; pass
// overrides for the field a case is about.
import { ANNOTATION_RECORD, BOOK_RECORD, BOOKMARK_RECORD, sampleOf } from "../shared/storedRecords";
import type { Annotation, Bookmark, StoredBook } from "../shared/types";

let counter = 0;
function nextId(): string {
  counter += 1;
  return `00000000-0000-4000-8000-${counter.toString(16).padStart(12, "0")}`;
}

/** A book of its own id, whose stored path and hash follow from that id. */
export function sampleBook(overrides: Partial<StoredBook> = {}): StoredBook {
  const id = overrides.id ?? nextId();
  return {
    ...sampleOf(BOOK_RECORD),
    id,
    storedPath: `library/${id}.epub`,
    fileHash: id.replaceAll("-", "").padEnd(64, "a"),
    ...overrides,
  };
}

export function sampleAnnotation(bookId: string, overrides: Partial<Annotation> = {}): Annotation {
  return { ...sampleOf(ANNOTATION_RECORD), id: nextId(), bookId, ...overrides };
}

export function sampleBookmark(bookId: string, overrides: Partial<Bookmark> = {}): Bookmark {
  return { ...sampleOf(BOOKMARK_RECORD), id: nextId(), bookId, ...overrides };
}
