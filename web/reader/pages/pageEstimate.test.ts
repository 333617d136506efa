import { describe, expect, it } from "vitest";
import { DEFAULT_PREFERENCES } from "../../shared/preferences";
import type { ReaderPreferences } from "../../shared/preferences";
import {
  countSectionPages,
  estimateCharactersPerPage,
  estimatePagination,
  parseRelocateDetail,
  refineRelocateDetail,
  type PageCountCache,
} from "./pageEstimate";

const prefs = (changes: Partial<ReaderPreferences> = {}): ReaderPreferences => ({ ...DEFAULT_PREFERENCES, ...changes });
const renderer = (clientWidth = 1000, clientHeight = 700, more: object = {}) => ({ clientWidth, clientHeight, ...more });

describe("estimatePagination", () => {
  it("blends the measured rate into the rule of thumb (worked example)", () => {
    // text lengths; the non-linear fourth section weighs nothing
    const sizes = [2000, 30000, 45000, 0, 12000];
    const cache: PageCountCache = new Map();
    const result = estimatePagination(
      { index: 1, fraction: 3 / 12, size: 1 / 12 },
      sizes,
      cache,
      prefs({ fontFamily: "classic", fontScale: 120 }),
      renderer(),
    );
    expect(result).toEqual({ current: 5, total: 40 });
    expect([...cache]).toEqual([[1, 12]]);
  });

  it("reports nothing for a book of non-linear or empty sections, or a bad index", () => {
    const cache: PageCountCache = new Map();
    expect(estimatePagination({ index: 0, fraction: 0 }, [0, 0], cache, prefs(), renderer())).toBeNull();
    for (const index of [-1, 1.5, 2, "0"]) {
      expect(estimatePagination({ index, fraction: 0 }, [5000, 5000], cache, prefs(), renderer())).toBeNull();
    }
  });

  it("weighs a first measure of one page by 1/12 and caps the weight at 0.72", () => {
    const sizes = [6000, 60000];
    // Rule of thumb at the reference area: 1,500 characters per page.
    const oneMeasured = estimatePagination({ index: 0, fraction: 0, size: 1 }, sizes, new Map(), prefs(), renderer());
    const blended = (6000 / 1) * (1 / 12) + 1500 * (11 / 12);
    expect(oneMeasured).toEqual({ current: 1, total: 1 + Math.round(60000 / blended) });

    const nine = estimatePagination({ index: 0, fraction: 0, size: 1 / 9 }, sizes, new Map(), prefs(), renderer());
    const capped = (6000 / 9) * 0.72 + 1500 * 0.28;
    expect(nine).toEqual({ current: 1, total: 9 + Math.round(60000 / capped) });
  });

  it("keeps a small section's pages in the total without feeding the measured rate", () => {
    const result = estimatePagination({ index: 0, fraction: 0, size: 1 / 4 }, [2999, 15000], new Map(), prefs(), renderer());
    expect(result).toEqual({ current: 1, total: 4 + 10 });
  });

  it("counts a non-linear current section for the page but not for the total", () => {
    const result = estimatePagination({ index: 1, fraction: 0.99, size: 1 / 5 }, [3000, 0], new Map(), prefs(), renderer());
    expect(result).toEqual({ current: 2, total: 2 });
  });

  it("counts a scrolled section by its height and the page by floor(fraction × pages) + 1", () => {
    const scrolled = renderer(1000, 700, { size: 700, viewSize: 2450 });
    const result = estimatePagination(
      { index: 0, fraction: 0.5 },
      [30000],
      new Map(),
      prefs({ layout: "scrolled" }),
      scrolled,
    );
    expect(result).toEqual({ current: 3, total: 4 });
  });

  it("counts a one-page section as one page until it is measured, and keeps a fixed-layout total steady", () => {
    const fixed = Array.from({ length: 9 }, () => "page" as const);
    const cache: PageCountCache = new Map();
    const totals = [0, 1, 4, 8, 2].map((index) => estimatePagination({ index, fraction: 0, size: 1 }, fixed, cache, prefs(), renderer()));
    expect(totals).toEqual([1, 2, 5, 9, 3].map((current) => ({ current, total: 9 })));
    // a picture between two chapters of text
    const mixed = estimatePagination({ index: 0, fraction: 0, size: 1 / 6 }, [9000, "page", 9000], new Map(), prefs(), renderer());
    expect(mixed).toEqual({ current: 1, total: 6 + 1 + 6 });
  });

  it("keeps current within 1..total", () => {
    const result = estimatePagination({ index: 0, fraction: 1, size: 1 / 3 }, [100], new Map(), prefs(), renderer());
    expect(result).toEqual({ current: 3, total: 3 });
  });
});

describe("estimateCharactersPerPage", () => {
  it.each([
    ["the reference area", renderer(1000, 700), prefs(), 1500],
    ["a renderer of 3,000 × 2,000 (area factor 2.5)", renderer(3000, 2000), prefs(), 3750],
    ["a renderer of 500 × 400 (area factor 0.55)", renderer(500, 400), prefs(), 825],
    ["text size 160 at the smallest area, held at 500", renderer(500, 400), prefs({ fontScale: 160 }), 500],
    ["a text size of 60 at the largest area, held at 6,000", renderer(3000, 2000), prefs({ fontScale: 60, fontFamily: "clean" }), 6000],
    ["a renderer without sizes", {}, prefs(), 825],
  ])("%s", (_name, measured, preferences, expected) => {
    expect(estimateCharactersPerPage(preferences, measured)).toBeCloseTo(expected, 6);
  });

  it("divides by the text size to the power 1.65 and scales by the font", () => {
    expect(estimateCharactersPerPage(prefs({ fontFamily: "classic", fontScale: 120 }), renderer())).toBeCloseTo(1088.1, 1);
  });
});

describe("parseRelocateDetail", () => {
  it.each([
    ["a full detail", { index: 2, fraction: 0.5, size: 0.25 }, { index: 2, fraction: 0.5, size: 0.25 }],
    ["a size above 1, capped", { index: 0, fraction: 0, size: 3 }, { index: 0, fraction: 0, size: 1 }],
    ["a fraction out of range and no size", { index: 0, fraction: 7, size: 0 }, { index: 0, fraction: 1 }],
    ["a fraction that is not a number", { index: 0, fraction: "x" }, { index: 0, fraction: 0 }],
    ["a negative index", { index: -1 }, null],
    ["a fractional index", { index: 0.5 }, null],
    ["null", null, null],
  ])("%s", (_name, detail, expected) => {
    expect(parseRelocateDetail(detail)).toEqual(expected);
  });
});

describe("countSectionPages and refineRelocateDetail", () => {
  it("rounds 1/size, halves up, and falls back to one page", () => {
    expect(countSectionPages({ index: 0, fraction: 0, size: 1 / 2.5 }, {}, "paginated")).toBe(3);
    expect(countSectionPages({ index: 0, fraction: 0 }, { size: 700, viewSize: 1500 }, "paginated")).toBe(1);
    expect(countSectionPages({ index: 0, fraction: 0 }, { size: 700, viewSize: 1500 }, "scrolled")).toBe(3);
  });

  it.each([
    ["paginated", { pages: 12, page: 4 }, "paginated", { index: 3, fraction: 0.3, size: 0.1 }],
    ["paginated past the last page", { pages: 12, page: 40 }, "paginated", { index: 3, fraction: 0.9, size: 0.1 }],
    ["scrolled", { start: 500, viewSize: 2000 }, "scrolled", { index: 3, fraction: 0.25 }],
    ["a renderer without measures", {}, "paginated", { index: 3, fraction: 0.6, size: 0.5 }],
  ] as const)("%s", (_name, measured, layout, expected) => {
    const refined = refineRelocateDetail({ index: 3, fraction: 0.6, size: 0.5 }, measured, layout);
    expect(refined.index).toBe(expected.index);
    expect(refined.fraction).toBeCloseTo(expected.fraction, 10);
    if ("size" in expected) expect(refined.size).toBeCloseTo(expected.size, 10);
    else expect(refined.size).toBeUndefined();
  });
});
