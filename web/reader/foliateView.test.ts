import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { BlobWriter, TextWriter } from "foliate-js/vendor/zip.js";
import { makeEpubBook, readZipEntries } from "./foliateView";
import { SAMPLE_BOOKS as FIXTURES } from "../../tests/fixtures/sample-books.mjs";


describe("makeEpubBook", () => {
  it.each([
    ["an empty file", new Uint8Array(0), "File not found"],
    ["a file that is not a zip", new TextEncoder().encode("not an epub at all"), "File type not supported"],
  ])("refuses %s with the view's own error", async (_name, bytes, message) => {
    await expect(makeEpubBook({ name: "livro.epub", bytes })).rejects.toThrow(message);
  });

  it("reads the zip from its bytes where they lie, in the middle of a larger buffer too", async () => {
    const book = readFileSync(join(FIXTURES, "childrens-literature.epub"));
    const buffer = new Uint8Array(book.length + 64);
    buffer.set(book, 32);
    const bytes = buffer.subarray(32, 32 + book.length);

    const entries = await readZipEntries(bytes);

    const byName = new Map(entries.map((entry) => [entry.filename, entry]));
    expect(await byName.get("mimetype")?.getData<string>(new TextWriter())).toBe("application/epub+zip");
    expect(await byName.get("META-INF/container.xml")?.getData<string>(new TextWriter())).toContain("rootfile");
    const image = entries.find((entry) => /\.(jpe?g|png)$/i.test(entry.filename));
    const blob = await image?.getData<Blob>(new BlobWriter("image/jpeg"));
    expect(blob?.size).toBe(image?.uncompressedSize);
    expect(Array.from(bytes.subarray(0, 4))).toEqual([0x50, 0x4b, 0x03, 0x04]);
  });
});
