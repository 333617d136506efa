import { describe, expect, it } from "vitest";
import { firstStrongDirection, withStatedDirection } from "./textDirection";

describe("firstStrongDirection", () => {
  it.each([
    ["Hebrew opening with a Latin word", "CSS: ספר בלי תוכן עניינים!", "ltr"],
    ["Arabic after digits", "1001 ليلة وليلة", "rtl"],
    ["Latin", "The Lantern Ship; or, The Keeper of the Lamp", "ltr"],
    ["Hebrew with one Latin word", "שלום HTML", "rtl"],
    ["a right-to-left mark first", "\u200fCSS: ספר", "rtl"],
    ["no letter", "1984 — !", "ltr"],
    ["empty", "", "ltr"],
  ])("%s", (_name, text, expected) => {
    expect(firstStrongDirection(text)).toBe(expected);
  });
});

describe("withStatedDirection", () => {
  it.each([
    ["stated right to left, opening with a Latin word", "CSS: ספר!", "rtl", "\u200fCSS: ספר!"],
    ["stated right to left, opening with a Hebrew word", "ספר CSS", "rtl", "ספר CSS"],
    ["stated left to right, opening with an Arabic word", "كتاب HTML", "ltr", "\u200eكتاب HTML"],
    ["stated left to right, opening with a Latin word", "Dave Cramer", "ltr", "Dave Cramer"],
    ["stated right to left, a Latin name", "Dave Cramer", "rtl", "\u200fDave Cramer"],
    ["auto", "CSS: ספר!", "auto", "CSS: ספר!"],
    ["nothing stated", "كتاب HTML", undefined, "كتاب HTML"],
    ["stated right to left, no letter", "1984", "rtl", "\u200f1984"],
  ] as const)("%s", (_name, text, dir, expected) => {
    const kept = withStatedDirection(text, dir);
    expect(kept).toBe(expected);
    // drawn with dir="auto", it reads in the direction stated, else in that of its letters
    expect(firstStrongDirection(kept)).toBe(dir === "ltr" || dir === "rtl" ? dir : firstStrongDirection(text));
  });
});
