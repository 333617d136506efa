import { describe, expect, it, vi } from "vitest";
import { textLength, weighSections, type WeighedBook } from "./sectionWeights";
import { tasksDuring } from "../../test-support/tasksDuring";

describe("textLength", () => {
  it.each([
    ["text of the body only, white space collapsed", "<html><head><title>Título</title></head><body>\n  <p>Um  dois</p>\n<p>três</p>  </body></html>", "Um dois três".length],
    ["an entity as one character", "<body><p>a&amp;b&#233;</p></body>", 4],
    ["no comments, scripts or styles", "<body><!-- nota --><style>p{}</style><script>x()</script><p>ok</p></body>", 2],
    ["no inline picture: a data URL is an attribute", `<body><img src="data:image/png;base64,${"A".repeat(50_000)}" alt="x"/></body>`, 0],
    ["an SVG drawing's text", '<svg xmlns="http://www.w3.org/2000/svg"><text>Prancha</text></svg>', "Prancha".length],
    ["a script that never closes ends the text", "<body><p>ab</p><script>never closed", 2],
  ])("%s", (_name, markup, expected) => {
    expect(textLength(markup)).toBe(expected);
  });
});

const bookOf = (sections: { id: string; linear?: string }[], files: Record<string, string | Error>, more: Partial<WeighedBook> = {}): WeighedBook => ({
  sections,
  resources: {
    spine: sections.map((section) => ({ idref: section.id })),
    getItemByID: (id) => ({ mediaType: id.endsWith(".png") ? "image/png" : "application/xhtml+xml" }),
    getItemByHref: (href) => ({ mediaType: href.endsWith(".png") ? "image/png" : "application/xhtml+xml" }),
  },
  loadText: async (name) => {
    const file = files[name];
    if (file instanceof Error) throw file;
    return file ?? null;
  },
  ...more,
});

describe("weighSections", () => {
  it("weighs text, counts a picture, an image, an empty or unreadable section as one page, a non-linear one as none", async () => {
    const book = bookOf(
      [{ id: "text.xhtml" }, { id: "picture.xhtml" }, { id: "plate.png" }, { id: "notes.xhtml", linear: "no" }, { id: "broken.xhtml" }],
      {
        "text.xhtml": `<body><p>${"palavra ".repeat(500)}</p></body>`,
        "picture.xhtml": `<body><img src="data:image/png;base64,${"A".repeat(100_000)}"/></body>`,
        "notes.xhtml": "<body><p>nota</p></body>",
        "broken.xhtml": new Error("does not inflate"),
      },
    );
    expect(await weighSections(book)).toEqual(["palavra ".repeat(500).trim().length, "page", "page", 0, "page"]);
  });

  it("counts every section of a fixed-layout book as one page, and follows the spine's own layout", async () => {
    const sections = [{ id: "a.xhtml" }, { id: "b.xhtml" }, { id: "c.xhtml" }];
    const files = { "a.xhtml": "<body>texto</body>", "b.xhtml": "<body>texto</body>", "c.xhtml": "<body>texto</body>" };
    const fixed = bookOf(sections, files, { rendition: { layout: "pre-paginated" } });
    expect(await weighSections(fixed)).toEqual(["page", "page", "page"]);
    const mixed = bookOf(sections, files);
    mixed.resources!.spine = [
      { idref: "a.xhtml", properties: ["rendition:layout-pre-paginated"] },
      { idref: "b.xhtml" },
      { idref: "c.xhtml" },
    ];
    expect(await weighSections(mixed)).toEqual(["page", 5, 5]);
  });

  it("reads no more sections once it is stopped", async () => {
    const sections = Array.from({ length: 50 }, (_, n) => ({ id: `s${n}.xhtml` }));
    const book = bookOf(sections, Object.fromEntries(sections.map(({ id }) => [id, "<body>mar</body>"])));
    const read = vi.spyOn(book, "loadText");
    let closed = false;
    read.mockImplementation(async () => {
      closed = true;
      return "<body>mar</body>";
    });
    expect(await weighSections(book, () => closed)).toEqual([3]);
    expect(read).toHaveBeenCalledTimes(1);
  });

  it("lets the page's other tasks in while a book of many sections is weighed", async () => {
    // every reading of the clock a millisecond later
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (now += 1));
    const sections = Array.from({ length: 200 }, (_, n) => ({ id: `s${n}.xhtml` }));
    const book = bookOf(sections, Object.fromEntries(sections.map(({ id }) => [id, "<body>mar</body>"])));
    let weights: unknown = null;
    expect(await tasksDuring(async () => (weights = await weighSections(book)))).toBeGreaterThan(0);
    expect(weights).toEqual(sections.map(() => 3));
  });
});
