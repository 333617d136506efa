import { describe, expect, it, vi } from "vitest";
import { BOOK_RECOVERY_KEY, BookRecoveryLog } from "./BookRecoveryLog";

/** A storage of one key, which throws on write when `full`. */
function memoryStorage(initial: string | null = null) {
  const store = { text: initial, full: false };
  return {
    store,
    getItem: (key: string) => (key === BOOK_RECOVERY_KEY ? store.text : null),
    setItem: (key: string, value: string) => {
      if (store.full) throw new Error("QuotaExceededError");
      if (key === BOOK_RECOVERY_KEY) store.text = value;
    },
  };
}

/** A page's life: a start (recovered or not) and what it did before it ended. */
function pageLife(storage: ReturnType<typeof memoryStorage>, recovered: boolean, act: (log: BookRecoveryLog) => void = () => {}) {
  const log = new BookRecoveryLog(storage);
  log.start(recovered);
  act(log);
  return log;
}

describe("BookRecoveryLog", () => {
  it("marks a book after the page ended twice while it was shown, and forgets it once it is read and closed", () => {
    const storage = memoryStorage();
    pageLife(storage, false, (log) => log.showing("a"));
    expect(pageLife(storage, true, (log) => log.showing("a")).isUnshown("a")).toBe(false);
    const marked = pageLife(storage, true);
    expect(marked.isUnshown("a")).toBe(true);
    expect([...marked.unshownBooks()]).toEqual(["a"]);
    marked.showing("a");
    marked.forget("a");
    expect(pageLife(storage, false).isUnshown("a")).toBe(false);
  });

  it("counts nothing for a book that was left, or for an ordinary start", () => {
    const storage = memoryStorage();
    pageLife(storage, false, (log) => {
      log.showing("a");
      log.left();
    });
    pageLife(storage, true, (log) => log.showing("b"));
    // the window was closed while "b" was open: the next start is an ordinary one, and counts nothing
    pageLife(storage, false, (log) => log.showing("b"));
    pageLife(storage, true, (log) => log.showing("b"));
    const log = pageLife(storage, true);
    expect([log.isUnshown("a"), log.isUnshown("b")]).toEqual([false, true]);
  });

  it.each([
    ["not JSON", "{"],
    ["another shape", '[1, 2]'],
    ["wrong fields", '{"showing": 7, "endings": [["a", "x"], ["b", -1], [null, 2], ["c", 2]]}'],
    ["far too long", `{"showing": "a", "endings": [${'["z", 1],'.repeat(20_000)}["c", 2]]}`],
  ])("reads a stored record that is %s as what it can, and never fails", (_name, text) => {
    const log = pageLife(memoryStorage(text), true);
    expect(log.isUnshown("a")).toBe(false);
  });

  it("keeps working in memory when the storage refuses to write", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const storage = memoryStorage();
    storage.store.full = true;
    const log = pageLife(storage, false, (page) => page.showing("a"));
    expect(log.unshownBooks().size).toBe(0);
    expect(storage.store.text).toBeNull();
    expect(warn).toHaveBeenCalledWith("Não foi possível anotar o livro aberto.", expect.any(Error));
    warn.mockRestore();
  });

  it("gives the same set until the record changes", () => {
    const log = pageLife(memoryStorage('{"showing": null, "endings": [["a", 2]]}'), false);
    expect(log.unshownBooks()).toBe(log.unshownBooks());
    const before = log.unshownBooks();
    log.forget("a");
    expect(log.unshownBooks()).not.toBe(before);
  });
});
