import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { sampleAnnotation } from "../../test-support/records";
import { AnnotationsMenu, type AnnotationsMenuProps } from "./AnnotationsMenu";
import { formatAnnotationDate, formatBookmarkDate } from "./recordDates";
import { HOST_ERROR_TEXT, refusedHostCommand } from "../../test-support/hostError";

afterEach(cleanup);

const plain = sampleAnnotation("b", { id: "p", sectionIndex: 0, selectedText: "Chamava-se Ismael", color: "blue", updatedAt: "2026-03-05T12:00:00.000Z" });
const noted = sampleAnnotation("b", { id: "n", sectionIndex: 4, selectedText: "O mar", color: "pink", note: "reler", updatedAt: "ontem" });

function renderMenu(overrides: Partial<AnnotationsMenuProps> = {}) {
  const props: AnnotationsMenuProps = { annotations: [plain, noted], closeSignal: 0, onNavigate: vi.fn(async () => {}), ...overrides };
  const view = render(<AnnotationsMenu {...props} />);
  const rerender = (next: Partial<AnnotationsMenuProps>) => view.rerender(<AnnotationsMenu {...props} {...next} />);
  return { props, rerender, user: userEvent.setup() };
}

const trigger = () => screen.getByRole("button", { name: "Abrir marcações e comentários" });
const panel = () => screen.queryByRole("dialog", { name: "Marcações do livro" });
const items = () => Array.from(panel()!.querySelectorAll(".annotations-list > li > button")) as HTMLButtonElement[];
const hint = () => panel()!.querySelector(".annotations-hint")?.textContent ?? null;

describe("formatAnnotationDate and formatBookmarkDate", () => {
  it("format for pt-BR, and a text that does not parse as a date reads as kept on this device", () => {
    expect(formatAnnotationDate("2026-03-05T12:00:00.000Z")).toMatch(/^0[45] de mar\. de 2026$/);
    expect(formatBookmarkDate("2026-03-05T12:07:00.000Z")).toMatch(/^0[45] de mar\., \d\d:07$/);
    expect(formatAnnotationDate("ontem")).toBe("Salvo neste dispositivo");
    expect(formatBookmarkDate("")).toBe("Salvo neste dispositivo");
  });
});

describe("AnnotationsMenu", () => {
  it("with no highlight shows no count, the empty state and no hint", async () => {
    const { user } = renderMenu({ annotations: [] });
    expect(trigger().textContent).toBe("");
    await user.click(trigger());
    expect(within(panel()!).getByText("Nenhuma marcação")).toBeTruthy();
    expect(within(panel()!).getByText("Selecione um trecho no livro para criar sua primeira marcação.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Todas 0" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Comentários 0" }).getAttribute("aria-pressed")).toBe("false");
    expect(hint()).toBeNull();
  });

  it("lists each highlight with its colour, quotation, note, section and date", async () => {
    const { user } = renderMenu();
    expect(trigger().textContent).toBe("2");
    expect(trigger().getAttribute("aria-expanded")).toBe("false");
    await user.click(trigger());
    expect(trigger().getAttribute("aria-expanded")).toBe("true");
    expect(panel()!.querySelector(".annotations-popover__header")!.textContent).toBe("MarcaçõesTrechos destacados e comentários×");

    const [first, second] = items();
    expect(first.querySelector(".annotations-list__color")!.className).toBe("annotations-list__color annotations-list__color--blue");
    expect(first.querySelector(".annotations-list__color")!.getAttribute("aria-label")).toBe("Marcação azul");
    expect(first.querySelector("q")!.textContent).toBe("Chamava-se Ismael");
    expect(first.querySelector(".annotations-list__note")).toBeNull();
    expect(first.querySelector("small")!.textContent).toBe(`Seção 1 · ${formatAnnotationDate(plain.updatedAt)}`);
    expect(second.querySelector(".annotations-list__color")!.getAttribute("aria-label")).toBe("Marcação rosa");
    expect(second.querySelector(".annotations-list__note")!.textContent).toBe("reler");
    expect(second.querySelector("small")!.textContent).toBe("Seção 5 · Salvo neste dispositivo");
    expect(hint()).toBe("Clique em uma marcação para abrir o trecho.");
  });

  it("filters to the highlights with a note; the filter outlives closing and the hint stays", async () => {
    const { user, rerender } = renderMenu();
    await user.click(trigger());
    await user.click(screen.getByRole("button", { name: "Comentários 1" }));
    expect(items().map((item) => item.querySelector("q")!.textContent)).toEqual(["O mar"]);
    await user.click(screen.getByRole("button", { name: "Fechar marcações" }));
    await user.click(trigger());
    expect(screen.getByRole("button", { name: "Comentários 1" }).getAttribute("aria-pressed")).toBe("true");

    rerender({ annotations: [plain] });
    expect(within(panel()!).getByText("Nenhum comentário")).toBeTruthy();
    expect(within(panel()!).getByText("Os comentários adicionados às marcações aparecerão aqui.")).toBeTruthy();
    expect(hint()).toBe("Clique em uma marcação para abrir o trecho.");
  });

  it("runs one navigation at a time and closes when it has moved", async () => {
    let finish = () => {};
    const onNavigate = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { user } = renderMenu({ onNavigate });
    await user.click(trigger());
    await user.click(items()[1]);
    expect(onNavigate).toHaveBeenCalledWith(noted);
    expect(items().every((item) => item.disabled)).toBe(true);
    await user.click(items()[0]);
    expect(onNavigate).toHaveBeenCalledTimes(1);
    finish();
    await vi.waitFor(() => expect(panel()).toBeNull());
  });

  it.each([
    { name: "an error's own message", fail: () => Promise.reject(new Error("A posição desta marcação não é válida.")), text: "A posição desta marcação não é válida." },
    { name: "the host's own text", fail: () => refusedHostCommand(HOST_ERROR_TEXT), text: HOST_ERROR_TEXT },
    { name: "a default for anything else", fail: () => Promise.reject(undefined), text: "Não foi possível abrir esta marcação." },
  ])("a failed navigation shows $name, stays open, and the error goes with closing", async ({ fail, text }) => {
    const { user } = renderMenu({ onNavigate: vi.fn(fail) });
    await user.click(trigger());
    await user.click(items()[0]);
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(panel()!.querySelector(".annotations-filters + .annotations-error + .annotations-list")).toBeTruthy();
    expect(items()[0].disabled).toBe(false);
    await user.keyboard("{Escape}");
    await user.click(trigger());
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("closes when the close signal changes", async () => {
    const { user, rerender } = renderMenu();
    await user.click(trigger());
    rerender({ closeSignal: 1 });
    expect(panel()).toBeNull();
  });
});
