// Valid manifest parts for tests: each call gives fresh objects that a test may change.
import type { JsonObject } from "../backup/manifestFields";

export const BOOK_ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
export const OTHER_BOOK_ID = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
export const HASH = "a".repeat(64);
export const OTHER_HASH = "b".repeat(64);
export const CFI = "epubcfi(/6/4!/4/2/1:0)";
export const TIME = "2025-03-09T12:34:56.789Z";

export function bookRecord(id = BOOK_ID, hash = HASH): JsonObject {
  return {
    id,
    fileName: "Dom Casmurro.epub",
    storedPath: `library/${id}.epub`,
    fileHash: hash,
    fileSize: 1234,
    title: "Dom Casmurro",
    author: "Machado de Assis",
    coverPath: `library/covers/${id}.jpg`,
    isFavorite: true,
    addedAt: TIME,
    lastOpenedAt: null,
  };
}

export function positionRecord(bookId = BOOK_ID): JsonObject {
  return {
    bookId,
    locator: { version: 1, type: "epub-cfi", value: CFI, progress: 0.5 },
    progress: 0.5,
    updatedAt: TIME,
  };
}

export function annotationRecord(
  id = "9b2d4c1e-3f5a-4e6b-8c7d-1a2b3c4d5e6f",
  bookId = BOOK_ID,
  cfi = "epubcfi(/6/4!/4/2,/1:0,/1:12)",
): JsonObject {
  return {
    id,
    bookId,
    cfi,
    sectionIndex: 2,
    selectedText: "Uma noite destas",
    color: "yellow",
    note: null,
    createdAt: TIME,
    updatedAt: TIME,
  };
}

export function bookmarkRecord(id = "5d1c0a8e-2b3f-4a6c-9d7e-8f0a1b2c3d4e", bookId = BOOK_ID, cfi = CFI): JsonObject {
  return { id, bookId, cfi, progress: 0.25, label: "Capítulo I", createdAt: TIME, updatedAt: TIME };
}

export function settingRecord(key = "library.sort"): JsonObject {
  return { key, valueJson: '"recent"', updatedAt: TIME };
}

export interface ManifestShape extends JsonObject {
  data: {
    books: JsonObject[];
    readingPositions: JsonObject[];
    annotations: JsonObject[];
    bookmarks: JsonObject[];
    settings: JsonObject[];
  } & JsonObject;
}

export function manifestValue(): ManifestShape {
  return {
    format: "lumenpage-backup",
    version: 1,
    createdAt: TIME,
    preferences: { appTheme: "dark", layout: "scrolled", fontFamily: "modern", fontScale: 120, pageTheme: "sepia" },
    data: {
      books: [bookRecord()],
      readingPositions: [positionRecord()],
      annotations: [annotationRecord()],
      bookmarks: [bookmarkRecord()],
      settings: [settingRecord()],
    },
  };
}
