// The manifest's text form: compact JSON, keys in the documented order, non-ASCII written as is.
// The host keeps this text byte for byte, so the key order is fixed here rather than left to
// however the object happened to be built: each record's keys in the order of its description.
import {
  ANNOTATION_RECORD,
  BOOK_RECORD,
  BOOKMARK_RECORD,
  READING_POSITION_RECORD,
  SETTING_RECORD,
  inFieldOrder,
  type StoredRecord,
} from "../shared/storedRecords";
import { makeReadingLocator } from "../shared/readingLocator";
import type { ReadingPositionRecord } from "../shared/types";
import type { BackupManifest } from "./manifestTypes";
import { normalizePreferences } from "../shared/preferences";

const inOrder =
  <R>(record: StoredRecord<R>) =>
  (value: R): R =>
    inFieldOrder(record, value);

const position = (p: ReadingPositionRecord): ReadingPositionRecord => ({
  ...inFieldOrder(READING_POSITION_RECORD, p),
  locator: makeReadingLocator(p.locator.value, p.locator.progress),
});

export function serializeBackupManifest(manifest: BackupManifest): string {
  const { preferences: p, data } = manifest;
  return JSON.stringify({
    format: manifest.format,
    version: manifest.version,
    createdAt: manifest.createdAt,
    // the preferences' own keys, in their own order
    preferences: normalizePreferences(p),
    data: {
      books: data.books.map(inOrder(BOOK_RECORD)),
      readingPositions: data.readingPositions.map(position),
      annotations: data.annotations.map(inOrder(ANNOTATION_RECORD)),
      bookmarks: data.bookmarks.map(inOrder(BOOKMARK_RECORD)),
      settings: data.settings.map(inOrder(SETTING_RECORD)),
    },
  });
}
