import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Book } from "../shared/types";
import { LibraryView, type LibraryViewProps } from "./LibraryView";
import { makeBook } from "../test-support/testBooks";

afterEach(cleanup);

const BOOKS: Book[] = [
  makeBook({
    id: "b-iracema",
    title: "Iracema",
    author: "José de Alencar",
    addedAt: "2026-01-03T00:00:00.000Z",
    isFavorite: true,
  }),
  makeBook({
    id: "b-casmurro",
    title: "Dom Casmurro",
    author: "Machado de Assis",
    addedAt: "2026-01-01T00:00:00.000Z",
    lastOpenedAt: "2026-02-01T00:00:00.000Z",
    readingProgress: 0.42,
  }),
  makeBook({ id: "b-coracao", title: "Coração", addedAt: "2026-01-02T00:00:00.000Z", readingProgress: 1 }),
];

function renderLibrary(overrides: Partial<LibraryViewProps> = {}) {
  const props: LibraryViewProps = {
    books: BOOKS,
    coverUrls: new Map(),
    dataMenu: (disabled) => (
      <button type="button" disabled={disabled}>
        Backup e restauração
      </button>
    ),
    backupNotice: null,
    disabled: false,
    favoriteBusyId: null,
    loading: false,
    removingBookId: null,
    onImport: vi.fn(),
    onOpen: vi.fn(),
    onRemove: vi.fn(),
    onToggleFavorite: vi.fn(),
    ...overrides,
  };
  const view = render(<LibraryView {...props} />);
  return { props, view, user: userEvent.setup() };
}

/** Titles of the cards in the grid, in order. */
function cardTitles(): string[] {
  return screen.queryAllByRole("article").map((card) => card.querySelector("strong[title]")!.textContent!);
}

const button = (name: string | RegExp) => screen.getByRole("button", { name });

describe("LibraryView", () => {
  it("shows neither toolbar nor empty shelf while the first load runs", () => {
    renderLibrary({ books: [], loading: true });
    expect(screen.getByText("Preparando seus livros…")).toBeTruthy();
    expect(screen.queryByRole("group", { name: "Filtrar biblioteca" })).toBeNull();
    expect(screen.queryByText("Sua estante está vazia")).toBeNull();
  });

  it("shows the empty shelf when the library has no book", () => {
    renderLibrary({ books: [] });
    expect(screen.getByRole("heading", { name: "Sua estante está vazia" })).toBeTruthy();
    expect(screen.getByText("Importe um EPUB para começar sua coleção particular.")).toBeTruthy();
    expect(screen.queryByRole("searchbox")).toBeNull();
    expect(screen.getByRole("region", { name: "Minha biblioteca" })).toBeTruthy();
  });

  it("sorts by the chosen order", async () => {
    const { user } = renderLibrary();
    const sort = screen.getByRole("combobox", { name: "Ordenar biblioteca" });
    expect(within(sort).getAllByRole("option").map((option) => option.textContent)).toEqual([
      "Últimos abertos",
      "Adicionados recentemente",
      "Título: A–Z",
      "Autor: A–Z",
    ]);
    expect(cardTitles()).toEqual(["Dom Casmurro", "Iracema", "Coração"]);

    await user.selectOptions(sort, "added");
    expect(cardTitles()).toEqual(["Iracema", "Coração", "Dom Casmurro"]);
    await user.selectOptions(sort, "title");
    expect(cardTitles()).toEqual(["Coração", "Dom Casmurro", "Iracema"]);
    await user.selectOptions(sort, "author");
    expect(cardTitles()).toEqual(["Iracema", "Dom Casmurro", "Coração"]);
  });

  it("filters to favourites while both counts keep counting the whole library", async () => {
    const { user } = renderLibrary();
    const all = button("Todos 3");
    const favorites = button("Favoritos 1");
    expect(all.getAttribute("aria-pressed")).toBe("true");

    await user.click(favorites);

    expect(favorites.getAttribute("aria-pressed")).toBe("true");
    expect(all.getAttribute("aria-pressed")).toBe("false");
    expect(cardTitles()).toEqual(["Iracema"]);
    expect(screen.getByText("1 livro")).toBeTruthy();
  });

  it("says there is no favourite yet when the filter finds none", async () => {
    const { user } = renderLibrary({ books: BOOKS.map((book) => ({ ...book, isFavorite: false })) });
    await user.click(button("Favoritos 0"));
    expect(screen.getByRole("heading", { name: "Nenhum favorito ainda" })).toBeTruthy();
    expect(screen.getByText("Use a estrela nas capas para reunir suas leituras preferidas.")).toBeTruthy();
    expect(screen.getByText("0 livros")).toBeTruthy();
  });

  it.each([
    { typed: "CORACAO", found: ["Coração"] },
    { typed: "  iracema ", found: ["Iracema"] },
    { typed: "machado", found: ["Dom Casmurro"] },
    { typed: "josé", found: ["Iracema"] },
  ])("searches titles and authors for $typed", async ({ typed, found }) => {
    const { user } = renderLibrary();
    await user.type(screen.getByRole("searchbox", { name: "Buscar livros por título ou autor" }), typed);
    expect(cardTitles()).toEqual(found);
    expect(screen.getByText("1 livro")).toBeTruthy();
    expect(button("Todos 3")).toBeTruthy();
  });

  it("finds a title written with accents from a search without them, and clears the search", async () => {
    const { user } = renderLibrary({ books: [makeBook({ id: "x", title: "Ôlho d'água" }), ...BOOKS] });
    const search = screen.getByRole("searchbox");
    expect(search.getAttribute("placeholder")).toBe("Buscar por título ou autor");
    expect(screen.queryByRole("button", { name: "Limpar busca" })).toBeNull();

    await user.type(search, "olho d'agua");
    expect(cardTitles()).toEqual(["Ôlho d'água"]);

    await user.click(button("Limpar busca"));
    expect((search as HTMLInputElement).value).toBe("");
    expect(cardTitles()).toHaveLength(4);
    // the "×" left with the text: the focus went back to the field
    expect(document.activeElement).toBe(search);
  });

  it.each(["all", "favorites"])("says nothing was found for a search without a match (filter %s)", async (filter) => {
    const { user } = renderLibrary();
    if (filter === "favorites") await user.click(button("Favoritos 1"));
    await user.type(screen.getByRole("searchbox"), "zzz");
    expect(screen.getByRole("heading", { name: "Nenhum livro encontrado" })).toBeTruthy();
    expect(screen.getByText("Tente buscar por outro título ou autor.")).toBeTruthy();
  });

  it("labels each card with its status and progress", () => {
    renderLibrary();
    expect(screen.getByLabelText("Lendo. Progresso de leitura: 42%")).toBeTruthy();
    expect(screen.getByLabelText("Concluído. Progresso de leitura: 100%")).toBeTruthy();
    const [card] = screen.getAllByRole("article");
    expect(card.querySelector(".library-cover-card__status")!.getAttribute("data-status")).toBe("reading");
    expect(card.querySelector<HTMLElement>(".library-cover-card__progress span span")!.style.transform).toBe(
      "scaleX(0.42)",
    );
  });

  it("shows the cover image, or the placeholder tile in the book's tone", () => {
    renderLibrary({ coverUrls: new Map([["b-iracema", "blob:cover"]]) });
    const iracema = button("Abrir Iracema");
    expect(iracema.querySelector("img")!.getAttribute("src")).toBe("blob:cover");
    const coracao = button("Abrir Coração");
    const tile = coracao.querySelector(".library-cover-fallback")!;
    expect(tile.className).toMatch(/^library-cover-fallback library-cover-fallback--(clay|forest|ink|sand)$/);
    expect(tile.querySelector("small")!.textContent).toBe("LUMENPAGE");
    // the details fall back to the file name when there is no author
    expect(screen.getByTitle("b-coracao.epub")).toBeTruthy();
  });

  it("calls back with the book for open, favourite and remove, also from the keyboard", async () => {
    const { props, user } = renderLibrary();
    await user.click(button("Abrir Iracema"));
    await user.click(screen.getByRole("button", { name: /^Iracema/ }));
    expect(props.onOpen).toHaveBeenCalledTimes(2);
    expect(props.onOpen).toHaveBeenCalledWith(BOOKS[0]);

    button("Adicionar Dom Casmurro aos favoritos").focus();
    await user.keyboard("{Enter}");
    expect(props.onToggleFavorite).toHaveBeenCalledWith(BOOKS[1]);

    button("Remover Coração da biblioteca").focus();
    await user.keyboard(" ");
    expect(props.onRemove).toHaveBeenCalledWith(BOOKS[2]);

    button("Importar EPUB").focus();
    await user.keyboard("{Enter}");
    expect(props.onImport).toHaveBeenCalledTimes(1);
  });

  it("marks a favourite as pressed and disables only that star while it is stored", () => {
    renderLibrary({ favoriteBusyId: "b-iracema", disabled: true });
    const star = button("Remover Iracema dos favoritos");
    expect(star.getAttribute("aria-pressed")).toBe("true");
    expect((star as HTMLButtonElement).disabled).toBe(true);
    const other = button("Adicionar Dom Casmurro aos favoritos") as HTMLButtonElement;
    expect(other.getAttribute("aria-pressed")).toBe("false");
    expect(other.disabled).toBe(false);
  });

  it("disables import, opening, removal and the data menu while the shell is busy", () => {
    renderLibrary({ disabled: true, removingBookId: "b-casmurro" });
    const disabled = (name: string | RegExp) => (button(name) as HTMLButtonElement).disabled;

    expect(disabled("Aguarde…")).toBe(true);
    expect(disabled("Backup e restauração")).toBe(true);
    for (const book of BOOKS) {
      expect(disabled(`Abrir ${book.title}`)).toBe(true);
      expect(disabled(`Remover ${book.title} da biblioteca`)).toBe(true);
      expect(disabled(new RegExp(`^${book.title}`))).toBe(true);
    }
    const removing = button("Remover Dom Casmurro da biblioteca");
    expect(removing.querySelector(".library-remove-button__busy")).toBeTruthy();
    expect(button("Remover Iracema da biblioteca").querySelector(".library-remove-button__busy")).toBeNull();
    // the view state stays usable
    expect((button("Todos 3") as HTMLButtonElement).disabled).toBe(false);
  });

  it("disables only the removed book's button during its removal", () => {
    renderLibrary({ removingBookId: "b-casmurro" });
    expect((button("Remover Dom Casmurro da biblioteca") as HTMLButtonElement).disabled).toBe(true);
    expect((button("Remover Iracema da biblioteca") as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows the backup notice as a status", () => {
    renderLibrary({ backupNotice: "Backup criado." });
    expect(screen.getByRole("status").textContent).toBe("Backup criado.");
  });

  it("hands the focus of a card that leaves the grid to the one in its place, else the one before, else the import button", async () => {
    const favourites = BOOKS.map((book) => ({ ...book, isFavorite: true }));
    const { user, view, props } = renderLibrary({ books: favourites });
    await user.click(button("Favoritos 3"));
    const shown = (list: Book[]) => view.rerender(<LibraryView {...props} books={list} />);
    const unfavourite = (list: Book[], id: string) => list.map((book) => (book.id === id ? { ...book, isFavorite: false } : book));
    const [first, second, third] = cardTitles();

    button(`Remover ${first} dos favoritos`).focus();
    let list = unfavourite(favourites, BOOKS.find((book) => book.title === first)!.id);
    shown(list);
    expect(document.activeElement).toBe(button(`Abrir ${second}`));

    button(`Remover ${third} dos favoritos`).focus();
    list = unfavourite(list, BOOKS.find((book) => book.title === third)!.id);
    shown(list);
    expect(document.activeElement).toBe(button(`Abrir ${second}`));

    list = unfavourite(list, BOOKS.find((book) => book.title === second)!.id);
    shown(list);
    expect(document.activeElement).toBe(button("Importar EPUB"));
  });

  it("makes the grid anew when the filter changes, but not while searching", async () => {
    const { user } = renderLibrary();
    const grid = () => document.querySelector(".library-grid");
    const first = grid();
    await user.type(screen.getByRole("searchbox"), "o");
    expect(grid()).toBe(first);
    await user.click(button("Favoritos 1"));
    expect(grid()).not.toBe(first);
  });
});
