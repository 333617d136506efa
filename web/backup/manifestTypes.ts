// The backup manifest: the JSON document that describes one backup.
import type { Annotation, Bookmark, ReadingPositionRecord, SettingRecord, StoredBook } from "../shared/types";
import type { ReaderPreferences } from "../shared/preferences";

export const BACKUP_FORMAT = "lumenpage-backup";
export const BACKUP_EXTENSION = "lumenpage-backup";
export const BACKUP_VERSION = 1;

/** Every row of the backed-up tables. */
export interface BackupData {
  books: StoredBook[];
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
