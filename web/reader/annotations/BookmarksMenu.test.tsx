import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Bookmark } from "../../shared/types";
import { sampleBookmark } from "../../test-support/records";
import { BookmarksMenu, type BookmarksMenuProps } from "./BookmarksMenu";
import { HOST_ERROR_TEXT, refusedHostCommand } from "../../test-support/hostError";

afterEach(cleanup);

const mark = (id: string, progress: number, label = `Marcador ${id}`): Bookmark =>
  sampleBookmark("b", { id, cfi: `epubcfi(/6/${id}!/4)`, progress, label });
// created at 14:30 on 5 March in the local time zone, changed later: the row shows the creation
const CREATED = new Date(2026, 2, 5, 14, 30).toISOString();
const LIST = [
  { ...mark("2", 0.125, "Capítulo 1"), createdAt: CREATED, updatedAt: new Date(2026, 5, 9, 8, 15).toISOString() },
  mark("4", 0.994),
  mark("6", 1),
];

function renderMenu(overrides: Partial<BookmarksMenuProps> = {}) {
  const props: BookmarksMenuProps = {
    bookmarks: LIST,
    canAdd: true,
    closeSignal: 0,
    currentCfi: null,
    onAdd: vi.fn(async () => {}),
    onDelete: vi.fn(async () => {}),
    onNavigate: vi.fn(async () => {}),
    ...overrides,
  };
  const view = render(<BookmarksMenu {...props} />);
  const rerender = (next: Partial<BookmarksMenuProps>) => view.rerender(<BookmarksMenu {...props} {...next} />);
  return { props, rerender, user: userEvent.setup() };
}

const trigger = () => screen.getByRole("button", { name: "Abrir marcadores" });
const panel = () => screen.queryByRole("dialog", { name: "Marcadores do livro" });
const addButton = () => panel()!.querySelector(".bookmarks-add button") as HTMLButtonElement;
const panelButtons = () => Array.from(panel()!.querySelectorAll("button")).filter((b) => b.closest(".bookmarks-popover__header") === null);

describe("BookmarksMenu", () => {
  it("in the preview mode cannot add and shows the empty state", async () => {
    const { user } = renderMenu({ bookmarks: [], canAdd: false });
    expect(trigger().textContent).toBe("");
    await user.click(trigger());
    expect(addButton().disabled).toBe(true);
    expect(addButton().textContent).toBe("Salvar posição atual");
    expect(panel()!.querySelector(".bookmarks-empty")!.textContent).toBe(
      "Nenhuma posição salvaUse o botão acima para voltar rapidamente a este ponto.",
    );
  });

  it("lists percentages, titles and dates; the current position is marked and already saved", async () => {
    const { user, rerender } = renderMenu({ currentCfi: LIST[1].cfi });
    expect(trigger().textContent).toBe("3");
    await user.click(trigger());
    const rows = Array.from(panel()!.querySelectorAll(".bookmarks-list__destination"));
    expect(rows.map((row) => row.querySelector(".bookmarks-list__progress")!.textContent)).toEqual(["13%", "99%", "100%"]);
    expect(rows[0].querySelector("strong")!.textContent).toBe("Capítulo 1");
    expect(rows[0].querySelector("small")!.textContent).toBe("05 de mar., 14:30");
    expect(rows.map((row) => row.getAttribute("aria-current"))).toEqual([null, "location", null]);
    expect(screen.getByRole("button", { name: "Remover marcador Capítulo 1" })).toBeTruthy();
    expect(addButton().textContent).toBe("Posição já salva");
    expect(addButton().disabled).toBe(true);

    rerender({ currentCfi: "epubcfi(/6/99!/4)" });
    expect(addButton().textContent).toBe("Salvar posição atual");
    expect(addButton().disabled).toBe(false);
  });

  it("shows twelve bookmarks as 12 on the trigger", () => {
    renderMenu({ bookmarks: Array.from({ length: 12 }, (_, index) => mark(String(index + 1), index / 12)) });
    expect(trigger().querySelector("span")!.textContent).toBe("12");
  });

  it("runs one action at a time with every button disabled meanwhile", async () => {
    let finish = () => {};
    const onAdd = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { props, user } = renderMenu({ onAdd });
    await user.click(trigger());
    await user.click(addButton());
    expect(panelButtons().every((button) => button.disabled)).toBe(true);
    await user.click(screen.getByRole("button", { name: "Remover marcador Capítulo 1" }));
    expect(props.onDelete).not.toHaveBeenCalled();
    finish();
    await vi.waitFor(() => expect(addButton().disabled).toBe(false));
    expect(panel()).toBeTruthy();
  });

  it("closes after a navigation, stays open after a removal", async () => {
    const { props, user } = renderMenu();
    await user.click(trigger());
    await user.click(screen.getByRole("button", { name: "Remover marcador Capítulo 1" }));
    expect(props.onDelete).toHaveBeenCalledWith(LIST[0]);
    expect(panel()).toBeTruthy();
    await user.click(panel()!.querySelector(".bookmarks-list__destination")!);
    expect(props.onNavigate).toHaveBeenCalledWith(LIST[0]);
    await vi.waitFor(() => expect(panel()).toBeNull());
  });

  it.each([
    { name: "an error's own message", fail: () => Promise.reject(new Error("Aguarde a posição atual do livro ficar disponível.")), text: "Aguarde a posição atual do livro ficar disponível." },
    { name: "the host's own text", fail: () => refusedHostCommand(HOST_ERROR_TEXT), text: HOST_ERROR_TEXT },
    { name: "a default for anything else", fail: () => Promise.reject(42), text: "Não foi possível concluir esta ação." },
  ])("a failure shows $name and goes with closing", async ({ fail, text }) => {
    const { user } = renderMenu({ onAdd: vi.fn(fail) });
    await user.click(trigger());
    await user.click(addButton());
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(panel()).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Fechar marcadores" }));
    await user.click(trigger());
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
