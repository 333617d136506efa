import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LibraryService } from "../library";
import { LibraryRepository } from "../persistence";
import type { ReaderSession } from "../reader";
import { PREFERENCES_STORAGE_KEY } from "../shared/preferences";
import type { BookId, CoverImage, ReadingLocator } from "../shared/types";
import type { SqlTestBridge } from "../test-support/sqlTestBridge";
import { FakeReaderController, strictSession } from "../test-support/strictReader";
import { dropFocusToBody } from "../test-support/focusDrop";
import { createTestHost, type TestHost } from "../test-support/testHost";
import { App } from "./App";
import { createAppServices } from "./appServices";
import { SAMPLE_BOOKS as FIXTURES } from "../../tests/fixtures/sample-books.mjs";
import { persianBook } from "../../tests/fixtures/make-writing-books.mjs";

// The page believes it runs inside the desktop host; the bridge below answers for the host.
vi.mock("../platform/host", () => ({ isDesktopHost: () => true }));


// Hashing a picked book takes a moment on a busy machine.
configure({ asyncUtilTimeout: 4000 });

function bookSession(title: string, cover?: CoverImage, firstPage?: Promise<void> | null): ReaderSession {
  return strictSession({
    metadata: { title },
    readCover: async () => {
      await firstPage;
      return cover;
    },
    toc: [],
    close: () => undefined,
    applyPreferences: () => undefined,
    focus: () => void focusedTitles.push(title),
  });
}

/** The books whose session was asked for the focus, in order. */
let focusedTitles: string[] = [];

/** Holds `setFavorite` until the test lets it go, so that a second click lands while it runs. */
class HeldFavoriteLibraryService extends LibraryService {
  held: Array<() => void> = [];
  async setFavorite(bookId: BookId, value: boolean): Promise<void> {
    await new Promise<void>((release) => this.held.push(release));
    return super.setFavorite(bookId, value);
  }
}

const locator = (step: number): ReadingLocator => ({
  version: 1,
  type: "epub-cfi",
  value: `epubcfi(/6/${2 * step}!/4/2/1:0)`,
  progress: step / 100,
});

let host: TestHost;
let bridge: SqlTestBridge;
let reader: FakeReaderController;
/** The next openings' cover, and while set, what it waits for, as the real one waits for the first page. */
let cover: CoverImage | undefined;
let firstPage: Promise<void> | null;

beforeEach(() => {
  host = createTestHost();
  bridge = host.bridge;
  cover = undefined;
  firstPage = null;
  focusedTitles = [];
  reader = new FakeReaderController(({ file }) => ({
    session: bookSession(file.name.replace(/\.epub$/i, "").toUpperCase(), cover, firstPage),
  }));
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.useRealTimers();
  host.close();
});

function renderApp(libraryService?: LibraryService) {
  const services = createAppServices({ readerController: reader, ...(libraryService && { libraryService }) });
  const view = render(<App services={services} />);
  const shell = view.container.firstElementChild as HTMLElement;
  return { shell };
}

function fixture(name: string, bytes?: Uint8Array): string {
  return host.pickable(name, bytes ?? readFileSync(join(FIXTURES, name)));
}

/** Imports a fixture (or these bytes) through the library's button and waits until it is open and re-listed. */
async function importAndOpen(shell: HTMLElement, name: string, bytes?: Uint8Array) {
  return importPicked(shell, fixture(name, bytes));
}

/** A book of its own bytes picked under `name`: the fake reader takes any. */
const generatedBook = (name: string) => host.pickable(name, new TextEncoder().encode(`livro ${name}`));

async function importPicked(shell: HTMLElement, picked: string) {
  host.answerDialogs(picked);
  const opensBefore = reader.opens.length;
  await waitFor(() => expect((screen.getAllByRole("button", { name: "Importar EPUB", hidden: true })[0] as HTMLButtonElement).disabled).toBe(false));
  fireEvent.click(screen.getAllByRole("button", { name: "Importar EPUB", hidden: true })[0]);
  await waitFor(() => expect(shell.dataset.screen).toBe("reader"));
  const call = reader.opens[opensBefore];
  const title = call.file.name.replace(/\.epub$/i, "").toUpperCase();
  await waitFor(() => expect(rows("SELECT title FROM books")).toContainEqual({ title }));
  return { ...call, title, bookId: bookIdOf(title) };
}

const realSetTimeout = globalThis.setTimeout;

/** Polls on the real clock, so a test that holds the fake clock does not move it. */
async function until(check: () => void) {
  for (let attempt = 0; ; attempt += 1) {
    try {
      return check();
    } catch (error) {
      if (attempt > 200) throw error;
      await act(() => new Promise((resolve) => realSetTimeout(resolve, 10)));
    }
  }
}

/** Lets the requests that a fired timer started reach the bridge. */
async function settle() {
  await act(() => new Promise((resolve) => realSetTimeout(resolve, 30)));
}

async function closeBook(shell: HTMLElement) {
  fireEvent.click(screen.getByRole("button", { name: "Biblioteca" }));
  const importButton = () => screen.getByRole("button", { name: "Importar EPUB" }) as HTMLButtonElement;
  await until(() => {
    expect(shell.dataset.screen).toBe("library");
    expect(importButton().disabled).toBe(false);
  });
}

/** A book imported, opened and closed, in a library that can no longer store a favourite flag. */
async function closedBookWithFavoriteRefused() {
  const { shell } = renderApp();
  const book = await importAndOpen(shell, "childrens-literature.epub");
  await closeBook(shell);
  bridge.db.exec(`CREATE TRIGGER refuse_favorite BEFORE UPDATE OF is_favorite ON books
    BEGIN SELECT RAISE(ABORT, 'disco indisponível'); END;`);
  return book;
}

function rows(sql: string, ...values: unknown[]) {
  return bridge.db.prepare(sql).all(...values);
}

function bookIdOf(title: string): BookId {
  return (bridge.db.prepare("SELECT id FROM books WHERE title = ?").get(title) as { id: string }).id;
}

function storedLocator(bookId: BookId): ReadingLocator | null {
  const row = bridge.db.prepare("SELECT locator_json FROM reading_positions WHERE book_id = ?").get(bookId) as
    | { locator_json: string }
    | undefined;
  return row ? JSON.parse(row.locator_json) : null;
}

const positionWrites = () =>
  bridge.calls.filter((call) => String(call.args.query ?? "").includes("INSERT INTO reading_positions"));

describe("saving the reading position", () => {
  it("writes twenty changes within the delay once, as the last one", async () => {
    const { shell } = renderApp();
    const { options, bookId } = await importAndOpen(shell, "childrens-literature.epub");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });

    act(() => {
      for (let step = 1; step <= 20; step += 1) {
        if (step > 1) vi.advanceTimersByTime(40);
        options.onLocationChange?.(locator(step));
      }
    });
    // each change restarts the wait: nothing is written until 900 ms after the last one
    act(() => void vi.advanceTimersByTime(899));
    await settle();
    expect(positionWrites()).toHaveLength(0);

    act(() => void vi.advanceTimersByTime(1));
    await until(() => expect(storedLocator(bookId)).toEqual(locator(20)));
    expect(positionWrites()).toHaveLength(1);
  });

  it("writes the position at once when the book is closed 100 ms after a page turn", async () => {
    const { shell } = renderApp();
    const { options, bookId } = await importAndOpen(shell, "childrens-literature.epub");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });

    act(() => {
      options.onLocationChange?.(locator(7));
      vi.advanceTimersByTime(100);
    });
    await closeBook(shell);
    expect(storedLocator(bookId)).toEqual(locator(7));

    act(() => void vi.advanceTimersByTime(5000));
    await settle();
    expect(positionWrites()).toHaveLength(1);
  });

  it("ignores a position reported for a book that is no longer open", async () => {
    const { shell } = renderApp();
    const first = await importAndOpen(shell, "childrens-literature.epub");
    await closeBook(shell);
    const second = await importAndOpen(shell, "wasteland.epub");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });

    act(() => {
      first.options.onLocationChange?.(locator(3));
      vi.advanceTimersByTime(5000);
    });
    await settle();

    expect(positionWrites()).toHaveLength(0);
    expect(storedLocator(first.bookId)).toBeNull();
    expect(storedLocator(second.bookId)).toBeNull();
    expect((shell.querySelector(".reader-progress span") as HTMLElement).style.transform).toBe("scaleX(0)");
  });

  it("writes the pending position when the shell goes away", async () => {
    const { shell } = renderApp();
    const { options, bookId } = await importAndOpen(shell, "wasteland.epub");
    act(() => options.onLocationChange?.(locator(5)));

    cleanup();

    await until(() => expect(storedLocator(bookId)).toEqual(locator(5)));
    expect(reader.closeCount).toBeGreaterThan(0);
  });

  it("opens a library book at its saved position", async () => {
    const { shell } = renderApp();
    const { options, title } = await importAndOpen(shell, "childrens-literature.epub");
    act(() => options.onLocationChange?.(locator(12)));
    await closeBook(shell);

    fireEvent.click(screen.getByRole("button", { name: `Abrir ${title}` }));
    await waitFor(() => expect(shell.dataset.screen).toBe("reader"));
    expect(reader.opens.at(-1)?.options.initialLocation).toEqual(locator(12));
  });
});

describe("favourites", () => {
  it("restores the flag and shows the banner when storing fails", async () => {
    const { title, bookId } = await closedBookWithFavoriteRefused();

    fireEvent.click(screen.getByRole("button", { name: `Adicionar ${title} aos favoritos` }));

    expect((await screen.findByRole("alert")).textContent).toBe(
      "Não foi possível atualizar o favorito. disco indisponível",
    );
    expect(screen.getByRole("button", { name: `Adicionar ${title} aos favoritos` }).getAttribute("aria-pressed")).toBe("false");
    expect(rows("SELECT is_favorite FROM books WHERE id = ?", bookId)).toEqual([{ is_favorite: 0 }]);
  });

  it("does nothing on a second click while the first change is stored", async () => {
    const library = new HeldFavoriteLibraryService(new LibraryRepository());
    const { shell } = renderApp(library);
    const first = await importAndOpen(shell, "childrens-literature.epub");
    await closeBook(shell);
    const second = await importAndOpen(shell, "wasteland.epub");
    await closeBook(shell);

    fireEvent.click(screen.getByRole("button", { name: `Adicionar ${first.title} aos favoritos` }));
    await waitFor(() => expect(library.held).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: `Adicionar ${second.title} aos favoritos` }));

    expect(library.held).toHaveLength(1);
    expect(screen.getByRole("button", { name: `Adicionar ${second.title} aos favoritos` }).getAttribute("aria-pressed")).toBe("false");
    act(() => library.held[0]());
    await waitFor(() => expect(rows("SELECT is_favorite FROM books WHERE id = ?", first.bookId)).toEqual([{ is_favorite: 1 }]));
    expect(rows("SELECT is_favorite FROM books WHERE id = ?", second.bookId)).toEqual([{ is_favorite: 0 }]);
  });
});

describe("removal", () => {
  it("changes nothing when the confirmation is refused, not even an earlier banner", async () => {
    const { title, bookId } = await closedBookWithFavoriteRefused();
    fireEvent.click(screen.getByRole("button", { name: `Adicionar ${title} aos favoritos` }));
    const banner = (await screen.findByRole("alert")).textContent;

    host.answerDialogs("Cancelar");
    fireEvent.click(screen.getByRole("button", { name: `Remover ${title} da biblioteca` }));
    await waitFor(() => expect(bridge.calls.some((call) => call.name === "plugin:dialog|message")).toBe(true));

    expect(screen.getByRole("alert").textContent).toBe(banner);
    expect((screen.getByRole("button", { name: `Abrir ${title}` }) as HTMLButtonElement).disabled).toBe(false);
    expect(rows("SELECT id FROM books")).toEqual([{ id: bookId }]);
    expect(existsSync(join(host.dataFolder, "library", `${bookId}.epub`))).toBe(true);
    expect(bridge.calls.some((call) => call.name === "plugin:fs|remove")).toBe(false);
  });
});

describe("a book whose showing ended the page", () => {
  it("is marked after the second ending, asks before it opens again, and is forgotten once read and closed", async () => {
    const status = () => document.querySelector(".library-cover-card__status")?.textContent;
    const { title } = await importAndOpen(renderApp().shell, "childrens-literature.epub");
    // the page ends with the book open; the host brings it back at ?recovered=1
    cleanup();
    history.replaceState(null, "", "/?recovered=1");
    try {
      let shell = renderApp().shell;
      const open = () => screen.getByRole("button", { name: `Abrir ${title}` }) as HTMLButtonElement;
      await waitFor(() => expect(open().disabled).toBe(false));
      expect(status()).not.toBe("Não pôde ser exibido");
      fireEvent.click(open());
      await waitFor(() => expect(shell.dataset.screen).toBe("reader"));
      cleanup();
      shell = renderApp().shell;
      await waitFor(() => expect(status()).toBe("Não pôde ser exibido"));

      const opens = reader.opens.length;
      host.answerDialogs("Cancelar");
      await waitFor(() => expect(open().disabled).toBe(false));
      fireEvent.click(open());
      await waitFor(() => expect(bridge.calls.some((call) => call.name === "plugin:dialog|message")).toBe(true));
      const asked = bridge.calls.find((call) => call.name === "plugin:dialog|message")?.args;
      expect(asked).toMatchObject({ title: "Abrir livro", buttons: { OkCancelCustom: ["Abrir mesmo assim", "Cancelar"] } });
      expect(String(asked?.message)).toContain(`“${title}”`);
      await settle();
      expect([shell.dataset.screen, reader.opens.length]).toEqual(["library", opens]);

      host.answerDialogs("Abrir mesmo assim");
      fireEvent.click(open());
      await waitFor(() => expect(shell.dataset.screen).toBe("reader"));
      expect(reader.opens.length).toBe(opens + 1);
      await closeBook(shell);
      expect(status()).not.toBe("Não pôde ser exibido");
      expect(localStorage.getItem("lumenpage.book-recovery.v1")).toBe(JSON.stringify({ showing: null, endings: [] }));
    } finally {
      history.replaceState(null, "", "/");
    }
  });
});

describe("opening a new import", () => {
  it("removes the book again when it cannot be opened and shows only the opening's error", async () => {
    const { shell } = renderApp();
    await waitFor(() => expect((screen.getByRole("button", { name: "Importar EPUB" }) as HTMLButtonElement).disabled).toBe(false));
    reader.failNextOpen = new Error("O EPUB não pôde ser lido.");
    host.answerDialogs(fixture("childrens-literature.epub"));

    fireEvent.click(screen.getByRole("button", { name: "Importar EPUB" }));

    expect((await screen.findByRole("alert")).textContent).toBe("O EPUB não pôde ser lido.");
    expect(shell.dataset.screen).toBe("library");
    expect(rows("SELECT id FROM books")).toEqual([]);
    const written = bridge.calls.find((call) => call.name === "plugin:fs|write_file");
    expect(written?.args.path).toMatch(/^library\/[0-9a-f-]{36}\.epub$/);
    expect(existsSync(join(host.dataFolder, String(written?.args.path)))).toBe(false);
    expect(screen.getByRole("heading", { name: "Sua estante está vazia" })).toBeTruthy();
  });
});

describe("after the first page", () => {
  const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);
  const bookRows = () => rows("SELECT title, cover_path AS coverPath, last_opened_at AS lastOpenedAt FROM books");
  const commandCount = (name: string) => bridge.calls.filter((call) => call.name === name).length;
  const listings = () => bridge.calls.filter((call) => String(call.args.query ?? "").includes("ORDER BY COALESCE(books.last_opened_at")).length;

  async function importHeld() {
    const { shell } = renderApp();
    await waitFor(() => expect((screen.getByRole("button", { name: "Importar EPUB" }) as HTMLButtonElement).disabled).toBe(false));
    let paint = () => {};
    firstPage = new Promise((resolve) => (paint = resolve));
    cover = { bytes: PNG, mediaType: "image/png" };
    host.answerDialogs(fixture("childrens-literature.epub"));
    fireEvent.click(screen.getByRole("button", { name: "Importar EPUB" }));
    await waitFor(() => expect(shell.dataset.screen).toBe("reader"));
    await settle();
    return { shell, paint };
  }

  it("stores the cover and the record and lists the library again only once the page is on screen", async () => {
    const { paint } = await importHeld();
    const listed = listings();
    expect(commandCount("write_library_cover")).toBe(0);
    expect(bookRows()).toEqual([{ title: "childrens-literature", coverPath: null, lastOpenedAt: null }]);

    paint();

    await waitFor(() =>
      expect(bookRows()).toEqual([
        { title: "CHILDRENS-LITERATURE", coverPath: expect.stringMatching(/^library\/covers\/.+\.png$/), lastOpenedAt: expect.any(String) },
      ]),
    );
    await waitFor(() => expect(listings()).toBeGreaterThan(listed));
  });

  it("keeps the book open and only logs when the cover cannot be stored", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    bridge.handle("write_library_cover", () => {
      throw "Disco cheio (os error 28)";
    });
    const { shell, paint } = await importHeld();

    paint();

    await waitFor(() => expect(logged).toHaveBeenCalledWith("O livro abriu, mas os metadados não foram atualizados.", "Disco cheio (os error 28)"));
    expect(shell.dataset.screen).toBe("reader");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(bookRows()).toEqual([{ title: "childrens-literature", coverPath: null, lastOpenedAt: null }]);
  });
});

describe("start", () => {
  it("shows the loading text, then the empty library, and only then loads the reader's code, once", async () => {
    renderApp();
    expect(screen.getByText("Preparando seus livros…")).toBeTruthy();
    expect(reader.preloads).toBe(0);
    expect(await screen.findByRole("heading", { name: "Sua estante está vazia" })).toBeTruthy();
    await waitFor(() => expect(reader.preloads).toBe(1));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(reader.preloads).toBe(1);
  });

  it("shows the reason when the library cannot be loaded, and an import still works", async () => {
    bridge.db.exec("ALTER TABLE books RENAME TO books_away");
    const { shell } = renderApp();
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Não foi possível carregar a biblioteca local. no such table: books",
    );

    bridge.db.exec("ALTER TABLE books_away RENAME TO books");
    await importAndOpen(shell, "wasteland.epub");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("keyboard focus", () => {
  const focused = () => document.activeElement;

  it("the opened book takes it; leaving the book gives it to the book's card", async () => {
    const { shell } = renderApp();
    const { title } = await importPicked(shell, generatedBook("farol.epub"));
    expect(focusedTitles).toEqual([title]);
    await closeBook(shell);
    await waitFor(() => expect(focused()).toBe(screen.getByRole("button", { name: `Abrir ${title}` })));
  });

  it("a removed book's card hands it to the card that takes its place", async () => {
    const { shell } = renderApp();
    const first = await importPicked(shell, generatedBook("barra.epub"));
    await closeBook(shell);
    const second = await importPicked(shell, generatedBook("cais.epub"));
    await closeBook(shell);
    // the last opened comes first
    const remove = screen.getByRole("button", { name: `Remover ${second.title} da biblioteca` });
    remove.focus();
    host.answerDialogs("Remover");
    fireEvent.click(remove);
    // the button leaves with its card, and its focus with it
    await waitFor(() => expect(rows("SELECT title FROM books")).toEqual([{ title: first.title }]));
    await waitFor(() => expect(focused()).toBe(screen.getByRole("button", { name: `Abrir ${first.title}` })));
  });

  it("a favourite's star keeps it while the change is stored, as the same element", async () => {
    const library = new HeldFavoriteLibraryService(new LibraryRepository());
    const { shell } = renderApp(library);
    const { title } = await importPicked(shell, generatedBook("farol.epub"));
    await closeBook(shell);
    const star = screen.getByRole("button", { name: `Adicionar ${title} aos favoritos` });
    star.focus();
    fireEvent.click(star);
    await waitFor(() => expect(library.held).toHaveLength(1));
    // WebKit drops the focus of the star while it is disabled
    dropFocusToBody();
    act(() => library.held[0]());
    await waitFor(() => expect(star.getAttribute("aria-pressed")).toBe("true"));
    expect(screen.getByRole("button", { name: `Remover ${title} dos favoritos` })).toBe(star);
    await waitFor(() => expect(focused()).toBe(star));
  });
});

describe("importing from the reader", () => {
  it("returns to the same open book when the dialog is cancelled", async () => {
    const { shell } = renderApp();
    const { title } = await importAndOpen(shell, "wasteland.epub");
    const closesBefore = reader.closeCount;
    host.answerDialogs(null);

    fireEvent.click(screen.getByRole("button", { name: /Importar outro/ }));
    await until(() => expect(bridge.calls.at(-1)?.name).toBe("plugin:dialog|open"));

    await until(() => expect(shell.dataset.screen).toBe("reader"));
    expect(reader.opens).toHaveLength(1);
    expect(reader.closeCount).toBe(closesBefore);
    expect(shell.querySelector(".reader-header-reveal p")?.textContent).toBe(title);
    // the import button that was pressed is gone with the picker: the focus goes back to the book
    await until(() => expect(focusedTitles).toEqual([title, title]));
  });

  it("gives the focus to the card of the book read when the import fails and closes it", async () => {
    const { shell } = renderApp();
    const { title } = await importPicked(shell, generatedBook("farol.epub"));
    reader.failNextOpen = new Error("O EPUB não pôde ser lido.");
    host.answerDialogs(generatedBook("cais.epub"));

    fireEvent.click(screen.getByRole("button", { name: /Importar outro/ }));

    expect((await screen.findByRole("alert")).textContent).toBe("O EPUB não pôde ser lido.");
    expect(shell.dataset.screen).toBe("library");
    // the header's import button left with the book: the focus goes where "Biblioteca" would put it
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: `Abrir ${title}` })));
  });
});

describe("page arrows", () => {
  it.each([
    ["ltr", ["Página anterior", "Próxima página"]],
    ["rtl", ["Próxima página", "Página anterior"]],
  ] as const)("keep their sides in a book progressing %s and are named %j, left then right", async (progression, names) => {
    const turns: string[] = [];
    reader = new FakeReaderController(({ file }) => ({
      session: strictSession({
        metadata: { title: file.name.replace(/\.epub$/i, "").toUpperCase(), progression },
        readCover: async () => undefined,
        toc: [],
        close: () => undefined,
        applyPreferences: () => undefined,
        focus: () => undefined,
        goBackward: async () => void turns.push("left"),
        goForward: async () => void turns.push("right"),
      }),
    }));
    const { shell } = renderApp();
    await importAndOpen(shell, "persian.epub", persianBook());
    const arrows = Array.from(shell.querySelectorAll(".reader-page-controls button"));
    expect(arrows.map((arrow) => [arrow.getAttribute("aria-label"), arrow.textContent])).toEqual([
      [names[0], "←"],
      [names[1], "→"],
    ]);
    for (const name of names) fireEvent.click(screen.getByRole("button", { name }));
    await until(() => expect(turns).toEqual(["left", "right"]));
  });
});

describe("application theme", () => {
  it("switches at once, swaps the labels, stores the choice and hands it to the open book", async () => {
    const { shell } = renderApp();
    await importAndOpen(shell, "wasteland.epub");
    const applied: unknown[] = [];
    reader.lastSession!.applyPreferences = (preferences) => void applied.push(preferences);

    fireEvent.click(screen.getByRole("button", { name: "Usar tema escuro" }));

    expect(shell.dataset.theme).toBe("dark");
    expect(screen.getByRole("button", { name: "Usar tema claro" }).getAttribute("aria-pressed")).toBe("true");
    expect(JSON.parse(localStorage.getItem(PREFERENCES_STORAGE_KEY) ?? "null")).toMatchObject({
      appTheme: "dark",
    });
    expect(applied).toEqual([expect.objectContaining({ appTheme: "dark" })]);
  });
});

describe("cover object URLs", () => {
  // jsdom has no object URLs; these stand in for the web view's and record what the shell keeps
  const issued = new Set<string>();
  const revoked = new Set<string>();
  beforeEach(() => {
    issued.clear();
    revoked.clear();
    URL.createObjectURL = () => {
      const url = `blob:lumenpage/${issued.size + 1}`;
      issued.add(url);
      return url;
    };
    URL.revokeObjectURL = (url: string) => void revoked.add(url);
  });

  const live = () => [...issued].filter((url) => !revoked.has(url)).sort();
  const shown = (shell: HTMLElement) =>
    [...shell.querySelectorAll<HTMLImageElement>(".library-cover-card__open img")].map((img) => img.getAttribute("src")).sort();

  it("keeps alive exactly the covers on screen across reloads and removal, and none after unmount", async () => {
    cover = { bytes: new Uint8Array([0x89, 0x50, 0x4e, 0x47]), mediaType: "image/png" };
    const view = renderApp();
    const { shell } = view;
    const first = await importAndOpen(shell, "wasteland.epub");
    await closeBook(shell);
    await importAndOpen(shell, "childrens-literature.epub");
    await closeBook(shell);
    await until(() => expect(shown(shell)).toHaveLength(2));
    expect(live()).toEqual(shown(shell));
    // each cover read once: the reloads after each close kept the one whose path was unchanged
    expect(issued.size).toBe(2);

    host.answerDialogs("Remover");
    fireEvent.click(screen.getByRole("button", { name: `Remover ${first.title} da biblioteca` }));
    await until(() => expect(shown(shell)).toHaveLength(1));
    expect(live()).toEqual(shown(shell));

    cleanup();
    expect(live()).toEqual([]);
  });
});
