// The cover object URLs of the library list. A list of thousands of books is shown at once and
// its covers fill in afterwards, a few at a time: each cover is a host command whose answer is
// several times the image's size. Once the grid reports which cards are in view (or about to
// be), only those covers are read, as they come into view, so that a library of thousands holds
// the covers that were seen, not all of them; until then the list is read in its order.
import type { Book, BookId } from "../shared/types";

/** How a cover is read: an object URL of the book's cover, or null (no cover, or unreadable). */
export type CoverReader = (book: Book) => Promise<string | null>;

export interface CoverShelfOptions {
  /** Covers read at the same time. */
  maxInFlight?: number;
  /** Quiet time that gathers the covers arriving in a burst into one change. */
  publishDelay?: number;
  revoke?: (url: string) => void;
}

interface Entry {
  book: Book;
  /** The stored cover path this entry stands for. */
  path: string;
  state: "queued" | "reading" | "done";
  url: string | null;
}

export const COVERS_IN_FLIGHT = 4;
const PUBLISH_DELAY = 50;

export class CoverShelf {
  private readonly entries = new Map<BookId, Entry>();
  /** Books whose cover waits, in list order. */
  private queue: BookId[] = [];
  private queueHead = 0;
  private inView = new Set<BookId>();
  private viewKnown = false;
  private inFlight = 0;
  private publishTimer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;
  private readonly maxInFlight: number;
  private readonly publishDelay: number;
  private readonly revoke: (url: string) => void;
  private idleWaiters: Array<() => void> = [];

  constructor(
    private readonly read: CoverReader,
    private readonly publish: (urls: Map<BookId, string>) => void,
    options: CoverShelfOptions = {},
  ) {
    this.maxInFlight = options.maxInFlight ?? COVERS_IN_FLIGHT;
    this.publishDelay = options.publishDelay ?? PUBLISH_DELAY;
    this.revoke = options.revoke ?? ((url) => URL.revokeObjectURL(url));
  }

  /**
   * Takes a new list: a cover whose stored path is unchanged keeps its URL and is not read
   * again; the URLs of books that left the list, or whose cover path changed, are revoked; the
   * missing covers are queued.
   */
  show(books: readonly Book[]): void {
    if (this.disposed) return;
    const next = new Map<BookId, Book>();
    for (const book of books) if (book.coverPath) next.set(book.id, book);
    let changed = false;
    for (const [id, entry] of this.entries) {
      const book = next.get(id);
      if (book && book.coverPath === entry.path) {
        entry.book = book;
        continue;
      }
      this.entries.delete(id);
      if (entry.url !== null) {
        this.revoke(entry.url);
        changed = true;
      }
    }
    const queue: BookId[] = [];
    for (const [id, book] of next) {
      const entry = this.entries.get(id);
      if (!entry) this.entries.set(id, { book, path: book.coverPath as string, state: "queued", url: null });
      if (!entry || entry.state === "queued") queue.push(id);
    }
    this.queue = queue;
    this.queueHead = 0;
    if (changed) this.schedulePublish();
    this.pump();
  }

  /** The books now in view: from now on only their covers are read. */
  setInView(ids: Iterable<BookId>): void {
    this.inView = new Set(ids);
    this.viewKnown = true;
    this.pump();
  }

  /** Drops one book's cover at once (the book was removed). */
  forget(id: BookId): void {
    const entry = this.entries.get(id);
    if (!entry) return;
    this.entries.delete(id);
    if (entry.url !== null) this.revoke(entry.url);
    this.publishNow();
  }

  /** Revokes every URL and forgets every cover, so the next list reads all of them again. */
  clear(): void {
    for (const entry of this.entries.values()) if (entry.url !== null) this.revoke(entry.url);
    this.entries.clear();
    this.queue = [];
    this.queueHead = 0;
    this.publishNow();
  }

  /** For good (the shell is gone): every URL revoked, later answers revoked as they come. */
  dispose(): void {
    this.clear();
    this.disposed = true;
    if (this.publishTimer !== null) clearTimeout(this.publishTimer);
    this.publishTimer = null;
  }

  /** The URLs issued now, by book. */
  urls(): Map<BookId, string> {
    const urls = new Map<BookId, string>();
    for (const [id, entry] of this.entries) if (entry.url !== null) urls.set(id, entry.url);
    return urls;
  }

  /** Resolves once no cover is queued or being read and the last change is published. */
  whenIdle(): Promise<void> {
    if (this.isIdle()) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  private isIdle(): boolean {
    if (this.inFlight > 0 || this.publishTimer !== null) return false;
    if (this.viewKnown) {
      for (const id of this.inView) if (this.entries.get(id)?.state === "queued") return false;
      return true;
    }
    for (let i = this.queueHead; i < this.queue.length; i++) {
      if (this.entries.get(this.queue[i])?.state === "queued") return false;
    }
    return true;
  }

  private takeNext(): Entry | null {
    for (const id of this.inView) {
      const entry = this.entries.get(id);
      if (entry?.state === "queued") return entry;
    }
    if (this.viewKnown) return null;
    while (this.queueHead < this.queue.length) {
      const entry = this.entries.get(this.queue[this.queueHead++]);
      if (entry?.state === "queued") return entry;
    }
    return null;
  }

  private pump(): void {
    while (!this.disposed && this.inFlight < this.maxInFlight) {
      const entry = this.takeNext();
      if (!entry) break;
      entry.state = "reading";
      this.inFlight++;
      void this.load(entry);
    }
    this.settleIfIdle();
  }

  private async load(entry: Entry): Promise<void> {
    let url: string | null = null;
    try {
      url = await this.read(entry.book);
    } catch {
      url = null; // a cover that cannot be read shows the placeholder
    }
    this.inFlight--;
    if (this.entries.get(entry.book.id) === entry) {
      entry.state = "done";
      entry.url = url;
      if (url !== null) this.schedulePublish();
    } else if (url !== null) {
      // the book left the list, or its cover changed, while this one was on its way
      this.revoke(url);
    }
    this.pump();
  }

  private schedulePublish(): void {
    if (this.publishTimer !== null || this.disposed) return;
    this.publishTimer = setTimeout(() => {
      this.publishTimer = null;
      this.publish(this.urls());
      this.settleIfIdle();
    }, this.publishDelay);
  }

  private publishNow(): void {
    if (this.publishTimer !== null) clearTimeout(this.publishTimer);
    this.publishTimer = null;
    if (!this.disposed) this.publish(this.urls());
    this.settleIfIdle();
  }

  private settleIfIdle(): void {
    if (!this.isIdle() || this.idleWaiters.length === 0) return;
    const waiters = this.idleWaiters;
    this.idleWaiters = [];
    for (const resolve of waiters) resolve();
  }
}
