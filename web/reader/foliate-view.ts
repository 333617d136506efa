// Lazy access to foliate-js: the view element, the highlight drawer and the EPUB book.
import type { OverlayRect } from "foliate-js/overlayer.js";
import type { ZipEntry } from "foliate-js/vendor/zip.js";
import { sanitizeSectionData } from "./book-content";
import { MAX_COVER_BYTES } from "./book-metadata";
import type { PickedFile } from "../shared/types";

export interface BookSection {
  size?: unknown;
  linear?: unknown;
}

export interface FoliateBook {
  sections: BookSection[];
  toc?: unknown;
  metadata?: { title?: unknown; author?: unknown; language?: unknown } | null;
  rendition?: { layout?: unknown } | null;
  getCover?: () => Promise<Blob | null>;
  destroy?: () => void;
  transformTarget?: EventTarget;
  resources?: { opf?: unknown };
}

/** The renderer element: `foliate-paginator` (reflowable) or `foliate-fxl` (fixed layout). */
export interface BookRenderer extends HTMLElement {
  setStyles?: (styles: string) => void;
  next(distance?: number): Promise<void>;
  prev(distance?: number): Promise<void>;
  getContents(): { doc?: Document; index?: number }[];
  readonly pages?: number;
  readonly page?: number;
  readonly start?: number;
  readonly size?: number;
  readonly viewSize?: number;
}

export interface ViewHistory extends EventTarget {
  readonly canGoBack: boolean;
  back(): void;
}

export interface ViewAnnotation {
  value: string;
  color: string;
}

export type SearchItem = unknown;

export interface BookView extends HTMLElement {
  book: FoliateBook;
  renderer: BookRenderer;
  history: ViewHistory;
  open(book: FoliateBook): Promise<void>;
  init(options: { lastLocation: string }): Promise<void>;
  goTo(target: string): Promise<unknown>;
  /** The section a target lies in; undefined when it does not parse. */
  resolveNavigation(target: string): { index: number } | undefined;
  goToFraction(fraction: number): Promise<void>;
  goLeft(): Promise<void>;
  goRight(): Promise<void>;
  prev(distance?: number): Promise<void>;
  next(distance?: number): Promise<void>;
  getCFI(index: number, range?: Range): string;
  search(options: {
    query: string;
    matchCase: boolean;
    matchDiacritics: boolean;
    matchWholeWords: boolean;
  }): AsyncIterator<SearchItem>;
  clearSearch(): void;
  addAnnotation(annotation: ViewAnnotation): Promise<unknown>;
  deleteAnnotation(annotation: ViewAnnotation): Promise<unknown>;
  deselect(): void;
  close(): void;
}

export type HighlightDrawer = (rects: OverlayRect[], options?: { color?: string }) => SVGElement;

let viewModule: Promise<unknown> | null = null;

/** A new `foliate-view` element; the view module is imported once for the life of the page. */
export async function loadBookView(): Promise<BookView> {
  viewModule ??= import("foliate-js/view.js").catch((error: unknown) => {
    viewModule = null;
    throw error;
  });
  await viewModule;
  return document.createElement("foliate-view") as BookView;
}

export async function loadHighlightDrawer(): Promise<HighlightDrawer> {
  const { Overlayer } = await import("foliate-js/overlayer.js");
  return Overlayer.highlight;
}

const isZip = (bytes: Uint8Array): boolean =>
  bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04;

interface ZipReaderBase {
  size: number;
}

/**
 * A zip.js reader over the bytes already in the page: the book is held once, never copied whole
 * into a `File`. zip.js reads each range through a DataView of the answer's whole buffer, so each
 * range is answered as a copy of its own (headers, and the entries in pieces as they stream). The
 * bundle leaves zip.js's reader of arrays out; this one extends its readers' base class.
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
  }
  return new BytesReader();
}

/** The entries of the zip held in `bytes` (zip.js, workers off). */
export async function readZipEntries(bytes: Uint8Array): Promise<ZipEntry[]> {
  const { configure, ZipReader, BlobReader } = await import("foliate-js/vendor/zip.js");
  configure({ useWebWorkers: false });
  return new ZipReader(bytesReader(BlobReader, bytes)).getEntries();
}

/**
 * Reads the EPUB through foliate's own EPUB module and zip.js (workers off), with the errors the
 * view would give. Building the book here keeps the view from probing other formats, whose
 * modules would otherwise be fetched for a file that is not a zip.
 */
export async function makeEpubBook(file: PickedFile): Promise<FoliateBook> {
  const { NotFoundError, UnsupportedTypeError } = await import("foliate-js/view.js");
  const { bytes } = file;
  if (!bytes.length) throw new NotFoundError("File not found");
  if (!isZip(bytes)) throw new UnsupportedTypeError("File type not supported");
  const { TextWriter, BlobWriter } = await import("foliate-js/vendor/zip.js");
  const byName = new Map((await readZipEntries(bytes)).map((entry) => [entry.filename, entry]));
  const { EPUB } = await import("foliate-js/epub.js");
  const book = await new EPUB({
    loadText: (name) => byName.get(name)?.getData<string>(new TextWriter()) ?? null,
    loadBlob: (name, type) => byName.get(name)?.getData<Blob>(new BlobWriter(type)) ?? null,
    getSize: (name) => byName.get(name)?.uncompressedSize ?? 0,
  }).init();
  const opened = book as unknown as FoliateBook & { resources?: { cover?: { href?: unknown } } };
  opened.transformTarget?.addEventListener("data", sanitizeSectionData);
  // A cover too large to keep is known from its zip entry; reading it whole would only be thrown away.
  const getCover = opened.getCover?.bind(opened);
  if (getCover) {
    opened.getCover = async () => {
      const href = opened.resources?.cover?.href;
      const size = typeof href === "string" ? (byName.get(href)?.uncompressedSize ?? 0) : 0;
      return size > MAX_COVER_BYTES ? null : getCover();
    };
  }
  return opened;
}
