// The parts of foliate-js (plain ES modules without typings) that the reader uses.

declare module "foliate-js/view.js" {
  export class NotFoundError extends Error {}
  export class UnsupportedTypeError extends Error {}
  export class View extends HTMLElement {}
}

// imported ahead of the first opening only; the view loads them itself
declare module "foliate-js/paginator.js";
declare module "foliate-js/fixed-layout.js";

declare module "foliate-js/overlayer.js" {
  export type OverlayRect = { left: number; top: number; right: number; bottom: number; width: number; height: number };
  export class Overlayer {
    static highlight(rects: OverlayRect[], options?: { color?: string }): SVGElement;
  }
}

declare module "foliate-js/epub.js" {
  export interface EpubLoader {
    loadText(name: string): Promise<string | null> | null;
    loadBlob(name: string, type?: string): Promise<Blob | null> | null;
    getSize(name: string): number;
  }
  export class EPUB {
    constructor(loader: EpubLoader);
    /** What the EPUB reader parses its container, package and navigation documents with. */
    parser: { parseFromString(text: string, type: DOMParserSupportedType): Document };
    init(): Promise<EPUB>;
  }
}

declare module "foliate-js/vendor/zip.js" {
  export function configure(options: { useWebWorkers?: boolean; chunkSize?: number; useCompressionStream?: boolean }): void;
  export class BlobReader {
    constructor(blob: Blob);
  }
  export class TextWriter {}
  export class BlobWriter {
    constructor(type?: string);
  }
  export interface ZipEntry {
    filename: string;
    uncompressedSize: number;
    getData<T>(writer: TextWriter | BlobWriter | WritableStream<Uint8Array<ArrayBuffer>>): Promise<T>;
  }
  export class ZipReader {
    constructor(reader: object, options?: { checkSignature?: boolean });
    getEntries(): Promise<ZipEntry[]>;
  }
}

declare module "foliate-js/vendor/fflate.js" {
  /** Inflates zlib data; with `out`, into it, bytes past its end dropped (and no growing). */
  export function unzlibSync(data: Uint8Array, options?: { out?: Uint8Array }): Uint8Array;
}

// the library's own matcher, which the search's tests hold the reader's quick look against
declare module "foliate-js/search.js" {
  export interface SearchMatch {
    range: Range;
    excerpt: { pre: string; match: string; post: string };
  }
  export function searchMatcher(
    textWalker: unknown,
    options: { defaultLocale?: unknown; matchCase: boolean; matchDiacritics: boolean; matchWholeWords: boolean },
  ): (doc: Document, query: string, range?: Range) => Generator<SearchMatch>;
}
declare module "foliate-js/text-walker.js" {
  export const textWalker: unknown;
}
declare module "foliate-js/epubcfi.js" {
  export function fromRange(range: Range): string;
  export function keepChildIndexes(doc: Document): void;
}
