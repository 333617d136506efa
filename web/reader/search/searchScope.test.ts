import { describe, expect, it } from "vitest";
// the library's own matcher and text walker, as its view runs them
import { searchMatcher } from "foliate-js/search.js";
import { textWalker } from "foliate-js/text-walker.js";
import { fromRange, keepChildIndexes } from "foliate-js/epubcfi.js";
import { SearchScope, type SearchPart, type SearchableSection } from "./searchScope";
import { SearchPacer } from "./searchPacer";
import { lendRootAsBody } from "../content/sectionDocuments";

const XHTML = "http://www.w3.org/1999/xhtml";
const rules = (wanted = Infinity) => ({ pacer: new SearchPacer(), stopped: () => false, wanted: () => wanted });
const page = (body: string, lang = "pt-BR") =>
  `<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="${XHTML}" xmlns:epub="http://www.idpf.org/2007/ops" lang="${lang}"><head><title>Capitu e Bentinho</title><style>p { color: red }</style></head>\n<body>\n${body}\n</body></html>`;

// the view hands its language object, which the collator reads as the engine's own language
const matcher = searchMatcher(textWalker, { defaultLocale: {}, matchCase: false, matchDiacritics: false, matchWholeWords: false });

const pathOf = (node: Node): string => {
  const steps: number[] = [];
  for (let at: Node | null = node; at?.parentNode; at = at.parentNode) steps.unshift(Array.prototype.indexOf.call(at.parentNode.childNodes, at));
  return steps.join("/");
};
const described = (found: Iterable<{ range: Range; excerpt: unknown }>) =>
  Array.from(found, ({ range, excerpt }) => ({
    start: `${pathOf(range.startContainer)}:${range.startOffset}`,
    end: `${pathOf(range.endContainer)}:${range.endOffset}`,
    excerpt,
  }));

/** The library's matches in the whole document, and those it finds in what the scope hands it. */
async function searchBoth(markup: string, query: string, { scope, type = "application/xhtml+xml" }: { scope?: SearchScope; type?: DOMParserSupportedType } = {}) {
  // as the reader builds a section's document for the search
  const parse = () => {
    const doc = new DOMParser().parseFromString(markup, type);
    lendRootAsBody(doc);
    return doc;
  };
  const whole = described(matcher(parse(), query));
  let built = 0;
  const section: SearchableSection = {
    createDocument: async () => {
      built += 1;
      return parse();
    },
    loadMarkup: async () => (type === "application/xhtml+xml" ? markup : null),
  };
  const reader = scope ?? new SearchScope(() => [section]);
  const parts: SearchPart[] = [];
  for await (const part of reader.partsFor(query, rules())(0)) parts.push(part);
  const scoped = parts.flatMap(({ doc, range }) => described(matcher(doc, query, range)));
  return { whole, scoped, built, parts };
}

// Each row: markup, query, whether the library finds it (null where that depends on the engine's
// XML parser: jsdom's stops at what WebKit's reports and reads past). What the scope hands the
// matcher must give exactly the library's matches, in order, with the same ranges and excerpts.
const CASES: [string, string, string, boolean | null][] = [
  ["a word split across elements", page("<p>Disse <b>Ca</b>pi<i>tu</i> então.</p>"), "capitu", true],
  ["character references", page("<p>O caf&#233; &amp; o ch&#xE1; de Ca&#112;itu</p>"), "café & o chá", true],
  ["a reference's letter in the query without its accent", page("<p>O caf&#233; frio</p>"), "CAFE", true],
  ["a comment inside a word", page("<p>Ca<!-- nota -->pitu</p>"), "capitu", true],
  ["script and style are not read", page("<p>nada</p><script>Capitu</script><style>.Capitu{}</style>"), "capitu", false],
  ["a prefixed style is read", page('<svg xmlns="http://www.w3.org/2000/svg" xmlns:s="http://www.w3.org/2000/svg"><s:style>Capitu</s:style></svg>'), "capitu", true],
  ["the head is not read where there is a body", page("<p>nada</p>"), "bentinho", false],
  ["soft hyphens and zero-width characters", page("<p>Ca&#xAD;pi\u200Btu e Ben\u200Dto</p>"), "capitu e bento", true],
  ["runs of white space", page("<p>Dom\n\n   <span>Cas</span>murro</p>"), "dom casmurro", true],
  ["white space between blocks", page("<p>fim de um</p>\n<p>começo de outro</p>"), "um começo", true],
  ["decomposed accents in the text", page("<p>Jose\u0301 e Conceic\u0327a\u0303o</p>"), "josé e conceição", true],
  ["decomposed accents in the query", page("<p>José e Conceição</p>"), "Jose\u0301 e Conceic\u0327a\u0303o", true],
  ["Turkish dotted and dotless i", page("<p>İSTANBUL ıstanbul Istanbul istanbul</p>", "tr"), "istanbul", true],
  ["Turkish dotless i", page("<p>İSTANBUL ıstanbul Istanbul istanbul</p>", "tr"), "ıstanbul", true],
  ["German sharp s", page("<p>Die Straße und die STRASSE</p>", "de"), "straße", true],
  ["German ss", page("<p>Die Straße und die STRASSE</p>", "de"), "strasse", true],
  ["Lithuanian y and i", page("<p>Lyja lietus</p>", "lt"), "lija", true],
  ["Hebrew with points", page('<p dir="rtl">שָׁלוֹם עֲלֵיכֶם</p>', "he"), "שלום", true],
  ["Hebrew final letters", page('<p dir="rtl">מלך</p>', "he"), "מלכ", true],
  ["Arabic with marks", page('<p dir="rtl">مُحَمَّد وَعَلِيّ</p>', "ar"), "محمد", true],
  ["Arabic with a tatweel, which the library counts as a character", page('<p dir="rtl">مُحَمَّـد</p>', "ar"), "محمد", false],
  ["Arabic-Indic digits", page("<p>No ano ١٩٨٤ e em 1984</p>"), "1984", true],
  ["Greek final sigma", page("<p>ΟΔΥΣΣΕΥΣ ὁ πολύτροπος</p>", "el"), "οδυσσευς", true],
  ["Cyrillic letters with and without marks", page("<p>Ёлка и ґанок</p>", "uk"), "елка", true],
  ["Chinese", page("<p>我爱北京天安门。</p>", "zh"), "北京", true],
  ["Japanese length marks", page("<p>コーヒーを飲む</p>", "ja"), "こおひい", true],
  ["Japanese repetition marks", page("<p>かゝみ</p>", "ja"), "かかみ", true],
  ["Japanese kanji and kana", page("<p>東京へ行きます</p>", "ja"), "東京へ", true],
  ["Korean written in jamo", page("<p>\u1112\u1161\u11AB\u1100\u116E\u11A8\u110B\u1165</p>", "ko"), "한국", true],
  ["Korean Hanja, which Korean reads as its syllables", page("<p>\uF903 \u8CC8</p>", "ko"), "가", true],
  ["Thai vowels written first", page("<p>เกม เกมส์</p>", "th"), "เกม", true],
  ["Thai vowel in an element of its own", page("<p><b>เ</b>กม</p>", "th"), "เกม", true],
  ["Thai vowel after its consonant, which the collator reads as before it", page("<p>กเ</p>", "th"), "เก", true],
  ["full-width and circled letters", page("<p>ＡＢＣ ⓐⓑⓒ abc</p>"), "abc", true],
  ["a ligature", page("<p>ﬁnal e final</p>"), "final", true],
  ["typographic apostrophe", page("<p>d’água e d'água</p>"), "d'agua", true],
  ["overlapping matches", page("<p>aaaa <b>a</b>a</p>"), "aa", true],
  ["a query that opens and closes with marks", page("<p>«<i>Capitu</i>» disse</p>"), "«capitu»", true],
  ["a query of punctuation only", page("<p>Ah... sim... não.</p>"), "...", true],
  ["a word that is not there", page("<p>Nada aqui.</p>"), "capitu", false],
  ["a section without a body", `<svg xmlns="http://www.w3.org/2000/svg"><text>Capitu</text></svg>`, "capitu", true],
  ["a root without a language", `<html xmlns="${XHTML}"><body><p>CAPITU</p></body></html>`, "capitu", true],
  ["a language on the body", `<html xmlns="${XHTML}" lang="en"><body lang="tr"><p>İSTANBUL</p></body></html>`, "istanbul", true],
  ["an undeclared prefix, which the parser reports", page('<p epub:type="x" foo:bar="y">Capitu</p>'), "capitu", null],
  ["a bare ampersand: the parser stops", page("<p>Capitu & Bento</p><p>Escobar</p>"), "escobar", false],
  ["an entity the parser does not know", page("<p>Capitu&nbsp;Bento</p>"), "bento", false],
  [
    "an HTML entity under an XHTML DTD",
    `<?xml version="1.0"?><!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd"><html xmlns="${XHTML}"><body><p>caf&eacute;</p></body></html>`,
    "cafe",
    null,
  ],
];

describe("the search's scope against the library's own search", () => {
  it.each(CASES)("%s", async (_name, markup, query, found) => {
    const { whole, scoped } = await searchBoth(markup, query);
    if (found !== null) expect(whole.length > 0).toBe(found);
    expect(scoped).toEqual(whole);
  });

  it("searches HTML sections, which its quick look does not read, through their documents", async () => {
    const markup = "<!doctype html><title>x</title><table><tr><td>a</td></tr>Capitu</table><p>Ca<b>pitu</p>";
    const { whole, scoped, built } = await searchBoth(markup, "capitu", { type: "text/html" });
    expect(whole).toHaveLength(2);
    expect(scoped).toEqual(whole);
    expect(built).toBe(1);
  });

  it("builds no document for a section that cannot hold the query, and reads each text once while the book is open", async () => {
    const markups = [page("<p>Bentinho</p>"), page("<p>Capitu</p>"), page("<p>Escobar</p>")];
    const loaded: number[] = [];
    const built: string[] = [];
    const scope = new SearchScope(() =>
      markups.map((markup, index) => ({
        createDocument: async () => {
          built.push(`${index} read again`);
          return new DOMParser().parseFromString(markup, "application/xhtml+xml");
        },
        documentOf: async (read: string) => {
          built.push(`${index} from the text just read`);
          return new DOMParser().parseFromString(read, "application/xhtml+xml");
        },
        loadMarkup: async () => {
          loaded.push(index);
          return markup;
        },
      })),
    );
    const search = async (query: string) => {
      const counts: number[] = [];
      for (let index = 0; index < markups.length; index += 1) {
        let count = 0;
        for await (const { doc, range } of scope.partsFor(query, rules())(index)) count += Array.from(matcher(doc, query, range)).length;
        counts.push(count);
      }
      return counts;
    };
    expect(await search("CAPITU")).toEqual([0, 1, 0]);
    expect(built).toEqual(["1 from the text just read"]);
    expect(await search("escobar")).toEqual([0, 0, 1]);
    expect(built).toEqual(["1 from the text just read", "2 read again"]);
    expect(loaded).toEqual([0, 1, 2]);
  });

  it("hands a large section's matches in stretches, not the whole document", async () => {
    const notes = Array.from({ length: 600 }, (_, n) => `<li><p>Nota ${n}: carta de ${n % 150 === 7 ? "Quintanilha" : "Mariana"} ao irmão.</p></li>`).join("\n");
    const { whole, scoped, parts } = await searchBoth(page(`<ol>${notes}</ol>`), "quintanilha");
    expect(whole).toHaveLength(4);
    expect(scoped).toEqual(whole);
    expect(parts).toHaveLength(4);
    expect(parts.every(({ range }) => range && range.toString().length < 100)).toBe(true);
  });

  it("gives the matches of a document whose child indexes the view keeps the same CFIs", () => {
    const notes = Array.from({ length: 300 }, (_, n) => `<li>Nota ${n}: <i>carta</i> de Mariana${n % 3 ? "" : " e <b>Mari</b>ana"}.</li>\n`).join("");
    const doc = new DOMParser().parseFromString(page(`<ol>${notes}</ol><p>Mariana</p>`), "application/xhtml+xml");
    const ranges = Array.from(matcher(doc, "mariana"), ({ range }) => range);
    const cfis = ranges.map((range) => fromRange(range));
    keepChildIndexes(doc);
    expect(ranges.map((range) => fromRange(range))).toEqual(cfis);
    expect(new Set(cfis).size).toBe(401);
  });

  it("hands on no more stretches than give the search the matches it still takes", async () => {
    const markup = page(Array.from({ length: 120 }, (_, n) => `<p>${n}: Capitu, capitu e CAPITU.</p>`).join("\n"));
    const doc = new DOMParser().parseFromString(markup, "application/xhtml+xml");
    const whole = described(matcher(doc, "capitu"));
    const scope = new SearchScope(() => [{ createDocument: async () => doc, loadMarkup: async () => markup }]);
    for (const wanted of [1, 100, 360, 361]) {
      const found = [];
      for await (const { doc: part, range } of scope.partsFor("capitu", rules(wanted))(0)) found.push(...described(matcher(part, "capitu", range)));
      expect(found.length).toBeGreaterThanOrEqual(Math.min(wanted, whole.length));
      expect(found).toEqual(whole.slice(0, found.length));
    }
  });

  it("stops reading a section once the search is over", async () => {
    const scope = new SearchScope(() => [
      { createDocument: async () => new DOMParser().parseFromString(page("<p>Capitu</p><p>Capitu</p>"), "application/xhtml+xml") },
    ]);
    const parts = [];
    for await (const part of scope.partsFor("capitu", { ...rules(), stopped: () => true })(0)) parts.push(part);
    expect(parts).toEqual([]);
  });
});

// A seeded generator, so that a failure names a case that can be run again.
function random(seed: number) {
  let state = seed;
  return (n: number) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % n;
  };
}

const PIECES = ["Ca", "pitu", "é", "e\u0301", "ß", "SS", "ı", "İ", "I", " ", "\n  ", "\u00AD", "\u200B", "&amp;", "&#233;", "’", "'", "-", "—", "ﬁ", "Ö", "ø", "ё", "σ", "ς", "ك", "ـ", "ー", "か", "カ", "ゝ", "เ", "ก", "１", "١", "a", "b"];
const TAGS = ["b", "i", "span", "em"];
const LANGS = ["pt-BR", "tr", "de", "ja", "th", "ar", ""];

describe("the search's scope on generated sections", () => {
  it("finds exactly what the library finds", async () => {
    const next = random(37);
    for (let round = 0; round < 300; round += 1) {
      let markup = "";
      let plain = "";
      const open: string[] = [];
      for (let n = 0; n < 30; n += 1) {
        const choice = next(10);
        if (choice === 0 && open.length < 3) {
          const tag = TAGS[next(TAGS.length)];
          open.push(tag);
          markup += `<${tag}>`;
        } else if (choice === 1 && open.length) markup += `</${open.pop()}>`;
        else if (choice === 2 && !open.length) markup += "</p>\n<p>";
        else {
          const piece = PIECES[next(PIECES.length)];
          markup += piece;
          plain += new DOMParser().parseFromString(`<x>${piece}</x>`, "application/xml").documentElement.textContent;
        }
      }
      while (open.length) markup += `</${open.pop()}>`;
      const lang = LANGS[next(LANGS.length)];
      const source = `<html xmlns="${XHTML}"${lang ? ` lang="${lang}"` : ""}><body><p>${markup}</p></body></html>`;
      const start = next(Math.max(1, plain.length - 1));
      const slice = plain.slice(start, start + 1 + next(6)).trim();
      const variants = [slice, slice.toUpperCase(), slice.normalize("NFD"), slice.normalize("NFC").toLowerCase()];
      const query = variants[next(variants.length)].replace(/\s+/g, " ");
      if (!query) continue;
      const { whole, scoped } = await searchBoth(source, query);
      expect({ round, source, query, scoped }).toEqual({ round, source, query, scoped: whole });
    }
  }, 60000);
});
