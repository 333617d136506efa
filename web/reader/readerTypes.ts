// Records of the open book that the reader hands to the shell and the reader controls.
import type { AnnotationColor, BookMetadata, CoverImage, ReadingLocator } from "../shared/types";
import type { ReaderPreferences } from "../shared/preferences";

export interface TocItem {
  id: string;
  label: string;
  navigable: boolean;
  children: TocItem[];
}

export interface TocIndex {
  items: TocItem[];
  targets: Map<string, string>;
  itemIdsByHref: Map<string, string>;
}

/** What the reader knows of one highlight; `cfi` is its key. */
export interface ReaderAnnotation {
  id: string;
  cfi: string;
  sectionIndex: number;
  color: AnnotationColor | string;
}

/** A rectangle in CSS pixels of the top-level document's viewport. */
export interface PageRect {
  top: number;
  right: number;
  bottom: number;
  left: number;
  width: number;
  height: number;
}

export interface TextSelectionInfo {
  cfi: string;
  sectionIndex: number;
  text: string;
  rect: PageRect;
}

export interface PaginationInfo {
  current: number;
  total: number;
}

export interface SearchOptions {
  signal?: AbortSignal;
  onProgress?: (fraction: number) => void;
  onResult?: (result: SearchResult) => void;
}

export interface SearchResult {
  id: string;
  sectionLabel: string;
  excerpt: { before: string; match: string; after: string };
}

export interface SearchSummary {
  resultCount: number;
  truncated: boolean;
}

export interface ReaderOpenOptions {
  initialLocation?: ReadingLocator;
  /**
   * The book's highlights by CFI, kept by the caller and read as they change: the reader draws
   * them as their sections are shown and answers a press on one of them.
   */
  annotations?: ReadonlyMap<string, ReaderAnnotation>;
  preferences?: ReaderPreferences;
  onLocationChange?: (locator: ReadingLocator) => void;
  onPaginationChange?: (pagination: PaginationInfo | null) => void;
  onTextSelection?: (selection: TextSelectionInfo) => void;
  onAnnotationActivate?: (activation: { cfi: string; rect: PageRect }) => void;
  onNavigationHistoryChange?: (canGoBack: boolean) => void;
  onTocItemChange?: (itemId: string | null) => void;
  onReaderInteraction?: () => void;
  /** A move the user asked of the book itself (a link, the saved position) went nowhere; the text says so. */
  onNavigationFailure?: (message: string) => void;
}

export interface ReaderSession {
  /** Title and authors; the cover comes from `readCover`. */
  metadata: BookMetadata;
  /** The book's cover, read once the first page is on screen (or could not be shown); never fails. */
  readCover(): Promise<CoverImage | undefined>;
  toc: TocItem[];
  goBackward(): Promise<void>;
  goForward(): Promise<void>;
  goToLocation(locator: ReadingLocator): Promise<void>;
  goToProgress(fraction: number): Promise<void>;
  goBackToPreviousLocation(): void;
  goToAnnotation(cfi: string): Promise<void>;
  goToTocItem(id: string): Promise<void>;
  search(query: string, options?: SearchOptions): Promise<SearchSummary>;
  /** Resolves with where the match lies on the page, or null when that is not known. */
  goToSearchResult(id: string): Promise<PageRect | null>;
  clearSearch(): Promise<void>;
  /** Draws a highlight put into the open options' `annotations`, or draws it anew after a change. */
  upsertAnnotation(annotation: ReaderAnnotation): void;
  /** Removes the drawing of a highlight taken out of the open options' `annotations`. */
  deleteAnnotation(annotation: ReaderAnnotation): void;
  applyPreferences(preferences: ReaderPreferences): void;
  deselect(): void;
  /**
   * Puts the keyboard focus into the page on screen, so that the keys act there and assistive
   * software reads it: at once, or as soon as the first page is shown, unless the focus was put
   * somewhere else meanwhile.
   */
  focus(): void;
  close(): void;
}
