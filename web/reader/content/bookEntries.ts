// Reading the EPUB's zip entries with bounds on what they inflate to. The sizes a zip states may
// be false, so the bytes are counted as they come out of the inflater: an entry is dropped at the
// first byte past its own bound or past the size its zip states, and the whole book has a budget,
// since one entry may be listed under many names.
import type { ZipEntry } from "foliate-js/vendor/zip.js";
import { BookContentRefusal, type RefusalReason } from "./bookTextScan";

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
 * What one open book has inflated, refused bytes included. A name read again (a section shown
 * again, a search) costs only what it inflates beyond its earlier reads, so reading a book for
 * hours spends no more than reading it once; sixteen names for one entry cost sixteen times. Once
 * the budget has refused a read, every name not read before is refused too, and a name whose zip
 * lied about its size or that the budget refused is refused again at once, without inflating.
 */
export class InflationBudget {
  private spent = 0;
  private exhausted = false;
  private readonly byName = new Map<string, number>();
  private readonly refusals = new Map<string, RefusalReason>();

  constructor(readonly limit: number) {}

  /** Counts `size` bytes inflated so far by a read of `name`; false when that passes the budget. */
  charge(name: string, size: number): boolean {
    const before = this.byName.get(name);
    if (before === undefined && this.exhausted) return false;
    if (size <= (before ?? 0)) return true;
    const more = size - (before ?? 0);
    if (this.spent + more > this.limit) {
      this.exhausted = true;
      return false;
    }
    this.spent += more;
    this.byName.set(name, size);
    return true;
  }

  /** Whether a read of `name` that states `size` bytes may start. */
  mayStart(name: string, size: number): boolean {
    if (this.refusals.has(name)) return false;
    return this.charge(name, 0) && size - (this.byName.get(name) ?? 0) <= this.limit - this.spent;
  }

  refusalOf(name: string): RefusalReason {
    return this.refusals.get(name) ?? "budget";
  }

  remember(name: string, reason: RefusalReason): void {
    this.refusals.set(name, reason);
    if (reason === "budget") this.exhausted = true;
  }
}

async function inflate(entry: ZipEntry, limit: number, budget?: InflationBudget): Promise<Uint8Array<ArrayBuffer>[]> {
  const name = entry.filename;
  if (budget && !budget.mayStart(name, Math.min(entry.uncompressedSize, limit))) {
    const reason = budget.refusalOf(name);
    budget.remember(name, reason);
    throw new BookContentRefusal(reason);
  }
  if (entry.uncompressedSize > limit) throw new BookContentRefusal("size");
  const chunks: Uint8Array<ArrayBuffer>[] = [];
  let size = 0;
  let refusal: BookContentRefusal | null = null;
  const refuse = (reason: RefusalReason) => {
    refusal = new BookContentRefusal(reason);
    chunks.length = 0;
    // a zip that lies about a size, or a book past its budget, is not inflated again
    if (reason !== "size") budget?.remember(name, reason);
    throw refusal;
  };
  const writable = new WritableStream<Uint8Array<ArrayBuffer>>({
    write(chunk) {
      size += chunk.length;
      // what was inflated counts, kept or not
      if (budget && !budget.charge(name, size)) refuse("budget");
      if (size > entry.uncompressedSize) refuse("mismatch");
      if (size > limit) refuse("size");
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
