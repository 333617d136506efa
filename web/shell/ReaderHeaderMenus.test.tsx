import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_PREFERENCES } from "../shared/preferences";
import { ReaderToolMenus, type ReaderToolMenusProps } from "./ReaderHeaderMenus";
import type { ReaderMenuActions } from "./readerMenuActions";

afterEach(cleanup);

const actions: ReaderMenuActions = {
  goToProgress: vi.fn(),
  search: vi.fn(),
  goToSearchResult: vi.fn(),
  clearSearch: vi.fn(),
  goToTocItem: vi.fn(),
};

function renderTools(overrides: Partial<ReaderToolMenusProps> = {}) {
  const props: ReaderToolMenusProps = {
    closeSignal: 0,
    actions,
    tocItems: [{ id: "toc-0", label: "Capítulo 1", navigable: true, children: [] }],
    activeTocItemId: null,
    preferences: DEFAULT_PREFERENCES,
    onPreferencesChange: vi.fn(),
    ...overrides,
  };
  const view = render(<ReaderToolMenus {...props} />);
  return { props, view, rerender: (next: Partial<ReaderToolMenusProps>) => view.rerender(<ReaderToolMenus {...props} {...next} />) };
}

const triggers = () => screen.getAllByRole("button").map((button) => button.getAttribute("aria-label"));

describe("the header's reader menus", () => {
  it("stand in their order, the contents only for a book that has some", () => {
    const { rerender } = renderTools();
    expect(triggers()).toEqual(["Buscar no livro", "Abrir sumário", "Personalizar leitura"]);
    rerender({ tocItems: [] });
    expect(triggers()).toEqual(["Buscar no livro", "Personalizar leitura"]);
  });

  it("a raised close signal closes the open one", async () => {
    const { rerender } = renderTools();
    await userEvent.setup().click(screen.getByRole("button", { name: "Personalizar leitura" }));
    expect(screen.getByRole("dialog", { name: "Personalizar leitura" })).toBeTruthy();
    act(() => rerender({ closeSignal: 1 }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
