import { describe, expect, it } from "vitest";
import { DEFAULT_PREFERENCES } from "../../shared/preferences";
import { PAGE_THEMES, type ReaderPreferences } from "../../shared/preferences";
import { buildBookStyles, HIGHLIGHT_COLORS, highlightColorFor, PAGE_THEME_COLORS } from "./bookStyles";
import { CODE_FONT_STACK } from "./bookFonts";

const prefs = (changes: Partial<ReaderPreferences>): ReaderPreferences => ({ ...DEFAULT_PREFERENCES, ...changes });

describe("buildBookStyles", () => {
  // the colours are the module's table; here, that each theme's reach the book as they stand there
  it.each(
    PAGE_THEMES.map((pageTheme) => [pageTheme, pageTheme === "dark" ? "dark" : "light", ...Object.values(PAGE_THEME_COLORS[pageTheme])] as const),
  )("page theme %s gives color-scheme %s, background %s, text %s and links %s", (pageTheme, scheme, background, text, link) => {
    const css = buildBookStyles(prefs({ pageTheme }));
    expect(css).toContain(
      `:root { color-scheme: ${scheme}; background: ${background} !important; color: ${text} !important; }`,
    );
    expect(css).toContain(`body { background: ${background} !important; color: ${text} !important;`);
    expect(css).toContain(`a:link, a:visited { color: ${link}; }`);
    expect(css).toContain(`:root { --theme-bg-color: ${background}; }`);
  });

  it.each([80, 100, 160])("text size %i reaches the body as per cent", (fontScale) => {
    expect(buildBookStyles(prefs({ fontScale }))).toContain(`font-size: ${fontScale}% !important; line-height: 1.65; }`);
  });

  it.each([
    ["literary", 'Georgia, "Times New Roman", serif'],
    ["classic", '"Palatino Linotype", Palatino, "Book Antiqua", serif'],
    ["modern", '"Segoe UI", system-ui, sans-serif'],
    ["clean", "Arial, Helvetica, sans-serif"],
    ["accessible", "Verdana, Geneva, sans-serif"],
  ] as const)("font family %s gives the body and every element but SVG, MathML and code %s, and code a monospace family", (fontFamily, stack) => {
    const css = buildBookStyles(prefs({ fontFamily }));
    expect(css).toContain(
      `body *:not(svg, svg *, math, math *, pre, pre *, code, code *, kbd, kbd *, samp, samp *, tt, tt *) { font-family: ${stack} !important; }`,
    );
    expect(css).toContain(`font-family: ${stack} !important; font-size`);
    expect(css).toContain(`pre, code, kbd, samp, tt { font-family: ${CODE_FONT_STACK} !important; }`);
  });

  it("keeps the motion rules inside the no-preference block, in order", () => {
    const css = buildBookStyles(DEFAULT_PREFERENCES);
    const lines = css.split("\n");
    const block = lines.indexOf("@media (prefers-reduced-motion: no-preference) {");
    expect(lines.slice(block + 1, block + 4)).toEqual([
      "  :root { scroll-behavior: smooth; }",
      "  body { transition: background-color 320ms cubic-bezier(.22, 1, .36, 1), color 260ms ease, font-size 280ms cubic-bezier(.22, 1, .36, 1); }",
      "}",
    ]);
    expect(lines.slice(-3)).toEqual([
      "p, li, blockquote, dd { line-height: 1.65; }",
      "img, svg, video { max-width: 100%; }",
      ":root { --theme-bg-color: #fbfaf7; }",
    ]);
    expect(block).toBe(1);
  });
});

describe("highlightColorFor", () => {
  it.each([
    ...Object.entries(HIGHLIGHT_COLORS),
    ["purple", HIGHLIGHT_COLORS.yellow],
    ["toString", HIGHLIGHT_COLORS.yellow],
    [undefined, HIGHLIGHT_COLORS.yellow],
  ])("%s is drawn in %s", (name, color) => {
    expect(highlightColorFor(name)).toBe(color);
  });
});
