import { describe, expect, it } from "vitest";
import { MAX_CFI_LENGTH } from "../shared/types";
import {
  locatorFromRelocate,
  requireAnnotationCfi,
  requireNavigableLocator,
  requireNavigableProgress,
} from "./readerPositions";

const cfiOfLength = (length: number) => `epubcfi(${"/4".repeat(length)})`.slice(0, length - 1) + ")";

describe("locatorFromRelocate", () => {
  it.each([
    ["a fraction inside 0..1", { cfi: "epubcfi(/6/2)", fraction: 0.4 }, 0.4],
    ["a fraction above 1", { cfi: "epubcfi(/6/2)", fraction: 1.3 }, 1],
    ["a negative fraction", { cfi: "epubcfi(/6/2)", fraction: -2 }, 0],
    ["no fraction", { cfi: "epubcfi(/6/2)" }, 0],
    ["a fraction that is not finite", { cfi: "epubcfi(/6/2)", fraction: Number.NaN }, 0],
  ])("%s", (_name, detail, progress) => {
    expect(locatorFromRelocate(detail)).toEqual({ version: 1, type: "epub-cfi", value: "epubcfi(/6/2)", progress });
  });

  it.each([
    ["no cfi", { fraction: 0.5 }],
    ["a cfi without the prefix", { cfi: "/6/2" }],
    ["a non-object", null],
  ])("gives nothing for %s", (_name, detail) => {
    expect(locatorFromRelocate(detail)).toBeNull();
  });
});

describe("requireNavigableProgress", () => {
  it.each([0, 0.5, 1])("accepts %s", (fraction) => {
    expect(requireNavigableProgress(fraction)).toBe(fraction);
  });

  it.each([
    ["1.2", 1.2],
    ["-0.1", -0.1],
    ["a text", "0.5"],
    ["NaN", Number.NaN],
    ["Infinity", Number.POSITIVE_INFINITY],
    ["undefined", undefined],
  ])("rejects %s", (_name, fraction) => {
    expect(() => requireNavigableProgress(fraction)).toThrow("A porcentagem informada não é válida.");
  });
});

describe("requireAnnotationCfi", () => {
  it("accepts a CFI of the longest length", () => {
    const cfi = cfiOfLength(MAX_CFI_LENGTH);
    expect(cfi.length).toBe(16_384);
    expect(requireAnnotationCfi(cfi)).toBe(cfi);
  });

  it.each([
    ["16,385 characters", cfiOfLength(MAX_CFI_LENGTH + 1)],
    ["no prefix", "/6/4!/2"],
    ["not a text", 5],
  ])("rejects %s", (_name, cfi) => {
    expect(() => requireAnnotationCfi(cfi)).toThrow("A posição desta marcação não é válida.");
  });
});

describe("requireNavigableLocator", () => {
  it("accepts a CFI of any length and ignores progress", () => {
    const locator = { version: 1, type: "epub-cfi", value: cfiOfLength(MAX_CFI_LENGTH + 10), progress: "x" };
    expect(requireNavigableLocator(locator)).toBe(locator);
  });

  it.each([
    ["version 2", { version: 2, type: "epub-cfi", value: "epubcfi(/6/2)", progress: 0 }],
    ["another type", { version: 1, type: "page", value: "epubcfi(/6/2)", progress: 0 }],
    ["a value without the prefix", { version: 1, type: "epub-cfi", value: "/6/2", progress: 0 }],
    ["null", null],
  ])("rejects %s", (_name, locator) => {
    expect(() => requireNavigableLocator(locator)).toThrow("A posição salva não é válida.");
  });
});
