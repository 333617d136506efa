import { describe, expect, it } from "vitest";
import { MAX_EMPTY_LEADING_PAGES, showsContent, turnPastEmptyPages } from "./emptyPages";

const rangeOver = (markup: string) => {
  const doc = new DOMParser().parseFromString(`<html><body>${markup}</body></html>`, "text/html");
  const range = doc.createRange();
  range.selectNodeContents(doc.body);
  return range;
};

describe("showsContent", () => {
  it.each([
    ["text", "<p>Capítulo 1</p>", true],
    ["white space only", "<div>\n   </div>", false],
    ["an empty section", "<section></section>", false],
    ["an image that is still loading", '<img src="x.png">', true],
  ])("%s", (_name, markup, expected) => {
    expect(showsContent(rangeOver(markup))).toBe(expected);
  });

  it("takes an unknown page for one with content", () => {
    expect(showsContent(null)).toBe(true);
  });
});

describe("turnPastEmptyPages", () => {
  /** A book whose pages are given as markup, one after the other. */
  const book = (pages: string[]) => {
    let page = 0;
    const view = {
      lastLocation: { range: rangeOver(pages[0]) },
      renderer: {
        get atEnd() {
          return page === pages.length - 1;
        },
        next: async () => {
          page = Math.min(page + 1, pages.length - 1);
          view.lastLocation = { range: rangeOver(pages[page]) };
        },
      },
      page: () => page,
    };
    return view;
  };

  it.each([
    ["stays on a page with text", ["<p>Início</p>", "<p>Dois</p>"], 0],
    ["turns past two empty pages", ["", "<div> </div>", "<p>Início</p>", "<p>Dois</p>"], 2],
    ["stops at the end of the book", ["", ""], 1],
    ["turns at most a few pages", Array.from({ length: 10 }, () => ""), MAX_EMPTY_LEADING_PAGES],
  ])("%s", async (_name, pages, expected) => {
    const view = book(pages);
    await turnPastEmptyPages(view, () => true);
    expect(view.page()).toBe(expected);
  });

  it("leaves the scrolled layout alone", async () => {
    const view = book(["", "<p>Início</p>"]);
    const scrolled = Object.assign(view, { renderer: Object.assign(view.renderer, { getAttribute: () => "scrolled" }) });
    await turnPastEmptyPages(scrolled, () => true);
    expect(view.page()).toBe(0);
  });

  it("does nothing for a book that was closed meanwhile", async () => {
    const view = book(["", "<p>Início</p>"]);
    await turnPastEmptyPages(view, () => false);
    expect(view.page()).toBe(0);
  });
});
