import { describe, expect, it } from "vitest";
import { lendRootAsBody, readStatedLanguage, restoreStatedLanguage, settleViewport } from "./sectionDocuments";

const parse = (markup: string, type: DOMParserSupportedType) => new DOMParser().parseFromString(markup, type);

describe("lendRootAsBody", () => {
  it("gives an SVG page and an XHTML file without <body> their root as body, and keeps a real body", () => {
    const svg = parse('<svg xmlns="http://www.w3.org/2000/svg"><text>Prancha</text></svg>', "image/svg+xml");
    const bodiless = parse('<html xmlns="http://www.w3.org/1999/xhtml"><head/><div>Texto</div></html>', "application/xhtml+xml");
    const html = parse("<p>Texto</p>", "text/html");
    const body = html.body;
    for (const doc of [svg, bodiless, html]) lendRootAsBody(doc);
    expect(svg.body).toBe(svg.documentElement);
    expect(bodiless.body).toBe(bodiless.documentElement);
    expect(html.body).toBe(body);
  });
});

describe("restoreStatedLanguage", () => {
  const xhtml = (attributes: string) =>
    parse(`<html xmlns="http://www.w3.org/1999/xhtml" ${attributes}><body><p>Text</p></body></html>`, "application/xhtml+xml");

  it.each([
    ["states nothing", "", { lang: null, dir: null }],
    ["states its own", 'lang="en" dir="ltr"', { lang: "en", dir: "ltr" }],
    ["states only a language", 'lang="en"', { lang: "en", dir: null }],
  ])("a section that %s keeps exactly that after the package's were filled in", (_name, attributes, expected) => {
    const doc = xhtml(attributes);
    const stated = readStatedLanguage(doc);
    // what the rendering library does to a root without them
    const root = doc.documentElement as HTMLElement;
    root.lang ||= "fr";
    root.dir ||= "rtl";
    restoreStatedLanguage(doc, stated);
    expect({ lang: root.getAttribute("lang"), dir: root.getAttribute("dir") }).toEqual(expected);
  });
});

describe("settleViewport", () => {
  it.each([
    ["a size stated twice keeps the first", "width=900, height=600, width=1000, height=1000", "width=900, height=600"],
    ["the device's size stays for the renderer to give", "width=device-width, height=device-height", "width=device-width, height=device-height"],
    ["spaces, semicolons and letter case", "WIDTH = 900; height=device-HEIGHT", "width=900, height=device-height"],
    ["other properties stay", "width=900, height=600, initial-scale=1", "width=900, height=600, initial-scale=1"],
  ])("%s", (_name, content, settled) => {
    const doc = parse(`<html><head><meta name="viewport" content="${content}"/></head><body/></html>`, "text/html");
    settleViewport(doc);
    expect(doc.querySelector("meta")?.getAttribute("content")).toBe(settled);
  });

  it("leaves a page without a viewport as it is", () => {
    const doc = parse("<html><head><title>Página</title></head><body/></html>", "text/html");
    settleViewport(doc);
    expect(doc.head.innerHTML).toBe("<title>Página</title>");
  });
});
