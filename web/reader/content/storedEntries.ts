// A zip entry stored without compression (as pictures usually are), read where it lies in the
// book's bytes. zip.js would pass it through its streams in small pieces, each copied several
// times: for a large picture those copies, left to the engine's collector, were most of the page's
// memory while the book opened.
import type { ZipEntry } from "foliate-js/vendor/zip.js";
import { nextTask } from "../../shared/nextTask";

/** What zip.js tells of an entry beyond its public type. */
interface EntryRecord {
  offset?: unknown;
  compressedSize?: unknown;
  uncompressedSize?: unknown;
  compressionMethod?: unknown;
  encrypted?: unknown;
  signature?: unknown;
}

const LOCAL_HEADER_SIGNATURE = 0x04034b50;
const LOCAL_HEADER_BYTES = 30;
/** Bytes checksummed between two looks at the clock. */
const CHECKSUM_STEP = 64 * 1024;

const isCount = (value: unknown): value is number => typeof value === "number" && Number.isSafeInteger(value) && value >= 0;

/**
 * The entry's data within `zip`, when it is stored, unencrypted, of the same size both ways and
 * wholly inside the bytes after a local header that says so; null otherwise (zip.js then reads it,
 * and refuses what it must).
 */
export function storedData(entry: ZipEntry, zip: Uint8Array): Uint8Array | null {
  const { offset, compressedSize, uncompressedSize, compressionMethod, encrypted } = entry as unknown as EntryRecord;
  if (compressionMethod !== 0 || encrypted !== false || !isCount(offset) || !isCount(compressedSize)) return null;
  if (compressedSize !== uncompressedSize || offset + LOCAL_HEADER_BYTES > zip.length) return null;
  const header = new DataView(zip.buffer, zip.byteOffset + offset, LOCAL_HEADER_BYTES);
  if (header.getUint32(0, true) !== LOCAL_HEADER_SIGNATURE) return null;
  const start = offset + LOCAL_HEADER_BYTES + header.getUint16(26, true) + header.getUint16(28, true);
  if (start + compressedSize > zip.length) return null;
  return zip.subarray(start, start + compressedSize);
}

let table: Uint32Array | null = null;

function crcTable(): Uint32Array {
  if (table) return table;
  table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
}

/**
 * Whether `data` matches the CRC-32 the zip states for the entry. A long entry lets the page's
 * other tasks in every `sliceMs`, as inflating one does.
 */
export async function matchesChecksum(entry: ZipEntry, data: Uint8Array, sliceMs: number): Promise<boolean> {
  const crcs = crcTable();
  let crc = 0xffffffff;
  let sliceStart = performance.now();
  for (let at = 0; at < data.length; at += CHECKSUM_STEP) {
    const end = Math.min(data.length, at + CHECKSUM_STEP);
    for (let i = at; i < end; i += 1) crc = crcs[(crc ^ data[i]) & 0xff] ^ (crc >>> 8);
    if (end < data.length && performance.now() - sliceStart >= sliceMs) {
      await nextTask();
      sliceStart = performance.now();
    }
  }
  return (crc ^ 0xffffffff) >>> 0 === (entry as unknown as EntryRecord).signature;
}
