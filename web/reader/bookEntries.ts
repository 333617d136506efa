// Reading the EPUB's zip entries with a bound on what each may inflate to. The size a zip states
// may be false, so the bytes are counted as they come out of the inflater, and an entry is
// dropped at the first byte past its bound, before it is ever held whole.
import type { ZipEntry } from "foliate-js/vendor/zip.js";
import { BookContentRefusal } from "./bookTextScan";

async function inflate(entry: ZipEntry, limit: number): Promise<Uint8Array<ArrayBuffer>[]> {
  if (entry.uncompressedSize > limit) throw new BookContentRefusal("size");
  const chunks: Uint8Array<ArrayBuffer>[] = [];
  let size = 0;
  let over = false;
  const writable = new WritableStream<Uint8Array<ArrayBuffer>>({
    write(chunk) {
      size += chunk.length;
      if (size > limit) {
        over = true;
        chunks.length = 0;
        throw new BookContentRefusal("size");
      }
      chunks.push(chunk);
    },
  });
  try {
    await entry.getData(writable);
  } catch (error) {
    if (over) throw new BookContentRefusal("size");
    throw error;
  }
  return chunks;
}

/** The entry's text (UTF-8), refused past `limit` bytes. */
export async function readEntryText(entry: ZipEntry, limit: number): Promise<string> {
  const decoder = new TextDecoder();
  const chunks = await inflate(entry, limit);
  return chunks.map((chunk) => decoder.decode(chunk, { stream: true })).join("") + decoder.decode();
}

/** The entry's bytes as a Blob of `type`, refused past `limit` bytes. */
export async function readEntryBlob(entry: ZipEntry, type: string | undefined, limit: number): Promise<Blob> {
  return new Blob(await inflate(entry, limit), type ? { type } : {});
}
