// The zip of a book read in place: zip.js over the bytes already in the page, workers off, every
// entry checked against its checksum as it is read.
import type { ZipEntry } from "foliate-js/vendor/zip.js";

/** Whether the bytes begin as a zip does (a local file header). */
export const isZip = (bytes: Uint8Array): boolean =>
  bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04;

interface ZipReaderBase {
  size: number;
  /** Bytes an entry's stream reads at a time; zip.js sets it when it opens the zip. */
  chunkSize?: number;
}

/** Where in the zip an entry's stream reads: zip.js writes these onto the stream it is given. */
interface EntryPlace {
  offset?: number;
  size?: number;
  diskNumberStart?: number;
}

/**
 * A zip.js reader over the bytes already in the page: the book is held once, never copied whole
 * into a `File`. zip.js reads each range through a DataView of the answer's whole buffer, so each
 * range is answered as a copy of its own (headers, and the entries in pieces as they stream). The
 * bundle leaves zip.js's reader of arrays out; this one extends its readers' base class. Every
 * range is at hand at once: a long entry lets the page in as it inflates (`readEntryText`).
 */
function bytesReader(blobReader: abstract new (...args: never[]) => unknown, bytes: Uint8Array): ZipReaderBase {
  const Base = Object.getPrototypeOf(blobReader) as new () => ZipReaderBase;
  class BytesReader extends Base {
    constructor() {
      super();
      this.size = bytes.length;
    }
    async readUint8Array(offset: number, length: number): Promise<Uint8Array> {
      return bytes.slice(offset, offset + length);
    }
    /**
     * An entry's data as a stream, read as zip.js's own readers read it, except that the stream's
     * source does not hold the stream. zip.js's source reads the entry's place from the stream
     * itself, and the engine never collects a stream that its own source holds: every entry read
     * left its stream behind, and with it this reader and the book's bytes, for the life of the
     * page. The place zip.js writes onto the stream is kept beside it instead.
     */
    get readable(): ReadableStream<Uint8Array> {
      const chunkSize = this.chunkSize ?? ZIP_CHUNK_BYTES;
      const place: EntryPlace = {};
      let chunkOffset = 0;
      const stream = new ReadableStream<Uint8Array>({
        pull: async (controller) => {
          const { offset = 0, size } = place;
          const length = size === undefined ? chunkSize : Math.min(chunkSize, size - chunkOffset);
          const chunk = await this.readUint8Array(offset + chunkOffset, length);
          controller.enqueue(chunk);
          if (chunkOffset + chunkSize > (size ?? Infinity) || (size === undefined && !chunk.length && length)) controller.close();
          else chunkOffset += chunkSize;
        },
      });
      for (const key of ["offset", "size", "diskNumberStart"] as const) {
        Object.defineProperty(stream, key, {
          get: () => place[key],
          set: (value: number) => {
            place[key] = value;
          },
        });
      }
      return stream;
    }
  }
  return new BytesReader();
}

/** The compressed bytes zip.js reads at a time (its default is 512 KiB). */
const ZIP_CHUNK_BYTES = 32 * 1024;

/** The entries of the zip held in `bytes` (zip.js, workers off). */
export async function readZipEntries(bytes: Uint8Array): Promise<ZipEntry[]> {
  const { configure, ZipReader, BlobReader } = await import("foliate-js/vendor/zip.js");
  // The inflater writes all it makes of one chunk at once: 32 KiB of a bomb is about 32 MiB.
  // zip.js's own inflater, not the engine's DecompressionStream: the engine keeps some 40 KiB of
  // every one of those for the life of the page, and a book's opening and its page count read
  // every section (a long novel left some 20 MiB behind at each opening).
  configure({ useWebWorkers: false, chunkSize: ZIP_CHUNK_BYTES, useCompressionStream: false });
  // each entry's data is checked against its checksum as it is read
  return new ZipReader(bytesReader(BlobReader, bytes), { checkSignature: true }).getEntries();
}
