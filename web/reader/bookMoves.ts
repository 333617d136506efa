// The reader's moves in the open book: the first display, page turns, jumps and the book's own
// links. Each marks the view busy while it runs, and what finishes after a wait first checks that
// its book is still the open one.
import type { BookView } from "foliate-js/view.js";
import type { ReadingLocator } from "../shared/types";
import { isCfiText } from "../shared/readingLocator";
import { focusIsLost } from "../shared/keyboardFocus";
import { goToTarget, isBookSection } from "./bookTargets";
import { turnPastEmptyPages } from "./layout/emptyPages";
import type { TurnStep } from "./pageTurns";
import type { RenderedBook } from "./renderedBook";

/** Shown when a link of the book leads to a part of it that cannot be shown. */
export const UNREACHABLE_LINK_MESSAGE = "Esta ligação leva a uma parte do livro que não pode ser aberta.";
/** Shown when the book opens at its beginning because its saved position cannot be shown. */
export const UNREACHABLE_SAVED_POSITION_MESSAGE = "Não foi possível voltar à posição salva; o livro foi aberto no início.";

/** Focuses the first page on screen: its frame's document takes the keys and is read aloud. */
function focusPage(view: BookView): void {
  view.renderer.getContents()[0]?.doc?.defaultView?.focus();
}

/**
 * Marks the view busy while one of the reader's moves is under way, so that assistive software,
 * and whatever drives the window, can tell when the reader takes its next input.
 */
export function track<T>(state: RenderedBook, move: Promise<T>): Promise<T> {
  const { view } = state;
  // a move may replace the frame that holds the focus (a new spread, a run of another layout)
  const focused = document.activeElement === view;
  state.moves += 1;
  view.setAttribute("aria-busy", "true");
  return move.finally(() => {
    state.moves -= 1;
    if (state.moves === 0) view.removeAttribute("aria-busy");
    if (focused && state.isOpen() && focusIsLost()) focusPage(view);
  });
}

/** A move that may reach a fraction of a section, anchored afterwards to the text it shows. */
export function keepPlace<T>(state: RenderedBook, move: () => Promise<T>): Promise<T> {
  return state.place ? state.place.keep(move) : move();
}

export function turn(state: RenderedBook, step: TurnStep): Promise<void> {
  return track(state, state.turns.turn(step));
}

/**
 * A jump waits for the running page turn, which would make the renderer ignore it, and records
 * the place it leaves, also when it is the first jump of a book opened without a saved position
 * (whose first page is in no history entry), so that the back button returns there.
 */
export function jump<T>(state: RenderedBook, move: () => Promise<T>): Promise<T> {
  return afterTurn(state, () => {
    recordPlaceLeft(state);
    return move();
  });
}

export function afterTurn<T>(state: RenderedBook, move: () => Promise<T>): Promise<T> {
  return track(state, state.turns.settle().then(move));
}

function recordPlaceLeft(state: RenderedBook): void {
  const cfi = state.view.lastLocation?.cfi;
  if (state.historyStarted || !state.isOpen() || !isCfiText(cfi)) return;
  state.historyStarted = true;
  state.view.history.pushState(cfi);
}

/** Follows a link of the book; one that leads nowhere it can show leaves the reader where it was and says so. */
export function followLink(state: RenderedBook, href: string): Promise<void> {
  const { view } = state;
  return jump(state, () => goToTarget(view, href, UNREACHABLE_LINK_MESSAGE, state.lacking)).catch((error: unknown) => {
    console.warn("Não foi possível seguir a ligação do livro.", error);
    if (state.isOpen()) state.options.onNavigationFailure?.(UNREACHABLE_LINK_MESSAGE);
  });
}

/** The focus into the page on screen, once the first page is there, unless it was moved meanwhile. */
export function focusBook(state: RenderedBook): void {
  const { view } = state;
  // at once when the page is there, so that a jump started next keeps the focus in the book
  if (state.firstPageEnded) return focusPage(view);
  const asked = document.activeElement;
  void state.firstPage.then(() => {
    if (!state.isOpen() || (document.activeElement !== asked && !focusIsLost())) return;
    focusPage(view);
  });
}

/**
 * Starts the first display, past pages that show nothing; the promise settles when it has,
 * shown or not, and never fails.
 */
export function showFirstPage(state: RenderedBook, initialLocation: ReadingLocator | undefined): Promise<void> {
  const { view } = state;
  const first = initialLocation ? restorePosition(state, initialLocation.value) : view.renderer.next();
  return first
    .catch((error: unknown) => {
      console.error("Não foi possível restaurar a posição do EPUB.", error);
      if (!state.isOpen()) return;
      state.options.onNavigationFailure?.(UNREACHABLE_SAVED_POSITION_MESSAGE);
      return view.renderer.next();
    })
    .then(() => turnPastEmptyPages(view, state.isOpen))
    .catch((error: unknown) => {
      console.error("Falha ao renderizar a primeira seção do EPUB.", error);
    });
}

async function restorePosition(state: RenderedBook, cfi: string): Promise<void> {
  const { view } = state;
  // A saved place in a section the book lacks opens there, on the page that says why: the
  // reading place stays the user's, not the book's first page.
  if (!isBookSection(view, view.resolveNavigation(cfi)?.index)) {
    throw new Error(`A posição salva nomeia uma seção que o livro não mostra: ${cfi.slice(0, 200)}`);
  }
  await view.init({ lastLocation: cfi });
  // A CFI naming a section the book does not have settles without showing anything.
  if (state.isOpen() && view.renderer.getContents().length === 0) {
    throw new Error(`Nenhuma seção exibida para ${cfi.slice(0, 200)}`);
  }
}
