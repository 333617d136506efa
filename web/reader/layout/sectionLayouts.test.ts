import { describe, expect, it } from "vitest";
import {
  MIXED_LAYOUT_TAG,
  chooseRenderer,
  fixedSections,
  layoutRuns,
  mixesLayouts,
  pairFromFirstPage,
  spreadNoneItems,
  type LayoutBook,
} from "./sectionLayouts";

const bookOf = (layout: string | undefined, properties: string[][]): LayoutBook & { sections: { pageSpread?: unknown; size?: unknown }[] } => ({
  sections: properties.map(() => ({ size: 5_000 })),
  rendition: layout ? { layout } : {},
  resources: {
    spine: properties.map((own, index) => ({ idref: `s${index}`, properties: own })),
    getItemByID: () => ({}),
  },
});

describe("fixedSections", () => {
  it.each([
    ["a fixed-layout book with a reflowable item", "pre-paginated", [[], ["rendition:layout-reflowable"], []], [true, false, true], true],
    ["a reflowable book with a fixed item", undefined, [[], ["rendition:layout-pre-paginated"], []], [false, true, false], true],
    ["a fixed-layout book", "pre-paginated", [[], ["page-spread-left"]], [true, true], false],
    ["a reflowable book", undefined, [[], []], [false, false], false],
    [
      "items that name both layouts: the first stated holds",
      "pre-paginated",
      [["rendition:layout-reflowable", "rendition:layout-pre-paginated"], ["rendition:layout-pre-paginated", "rendition:layout-reflowable"]],
      [false, true],
      true,
    ],
  ])("%s", (_name, layout, properties, fixed, mixed) => {
    const book = bookOf(layout, properties);
    expect(fixedSections(book)).toEqual(fixed);
    expect(mixesLayouts(book)).toBe(mixed);
  });

  it("takes the book's layout when the spine and the sections do not line up", () => {
    const book = bookOf("pre-paginated", [["rendition:layout-reflowable"]]);
    book.sections.push({});
    expect(fixedSections(book)).toEqual([true, true]);
  });
});

describe("spreadNoneItems", () => {
  it("takes the first spread an itemref states", () => {
    const book = bookOf("pre-paginated", [
      ["rendition:spread-none"],
      ["page-spread-left", "rendition:spread-none", "rendition:spread-both"],
      ["rendition:spread-landscape", "rendition:spread-none"],
      [],
    ]);
    expect(spreadNoneItems(book)).toEqual([true, true, false, false]);
  });
});

describe("layoutRuns", () => {
  it("groups consecutive sections of one layout", () => {
    expect(layoutRuns([true, true, false, false, false, true])).toEqual([
      { fixed: true, start: 0, end: 2 },
      { fixed: false, start: 2, end: 5 },
      { fixed: true, start: 5, end: 6 },
    ]);
    expect(layoutRuns([])).toEqual([]);
  });
});

describe("pairFromFirstPage", () => {
  it.each([
    ["left to right, no sides stated: the first page on the left", "ltr", [undefined, undefined], "left"],
    ["right to left, no sides stated: the first page on the right", "rtl", [undefined, undefined], "right"],
    ["a first page the book puts on the right stays there", "ltr", ["right", undefined], "right"],
    ["a second page on the left leaves the first alone on the right", "ltr", [undefined, "left"], "right"],
    ["a second page on the right has the first facing it", "rtl", [undefined, "right"], "left"],
  ])("%s", (_name, dir, sides, first) => {
    const sections = sides.map((pageSpread) => ({ pageSpread }));
    pairFromFirstPage(sections, dir);
    expect(sections[0].pageSpread).toBe(first);
  });
});

describe("chooseRenderer", () => {
  it("lays a book that mixes layouts out with the mixed renderer", () => {
    const view: { rendererTag?: string } = {};
    chooseRenderer(view, bookOf("pre-paginated", [[], ["rendition:layout-reflowable"]]));
    expect(view.rendererTag).toBe(MIXED_LAYOUT_TAG);
  });

  it("weighs every page of a fixed-layout book the same and pairs its spreads from the first page", () => {
    const view: { rendererTag?: string } = {};
    const book = bookOf("pre-paginated", [[], [], []]);
    chooseRenderer(view, book);
    expect(view.rendererTag).toBeUndefined();
    expect(book.sections.map((section) => section.size)).toEqual([1, 1, 1]);
    expect(book.sections[0].pageSpread).toBe("left");
  });

  it.each([
    ["a book of one page is centred", [[]], ["center"]],
    ["a book of one page centred, whatever side it names", [["page-spread-left"]], ["center"]],
  ])("%s", (_name, properties, sides) => {
    const book = bookOf("pre-paginated", properties);
    book.sections.forEach((section, index) => {
      const stated = properties[index].find((property) => property.startsWith("page-spread-"));
      if (stated) section.pageSpread = stated.replace("page-spread-", "");
    });
    chooseRenderer({}, book);
    expect(book.sections.map((section) => section.pageSpread)).toEqual(sides);
  });

  it("stands a fixed page whose itemref says spread-none alone, and no reflowable one", () => {
    const view: { rendererTag?: string } = {};
    const book = bookOf("pre-paginated", [[], ["rendition:spread-none"], ["rendition:layout-reflowable", "rendition:spread-none"], []]);
    chooseRenderer(view, book);
    expect(book.sections.map((section) => section.pageSpread)).toEqual([undefined, "center", undefined, undefined]);
  });

  it("leaves a reflowable book as it is", () => {
    const view: { rendererTag?: string } = {};
    const book = bookOf(undefined, [[], []]);
    chooseRenderer(view, book);
    expect(view).toEqual({});
    expect(book.sections).toEqual([{ size: 5_000 }, { size: 5_000 }]);
  });
});
