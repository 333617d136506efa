import { describe, expect, it } from "vitest";
import { MAX_METADATA_ENTRIES, MAX_METADATA_TEXT, preparePackage } from "./bookPackage";

const opf = (metadata: string) => `<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" xmlns:dc="http://purl.org/dc/elements/1.1/" version="3.0"><metadata>${metadata}</metadata><manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="a"/></spine></package>`;
const parse = (text: string) => new DOMParser().parseFromString(text, "application/xml");
const dc = (doc: Document, name: string) => Array.from(doc.getElementsByTagNameNS("http://purl.org/dc/elements/1.1/", name));

describe("preparePackage", () => {
  it("cuts every metadata field past its bound at a character's boundary, before the EPUB reader reads it", () => {
    // mixed directions and a surrogate pair where the cut falls
    const title = `${"\u05d0a".repeat((MAX_METADATA_TEXT - 2) / 2)}x𝄞${"\u202e".repeat(50_000)}`;
    const doc = parse(
      preparePackage(
        opf(`<dc:title>${title}</dc:title><dc:creator opf:file-as="${"f".repeat(5_000)}" xmlns:opf="http://www.idpf.org/2007/opf">Autor</dc:creator><dc:description><b>${"d".repeat(3_000)}</b>${"e".repeat(3_000)}</dc:description>`),
      ),
    );
    expect(dc(doc, "title")[0].textContent).toBe(title.slice(0, MAX_METADATA_TEXT - 1));
    expect(dc(doc, "creator")[0].attributes[0].value).toHaveLength(MAX_METADATA_TEXT);
    expect(dc(doc, "creator")[0].textContent).toBe("Autor");
    expect(dc(doc, "description")[0].textContent).toBe("d".repeat(MAX_METADATA_TEXT));
  });

  it("reads no more than its bound of metadata entries", () => {
    const doc = parse(preparePackage(opf("<dc:subject>s</dc:subject>".repeat(MAX_METADATA_ENTRIES + 5))));
    expect(dc(doc, "subject")).toHaveLength(MAX_METADATA_ENTRIES);
  });

  it("gives ordinary metadata back to the byte", () => {
    const text = opf(`<dc:title>Dom Casmurro</dc:title><dc:creator>Machado de Assis</dc:creator>`);
    expect(preparePackage(text)).toBe(text);
  });
});
