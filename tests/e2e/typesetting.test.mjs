// What the machine brings to set a book's text, in the real window: `hyphens: auto` breaks long
// words in English and in Portuguese, of two regions each, with a hyphen drawn at the line's end
// (the hyphenation dictionaries the installer brings), where the same words under `hyphens: manual`
// stay whole;
// and a Japanese sentence is drawn in a font that has its characters, not as missing-glyph boxes
// (the CJK font it brings).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { HYPHENATED, JAPANESE_ID, JAPANESE_TEXT, typesettingBook } from "../fixtures/make-typesetting-book.mjs";
import { readScreenshot, startWithBooks } from "./harness.mjs";
import { click, waitForMove, waitForScreen, waitForStill } from "./reader-window.mjs";

let suite;
let app;
before(async () => {
  suite = await startWithBooks("lumenpage-typesetting-", { "typesetting.epub": typesettingBook() });
  app = suite.app;
  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
  await waitForMove(app);
});
after(() => suite?.stop());

const DOC = `const doc = document.querySelector("foliate-view").renderer.getContents()[0].doc;`;

/**
 * The words of a paragraph that lie on two lines: each word's part on the first line, the rest,
 * and, in window pixels, the strip of the first line past that part's letters (the engine counts
 * the hyphen into the part's box; its letters' own width comes from the same font on a canvas),
 * or null when that line is not on screen.
 */
const brokenWords = (id) =>
  app.driver.executeScript(
    `${DOC}
     const node = doc.getElementById(arguments[0]).firstChild;
     const frame = doc.defaultView.frameElement.getBoundingClientRect();
     const surface = document.querySelector(".reader-surface").getBoundingClientRect();
     const style = getComputedStyle(node.parentElement);
     const context = doc.createElement("canvas").getContext("2d");
     context.font = [style.fontStyle, style.fontWeight, style.fontSize, style.fontFamily].join(" ");
     const box = (from, to) => {
       const range = doc.createRange();
       range.setStart(node, from);
       range.setEnd(node, to);
       return [...range.getClientRects()].find((rect) => rect.width > 0);
     };
     const broken = [];
     for (const match of node.textContent.matchAll(/\\S+/g)) {
       const end = match.index + match[0].length;
       const top = Math.round(box(match.index, match.index + 1).top);
       let split = match.index;
       while (split < end && Math.round(box(split, split + 1).top) === top) split += 1;
       if (split === end) continue;
       const head = match[0].slice(0, split - match.index);
       const part = box(match.index, split);
       const strip = { left: frame.left + part.left + context.measureText(head).width + 1, right: frame.left + part.right + 1, top: frame.top + part.top, bottom: frame.top + part.bottom };
       const shown = strip.left >= surface.left && strip.right <= surface.right && strip.top >= surface.top && strip.bottom <= surface.bottom;
       broken.push({ head, tail: match[0].slice(split - match.index), strip: shown ? strip : null });
     }
     return broken;`,
    id,
  );

/** Whether the window drew anything darker than the page's paper inside `strip`. */
function inked(picture, strip) {
  for (let y = Math.ceil(strip.top); y < Math.floor(strip.bottom); y += 1) {
    for (let x = Math.ceil(strip.left); x < Math.floor(strip.right); x += 1) {
      const [red, green, blue] = picture.at(x, y);
      if (red + green + blue < 3 * 160) return true;
    }
  }
  return false;
}

describe("the text of a book as the machine sets it", () => {
  for (const [lang, { auto, manual }] of Object.entries(HYPHENATED)) {
    it(`breaks long ${lang} words with a hyphen at the line's end under hyphens: auto, and none under hyphens: manual`, async () => {
      const hyphenated = await brokenWords(auto);
      assert.ok(hyphenated.length > 0, `no word of the ${lang} paragraph was hyphenated`);
      // the dictionaries' patterns leave at least two letters on either side
      for (const { head, tail } of hyphenated) assert.ok(head.length >= 2 && tail.length >= 2, `${head}-${tail}`);
      const shown = hyphenated.filter(({ strip }) => strip);
      assert.ok(shown.length > 0, `no hyphenated ${lang} line is on screen`);
      await waitForStill(app, "before the screenshot");
      const picture = readScreenshot(await app.screenshot(`typesetting-${lang}`));
      const bare = shown.filter(({ strip }) => !inked(picture, strip));
      assert.deepEqual(bare.map(({ head, tail }) => `${head}|${tail}`), [], "a broken word without a hyphen at its line's end");
      assert.deepEqual(await brokenWords(manual), [], `the ${lang} words broke without hyphenation`);
    });
  }

  it("draws a Japanese sentence in a font that has its characters", async () => {
    const drawn = await app.driver.executeScript(
      `${DOC}
       const p = doc.getElementById(arguments[0]);
       const style = getComputedStyle(p);
       const canvas = doc.createElement("canvas");
       canvas.width = canvas.height = 64;
       const context = canvas.getContext("2d", { willReadFrequently: true });
       context.font = "40px " + style.fontFamily;
       context.textBaseline = "top";
       // a character's drawing, as the coverage of each pixel
       const picture = (character) => {
         context.clearRect(0, 0, 64, 64);
         context.fillText(character, 4, 4);
         return Array.from(context.getImageData(0, 0, 64, 64).data.filter((_, n) => n % 4 === 3)).join(",");
       };
       const range = doc.createRange();
       range.selectNodeContents(p);
       return {
         pictures: [...new Set(arguments[1].replace("。", ""))].slice(0, 6).map(picture),
         // U+0378 is assigned to no character: what draws it is the missing-glyph box
         missing: picture("\\u0378"),
         advance: [...range.getClientRects()].reduce((sum, rect) => sum + rect.width, 0) / [...arguments[1]].length,
         size: parseFloat(style.fontSize),
       };`,
      JAPANESE_ID,
      JAPANESE_TEXT,
    );
    const distinct = new Set(drawn.pictures);
    assert.equal(distinct.size, drawn.pictures.length, "different characters were drawn alike, as missing-glyph boxes");
    assert.ok(!distinct.has(drawn.missing), "a character was drawn as the missing-glyph box");
    // a CJK font sets each of these characters one em wide
    assert.ok(Math.abs(drawn.advance - drawn.size) < 0.05 * drawn.size, `${drawn.advance}px a character at ${drawn.size}px`);
  });
});
