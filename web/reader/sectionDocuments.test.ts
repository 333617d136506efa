import { describe, expect, it } from "vitest";
import { lendRootAsBody, readStatedLanguage, restoreStatedLanguage } from "./sectionDocuments";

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
