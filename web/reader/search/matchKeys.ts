// A text's match key: what is left of it once everything the library's search does not tell
// apart is folded together. Its search ignores case and accents (an Intl.Collator of "base"
// strength, in the section's language), skips formatting characters and reads every run of white
// space as one space. Two texts it counts as equal have the same key, so a section whose key does
// not hold the query's key holds no match; the converse need not be true.
//
// The key of each character (of the text in NFC, as the collator reads canonically equal texts
// alike) is that of its class among those the collator counts as equal, learned from the collator
// itself as characters come: a class is keyed by its first character, or by that character's
// parts without their marks where it has them. White space and formatting characters have no key.
// Nor has what the collator weighs by its neighbours, or anything it counts as equal to that: the
// Thai and Lao vowels written before their consonant, and in Japanese the kana, whose length and
// repetition marks count as the kana before them.

const IGNORED = 0xffff;
const UNKNOWN = 0;
/** The class stands for more than one code unit: the key is in `wide`. */
const WIDE = 0xfffe;

const SPACE_OR_FORMAT = /^[\s\p{Cf}]$/u;
/** Vowels written before their consonant, which the collator reads after it. */
const REORDERED = "\u0e40\u0e41\u0e42\u0e43\u0e44\u0ec0\u0ec1\u0ec2\u0ec3\u0ec4\u19b5\u19b6\u19b7\u19ba\uaab5\uaab6\uaab9\uaabb\uaabc";
/** Where the letters with marks stand (those beyond are learned as they come). */
const COMPOSED: [number, number][] = [
  [0xc0, 0x33ff],
  [0xf900, 0xfb4f],
];
const HANGUL = /^[\uac00-\ud7a3]$/;
/** The kana, with their length and repetition marks. */
const KANA = Array.from({ length: 0x30ff - 0x3041 + 1 }, (_, n) => String.fromCharCode(0x3041 + n)).join("");

/** The collator the library's search makes for a section in `locale` (English when the tag is not valid). */
export function searchCollator(locale: string | undefined): Intl.Collator {
  try {
    return new Intl.Collator(locale, { sensitivity: "base" });
  } catch {
    return new Intl.Collator("en", { sensitivity: "base" });
  }
}

export class MatchKeys {
  private readonly collator: Intl.Collator;
  /** Key of each BMP code unit: a code unit, IGNORED, WIDE or UNKNOWN (not met yet). */
  private readonly units = new Uint16Array(0x10000);
  private readonly wide = new Map<number, string>();
  /** One character of each class met so far, in the collator's order, and the key of each. */
  private readonly classes: string[] = [];
  private readonly classKeys: string[] = [];
  private readonly compare: (a: string, b: string) => number;

  constructor(locale: string | undefined) {
    this.collator = searchCollator(locale);
    this.compare = this.collator.compare;
    // Whatever the collator counts as one of these is left out too, whichever comes first.
    const left = [" ", ...REORDERED];
    if (new Intl.Locale(this.collator.resolvedOptions().locale).language === "ja") left.push(...KANA);
    for (const char of left) this.learn(char, "");
    // A class that holds a letter with marks is keyed as the letter without them, also where the
    // collator tells them apart ("å" in Danish, where "aå" and "aa" are equal), whichever of its
    // characters comes first.
    for (const [first, last] of COMPOSED) {
      for (let unit = first; unit <= last; unit += 1) {
        const char = String.fromCharCode(unit);
        if (char.normalize("NFD") !== char) this.keyOfUnit(unit);
      }
    }
  }

  /** The key a new class of `char` gets: the keys of its parts, for a character that has them. */
  private newKey(char: string): string {
    const parts = char.normalize("NFD");
    if (parts === char || HANGUL.test(char)) return char;
    let key = "";
    for (const part of parts) {
      const point = part.codePointAt(0) as number;
      key += point > 0xffff ? this.keyOfPoint(point) : this.keyString(this.keyOfUnit(point), point);
    }
    return key;
  }

  private keyString(key: number, unit: number): string {
    return key === IGNORED ? "" : key === WIDE ? (this.wide.get(unit) as string) : String.fromCharCode(key);
  }

  /** The key of the class of `char` (none for what the collator does not weigh); a new class gets `key`. */
  private learn(char: string, key: string): string {
    if (this.compare(char, "") === 0) return "";
    let low = 0;
    let high = this.classes.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      const order = this.compare(this.classes[middle], char);
      if (order === 0) return this.classKeys[middle];
      if (order < 0) low = middle + 1;
      else high = middle;
    }
    this.classes.splice(low, 0, char);
    this.classKeys.splice(low, 0, key);
    return key;
  }

  private keyOfUnit(unit: number): number {
    const known = this.units[unit];
    if (known !== UNKNOWN) return known;
    const char = String.fromCharCode(unit);
    const key = SPACE_OR_FORMAT.test(char) ? "" : this.learn(char, this.newKey(char));
    const stored = key === "" ? IGNORED : key.length === 1 ? key.charCodeAt(0) : WIDE;
    if (stored === WIDE) this.wide.set(unit, key);
    this.units[unit] = stored;
    return stored;
  }

  private keyOfPoint(point: number): string {
    let key = this.wide.get(point);
    if (key === undefined) {
      const char = String.fromCodePoint(point);
      key = SPACE_OR_FORMAT.test(char) ? "" : this.learn(char, this.newKey(char));
      this.wide.set(point, key);
    }
    return key;
  }

  /** The match key of `text`. */
  key(text: string): string {
    const source = text.normalize("NFC");
    if (buffer.length < source.length * 2) buffer = new Uint16Array(source.length * 2);
    const out = buffer;
    let length = 0;
    for (let at = 0; at < source.length; at += 1) {
      const unit = source.charCodeAt(at);
      if (unit >= 0xd800 && unit <= 0xdbff && at + 1 < source.length) {
        const next = source.charCodeAt(at + 1);
        if (next >= 0xdc00 && next <= 0xdfff) {
          at += 1;
          const key = this.keyOfPoint(((unit - 0xd800) << 10) + (next - 0xdc00) + 0x10000);
          for (let n = 0; n < key.length; n += 1) out[length++] = key.charCodeAt(n);
          continue;
        }
      }
      const key = this.keyOfUnit(unit);
      if (key === IGNORED) continue;
      if (key !== WIDE) {
        out[length++] = key;
        continue;
      }
      const wide = this.wide.get(unit) as string;
      for (let n = 0; n < wide.length; n += 1) out[length++] = wide.charCodeAt(n);
    }
    return fromUnits(out, length);
  }
}

const decoder = new TextDecoder("utf-16le");
/** Where keys are written, kept between calls: most texts are short (one text node). */
let buffer = new Uint16Array(4096);

function fromUnits(units: Uint16Array, length: number): string {
  if (length === 0) return "";
  if (length <= 1024) return String.fromCharCode.apply(null, units.subarray(0, length) as unknown as number[]);
  return decoder.decode(units.subarray(0, length));
}

const byLocale = new Map<string, MatchKeys>();

/**
 * The keys of one language, kept for the page's life: a class once learned stands for good, so a
 * text and a query folded at different times still meet. `locale` is the section's `lang` as the
 * library reads it; none means the engine's own language, as it is for the library.
 */
export function matchKeysFor(locale: string | undefined): MatchKeys {
  const name = locale ?? "";
  let keys = byLocale.get(name);
  if (!keys) {
    keys = new MatchKeys(locale);
    byLocale.set(name, keys);
  }
  return keys;
}
