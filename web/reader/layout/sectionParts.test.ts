import { describe, expect, it } from "vitest";
import { LARGE_SECTION_BYTES } from "./largeSections";
import { PART_TEXT_LENGTH, SectionParts, type PartedRenderer } from "./sectionParts";

const NOTES = 600;

/** A section of notes in a list, as an endnotes file has them. */
function notesDocument(): Document {
  const note = (n: number) => `<li id="note-${n}"><p>Nota ${n}: ${"texto da nota ".repeat(24)}</p></li>`;
  const markup = `<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Notas</title></head><body><section><h1>Notas</h1><ol>${Array.from(
    { length: NOTES },
    (_, n) => note(n + 1),
  ).join("")}</ol></section></body></html>`;
  return new DOMParser().parseFromString(markup, "application/xhtml+xml");
}

/** A renderer that records what it is asked and stands on the page it is told. */
function fakeRenderer() {
  const element = document.createElement("div") as unknown as PartedRenderer & {
    doc: Document | null;
    place: { page: number; pages: number };
    asked: unknown[];
    turned: number;
  };
  document.body.append(element);
  Object.assign(element, {
    doc: null,
    place: { page: 1, pages: 10 },
    asked: [],
    turned: 0,
    goTo: async (target: unknown) => void element.asked.push(target),
    next: async () => void (element.turned += 1),
    prev: async () => void (element.turned -= 1),
    getContents: () => [{ doc: element.doc ?? undefined, index: 3 }],
  });
  Object.defineProperty(element, "page", { get: () => element.place.page });
  Object.defineProperty(element, "pages", { get: () => element.place.pages });
  return element;
}

const shownNotes = (doc: Document) =>
  [...doc.querySelectorAll("li:not([data-lumenpage-part-hidden])")].map((li) => Number(li.id.slice(5)));

function openParted(target?: { index: number; anchor: unknown }) {
  const renderer = fakeRenderer();
  const parts = new SectionParts(renderer, (index) => (index === 3 ? LARGE_SECTION_BYTES : 1000));
  if (target) void renderer.goTo(target);
  const doc = notesDocument();
  renderer.doc = doc;
  parts.prepare(doc, 3);
  return { renderer, parts, doc };
}

describe("SectionParts", () => {
  it("shows only the part that holds a note named by its id, numbered on from it", () => {
    const { doc } = openParted({ index: 3, anchor: (d: Document) => d.getElementById("note-450") });
    const shown = shownNotes(doc);
    expect(shown).toContain(450);
    expect(shown.length).toBeLessThan(NOTES / 2);
    expect(shown).toEqual(Array.from({ length: shown.length }, (_, n) => shown[0] + n));
    expect(doc.getElementById(`note-${shown[0]}`)?.getAttribute("value")).toBe(String(shown[0]));
    // the document keeps every note
    expect(doc.querySelectorAll("li")).toHaveLength(NOTES);
  });

  it("enters by a turn at the first part and by a fraction at its place", () => {
    expect(shownNotes(openParted().doc)[0]).toBe(1);
    const shown = shownNotes(openParted({ index: 3, anchor: 0.999 }).doc);
    expect(shown.at(-1)).toBe(NOTES);
  });

  it("hands the renderer a fraction of the section as its place in the part shown", () => {
    for (const fraction of [0.1, 0.6, 0.93]) {
      const { renderer, doc } = openParted({ index: 3, anchor: fraction });
      const { anchor } = renderer.asked[0] as { anchor: (d: Document) => number };
      const shown = shownNotes(doc);
      // the notes are of one length: the place in the part names the note at that share of the section
      const note = shown[0] - 1 + anchor(doc) * shown.length;
      expect(Math.abs(note - fraction * NOTES), `${fraction}: note ${note}`).toBeLessThan(2);
    }
  });

  it("leaves a section below the size whole", () => {
    const renderer = fakeRenderer();
    const parts = new SectionParts(renderer, () => LARGE_SECTION_BYTES - 1);
    const doc = notesDocument();
    parts.prepare(doc, 3);
    expect(shownNotes(doc)).toHaveLength(NOTES);
  });

  it("turns from the last page of a part into the next part instead of the next section", async () => {
    const { renderer, doc } = openParted();
    const first = shownNotes(doc);
    renderer.place = { page: 5, pages: 10 };
    await renderer.next();
    expect(renderer.turned).toBe(1);
    renderer.place = { page: 8, pages: 10 };
    await renderer.next();
    expect(renderer.turned).toBe(1);
    const second = shownNotes(doc);
    expect(second[0]).toBe(first.at(-1)! + 1);
    expect(renderer.asked.at(-1)).toMatchObject({ index: 3 });
    // and back from its first page
    renderer.place = { page: 1, pages: 10 };
    await renderer.prev();
    expect(shownNotes(doc)).toEqual(first);
  });

  it("reports the position within the whole section", () => {
    const { renderer, doc } = openParted({ index: 3, anchor: (d: Document) => d.getElementById(`note-${NOTES}`) });
    const detail = { index: 3, fraction: 0.5, size: 0.1 };
    renderer.dispatchEvent(new CustomEvent("relocate", { detail }));
    expect(detail.fraction).toBeGreaterThan(0.9);
    expect(detail.size).toBeLessThan(0.1);
    expect(shownNotes(doc).length * 300).toBeLessThan(PART_TEXT_LENGTH * 2);
  });
});
