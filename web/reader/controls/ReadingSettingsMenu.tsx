// The "Aa" menu: layout, text size, font and page colour of the book. Every choice hands the shell
// the whole preferences with one key replaced; the menu stays open for the next one.
import { FONT_FAMILIES, FONT_SCALE, PAGE_THEMES, type PageTheme, type ReaderPreferences } from "../../shared/preferences";
import { ReaderMenuPanel, ReaderMenuTrigger, useReaderMenu } from "./ReaderMenu";
import { PAGE_THEME_COLORS } from "../book/bookStyles";
import { BOOK_FONTS } from "../book/bookFonts";

const PAGE_THEME_LABELS: Readonly<Record<PageTheme, string>> = {
  ivory: "Marfim",
  white: "Branco",
  sepia: "Sépia",
  dark: "Escuro",
};

export const PAGE_THEME_OPTIONS: ReadonlyArray<{ value: PageTheme; label: string; color: string }> = PAGE_THEMES.map(
  (value) => ({ value, label: PAGE_THEME_LABELS[value], color: PAGE_THEME_COLORS[value].background }),
);

// Each sample is drawn in its preview family; the book gets the font's own stack.
const FONT_OPTIONS = FONT_FAMILIES.map((value) => ({ value, ...BOOK_FONTS[value] }));

export interface ReadingSettingsMenuProps {
  closeSignal: number;
  preferences: ReaderPreferences;
  onChange: (preferences: ReaderPreferences) => void;
}

export function ReadingSettingsMenu({ closeSignal, preferences, onChange }: ReadingSettingsMenuProps) {
  const menu = useReaderMenu(closeSignal);
  const choose = <K extends keyof ReaderPreferences>(key: K, value: ReaderPreferences[K]) =>
    onChange({ ...preferences, [key]: value });
  const { layout, fontScale, fontFamily, pageTheme } = preferences;

  return (
    <div className="reading-settings" ref={menu.rootRef}>
      <ReaderMenuTrigger menu={menu} className="reader-settings-button" label="Personalizar leitura">
        <span aria-hidden="true">Aa</span>
      </ReaderMenuTrigger>
      {menu.open && (
        <ReaderMenuPanel
          menu={menu}
          className="reading-settings-popover"
          label="Personalizar leitura"
          title="Leitura"
          subtitle="Ajuste o livro ao seu jeito"
          closeLabel="Fechar personalização"
        >
          <div className="reading-setting-group">
            <span className="reading-setting-label">Disposição</span>
            <div className="reading-layout-options">
              <button type="button" aria-pressed={layout === "paginated"} onClick={() => choose("layout", "paginated")}>
                <span aria-hidden="true">▯</span>
                Páginas
              </button>
              <button type="button" aria-pressed={layout === "scrolled"} onClick={() => choose("layout", "scrolled")}>
                <span aria-hidden="true">↕</span>
                Rolagem
              </button>
            </div>
          </div>
          <div className="reading-setting-group reading-setting-group--row">
            <div>
              <span className="reading-setting-label">Tamanho do texto</span>
              <span className="reading-setting-hint">{fontScale}%</span>
            </div>
            <div className="reading-font-controls">
              <button
                type="button"
                aria-label="Diminuir texto"
                disabled={fontScale <= FONT_SCALE.min}
                onClick={() => choose("fontScale", fontScale - FONT_SCALE.step)}
              >
                A−
              </button>
              <button
                type="button"
                aria-label="Aumentar texto"
                disabled={fontScale >= FONT_SCALE.max}
                onClick={() => choose("fontScale", fontScale + FONT_SCALE.step)}
              >
                A+
              </button>
            </div>
          </div>
          <div className="reading-setting-group">
            <span className="reading-setting-label">Fonte</span>
            <div className="reading-font-options">
              {FONT_OPTIONS.map((option) => (
                <button
                  key={option.value}
                  type="button"
                  aria-pressed={fontFamily === option.value}
                  onClick={() => choose("fontFamily", option.value)}
                >
                  <span aria-hidden="true" style={{ fontFamily: option.preview }}>
                    Aa
                  </span>
                  {option.label}
                </button>
              ))}
            </div>
          </div>
          <div className="reading-setting-group">
            <span className="reading-setting-label">Cor da folha</span>
            <div className="reading-theme-options">
              {PAGE_THEME_OPTIONS.map((option) => (
                <button
                  key={option.value}
                  type="button"
                  aria-label={option.label}
                  aria-pressed={pageTheme === option.value}
                  onClick={() => choose("pageTheme", option.value)}
                >
                  <span aria-hidden="true" style={{ backgroundColor: option.color }} />
                  {option.label}
                </button>
              ))}
            </div>
          </div>
          <p className="reading-settings-shortcuts">Use ← → ou ↑ ↓ para navegar.</p>
        </ReaderMenuPanel>
      )}
    </div>
  );
}
