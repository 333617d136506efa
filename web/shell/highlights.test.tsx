// The shell's highlights and bookmarks over real SQL: the services and repositories are the page's
// own, the host's commands are answered over a temporary folder, and the reader is a strict fake
// (the rendering element cannot run in jsdom) that records what the shell draws and where it goes.
import { act, cleanup, configure, fireEvent, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EpubPicker } from "../library";
import { FakeReaderController, strictSession } from "../test-support/strictReader";
import { createTestHost, type TestHost } from "../test-support/testHost";
import { insertRecord } from "../../tests/fixtures/stored-records.mjs";
import { AnnotationRepository, BookmarkRepository } from "../persistence";
import { isDesktopHost } from "../platform/host";
import { AnnotationService, BookmarkService } from "../reader";
import type { ReaderAnnotation, ReaderOpenOptions, ReaderSession, TextSelectionInfo, TocItem } from "../reader";
import type { Annotation, ReadingLocator } from "../shared/types";
import { App } from "./App";
import { createAppServices } from "./appServices";
import { useBookmarks } from "./useBookmarks";
import { useHighlights } from "./useHighlights";

vi.mock("../platform/host", () => ({ isDesktopHost: vi.fn(() => true) }));

configure({ asyncUtilTimeout: 4000 });
// a whole flow through the shell takes a while on a busy machine
vi.setConfig({ testTimeout: 20_000 });

const RECT = { top: 300, right: 460, bottom: 320, left: 400, width: 60, height: 20 };
const TOC: TocItem[] = [{ id: "toc-1", label: "Capítulo 1", navigable: true, children: [] }];

interface FakeSession {
  session: ReaderSession;
  calls: string[];
  drawn: Map<string, ReaderAnnotation>;
  failNavigation: Error | null;
  /** How often the shell put the focus into the book. */
  focused: number;
}

/** Records the shell's requests; any member the shell should not touch fails the test. */
function fakeSession(): FakeSession {
  const fake: FakeSession = { session: null as unknown as ReaderSession, calls: [], drawn: new Map(), failNavigation: null, focused: 0 };
  const members: Partial<ReaderSession> = {
    metadata: { title: "Livro" },
    toc: TOC,
    close: () => undefined,
    applyPreferences: () => undefined,
    deselect: () => void fake.calls.push("deselect"),
    focus: () => void (fake.focused += 1),
    upsertAnnotation: (annotation) => {
      fake.calls.push(`upsert ${annotation.color}`);
      fake.drawn.set(annotation.cfi, annotation);
    },
    deleteAnnotation: (annotation) => {
      fake.calls.push("delete");
      fake.drawn.delete(annotation.cfi);
    },
    goToAnnotation: async (cfi) => {
      fake.calls.push(`go ${cfi}`);
      if (fake.failNavigation) throw fake.failNavigation;
    },
    goToLocation: async (locator) => void fake.calls.push(`go ${locator.value} ${locator.progress}`),
  };
  fake.session = strictSession(members);
  return fake;
}

/** Holds each `create` until the test lets it go. */
class HeldAnnotationService extends AnnotationService {
  held: Array<() => void> = [];
  holding = false;
  override async create(...args: Parameters<AnnotationService["create"]>) {
    if (this.holding) await new Promise<void>((release) => this.held.push(release));
    return super.create(...args);
  }
}

/** Holds each `save` until the test lets it go. */
class HeldBookmarkService extends BookmarkService {
  held: Array<() => void> = [];
  holding = false;
  override async save(...args: Parameters<BookmarkService["save"]>) {
    if (this.holding) await new Promise<void>((release) => this.held.push(release));
    return super.save(...args);
  }
}

let host: TestHost;
let reader: FakeReaderController<{ session: ReaderSession; fake: FakeSession }>;
let annotationService: HeldAnnotationService;
let bookmarkService: HeldBookmarkService;

beforeEach(() => {
  host = createTestHost();
  reader = new FakeReaderController(({ options }) => {
    const fake = fakeSession();
    for (const annotation of options.annotations?.values() ?? []) fake.drawn.set(annotation.cfi, annotation);
    return { session: fake.session, fake };
  });
  annotationService = new HeldAnnotationService(new AnnotationRepository());
  bookmarkService = new HeldBookmarkService(new BookmarkRepository());
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.mocked(isDesktopHost).mockReturnValue(true);
  host.close();
});

function renderApp() {
  const services = createAppServices({ readerController: reader, annotationService, bookmarkService });
  const view = render(<App services={services} />);
  return view.container.firstElementChild as HTMLElement;
}

const rows = (sql: string) => host.bridge.db.prepare(sql).all() as Record<string, unknown>[];
const annotationRows = () => rows("SELECT color, note, section_index AS sectionIndex FROM annotations ORDER BY section_index");

async function importBook(shell: HTMLElement, name = "livro.epub") {
  host.answerDialogs(host.pickable(name, new TextEncoder().encode(`PK ${name}`)));
  const opensBefore = reader.opens.length;
  const button = () => screen.getAllByRole("button", { name: "Importar EPUB", hidden: true })[0] as HTMLButtonElement;
  await waitFor(() => expect(button().disabled).toBe(false));
  fireEvent.click(button());
  await waitFor(() => expect(shell.dataset.screen).toBe("reader"));
  await waitFor(() => expect(reader.opens.length).toBe(opensBefore + 1));
  return reader.opens[opensBefore];
}

async function closeBook(shell: HTMLElement) {
  fireEvent.click(screen.getByRole("button", { name: "Biblioteca" }));
  await waitFor(() => expect(shell.dataset.screen).toBe("library"));
  await waitFor(() => expect((screen.getByRole("button", { name: "Importar EPUB" }) as HTMLButtonElement).disabled).toBe(false));
}

async function reopen(shell: HTMLElement) {
  await closeBook(shell);
  const opensBefore = reader.opens.length;
  fireEvent.click(screen.getByRole("button", { name: /^Abrir / }));
  await waitFor(() => expect(shell.dataset.screen).toBe("reader"));
  return reader.opens[opensBefore];
}

const selection = (cfi: string, text = "Chamava-se Ismael", sectionIndex = 1): TextSelectionInfo => ({
  cfi,
  sectionIndex,
  text,
  rect: RECT,
});

async function select(options: ReaderOpenOptions, info: TextSelectionInfo) {
  await act(async () => {
    await options.onTextSelection?.(info);
  });
}

const popover = () => screen.queryByRole("dialog", { name: "Editar marcação" });
const toast = () => document.querySelector(".annotation-error");
const menuItems = () => Array.from(document.querySelectorAll(".annotations-list q")).map((q) => q.textContent);

async function openHighlightsMenu() {
  fireEvent.click(screen.getByRole("button", { name: "Abrir marcações e comentários" }));
  return screen.findByRole("dialog", { name: "Marcações do livro" });
}

/** Makes every statement of that kind on `annotations` fail in the database itself. */
function refuseInDatabase(kind: "UPDATE" | "DELETE") {
  host.bridge.db.exec(`CREATE TRIGGER refuse_${kind} BEFORE ${kind} ON annotations BEGIN SELECT RAISE(ABORT, 'gravação recusada'); END`);
}

function seedAnnotation(bookId: string, overrides: Partial<Annotation>) {
  insertRecord(host.bridge.db, "annotations", { id: crypto.randomUUID(), bookId, cfi: "epubcfi(/6/2!/4/2,/1:0,/1:5)", ...overrides });
}

describe("highlights in the shell", () => {
  it("a selection becomes a yellow highlight: drawn, stored, listed and opened in the popover", async () => {
    const shell = renderApp();
    const { options, fake } = await importBook(shell);
    await select(options, selection("epubcfi(/6/4!/4/2,/1:0,/1:17)"));

    expect(popover()).toBeTruthy();
    expect(fake.calls).toEqual(["upsert yellow", "deselect"]);
    expect(annotationRows()).toEqual([{ color: "yellow", note: null, sectionIndex: 1 }]);
    expect(screen.getByRole("button", { name: "Abrir marcações e comentários" }).textContent).toBe("1");

    // the same passage again opens its popover and creates nothing
    fireEvent.click(screen.getByRole("button", { name: "Fechar menu da marcação" }));
    await select(options, selection("epubcfi(/6/4!/4/2,/1:0,/1:17)"));
    expect(popover()).toBeTruthy();
    expect(fake.calls).toEqual(["upsert yellow", "deselect", "deselect"]);
    expect(annotationRows()).toHaveLength(1);
  });

  it("refuses a passage whose CFI is longer than a backup takes, with the reader's message", async () => {
    const shell = renderApp();
    const { options, fake } = await importBook(shell);
    const longest = `epubcfi(/6/4!/4/2,/1:0,/1:${"9".repeat(16_384 - 27)})`;
    expect(longest).toHaveLength(16_384);
    await select(options, selection(`${longest.slice(0, -1)}9)`));
    expect(toast()!.querySelector("span")!.textContent).toBe(
      "Não foi possível salvar a marcação. A posição desta marcação não é válida.",
    );
    expect([annotationRows(), fake.calls, popover()]).toEqual([[], [], null]);

    await select(options, selection(longest));
    expect(annotationRows()).toHaveLength(1);
    expect(toast()).toBeNull();
  });

  it("loads the stored highlights with the book, draws them and lists them by section then time", async () => {
    const shell = renderApp();
    const { options } = await importBook(shell);
    await select(options, selection("epubcfi(/6/4!/4/2,/1:0,/1:5)", "segunda", 1));
    await select(options, selection("epubcfi(/6/2!/4/2,/1:0,/1:5)", "primeira", 0));
    await select(options, selection("epubcfi(/6/4!/4/8,/1:0,/1:5)", "terceira", 1));
    const reopened = await reopen(shell);
    expect([...(reopened.options.annotations?.values() ?? [])].map((annotation) => annotation.sectionIndex).sort()).toEqual([0, 1, 1]);
    await openHighlightsMenu();
    expect(menuItems()).toEqual(["primeira", "segunda", "terceira"]);
  });

  it("a colour whose storing fails shows the old colour again and the toast with the reason", async () => {
    const shell = renderApp();
    const { options, fake } = await importBook(shell);
    await select(options, selection("epubcfi(/6/4!/4/2,/1:0,/1:5)"));
    refuseInDatabase("UPDATE");
    fake.calls.length = 0;

    fireEvent.click(screen.getByRole("button", { name: "Azul" }));
    await waitFor(() => expect(toast()).toBeTruthy());
    expect(fake.calls).toEqual(["upsert blue", "upsert yellow"]);
    expect(toast()!.getAttribute("role")).toBe("alert");
    expect(toast()!.querySelector("span")!.textContent).toBe("Não foi possível atualizar a marcação. gravação recusada");
    expect(screen.getByRole("button", { name: "Amarelo" }).getAttribute("aria-pressed")).toBe("true");
    expect(annotationRows()[0].color).toBe("yellow");

    fireEvent.click(screen.getByRole("button", { name: "Fechar aviso" }));
    expect(toast()).toBeNull();
  });

  it("the popover and the notice give the focus to the book when they leave holding it, and only then", async () => {
    const shell = renderApp();
    const { options, fake } = await importBook(shell);
    const cfi = "epubcfi(/6/4!/4/2,/1:0,/1:5)";
    const focusedBefore = fake.focused;
    const within = (name: string) => {
      const button = screen.getByRole("button", { name });
      button.focus();
      return button;
    };

    // held by the book, the focus stays there when the popover closes
    await select(options, selection(cfi));
    act(() => options.onReaderInteraction?.());
    expect([popover(), fake.focused]).toEqual([null, focusedBefore]);

    await select(options, selection(cfi));
    fireEvent.click(within("Fechar menu da marcação"));
    expect([popover(), fake.focused]).toEqual([null, focusedBefore + 1]);

    await select(options, selection(cfi));
    fireEvent.keyDown(within("Verde"), { key: "Escape" });
    expect([popover(), fake.focused]).toEqual([null, focusedBefore + 2]);

    refuseInDatabase("DELETE");
    await select(options, selection(cfi));
    fireEvent.click(within("Remover marcação"));
    expect([popover(), fake.focused]).toEqual([null, focusedBefore + 3]);
    await waitFor(() => expect(toast()).toBeTruthy());
    fireEvent.click(within("Fechar aviso"));
    expect([toast(), fake.focused]).toEqual([null, focusedBefore + 4]);
  });

  it("a colour and a note are stored; a note of blanks is stored as null", async () => {
    const shell = renderApp();
    const { options, fake } = await importBook(shell);
    await select(options, selection("epubcfi(/6/4!/4/2,/1:0,/1:5)"));
    fireEvent.click(screen.getByRole("button", { name: "Verde" }));
    await waitFor(() => expect(annotationRows()[0].color).toBe("green"));
    expect(fake.drawn.get("epubcfi(/6/4!/4/2,/1:0,/1:5)")?.color).toBe("green");

    fireEvent.click(screen.getByRole("button", { name: "Comentar" }));
    fireEvent.change(screen.getByLabelText("Comentário"), { target: { value: "  reler  " } });
    fireEvent.click(screen.getByRole("button", { name: "Salvar" }));
    await waitFor(() => expect(annotationRows()[0].note).toBe("reler"));
    expect((screen.getByLabelText("Comentário") as HTMLTextAreaElement).value).toBe("reler");

    fireEvent.change(screen.getByLabelText("Comentário"), { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Salvar" }));
    await waitFor(() => expect(annotationRows()[0].note).toBeNull());
    expect(screen.queryByLabelText("Comentário")).toBeNull();
  });

  it("a deletion that fails puts the highlight back in its sorted place and on the page", async () => {
    const shell = renderApp();
    const { options, fake } = await importBook(shell);
    await select(options, selection("epubcfi(/6/2!/4/2,/1:0,/1:5)", "primeira", 0));
    await select(options, selection("epubcfi(/6/4!/4/2,/1:0,/1:5)", "segunda", 1));
    await select(options, selection("epubcfi(/6/6!/4/2,/1:0,/1:5)", "terceira", 2));
    refuseInDatabase("DELETE");
    await select(options, selection("epubcfi(/6/4!/4/2,/1:0,/1:5)"));

    fireEvent.click(screen.getByRole("button", { name: "Remover marcação" }));
    expect(popover()).toBeNull();
    await waitFor(() => expect(toast()).toBeTruthy());
    expect(toast()!.textContent).toContain("Não foi possível remover a marcação. gravação recusada");
    expect(fake.drawn.has("epubcfi(/6/4!/4/2,/1:0,/1:5)")).toBe(true);
    await openHighlightsMenu();
    expect(menuItems()).toEqual(["primeira", "segunda", "terceira"]);
  });

  it("ignores a selection while a change is stored, and drops a highlight or bookmark whose book was replaced or closed meanwhile", async () => {
    const shell = renderApp();
    const { options, fake } = await importBook(shell);
    annotationService.holding = true;
    void act(() => options.onTextSelection?.(selection("epubcfi(/6/4!/4/2,/1:0,/1:5)")));
    await waitFor(() => expect(annotationService.held).toHaveLength(1));
    await select(options, selection("epubcfi(/6/8!/4/2,/1:0,/1:5)"));
    expect(annotationService.held).toHaveLength(1);

    // another book opens while the first one's highlight is stored
    const other = await importBook(shell, "outro.epub");
    await act(async () => annotationService.held[0]());
    await waitFor(() => expect(annotationRows()).toHaveLength(1));
    expect([fake.calls, other.fake.calls, popover()]).toEqual([[], [], null]);
    expect(screen.getByRole("button", { name: "Abrir marcações e comentários" }).textContent).toBe("");

    // a bookmark saved for that book while a third one opens is not listed there
    bookmarkService.holding = true;
    act(() => other.options.onLocationChange?.({ version: 1, type: "epub-cfi", value: "epubcfi(/6/4!/4/2/1:0)", progress: 0.3 }));
    fireEvent.click(screen.getByRole("button", { name: "Abrir marcadores" }));
    fireEvent.click(await screen.findByRole("button", { name: "Salvar posição atual" }));
    await waitFor(() => expect(bookmarkService.held).toHaveLength(1));
    await importBook(shell, "terceiro.epub");
    await act(async () => bookmarkService.held[0]());
    await waitFor(() => expect(rows("SELECT label FROM bookmarks")).toEqual([{ label: "Posição 30%" }]));
    expect(screen.getByRole("button", { name: "Abrir marcadores" }).textContent).toBe("");

    // closed while stored
    const third = reader.opens.at(-1)!;
    void act(() => third.options.onTextSelection?.(selection("epubcfi(/6/6!/4/2,/1:0,/1:5)")));
    await waitFor(() => expect(annotationService.held).toHaveLength(2));
    await closeBook(shell);
    await act(async () => annotationService.held[1]());
    await waitFor(() => expect(annotationRows()).toHaveLength(2));
    expect([third.fake.calls, popover()]).toEqual([[], null]);

    // a record of another book reaching the handlers is refused, and nothing is deleted
    const session = other.fake.session;
    const { result } = renderHook(() => ({
      highlights: useHighlights(annotationService, { session: () => session, openBookKey: () => "livro-aberto" }),
      bookmarks: useBookmarks(bookmarkService, {
        session: () => session,
        libraryBookId: () => "livro-aberto",
        clearAnnotationPopover: () => undefined,
      }),
    }));
    const [stored] = rows("SELECT id, book_id AS bookId, cfi FROM annotations") as unknown as Annotation[];
    await expect(result.current.highlights.handleNavigateAnnotation(stored)).rejects.toThrow("Esta marcação pertence a outro livro.");
    const [mark] = await bookmarkService.list(String(rows("SELECT book_id FROM bookmarks")[0].book_id));
    await expect(result.current.bookmarks.handleNavigateBookmark(mark)).rejects.toThrow("Este marcador pertence a outro livro.");
    await expect(result.current.bookmarks.handleDeleteBookmark(mark)).rejects.toThrow("Este marcador pertence a outro livro.");
    expect(rows("SELECT id FROM bookmarks")).toHaveLength(1);
    expect(other.fake.calls).toEqual([]);
  });

  it("goes to a highlight from the menu; a position that no longer resolves shows the reader's message", async () => {
    const shell = renderApp();
    const { options, fake } = await importBook(shell);
    await select(options, selection("epubcfi(/6/4!/4/2,/1:0,/1:5)"));
    const panel = await openHighlightsMenu();
    const focusedBefore = fake.focused;
    fireEvent.click(within(panel).getByText("Chamava-se Ismael"));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Marcações do livro" })).toBeNull());
    expect(fake.calls.at(-1)).toBe("go epubcfi(/6/4!/4/2,/1:0,/1:5)");
    expect(popover()).toBeNull();
    // the jump closed the menu: the focus went where the user now reads
    expect(fake.focused).toBe(focusedBefore + 1);

    fake.failNavigation = new Error("A posição desta marcação não é válida.");
    fireEvent.click(within(await openHighlightsMenu()).getByText("Chamava-se Ismael"));
    expect((await screen.findByRole("alert")).textContent).toBe("A posição desta marcação não é válida.");
    expect(fake.focused).toBe(focusedBefore + 1);
  });

  it("in a preview highlights live in memory only, and no bookmark can be added", async () => {
    vi.mocked(isDesktopHost).mockReturnValue(false);
    const shell = renderApp();
    // outside the host the picker is the page's file field; the shell is handed the file directly
    const picker = vi.spyOn(EpubPicker.prototype, "pick").mockResolvedValue({ name: "previa.epub", bytes: new Uint8Array([1]) });
    fireEvent.click(await screen.findByRole("button", { name: "Importar EPUB" }));
    await waitFor(() => expect(shell.dataset.screen).toBe("reader"));
    const { options, fake } = reader.opens[0];
    await select(options, selection("epubcfi(/6/4!/4/2,/1:0,/1:5)"));
    expect(fake.calls).toEqual(["upsert yellow", "deselect"]);
    fireEvent.click(screen.getByRole("button", { name: "Rosa" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Rosa" }).getAttribute("aria-pressed")).toBe("true"));
    fireEvent.click(screen.getByRole("button", { name: "Abrir marcadores" }));
    expect((screen.getByRole("button", { name: "Salvar posição atual" }) as HTMLButtonElement).disabled).toBe(true);
    expect(host.bridge.calls.filter((call) => call.name.startsWith("plugin:sql|"))).toEqual([]);

    await closeBook(shell);
    fireEvent.click(screen.getAllByRole("button", { name: "Importar EPUB", hidden: true })[0]);
    await waitFor(() => expect(reader.opens).toHaveLength(2));
    expect([...(reader.opens[1].options.annotations?.values() ?? [])]).toEqual([]);
    expect(screen.getByRole("button", { name: "Abrir marcações e comentários" }).textContent).toBe("");
    picker.mockRestore();
  });
});

describe("bookmarks in the shell", () => {
  const at = (value: string, progress: number): ReadingLocator => ({ version: 1, type: "epub-cfi", value, progress });
  const bookmarkRows = () => rows("SELECT id, label, progress, created_at AS createdAt FROM bookmarks ORDER BY progress");

  async function addBookmark() {
    fireEvent.click(screen.getByRole("button", { name: "Abrir marcadores" }));
    const add = await screen.findByRole("button", { name: "Salvar posição atual" });
    fireEvent.click(add);
    await screen.findByRole("button", { name: "Posição já salva" });
    fireEvent.click(screen.getByRole("button", { name: "Fechar marcadores" }));
  }

  it("titles a bookmark by the contents entry, else by the percentage; one per position", async () => {
    const shell = renderApp();
    const { options, fake } = await importBook(shell);
    act(() => options.onLocationChange?.(at("epubcfi(/6/4!/4/2/1:0)", 0.126)));
    await addBookmark();
    expect(bookmarkRows()).toMatchObject([{ label: "Posição 13%", progress: 0.126 }]);

    const first = bookmarkRows()[0];
    // the button turns once the position is saved
    fireEvent.click(screen.getByRole("button", { name: "Abrir marcadores" }));
    expect((screen.getByRole("button", { name: "Posição já salva" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Fechar marcadores" }));

    act(() => options.onTocItemChange?.("toc-1"));
    act(() => options.onLocationChange?.(at("epubcfi(/6/8!/4/2/1:0)", 0.5)));
    await addBookmark();
    expect(bookmarkRows()).toMatchObject([first, { label: "Capítulo 1", progress: 0.5 }]);

    fireEvent.click(screen.getByRole("button", { name: "Abrir marcadores" }));
    const focusedBefore = fake.focused;
    fireEvent.click(screen.getByText("Posição 13%"));
    await waitFor(() => expect(fake.calls.at(-1)).toBe("go epubcfi(/6/4!/4/2/1:0) 0.126"));
    expect(fake.focused).toBe(focusedBefore + 1);
    fireEvent.click(screen.getByRole("button", { name: "Abrir marcadores" }));
    fireEvent.click(screen.getByRole("button", { name: "Remover marcador Capítulo 1" }));
    await waitFor(() => expect(bookmarkRows()).toHaveLength(1));
    expect(screen.queryByText("Capítulo 1", { selector: "strong" })).toBeNull();
  });

  it("refuses to add before the book has reported a position", async () => {
    const shell = renderApp();
    await importBook(shell);
    fireEvent.click(screen.getByRole("button", { name: "Abrir marcadores" }));
    expect((screen.getByRole("button", { name: "Salvar posição atual" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

it("lists a highlight stored before the book opened, with its note under Comentários", async () => {
  const shell = renderApp();
  await importBook(shell);
  const bookId = String(rows("SELECT id FROM books")[0].id);
  seedAnnotation(bookId, { sectionIndex: 3, selectedText: "semeada", note: "com nota" });
  await reopen(shell);
  await openHighlightsMenu();
  expect(menuItems()).toEqual(["semeada"]);
  fireEvent.click(screen.getByRole("button", { name: "Comentários 1" }));
  expect(menuItems()).toEqual(["semeada"]);
});
