// Which book is open: its key, its library id and the reader's handle of it. The reader session
// sets it as an opening starts and clears it when the book is left; the position saver and the
// record hooks only read it, so none of them keeps a copy to hold in step.
import type { ReaderSession } from "../reader";
import type { BookId } from "../shared/types";

export const NO_OPEN_BOOK_MESSAGE = "Nenhum livro está aberto.";

/** The open book's reader session; a request without one is refused with the one message. */
export function requireSession(session: () => ReaderSession | null): ReaderSession {
  const open = session();
  if (!open) throw new Error(NO_OPEN_BOOK_MESSAGE);
  return open;
}

export class OpenBook {
  private openKey: string | null = null;
  private libraryId: BookId | null = null;
  private handle: ReaderSession | null = null;

  // getters as fields, so that they are handed around unbound

  /** The open book: a library book's id, or "preview:" and the file name; null when none. */
  readonly key = (): string | null => this.openKey;
  /** The open library book's id; null with no book or a preview. */
  readonly libraryBookId = (): BookId | null => this.libraryId;
  /** The reader's handle of the open book, once it has opened; null otherwise. */
  readonly session = (): ReaderSession | null => this.handle;

  /** A book starts opening: a library book under its id, a preview under its file name. */
  enter(libraryBookId: BookId | null, fileName: string): void {
    this.openKey = libraryBookId ?? `preview:${fileName}`;
    this.libraryId = libraryBookId;
  }

  attach(session: ReaderSession | null): void {
    this.handle = session;
  }

  leave(): void {
    this.openKey = null;
    this.libraryId = null;
    this.handle = null;
  }
}
