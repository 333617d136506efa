import { afterEach, describe, expect, it, vi } from "vitest";
import { languageDirection, settleBookLanguage, usableLanguage } from "./bookLanguage";

afterEach(() => vi.restoreAllMocks());

describe("settleBookLanguage", () => {
  it.each([
    // stated language, stated progression, the languages kept, the progression
    [["C"], undefined, undefined, undefined],
    ["C", undefined, undefined, undefined],
    [["C", "en"], undefined, ["en"], undefined],
    [["pt_BR", " "], undefined, undefined, undefined],
    [["ar"], undefined, ["ar"], "rtl"],
    [["fa"], "default", ["fa"], "rtl"],
    [["he-IL"], undefined, ["he-IL"], "rtl"],
    [["az-Arab"], undefined, ["az-Arab"], "rtl"],
    [["ar"], "ltr", ["ar"], "ltr"],
    [["ja"], "rtl", ["ja"], "rtl"],
    [["en", "ar"], undefined, ["en", "ar"], undefined],
    [["ur"], undefined, ["ur"], "rtl"],
    [["ku"], undefined, ["ku"], undefined],
  ] as const)("language %j with progression %s keeps %j and progresses %s", (language, dir, kept, progression) => {
    const book = { metadata: { title: "Livro", language: structuredClone(language) as unknown }, dir: dir as unknown };
    settleBookLanguage(book);
    expect(book.metadata.language).toEqual(kept === undefined ? undefined : typeof language === "string" ? kept[0] : kept);
    expect("language" in book.metadata).toBe(kept !== undefined);
    expect(book.dir).toBe(progression ?? dir);
  });

  it("tells no one of a tag it cannot use", () => {
    const warn = vi.spyOn(console, "warn");
    const error = vi.spyOn(console, "error");
    settleBookLanguage({ metadata: { language: ["C", "i-default-nonsense-", "x"] } });
    expect(usableLanguage("C")).toBeNull();
    expect(languageDirection("C")).toBeUndefined();
    expect(warn).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });
});
