import { describe, expect, it } from "vitest";
import { MAX_SHOWN_RUN, MAX_TEXT_LAID_OUT, MAX_UNBROKEN_RUN, fitLongText, fitLongTextInSteps, measureLines } from "./longText";
import { BookContentRefusal } from "./bookTextScan";

const xhtml = (body: string) =>
  new DOMParser().parseFromString(
    `<html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title><style>p { color: red }</style></head><body>${body}</body></html>`,
    "application/xhtml+xml",
  );

describe("measureLines", () => {
  it.each([
    ["words", "<p>o mar e o vento</p>", 5, 15],
    ["a run through inline elements", "<p>ab<span>cd<b>ef</b></span>g h</p>", 7, 9],
    ["a run through an element of an unknown name", "<p>ab<x xmlns='urn:x'>cd</x>ef</p>", 6, 6],
    ["runs ended by blocks and line breaks", "<div>abc<p>defg</p>hi<br/>jk</div>", 4, 4],
    ["a hyphenated word and CJK text", "<p>guarda-chuva 山川草木山川</p>", 6, 19],
    ["the text of scripts and styles left out", "<p>ab</p><script>xxxxxxxxxxxxxxxxxxxx</script>", 2, 2],
  ])("counts the longest run and block of %s", (_name, body, run, block) => {
    expect(measureLines(xhtml(body), 1_000)).toEqual({ run, block });
  });
});

describe("fitLongText", () => {
  const fit = (body: string) => {
    const doc = xhtml(body);
    fitLongText(doc, body.length);
    return doc;
  };
  const breaks = (doc: Document) => Array.from(doc.head.querySelectorAll("style")).some((style) => /overflow-wrap: anywhere/.test(style.textContent ?? ""));

  it("leaves ordinary text as it is", () => {
    expect(breaks(fit(`<p>${"o mar e o vento ".repeat(200)}</p>`.repeat(100)))).toBe(false);
  });

  it.each([
    ["one long word", `<p>${"a".repeat(MAX_UNBROKEN_RUN + 1)}</p>`],
    ["a long run over many small elements", `<p>${"<span>lumen</span><b>pagina</b>".repeat(100)}</p>`],
    ["a block that a style could keep on one line", `<p>${"o mar e o vento ".repeat(MAX_SHOWN_RUN / 15)}</p>`],
  ])("gives %s places to break", (_name, body) => {
    expect(breaks(fit(body))).toBe(true);
  });

  it("writes its style after the section's policy and before the book's own styles", () => {
    const doc = xhtml(`<p>${"a".repeat(MAX_UNBROKEN_RUN + 1)}</p>`);
    const policy = doc.createElementNS("http://www.w3.org/1999/xhtml", "meta");
    policy.setAttribute("http-equiv", "Content-Security-Policy");
    doc.head.prepend(policy);
    fitLongText(doc, 0);
    const [first, second, ...rest] = Array.from(doc.head.children);
    expect(first).toBe(policy);
    expect(second.textContent).toMatch(/^@layer lumenpage-breaks \{.*overflow-wrap: anywhere !important/);
    expect(rest.map((element) => element.localName)).toEqual(["title", "style"]);
  });

  it.each([
    ["one word of a million letters", `<p>${"a".repeat(1_000_000)}</p>`, "uncut"],
    ["one paragraph longer than a section laid out whole", `<p>${"o mar ".repeat(MAX_TEXT_LAID_OUT / 5)}</p>`, "uncut"],
    ["a run longer than any word, over many elements", `<p>${"<span>lumen</span><b>pagina</b>".repeat(MAX_SHOWN_RUN / 10)}</p>`, "unbroken"],
    ["a URL-like run", `<p>${"https://exemplo.invalid/a/b?c=d&amp;e=f#g/".repeat(MAX_SHOWN_RUN / 30)}</p>`, "unbroken"],
  ])("refuses a section of %s", (_name, body, reason) => {
    expect(() => fit(body)).toThrow(BookContentRefusal);
    expect(() => fit(body)).toThrow(expect.objectContaining({ reason }));
  });

  it("runs a pass over the document a step: the text laid out at once, then the lines", () => {
    const uncut = fitLongTextInSteps(xhtml(`<p>${"o mar ".repeat(MAX_TEXT_LAID_OUT / 5)}</p>`), 0);
    expect(() => uncut.next()).toThrow(expect.objectContaining({ reason: "uncut" }));
    const body = `<p>${"<span>lumen</span><b>pagina</b>".repeat(MAX_SHOWN_RUN / 10)}</p>`;
    const unbroken = fitLongTextInSteps(xhtml(body), body.length);
    expect(unbroken.next().done).toBe(false);
    expect(() => unbroken.next()).toThrow(expect.objectContaining({ reason: "unbroken" }));
    const doc = xhtml(`<p>${"a".repeat(MAX_UNBROKEN_RUN + 1)}</p>`);
    const steps = fitLongTextInSteps(doc, 0);
    expect(steps.next().done).toBe(false);
    expect(breaks(doc)).toBe(false);
    expect(steps.next().done).toBe(true);
    expect(breaks(doc)).toBe(true);
  });

  it("lays a large section of many paragraphs out in parts, and refuses none of it", () => {
    const paragraph = `<p>${"o mar e o vento ".repeat(100)}</p>`;
    expect(() => fit(paragraph.repeat(Math.ceil((2 * MAX_TEXT_LAID_OUT) / 1_600)))).not.toThrow();
  });
});
