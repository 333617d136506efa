import { describe, expect, it, vi } from "vitest";
import {
  buildBookMetadata,
  coverFromBlob,
  extractCover,
  formatAuthors,
  MAX_COVER_BYTES,
  pickMetadataText,
} from "./bookMetadata";

describe("pickMetadataText", () => {
  it.each([
    ["a text, trimmed", "  The Lantern Ship ", "The Lantern Ship"],
    ["a blank text", "   ", undefined],
    ["a map whose first value is blank", { en: " ", fr: "  Le vent du large " }, "Le vent du large"],
    ["a map without texts", { en: 3 }, undefined],
    ["a number", 42, undefined],
    ["null", null, undefined],
  ])("%s", (_name, value, expected) => {
    expect(pickMetadataText(value)).toBe(expected);
  });
});

describe("formatAuthors", () => {
  it.each([
    ["three authors, one blank", ["Ana", " ", "Bruno "], "Ana, Bruno"],
    ["one author object", { name: "Jonah Corran" }, "Jonah Corran"],
    ["author objects with language maps", [{ name: { en: "Rhona Gale" } }, { role: "x" }], "Rhona Gale"],
    ["a single text", " Gale ", "Gale"],
    ["nobody", undefined, undefined],
    ["an empty list", [], undefined],
  ])("%s", (_name, value, expected) => {
    expect(formatAuthors(value)).toBe(expected);
  });
});

describe("buildBookMetadata", () => {
  it("falls back to the file name, extension included, and leaves out what is absent", () => {
    const metadata = buildBookMetadata({ title: " " }, "livro.epub", undefined);
    expect(metadata).toEqual({ title: "livro.epub" });
    expect(Object.keys(metadata)).toEqual(["title"]);
  });

  it("keeps title, joined authors and cover", () => {
    const cover = { bytes: new Uint8Array([1]), mediaType: "image/png" as const };
    expect(buildBookMetadata({ title: "T", author: ["A", "B"] }, "x.epub", cover)).toEqual({
      title: "T",
      author: "A, B",
      cover,
    });
  });
});

describe("coverFromBlob", () => {
  const blob = (size: number, type: string) => new Blob([new Uint8Array(size)], { type });
  it.each([
    ["exactly the limit", blob(MAX_COVER_BYTES, "image/jpeg"), "image/jpeg"],
    ["one byte over the limit", blob(MAX_COVER_BYTES + 1, "image/jpeg"), undefined],
    ["an empty image", blob(0, "image/png"), undefined],
    ["an SVG", blob(10, "image/svg+xml"), undefined],
    ["a type in upper case", blob(10, "IMAGE/PNG"), "image/png"],
    ["a type with parameters", blob(10, "image/webp; q=1"), "image/webp"],
    ["avif", blob(10, "image/avif"), "image/avif"],
    ["gif", blob(10, "image/gif"), "image/gif"],
    ["no image", null, undefined],
  ])("%s", async (_name, image, mediaType) => {
    const cover = await coverFromBlob(image);
    expect(cover?.mediaType).toBe(mediaType);
    if (cover && image) expect(cover.bytes.byteLength).toBe(image.size);
  });

  it("reads the image's bytes", async () => {
    const cover = await coverFromBlob(new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" }));
    expect(Array.from(cover!.bytes)).toEqual([137, 80, 78, 71]);
  });
});

describe("extractCover", () => {
  it("gives no cover and warns when the book fails to give it", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const view = { book: { getCover: () => Promise.reject(new Error("broken")) } };
    await expect(extractCover(view)).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith("Não foi possível extrair a capa deste EPUB.", expect.any(Error));
  });

  it("gives no cover for a book without getCover", async () => {
    await expect(extractCover({ book: {} })).resolves.toBeUndefined();
  });
});

