import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { TocItem } from "../readerTypes";
import { countTocItems, TableOfContentsMenu, type TableOfContentsMenuProps } from "./TableOfContentsMenu";

afterEach(cleanup);

const item = (id: string, children: TocItem[] = [], navigable = true): TocItem => ({
  id,
  label: `Item ${id}`,
  navigable,
  children,
});
const NESTED = [item("1", [item("1.1"), item("1.2")]), item("2", [item("2.1"), item("2.2")]), item("3", [item("3.1", [], false), item("3.2")])];

function renderToc(overrides: Partial<TableOfContentsMenuProps> = {}) {
  const props: TableOfContentsMenuProps = { activeItemId: null, closeSignal: 0, items: NESTED, onNavigate: vi.fn(), ...overrides };
  const view = render(<TableOfContentsMenu {...props} />);
  const rerender = (next: Partial<TableOfContentsMenuProps>) => view.rerender(<TableOfContentsMenu {...props} {...next} />);
  return { props, rerender, user: userEvent.setup() };
}

const open = (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Abrir sumário" }));
const subtitle = () => document.querySelector(".table-of-contents-popover__header span")?.textContent;

describe("TableOfContentsMenu", () => {
  const counts: Array<[string, TocItem[], number, string]> = [
    ["one entry", [item("1")], 1, "1 seção"],
    ["three entries of two children each", NESTED, 9, "9 seções"],
  ];
  for (const [name, items, count, text] of counts) {
    it(`counts ${name} as "${text}"`, async () => {
      expect(countTocItems(items)).toBe(count);
      const { user } = renderToc({ items });
      await open(user);
      expect(subtitle()).toBe(text);
    });
  }

  it("nests the lists, marks the current entry and leaves entries without destination inert", async () => {
    const { user } = renderToc({ activeItemId: "2.1" });
    await open(user);
    const nav = screen.getByRole("navigation", { name: "Capítulos" });
    expect(nav.querySelectorAll("ol")).toHaveLength(4);
    expect(nav.querySelector("ol > li > ol > li")?.textContent).toBe("Item 1.1");
    const current = screen.getAllByRole("button", { current: "location" });
    expect(current.map((button) => button.textContent)).toEqual(["Item 2.1"]);
    const inert = screen.getByText("Item 3.1");
    expect(inert.tagName).toBe("SPAN");
  });

  it("closes before it reports the chosen entry", async () => {
    let openWhenCalled: boolean | null = null;
    const onNavigate = vi.fn(() => {
      openWhenCalled = screen.getByRole("button", { name: "Abrir sumário" }).getAttribute("aria-expanded") === "true";
    });
    const { user } = renderToc({ onNavigate });
    await open(user);
    await user.click(screen.getByRole("button", { name: "Item 1.2" }));
    expect(onNavigate).toHaveBeenCalledExactlyOnceWith("1.2");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(openWhenCalled).toBe(false);
  });

  it("opens from the keyboard onto its current entry, else its first one; a chosen entry leaves the focus to the book", async () => {
    const { user, rerender } = renderToc({ activeItemId: "2.1" });
    const trigger = screen.getByRole("button", { name: "Abrir sumário" });
    trigger.focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Item 2.1" })));
    await user.keyboard("{Escape}");
    expect(document.activeElement).toBe(trigger);

    rerender({ activeItemId: null });
    await user.keyboard("{Enter}");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Item 1" })));
    await user.keyboard("{Enter}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).not.toBe(trigger);
  });

  it("keeps the current entry in view when it opens and when the position moves, and scrolls nothing without one", async () => {
    const scroll = vi.fn();
    HTMLElement.prototype.scrollIntoView = scroll;
    const { user, rerender } = renderToc({ activeItemId: "2.1" });
    expect(scroll).not.toHaveBeenCalled();
    await open(user);
    expect(scroll).toHaveBeenCalledExactlyOnceWith({ block: "nearest" });
    expect(scroll.mock.contexts[0]).toHaveProperty("textContent", "Item 2.1");
    rerender({ activeItemId: "2.2" });
    expect(scroll).toHaveBeenCalledTimes(2);
    expect(scroll.mock.contexts[1]).toHaveProperty("textContent", "Item 2.2");

    scroll.mockClear();
    rerender({ activeItemId: null });
    await user.click(screen.getByRole("button", { name: "Abrir sumário" }));
    await open(user);
    expect(scroll).not.toHaveBeenCalled();
    delete (HTMLElement.prototype as Partial<HTMLElement>).scrollIntoView;
  });
});
