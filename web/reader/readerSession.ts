// The session the shell is given for the open book: its metadata, contents and cover, and the
// operations on it, each checked before anything moves.
import type { FoliateBook } from "foliate-js/epub.js";
import type { BookMetadata } from "../shared/types";
import type { ReaderPreferences } from "../shared/preferences";
import { buildBookMetadata } from "./book/bookMetadata";
import { readAuthorDirection, readTitleDirection } from "./book/titleDirection";
import { pageProgressionOf } from "./book/bookLanguage";
import { INVALID_TOC_ITEM_MESSAGE, requireTocTarget } from "./book/toc";
import { goToTarget } from "./bookTargets";
import { afterTurn, focusBook, jump, keepPlace } from "./bookMoves";
import { mapRectToPage } from "./pageRect";
import {
  INVALID_ANNOTATION_CFI_MESSAGE,
  INVALID_LOCATION_MESSAGE,
  requireAnnotationCfi,
  requireNavigableLocator,
  requireNavigableProgress,
} from "./readerPositions";
import { toViewAnnotation } from "./viewEvents";
import type { RenderedBook } from "./renderedBook";
import type { PageRect, ReaderSession } from "./readerTypes";

/** The greatest fraction a jump asks of the view. */
const LAST_FRACTION = 1 - 1e-9;

/** What the controller does for the session. */
export interface SessionControl {
  applyPreferences(preferences: ReaderPreferences): void;
  /** Closes the book, which the session checks is still the open one. */
  close(): void;
}

/** Title and authors with their stated directions, and the page progression, of the opened book. */
export function readBookMetadata(book: FoliateBook, fileName: string): BookMetadata {
  const metadata = buildBookMetadata(book.metadata, fileName, undefined);
  const { opf } = book.resources ?? {};
  const titleDir = readTitleDirection(opf);
  // The file name standing in for a missing title has no stated direction.
  if (titleDir && metadata.title !== fileName) metadata.titleDir = titleDir;
  const authorDir = readAuthorDirection(opf);
  if (authorDir && metadata.author !== undefined) metadata.authorDir = authorDir;
  metadata.progression = pageProgressionOf(book);
  return metadata;
}

/** Where the search result jumped to lies on the page, when its section is on screen. */
function searchHitRect(state: RenderedBook): PageRect | null {
  const { view, searchHit } = state;
  if (searchHit === null || !state.isOpen()) return null;
  const resolved = view.resolveNavigation(searchHit);
  const doc = view.renderer.getContents().find((content) => content.index === resolved?.index)?.doc;
  const range = doc ? resolved?.anchor?.(doc) : null;
  if (!doc || !range || typeof (range as Range).getClientRects !== "function") return null;
  return mapRectToPage(doc, range as Range);
}

export function createReaderSession(
  state: RenderedBook,
  { metadata, readCover }: Pick<ReaderSession, "metadata" | "readCover">,
  control: SessionControl,
): ReaderSession {
  const { view, search } = state;
  return {
    metadata,
    readCover,
    toc: state.toc.items,
    goBackward: () => state.keys.goLeft() as Promise<void>,
    goForward: () => state.keys.goRight() as Promise<void>,
    goToLocation: async (locator) => {
      const cfi = requireNavigableLocator(locator).value;
      await jump(state, () => goToTarget(view, cfi, INVALID_LOCATION_MESSAGE, state.lacking));
    },
    goToProgress: async (fraction) => {
      const target = requireNavigableProgress(fraction);
      // the view takes 1 as the last spine item, which may be one read apart or one the book
      // lacks; just under 1 is the end of the last section read in order
      await jump(state, () => keepPlace(state, () => view.goToFraction(Math.min(target, LAST_FRACTION))));
    },
    goBackToPreviousLocation: () => void afterTurn(state, async () => view.history.back()),
    goToAnnotation: async (cfi) => {
      const target = requireAnnotationCfi(cfi);
      await jump(state, () => goToTarget(view, target, INVALID_ANNOTATION_CFI_MESSAGE, state.lacking));
    },
    goToTocItem: async (id) => {
      const target = requireTocTarget(state.toc, id);
      await jump(state, () => goToTarget(view, target, INVALID_TOC_ITEM_MESSAGE, state.lacking));
    },
    search: (query, searchOptions) => search.search(query, searchOptions),
    goToSearchResult: async (id) => {
      await jump(state, () => search.goToSearchResult(id));
      return searchHitRect(state);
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
    applyPreferences: (preferences) => control.applyPreferences(preferences),
    deselect: () => view.deselect(),
    focus: () => focusBook(state),
    close: () => {
      if (state.isOpen()) control.close();
    },
  };
}
