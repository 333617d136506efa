import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ReadingProgressMenu, type ReadingProgressMenuProps } from "./ReadingProgressMenu";
import { HOST_ERROR_TEXT, refusedHostCommand } from "../../test-support/hostError";

afterEach(cleanup);

function renderMenu(overrides: Partial<ReadingProgressMenuProps> = {}) {
  const props: ReadingProgressMenuProps = {
    closeSignal: 0,
    pagination: null,
    progress: 0.37,
    onNavigate: vi.fn(() => Promise.resolve()),
    ...overrides,
  };
  const view = render(<ReadingProgressMenu {...props} />);
  const rerender = (next: Partial<ReadingProgressMenuProps>) => view.rerender(<ReadingProgressMenu {...props} {...next} />);
  return { props, rerender, user: userEvent.setup() };
}

const trigger = () => document.querySelector(".reading-progress-trigger") as HTMLButtonElement;
const field = () => screen.getByLabelText("Porcentagem") as HTMLInputElement;
const slider = () => screen.getByRole("slider", { name: "Porcentagem do livro" }) as HTMLInputElement;
const error = () => screen.queryByRole("alert")?.textContent ?? null;
const submit = () => fireEvent.submit(field().form!);
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });

describe("ReadingProgressMenu", () => {
  it("reads the progress, and the estimated page when there is one", () => {
    const { rerender } = renderMenu();
    expect(trigger().textContent).toBe("Leitura local· 37%");
    expect(trigger().getAttribute("aria-label")).toBe("Ir para uma posição do livro. Posição atual: 37%");
    rerender({ pagination: { current: 12, total: 340 } });
    expect(trigger().textContent).toBe("Leitura local·12/340· 37%");
    expect(document.querySelector(".reading-progress-pages")?.textContent).toBe("12/340");
    expect(trigger().getAttribute("aria-label")).toBe(
      "Ir para uma posição do livro. Posição atual: 37%, Página 12 de 340",
    );
  });

  const refused: Array<[string, string]> = [
    ["empty", ""],
    ["blank", "  "],
    ["above 100", "101"],
    ["below 0", "-1"],
  ];
  for (const [name, text] of refused) {
    it(`refuses a field ${name} and moves nothing`, async () => {
      const { user, props } = renderMenu();
      await user.click(trigger());
      type(text);
      submit();
      expect(error()).toBe("Digite uma porcentagem entre 0 e 100.");
      expect(props.onNavigate).not.toHaveBeenCalled();
      expect(screen.getByRole("dialog", { name: "Ir para uma posição" })).toBeTruthy();
    });
  }

  it("an empty field puts the slider at 0 and presses the quick step 0", async () => {
    const { user } = renderMenu();
    await user.click(trigger());
    type("");
    expect(slider().value).toBe("0");
    expect(screen.getByRole("button", { name: "0%" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("goes to 50 as 0.5, busy meanwhile, and closes on success", async () => {
    let finish = () => {};
    const onNavigate = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { user } = renderMenu({ onNavigate });
    await user.click(trigger());
    type("50");
    submit();
    expect(onNavigate).toHaveBeenCalledWith(0.5);
    expect(screen.getByRole("button", { name: "Abrindo…" })).toHaveProperty("disabled", true);
    expect(field().disabled).toBe(true);
    submit();
    expect(onNavigate).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("the slider and the quick steps only prepare the value", async () => {
    const { user, props } = renderMenu();
    await user.click(trigger());
    await user.click(screen.getByRole("button", { name: "75%" }));
    expect(field().value).toBe("75");
    fireEvent.change(slider(), { target: { value: "12" } });
    expect(field().value).toBe("12");
    expect(props.onNavigate).not.toHaveBeenCalled();
  });

  it("shows the reader's refusal or the host's text, or its own text for one without a message, and stays open", async () => {
    const onNavigate = vi
      .fn<(fraction: number) => Promise<void>>()
      .mockRejectedValueOnce(new Error("Nenhum livro está aberto."))
      .mockImplementationOnce(() => refusedHostCommand(HOST_ERROR_TEXT))
      .mockRejectedValueOnce(null);
    const { user } = renderMenu({ onNavigate });
    await user.click(trigger());
    await act(async () => submit());
    expect(error()).toBe("Nenhum livro está aberto.");
    await act(async () => submit());
    expect(error()).toBe(HOST_ERROR_TEXT);
    await act(async () => submit());
    expect(error()).toBe("Não foi possível abrir esta posição.");
    type("40");
    expect(error()).toBeNull();
  });

  it("clears the error whenever the panel closes, also one of a jump that fails after closing", async () => {
    let fail: (error: Error) => void = () => {};
    const onNavigate = vi
      .fn<(fraction: number) => Promise<void>>()
      .mockRejectedValueOnce(new Error("Nenhum livro está aberto."))
      .mockImplementationOnce(() => new Promise<void>((_resolve, reject) => (fail = reject)));
    const { user } = renderMenu({ onNavigate });
    await user.click(trigger());
    await act(async () => submit());
    expect(error()).toBe("Nenhum livro está aberto.");
    await user.click(screen.getByRole("button", { name: "Fechar navegação" }));
    await user.click(trigger());
    expect(error()).toBeNull();

    submit();
    await user.click(screen.getByRole("button", { name: "Fechar navegação" }));
    await act(async () => fail(new Error("A porcentagem informada não é válida.")));
    await user.click(trigger());
    expect(error()).toBeNull();
  });

  it("while closed the field follows the position; a typed value is gone at the next opening", async () => {
    const { user, rerender } = renderMenu();
    await user.click(trigger());
    type("12");
    await user.click(screen.getByRole("button", { name: "Fechar navegação" }));
    rerender({ progress: 0.64 });
    await user.click(trigger());
    expect(field().value).toBe("64");
  });
});
