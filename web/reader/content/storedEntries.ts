// A zip entry read where it lies in the book's bytes: stored without compression (as pictures
// usually are) as it is, and a small deflated one (a section's text) inflated in one go, and the
// checksum of what an entry holds. zip.js would pass either through its streams in small pieces,
// each copied several times: for a large picture those copies, left to the engine's collector, were
// most of the page's memory while the book opened, and for a book of hundreds of sections, read
// whole for its page count and its search, the streams cost more than the inflating.
import { unzlibSync } from "foliate-js/vendor/fflate.js";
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
 * The entry's data within `zip` as it lies there (compressed with `method`), when the entry is
 * compressed so, unencrypted and wholly inside the bytes after a local header that says so; null
 * otherwise (zip.js then reads it, and refuses what it must).
 */
export function entryData(entry: ZipEntry, zip: Uint8Array, method: 0 | 8): Uint8Array | null {
  const { offset, compressedSize, compressionMethod, encrypted } = entry as unknown as EntryRecord;
  if (compressionMethod !== method || encrypted !== false || !isCount(offset) || !isCount(compressedSize)) return null;
  if (offset + LOCAL_HEADER_BYTES > zip.length) return null;
  const header = new DataView(zip.buffer, zip.byteOffset + offset, LOCAL_HEADER_BYTES);
  if (header.getUint32(0, true) !== LOCAL_HEADER_SIGNATURE) return null;
  const start = offset + LOCAL_HEADER_BYTES + header.getUint16(26, true) + header.getUint16(28, true);
  if (start + compressedSize > zip.length) return null;
  return zip.subarray(start, start + compressedSize);
}

/** The data of an entry stored without compression (of the same size both ways), as `entryData`. */
export function storedData(entry: ZipEntry, zip: Uint8Array): Uint8Array | null {
  const { compressedSize, uncompressedSize } = entry as unknown as EntryRecord;
  return compressedSize === uncompressedSize ? entryData(entry, zip, 0) : null;
}

/**
 * The most compressed bytes inflated in one go, as zip.js inflates one chunk: at a thousand to one,
 * about 32 MiB of work in one task for a bomb, written nowhere past the entry's stated size.
 */
export const AT_ONCE_COMPRESSED_BYTES = 32 * 1024;
/** A zlib header (deflate, no dictionary) and a trailer, around an entry's raw deflate data. */
const ZLIB_HEADER = [0x78, 0x01];
const ZLIB_TRAILER_BYTES = 4;

/**
 * The inflated bytes of a deflated entry of at most `AT_ONCE_COMPRESSED_BYTES` within `zip`, when
 * they come to exactly the size the zip states; null otherwise, and when the data is not sound
 * deflate (zip.js then reads it, and refuses what it must). The checksum is not looked at.
 */
export function inflatedAtOnce(entry: ZipEntry, zip: Uint8Array): Uint8Array | null {
  const { compressedSize, uncompressedSize } = entry as unknown as EntryRecord;
  if (!isCount(compressedSize) || !isCount(uncompressedSize) || compressedSize > AT_ONCE_COMPRESSED_BYTES) return null;
  const data = entryData(entry, zip, 8);
  if (!data) return null;
  const wrapped = new Uint8Array(ZLIB_HEADER.length + data.length + ZLIB_TRAILER_BYTES);
  wrapped.set(ZLIB_HEADER);
  wrapped.set(data, ZLIB_HEADER.length);
  // one byte more than stated: bytes past it are dropped, and a longer result tells the zip lied
  const out = new Uint8Array(uncompressedSize + 1);
  try {
    const inflated = unzlibSync(wrapped, { out });
    return inflated.length === uncompressedSize ? inflated : null;
  } catch {
    return null;
  }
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
