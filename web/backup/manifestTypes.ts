// The backup manifest: the JSON document that describes one backup.
import type { Annotation, Book, Bookmark, ReadingLocator } from "../shared/types";
import type { ReaderPreferences } from "../shared/preferences";

export const BACKUP_FORMAT = "lumenpage-backup";
export const BACKUP_EXTENSION = "lumenpage-backup";
export const BACKUP_VERSION = 1;

/** A `books` row as a backup carries it: the library's book without its reading progress. */
export type BackupBook = Omit<Book, "readingProgress">;

export interface ReadingPositionRecord {
  bookId: string;
  locator: ReadingLocator;
  progress: number;
  updatedAt: string;
}

export interface SettingRecord {
  key: string;
  valueJson: string;
  updatedAt: string;
}

/** Every row of the backed-up tables. */
export interface BackupData {
  books: BackupBook[];
  readingPositions: ReadingPositionRecord[];
  annotations: Annotation[];
  bookmarks: Bookmark[];
  settings: SettingRecord[];
}

export interface BackupManifest {
  format: typeof BACKUP_FORMAT;
  version: typeof BACKUP_VERSION;
  createdAt: string;
  preferences: ReaderPreferences;
  data: BackupData;
}
