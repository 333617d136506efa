import { describe, expect, it } from "vitest";
import { UNSHOWABLE_TYPE } from "./bookContent";
import { MAX_FALLBACK_CHAIN, followStandIns, packagePathOf } from "./bookSpine";
import { preparePackage } from "./bookPackage";

const resolveSpineFallbacks = (text: string) => preparePackage(text, "OEBPS/content.opf").text;

const opf = (items: string, spine: string) => `<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata/><manifest>${items}</manifest><spine>${spine}</spine></package>`;
const item = (id: string, type: string, extra = "") => `<item id="${id}" href="${id}.x" media-type="${type}"${extra}/>`;

/** For each itemref, the idref it shows and the media type of that item. */
function shown(text: string): [string, string][] {
  const doc = new DOMParser().parseFromString(text, "application/xml");
  const types = new Map(Array.from(doc.getElementsByTagName("item"), (e) => [e.getAttribute("id"), e.getAttribute("media-type")]));
  return Array.from(doc.getElementsByTagName("itemref"), (ref) => [ref.getAttribute("idref") ?? "", types.get(ref.getAttribute("idref")) ?? ""]);
}

describe("resolveSpineFallbacks", () => {
  it.each([
    ["an ordinary item", item("a", "application/xhtml+xml"), [["a", "application/xhtml+xml"]]],
    ["an image", item("a", "image/jpeg"), [["a", "image/jpeg"]]],
    ["JSON with an XHTML fallback", item("a", "application/json", ' fallback="b"') + item("b", "application/xhtml+xml"), [["b", "application/xhtml+xml"]]],
    [
      "a chain through an image type the engine lacks",
      item("a", "application/xml", ' fallback="b"') + item("b", "image/x-unknown", ' fallback="c"') + item("c", "image/svg+xml"),
      [["c", "image/svg+xml"]],
    ],
    ["a scripted item with a fallback", item("a", "application/xhtml+xml", ' properties="scripted" fallback="b"') + item("b", "application/xhtml+xml"), [["b", "application/xhtml+xml"]]],
    ["a scripted item whose fallback cannot be shown", item("a", "application/xhtml+xml", ' properties="scripted" fallback="b"') + item("b", "application/json"), [["a", "application/xhtml+xml"]]],
    ["a loose type with no fallback", item("a", "text/html foo"), [["a", UNSHOWABLE_TYPE]]],
    ["a fallback cycle", item("a", "application/json", ' fallback="b"') + item("b", "text/plain", ' fallback="a"'), [["a", UNSHOWABLE_TYPE]]],
  ])("%s", (_name, items, expected) => {
    expect(shown(resolveSpineFallbacks(opf(items, '<itemref idref="a"/>')))).toEqual(expected);
  });

  it.each([
    ["a picture whose file the book lacks gives way to its fallback", item("a", "image/png", ' fallback="b"') + item("b", "application/xhtml+xml"), ["b"], [["b", "application/xhtml+xml"]]],
    ["a picture whose file is empty too", item("a", "image/png", ' fallback="b"') + item("b", "application/xhtml+xml"), ["a:0", "b"], [["b", "application/xhtml+xml"]]],
    [
      "a fallback whose file the book lacks is passed over as well",
      item("a", "application/json", ' fallback="b"') + item("b", "application/xhtml+xml", ' fallback="c"') + item("c", "text/html"),
      ["a", "c"],
      [["c", "text/html"]],
    ],
    ["one lacking its file with nothing left to show stands, and says so", item("a", "image/png", ' fallback="b"') + item("b", "image/jpeg"), [], [["a", "image/png"]]],
  ])("%s", (_name, items, held, expected) => {
    // the files the book holds, each of ten bytes unless it says otherwise
    const sizes = new Map(held.map((file) => [`OEBPS/${file.split(":")[0]}.x`, Number(file.split(":")[1] ?? 10)]));
    const holds = (name: string) => (sizes.get(name) ?? 0) > 0;
    expect(shown(preparePackage(opf(items, '<itemref idref="a"/>'), "OEBPS/content.opf", { holds }).text)).toEqual(expected);
  });

  it("walks a long chain once per item and no further than its bound", () => {
    const chain = (length: number, last: string) =>
      Array.from({ length }, (_, n) => item(`c${n}`, n === length - 1 ? last : "application/json", n < length - 1 ? ` fallback="c${n + 1}"` : "")).join("");
    const spine = '<itemref idref="c0"/>'.repeat(100);
    // the showable item at the end lies past the bound; within it, it is found
    const long = shown(resolveSpineFallbacks(opf(chain(1_000, "application/xhtml+xml"), spine)));
    expect(long).toHaveLength(100);
    expect(new Set(long.map(([id, type]) => `${id} ${type}`))).toEqual(new Set([`c0 ${UNSHOWABLE_TYPE}`]));
    const short = shown(resolveSpineFallbacks(opf(chain(MAX_FALLBACK_CHAIN, "application/xhtml+xml"), spine)));
    expect(short[0]).toEqual([`c${MAX_FALLBACK_CHAIN - 1}`, "application/xhtml+xml"]);
  });

  it("gives an ordinary package back unchanged, to the byte", () => {
    const text = opf(item("a", "application/xhtml+xml") + item("b", "text/html"), '<itemref idref="a"/><itemref idref="b" linear="no"/>');
    expect(resolveSpineFallbacks(text)).toBe(text);
  });

  it("sends a target naming an item that gave way to the spine entry shown in its place", () => {
    const text = opf(
      item("c", "application/xhtml+xml") + item("a", "application/json", ' fallback="b"') + item("b", "application/xhtml+xml") + item("d", "image/png"),
      '<itemref idref="c"/><itemref idref="a"/><itemref idref="a"/>',
    );
    const { text: prepared, standIns } = preparePackage(text, "OEBPS/content.opf");
    expect(standIns).toEqual(new Map([["a", 1]]));
    // the EPUB reader's own lookups, over the package as prepared
    const ids = shown(prepared).map(([id]) => id);
    const book = {
      sections: ids.map((id) => ({ id: `OEBPS/${id}.x` })),
      resources: { getItemByHref: (href: string) => ({ id: /OEBPS\/(\w)\.x/.exec(href)?.[1] }) },
      resolveHref(href: string) {
        const id = this.resources.getItemByHref(href.split("#")[0]).id;
        return { index: ids.indexOf(id ?? ""), anchor: href.split("#")[1] };
      },
      splitTOCHref: (href: string) => href.split("#"),
    };
    followStandIns(book, standIns);
    expect(book.resolveHref("OEBPS/a.x#part")).toEqual({ index: 1, anchor: "part" });
    expect(book.resolveHref("OEBPS/c.x")).toEqual({ index: 0, anchor: undefined });
    // an item in no spine entry stays nowhere
    expect(book.resolveHref("OEBPS/d.x").index).toBe(-1);
    expect(book.splitTOCHref("OEBPS/a.x#part")).toEqual(["OEBPS/b.x", "part"]);
    expect(book.splitTOCHref("OEBPS/c.x")).toEqual(["OEBPS/c.x"]);
  });

  it("finds the package the container names", () => {
    const container = `<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>
      <rootfile full-path="a.xml" media-type="application/xml"/><rootfile full-path="OPS/book.opf" media-type="application/oebps-package+xml"/></rootfiles></container>`;
    expect(packagePathOf(container)).toBe("OPS/book.opf");
  });
});
