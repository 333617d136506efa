// The look of the book: page theme colours, highlight colours and the style text that the
// renderer puts into every section (in the font stack of bookFonts.ts).
import type { PageTheme, ReaderPreferences } from "../../shared/preferences";
import { BOOK_FONTS, CODE_FONT_STACK } from "./bookFonts";

/** What is set in a family of its own: drawings, formulas, and code with what it holds. */
const OWN_FAMILY = "svg, svg *, math, math *, pre, pre *, code, code *, kbd, kbd *, samp, samp *, tt, tt *";

export const PAGE_THEME_COLORS: Readonly<Record<PageTheme, { background: string; text: string; link: string }>> = {
  ivory: { background: "#fbfaf7", text: "#292722", link: "#625d51" },
  white: { background: "#ffffff", text: "#242321", link: "#565d67" },
  sepia: { background: "#f3e7ce", text: "#44382a", link: "#755b3d" },
  dark: { background: "#242321", text: "#e8e3da", link: "#9bc2e8" },
};

export const HIGHLIGHT_COLORS = {
  yellow: "#f2c94c",
  green: "#55b87a",
  blue: "#4c9ee8",
  pink: "#df6f9d",
} as const;

/** The fill colour of a highlight colour name; unknown names are drawn yellow. */
export function highlightColorFor(name: unknown): string {
  return typeof name === "string" && Object.hasOwn(HIGHLIGHT_COLORS, name)
    ? HIGHLIGHT_COLORS[name as keyof typeof HIGHLIGHT_COLORS]
    : HIGHLIGHT_COLORS.yellow;
}

export function buildBookStyles(preferences: ReaderPreferences): string {
  const colors = PAGE_THEME_COLORS[preferences.pageTheme];
  const fontStack = BOOK_FONTS[preferences.fontFamily].stack;
  const colorScheme = preferences.pageTheme === "dark" ? "dark" : "light";
  return [
    `:root { color-scheme: ${colorScheme}; background: ${colors.background} !important; color: ${colors.text} !important; }`,
    "@media (prefers-reduced-motion: no-preference) {",
    "  :root { scroll-behavior: smooth; }",
    "  body { transition: background-color 320ms cubic-bezier(.22, 1, .36, 1), color 260ms ease, font-size 280ms cubic-bezier(.22, 1, .36, 1); }",
    "}",
    `body { background: ${colors.background} !important; color: ${colors.text} !important; font-family: ${fontStack} !important; font-size: ${preferences.fontScale}% !important; line-height: 1.65; }`,
    `body *:not(${OWN_FAMILY}) { font-family: ${fontStack} !important; }`,
    `pre, code, kbd, samp, tt { font-family: ${CODE_FONT_STACK} !important; }`,
    `a:link, a:visited { color: ${colors.link}; }`,
    "p, li, blockquote, dd { line-height: 1.65; }",
    "img, svg, video { max-width: 100%; }",
    // The paginator paints the margins around the text box from this property when the styles
    // change; without it they keep the colour the section was loaded with.
    `:root { --theme-bg-color: ${colors.background}; }`,
  ].join("\n");
}
