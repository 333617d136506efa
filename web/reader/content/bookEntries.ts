// Reading the EPUB's zip entries with bounds on what they inflate to. The sizes a zip states may
// be false, so the bytes are counted as they come out of the inflater: an entry is dropped at the
// first byte past its own bound or past the size its zip states, and the whole book has a budget,
// since one entry may be listed under many names.
import type { ZipEntry } from "foliate-js/vendor/zip.js";
import { nextTask } from "../../shared/nextTask";
import { BookContentRefusal, type RefusalReason } from "./bookTextScan";
import { inflatedAtOnce, matchesChecksum, storedData } from "./storedEntries";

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

/**
 * How long an entry inflates before the page's other tasks come in. The book's bytes are all at
 * hand, so an entry would otherwise inflate from its first byte to its last in one task: a bomb or
 * a very large picture would hold the page, without a frame or an answer to the host's watch.
 * Entries of ordinary size inflate well within it and never wait.
 */
export const INFLATE_SLICE_MS = 50;

/**
 * The entry's bytes, in pieces. With `zip`, the zip's own bytes, an entry stored as it is (no
 * compression) is read where it lies, and a small deflated one that inflates to its stated size is
 * inflated in one go, under the same bounds and checksum; any other goes through zip.js.
 */
async function inflate(entry: ZipEntry, limit: number, budget?: InflationBudget, zip?: Uint8Array): Promise<Uint8Array[]> {
  const name = entry.filename;
  if (budget && !budget.mayStart(name, Math.min(entry.uncompressedSize, limit))) {
    const reason = budget.refusalOf(name);
    budget.remember(name, reason);
    throw new BookContentRefusal(reason);
  }
  if (entry.uncompressedSize > limit) throw new BookContentRefusal("size");
  const stored = zip ? storedData(entry, zip) : null;
  if (stored) return checkedWhole(entry, stored, budget);
  const inflated = zip ? inflatedAtOnce(entry, zip) : null;
  if (inflated) return checkedWhole(entry, inflated, budget);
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
  let sliceStart = performance.now();
  const writable = new WritableStream<Uint8Array<ArrayBuffer>>({
    write(chunk) {
      size += chunk.length;
      // what was inflated counts, kept or not
      if (budget && !budget.charge(name, size)) refuse("budget");
      if (size > entry.uncompressedSize) refuse("mismatch");
      if (size > limit) refuse("size");
      chunks.push(chunk);
      // the inflater waits for the write, so the next chunk is inflated only after the page's turn
      if (performance.now() - sliceStart < INFLATE_SLICE_MS) return;
      return nextTask().then(() => {
        sliceStart = performance.now();
      });
    },
  });
  try {
    await entry.getData(writable);
  } catch (error) {
    if (refusal) throw refusal;
    // the zip's own words stay in the log; the reader says it in its own
    console.warn(`Não foi possível ler ${name} do EPUB.`, error);
    throw new BookContentRefusal("corrupt");
  }
  return chunks;
}

async function checkedWhole(entry: ZipEntry, data: Uint8Array, budget?: InflationBudget): Promise<Uint8Array[]> {
  const name = entry.filename;
  if (budget && !budget.charge(name, data.length)) {
    budget.remember(name, "budget");
    throw new BookContentRefusal("budget");
  }
  if (!(await matchesChecksum(entry, data, INFLATE_SLICE_MS))) {
    console.warn(`Não foi possível ler ${name} do EPUB.`, new Error("the data read does not match its checksum"));
    throw new BookContentRefusal("corrupt");
  }
  return [data];
}

const UTF16_NAMES = new Set(["utf-16le", "utf-16be"]);
/** An encoding declaration's name, after `encoding=` in the XML declaration at the very start. */
const ENCODING_DECLARATION = /^<\?xml\s[^>]*?\bencoding\s*=\s*["']([A-Za-z][A-Za-z0-9._-]*)["']/;

/**
 * The encoding a book's text is written in, from its first bytes, as XML reads it: a byte-order
 * mark, else the order of the bytes of "<?" (UTF-16 without a mark), else the XML declaration's
 * encoding when the engine knows that name, else UTF-8. A declaration of UTF-16 over bytes that
 * read as ASCII is a wrong label, and the bytes win.
 */
export function textEncodingOf(head: Uint8Array): string {
  const [a, b, c, d] = head;
  if (a === 0xef && b === 0xbb && c === 0xbf) return "utf-8";
  if ((a === 0xff && b === 0xfe) || (a === 0x3c && b === 0x00 && c === 0x3f && d === 0x00)) return "utf-16le";
  if ((a === 0xfe && b === 0xff) || (a === 0x00 && b === 0x3c && c === 0x00 && d === 0x3f)) return "utf-16be";
  const start = String.fromCharCode(...head.subarray(0, 256));
  const label = ENCODING_DECLARATION.exec(start)?.[1];
  if (!label) return "utf-8";
  try {
    const encoding = new TextDecoder(label).encoding;
    return UTF16_NAMES.has(encoding) ? "utf-8" : encoding;
  } catch {
    return "utf-8";
  }
}

/** The first bytes of the chunks, enough to tell their encoding. */
function headOf(chunks: Uint8Array[]): Uint8Array {
  const first = chunks[0] ?? new Uint8Array(0);
  if (first.length >= 256 || chunks.length < 2) return first;
  const head = new Uint8Array(Math.min(256, chunks.reduce((sum, chunk) => sum + chunk.length, 0)));
  let at = 0;
  for (const chunk of chunks) {
    if (at >= head.length) break;
    head.set(chunk.subarray(0, head.length - at), at);
    at += chunk.length;
  }
  return head;
}

/**
 * The entry's text in the encoding it declares (`textEncodingOf`), refused past `limit` bytes,
 * past its stated size or past the book's budget, and when its data is damaged. `zip`, the zip's
 * own bytes, lets an entry stored without compression be read where it lies.
 */
export async function readEntryText(entry: ZipEntry, limit: number, budget?: InflationBudget, zip?: Uint8Array): Promise<string> {
  const chunks = await inflate(entry, limit, budget, zip);
  const decoder = new TextDecoder(textEncodingOf(headOf(chunks)));
  return chunks.map((chunk) => decoder.decode(chunk, { stream: true })).join("") + decoder.decode();
}

/** The entry's bytes as a Blob of `type`, refused as `readEntryText` is. */
export async function readEntryBlob(
  entry: ZipEntry,
  type: string | undefined,
  limit: number,
  budget?: InflationBudget,
  zip?: Uint8Array,
): Promise<Blob> {
  return new Blob((await inflate(entry, limit, budget, zip)) as BlobPart[], type ? { type } : {});
}
