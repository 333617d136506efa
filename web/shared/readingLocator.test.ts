import { describe, expect, it } from "vitest";
import {
  isNavigableLocator,
  makeReadingLocator,
  readStoredLocator,
  readStrictLocator,
  serializeLocator,
} from "./readingLocator";

const CFI = "epubcfi(/6/4!/2)";

describe("serializeLocator", () => {
  it("writes the keys in the order version, type, value, progress and nothing else", () => {
    const shuffled = { progress: 0.25, value: CFI, type: "epub-cfi", version: 1, extra: true } as never;
    const expected = '{"version":1,"type":"epub-cfi","value":"epubcfi(/6/4!/2)","progress":0.25}';
    expect(serializeLocator(shuffled)).toBe(expected);
    expect(JSON.stringify(makeReadingLocator(CFI, 0.25))).toBe(expected);
  });
});

// One row a case: what each reading gives for the same input (null: refused).
const locatorCases: Array<[string, unknown, { stored: unknown; strict: unknown; navigable: boolean }]> = [
  ["a sound locator", { version: 1, type: "epub-cfi", value: CFI, progress: 0.5 }, {
    stored: makeReadingLocator(CFI, 0.5), strict: makeReadingLocator(CFI, 0.5), navigable: true,
  }],
  ["a progress above 1", { version: 1, type: "epub-cfi", value: CFI, progress: 1.5 }, {
    stored: makeReadingLocator(CFI, 1), strict: makeReadingLocator(CFI, 1.5), navigable: true,
  }],
  ["a value without the CFI prefix", { version: 1, type: "epub-cfi", value: "/6/4", progress: 0 }, {
    stored: makeReadingLocator("/6/4", 0), strict: null, navigable: false,
  }],
  ["progress as text", { version: 1, type: "epub-cfi", value: CFI, progress: "0.5" }, {
    stored: null, strict: null, navigable: true,
  }],
  ["version 2", { version: 2, type: "epub-cfi", value: CFI, progress: 0 }, { stored: null, strict: null, navigable: false }],
  ["another type", { version: 1, type: "href", value: CFI, progress: 0 }, { stored: null, strict: null, navigable: false }],
  ["null", null, { stored: null, strict: null, navigable: false }],
  ["an array", [], { stored: null, strict: null, navigable: false }],
];

describe("reading a locator", () => {
  it.each(locatorCases)("%s", (_name, value, expected) => {
    expect(readStoredLocator(JSON.stringify(value))).toEqual(expected.stored);
    expect(readStrictLocator(value)).toEqual(expected.strict);
    expect(isNavigableLocator(value)).toBe(expected.navigable);
  });

  it("gives nothing leniently for text that is not JSON or not text at all", () => {
    expect(readStoredLocator("not json")).toBeNull();
    expect(readStoredLocator(42)).toBeNull();
  });
});
