// Writes the reading position of the open book once reading pauses: each change restarts the
// wait, and a flush writes the pending one at once (before another book opens, a close, unmount).
// Saves run one after another, so an older position never lands after a newer one, and a flush
// returns only once every save started before it has ended.
import type { BookId, ReadingLocator } from "../shared/types";

/** Quiet time after the last page turn before the position is written. */
export const POSITION_SAVE_DELAY = 900;

type SavePosition = (bookId: BookId, location: ReadingLocator) => Promise<void>;

interface PendingPosition {
  bookId: BookId;
  location: ReadingLocator;
}

export class PositionSaver {
  private pending: PendingPosition | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastSave: Promise<void> = Promise.resolve();

  /** `openBookKey` answers the open book's key (a `BookId`, or a preview's key), or null when none is open. */
  constructor(
    private readonly save: SavePosition,
    private readonly openBookKey: () => string | null,
    private readonly delay = POSITION_SAVE_DELAY,
  ) {}

  /** Keeps the position and restarts the wait; false (and nothing kept) when the book is not the open one. */
  record(bookId: BookId, location: ReadingLocator): boolean {
    if (this.openBookKey() !== bookId) return false;
    this.pending = { bookId, location };
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      const pending = this.takePending();
      if (!pending) return;
      this.enqueue(pending).catch((error: unknown) => {
        console.error("Falha ao salvar o progresso de leitura.", error);
      });
    }, this.delay);
    return true;
  }

  /** Writes the pending position now; the save's failure goes to the caller. */
  async flush(): Promise<void> {
    this.cancelTimer();
    const pending = this.takePending();
    if (pending) await this.enqueue(pending);
    else await this.lastSave;
  }

  private enqueue(pending: PendingPosition): Promise<void> {
    const saved = this.lastSave.then(() => this.save(pending.bookId, pending.location));
    // the chain only orders the saves; each failure goes to its own caller
    this.lastSave = saved.catch(() => undefined);
    return saved;
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private takePending(): PendingPosition | null {
    const pending = this.pending;
    this.pending = null;
    return pending;
  }
}
