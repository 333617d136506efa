// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import { createSqlTestBridge, type SqlTestBridge } from "../test-support/sqlTestBridge";
import { InvalidEpubFileError, getFileName, validateEpubFile } from "./epubFile";
import { bytesToHex, computeFileHash } from "./fileHash";
import { getImageMediaType, readLibraryFile } from "./libraryFiles";

describe("validateEpubFile", () => {
  it.each([
    { name: "a.epub", size: 1, text: null },
    { name: "LIVRO.EPUB", size: 10, text: null },
    { name: "a.pdf", size: 10, text: "Selecione um arquivo com a extensão .epub." },
    { name: "epub", size: 10, text: "Selecione um arquivo com a extensão .epub." },
    { name: "a.epub.zip", size: 10, text: "Selecione um arquivo com a extensão .epub." },
    { name: "a.pdf", size: 0, text: "Selecione um arquivo com a extensão .epub." },
    { name: "a.epub", size: 0, text: "O arquivo selecionado está vazio." },
  ])("$name of $size bytes: $text", ({ name, size, text }) => {
    if (text === null) {
      expect(() => validateEpubFile(name, size)).not.toThrow();
      return;
    }
    let thrown: unknown;
    try {
      validateEpubFile(name, size);
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(InvalidEpubFileError);
    expect(thrown).toMatchObject({ name: "InvalidEpubFileError", message: text });
  });
});

describe("getFileName", () => {
  it.each([
    ["/home/ana/Livros/a.epub", "a.epub"],
    ["C:\\Users\\ana\\b.epub", "b.epub"],
    ["mixed/sep\\c.epub", "c.epub"],
    ["plain.epub", "plain.epub"],
  ])("%s gives %s", (path, name) => expect(getFileName(path)).toBe(name));
});

describe("file hash", () => {
  it("writes each byte as two lower-case digits", () => {
    expect(bytesToHex(Uint8Array.from([0, 9, 10, 255]))).toBe("00090aff");
  });

  it("hashes only the file's own bytes, even inside a larger buffer", async () => {
    const buffer = new TextEncoder().encode("xxabcxx");
    const bytes = buffer.subarray(2, 5);
    await expect(computeFileHash({ name: "a.epub", bytes })).resolves.toBe(
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    );
  });
});

describe("getImageMediaType", () => {
  it.each([
    ["library/covers/x.avif", "image/avif"],
    ["library/covers/x.gif", "image/gif"],
    ["library/covers/x.jpg", "image/jpeg"],
    ["library/covers/x.jpeg", "image/jpeg"],
    ["library/covers/x.png", "image/png"],
    ["library/covers/x.webp", "image/webp"],
    ["library/covers/x.svg", "application/octet-stream"],
    ["library/covers/x", "application/octet-stream"],
  ])("%s is %s", (path, type) => expect(getImageMediaType(path)).toBe(type));
});

describe("readLibraryFile", () => {
  let bridge: SqlTestBridge;
  afterEach(() => bridge.close());

  const answering = () => {
    bridge = createSqlTestBridge();
    bridge.handle("read_library_file", () => [1, 2, 255]);
    bridge.install();
  };

  it.each([
    ["library/a.epub", "a.epub"],
    ["library\\a.epub", "a.epub"],
    ["library/covers/a.png", "a.png"],
    ["library\\covers\\a.png", "a.png"],
  ])("reads %s by its bare name", async (storedPath, fileName) => {
    answering();
    const bytes = await readLibraryFile(storedPath);
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(bytes)).toEqual([1, 2, 255]);
    expect(bridge.calls).toEqual([{ name: "read_library_file", args: { fileName } }]);
  });

  it.each(["library/books/a.epub", "LIBRARY/a.epub", "library/Covers/a.png", "a.epub", "library/", "library/covers/", "/library/a.epub", ""])(
    "refuses %j without asking the host",
    async (storedPath) => {
      answering();
      await expect(readLibraryFile(storedPath)).rejects.toThrow("O arquivo não pertence à biblioteca local.");
      expect(bridge.calls).toEqual([]);
    },
  );
});
