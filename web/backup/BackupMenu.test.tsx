import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BackupMenu, type BackupMenuProps } from "./BackupMenu";

afterEach(cleanup);

function renderMenu(overrides: Partial<BackupMenuProps> = {}) {
  const props: BackupMenuProps = { busy: null, disabled: false, onCreate: vi.fn(), onRestore: vi.fn(), ...overrides };
  const view = render(
    <>
      <p>fora do menu</p>
      <BackupMenu {...props} />
    </>,
  );
  return { props, view, user: userEvent.setup() };
}

const trigger = () => screen.getByRole("button", { name: "Backup e restauração" });
const popover = () => screen.queryByRole("dialog", { name: "Backup e restauração" });

describe("BackupMenu", () => {
  it("opens and closes with its trigger", async () => {
    const { user } = renderMenu();
    expect(trigger().getAttribute("aria-expanded")).toBe("false");
    expect(popover()).toBeNull();

    await user.click(trigger());
    expect(trigger().getAttribute("aria-expanded")).toBe("true");
    expect(popover()).toBeTruthy();

    await user.click(trigger());
    expect(popover()).toBeNull();
  });

  it.each([
    { way: "its close button", close: (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Fechar" })) },
    { way: "Escape", close: (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}") },
    { way: "a press outside", close: (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByText("fora do menu")) },
  ])("closes on $way", async ({ close }) => {
    const { user } = renderMenu();
    await user.click(trigger());
    await close(user);
    expect(popover()).toBeNull();
  });

  it("opens from the keyboard onto its first action and gives the focus back to its trigger as it closes", async () => {
    let focusedWhenCalled: Element | null = null;
    const { user } = renderMenu({ onCreate: () => (focusedWhenCalled = document.activeElement) });
    const firstAction = () => screen.getByRole("button", { name: /^Criar backup/ });
    trigger().focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(document.activeElement).toBe(firstAction()));
    await user.keyboard("{Escape}");
    expect(document.activeElement).toBe(trigger());

    await user.keyboard("{Enter}");
    await waitFor(() => expect(document.activeElement).toBe(firstAction()));
    await user.keyboard("{Enter}");
    expect(popover()).toBeNull();
    // back on the trigger before the action opens its native dialog
    expect(focusedWhenCalled).toBe(trigger());
  });

  it("stays open on a press inside the popover", async () => {
    const { user } = renderMenu();
    await user.click(trigger());
    await user.click(screen.getByText("Segurança dos dados"));
    expect(popover()).toBeTruthy();
  });

  it.each([
    { action: "Criar backup", callback: "onCreate" as const },
    { action: "Restaurar backup", callback: "onRestore" as const },
  ])("closes before calling back for $action", async ({ action, callback }) => {
    let openWhenCalled: boolean | null = null;
    const { user } = renderMenu({ [callback]: () => (openWhenCalled = popover() !== null) });
    await user.click(trigger());
    await user.click(screen.getByRole("button", { name: new RegExp(`^${action}`) }));
    expect(popover()).toBeNull();
    expect(openWhenCalled).toBe(false);
  });

  it.each([
    { busy: "create" as const, labels: ["Criando backup…", "Restaurar backup"] },
    { busy: "restore" as const, labels: ["Criar backup", "Restaurando…"] },
  ])("disables both actions while $busy runs", async ({ busy, labels }) => {
    const { user } = renderMenu({ busy });
    await user.click(trigger());
    for (const label of labels) {
      expect((screen.getByRole("button", { name: new RegExp(`^${label}`) }) as HTMLButtonElement).disabled).toBe(true);
    }
  });

  it("disables only the trigger: an open menu stays usable", async () => {
    const { props, view, user } = renderMenu();
    await user.click(trigger());
    view.rerender(
      <>
        <p>fora do menu</p>
        <BackupMenu {...props} disabled />
      </>,
    );
    expect((trigger() as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole("button", { name: /^Criar backup/ }));
    expect(props.onCreate).toHaveBeenCalledTimes(1);
  });
});
