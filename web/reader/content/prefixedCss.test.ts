import { describe, expect, it } from "vitest";
import { mapPrefixedCss, mapPrefixedStyles, mapStyleSheetData } from "./prefixedCss";

describe("mapPrefixedCss", () => {
  it.each([
    ["-epub-hyphens: auto", "hyphens: auto"],
    ["-epub-line-break: strict", "line-break: strict"],
    ["-epub-text-align-last: justify", "text-align-last: justify"],
    ["-epub-word-break: keep-all", "word-break: keep-all"],
    ["-epub-text-combine: horizontal", "text-combine-upright: all"],
    ["-epub-text-combine: horizontal 2", "text-combine-upright: all"],
    ["-epub-text-combine-horizontal: all", "text-combine-upright: all"],
    ["-epub-text-emphasis: filled sesame #b00", "text-emphasis: filled sesame #b00"],
    ["-epub-text-emphasis-color: red", "text-emphasis-color: red"],
    ["-epub-text-emphasis-position: under", "text-emphasis-position: under"],
    ["-epub-text-emphasis-style: open dot", "text-emphasis-style: open dot"],
    ["-epub-text-orientation: sideways-right", "text-orientation: sideways"],
    ["-epub-text-orientation: vertical-right", "text-orientation: mixed"],
    ["-epub-text-orientation: upright", "text-orientation: upright"],
    ["-epub-text-orientation: toString", "text-orientation: toString"],
    ["-epub-text-underline-position: alphabetic", "text-underline-position: auto"],
    ["-epub-text-underline-position: under left", "text-underline-position: under left"],
    ["-epub-writing-mode: vertical-rl", "writing-mode: vertical-rl"],
    ["-epub-ruby-position: under", "ruby-position: under"],
    ["text-transform: -epub-fullwidth", "text-transform: full-width"],
    ["-EPUB-Text-Align-Last:center !important", "text-align-last:center !important"],
  ])("%s", (prefixed, mapped) => {
    expect(mapPrefixedCss(`p { ${prefixed}; color: red }`)).toBe(`p { ${mapped}; color: red }`);
  });

  it("maps every declaration of a rule, at a block's start and without a closing semicolon", () => {
    expect(mapPrefixedCss(".a{-epub-writing-mode:vertical-rl;-epub-text-combine:horizontal}")).toBe(
      ".a{writing-mode:vertical-rl;text-combine-upright:all}",
    );
    expect(mapPrefixedCss("-epub-line-break: strict")).toBe("line-break: strict");
  });

  it("leaves unlisted names, custom properties, strings and unprefixed CSS alone", () => {
    for (const css of [
      "p { -epub-unknown: 1 }",
      "p { --x-epub-hyphens: auto }",
      'p::before { content: "-epub-hyphens: auto" }',
      "p { -epub-constructor: x }",
      "p { hyphens: auto }",
    ]) {
      expect(mapPrefixedCss(css)).toBe(css);
    }
  });
});

describe("mapPrefixedStyles and mapStyleSheetData", () => {
  it("maps the style elements and style attributes of a section, and nothing else", () => {
    const doc = new DOMParser().parseFromString(
      `<html xmlns="http://www.w3.org/1999/xhtml"><head><style>.w { text-transform: -epub-fullwidth }</style></head>
       <body><p style="-epub-text-combine-horizontal: all">12</p><p>-epub-hyphens: auto</p></body></html>`,
      "application/xhtml+xml",
    );
    mapPrefixedStyles(doc);
    expect(doc.querySelector("style")?.textContent).toBe(".w { text-transform: full-width }");
    expect(doc.querySelectorAll("p")[0].getAttribute("style")).toBe("text-combine-upright: all");
    expect(doc.querySelectorAll("p")[1].textContent).toBe("-epub-hyphens: auto");
  });

  it("maps style sheets that pass through the book's loader, not other resources", async () => {
    const sheet = new CustomEvent("data", { detail: { data: Promise.resolve("p{-epub-word-break:keep-all}"), type: "text/css" } });
    mapStyleSheetData(sheet);
    expect(await sheet.detail.data).toBe("p{word-break:keep-all}");
    const page = new CustomEvent("data", { detail: { data: "<p>-epub-word-break:keep-all</p>", type: "application/xhtml+xml" } });
    mapStyleSheetData(page);
    expect(page.detail.data).toBe("<p>-epub-word-break:keep-all</p>");
  });
});
