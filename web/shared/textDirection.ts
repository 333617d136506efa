// The writing direction of a text, as the engine's `dir="auto"` resolves it (the first strong
// letter decides), and a text that carries the direction its book states for it.
export type TextDirection = "ltr" | "rtl" | "auto";

const LEFT_TO_RIGHT_MARK = "\u200e";
const RIGHT_TO_LEFT_MARK = "\u200f";

// Letters of the right-to-left scripts (Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic
// and their presentation forms, and those beyond the first plane) and the right-to-left mark.
const RTL_STRONG = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff\u200f\u{10800}-\u{10fff}\u{1e800}-\u{1efff}]/u;
const STRONG = /[\p{L}\u200e\u200f]/u;

/** The direction `dir="auto"` gives the text: that of its first strong letter, left to right without one. */
export function firstStrongDirection(text: string): "ltr" | "rtl" {
  const strong = STRONG.exec(text)?.[0];
  return strong !== undefined && RTL_STRONG.test(strong) ? "rtl" : "ltr";
}

/**
 * The text as a library record keeps it, so that `dir="auto"` draws it in the direction its book
 * states: a stated direction other than the one its first strong letter gives is carried by a
 * mark of that direction (invisible, and the strong letter `dir="auto"` then finds first); "auto"
 * and no statement leave the text to its letters.
 */
export function withStatedDirection(text: string, dir: TextDirection | undefined): string {
  if (dir !== "ltr" && dir !== "rtl") return text;
  if (firstStrongDirection(text) === dir) return text;
  return (dir === "rtl" ? RIGHT_TO_LEFT_MARK : LEFT_TO_RIGHT_MARK) + text;
}
