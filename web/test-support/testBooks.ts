// Catalogue records for the library's page tests.
import type { Book } from "../shared/types";

export function makeBook(overrides: Partial<Book> & { id: string }): Book {
  return {
    fileName: `${overrides.id}.epub`,
    storedPath: `library/${overrides.id}.epub`,
    fileHash: overrides.id.padEnd(64, "0"),
    fileSize: 10,
    title: overrides.id,
    author: null,
    coverPath: null,
    isFavorite: false,
    addedAt: "2026-01-01T00:00:00.000Z",
    lastOpenedAt: null,
    readingProgress: null,
    ...overrides,
  };
}
