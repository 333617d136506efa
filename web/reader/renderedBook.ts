// One open book as the controller holds it: the view and everything built around it, made once
// the view is loaded and dropped at close; and how new preferences reach it.
import type { BookView } from "foliate-js/view.js";
import type { HighlightDrawer } from "foliate-js/overlayer.js";
import { DEFAULT_PREFERENCES, LAYOUT_PREFERENCE_KEYS, type ReaderPreferences } from "../shared/preferences";
import { buildBookStyles } from "./book/bookStyles";
import { pageProgressionOf } from "./book/bookLanguage";
import { goToTarget } from "./bookTargets";
import { keepPlace, track, turn } from "./bookMoves";
import { BookSearch, STALE_RESULT_MESSAGE } from "./search/bookSearch";
import { WheelStepper, type KeyboardTarget } from "./readerInput";
import { PageTurns } from "./pageTurns";
import type { PageCounter } from "./pages/pageCounter";
import type { SectionParts } from "./layout/sectionParts";
import type { KeptPlace } from "./layout/keptPlace";
import type { StatedLanguage } from "./content/sectionDocuments";
import type { ReaderAnnotation, ReaderOpenOptions, TocIndex } from "./readerTypes";

const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";

/** The values of the settings whose change lays the book out again, joined by ":". */
export const preferenceKey = (preferences: ReaderPreferences): string =>
  LAYOUT_PREFERENCE_KEYS.map((key) => preferences[key]).join(":");

/** Everything of one open book; dropped at close. */
export interface RenderedBook {
  view: BookView;
  options: ReaderOpenOptions;
  /** Whether this book is still the one open: what runs later than its cause asks first. */
  isOpen(): boolean;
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

const NO_HIGHLIGHTS: ReadonlyMap<string, ReaderAnnotation> = new Map();

/** The record of a book about to open in `view`; `isOpen` tells whether it still is the open one. */
export function makeRenderedBook(
  view: BookView,
  drawHighlight: HighlightDrawer,
  options: ReaderOpenOptions,
  isOpen: () => boolean,
): RenderedBook {
  const preferences = options.preferences ?? DEFAULT_PREFERENCES;
  const state: RenderedBook = {
    view,
    options,
    isOpen,
    highlights: options.annotations ?? NO_HIGHLIGHTS,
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
      isOpen,
    ),
    wheel: new WheelStepper({
      isActive: () => isOpen() && state.preferences.layout === "scrolled",
      clientHeight: () => view.renderer.clientHeight,
      next: (distance) => track(state, view.next(distance)),
      prev: (distance) => track(state, view.prev(distance)),
    }),
    turns: new PageTurns({
      isActive: isOpen,
      // a turn into another section reaches its start or its end, a fraction of it
      next: () => keepPlace(state, () => view.next()),
      prev: () => keepPlace(state, () => view.prev()),
    }),
    keys: {
      goLeft: () => turn(state, pageProgressionOf(view.book) === "rtl" ? 1 : -1),
      goRight: () => turn(state, pageProgressionOf(view.book) === "rtl" ? -1 : 1),
      prev: () => turn(state, -1),
      next: () => turn(state, 1),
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
  return state;
}

/** Gives the book new preferences: its flow and styles, and the page counter's measures when they lay it out again. */
export function applyPreferences(state: RenderedBook, preferences: ReaderPreferences): void {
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
