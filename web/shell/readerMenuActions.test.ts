import { describe, expect, it, vi } from "vitest";
import type { ReaderSession } from "../reader";
import { strictSession } from "../test-support/strictReader";
import { readerMenuActions, type ReaderMenuActions } from "./readerMenuActions";

function setup(session: ReaderSession | null) {
  const order: string[] = [];
  const actions = readerMenuActions({
    session: () => session,
    clearAnnotationPopover: () => order.push("clear popover"),
    readerInteraction: () => order.push("interaction"),
    notify: (message) => order.push(`notice ${message}`),
  });
  return { actions, order };
}

// The last column: whether the jump closes its menu and so puts the focus into the book.
const navigations: Array<[string, (actions: ReaderMenuActions) => Promise<unknown>, keyof ReaderSession, unknown[], boolean]> = [
  ["go to a position", (a) => a.goToProgress(0.5), "goToProgress", [0.5], true],
  ["search", (a) => a.search("baleia", {}), "search", ["baleia", {}], false],
  ["go to a search result", (a) => a.goToSearchResult("search-1-0"), "goToSearchResult", ["search-1-0"], false],
];

describe("reader menu actions", () => {
  for (const [name, run, member, args, focusesBook] of navigations) {
    it(`${name}: refused with no book open, touching nothing`, async () => {
      const { actions, order } = setup(null);
      await expect(run(actions)).rejects.toThrow("Nenhum livro está aberto.");
      expect(order).toEqual([]);
    });

    it(`${name}: drops the highlight popover, then asks the session${focusesBook ? " and focuses the book" : ""}`, async () => {
      const order: string[] = [];
      const session = strictSession({
        [member]: vi.fn((...received: unknown[]) => {
          order.push(`session ${String(member)}`);
          expect(received).toEqual(args);
          return Promise.resolve({ resultCount: 0, truncated: false });
        }),
        ...(focusesBook ? { focus: () => void order.push("session focus") } : {}),
      });
      const actions = readerMenuActions({
        session: () => session,
        clearAnnotationPopover: () => order.push("clear popover"),
        readerInteraction: () => order.push("interaction"),
        notify: (message) => order.push(`notice ${message}`),
      });
      await run(actions);
      expect(order).toEqual(["clear popover", `session ${String(member)}`, ...(focusesBook ? ["session focus"] : [])]);
    });
  }

  it("clearing the search without a book resolves; with one it ends the session's search", async () => {
    await expect(setup(null).actions.clearSearch()).resolves.toBeUndefined();
    const clearSearch = vi.fn(() => Promise.resolve());
    await setup(strictSession({ clearSearch })).actions.clearSearch();
    expect(clearSearch).toHaveBeenCalledOnce();
  });

  it("a contents jump closes every menu and focuses the book first; its failure is logged and told in the reader's notice", async () => {
    const failure = new Error("Este item do sumário não possui um destino válido.");
    const goToTocItem = vi.fn(() => Promise.reject(failure));
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const order: string[] = [];
    const actions = readerMenuActions({
      session: () => strictSession({ goToTocItem, focus: () => void order.push("focus") }),
      clearAnnotationPopover: () => order.push("clear popover"),
      readerInteraction: () => order.push("interaction"),
      notify: (message) => order.push(`notice ${message}`),
    });
    expect(actions.goToTocItem("toc-3")).toBeUndefined();
    expect(order).toEqual(["interaction", "focus"]);
    expect(goToTocItem).toHaveBeenCalledWith("toc-3");
    await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("Não foi possível abrir este item do sumário.", failure));
    expect(order).toEqual(["interaction", "focus", "notice Este item do sumário não possui um destino válido."]);
  });
});
