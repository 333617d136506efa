// Small valid records for tests; pass overrides for the field a case is about.
import type { Annotation, Bookmark } from "../shared/types";
import type { NewBook } from "../persistence/LibraryRepository";

let counter = 0;
function nextId(): string {
  counter += 1;
  return `00000000-0000-4000-8000-${counter.toString(16).padStart(12, "0")}`;
}

export function sampleBook(overrides: Partial<NewBook> = {}): NewBook {
  const id = overrides.id ?? nextId();
  return {
    id,
    fileName: "livro.epub",
    storedPath: `library/${id}.epub`,
    fileHash: id.replaceAll("-", "").padEnd(64, "a"),
    fileSize: 1024,
    title: "livro",
    author: null,
    coverPath: null,
    isFavorite: false,
    addedAt: "2026-01-01T10:00:00.000Z",
    lastOpenedAt: null,
    ...overrides,
  };
}

export function sampleAnnotation(bookId: string, overrides: Partial<Annotation> = {}): Annotation {
  return {
    id: nextId(),
    bookId,
    cfi: "epubcfi(/6/4!/4/2,/1:0,/1:12)",
    sectionIndex: 1,
    selectedText: "Era uma vez",
    color: "yellow",
    note: null,
    createdAt: "2026-01-02T10:00:00.000Z",
    updatedAt: "2026-01-02T10:00:00.000Z",
    ...overrides,
  };
}

export function sampleBookmark(bookId: string, overrides: Partial<Bookmark> = {}): Bookmark {
  return {
    id: nextId(),
    bookId,
    cfi: "epubcfi(/6/8!/4/2/1:0)",
    progress: 0.25,
    label: "Capítulo 2",
    createdAt: "2026-01-03T10:00:00.000Z",
    updatedAt: "2026-01-03T10:00:00.000Z",
    ...overrides,
  };
}
