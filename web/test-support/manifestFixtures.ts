// Valid manifest parts for tests: each call gives fresh objects that a test may change. Each record
// is its description's sample (web/shared/storedRecords.json) with the ids a case names.
import type { JsonObject } from "../backup/manifestFields";
import {
  ANNOTATION_RECORD,
  BOOK_RECORD,
  BOOKMARK_RECORD,
  READING_POSITION_RECORD,
  SETTING_RECORD,
  sampleOf,
  type StoredRecord,
} from "../shared/storedRecords";
import { SAMPLE_PREFERENCES } from "../shared/preferences";

export const BOOK_ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
export const OTHER_BOOK_ID = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
export const HASH = "a".repeat(64);
export const OTHER_HASH = "b".repeat(64);
export const CFI = "epubcfi(/6/4!/4/2/1:0)";
export const TIME = "2025-03-09T12:34:56.789Z";

const sample = <R>(record: StoredRecord<R>): JsonObject => ({ ...(sampleOf(record) as JsonObject) });

/** A book with a cover and an author, so that every rule of a book record applies. */
export function bookRecord(id = BOOK_ID, hash = HASH): JsonObject {
  return {
    ...sample(BOOK_RECORD),
    id,
    storedPath: `library/${id}.epub`,
    fileHash: hash,
    author: "Machado de Assis",
    coverPath: `library/covers/${id}.jpg`,
  };
}

export function positionRecord(bookId = BOOK_ID): JsonObject {
  return {
    ...sample(READING_POSITION_RECORD),
    bookId,
    locator: { version: 1, type: "epub-cfi", value: CFI, progress: 0.5 },
    progress: 0.5,
  };
}

export function annotationRecord(
  id = "9b2d4c1e-3f5a-4e6b-8c7d-1a2b3c4d5e6f",
  bookId = BOOK_ID,
  cfi = "epubcfi(/6/4!/4/2,/1:0,/1:12)",
): JsonObject {
  return { ...sample(ANNOTATION_RECORD), id, bookId, cfi };
}

export function bookmarkRecord(id = "5d1c0a8e-2b3f-4a6c-9d7e-8f0a1b2c3d4e", bookId = BOOK_ID, cfi = CFI): JsonObject {
  return { ...sample(BOOKMARK_RECORD), id, bookId, cfi };
}

export function settingRecord(key = "library.sort"): JsonObject {
  return { ...sample(SETTING_RECORD), key };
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
    preferences: { ...SAMPLE_PREFERENCES },
    data: {
      books: [bookRecord()],
      readingPositions: [positionRecord()],
      annotations: [annotationRecord()],
      bookmarks: [bookmarkRecord()],
      settings: [settingRecord()],
    },
  };
}
