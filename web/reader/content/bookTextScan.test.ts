import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { SAMPLE_BOOKS } from "../../../tests/fixtures/sample-books.mjs";
import {
  BookContentRefusal,
  MAX_ENTITY_EXPANSION,
  MAX_MARKUP_BYTES,
  MAX_NESTING_DEPTH,
  checkBookText,
  nestingDepth,
  type ParseMode,
} from "./bookTextScan";

const XHTML = (body: string, prolog = "") =>
  `<?xml version="1.0" encoding="UTF-8"?>${prolog}<html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title></head><body>${body}</body></html>`;
const HTML = (body: string) => `<!DOCTYPE html><html><head><title>t</title></head><body>${body}</body></html>`;
const nested = (name: string, depth: number) => `<${name}>`.repeat(depth) + "x" + `</${name}>`.repeat(depth);
const laughs = (levels: number, width: number, reference = (name: string) => `&${name};`) => {
  const declarations = ['<!ENTITY e0 "ha">'];
  for (let n = 1; n <= levels; n += 1) declarations.push(`<!ENTITY e${n} "${reference(`e${n - 1}`).repeat(width)}">`);
  return XHTML(`<p>&e${levels};</p>`, `<!DOCTYPE html [${declarations.join("\n")}]>`);
};

/** What the scan says of a text: "ok" or the reason it refuses it. */
function verdict(text: string, mode: ParseMode): string {
  try {
    checkBookText(text, mode);
    return "ok";
  } catch (error) {
    if (error instanceof BookContentRefusal) return error.reason;
    throw error;
  }
}

describe("checkBookText", () => {
  it.each<[string, string, ParseMode, string]>([
    ["a plain section", XHTML("<p>texto</p>"), "xml-or-html", "ok"],
    ["a DOCTYPE without a subset", XHTML("<p/>", '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "xhtml11.dtd">'), "xml-or-html", "ok"],
    [
      "a few small entities, used often",
      XHTML("<p>&nbsp;&mdash;</p>".repeat(2000), '<!DOCTYPE html [<!ENTITY nbsp "&#160;"> <!-- ] > --> <!ENTITY mdash "&#8212;">]>'),
      "xml-or-html",
      "ok",
    ],
    ["entities nested ten deep, ten wide", laughs(10, 10), "xml-or-html", "entities"],
    ["the same in a package document", laughs(10, 10), "xml", "entities"],
    ["entities nested five deep, ten wide (100,000 characters)", laughs(5, 10), "xml", "ok"],
    ["entities chained through character references", laughs(10, 10, (name) => `&#38;${name};`), "xml-or-html", "entities"],
    ["the same with hexadecimal references", laughs(10, 10, (name) => `&#x26;${name};`), "xml", "entities"],
    ["a doubly escaped ampersand, which stays text", laughs(10, 10, (name) => `&#38;#38;${name};`), "xml", "ok"],
    ["a character reference past Unicode", XHTML("<p>&a;</p>", '<!DOCTYPE html [<!ENTITY a "&#x110000;">]>'), "xml", "entities"],
    [
      "one long entity used past the budget",
      XHTML("<p>&big;</p>".repeat(2), `<!DOCTYPE html [<!ENTITY big "${"x".repeat(MAX_ENTITY_EXPANSION / 2 + 1)}">]>`),
      "xml",
      "entities",
    ],
    ["an entity that names itself", XHTML("<p>&a;</p>", '<!DOCTYPE html [<!ENTITY a "&b;"><!ENTITY b "&a;">]>'), "xml", "entities"],
    ["a parameter entity", XHTML("<p/>", '<!DOCTYPE html [<!ENTITY % p "<!ENTITY a \'x\'>"> %p;]>'), "xml", "entities"],
    ["an external entity", XHTML("<p>&f;</p>", '<!DOCTYPE html [<!ENTITY f SYSTEM "file:///etc/passwd">]>'), "xml", "entities"],
    ["an attribute default that expands an entity", XHTML("<p/>", '<!DOCTYPE html [<!ENTITY a "x"><!ATTLIST p title CDATA "&a;">]>'), "xml", "entities"],
    ["a subset that never ends", '<?xml version="1.0"?><!DOCTYPE html [<!ENTITY a "x">', "xml", "entities"],
    ["a lower-case doctype after a comment", XHTML("<p/>", '<!-- c --><!doctype html [<!ENTITY a "x">]>'), "html", "ok"],
    ["elements nested to the bound", XHTML(nested("div", MAX_NESTING_DEPTH - 2)), "xml-or-html", "ok"],
    ["elements nested past the bound", XHTML(nested("div", MAX_NESTING_DEPTH)), "xml-or-html", "depth"],
    ["200,000 nested elements as HTML", HTML(nested("div", 200_000)), "html", "depth"],
    ["200,000 nested elements in a package", nested("a", 200_000), "xml", "depth"],
    ["thousands of empty XML elements", XHTML('<div class="break"/><a id="p1"/>'.repeat(2000)), "xml-or-html", "ok"],
    ["the same in a document that is no XML, which HTML would nest", XHTML('<div class="break"/>'.repeat(2000) + "<br>"), "xml-or-html", "depth"],
    ["HTML paragraphs and items without end tags", HTML("<p>um".repeat(3000) + "<ul>" + "<li>dois".repeat(3000) + "</ul>"), "html", "ok"],
    ["HTML tables without end tags", HTML("<table>" + "<tr><td>a<td>b".repeat(3000) + "</table>"), "html", "ok"],
    ["HTML definitions and options without end tags", HTML("<dl>" + "<dt>a<dd>b".repeat(2000) + "</dl><select>" + "<option>o".repeat(2000) + "</select>"), "html", "ok"],
    ["void elements and unclosed links", HTML("<br><img src=x><a href=#>a".repeat(3000)), "html", "ok"],
    ["markup inside a script or style", HTML(`<script>${"<div>".repeat(3000)}</script><style>${"<div>".repeat(3000)}</style>`), "html", "ok"],
    ["empty SVG elements in HTML", HTML(`<svg>${'<rect width="1"/>'.repeat(3000)}</svg>`), "html", "ok"],
    ["HTML divs left open", HTML("<div>a".repeat(MAX_NESTING_DEPTH + 1)), "html", "depth"],
    ["HTML blocks that close paragraphs, nesting all the same", HTML("<p><div>".repeat(MAX_NESTING_DEPTH)), "html", "depth"],
    ["a stylesheet", "a > b { content: '<div>' } ".repeat(2000), "none", "ok"],
    ["a section past the size bound", "x".repeat(MAX_MARKUP_BYTES + 1), "none", "size"],
  ])("%s", (_name, text, mode, expected) => {
    expect(verdict(text, mode)).toBe(expected);
  });

  it("says why in the reader's words, for the opening and for the section", () => {
    const refusal = new BookContentRefusal("entities");
    expect(refusal.message).toBe("Não foi possível abrir este EPUB: um documento essencial do livro não pode ser lido, pois ele declara entidades que o leitor não expande.");
    expect(refusal.sectionMessage).toBe("Esta seção do livro não pode ser exibida: ele declara entidades que o leitor não expande.");
  });

  it("counts nesting as the parsers build it", () => {
    expect(nestingDepth(XHTML("<div><p><span/></p></div>"), false)).toBe(4);
    // HTML reads "<span/>" as a start tag
    expect(nestingDepth(XHTML("<div><p><span/></p></div>"), true)).toBe(5);
    expect(nestingDepth(HTML("<p>a<p>b<div><p>c</div>"), true)).toBe(4);
  });

  it("passes every document of the sample books", async () => {
    const { configure, ZipReader, BlobReader } = await import("foliate-js/vendor/zip.js");
    const { readEntryText } = await import("./bookEntries");
    configure({ useWebWorkers: false });
    const folder = SAMPLE_BOOKS;
    const books = readdirSync(folder).filter((name) => name.endsWith(".epub"));
    expect(books.length).toBeGreaterThan(0);
    const refused: string[] = [];
    for (const name of books) {
      const entries = await new ZipReader(new BlobReader(new Blob([readFileSync(path.join(folder, name))]))).getEntries();
      for (const entry of entries) {
        const mode: ParseMode | null = /\.(x?html?|svg)$/.test(entry.filename)
          ? "xml-or-html"
          : /\.(opf|ncx|xml)$/.test(entry.filename)
            ? "xml"
            : entry.filename.endsWith(".css")
              ? "none"
              : null;
        if (!mode) continue;
        const text = await readEntryText(entry, MAX_MARKUP_BYTES);
        const result = verdict(text, mode);
        if (result !== "ok") refused.push(`${name}/${entry.filename}: ${result}`);
      }
    }
    expect(refused).toEqual([]);
  });
});
