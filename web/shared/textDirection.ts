// The writing direction of a text of its own, for where no package states one (a library card).
export type TextDirection = "ltr" | "rtl" | "auto";

// Letters of the right-to-left scripts: Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic
// and their presentation forms.
const RTL_LETTER = /(?=[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff])\p{L}/gu;
const LETTER = /\p{L}/gu;

/**
 * The direction of a text of its own, by the script most of its letters are written in: a
 * Hebrew title that opens with a Latin word ("CSS: ספר…") still reads right to left, which the
 * engine's `dir="auto"` (the first strong letter wins) gets wrong. "auto" when it has no letter.
 */
export function detectTextDirection(text: string): TextDirection {
  const letters = text.match(LETTER)?.length ?? 0;
  if (letters === 0) return "auto";
  const rtl = text.match(RTL_LETTER)?.length ?? 0;
  return rtl * 2 > letters ? "rtl" : "ltr";
}
