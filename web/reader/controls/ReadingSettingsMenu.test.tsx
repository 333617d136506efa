import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_PREFERENCES, type ReaderPreferences } from "../../shared/preferences";
import { ReadingSettingsMenu } from "./ReadingSettingsMenu";

afterEach(cleanup);

// The defaults but for the application's theme, which this menu leaves alone.
const PREFERENCES: ReaderPreferences = { ...DEFAULT_PREFERENCES, appTheme: "dark" };

async function renderOpen(preferences: Partial<ReaderPreferences> = {}) {
  const onChange = vi.fn();
  const user = userEvent.setup();
  render(<ReadingSettingsMenu closeSignal={0} preferences={{ ...PREFERENCES, ...preferences }} onChange={onChange} />);
  await user.click(screen.getByRole("button", { name: "Personalizar leitura" }));
  return { onChange, user };
}

describe("ReadingSettingsMenu", () => {
  const choices: Array<[string, Partial<ReaderPreferences>]> = [
    ["Rolagem", { layout: "scrolled" }],
    ["Páginas", { layout: "paginated" }],
    ["Aumentar texto", { fontScale: 110 }],
    ["Diminuir texto", { fontScale: 90 }],
    ["Limpa", { fontFamily: "clean" }],
    ["Clássica", { fontFamily: "classic" }],
    ["Sépia", { pageTheme: "sepia" }],
    ["Escuro", { pageTheme: "dark" }],
  ];
  for (const [button, change] of choices) {
    it(`"${button}" replaces one key and keeps the others`, async () => {
      const { onChange, user } = await renderOpen();
      await user.click(screen.getByRole("button", { name: new RegExp(`^${button}$`) }));
      expect(onChange).toHaveBeenCalledExactlyOnceWith({ ...PREFERENCES, ...change });
      expect(screen.getByRole("dialog", { name: "Personalizar leitura" })).toBeTruthy();
    });
  }

  const ends: Array<[number, boolean, boolean]> = [
    [80, true, false],
    [90, false, false],
    [160, false, true],
  ];
  for (const [scale, smallerDisabled, largerDisabled] of ends) {
    it(`at ${scale}% the size buttons are ${smallerDisabled ? "A− off" : largerDisabled ? "A+ off" : "both on"}`, async () => {
      await renderOpen({ fontScale: scale });
      expect(screen.getByRole("button", { name: "Diminuir texto" })).toHaveProperty("disabled", smallerDisabled);
      expect(screen.getByRole("button", { name: "Aumentar texto" })).toHaveProperty("disabled", largerDisabled);
      expect(document.querySelector(".reading-setting-hint")?.textContent).toBe(`${scale}%`);
    });
  }

  it("marks the current choices as pressed and draws each sample in its font", async () => {
    await renderOpen({ layout: "scrolled", fontFamily: "accessible", pageTheme: "sepia" });
    const pressed = screen.getAllByRole("button", { pressed: true }).map((button) => button.textContent);
    expect(pressed).toEqual(["↕Rolagem", "AaLegível", "Sépia"]);
    const sample = screen.getByRole("button", { name: "Legível" }).querySelector("span") as HTMLElement;
    expect(sample.style.fontFamily).toBe("Verdana, sans-serif");
    const swatch = screen.getByRole("button", { name: "Sépia" }).querySelector("span") as HTMLElement;
    expect(swatch.style.backgroundColor).toBe("rgb(243, 231, 206)");
  });

  it("choosing the value already set still reports it", async () => {
    const { onChange, user } = await renderOpen();
    await user.click(screen.getByRole("button", { name: "Marfim" }));
    expect(onChange).toHaveBeenCalledWith(PREFERENCES);
  });
});
