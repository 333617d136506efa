// The manifest's text form: compact JSON, keys in the documented order, non-ASCII written as is.
// The host keeps this text byte for byte, so the key order is fixed here rather than left to
// however the object happened to be built.
import type { Annotation, Bookmark } from "../shared/types";
import type { BackupBook, BackupManifest, ReadingPositionRecord, SettingRecord } from "./manifestTypes";
import { normalizePreferences } from "../shared/preferences";

const book = (b: BackupBook): BackupBook => ({
  id: b.id,
  fileName: b.fileName,
  storedPath: b.storedPath,
  fileHash: b.fileHash,
  fileSize: b.fileSize,
  title: b.title,
  author: b.author,
  coverPath: b.coverPath,
  isFavorite: b.isFavorite,
  addedAt: b.addedAt,
  lastOpenedAt: b.lastOpenedAt,
});

const position = (p: ReadingPositionRecord): ReadingPositionRecord => ({
  bookId: p.bookId,
  locator: { version: p.locator.version, type: p.locator.type, value: p.locator.value, progress: p.locator.progress },
  progress: p.progress,
  updatedAt: p.updatedAt,
});

const annotation = (a: Annotation): Annotation => ({
  id: a.id,
  bookId: a.bookId,
  cfi: a.cfi,
  sectionIndex: a.sectionIndex,
  selectedText: a.selectedText,
  color: a.color,
  note: a.note,
  createdAt: a.createdAt,
  updatedAt: a.updatedAt,
});

const bookmark = (b: Bookmark): Bookmark => ({
  id: b.id,
  bookId: b.bookId,
  cfi: b.cfi,
  progress: b.progress,
  label: b.label,
  createdAt: b.createdAt,
  updatedAt: b.updatedAt,
});

const setting = (s: SettingRecord): SettingRecord => ({ key: s.key, valueJson: s.valueJson, updatedAt: s.updatedAt });

export function serializeBackupManifest(manifest: BackupManifest): string {
  const { preferences: p, data } = manifest;
  return JSON.stringify({
    format: manifest.format,
    version: manifest.version,
    createdAt: manifest.createdAt,
    // the preferences' own keys, in their own order
    preferences: normalizePreferences(p),
    data: {
      books: data.books.map(book),
      readingPositions: data.readingPositions.map(position),
      annotations: data.annotations.map(annotation),
      bookmarks: data.bookmarks.map(bookmark),
      settings: data.settings.map(setting),
    },
  });
}
