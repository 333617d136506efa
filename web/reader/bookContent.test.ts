import { describe, expect, it } from "vitest";
import { INERT_SCRIPT_TYPE, SECTION_POLICY, cleanMarkup, sanitizeSectionData, xmlParseFailed } from "./bookContent";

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
    expect(await text.detail.type).toBe("application/xhtml+xml");
    const blob = event(Promise.resolve(new Blob(["<a><script xmlns='http://www.w3.org/1999/xhtml'/></a>"])), "application/xml");
    sanitizeSectionData(blob);
    expect(await blob.detail.data).toContain(INERT_SCRIPT_TYPE);
  });

  it("leaves other resources alone", () => {
    const image = Promise.resolve(new Blob(["png"]));
    const e = event(image, "image/png");
    sanitizeSectionData(e);
    expect(e.detail.data).toBe(image);
    expect(e.detail.type).toBe("image/png");
  });
});
