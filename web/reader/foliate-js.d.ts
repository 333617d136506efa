// The parts of foliate-js (plain ES modules without typings) that the reader uses.

// The view element, its renderer and the book, as the reader uses them: declared here once, for
// every module of the reader, beside what the reader itself sets on them (marked so).
declare module "foliate-js/view.js" {
  import type { FoliateBook } from "foliate-js/epub.js";

  export class NotFoundError extends Error {}
  export class UnsupportedTypeError extends Error {}
  export class View extends HTMLElement {}

  /** A place the renderer goes to: a section, and where in it (a node, a range, a function of its document, a fraction). */
  export interface RendererTarget {
    index: number;
    anchor?: unknown;
    select?: boolean;
  }

  /** The renderer element: `foliate-paginator` (reflowable), `foliate-fxl` (fixed layout) or the reader's mixed one. */
  export interface BookRenderer extends HTMLElement {
    open(book: unknown): void;
    goTo(target: RendererTarget): Promise<unknown>;
    next(distance?: number): Promise<void>;
    prev(distance?: number): Promise<void>;
    getContents(): { doc?: Document; index?: number }[];
    /** The paginator's alone: the fixed-layout renderer keeps the book's own look. */
    setStyles?: (styles: string) => void;
    /** The paginator's alone: lays the page out again from a range of the text. */
    scrollToAnchor?: (anchor: Range) => Promise<unknown>;
    destroy(): void;
    sections?: { linear?: unknown; pageSpread?: unknown }[];
    readonly atStart?: boolean;
    readonly atEnd?: boolean;
    readonly scrolled?: boolean;
    readonly pages?: number;
    readonly page?: number;
    readonly start?: number;
    readonly end?: number;
    readonly size?: number;
    readonly viewSize?: number;
  }

  export interface ViewHistory extends EventTarget {
    readonly canGoBack: boolean;
    back(): void;
    pushState(state: unknown): void;
  }

  export interface ViewAnnotation {
    value: string;
    color: string;
  }

  export type SearchItem = unknown;

  export interface BookView extends HTMLElement {
    book: FoliateBook;
    /** The renderer element's tag, when not the one the book's own layout calls for (the reader's change to the view). */
    rendererTag?: string;
    renderer: BookRenderer;
    history: ViewHistory;
    /** The position last reported. */
    lastLocation?: { cfi?: unknown; range?: Range | null } | null;
    open(book: FoliateBook): Promise<void>;
    init(options: { lastLocation: string }): Promise<void>;
    goTo(target: string): Promise<unknown>;
    /** The section a target lies in, and where in its document; undefined when it does not parse. */
    resolveNavigation(target: string): { index: number; anchor?: (doc: Document) => unknown } | undefined;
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
}

// imported ahead of the first opening only; the view loads them itself
declare module "foliate-js/paginator.js";
declare module "foliate-js/fixed-layout.js";

declare module "foliate-js/overlayer.js" {
  export type OverlayRect = { left: number; top: number; right: number; bottom: number; width: number; height: number };
  /** Draws a highlight over the rectangles of its passage. */
  export type HighlightDrawer = (rects: OverlayRect[], options?: { color?: string }) => SVGElement;
  export class Overlayer {
    static highlight: HighlightDrawer;
  }
}

declare module "foliate-js/epub.js" {
  export interface BookSection {
    id?: unknown;
    pageSpread?: unknown;
    size?: unknown;
    linear?: unknown;
    load?: (...args: unknown[]) => unknown;
    unload?: () => unknown;
    createDocument?: () => Promise<Document>;
    /** The reader's: the markup `createDocument` parses as XML, for the search's quick look; null where it builds something else. */
    loadMarkup?: () => Promise<string | null>;
    /** The reader's: the document `createDocument` builds, from the markup `loadMarkup` gave, without reading it again. */
    documentOf?: (markup: string) => Promise<Document>;
    resolveHref?: (href: string) => string;
  }

  /** The book `EPUB.init` gives. */
  export interface FoliateBook {
    sections: BookSection[];
    toc?: unknown;
    metadata?: { title?: unknown; author?: unknown; language?: unknown } | null;
    rendition?: { layout?: unknown } | null;
    /** The page progression the package states ("rtl" or "ltr"). */
    dir?: unknown;
    getCover?: () => Promise<Blob | null>;
    destroy?: () => void;
    transformTarget?: EventTarget;
    resources?: {
      opf?: unknown;
      navPath?: unknown;
      spine?: unknown;
      cover?: { href?: unknown } | null;
      manifest?: { id?: unknown; href?: unknown; mediaType?: unknown }[];
      getItemByID?: (id: string) => { mediaType?: unknown } | null | undefined;
      getItemByHref?: (href: string) => { id?: unknown; mediaType?: unknown } | null | undefined;
    };
    loadText?: (name: string) => Promise<string | null> | null;
    loadBlob?: (name: string, type?: string) => Promise<Blob | null> | Blob | null;
    isExternal?: (href: string) => boolean;
    /** The reader's: the bytes of markup a section's frame was last handed. */
    handedBytes?: (name: unknown) => number | undefined;
    /** The reader's: runs a jump, which a section that fails to load fails rather than showing why. */
    duringJump?: <T>(jump: () => Promise<T>) => Promise<T>;
  }

  export interface EpubLoader {
    loadText(name: string): Promise<string | null> | null;
    loadBlob(name: string, type?: string): Promise<Blob | null> | null;
    getSize(name: string): number;
  }
  export class EPUB {
    constructor(loader: EpubLoader);
    /** What the EPUB reader parses its container, package and navigation documents with. */
    parser: { parseFromString(text: string, type: DOMParserSupportedType): Document };
    init(): Promise<FoliateBook>;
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
