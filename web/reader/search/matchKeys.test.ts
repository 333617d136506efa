import { describe, expect, it } from "vitest";
import { MatchKeys } from "./matchKeys";

/** Characters of every script but the bulk of the CJK ideographs and Hangul syllables, of which a sample. */
function characters(): string[] {
  const chars: string[] = [];
  const ranges: [number, number, number][] = [
    [0x20, 0x33ff, 1],
    [0x3400, 0x9fff, 61],
    [0xa000, 0xabff, 1],
    [0xac00, 0xd7a3, 37],
    [0xd7b0, 0xd7ff, 1],
    [0xf900, 0xffff, 1],
    [0x1d400, 0x1d7ff, 1],
    [0x1f100, 0x1f2ff, 1],
  ];
  for (const [first, last, step] of ranges) {
    for (let point = first; point <= last; point += step) {
      const char = String.fromCodePoint(point);
      if (!/[\p{Cn}\p{Co}\p{Cs}]/u.test(char)) chars.push(char);
    }
  }
  return chars;
}

describe("match keys", () => {
  it.each(["en", "tr", "ja", "ko", "da"])("give every character that the %s collator counts as equal the same key", (locale) => {
    const collator = new Intl.Collator(locale, { sensitivity: "base" });
    const keys = new MatchKeys(locale);
    const chars = characters();
    const keyOf = new Map(chars.map((char) => [char, keys.key(char)]));
    chars.sort(collator.compare);
    const apart: string[] = [];
    for (let at = 0; at < chars.length; ) {
      let end = at + 1;
      while (end < chars.length && collator.compare(chars[at], chars[end]) === 0) end += 1;
      const group = chars.slice(at, end);
      const groupKeys = new Set(group.map((char) => keyOf.get(char)));
      // what the collator does not weigh at all has no key
      if (groupKeys.size > 1 || (collator.compare(group[0], "") === 0 && !groupKeys.has(""))) apart.push(group.join(" "));
      at = end;
    }
    expect(apart).toEqual([]);
  });

  it.each([
    ["en", "Ca\u00ADpi\u200Btu  e\n Bento", "capitueBento"],
    ["en", "CAFÉ Cafe\u0301 ﬁ", "cafecafeﬁ"],
    ["tr", "İI ıi", "iııi"],
    ["ja", "東京へ行きまーす", "東京行"],
    ["th", "เกม", "กม"],
  ])("in %s: %j has the key of %j", (locale, text, like) => {
    const keys = new MatchKeys(locale);
    expect(keys.key(text)).toBe(keys.key(like));
  });

  it("read every pair of characters that the collator counts as equal, in the languages that weigh a character by its neighbours, with the same key", () => {
    const alphabets: Record<string, string> = {
      ja: "かがきあいうえおカガキアイウエオーゝゞヽヾ東京々",
      th: "เแโใไกขคมนาะ",
      da: "aåæøeo",
      hu: "cszdgy",
    };
    const apart: string[] = [];
    for (const [locale, alphabet] of Object.entries(alphabets)) {
      const collator = new Intl.Collator(locale, { sensitivity: "base" });
      const keys = new MatchKeys(locale);
      const letters = Array.from(alphabet);
      const pairs = letters.flatMap((a) => letters.map((b) => a + b));
      pairs.sort(collator.compare);
      for (let at = 0; at < pairs.length; ) {
        let end = at + 1;
        while (end < pairs.length && collator.compare(pairs[at], pairs[end]) === 0) end += 1;
        const group = pairs.slice(at, end);
        if (new Set(group.map((pair) => keys.key(pair))).size > 1) apart.push(`${locale}: ${group.join(" ")}`);
        at = end;
      }
    }
    expect(apart).toEqual([]);
  });
});
