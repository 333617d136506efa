import { describe, expect, it } from "vitest";
import { CUT_SPINE_TYPE, UNLISTED_TYPE } from "./bookContent";
import { MAX_METADATA_ENTRIES, MAX_METADATA_TEXT, preparePackage } from "./bookPackage";

const opf = (metadata: string) => `<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" xmlns:dc="http://purl.org/dc/elements/1.1/" version="3.0"><metadata>${metadata}</metadata><manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="a"/></spine></package>`;
const prepare = (text: string) => preparePackage(text, "OEBPS/content.opf").text;
const parse = (text: string) => new DOMParser().parseFromString(text, "application/xml");
const dc = (doc: Document, name: string) => Array.from(doc.getElementsByTagNameNS("http://purl.org/dc/elements/1.1/", name));

describe("preparePackage", () => {
  it("cuts every metadata field past its bound at a character's boundary, before the EPUB reader reads it", () => {
    // mixed directions and a surrogate pair where the cut falls
    const title = `${"\u05d0a".repeat((MAX_METADATA_TEXT - 2) / 2)}x𝄞${"\u202e".repeat(50_000)}`;
    const doc = parse(
      prepare(
        opf(`<dc:title>${title}</dc:title><dc:creator opf:file-as="${"f".repeat(5_000)}" xmlns:opf="http://www.idpf.org/2007/opf">Autor</dc:creator><dc:description><b>${"d".repeat(3_000)}</b>${"e".repeat(3_000)}</dc:description>`),
      ),
    );
    expect(dc(doc, "title")[0].textContent).toBe(title.slice(0, MAX_METADATA_TEXT - 1));
    expect(dc(doc, "creator")[0].attributes[0].value).toHaveLength(MAX_METADATA_TEXT);
    expect(dc(doc, "creator")[0].textContent).toBe("Autor");
    expect(dc(doc, "description")[0].textContent).toBe("d".repeat(MAX_METADATA_TEXT));
  });

  it("reads no more than its bound of metadata entries", () => {
    const doc = parse(prepare(opf("<dc:subject>s</dc:subject>".repeat(MAX_METADATA_ENTRIES + 5))));
    expect(dc(doc, "subject")).toHaveLength(MAX_METADATA_ENTRIES);
  });

  it("gives ordinary metadata back to the byte", () => {
    const text = opf(`<dc:title>Dom Casmurro</dc:title><dc:creator>Machado de Assis</dc:creator>`);
    expect(prepare(text)).toBe(text);
  });
});

describe("preparePackage's bounds on the manifest and the spine", () => {
  const OPF = "http://www.idpf.org/2007/opf";
  const book = (items: number, spine: string[]) =>
    `<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="${OPF}" version="3.0"><metadata/><manifest>${Array.from({ length: items }, (_, n) => `<item id="i${n}" href="s${n}.xhtml" media-type="application/xhtml+xml"/>`).join("")}</manifest><spine>${spine.map((id) => `<itemref idref="${id}"/>`).join("")}</spine></package>`;
  const typeOfEntries = (doc: Document) => {
    const types = new Map(Array.from(doc.getElementsByTagNameNS(OPF, "item"), (item) => [item.getAttribute("id"), item.getAttribute("media-type")]));
    return Array.from(doc.getElementsByTagNameNS(OPF, "itemref"), (ref) => types.get(ref.getAttribute("idref")));
  };

  const bounds = { manifestItems: 6, spineEntries: 4 };

  it("keeps the first entries of a spine past its bound, the last of them the page that says the rest is not shown", () => {
    const spine = Array.from({ length: 9 }, (_, n) => `i${n % 3}`);
    expect(typeOfEntries(parse(preparePackage(book(3, spine), "OEBPS/content.opf", { bounds }).text))).toEqual([
      "application/xhtml+xml",
      "application/xhtml+xml",
      "application/xhtml+xml",
      CUT_SPINE_TYPE,
    ]);
  });

  it("keeps the first items of a manifest past its bound, and points entries that name no kept item at a page that says so", () => {
    const doc = parse(preparePackage(book(9, ["i0", "i7", "nenhum", "i1"]), "OEBPS/content.opf", { bounds }).text);
    expect(doc.getElementsByTagNameNS(OPF, "item")).toHaveLength(bounds.manifestItems + 1);
    expect(typeOfEntries(doc)).toEqual(["application/xhtml+xml", UNLISTED_TYPE, UNLISTED_TYPE, "application/xhtml+xml"]);
  });

  it.each([
    ["does not parse", "<package", "OEBPS/content.opf do livro está danificado"],
    ["has no spine", book(1, []).replace(/<spine>.*<\/spine>/, ""), "não tem metadados, manifesto e índice de leitura"],
    ["has an empty spine", book(1, []), "não tem nenhuma seção para exibir"],
  ])("refuses a package that %s, in the reader's words", (_name, text, reason) => {
    expect(() => prepare(text)).toThrow(reason);
  });
});
