// Records and constants that several features share. Every module imports them from here.

export type BookId = string;

export const ANNOTATION_COLORS = ["yellow", "green", "blue", "pink"] as const;
export type AnnotationColor = (typeof ANNOTATION_COLORS)[number];

/** The one test of a highlight colour: stored rows, backups and the page all ask it. */
export function isAnnotationColor(value: unknown): value is AnnotationColor {
  return (ANNOTATION_COLORS as readonly unknown[]).includes(value);
}

/** Longest CFI that bookmarks, navigation and backups accept (UTF-16 code units). */
export const MAX_CFI_LENGTH = 16_384;

export interface ReadingLocator {
  version: 1;
  type: "epub-cfi";
  value: string;
  progress: number;
}

export interface Book {
  id: BookId;
  fileName: string;
  storedPath: string;
  fileHash: string;
  fileSize: number;
  title: string;
  author: string | null;
  coverPath: string | null;
  isFavorite: boolean;
  addedAt: string;
  lastOpenedAt: string | null;
  readingProgress: number | null;
}

/** A `books` row: the library's book without its reading progress, which `reading_positions` holds. */
export type StoredBook = Omit<Book, "readingProgress">;

/** A `reading_positions` row, with its locator read from the stored JSON text. */
export interface ReadingPositionRecord {
  bookId: BookId;
  locator: ReadingLocator;
  progress: number;
  updatedAt: string;
}

/** A `settings` row: a value the page only carries in backups. */
export interface SettingRecord {
  key: string;
  valueJson: string;
  updatedAt: string;
}

export interface Annotation {
  id: string;
  bookId: BookId;
  cfi: string;
  sectionIndex: number;
  selectedText: string;
  color: AnnotationColor;
  note: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface Bookmark {
  id: string;
  bookId: BookId;
  cfi: string;
  progress: number;
  label: string;
  createdAt: string;
  updatedAt: string;
}

/** An EPUB as the page holds it: picked by the user or read back from the library. */
export interface PickedFile {
  name: string;
  bytes: Uint8Array;
}

export interface CoverImage {
  bytes: Uint8Array;
  mediaType: "image/avif" | "image/gif" | "image/jpeg" | "image/png" | "image/webp";
}

export interface BookMetadata {
  title: string;
  /** The writing direction the package gives its title, when it gives one. */
  titleDir?: "ltr" | "rtl" | "auto";
  author?: string;
  /** The writing direction the package gives its first author, when it gives one. */
  authorDir?: "ltr" | "rtl" | "auto";
  /** How the book's pages progress: "rtl" when the page on the left is the next one. */
  progression?: "ltr" | "rtl";
  cover?: CoverImage;
}

/** A question asked before data is destroyed: only the confirming label counts as consent. */
export interface Confirmation {
  title: string;
  message: string;
  confirmLabel: string;
}

/** What asks the user such a question (the page's dialog service). */
export interface ConfirmationDialog {
  askConfirmation(confirmation: Confirmation): Promise<boolean>;
}
