import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ReaderMenuPanel, ReaderMenuTrigger, useMenuActions, useReaderMenu } from "./ReaderMenu";
import { dropFocusToBody } from "../../test-support/focusDrop";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function DemoMenu({ name, closeSignal, action }: { name: string; closeSignal: number; action?: () => Promise<void> }) {
  const menu = useReaderMenu(closeSignal);
  const { busy, run } = useMenuActions(menu, "Falhou.");
  const input = useRef<HTMLInputElement>(null);
  return (
    <div className="demo-menu" ref={menu.rootRef}>
      <ReaderMenuTrigger menu={menu} className="demo-trigger" label={`Abrir ${name}`}>
        {name}
      </ReaderMenuTrigger>
      {menu.open && (
        <ReaderMenuPanel
          menu={menu}
          className="demo-popover"
          label={`Painel ${name}`}
          title={`Título ${name}`}
          subtitle="Subtítulo"
          closeLabel={`Fechar ${name}`}
          initialFocus={input}
          selectOnOpen
        >
          <input aria-label={`Campo ${name}`} ref={input} defaultValue="37" />
          <button type="button" disabled={busy} onClick={() => action && void run(action)}>
            Agir {name}
          </button>
          <button type="button" onClick={() => menu.close({ returnFocus: false })}>
            Ir ao livro {name}
          </button>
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

  describe("keyboard focus", () => {
    const focused = () => document.activeElement;

    async function openWithKeys(user: ReturnType<typeof userEvent.setup>, name: string) {
      trigger(name).focus();
      await user.keyboard("{Enter}");
      await waitFor(() => expect(focused()).toBe(screen.getByRole("textbox", { name: `Campo ${name}` })));
    }

    const closings: Array<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>]> = [
      ["Escape", (user) => user.keyboard("{Escape}")],
      ["its ×, pressed from the keyboard", async (user) => {
        screen.getByRole("button", { name: "Fechar um" }).focus();
        await user.keyboard("{Enter}");
      }],
    ];
    for (const [name, close] of closings) {
      it(`gives the focus back to the trigger when closed by ${name} from inside`, async () => {
        const { user } = renderMenus();
        await openWithKeys(user, "um");
        await close(user);
        expect(panel("um")).toBeNull();
        expect(focused()).toBe(trigger("um"));
      });
    }

    it("leaves the focus alone when a choice that leads into the book closes the panel", async () => {
      const { user } = renderMenus();
      await openWithKeys(user, "um");
      screen.getByRole("button", { name: "Ir ao livro um" }).focus();
      await user.keyboard("{Enter}");
      expect(panel("um")).toBeNull();
      expect(focused()).not.toBe(trigger("um"));
    });

    it("keeps one panel open: Enter on another trigger closes the open one", async () => {
      const { user } = renderMenus();
      await openWithKeys(user, "um");
      await openWithKeys(user, "dois");
      expect(panel("um")).toBeNull();
      expect(panel("dois")).not.toBeNull();
    });

    it("puts the focus back on the control of an action once it has ended, as WebKit drops it while disabled", async () => {
      let finish = () => {};
      const action = () => new Promise<void>((resolve) => (finish = resolve));
      const view = render(<DemoMenu name="um" closeSignal={0} action={action} />);
      const user = userEvent.setup();
      await openWithKeys(user, "um");
      const act = screen.getByRole("button", { name: "Agir um" });
      act.focus();
      await user.keyboard("{Enter}");
      await waitFor(() => expect((act as HTMLButtonElement).disabled).toBe(true));
      dropFocusToBody();
      finish();
      await waitFor(() => expect((act as HTMLButtonElement).disabled).toBe(false));
      expect(focused()).toBe(act);
      view.unmount();
    });
  });
});
