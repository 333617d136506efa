// The font families a reader chooses from, each described once: its name in the reading settings,
// the family that draws its sample there, the stack the book is set in, and how densely that stack
// sets text (characters per page against the literary font's), which the page estimate reads.
import type { FontFamily } from "../../shared/preferences";

export interface BookFont {
  label: string;
  preview: string;
  stack: string;
  density: number;
}

export const BOOK_FONTS: Readonly<Record<FontFamily, BookFont>> = {
  literary: { label: "Literária", preview: "Georgia, serif", stack: 'Georgia, "Times New Roman", serif', density: 1 },
  classic: {
    label: "Clássica",
    preview: '"Palatino Linotype", Palatino, serif',
    stack: '"Palatino Linotype", Palatino, "Book Antiqua", serif',
    density: 0.98,
  },
  modern: { label: "Moderna", preview: '"Segoe UI", sans-serif', stack: '"Segoe UI", system-ui, sans-serif', density: 1.05 },
  clean: { label: "Limpa", preview: "Arial, sans-serif", stack: "Arial, Helvetica, sans-serif", density: 1.08 },
  accessible: { label: "Legível", preview: "Verdana, sans-serif", stack: "Verdana, Geneva, sans-serif", density: 0.88 },
};

/**
 * The family code is set in under every reading font (`pre`, `code`, `kbd`, `samp`, `tt`): named
 * fonts before the generic one, which the engine would set smaller than the text around it.
 */
export const CODE_FONT_STACK = 'Consolas, "Cascadia Mono", Menlo, "DejaVu Sans Mono", "Liberation Mono", monospace';
