import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ReaderMenuPanel, useFocusWhenOpen, useReaderMenu } from "./ReaderMenu";

afterEach(cleanup);

function DemoMenu({ name, closeSignal }: { name: string; closeSignal: number }) {
  const menu = useReaderMenu(closeSignal);
  const input = useRef<HTMLInputElement>(null);
  useFocusWhenOpen(menu.open, input, { select: true });
  return (
    <div className="demo-menu" ref={menu.rootRef}>
      <button type="button" aria-label={`Abrir ${name}`} aria-expanded={menu.open} onClick={menu.toggle} />
      {menu.open && (
        <ReaderMenuPanel
          className="demo-popover"
          label={`Painel ${name}`}
          title={`Título ${name}`}
          subtitle="Subtítulo"
          closeLabel={`Fechar ${name}`}
          onClose={menu.close}
        >
          <input aria-label={`Campo ${name}`} ref={input} defaultValue="37" />
        </ReaderMenuPanel>
      )}
    </div>
  );
}

function renderMenus(closeSignal = 0) {
  const view = render(
    <>
      <p>fora</p>
      <DemoMenu name="um" closeSignal={closeSignal} />
      <DemoMenu name="dois" closeSignal={closeSignal} />
    </>,
  );
  return { view, user: userEvent.setup() };
}

const trigger = (name: string) => screen.getByRole("button", { name: `Abrir ${name}` });
const panel = (name: string) => screen.queryByRole("dialog", { name: `Painel ${name}` });

describe("reader menu pattern", () => {
  it("renders the panel with its header only while open, and the trigger tells its state", async () => {
    const { user } = renderMenus();
    expect(trigger("um").getAttribute("aria-expanded")).toBe("false");
    expect(panel("um")).toBeNull();

    await user.click(trigger("um"));
    expect(trigger("um").getAttribute("aria-expanded")).toBe("true");
    const section = panel("um")!;
    expect(section.tagName).toBe("SECTION");
    expect(section.className).toBe("sheet demo-popover");
    const header = section.firstElementChild!;
    expect(header.className).toBe("sheet__header demo-popover__header");
    expect(header.querySelector("p")?.textContent).toBe("Título um");
    expect(header.querySelector("span")?.textContent).toBe("Subtítulo");
    const close = screen.getByRole("button", { name: "Fechar um" });
    expect(close.getAttribute("type")).toBe("button");
    expect(close.textContent).toBe("×");

    await user.click(trigger("um"));
    expect(panel("um")).toBeNull();
  });

  const closers: Array<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>]> = [
    ["its ×", (user) => user.click(screen.getByRole("button", { name: "Fechar um" }))],
    ["a press outside", async () => void fireEvent.pointerDown(screen.getByText("fora"))],
    ["Escape wherever the focus is", async () => void fireEvent.keyDown(document.body, { key: "Escape" })],
    ["opening another menu", (user) => user.click(trigger("dois"))],
  ];
  for (const [name, close] of closers) {
    it(`closes on ${name}`, async () => {
      const { user } = renderMenus();
      await user.click(trigger("um"));
      expect(panel("um")).not.toBeNull();
      await close(user);
      expect(panel("um")).toBeNull();
      expect(trigger("um").getAttribute("aria-expanded")).toBe("false");
    });
  }

  it("stays open on a press inside and on other keys", async () => {
    const { user } = renderMenus();
    await user.click(trigger("um"));
    fireEvent.pointerDown(screen.getByRole("textbox", { name: "Campo um" }));
    fireEvent.keyDown(document.body, { key: "ArrowRight" });
    expect(panel("um")).not.toBeNull();
  });

  it("closes every open menu on each change of the close signal, and not at the first render", async () => {
    const { view, user } = renderMenus(0);
    await user.click(trigger("um"));
    view.rerender(
      <>
        <p>fora</p>
        <DemoMenu name="um" closeSignal={0} />
        <DemoMenu name="dois" closeSignal={0} />
      </>,
    );
    expect(panel("um")).not.toBeNull();
    view.rerender(
      <>
        <p>fora</p>
        <DemoMenu name="um" closeSignal={1} />
        <DemoMenu name="dois" closeSignal={1} />
      </>,
    );
    expect(panel("um")).toBeNull();
  });

  it("removes its document listeners when it closes", async () => {
    const remove = vi.spyOn(document, "removeEventListener");
    const { user } = renderMenus();
    await user.click(trigger("um"));
    await user.click(trigger("um"));
    const removed = remove.mock.calls.map(([type, , capture]) => `${type}:${String(capture)}`);
    expect(removed).toEqual(expect.arrayContaining(["pointerdown:true", "keydown:true"]));
  });

  it("focuses and selects the field in the frame after opening, and not when closed first", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    const cancel = vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => undefined);
    renderMenus();
    fireEvent.click(trigger("um"));
    const field = screen.getByRole("textbox", { name: "Campo um" }) as HTMLInputElement;
    expect(document.activeElement).not.toBe(field);
    frames.shift()!(0);
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 2]);

    fireEvent.click(trigger("um"));
    expect(cancel).toHaveBeenCalled();
  });
});
