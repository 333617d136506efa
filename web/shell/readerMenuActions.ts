// What the header's reader menus ask of the open book. Each request goes to the reader's session,
// or is refused when no book is open; every navigation first drops the highlight popover. A jump
// that closes its menu (a position, a contents entry) puts the keyboard focus into the book.
import type { PageRect, ReaderSession, SearchOptions, SearchSummary } from "../reader";
import { getErrorMessage } from "../shared/errorMessage";
import { requireSession } from "./OpenBook";

export const TOC_JUMP_FAILURE_MESSAGE = "Não foi possível abrir este item do sumário.";

export interface ReaderMenuContext {
  session(): ReaderSession | null;
  /** Forgets the highlight popover's target (a no-op until highlights are shown). */
  clearAnnotationPopover(): void;
  /** Closes the highlight popover and every open header menu. */
  readerInteraction(): void;
  /** Shows a failure of the reader's where no menu is left open to show it. */
  notify(message: string): void;
}

export interface ReaderMenuActions {
  goToProgress(fraction: number): Promise<void>;
  search(query: string, options: SearchOptions): Promise<SearchSummary>;
  goToSearchResult(id: string): Promise<PageRect | null>;
  clearSearch(): Promise<void>;
  goToTocItem(id: string): void;
}

export function readerMenuActions(context: ReaderMenuContext): ReaderMenuActions {
  async function navigate<T>(move: (session: ReaderSession) => Promise<T>): Promise<T> {
    const session = requireSession(context.session);
    context.clearAnnotationPopover();
    return move(session);
  }

  return {
    goToProgress: (fraction) =>
      navigate(async (session) => {
        await session.goToProgress(fraction);
        session.focus();
      }),
    search: (query, options) => navigate((session) => session.search(query, options)),
    goToSearchResult: (id) => navigate((session) => session.goToSearchResult(id)),
    clearSearch: () => context.session()?.clearSearch() ?? Promise.resolve(),
    goToTocItem: (id) => {
      context.readerInteraction();
      const session = context.session();
      if (!session) return;
      session.focus();
      // the contents menu closed before the jump: the reader's notice says where it did not go
      session.goToTocItem(id).catch((error: unknown) => {
        console.error(TOC_JUMP_FAILURE_MESSAGE, error);
        context.notify(getErrorMessage(error, TOC_JUMP_FAILURE_MESSAGE));
      });
    },
  };
}
