import { describe, expect, it, vi } from "vitest";
import { BookSearch, clipText, parseSearchSection, type SearchableView } from "./bookSearch";
import type { SearchResult } from "../readerTypes";

const match = (n: number, text = "baleia") => ({
  cfi: `epubcfi(/6/2!/4/${n})`,
  excerpt: { pre: "a  grande ", match: text, post: " branca  " },
});

/** A view whose search yields the given items, like foliate's, and records what it was asked. */
function fakeView(items: unknown[], { hold }: { hold?: Promise<void> } = {}) {
  const calls: string[] = [];
  const view: SearchableView & { calls: string[]; queries: unknown[] } = {
    book: undefined,
    calls,
    queries: [],
    search(options) {
      view.queries.push(options);
      return (async function* () {
        for (const item of items) {
          if (hold) await hold;
          yield item;
        }
        yield "done";
      })();
    },
    clearSearch: () => calls.push("clearSearch"),
    goTo: async (target) => calls.push(`goTo ${target}`),
  };
  return view;
}

const section = (count: number, label = "Capítulo 1") => ({
  label,
  subitems: Array.from({ length: count }, (_, n) => match(n)),
});

describe("BookSearch.search", () => {
  it("rejects a blank query and one longer than 200 characters", async () => {
    const search = new BookSearch(fakeView([]), () => true);
    await expect(search.search(" \n\t ")).rejects.toThrow("Digite um termo para buscar no livro.");
    await expect(search.search("a".repeat(201))).rejects.toThrow("A busca deve ter no máximo 200 caracteres.");
  });

  it("searches a query that collapses to 200 characters, ignoring case and accents; 201 fails", async () => {
    const view = fakeView([]);
    const search = new BookSearch(view, () => true);
    const collapsed = `${"a ".repeat(99)}bc`;
    expect(collapsed).toHaveLength(200);
    await search.search(`  ${"a \t ".repeat(99)}bc   `);
    expect(view.queries).toEqual([
      { query: collapsed, matchCase: false, matchDiacritics: false, matchWholeWords: false, scope: expect.any(Function) },
    ]);
    await expect(search.search(` ${"a \n".repeat(99)}bcd `)).rejects.toThrow("A busca deve ter no máximo 200 caracteres.");
    expect(view.queries).toHaveLength(1);
  });

  it("numbers results by generation, reports progress and labels unnamed sections", async () => {
    const search = new BookSearch(fakeView([{ progress: 0.5 }, section(2, ""), { progress: 1 }]), () => true);
    const results: SearchResult[] = [];
    const progress: number[] = [];
    const summary = await search.search("baleia", { onResult: (r) => results.push(r), onProgress: (p) => progress.push(p) });
    expect(summary).toEqual({ resultCount: 2, truncated: false });
    expect(progress).toEqual([0, 0.5, 1, 1]);
    expect(results[0]).toEqual({
      id: "search-1-0",
      sectionLabel: "Seção do livro",
      excerpt: { before: "a grande ", match: "baleia", after: " branca" },
    });
    expect(results[1].id).toBe("search-1-1");

    const later: string[] = [];
    await search.search("baleia", { onResult: (r) => later.push(r.id) });
    expect(later).toEqual(["search-2-0", "search-2-1"]);
  });

  it.each([
    ["exactly 500 matches", 500, { resultCount: 500, truncated: false }],
    ["501 matches", 501, { resultCount: 500, truncated: true }],
  ])("%s", async (_name, count, expected) => {
    const search = new BookSearch(fakeView([section(300), section(count - 300)]), () => true);
    const onResult = vi.fn();
    await expect(search.search("baleia", { onResult })).resolves.toEqual(expected);
    expect(onResult).toHaveBeenCalledTimes(500);
  });

  it("rejects at once with AbortError when the signal was aborted before the call", async () => {
    const view = fakeView([section(1)]);
    const controller = new AbortController();
    controller.abort();
    await expect(new BookSearch(view, () => true).search("baleia", { signal: controller.signal })).rejects.toMatchObject({
      name: "AbortError",
      message: "A busca foi cancelada.",
    });
    expect(view.queries).toEqual([]);
  });

  it("rejects with AbortError when the signal aborts during the search, without final progress", async () => {
    let release!: () => void;
    const hold = new Promise<void>((resolve) => (release = resolve));
    const search = new BookSearch(fakeView([section(1), section(1)], { hold }), () => true);
    const controller = new AbortController();
    const progress: number[] = [];
    const running = search.search("baleia", {
      signal: controller.signal,
      onProgress: (p) => {
        progress.push(p);
        controller.abort();
        release();
      },
    });
    await expect(running).rejects.toMatchObject({ name: "AbortError" });
    expect(progress).toEqual([0]);
  });

  it("lets a newer search win: the first rejects, the second delivers its own results", async () => {
    let release!: () => void;
    const hold = new Promise<void>((resolve) => (release = resolve));
    const search = new BookSearch(fakeView([section(1)], { hold }), () => true);
    const first: string[] = [];
    const second: string[] = [];
    let newer!: Promise<unknown>;
    const running = search.search("baleia", {
      onResult: (r) => first.push(r.id),
      onProgress: (p) => {
        if (p !== 0) return;
        newer = search.search("baleia", { onResult: (r) => second.push(r.id) });
        release();
      },
    });
    await expect(running).rejects.toMatchObject({ name: "AbortError" });
    await expect(newer).resolves.toEqual({ resultCount: 1, truncated: false });
    expect(first).toEqual([]);
    expect(second).toEqual(["search-2-0"]);
  });

  it("lets the later of two searches started together win", async () => {
    const search = new BookSearch(fakeView([section(1)]), () => true);
    const first = search.search("baleia");
    const second = search.search("baleia");
    await expect(first).rejects.toMatchObject({ name: "AbortError" });
    await expect(second).resolves.toEqual({ resultCount: 1, truncated: false });
  });

  it("passes a failure of the library's search on unchanged", async () => {
    const failure = new Error("quebrou");
    const view = fakeView([]);
    view.search = () =>
      (async function* () {
        yield { progress: 0.1 };
        throw failure;
      })();
    await expect(new BookSearch(view, () => true).search("baleia")).rejects.toBe(failure);
  });
});

describe("BookSearch results", () => {
  it("goes to a result, and an id of an earlier search or after clearing is no longer available", async () => {
    const view = fakeView([section(1)]);
    const search = new BookSearch(view, () => true);
    await search.search("baleia");
    await search.goToSearchResult("search-1-0");
    expect(view.calls).toEqual(["goTo epubcfi(/6/2!/4/0)"]);

    await search.search("baleia");
    await expect(search.goToSearchResult("search-1-0")).rejects.toThrow("Este resultado de busca não está mais disponível.");
    await search.clearSearch();
    expect(view.calls).toContain("clearSearch");
    await expect(search.goToSearchResult("search-2-0")).rejects.toThrow("Este resultado de busca não está mais disponível.");
  });
});

describe("BookSearch clearing", () => {
  it("a clear still waiting on a slow section never touches the targets and marks of a newer search", async () => {
    let release!: () => void;
    const slow = new Promise<void>((resolve) => (release = resolve));
    const calls: string[] = [];
    let searches = 0;
    const view: SearchableView = {
      book: undefined,
      search() {
        const first = searches === 0;
        searches += 1;
        calls.push(`search ${searches}`);
        return (async function* () {
          yield { progress: 0.5 };
          // the first search is inside a long section when it is asked to finish
          if (first) await slow;
          yield section(1);
          yield "done";
        })();
      },
      clearSearch: () => void calls.push("clearSearch"),
      goTo: async (target) => void calls.push(`goTo ${target}`),
    };
    const search = new BookSearch(view, () => true);
    let searching!: () => void;
    const inSection = new Promise<void>((resolve) => (searching = resolve));
    const older = search.search("baleia", { onProgress: (p) => p === 0.5 && searching() });
    await inSection;
    await new Promise((resolve) => setTimeout(resolve, 0));

    // "×", then a new search at once; the long section ends only afterwards
    const cleared = search.clearSearch();
    const newer = search.search("baleia");
    release();
    await expect(older).rejects.toMatchObject({ name: "AbortError" });
    await expect(newer).resolves.toEqual({ resultCount: 1, truncated: false });
    await cleared;
    expect(calls).toEqual(["search 1", "clearSearch", "search 2"]);
    await search.goToSearchResult("search-3-0");
    expect(calls.at(-1)).toBe("goTo epubcfi(/6/2!/4/0)");
  });
});

describe("parseSearchSection", () => {
  it("drops matches without matched text, with a bad or overlong CFI", () => {
    const parsed = parseSearchSection({
      label: "  Capítulo\n 2 ",
      subitems: [
        { cfi: "epubcfi(/6/2)", excerpt: { pre: "x", match: "  ", post: "y" } },
        { cfi: `epubcfi(${"/2".repeat(9000)})`, excerpt: { match: "longa" } },
        { cfi: "/6/2", excerpt: { match: "sem prefixo" } },
        { cfi: "epubcfi(/6/4)", excerpt: { match: "ok" } },
        null,
      ],
    });
    expect(parsed).toEqual({
      label: "Capítulo 2",
      matches: [{ cfi: "epubcfi(/6/4)", before: "", match: "ok", after: "" }],
    });
  });

  it("gives nothing for an item without sub-items", () => {
    expect(parseSearchSection({ progress: 0.3 })).toBeUndefined();
    expect(parseSearchSection("done")).toBeUndefined();
  });
});

describe("clipText", () => {
  it.each([
    ["not a text", 12, 10, ""],
    ["white space collapsed", "a \n\t b", 10, "a b"],
    ["cut to the limit", "abcdefghij", 4, "abcd"],
    ["cut before collapsing", `abc${" ".repeat(20)}def`, 4, "abc "],
  ])("%s", (_name, value, limit, expected) => {
    expect(clipText(value, limit)).toBe(expected);
  });
});
