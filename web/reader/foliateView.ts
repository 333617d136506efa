// Lazy access to foliate-js: the view element, the highlight drawer and the EPUB book.
import type { OverlayRect } from "foliate-js/overlayer.js";
import { sanitizeSectionData } from "./bookContent";
import { MAX_COVER_BYTES } from "./bookMetadata";
import { mapStyleSheetData } from "./prefixedCss";
import { labelImageEntries } from "./tocImageLabels";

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
  resources?: {
    opf?: unknown;
    navPath?: unknown;
    spine?: unknown;
    getItemByID?: (id: string) => { mediaType?: unknown } | null | undefined;
    getItemByHref?: (href: string) => { mediaType?: unknown } | null | undefined;
  };
  loadText?: (name: string) => Promise<string | null> | null;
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

const isZip = async (file: Blob): Promise<boolean> => {
  const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
  return head[0] === 0x50 && head[1] === 0x4b && head[2] === 0x03 && head[3] === 0x04;
};

/**
 * Reads the EPUB through foliate's own EPUB module and zip.js (workers off), with the errors the
 * view would give. Building the book here keeps the view from probing other formats, whose
 * modules would otherwise be fetched for a file that is not a zip.
 */
export async function makeEpubBook(file: File): Promise<FoliateBook> {
  const { NotFoundError, UnsupportedTypeError } = await import("foliate-js/view.js");
  if (!file.size) throw new NotFoundError("File not found");
  if (!(await isZip(file))) throw new UnsupportedTypeError("File type not supported");
  const { configure, ZipReader, BlobReader, TextWriter, BlobWriter } = await import("foliate-js/vendor/zip.js");
  configure({ useWebWorkers: false });
  const entries = await new ZipReader(new BlobReader(file)).getEntries();
  const byName = new Map(entries.map((entry) => [entry.filename, entry]));
  const { EPUB } = await import("foliate-js/epub.js");
  const book = await new EPUB({
    loadText: (name) => byName.get(name)?.getData<string>(new TextWriter()) ?? null,
    loadBlob: (name, type) => byName.get(name)?.getData<Blob>(new BlobWriter(type)) ?? null,
    getSize: (name) => byName.get(name)?.uncompressedSize ?? 0,
  }).init();
  const opened = book as unknown as FoliateBook & { resources?: { cover?: { href?: unknown } } };
  opened.transformTarget?.addEventListener("data", sanitizeSectionData);
  // before the renderer's own style sheet listener, which only drops the prefixes
  opened.transformTarget?.addEventListener("data", mapStyleSheetData);
  await labelTocImages(opened, (name) => byName.get(name)?.getData<string>(new TextWriter()) ?? null);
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

/** Labels the contents entries that show only an image; a navigation document that fails to parse changes nothing. */
async function labelTocImages(book: FoliateBook, loadText: (name: string) => Promise<string> | null): Promise<void> {
  const navPath = book.resources?.navPath;
  if (!Array.isArray(book.toc) || typeof navPath !== "string") return;
  try {
    const text = await loadText(navPath);
    if (text) labelImageEntries(book.toc, new DOMParser().parseFromString(text, "application/xhtml+xml"));
  } catch (error) {
    console.warn(error);
  }
}
