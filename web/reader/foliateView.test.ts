import { describe, expect, it } from "vitest";
import { makeEpubBook } from "./foliateView";

const epubFile = (bytes: Uint8Array, name = "livro.epub") => new File([bytes.slice()], name, { type: "application/epub+zip" });

describe("makeEpubBook", () => {
  it.each([
    ["an empty file", new Uint8Array(0), "File not found"],
    ["a file that is not a zip", new TextEncoder().encode("not an epub at all"), "File type not supported"],
  ])("refuses %s with the view's own error", async (_name, bytes, message) => {
    await expect(makeEpubBook(epubFile(bytes))).rejects.toThrow(message);
  });
});
