// The reader in page tests, since the rendering element cannot run in jsdom: a session that has
// only the members a test gives it, and a controller that records each opening and answers it with
// the session the test makes. Any other member the shell reaches for fails the test.
import type { ReaderOpenOptions, ReaderSession } from "../reader";
import type { PickedFile } from "../shared/types";

export function strictSession(members: Partial<ReaderSession>): ReaderSession {
  return new Proxy(members as ReaderSession, {
    get(target, key) {
      if (key in target) return target[key as keyof ReaderSession];
      // not a promise: awaiting the session must not look up a member it lacks
      if (key === "then") return undefined;
      throw new Error(`unexpected call of ReaderSession.${String(key)}`);
    },
  });
}

export interface ReaderOpening {
  file: PickedFile;
  options: ReaderOpenOptions;
}

/** `openBook` makes each opening's session, with whatever else the test keeps of it. */
export class FakeReaderController<Opened extends { session: ReaderSession } = { session: ReaderSession }> {
  readonly opens: Array<ReaderOpening & Opened> = [];
  closeCount = 0;
  preloads = 0;
  /** The next opening fails with this error instead. */
  failNextOpen: Error | null = null;

  constructor(private readonly openBook: (opening: ReaderOpening) => Opened) {}

  get lastSession(): ReaderSession | null {
    return this.opens.at(-1)?.session ?? null;
  }

  async open(file: PickedFile, _surface: HTMLElement, options: ReaderOpenOptions = {}): Promise<ReaderSession> {
    if (this.failNextOpen) {
      const error = this.failNextOpen;
      this.failNextOpen = null;
      throw error;
    }
    const opening = { file, options };
    const opened = { ...opening, ...this.openBook(opening) };
    this.opens.push(opened);
    return opened.session;
  }

  close(): void {
    this.closeCount += 1;
  }

  async preload(): Promise<void> {
    this.preloads += 1;
  }
}
