import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BookSearchMenu, describeResults, RESULTS_PER_TASK, type BookSearchMenuProps } from "./BookSearchMenu";
import type { SearchOptions, SearchResult, SearchSummary } from "../readerTypes";
import { HOST_ERROR_TEXT, refusedHostCommand } from "../../test-support/hostError";
import { dropFocusToBody } from "../../test-support/focusDrop";

afterEach(cleanup);

const result = (n: number): SearchResult => ({
  id: `r${n}`,
  sectionLabel: `Capítulo ${n}`,
  excerpt: { before: "antes ", match: "baleia", after: ` depois ${n}` },
});

/** A search the test settles by hand, with the options the menu gave it. */
interface PendingSearch {
  query: string;
  options: SearchOptions;
  resolve: (summary: SearchSummary) => void;
  reject: (error: unknown) => void;
}

function renderSearch(overrides: Partial<BookSearchMenuProps> = {}) {
  const searches: PendingSearch[] = [];
  const props: BookSearchMenuProps = {
    closeSignal: 0,
    onSearch: vi.fn(
      (query: string, options: SearchOptions) =>
        new Promise<SearchSummary>((resolve, reject) => searches.push({ query, options, resolve, reject })),
    ),
    onNavigate: vi.fn(() => Promise.resolve()),
    onClear: vi.fn(() => Promise.resolve()),
    ...overrides,
  };
  const view = render(<BookSearchMenu {...props} />);
  return { props, view, searches, user: userEvent.setup() };
}

const field = () => screen.getByLabelText("Texto para buscar") as HTMLInputElement;
const status = () => document.querySelector(".reader-search-status")!.textContent;

async function openAndSearch(user: ReturnType<typeof userEvent.setup>, text: string) {
  if (!screen.queryByRole("dialog", { name: "Buscar no livro" })) {
    await user.click(screen.getByRole("button", { name: "Buscar no livro" }));
  }
  fireEvent.change(field(), { target: { value: text } });
  fireEvent.submit(field().form!);
}

describe("BookSearchMenu", () => {
  it("renders its trigger and panel as closed and open", async () => {
    const { user } = renderSearch();
    const trigger = screen.getByRole("button", { name: "Buscar no livro" });
    expect(trigger.className).toBe("reader-settings-button reader-search-button");
    await user.click(trigger);
    expect(trigger.getAttribute("aria-label")).toBe("Fechar busca");
    expect(trigger.getAttribute("aria-expanded")).toBe("true");
    // the panel's × is named apart from the open trigger
    expect(document.querySelector(".reader-search-popover .sheet__close")?.getAttribute("aria-label")).toBe("Fechar busca");
    const input = field();
    expect([input.id, input.type, input.minLength, input.maxLength, input.placeholder]).toEqual([
      "reader-book-search",
      "search",
      2,
      200,
      "Palavra ou expressão",
    ]);
    expect(screen.queryByRole("button", { name: "Limpar busca" })).toBeNull();
  });

  it("gives the focus back to \"Buscar\" once the search it started has ended", async () => {
    const { user, searches } = renderSearch();
    await user.click(screen.getByRole("button", { name: "Buscar no livro" }));
    await user.type(field(), "baleia");
    const submit = screen.getByRole("button", { name: "Buscar" });
    submit.focus();
    await user.keyboard("{Enter}");
    expect((submit as HTMLButtonElement).disabled).toBe(true);
    // WebKit drops the focus of the button while it is disabled
    dropFocusToBody();
    await act(async () => searches[0].resolve({ resultCount: 0, truncated: false }));
    expect(document.activeElement).toBe(submit);
  });

  const queries: Array<[string, string, string | null]> = [
    ["empty", "", null],
    ["one letter between blanks", " a ", null],
    ["inner runs of blanks", "  lantern \t  ship ", "lantern ship"],
    ["two letters", "ab", "ab"],
  ];
  for (const [name, typed, sent] of queries) {
    it(`a query of ${name} ${sent === null ? "is refused" : `is sent as "${sent}"`}`, async () => {
      const { user, props } = renderSearch();
      await openAndSearch(user, typed);
      if (sent === null) {
        expect(props.onSearch).not.toHaveBeenCalled();
        expect(status()).toBe("Digite pelo menos 2 caracteres.");
      } else {
        expect(props.onSearch).toHaveBeenCalledWith(sent, expect.objectContaining({ signal: expect.any(AbortSignal) }));
      }
    });
  }

  it("a short query leaves a running search going", async () => {
    const { user, searches } = renderSearch();
    await openAndSearch(user, "baleia");
    await openAndSearch(user, "b");
    expect(searches[0].options.signal!.aborted).toBe(false);
    await act(async () => searches[0].options.onResult!(result(1)));
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
  });

  it("shows progress and results as they arrive, then the count line", async () => {
    const { user, searches } = renderSearch();
    await openAndSearch(user, "baleia");
    const [search] = searches;
    expect(screen.getByRole("button", { name: "Buscando…" })).toHaveProperty("disabled", true);
    await act(async () => {
      search.options.onProgress!(0.374);
      search.options.onResult!(result(1));
      search.options.onResult!(result(2));
    });
    expect(status()).toBe("Buscando no livro… 37%");
    expect((document.querySelector(".reader-search-progress span") as HTMLElement).style.width).toBe("37%");
    const items = screen.getAllByRole("listitem");
    expect(items.map((item) => item.textContent)).toEqual(["Capítulo 1antes baleia depois 1", "Capítulo 2antes baleia depois 2"]);
    expect(items[0].querySelector("mark")?.textContent).toBe("baleia");

    await act(async () => search.resolve({ resultCount: 2, truncated: false }));
    expect(status()).toBe("2 ocorrências encontradas");
    expect(screen.getByRole("button", { name: "Buscar" })).toHaveProperty("disabled", false);
  });

  const lines: Array<[number, boolean, string]> = [
    [0, false, "Nenhuma ocorrência encontrada."],
    [1, false, "1 ocorrência encontrada"],
    [3, false, "3 ocorrências encontradas"],
    [500, true, "500 ocorrências exibidas (limite atingido)"],
  ];
  for (const [count, truncated, line] of lines) {
    it(`reads "${line}" for ${count} results${truncated ? " at the limit" : ""}`, async () => {
      expect(describeResults(count, truncated)).toBe(line);
      const { user, searches } = renderSearch();
      await openAndSearch(user, "baleia");
      await act(async () => {
        for (let n = 0; n < count; n += 1) searches[0].options.onResult!(result(n));
        // the summary's own count is not what the line shows
        searches[0].resolve({ resultCount: count + 1, truncated });
      });
      await waitFor(() => expect(status()).toBe(line));
    });
  }

  it("draws many results a part a task, and reads the count line once all are drawn", async () => {
    const { user, searches } = renderSearch();
    await openAndSearch(user, "baleia");
    const count = RESULTS_PER_TASK * 2 + 7;
    const drawn: number[] = [];
    const lines = new Set<string>();
    const watch = new MutationObserver(() => {
      const rows = document.querySelectorAll(".reader-search-results li").length;
      if (rows !== drawn.at(-1)) drawn.push(rows);
      lines.add(`${rows} ${status()}`);
    });
    watch.observe(document.body, { childList: true, subtree: true, characterData: true });
    await act(async () => {
      for (let n = 0; n < count; n += 1) searches[0].options.onResult!(result(n));
      searches[0].resolve({ resultCount: count, truncated: false });
    });
    await waitFor(() => expect(status()).toBe(`${count} ocorrências encontradas`));
    watch.disconnect();
    expect(drawn).toEqual([RESULTS_PER_TASK, RESULTS_PER_TASK * 2, count]);
    expect([...lines].filter((line) => line.includes("ocorrências"))).toEqual([`${count} ${count} ocorrências encontradas`]);
    expect(screen.getAllByRole("listitem").map((item) => item.textContent)).toEqual(
      Array.from({ length: count }, (_, n) => `Capítulo ${n}antes baleia depois ${n}`),
    );
  });

  it("an older search never touches a newer one", async () => {
    const { user, searches, props } = renderSearch();
    await openAndSearch(user, "primeira");
    await openAndSearch(user, "segunda");
    await openAndSearch(user, "terceira");
    const [older, failing, newer] = searches;
    expect(older.options.signal!.aborted).toBe(true);
    expect(failing.options.signal!.aborted).toBe(true);
    await act(async () => {
      older.options.onProgress!(0.9);
      older.options.onResult!(result(9));
      older.resolve({ resultCount: 1, truncated: true });
    });
    expect(status()).toBe("Buscando no livro… 0%");
    expect(screen.queryAllByRole("listitem")).toHaveLength(0);
    // an outdated search that fails, not with an abort, shows nothing and clears nothing
    await act(async () => failing.reject(new Error("falha antiga")));
    expect(status()).toBe("Buscando no livro… 0%");
    expect(props.onClear).not.toHaveBeenCalled();
    await act(async () => {
      newer.options.onResult!(result(1));
      newer.resolve({ resultCount: 1, truncated: false });
    });
    expect(status()).toBe("1 ocorrência encontrada");
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
  });

  it("a failed search shows its message, keeps what arrived and clears the reader's marks", async () => {
    const { user, searches, props } = renderSearch();
    await openAndSearch(user, "baleia");
    await act(async () => {
      searches[0].options.onResult!(result(1));
      searches[0].reject(new Error("A seção 12 não pôde ser carregada."));
    });
    expect(status()).toBe("A seção 12 não pôde ser carregada.");
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    expect(props.onClear).toHaveBeenCalledTimes(1);

    await openAndSearch(user, "baleia");
    await act(async () => searches[1].reject(await refusedHostCommand(HOST_ERROR_TEXT).catch((reason: unknown) => reason)));
    expect(status()).toBe(HOST_ERROR_TEXT);
    await openAndSearch(user, "baleia");
    await act(async () => searches[2].reject({}));
    expect(status()).toBe("Não foi possível buscar neste EPUB.");
    await openAndSearch(user, "baleia");
    await act(async () => searches[3].reject(new DOMException("cancelada", "AbortError")));
    expect(status()).toBe("Buscando no livro… 0%");
  });

  it("moves through the results with the arrows, disabled at the ends", async () => {
    const { user, searches, props } = renderSearch();
    await openAndSearch(user, "baleia");
    await act(async () => {
      for (const n of [1, 2, 3]) searches[0].options.onResult!(result(n));
      searches[0].resolve({ resultCount: 3, truncated: false });
    });
    const navigation = () => document.querySelector(".reader-search-navigation > span")!.textContent;
    const previous = () => screen.getByRole("button", { name: "Resultado anterior" }) as HTMLButtonElement;
    const next = () => screen.getByRole("button", { name: "Próximo resultado" }) as HTMLButtonElement;
    expect([navigation(), previous().disabled, next().disabled]).toEqual(["— de 3", true, false]);

    await user.click(next());
    expect(props.onNavigate).toHaveBeenLastCalledWith("r1");
    expect([navigation(), previous().disabled]).toEqual(["1 de 3", true]);
    await user.click(screen.getByText("depois 3", { exact: false }));
    expect([navigation(), previous().disabled, next().disabled]).toEqual(["3 de 3", false, true]);
    expect(screen.getAllByRole("button", { current: "location" })).toHaveLength(1);
    await user.click(previous());
    expect(props.onNavigate).toHaveBeenLastCalledWith("r2");
    expect(navigation()).toBe("2 de 3");
  });

  it("a failed jump shows the reader's text and keeps the active result", async () => {
    const { user, searches } = renderSearch({
      onNavigate: vi.fn(() => Promise.reject(new Error("Este resultado de busca não está mais disponível."))),
    });
    await openAndSearch(user, "baleia");
    await act(async () => {
      searches[0].options.onResult!(result(1));
      searches[0].resolve({ resultCount: 1, truncated: false });
    });
    await user.click(screen.getByRole("button", { name: "Próximo resultado" }));
    expect(status()).toContain("Este resultado de busca não está mais disponível.");
    expect(document.querySelector(".reader-search-navigation > span")!.textContent).toBe("— de 1");
  });

  it("clearing during a search returns to idle at once and forgets that search", async () => {
    const { user, searches, props } = renderSearch();
    await openAndSearch(user, "baleia");
    await user.click(screen.getByRole("button", { name: "Limpar busca" }));
    expect(searches[0].options.signal!.aborted).toBe(true);
    expect(props.onClear).toHaveBeenCalledTimes(1);
    expect(field().value).toBe("");
    expect(status()).toBe("");
    await act(async () => {
      searches[0].options.onResult!(result(1));
      searches[0].resolve({ resultCount: 1, truncated: false });
    });
    expect(status()).toBe("");
    expect(screen.queryAllByRole("listitem")).toHaveLength(0);
  });

  it("closing the panel lets the search run on; unmounting aborts it", async () => {
    const { user, searches, view } = renderSearch();
    await openAndSearch(user, "baleia");
    await user.click(screen.getByRole("button", { name: "Fechar busca", expanded: true }));
    await act(async () => {
      searches[0].options.onResult!(result(1));
      searches[0].resolve({ resultCount: 1, truncated: false });
    });
    await user.click(screen.getByRole("button", { name: "Buscar no livro" }));
    expect(status()).toBe("1 ocorrência encontrada");

    await openAndSearch(user, "outra");
    view.unmount();
    expect(searches[1].options.signal!.aborted).toBe(true);
  });
});
