import { describe, expect, it } from "vitest";
import type { TocItem } from "../reader";
import { sampleAnnotation, sampleBookmark } from "../test-support/records";
import {
  bookmarkLabel,
  DRAWN_ANNOTATION_FIELDS,
  findTocLabel,
  sortAnnotations,
  sortBookmarks,
  toReaderAnnotation,
} from "./readerRecords";

const item = (id: string, label: string, children: TocItem[] = []): TocItem => ({ id, label, navigable: true, children });

describe("sortAnnotations", () => {
  it("orders by section, then by creation time, without touching its input", () => {
    const late = sampleAnnotation("b", { sectionIndex: 0, createdAt: "2026-03-01T00:00:00.000Z" });
    const early = sampleAnnotation("b", { sectionIndex: 0, createdAt: "2026-01-01T00:00:00.000Z" });
    const next = sampleAnnotation("b", { sectionIndex: 1, createdAt: "2025-01-01T00:00:00.000Z" });
    const input = [next, late, early];
    expect(sortAnnotations(input)).toEqual([early, late, next]);
    expect(input).toEqual([next, late, early]);
  });
});

describe("sortBookmarks", () => {
  it("orders by progress, then by creation time", () => {
    const b = sampleBookmark("b", { progress: 0.5, createdAt: "2026-02-01T00:00:00.000Z" });
    const a = sampleBookmark("b", { progress: 0.5, createdAt: "2026-01-01T00:00:00.000Z" });
    const c = sampleBookmark("b", { progress: 0.1, createdAt: "2027-01-01T00:00:00.000Z" });
    expect(sortBookmarks([b, a, c])).toEqual([c, a, b]);
  });
});

describe("findTocLabel", () => {
  const toc = [
    item("1", "Parte I", [item("1.1", "Capítulo 1", [item("dup", "Seção funda")]), item("1.2", "Capítulo 2")]),
    item("dup", "Irmão seguinte"),
    item("2", "Parte II"),
  ];
  it.each([
    { id: null, label: null },
    { id: "2", label: "Parte II" },
    { id: "1.2", label: "Capítulo 2" },
    { id: "dup", label: "Seção funda" },
    { id: "none", label: null },
  ])("$id gives $label", ({ id, label }) => {
    expect(findTocLabel(toc, id)).toBe(label);
  });
});

describe("bookmarkLabel", () => {
  it.each([
    { toc: "Capítulo 3", progress: 0.126, label: "Capítulo 3" },
    { toc: null, progress: 0.126, label: "Posição 13%" },
    { toc: "", progress: 0.125, label: "Posição 13%" },
    { toc: null, progress: 0.124, label: "Posição 12%" },
    { toc: null, progress: 1, label: "Posição 100%" },
  ])("$toc at $progress is $label", ({ toc, progress, label }) => {
    expect(bookmarkLabel(toc, progress)).toBe(label);
  });
});

it("toReaderAnnotation keeps what the reader draws, and nothing else of the record", () => {
  const annotation = sampleAnnotation("b", { id: "x", color: "pink", note: "nota" });
  const drawn = toReaderAnnotation(annotation);
  expect(Object.keys(drawn)).toEqual([...DRAWN_ANNOTATION_FIELDS]);
  for (const field of DRAWN_ANNOTATION_FIELDS) expect(drawn[field]).toBe(annotation[field]);
});
