// Catalogue records for the library's page tests: the sample book named by its id, never opened.
import type { Book } from "../shared/types";
import { sampleBook } from "./records";

export function makeBook(overrides: Partial<Book> & { id: string }): Book {
  const { id } = overrides;
  const book = sampleBook({ id, fileName: `${id}.epub`, title: id, fileHash: id.padEnd(64, "0") });
  return { ...book, readingProgress: null, ...overrides };
}
