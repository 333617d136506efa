// The only owner of the book on screen: opens it in a `foliate-view`, turns the element's events
// into the shell's callbacks and gives the shell a session of operations on the open book.
import { DEFAULT_PREFERENCES, LAYOUT_PREFERENCE_KEYS } from "../shared/preferences";
import type { PickedFile, ReadingLocator } from "../shared/types";
import type { ReaderPreferences } from "../shared/preferences";
import { buildBookMetadata, extractCover } from "./book/bookMetadata";
import { firstPagePainted } from "./firstPaint";
import { BookSearch, STALE_RESULT_MESSAGE } from "./search/bookSearch";
import { paceSearchMarks } from "./search/searchMarks";
import { buildBookStyles } from "./book/bookStyles";
import type { BookView } from "foliate-js/view.js";
import type { HighlightDrawer } from "foliate-js/overlayer.js";
import { loadBookView, loadHighlightDrawer, preloadBookModules } from "./viewLoader";
import { makeEpubBook } from "./content/epubBook";
import { openingErrorOf } from "./content/openingErrors";
import { PageCounter } from "./pages/pageCounter";
import { mapRectToPage } from "./pageRect";
import { attachViewEvents, toViewAnnotation } from "./viewEvents";
import { handleReaderKeydown, WheelStepper, type KeyboardTarget } from "./readerInput";
import { PageTurns, type TurnStep } from "./pageTurns";
import type { PageRect, ReaderAnnotation, ReaderOpenOptions, ReaderSession, TocIndex } from "./readerTypes";
import { isCfiText } from "../shared/readingLocator";
import { focusIsLost } from "../shared/keyboardFocus";
import {
  INVALID_ANNOTATION_CFI_MESSAGE,
  INVALID_LOCATION_MESSAGE,
  requireAnnotationCfi,
  requireNavigableLocator,
  requireNavigableProgress,
} from "./readerPositions";
import { mapPrefixedStyles } from "./content/prefixedCss";
import {
  lendRootAsBody,
  readStatedLanguage,
  settleViewport,
  type StatedLanguage,
} from "./content/sectionDocuments";
import { weighSections } from "./pages/sectionWeights";
import { chooseRenderer, fixedSections, spreadsNone } from "./layout/sectionLayouts";
import { readAuthorDirection, readTitleDirection } from "./book/titleDirection";
import { pageProgressionOf } from "./book/bookLanguage";
import { INVALID_TOC_ITEM_MESSAGE, buildToc, requireTocTarget } from "./book/toc";
import { goToTarget, isBookSection, lackingSections } from "./bookTargets";
import { UNSHOWABLE_TYPE } from "./content/bookContent";
import { turnPastEmptyPages } from "./layout/emptyPages";
import { SectionParts } from "./layout/sectionParts";
import { KeptPlace } from "./layout/keptPlace";
import { LARGE_SECTION_MESSAGE, NO_LAYOUT_NOTICES, watchLargeSections, type LayoutNotices } from "./layout/largeSections";

const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";

/** The values of the settings whose change lays the book out again, joined by ":". */
export const preferenceKey = (preferences: ReaderPreferences): string =>
  LAYOUT_PREFERENCE_KEYS.map((key) => preferences[key]).join(":");

/** The greatest fraction a jump asks of the view. */
const LAST_FRACTION = 1 - 1e-9;

/** Shown when a link of the book leads to a part of it that cannot be shown. */
export const UNREACHABLE_LINK_MESSAGE = "Esta ligação leva a uma parte do livro que não pode ser aberta.";
/** Shown when the book opens at its beginning because its saved position cannot be shown. */
export const UNREACHABLE_SAVED_POSITION_MESSAGE = "Não foi possível voltar à posição salva; o livro foi aberto no início.";

/** Focuses the first page on screen: its frame's document takes the keys and is read aloud. */
function focusPage(view: BookView): void {
  view.renderer.getContents()[0]?.doc?.defaultView?.focus();
}

/** Everything of one open book; dropped at close. */
interface RenderedBook {
  view: BookView;
  options: ReaderOpenOptions;
  /** The highlights by CFI, as the open options hand them (read, never kept here). */
  highlights: ReadonlyMap<string, ReaderAnnotation>;
  drawHighlight: HighlightDrawer;
  reducedMotion: MediaQueryList;
  preferences: ReaderPreferences;
  preferenceKey: string;
  toc: TocIndex;
  search: BookSearch;
  wheel: WheelStepper;
  turns: PageTurns;
  /** The page turns the keys ask for. */
  keys: KeyboardTarget;
  /** How many of the reader's moves (the opening, turns, jumps) are under way. */
  moves: number;
  /** Settles once the first display has ended, shown or not. */
  firstPage: Promise<unknown>;
  firstPageEnded: boolean;
  pageCounter: PageCounter | null;
  /** Lays very large sections out in parts (the reflowable renderer only). */
  parts: SectionParts | null;
  /** Keeps the place on screen while the book is laid out again. */
  place: KeptPlace | null;
  /** The CFI of the position last reported. */
  reportedCfi: string | null;
  /** The `lang` and `dir` each section document stated before the view filled them in. */
  statedLanguage: WeakMap<Document, StatedLanguage>;
  /** The sections whose file the book lacks: no jump goes there and turns pass over them. */
  lacking: ReadonlySet<number>;
  /** Whether the navigation history holds an entry yet. */
  historyStarted: boolean;
  /** The CFI of the search result jumped to last. */
  searchHit: string | null;
  /** The progress of the last place in the reading order, kept while a non-linear section shows. */
  readingProgress: number | null;
}

export class ReaderController {
  private view: BookView | null = null;
  private removeWindowKeydown: (() => void) | null = null;
  private removeMotionPreferenceListener: (() => void) | null = null;
  private removeHistoryListener: (() => void) | null = null;
  private removePaginationListener: (() => void) | null = null;
  private cancelSearch: (() => void) | null = null;
  private stopLargeSections: (() => void) | null = null;
  /** Shown over the book while a large section is laid out. */
  private busyStatus: HTMLElement | null = null;
  /** Settles what waits for the open book's first page when the book is closed before it. */
  private settleClosed: (() => void) | null = null;

  /** `layoutNotices`: how the host's web-process watch hears of a long layout. */
  constructor(private readonly layoutNotices: LayoutNotices = NO_LAYOUT_NOTICES) {}

  /** Loads the reader's code ahead of the first opening; never fails. */
  preload(): Promise<void> {
    return preloadBookModules();
  }

  async open(file: PickedFile, surface: HTMLElement, options: ReaderOpenOptions = {}): Promise<ReaderSession> {
    this.close();
    const [view, drawHighlight] = await Promise.all([loadBookView(), loadHighlightDrawer()]);
    const preferences = options.preferences ?? DEFAULT_PREFERENCES;
    const state: RenderedBook = {
      view,
      options,
      highlights: options.annotations ?? new Map(),
      drawHighlight,
      reducedMotion: window.matchMedia(REDUCED_MOTION_QUERY),
      preferences,
      preferenceKey: preferenceKey(preferences),
      toc: { items: [], targets: new Map(), itemIdsByHref: new Map() },
      search: new BookSearch(
        {
          get book() {
            return view.book;
          },
          search: (searchOptions) => view.search(searchOptions),
          clearSearch: () => view.clearSearch(),
          goTo: async (cfi) => {
            await goToTarget(view, cfi, STALE_RESULT_MESSAGE, state.lacking);
            state.searchHit = cfi;
          },
        },
        () => this.view === view,
      ),
      wheel: new WheelStepper({
        isActive: () => this.view === view && state.preferences.layout === "scrolled",
        clientHeight: () => view.renderer.clientHeight,
        next: (distance) => this.track(state, view.next(distance)),
        prev: (distance) => this.track(state, view.prev(distance)),
      }),
      turns: new PageTurns({
        isActive: () => this.view === view,
        // a turn into another section reaches its start or its end, a fraction of it
        next: () => this.keepPlace(state, () => view.next()),
        prev: () => this.keepPlace(state, () => view.prev()),
      }),
      keys: {
        goLeft: () => this.turn(state, pageProgressionOf(view.book) === "rtl" ? 1 : -1),
        goRight: () => this.turn(state, pageProgressionOf(view.book) === "rtl" ? -1 : 1),
        prev: () => this.turn(state, -1),
        next: () => this.turn(state, 1),
      },
      moves: 0,
      firstPage: Promise.resolve(),
      firstPageEnded: false,
      pageCounter: null,
      parts: null,
      place: null,
      reportedCfi: null,
      statedLanguage: new WeakMap(),
      lacking: new Set(),
      historyStarted: Boolean(options.initialLocation),
      searchHit: null,
      readingProgress: options.initialLocation?.progress ?? null,
    };
    this.cancelSearch = () => void state.search.endSearch(true);

    const onHistoryChange = () => {
      state.historyStarted = true;
      options.onNavigationHistoryChange?.(view.history.canGoBack);
    };
    view.history.addEventListener("index-change", onHistoryChange);
    this.removeHistoryListener = () => view.history.removeEventListener("index-change", onHistoryChange);
    options.onNavigationHistoryChange?.(false);

    paceSearchMarks(view, () => this.view === view);
    view.classList.add("foliate-reader-view");
    view.addEventListener("external-link", (event) => event.preventDefault());
    // the view would follow a link inside the book itself, and say nothing when it goes nowhere
    view.addEventListener("link", (event) => {
      event.preventDefault();
      const href = (event as CustomEvent<{ href?: unknown } | null>).detail?.href;
      if (typeof href === "string") void this.followLink(state, href);
    });
    attachViewEvents(state, {
      isOpen: () => this.view === view,
      followLink: (href) => this.followLink(state, href),
      onKeydown: (event) => this.handleKeydown(event, state, true),
    });

    // beside the book only while a large section is laid out
    const busyStatus = document.createElement("p");
    busyStatus.className = "reader-surface__busy";
    busyStatus.setAttribute("role", "status");
    busyStatus.textContent = LARGE_SECTION_MESSAGE;
    this.busyStatus = busyStatus;
    const showBusy = (busy: boolean) => (busy ? surface.append(busyStatus) : busyStatus.remove());
    surface.replaceChildren(view);
    this.view = view;
    const onKeydown = (event: KeyboardEvent) => this.handleKeydown(event, state);
    window.addEventListener("keydown", onKeydown);
    this.removeWindowKeydown = () => window.removeEventListener("keydown", onKeydown);

    try {
      const book = await makeEpubBook(file);
      state.lacking = lackingSections(
        book.sections,
        ({ id }) => typeof id === "string" && book.resources?.getItemByHref?.(id)?.mediaType === UNSHOWABLE_TYPE,
      );
      chooseRenderer(view, book);
      await view.open(book).catch((error: unknown) => {
        throw openingErrorOf(error);
      });
      const { renderer } = view;
      // no spreads: one column of running text at a time, as fixed pages show one page
      if (spreadsNone(view.book)) renderer.setAttribute("max-column-count", "1");
      this.stopLargeSections = watchLargeSections(view.book.sections, renderer, showBusy, this.layoutNotices, view.book.handedBytes);
      if (renderer.localName === "foliate-paginator") {
        const sizeOf = (index: number) => Number(view.book.sections[index]?.size) || 0;
        state.parts = new SectionParts(renderer, sizeOf);
      }
      state.place = new KeptPlace(renderer);
      this.watchSectionLoads(state);
      let painted = () => {};
      const afterFirstPaint = new Promise<void>((resolve) => (painted = resolve));
      const pageCounter = new PageCounter({
        renderer,
        // weighing reads every section's text from the zip: never while the first page loads
        sectionWeights: afterFirstPaint.then(() => weighSections(view.book)),
        getPreferences: () => state.preferences,
        report: (pagination) => options.onPaginationChange?.(pagination),
      });
      state.pageCounter = pageCounter;
      this.removePaginationListener = () => pageCounter.stop();
      state.toc = buildToc(view.book.toc);

      const applyMotion = () => renderer.toggleAttribute("animated", !state.reducedMotion.matches);
      applyMotion();
      state.reducedMotion.addEventListener("change", applyMotion);
      this.removeMotionPreferenceListener = () => state.reducedMotion.removeEventListener("change", applyMotion);

      renderer.addEventListener("wheel", (event) => this.handleWheel(event, state), { capture: true, passive: false });
      this.applyPreferences(state, preferences);
      const closed = new Promise<void>((resolve) => (this.settleClosed = resolve));
      const shown = this.track(state, Promise.race([this.showFirstPage(state, options.initialLocation), closed]));
      state.firstPage = shown.then(() => {
        state.firstPageEnded = true;
      });
      // Reading the cover from the zip waits until the first page is on screen.
      const firstPaint = firstPagePainted(view, shown);
      void firstPaint.then(painted);
      const cover = firstPaint.then(() => (this.view === view ? extractCover(view) : undefined));

      const metadata = buildBookMetadata(view.book.metadata, file.name, undefined);
      const { opf } = view.book.resources ?? {};
      const titleDir = readTitleDirection(opf);
      // The file name standing in for a missing title has no stated direction.
      if (titleDir && metadata.title !== file.name) metadata.titleDir = titleDir;
      const authorDir = readAuthorDirection(opf);
      if (authorDir && metadata.author !== undefined) metadata.authorDir = authorDir;
      metadata.progression = pageProgressionOf(view.book);
      return this.createSession(state, { metadata, readCover: () => cover });
    } catch (error) {
      this.close();
      throw error;
    }
  }

  close(): void {
    this.settleClosed?.();
    this.settleClosed = null;
    this.cancelSearch?.();
    this.cancelSearch = null;
    this.removeWindowKeydown?.();
    this.removeWindowKeydown = null;
    this.removeMotionPreferenceListener?.();
    this.removeMotionPreferenceListener = null;
    this.removeHistoryListener?.();
    this.removeHistoryListener = null;
    this.removePaginationListener?.();
    this.removePaginationListener = null;
    this.stopLargeSections?.();
    this.stopLargeSections = null;
    this.busyStatus?.remove();
    this.busyStatus = null;
    const view = this.view;
    if (!view) return;
    this.view = null;
    try {
      view.close();
    } catch (error) {
      // The renderer has nothing to tear down when no section was displayed yet.
      console.warn(error);
    }
    view.book?.destroy?.();
    view.remove();
  }

  /**
   * Starts the first display, past pages that show nothing; the promise settles when it has,
   * shown or not, and never fails.
   */
  private showFirstPage(state: RenderedBook, initialLocation: ReadingLocator | undefined): Promise<void> {
    const { view } = state;
    const first = initialLocation ? this.restorePosition(state, initialLocation.value) : view.renderer.next();
    return first
      .catch((error: unknown) => {
        console.error("Não foi possível restaurar a posição do EPUB.", error);
        if (this.view !== view) return;
        state.options.onNavigationFailure?.(UNREACHABLE_SAVED_POSITION_MESSAGE);
        return view.renderer.next();
      })
      .then(() => turnPastEmptyPages(view, () => this.view === view))
      .catch((error: unknown) => {
        console.error("Falha ao renderizar a primeira seção do EPUB.", error);
      });
  }

  private async restorePosition(state: RenderedBook, cfi: string): Promise<void> {
    const { view } = state;
    // A saved place in a section the book lacks opens there, on the page that says why: the
    // reading place stays the user's, not the book's first page.
    if (!isBookSection(view, view.resolveNavigation(cfi)?.index)) {
      throw new Error(`A posição salva nomeia uma seção que o livro não mostra: ${cfi.slice(0, 200)}`);
    }
    await view.init({ lastLocation: cfi });
    // A CFI naming a section the book does not have settles without showing anything.
    if (this.view === view && view.renderer.getContents().length === 0) {
      throw new Error(`Nenhuma seção exibida para ${cfi.slice(0, 200)}`);
    }
  }

  /**
   * Sees each section document as the renderer loads it, before the view does and before it is
   * laid out: the capture phase at the view's root runs ahead of the view's own listener.
   */
  private watchSectionLoads(state: RenderedBook): void {
    const { renderer } = state.view;
    const fixed = fixedSections(state.view.book);
    renderer.getRootNode().addEventListener(
      "load",
      (event) => {
        const { doc, index } = (event as CustomEvent<{ doc?: unknown; index?: unknown } | null>).detail ?? {};
        // the document comes from the section's frame, another realm: no instanceof test holds
        if (event.target !== renderer || typeof doc !== "object" || doc === null || !("documentElement" in doc)) return;
        const sectionDoc = doc as Document;
        state.statedLanguage.set(sectionDoc, readStatedLanguage(sectionDoc));
        lendRootAsBody(sectionDoc);
        mapPrefixedStyles(sectionDoc);
        if (typeof index === "number" && fixed[index]) settleViewport(sectionDoc);
        if (typeof index === "number") state.parts?.prepare(sectionDoc, index);
      },
      { capture: true },
    );
  }

  private applyPreferences(state: RenderedBook, preferences: ReaderPreferences): void {
    const key = preferenceKey(preferences);
    const changed = key !== state.preferenceKey;
    if (changed) {
      state.preferenceKey = key;
      state.pageCounter?.forget();
    }
    state.preferences = preferences;
    state.wheel.reset();
    const { renderer } = state.view;
    renderer.setAttribute("flow", preferences.layout);
    // The fixed-layout renderer has no setStyles: those books keep their own look.
    if (typeof renderer.setStyles === "function") renderer.setStyles(buildBookStyles(preferences));
    if (changed || !state.pageCounter?.hasMeasures) state.pageCounter?.scheduleRefinement();
  }

  private handleKeydown(event: KeyboardEvent, state: RenderedBook, insideBook = false): void {
    handleReaderKeydown(event, state.keys, () => state.options.onReaderInteraction?.(), { insideBook });
  }

  /** The focus into the page on screen, once the first page is there, unless it was moved meanwhile. */
  private focusBook(state: RenderedBook): void {
    const { view } = state;
    // at once when the page is there, so that a jump started next keeps the focus in the book
    if (state.firstPageEnded) return focusPage(view);
    const asked = document.activeElement;
    void state.firstPage.then(() => {
      if (this.view !== view || (document.activeElement !== asked && !focusIsLost())) return;
      focusPage(view);
    });
  }

  /**
   * Marks the view busy while one of the reader's moves is under way, so that assistive software,
   * and whatever drives the window, can tell when the reader takes its next input.
   */
  private track<T>(state: RenderedBook, move: Promise<T>): Promise<T> {
    const { view } = state;
    // a move may replace the frame that holds the focus (a new spread, a run of another layout)
    const focused = document.activeElement === view;
    state.moves += 1;
    view.setAttribute("aria-busy", "true");
    return move.finally(() => {
      state.moves -= 1;
      if (state.moves === 0) view.removeAttribute("aria-busy");
      if (focused && this.view === view && focusIsLost()) focusPage(view);
    });
  }

  /** A move that may reach a fraction of a section, anchored afterwards to the text it shows. */
  private keepPlace<T>(state: RenderedBook, move: () => Promise<T>): Promise<T> {
    return state.place ? state.place.keep(move) : move();
  }

  private turn(state: RenderedBook, step: TurnStep): Promise<void> {
    return this.track(state, state.turns.turn(step));
  }

  /**
   * A jump waits for the running page turn, which would make the renderer ignore it, and records
   * the place it leaves, also when it is the first jump of a book opened without a saved position
   * (whose first page is in no history entry), so that the back button returns there.
   */
  private jump<T>(state: RenderedBook, move: () => Promise<T>): Promise<T> {
    return this.afterTurn(state, () => {
      this.recordPlaceLeft(state);
      return move();
    });
  }

  private afterTurn<T>(state: RenderedBook, move: () => Promise<T>): Promise<T> {
    return this.track(state, state.turns.settle().then(move));
  }

  private recordPlaceLeft(state: RenderedBook): void {
    const cfi = state.view.lastLocation?.cfi;
    if (state.historyStarted || this.view !== state.view || !isCfiText(cfi)) return;
    state.historyStarted = true;
    state.view.history.pushState(cfi);
  }

  /** Follows a link of the book; one that leads nowhere it can show leaves the reader where it was and says so. */
  private followLink(state: RenderedBook, href: string): Promise<void> {
    const { view } = state;
    return this.jump(state, () => goToTarget(view, href, UNREACHABLE_LINK_MESSAGE, state.lacking)).catch((error: unknown) => {
      console.warn("Não foi possível seguir a ligação do livro.", error);
      if (this.view === view) state.options.onNavigationFailure?.(UNREACHABLE_LINK_MESSAGE);
    });
  }

  /** Where the search result jumped to lies on the page, when its section is on screen. */
  private searchHitRect(state: RenderedBook): PageRect | null {
    const { view, searchHit } = state;
    if (searchHit === null || this.view !== view) return null;
    const resolved = view.resolveNavigation(searchHit);
    const doc = view.renderer.getContents().find((content) => content.index === resolved?.index)?.doc;
    const range = doc ? resolved?.anchor?.(doc) : null;
    if (!doc || !range || typeof (range as Range).getClientRects !== "function") return null;
    return mapRectToPage(doc, range as Range);
  }

  private handleWheel(event: WheelEvent, state: RenderedBook): void {
    state.wheel.handle(event, state.preferences.layout === "scrolled" && !state.reducedMotion.matches);
  }

  private createSession(state: RenderedBook, { metadata, readCover }: Pick<ReaderSession, "metadata" | "readCover">): ReaderSession {
    const { view, search } = state;
    return {
      metadata,
      readCover,
      toc: state.toc.items,
      goBackward: () => state.keys.goLeft() as Promise<void>,
      goForward: () => state.keys.goRight() as Promise<void>,
      goToLocation: async (locator) => {
        const cfi = requireNavigableLocator(locator).value;
        await this.jump(state, () => goToTarget(view, cfi, INVALID_LOCATION_MESSAGE, state.lacking));
      },
      goToProgress: async (fraction) => {
        const target = requireNavigableProgress(fraction);
        // the view takes 1 as the last spine item, which may be one read apart or one the book
        // lacks; just under 1 is the end of the last section read in order
        await this.jump(state, () => this.keepPlace(state, () => view.goToFraction(Math.min(target, LAST_FRACTION))));
      },
      goBackToPreviousLocation: () => void this.afterTurn(state, async () => view.history.back()),
      goToAnnotation: async (cfi) => {
        const target = requireAnnotationCfi(cfi);
        await this.jump(state, () => goToTarget(view, target, INVALID_ANNOTATION_CFI_MESSAGE, state.lacking));
      },
      goToTocItem: async (id) => {
        const target = requireTocTarget(state.toc, id);
        await this.jump(state, () => goToTarget(view, target, INVALID_TOC_ITEM_MESSAGE, state.lacking));
      },
      search: (query, searchOptions) => search.search(query, searchOptions),
      goToSearchResult: async (id) => {
        await this.jump(state, () => search.goToSearchResult(id));
        return this.searchHitRect(state);
      },
      clearSearch: () => search.clearSearch(),
      // the highlights themselves are the open options' `annotations`: only their drawing changes here
      upsertAnnotation: (annotation) => {
        view.addAnnotation(toViewAnnotation(annotation)).catch((error: unknown) => {
          console.error("Não foi possível exibir a marcação.", error);
        });
      },
      deleteAnnotation: (annotation) => {
        view.deleteAnnotation(toViewAnnotation(annotation)).catch((error: unknown) => {
          console.error("Não foi possível remover a marcação da página.", error);
        });
      },
      applyPreferences: (preferences) => this.applyPreferences(state, preferences),
      deselect: () => view.deselect(),
      focus: () => this.focusBook(state),
      close: () => {
        if (this.view === view) this.close();
      },
    };
  }
}
