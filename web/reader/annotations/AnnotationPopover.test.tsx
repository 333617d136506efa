import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Annotation } from "../../shared/types";
import { dropFocusToBody } from "../../test-support/focusDrop";
import { sampleAnnotation } from "../../test-support/records";
import { AnnotationPopover, type AnnotationPopoverProps } from "./AnnotationPopover";

afterEach(cleanup);

const RECT = { top: 500, right: 460, bottom: 520, left: 400, width: 60, height: 20 };

function renderPopover(overrides: Partial<AnnotationPopoverProps> = {}) {
  const props: AnnotationPopoverProps = {
    annotation: sampleAnnotation("book", { id: "a1", selectedText: "Chamava-se Ismael" }),
    anchor: RECT,
    busy: false,
    onClose: vi.fn(),
    onColorChange: vi.fn(),
    onSaveNote: vi.fn(),
    onDelete: vi.fn(),
    ...overrides,
  };
  const view = render(
    <>
      <p>fora</p>
      <AnnotationPopover {...props} />
    </>,
  );
  const rerender = (changes: Partial<AnnotationPopoverProps>) =>
    view.rerender(
      <>
        <p>fora</p>
        <AnnotationPopover {...props} {...changes} />
      </>,
    );
  return { props, rerender, user: userEvent.setup() };
}

const dialog = () => screen.getByRole("dialog", { name: "Editar marcação" });
const swatch = (name: string) => screen.getByRole("button", { name });
const saveButton = () => screen.getByRole("button", { name: "Salvar" }) as HTMLButtonElement;
const editor = () => screen.queryByLabelText("Comentário") as HTMLTextAreaElement | null;

describe("AnnotationPopover", () => {
  it("shows the passage, every swatch in order with the current one checked, and a placement", () => {
    renderPopover({ annotation: sampleAnnotation("book", { id: "a1", color: "green", selectedText: "Chamava-se Ismael" }) });
    const quote = dialog().querySelector(".annotation-popover__header p")!;
    expect(quote.textContent).toBe("“Chamava-se Ismael”");
    expect(quote.getAttribute("title")).toBe("Chamava-se Ismael");

    const swatches = Array.from(dialog().querySelectorAll(".annotation-color-list button"));
    expect(swatches.map((button) => button.getAttribute("aria-label"))).toEqual(["Amarelo", "Verde", "Azul", "Rosa"]);
    expect(swatches.map((button) => button.getAttribute("aria-pressed"))).toEqual(["false", "true", "false", "false"]);
    expect(swatches.map((button) => button.textContent)).toEqual(["", "✓", "", ""]);
    expect(swatch("Verde").className).toBe("annotation-color annotation-color--green");

    // jsdom's window is 1024 by 768: room above the passage at 500 is ample
    expect(dialog().className).toBe("sheet annotation-popover annotation-popover--above");
    expect(dialog().style.cssText).toBe("left: 430px; top: 488px; width: 330px; max-height: 480px;");
    expect(screen.getByRole("button", { name: "Comentar" }).getAttribute("aria-expanded")).toBe("false");
    expect(editor()).toBeNull();
  });

  it("goes below a passage near the top", () => {
    renderPopover({ anchor: { ...RECT, top: 40, bottom: 60 } });
    expect(dialog().className).toBe("sheet annotation-popover");
    expect(dialog().style.top).toBe("72px");
  });

  it("calls back for a swatch (the current colour too) and for removal; busy disables both", async () => {
    const { props, user, rerender } = renderPopover();
    await user.click(swatch("Amarelo"));
    await user.click(swatch("Azul"));
    expect(props.onColorChange).toHaveBeenNthCalledWith(1, "yellow");
    expect(props.onColorChange).toHaveBeenNthCalledWith(2, "blue");
    await user.click(screen.getByRole("button", { name: "Remover marcação" }));
    expect(props.onDelete).toHaveBeenCalledOnce();

    rerender({ busy: true });
    await user.click(screen.getByRole("button", { name: "Comentar" }));
    for (const name of ["Amarelo", "Verde", "Azul", "Rosa", "Remover marcação", "Salvar"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    expect(editor()!.disabled).toBe(false);
  });

  it("saves the note as typed; Salvar stays off while the trimmed text equals the saved note", async () => {
    const { props, user, rerender } = renderPopover();
    await user.click(screen.getByRole("button", { name: "Comentar" }));
    expect(document.activeElement).toBe(editor());
    expect(editor()!.maxLength).toBe(2000);
    expect(editor()!.rows).toBe(3);
    expect(editor()!.placeholder).toBe("Escreva uma observação sobre este trecho…");
    expect(saveButton().disabled).toBe(true);
    await user.type(editor()!, "   ");
    expect(saveButton().disabled).toBe(true);
    await user.type(editor()!, "ler de novo ");
    expect(dialog().textContent).toContain("15/2000");
    await user.click(saveButton());
    expect(props.onSaveNote).toHaveBeenCalledWith("   ler de novo ");

    // the shell stores the trimmed note: the editor starts over from it
    const noted: Annotation = { ...props.annotation, note: "ler de novo" };
    rerender({ annotation: noted });
    expect(editor()!.value).toBe("ler de novo");
    expect(screen.getByRole("button", { name: "Editar comentário" }).getAttribute("aria-expanded")).toBe("true");
    await user.type(editor()!, "  ");
    expect(saveButton().disabled).toBe(true);

    // emptying the editor and saving removes the note; the editor then closes
    await user.clear(editor()!);
    expect(saveButton().disabled).toBe(false);
    await user.click(saveButton());
    expect(props.onSaveNote).toHaveBeenLastCalledWith("");
    rerender({ annotation: { ...noted, note: null } });
    expect(editor()).toBeNull();
  });

  it("after a note is stored, its field has the focus, else the toggle when the editor closed", async () => {
    const { props, user, rerender } = renderPopover();
    await user.click(screen.getByRole("button", { name: "Comentar" }));
    await user.type(editor()!, "reler");
    await user.click(saveButton());
    rerender({ busy: true });
    // WebKit drops the focus of "Salvar" while it is disabled; the stored note keeps it disabled
    dropFocusToBody();
    const noted: Annotation = { ...props.annotation, note: "reler" };
    rerender({ annotation: noted });
    expect(document.activeElement).toBe(editor());

    await user.clear(editor()!);
    await user.click(saveButton());
    // the emptied note closes the editor, and "Salvar" leaves with it
    rerender({ annotation: { ...noted, note: null }, busy: true });
    expect(document.activeElement).toBe(document.body);
    rerender({ annotation: { ...noted, note: null } });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Comentar" }));
  });

  it("keeps unsaved text across a colour change, and resets on another highlight", async () => {
    const noted = sampleAnnotation("book", { id: "a1", note: "antiga" });
    const { user, rerender } = renderPopover({ annotation: noted });
    await user.clear(editor()!);
    await user.type(editor()!, "rascunho");
    rerender({ annotation: { ...noted, color: "pink" } });
    expect(editor()!.value).toBe("rascunho");

    rerender({ annotation: sampleAnnotation("book", { id: "a2" }) });
    expect(editor()).toBeNull();
    await user.click(screen.getByRole("button", { name: "Comentar" }));
    expect(editor()!.value).toBe("");
  });

  it("the toggle closes and reopens the editor without touching its text", async () => {
    const { user } = renderPopover();
    await user.click(screen.getByRole("button", { name: "Comentar" }));
    await user.type(editor()!, "meio");
    await user.click(screen.getByRole("button", { name: "Comentar" }));
    expect(editor()).toBeNull();
    await user.click(screen.getByRole("button", { name: "Comentar" }));
    expect(editor()!.value).toBe("meio");
  });

  it.each([
    { way: "its close button", act: (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Fechar menu da marcação" })) },
    { way: "a press outside", act: (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByText("fora")) },
    { way: "Escape", act: (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}") },
  ])("closes on $way, not on a press inside", async ({ act }) => {
    const { props, user } = renderPopover();
    await user.click(dialog().querySelector(".annotation-popover__header p")!);
    expect(props.onClose).not.toHaveBeenCalled();
    await act(user);
    expect(props.onClose).toHaveBeenCalled();
  });
});
