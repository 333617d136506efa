// Reading the EPUB's zip entries with bounds on what they inflate to. The sizes a zip states may
// be false, so the bytes are counted as they come out of the inflater: an entry is dropped at the
// first byte past its own bound or past the size its zip states, and the whole book has a budget,
// since one entry may be listed under many names.
import type { ZipEntry } from "foliate-js/vendor/zip.js";
import { BookContentRefusal } from "./bookTextScan";

/**
 * The most bytes all the entries of one open book may inflate to, each name counted once: four
 * times the book's own size, and never less than 256 MiB. A book's text inflates three or four
 * times, its pictures hardly at all; a zip bomb a thousand times.
 */
export const MIN_BOOK_INFLATED_BYTES = 256 * 1024 * 1024;
export const INFLATED_BYTES_PER_BOOK_BYTE = 4;

export const inflationBudgetFor = (bookBytes: number): number =>
  Math.max(MIN_BOOK_INFLATED_BYTES, INFLATED_BYTES_PER_BOOK_BYTE * bookBytes);

/**
 * What one open book has inflated. A name read again (a section shown again, a search) costs only
 * what it inflates beyond its earlier reads, so reading a book for hours spends no more than
 * reading it once; sixteen names for one entry cost sixteen times.
 */
export class InflationBudget {
  private spent = 0;
  private readonly byName = new Map<string, number>();

  constructor(readonly limit: number) {}

  /** Counts `size` bytes inflated so far by a read of `name`; false once the book is past its budget. */
  charge(name: string, size: number): boolean {
    const before = this.byName.get(name) ?? 0;
    if (size <= before) return true;
    if (this.spent + size - before > this.limit) return false;
    this.spent += size - before;
    this.byName.set(name, size);
    return true;
  }
}

async function inflate(entry: ZipEntry, limit: number, budget?: InflationBudget): Promise<Uint8Array<ArrayBuffer>[]> {
  if (entry.uncompressedSize > limit) throw new BookContentRefusal("size");
  const chunks: Uint8Array<ArrayBuffer>[] = [];
  let size = 0;
  let refusal: BookContentRefusal | null = null;
  const refuse = (reason: "size" | "mismatch" | "budget") => {
    refusal = new BookContentRefusal(reason);
    chunks.length = 0;
    throw refusal;
  };
  const writable = new WritableStream<Uint8Array<ArrayBuffer>>({
    write(chunk) {
      size += chunk.length;
      // one piece may pass both at once: a zip that lies about a size is the reason then
      if (size > entry.uncompressedSize) refuse("mismatch");
      if (size > limit) refuse("size");
      if (budget && !budget.charge(entry.filename, size)) refuse("budget");
      chunks.push(chunk);
    },
  });
  try {
    await entry.getData(writable);
  } catch (error) {
    if (refusal) throw refusal;
    throw error;
  }
  return chunks;
}

/** The entry's text (UTF-8), refused past `limit` bytes, past its stated size or past the book's budget. */
export async function readEntryText(entry: ZipEntry, limit: number, budget?: InflationBudget): Promise<string> {
  const decoder = new TextDecoder();
  const chunks = await inflate(entry, limit, budget);
  return chunks.map((chunk) => decoder.decode(chunk, { stream: true })).join("") + decoder.decode();
}

/** The entry's bytes as a Blob of `type`, refused as `readEntryText` is. */
export async function readEntryBlob(
  entry: ZipEntry,
  type: string | undefined,
  limit: number,
  budget?: InflationBudget,
): Promise<Blob> {
  return new Blob(await inflate(entry, limit, budget), type ? { type } : {});
}
