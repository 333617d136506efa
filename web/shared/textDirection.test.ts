import { describe, expect, it } from "vitest";
import { detectTextDirection } from "./textDirection";

describe("detectTextDirection", () => {
  it.each([
    ["Hebrew opening with a Latin word", "CSS: ספר בלי תוכן עניינים!", "rtl"],
    ["Arabic after digits", "1001 ليلة وليلة", "rtl"],
    ["Latin", "The Lantern Ship; or, The Keeper of the Lamp", "ltr"],
    ["Latin with one Hebrew word", "The word שלום in English", "ltr"],
    ["no letter", "1984 — !", "auto"],
    ["empty", "", "auto"],
  ])("%s", (_name, text, expected) => {
    expect(detectTextDirection(text)).toBe(expected);
  });
});
