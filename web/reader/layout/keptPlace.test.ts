import { describe, expect, it } from "vitest";
import { KeptPlace, startsOnPage, type AnchoredRenderer } from "./keptPlace";

function renderer() {
  const element = document.createElement("div") as unknown as AnchoredRenderer & { anchored: Range[] };
  document.body.append(element);
  element.anchored = [];
  element.scrollToAnchor = async (range) => void element.anchored.push(range);
  return element;
}

const relocate = (target: HTMLElement, reason: string, range: Range | null) =>
  target.dispatchEvent(new CustomEvent("relocate", { detail: { reason, range } }));

const page = (text: string) => {
  const p = document.createElement("p");
  p.textContent = text;
  document.body.append(p);
  const range = document.createRange();
  range.selectNodeContents(p);
  return range;
};

describe("KeptPlace", () => {
  it("anchors a move that reached a section by a fraction to the text it shows, and a turn within a section not", async () => {
    const target = renderer();
    const place = new KeptPlace(target);
    const reached = page("a página alcançada");
    const relaid = page("a mesma página, outra vez disposta");
    await place.keep(async () => {
      relocate(target, "navigation", reached);
      relocate(target, "anchor", relaid);
    });
    expect(target.anchored).toEqual([relaid]);
    expect(place.relaidOut).toBe(true);
    await place.keep(async () => relocate(target, "page", page("a página seguinte")));
    expect(target.anchored).toHaveLength(1);
    expect(place.relaidOut).toBe(false);
  });

  it("tells whether a place starts on the page shown", () => {
    const shown = page("o texto na tela");
    const start = shown.cloneRange();
    start.collapse(true);
    expect(startsOnPage(start, shown)).toBe(true);
    expect(startsOnPage(page("outro texto"), shown)).toBe(false);
    expect(startsOnPage(null, shown)).toBe(false);
    expect(startsOnPage(start, null)).toBe(false);
  });
});
