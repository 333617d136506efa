// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Book } from "../shared/types";
import { CoverShelf } from "./CoverShelf";
import { makeBook } from "../test-support/testBooks";

const withCover = (id: string, ext = "jpg") => makeBook({ id, coverPath: `library/covers/${id}.${ext}` });

/** A cover reader whose answers the test releases one by one. */
function harness(maxInFlight = 2) {
  const pending = new Map<string, (url: string | null) => void>();
  const reads: string[] = [];
  const revoked: string[] = [];
  const published: Array<Map<string, string>> = [];
  let issued = 0;
  const shelf = new CoverShelf(
    (book: Book) =>
      new Promise((resolve) => {
        reads.push(book.id);
        pending.set(book.id, resolve);
      }),
    (urls) => published.push(new Map(urls)),
    { maxInFlight, publishDelay: 0, revoke: (url) => revoked.push(url) },
  );
  const answer = async (id: string, url: string | null = `blob:${id}#${++issued}`) => {
    const resolve = pending.get(id);
    if (!resolve) throw new Error(`${id} is not being read`);
    pending.delete(id);
    resolve(url);
    await Promise.resolve();
    return url;
  };
  const answerAll = async () => {
    while (pending.size > 0) for (const id of Array.from(pending.keys())) await answer(id);
    await shelf.whenIdle();
  };
  return { shelf, reads, revoked, published, pending, answer, answerAll };
}

describe("CoverShelf", () => {
  it("reads a few covers at a time, skips books without one, and publishes what arrived", async () => {
    const h = harness(2);
    h.shelf.show([withCover("a"), makeBook({ id: "none" }), withCover("b"), withCover("c")]);
    expect(h.reads).toEqual(["a", "b"]);
    await h.answer("a");
    expect(h.reads).toEqual(["a", "b", "c"]);
    await h.answerAll();
    expect([...h.shelf.urls().keys()].sort()).toEqual(["a", "b", "c"]);
    expect([...h.published.at(-1)!.keys()].sort()).toEqual(["a", "b", "c"]);
  });

  it("reads only the covers in view once the grid reports them, and the others as they come into view", async () => {
    const h = harness(1);
    h.shelf.show(["a", "b", "c", "d"].map((id) => withCover(id)));
    h.shelf.setInView(["d", "c"]); // the grid reported while "a" was on its way
    await h.answerAll();
    expect(h.reads).toEqual(["a", "d", "c"]);
    h.shelf.setInView(["b"]);
    await h.answerAll();
    expect(h.reads).toEqual(["a", "d", "c", "b"]);
    expect([...h.shelf.urls().keys()].sort()).toEqual(["a", "b", "c", "d"]);

    const before = harness(1);
    before.shelf.setInView(["c"]);
    before.shelf.show(["a", "b", "c"].map((id) => withCover(id)));
    await before.answerAll();
    expect(before.reads).toEqual(["c"]);
  });

  it("does not read a cover again while its stored path is unchanged, and keeps its URL", async () => {
    const h = harness();
    h.shelf.show([withCover("a"), withCover("b")]);
    await h.answerAll();
    const before = h.shelf.urls();
    h.shelf.show([withCover("b"), withCover("a"), withCover("n")]);
    await h.answerAll();
    expect(h.reads).toEqual(["a", "b", "n"]);
    expect(h.shelf.urls().get("a")).toBe(before.get("a"));
    expect(h.revoked).toEqual([]);
  });

  it("revokes the URL of a book that left the list and of a cover whose path changed", async () => {
    const h = harness();
    h.shelf.show([withCover("gone"), withCover("moved", "png")]);
    await h.answerAll();
    const old = h.shelf.urls();
    h.shelf.show([withCover("moved", "jpg")]);
    expect(h.revoked.sort()).toEqual([old.get("gone"), old.get("moved")].sort());
    await h.answerAll();
    expect(h.reads).toEqual(["gone", "moved", "moved"]);
    expect([...h.shelf.urls().keys()]).toEqual(["moved"]);
    expect(h.published.at(-1)!.has("gone")).toBe(false);
  });

  it("revokes a cover that arrives after its book left the list", async () => {
    const h = harness();
    h.shelf.show([withCover("a")]);
    h.shelf.show([]);
    const url = await h.answer("a");
    await h.shelf.whenIdle();
    expect(h.revoked).toEqual([url]);
    expect(h.shelf.urls().size).toBe(0);
  });

  it("leaves the placeholder for a cover that cannot be read, and does not retry it", async () => {
    const h = harness();
    const failing = new CoverShelf(async () => Promise.reject(new Error("gone")), () => undefined, { publishDelay: 0 });
    failing.show([withCover("x")]);
    await failing.whenIdle();
    expect(failing.urls().size).toBe(0);

    h.shelf.show([withCover("a")]);
    await h.answer("a", null);
    h.shelf.show([withCover("a")]);
    await h.shelf.whenIdle();
    expect(h.reads).toEqual(["a"]);
  });

  it("forgets a removed book at once, and revokes everything when cleared or disposed", async () => {
    const h = harness();
    h.shelf.show([withCover("a"), withCover("b")]);
    await h.answerAll();
    const urls = h.shelf.urls();
    h.shelf.forget("a");
    expect(h.revoked).toEqual([urls.get("a")]);
    expect(h.published.at(-1)!.has("a")).toBe(false);

    h.shelf.clear();
    expect(h.revoked).toEqual([urls.get("a"), urls.get("b")]);
    h.shelf.show([withCover("b")]);
    expect(h.reads).toEqual(["a", "b", "b"]); // read again after a clear

    h.shelf.dispose();
    const late = await h.answer("b");
    expect(h.revoked.at(-1)).toBe(late);
    h.shelf.show([withCover("c")]);
    expect(h.reads.at(-1)).toBe("b");
  });
});
