import { describe, expect, it } from "vitest";
import {
  INERT_SCRIPT_TYPE,
  SECTION_POLICY,
  UNSHOWABLE_MESSAGE,
  UNSHOWABLE_TYPE,
  cleanMarkup,
  inertType,
  mediaTypeEssence,
  sanitizeSectionData,
  xmlParseFailed,
} from "./bookContent";
import { BookContentRefusal } from "./bookTextScan";

const XHTML = (head: string, body = "<p>texto</p>") =>
  `<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head>${head}<title>t</title></head><body>${body}</body></html>`;
const MAIN_SCRIPT = "lumenpage://localhost/assets/index-Bj6nVzTt.js";

const parse = (markup: string, type: string) =>
  new DOMParser().parseFromString(markup, type === "text/html" ? "text/html" : "application/xhtml+xml");
/** Script elements that could still run: any but the emptied ones. */
const liveScripts = (doc: Document) =>
  Array.from(doc.getElementsByTagNameNS("*", "script")).filter(
    (script) => script.getAttribute("type") !== INERT_SCRIPT_TYPE || script.attributes.length !== 1 || script.textContent !== "",
  );

describe("cleanMarkup", () => {
  it.each([
    ["a page module in an HTML section", "text/html", `<html><head><script type="module" src="${MAIN_SCRIPT}"></script></head><body><div id="root"></div></body></html>`],
    ["an inline script in XHTML", "application/xhtml+xml", XHTML("<script>top.x = 1</script>")],
    ["a type with parameters", "text/html; charset=utf-8", `<html><head></head><body><script src="${MAIN_SCRIPT}"></script></body></html>`],
    ["a prefixed XHTML script", "application/xhtml+xml", XHTML(`<h:script xmlns:h="http://www.w3.org/1999/xhtml" src="${MAIN_SCRIPT}"/>`)],
  ])("empties %s and writes the section policy first in the head", (_name, type, markup) => {
    const result = cleanMarkup(markup, type);
    const doc = parse(result.markup, result.type);
    expect(doc.getElementsByTagNameNS("*", "script").length).toBeGreaterThan(0);
    expect(liveScripts(doc)).toEqual([]);
    const meta = doc.head.firstElementChild;
    expect(meta?.getAttribute("http-equiv")).toBe("Content-Security-Policy");
    expect(meta?.getAttribute("content")).toBe(SECTION_POLICY);
  });

  it.each([
    ["lower case", '<meta http-equiv="refresh" content="0; url=data:text/html,x"/>', ""],
    ["mixed case and spaces", '<meta http-equiv=" Refresh " content="1"/>', ""],
    ["beside a literal parsererror", '<meta http-equiv="refresh" content="0"/>', "<parsererror/><p>x</p>"],
    ["with a parsererror first in the head", '<parsererror xmlns="http://www.w3.org/1999/xhtml"/><meta http-equiv="refresh" content="0"/>', ""],
  ])("disarms a meta refresh in %s and keeps the text", (_name, head, body) => {
    const result = cleanMarkup(XHTML(head, `${body}<p>texto</p>`), "application/xhtml+xml");
    expect(result.markup).not.toMatch(/refresh|http-equiv="(?!Content-Security-Policy)/i);
    expect(result.markup).toContain("<title>t</title>");
    expect(result.markup).toContain("texto");
  });

  it("keeps every element where it stands, so that reading positions still point at the same text", () => {
    const body = `<p>um</p><script>top.x = 1</script><p>dois</p><iframe src="data:text/html,x"></iframe><p id="three">três</p>`;
    const doc = parse(cleanMarkup(XHTML("", body), "application/xhtml+xml").markup, "application/xhtml+xml");
    expect(Array.from(doc.body.children).map((element) => element.localName)).toEqual(["p", "script", "p", "iframe", "p"]);
  });

  it("empties frames and plug-ins that are not the book's own documents, and drops event handlers", () => {
    const body = `<iframe src="data:text/html,x"></iframe><iframe src="${MAIN_SCRIPT}"></iframe>
      <iframe src="blob:lumenpage://localhost/1" srcdoc="&lt;p&gt;x"></iframe><object data="data:image/svg+xml,x"></object>
      <embed src="https://example.invalid/"/><img src="blob:lumenpage://localhost/2" onerror="top.x=1" alt=""/>`;
    const doc = parse(cleanMarkup(XHTML("", body), "application/xhtml+xml").markup, "application/xhtml+xml");
    const frames = Array.from(doc.querySelectorAll("iframe, object, embed"));
    expect(frames.map((frame) => frame.getAttribute("src") ?? frame.getAttribute("data"))).toEqual([
      null,
      null,
      "blob:lumenpage://localhost/1",
      null,
      null,
    ]);
    expect(frames.some((frame) => frame.hasAttribute("srcdoc"))).toBe(false);
    expect(doc.querySelector("img")?.hasAttribute("onerror")).toBe(false);
    expect(doc.querySelector("img")?.getAttribute("src")).toBe("blob:lumenpage://localhost/2");
  });

  it("cleans SVG and other XML documents, which run scripts in a frame too", () => {
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" onload="top.x=1"><script href="${MAIN_SCRIPT}"/><text>ok</text></svg>`;
    const result = cleanMarkup(svg, "image/svg+xml");
    expect(result.type).toBe("image/svg+xml");
    expect(result.markup).not.toMatch(/onload|index-/);
    expect(result.markup).toContain("<text>ok</text>");
    const xml = `<doc><h:script xmlns:h="http://www.w3.org/1999/xhtml">top.x = 1</h:script></doc>`;
    expect(cleanMarkup(xml, "text/xml").markup).not.toMatch(/top\.x/);
  });

  it.each([
    ["set href", '<set attributeName="href" to="data:text/html,x" begin="0s"/>'],
    ["set xlink:href", '<set attributeName="xlink:href" to="https://example.invalid/"/>'],
    ["animate under another prefix", '<animate attributeName=" x:HREF " values="data:text/html,x" dur="1s"/>'],
    ["animateTransform", '<animateTransform attributeName="href" to="data:text/html,x"/>'],
  ])("leaves an animation (%s) that would give a link an address in place, animating nothing", (_name, animation) => {
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:x="http://www.w3.org/1999/xlink"><a id="link">${animation}<text>ir</text></a><rect><animate attributeName="width" to="10"/></rect></svg>`;
    const html = `<html><body><svg><a id="link">${animation}<text>ir</text></a><rect><animate attributeName="width" to="10"/></rect></svg></body></html>`;
    for (const [markup, type] of [[svg, "image/svg+xml"], [html, "text/html"]]) {
      const cleaned = cleanMarkup(markup, type);
      expect(cleaned.markup).not.toMatch(/data:|example\.invalid|href"|HREF/);
      const doc = new DOMParser().parseFromString(cleaned.markup, type === "text/html" ? "text/html" : "image/svg+xml");
      expect(doc.querySelector("[id=link]")?.children).toHaveLength(2);
      // an animation of anything else stays as it was
      expect(cleaned.markup).toMatch(/attributeName="width"/);
    }
  });

  it("shows an XML document that does not parse as cleaned HTML", () => {
    const broken = `<html xmlns="http://www.w3.org/1999/xhtml"><head><meta http-equiv="refresh" content="0"/></head><body><p>um<br>dois</p><script>top.x = 1</script></body></html>`;
    const result = cleanMarkup(broken, "application/xhtml+xml");
    expect(result.type).toBe("text/html");
    expect(result.markup).not.toMatch(/top\.x|refresh/);
    expect(result.markup).toContain("dois");
  });

  it("leaves resources that are no markup alone", () => {
    const css = "a { color: red } /* refresh <script> */";
    expect(cleanMarkup(css, "text/css")).toEqual({ markup: css, type: "text/css" });
  });

  const XSL = `<xsl:stylesheet id="style" version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"><xsl:template match="/"><p>out</p></xsl:template></xsl:stylesheet>`;
  it.each([
    ["text/xsl", '<?xml-stylesheet href="#style" type="text/xsl"?>', true],
    ["application/xslt+xml", '<?xml-stylesheet type="application/xslt+xml" href="s.xsl"?>', true],
    ["text/xml in capitals", "<?xml-stylesheet TYPE='TEXT/XML' href='s.xsl'?>", true],
    ["an escaped type", '<?xml-stylesheet href="#style" type="text&#47;xsl"?>', true],
    ["two types", '<?xml-stylesheet type="text/css" type="text/xsl" href="s"?>', true],
    ["CSS", '<?xml-stylesheet type="text/css" href="s.css"?>', false],
    ["CSS without a type", '<?xml-stylesheet href="s.css"?>', false],
  ])("disarms a stylesheet instruction of %s, and keeps a CSS one", (_name, instruction, removed) => {
    for (const [type, markup] of [
      ["application/xhtml+xml", XHTML("", `<p>texto</p>${XSL}`).replace("?>", `?>${instruction}`)],
      ["image/svg+xml", `${instruction}<svg xmlns="http://www.w3.org/2000/svg"><text>ok</text>${XSL}</svg>`],
    ]) {
      const result = cleanMarkup(markup, type);
      const doc = new DOMParser().parseFromString(result.markup, type as DOMParserSupportedType);
      const targets = Array.from(doc.childNodes)
        .filter((node) => node.nodeType === Node.PROCESSING_INSTRUCTION_NODE)
        .map((node) => (node as ProcessingInstruction).target);
      expect(targets).toEqual([removed ? "lumenpage-removed" : "xml-stylesheet"]);
    }
  });

  it("empties noscript, whose content the frame reads as text and this parser as markup", () => {
    const html = `<html><head><noscript><!-- </noscript><meta http-equiv="refresh" content="2;url=data:text/html,x"> --></noscript></head>
      <body><p>um</p><noscript><!-- </noscript><iframe src="data:text/html,x"></iframe> --></noscript><p>dois</p></body></html>`;
    const result = cleanMarkup(html, "text/html");
    expect(result.markup).not.toMatch(/refresh|data:/);
    expect(result.markup).toMatch(/<noscript><\/noscript>.*<p>um<\/p><noscript><\/noscript><p>dois<\/p>/s);
  });

  it.each([
    "text/html foo",
    "text/html,x",
    "image/svg+xml foo",
    "application/xhtml+xml x",
    "text/xsl",
    "multipart/x-mixed-replace",
  ])("gives markup of the loose type %s as plain text, uncleaned and unrendered", (type) => {
    expect(cleanMarkup("<script>top.x = 1</script>", type)).toEqual({ markup: "<script>top.x = 1</script>", type: "text/plain" });
  });

  it("refuses a document that no parser should see", () => {
    const bomb = XHTML("<p>&e3;</p>").replace(
      "?>",
      `?><!DOCTYPE html [<!ENTITY e0 "${"x".repeat(1000)}"><!ENTITY e1 "${"&e0;".repeat(40)}"><!ENTITY e2 "${"&e1;".repeat(40)}"><!ENTITY e3 "&e2;&e2;">]>`,
    );
    expect(() => cleanMarkup(bomb, "application/xhtml+xml")).toThrow(BookContentRefusal);
  });
});

describe("media types", () => {
  it.each([
    ["application/xhtml+xml", "application/xhtml+xml"],
    [" Text/HTML ; charset=utf-8", "text/html"],
    ["text/html foo", null],
    ["text/html,x", null],
    ["text/html;", "text/html"],
    ["html", null],
    ["", null],
  ])("%j has the essence %j", (type, essence) => {
    expect(mediaTypeEssence(type)).toBe(essence);
  });

  it.each([
    ["image/png", "image/png"],
    ["image/jpeg; x=1", "image/jpeg"],
    ["font/woff2", "font/woff2"],
    ["application/vnd.ms-opentype", "application/vnd.ms-opentype"],
    ["text/css", "text/css"],
    ["audio/mpeg", "audio/mpeg"],
    ["image/png foo", "text/plain"],
    ["text/xsl", "text/plain"],
    ["multipart/x-mixed-replace", "text/plain"],
    ["application/pdf", "text/plain"],
    ["application/json", "text/plain"],
  ])("a resource of type %j is stored as %j", (type, stored) => {
    expect(inertType(type)).toBe(stored);
  });
});

describe("xmlParseFailed", () => {
  it.each([
    ["well-formed XHTML", XHTML(""), false],
    ["a book's own parsererror in the body", XHTML("", "<parsererror>x</parsererror>"), false],
    ["a missing end tag", "<html xmlns='http://www.w3.org/1999/xhtml'><body><p></body></html>", true],
  ])("%s", (_name, markup, failed) => {
    expect(xmlParseFailed(new DOMParser().parseFromString(markup, "application/xhtml+xml"))).toBe(failed);
  });
});

describe("sanitizeSectionData", () => {
  const event = (data: unknown, type: string) => new CustomEvent("data", { detail: { data, type } });

  it("cleans markup given as a promise of text or as a Blob, with the type it is shown as", async () => {
    const text = event(Promise.resolve(XHTML("<script>top.x = 1</script>")), "application/xhtml+xml");
    sanitizeSectionData(text);
    expect(await text.detail.data).not.toMatch(/top\.x/);
    expect(await text.detail.type).toBe("application/xhtml+xml; charset=utf-8");
    const blob = event(Promise.resolve(new Blob(["<a><script xmlns='http://www.w3.org/1999/xhtml'/></a>"])), "application/xml");
    sanitizeSectionData(blob);
    expect(await blob.detail.data).toContain(INERT_SCRIPT_TYPE);
  });

  it("shows a page that says why in place of a refused document or an unshowable spine item", async () => {
    const refused = event(Promise.reject(new BookContentRefusal("size")), "application/xhtml+xml");
    sanitizeSectionData(refused);
    expect(await refused.detail.data).toContain("Esta seção do livro não pode ser exibida: ele é grande demais.");
    expect(await refused.detail.type).toBe("application/xhtml+xml; charset=utf-8");
    const unshowable = event(Promise.resolve(new Blob(["{}"])), UNSHOWABLE_TYPE);
    sanitizeSectionData(unshowable);
    expect(await unshowable.detail.data).toContain(UNSHOWABLE_MESSAGE);
    expect(await unshowable.detail.type).toBe("application/xhtml+xml; charset=utf-8");
    // a marked item's file is often not in the book: its page still says why it is not shown
    const unshowableMissing = event(Promise.reject(new BookContentRefusal("missing")), UNSHOWABLE_TYPE);
    sanitizeSectionData(unshowableMissing);
    expect(await unshowableMissing.detail.data).toContain(UNSHOWABLE_MESSAGE);
    // a damaged file fails, so that a jump into it can be refused (a turn gets its page elsewhere)
    const damaged = event(Promise.reject(new BookContentRefusal("corrupt")), "application/xhtml+xml");
    sanitizeSectionData(damaged);
    await expect(damaged.detail.data).rejects.toThrow(BookContentRefusal);
    expect(await damaged.detail.type).toBe("text/plain");
    const loose = event(Promise.resolve(new Blob(["<script>top.x=1</script>"])), "text/html foo");
    sanitizeSectionData(loose);
    expect(loose.detail.type).toBe("text/plain");
  });

  it("leaves other resources alone", () => {
    const image = Promise.resolve(new Blob(["png"]));
    const e = event(image, "image/png");
    sanitizeSectionData(e);
    expect(e.detail.data).toBe(image);
    expect(e.detail.type).toBe("image/png");
  });
});
