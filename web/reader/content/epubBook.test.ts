import { readFileSync } from "node:fs";
import { join } from "node:path";
import { crc32, deflateRawSync } from "node:zlib";
import { describe, expect, it, vi } from "vitest";
import { BlobWriter, TextWriter } from "foliate-js/vendor/zip.js";
import type { FoliateBook } from "foliate-js/epub.js";
import { makeEpubBook } from "./epubBook";
import { readZipEntries } from "./zipReader";
import { SAMPLE_BOOKS as FIXTURES } from "../../../tests/fixtures/sample-books.mjs";
import {
  ENCODED_TEXT,
  LATIN1_TITLE,
  NAMED_TEXTS,
  ORDINARY_TEXT,
  UTF16_TITLE,
  controlCharactersBook,
  corruptEntriesBook,
  cutZipBook,
  latin1Book,
  missingSectionsBook,
  namesBook,
  utf16Book,
  wrongContainerBook,
} from "../../../tests/fixtures/make-hostile-damaged.mjs";
import "../../test-support/groupBy";
import { container, packageDocument, sectionDocument, zipEntries, zipStored } from "../../../tests/fixtures/make-scripted-book.mjs";

const open = async (bytes: Uint8Array | Promise<Uint8Array>) => makeEpubBook({ name: "livro.epub", bytes: new Uint8Array(await bytes) });

/** The text of each section as the search and the contents read it. */
const sectionTexts = (book: FoliateBook) =>
  Promise.all(book.sections.map(async (section) => (await section.createDocument?.())?.documentElement.textContent?.replace(/\s+/g, " ").trim()));

const PACKAGE = `<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata/><manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest>SPINE</package>`;
const withPackage = (opf: string, extra: [string, string][] = []) =>
  zipStored([["mimetype", "application/epub+zip"], ["META-INF/container.xml", container], ["OEBPS/content.opf", opf], ...extra]);

describe("makeEpubBook", () => {
  it.each([
    ["an empty file", new Uint8Array(0), "o arquivo está vazio"],
    ["a file that is not a zip", new TextEncoder().encode("not an epub at all"), "não é um EPUB"],
    ["a zip cut short", cutZipBook(), "o arquivo está incompleto ou danificado"],
    ["a container that names a missing package", wrongContainerBook(), "(OEBPS/pacote.opf) não está no arquivo"],
    ["a package of XML 1.1 with control characters", controlCharactersBook(), "OEBPS/content.opf do livro está danificado"],
    ["a zip without a container", zipStored([["mimetype", "application/epub+zip"]]), "falta o arquivo META-INF/container.xml"],
    ["a container that is not XML", zipStored([["mimetype", "application/epub+zip"], ["META-INF/container.xml", "<container"]]), "META-INF/container.xml do livro está danificado"],
    ["a package without a spine", withPackage(PACKAGE.replace("SPINE", "")), "não tem metadados, manifesto e índice de leitura"],
    ["a package with an empty spine", withPackage(PACKAGE.replace("SPINE", "<spine/>")), "não tem nenhuma seção para exibir"],
  ])("refuses %s with the reader's reason, in its own words", async (_name, bytes, reason) => {
    const refusal = await open(bytes).then(
      () => null,
      (error: unknown) => error as Error,
    );
    expect(refusal?.message).toMatch(/^Não foi possível abrir este EPUB: /);
    expect(refusal?.message).toContain(reason);
    // none of the libraries' own words
    expect(refusal?.message).not.toMatch(/central directory|Failed|parsing|XML parsing|not found|supported/i);
  });

  it.each([
    ["UTF-16 (container, package, contents and section in both byte orders)", utf16Book, UTF16_TITLE],
    ["ISO-8859-1", latin1Book, LATIN1_TITLE],
  ])("reads a book written in %s as it declares", async (_name, make, title) => {
    const book = await open(make());
    expect(book.metadata?.title).toBe(title);
    expect(await sectionTexts(book)).toEqual([expect.stringContaining(ENCODED_TEXT)]);
  });

  it("finds a section whose name differs by normalisation or letter case, and says it is missing when two files could be it", async () => {
    const texts = await sectionTexts(await open(namesBook()));
    expect(texts).toEqual([
      expect.stringContaining(NAMED_TEXTS[0]),
      expect.stringContaining(NAMED_TEXTS[1]),
      expect.stringContaining(NAMED_TEXTS[2]),
      expect.stringContaining("Esta seção do livro não pode ser exibida: seu arquivo não está no livro."),
      expect.stringContaining(ORDINARY_TEXT),
    ]);
  });

  it("shows a page that says why for a section whose file is missing or damaged, and reads the rest", async () => {
    expect(await sectionTexts(await open(missingSectionsBook()))).toEqual(
      Array(3).fill(expect.stringContaining("Esta seção do livro não pode ser exibida: seu arquivo não está no livro.")),
    );
    // a damaged section's text cannot be read (a search says so); its page says why
    const damaged = await open(corruptEntriesBook());
    for (const section of damaged.sections.slice(0, 2)) {
      await expect(section.createDocument?.()).rejects.toThrow("Não foi possível ler uma seção do livro: seu arquivo está danificado.");
    }
    expect(await damaged.sections[2].createDocument?.().then((doc) => doc.documentElement.textContent)).toContain(ORDINARY_TEXT);
  });

  it("reads the zip from its bytes where they lie, in the middle of a larger buffer too", async () => {
    const book = readFileSync(join(FIXTURES, "garden-stories.epub"));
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

  it("inflates entries itself, never through the engine's DecompressionStream, which keeps memory of every one", async () => {
    const text = "<p>mar</p>".repeat(500);
    const data = Buffer.from(text);
    const bytes = zipEntries([{ name: "OEBPS/a.xhtml", method: 8, compressed: deflateRawSync(data), crc: crc32(data), size: data.length }]);
    // zip.js holds the engine's class from when it loaded: what it makes is seen through its prototype
    const made = vi.spyOn(DecompressionStream.prototype, "readable", "get");
    const [entry] = await readZipEntries(new Uint8Array(bytes));
    expect(await entry.getData<string>(new TextWriter())).toBe(text);
    expect(made).not.toHaveBeenCalled();
  });

  it("parses the package and the contents once, and labels an image-only contents entry from that parse", async () => {
    const bytes = zipStored([
      ["mimetype", "application/epub+zip"],
      ["META-INF/container.xml", container],
      [
        "OEBPS/content.opf",
        packageDocument({
          lang: "pt-BR",
          title: "Livro",
          identifier: "urn:uuid:9a7e2c61-0b3d-4f5e-8c1a-000000000001",
          manifest: `<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>`,
          spine: `<itemref idref="a"/>`,
        }),
      ],
      ["OEBPS/nav.xhtml", sectionDocument({ title: "Sumário", body: `<nav epub:type="toc"><ol><li><a href="a.xhtml"><img src="p.png" alt="Prancha"/></a></li></ol></nav>` })],
      ["OEBPS/a.xhtml", sectionDocument({ title: "A", body: "<p>mar</p>" })],
    ]);
    const parse = vi.spyOn(DOMParser.prototype, "parseFromString");
    const book = await makeEpubBook({ name: "livro.epub", bytes: new Uint8Array(bytes) });
    const parsesOf = (marker: string) => parse.mock.calls.filter(([text]) => text.includes(marker)).length;
    expect((book.toc as { label: string }[])[0].label).toBe("Prancha");
    expect([parsesOf("<spine>"), parsesOf('epub:type="toc"')]).toEqual([1, 1]);
  });
});
