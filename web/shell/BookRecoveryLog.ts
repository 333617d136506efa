// Which library book the page was showing when its web process ended. The host brings the page
// back at "?recovered=1" and tells it nothing more, so the page notes in its own storage the book
// it is opening or reading, and at a recovered start counts one more ending for that book. A book
// that ended the page twice is marked, and opening it again asks first: the same card otherwise
// froze the window on every press.
import type { BookId } from "../shared/types";

export const BOOK_RECOVERY_KEY = "lumenpage.book-recovery.v1";
/** Endings of the page while one book was shown after which that book is marked. */
export const ENDINGS_BEFORE_ASKING = 2;
/** The most books whose endings are kept; the oldest go first. */
const MAX_BOOKS = 100;
const MAX_ID_LENGTH = 64;

interface RecoveryRecord {
  /** The book being opened or read, or null. */
  showing: BookId | null;
  /** Endings per book, oldest first. */
  endings: [BookId, number][];
}

type RecoveryStorage = Pick<Storage, "getItem" | "setItem">;

const isId = (value: unknown): value is BookId =>
  typeof value === "string" && value.length > 0 && value.length <= MAX_ID_LENGTH;

/** The stored record; anything malformed reads as an empty one. */
function parseRecord(text: string | null): RecoveryRecord {
  const empty: RecoveryRecord = { showing: null, endings: [] };
  if (text === null || text.length > 100_000) return empty;
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null) return empty;
    const { showing, endings } = value as Record<string, unknown>;
    return {
      showing: isId(showing) ? showing : null,
      endings: Array.isArray(endings)
        ? endings
            .filter((entry): entry is [BookId, number] =>
              Array.isArray(entry) && isId(entry[0]) && Number.isSafeInteger(entry[1]) && entry[1] > 0,
            )
            .slice(-MAX_BOOKS)
        : [],
    };
  } catch {
    return empty;
  }
}

function pageStorage(): RecoveryStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export class BookRecoveryLog {
  private record: RecoveryRecord;
  /** The same set until the record changes, so that the library's memoised grid keeps its props. */
  private unshown: ReadonlySet<BookId> | null = null;

  constructor(private readonly storage: RecoveryStorage | null = pageStorage()) {
    let text: string | null = null;
    try {
      text = storage?.getItem(BOOK_RECOVERY_KEY) ?? null;
    } catch {
      // no storage: nothing was noted
    }
    this.record = parseRecord(text);
  }

  /** At the page's start: a page brought back counts one more ending for the book it was showing. */
  start(recovered: boolean): void {
    const { showing } = this.record;
    if (showing === null) return;
    if (recovered) this.countEnding(showing);
    this.record.showing = null;
    this.write();
  }

  /** A library book starts opening; it is being shown until it is left. */
  showing(bookId: BookId): void {
    if (this.record.showing === bookId) return;
    this.record.showing = bookId;
    this.write();
  }

  /** The shown book was left (closed, replaced, or its opening failed). */
  left(): void {
    if (this.record.showing === null) return;
    this.record.showing = null;
    this.write();
  }

  /** The book was read and closed by the user: its endings are forgotten. */
  forget(bookId: BookId): void {
    const endings = this.record.endings.filter(([id]) => id !== bookId);
    if (endings.length === this.record.endings.length) return;
    this.record.endings = endings;
    this.write();
  }

  /** Whether the page ended often enough while the book was shown that opening it asks first. */
  isUnshown(bookId: BookId): boolean {
    return (this.record.endings.find(([id]) => id === bookId)?.[1] ?? 0) >= ENDINGS_BEFORE_ASKING;
  }

  /** The marked books. */
  unshownBooks(): ReadonlySet<BookId> {
    this.unshown ??= new Set(this.record.endings.filter(([, count]) => count >= ENDINGS_BEFORE_ASKING).map(([id]) => id));
    return this.unshown;
  }

  private countEnding(bookId: BookId): void {
    const count = this.record.endings.find(([id]) => id === bookId)?.[1] ?? 0;
    const others = this.record.endings.filter(([id]) => id !== bookId);
    this.record.endings = [...others, [bookId, count + 1] as [BookId, number]].slice(-MAX_BOOKS);
  }

  private write(): void {
    this.unshown = null;
    try {
      this.storage?.setItem(BOOK_RECOVERY_KEY, JSON.stringify(this.record));
    } catch (error) {
      console.warn("Não foi possível anotar o livro aberto.", error);
    }
  }
}
