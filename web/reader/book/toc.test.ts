import { describe, expect, it } from "vitest";
import { buildToc, getTocItemHref, INVALID_TOC_ITEM_MESSAGE, requireTocTarget } from "./toc";

const entry = (label: unknown, href?: unknown, subitems?: unknown) => ({ label, href, subitems });

describe("buildToc", () => {
  it("maps labels, targets and children, parents before children", () => {
    const toc = buildToc([
      entry("  Capítulo\n 1 ", "c1.xhtml", [entry("Parte A", "c1.xhtml#a")]),
      entry("Capítulo 2", "c2.xhtml"),
    ]);
    expect(toc.items).toEqual([
      {
        id: "toc-0",
        label: "Capítulo 1",
        navigable: true,
        children: [{ id: "toc-1", label: "Parte A", navigable: true, children: [] }],
      },
      { id: "toc-2", label: "Capítulo 2", navigable: true, children: [] },
    ]);
    expect([...toc.targets]).toEqual([
      ["toc-1", "c1.xhtml#a"],
      ["toc-0", "c1.xhtml"],
      ["toc-2", "c2.xhtml"],
    ]);
  });

  it("uses no id for an entry without label, target and sub-items", () => {
    const toc = buildToc([entry("", undefined, []), entry("A", "a.xhtml")]);
    expect(toc.items.map((item) => item.id)).toEqual(["toc-0"]);
  });

  it("uses an id for an empty entry whose sub-items are all dropped, and skips it", () => {
    const toc = buildToc([entry(" ", undefined, [entry("", undefined, null)]), entry("A", "a.xhtml")]);
    expect(toc.items.map((item) => item.id)).toEqual(["toc-1"]);
  });

  it("labels an entry with a target and no label by its number", () => {
    expect(buildToc([entry("", "a.xhtml"), entry(undefined, "b.xhtml")]).items.map((item) => item.label)).toEqual([
      "Seção 1",
      "Seção 2",
    ]);
  });

  it.each([
    ["a target of 4,097 characters", "x".repeat(4097)],
    ["a blank target", "   "],
    ["a target holding NUL", "a\0b"],
    ["a target that is not a text", 7],
  ])("%s makes the item non-navigable but listed", (_name, href) => {
    const toc = buildToc([entry("Capítulo", href)]);
    expect(toc.items).toEqual([{ id: "toc-0", label: "Capítulo", navigable: false, children: [] }]);
    expect(toc.targets.size).toBe(0);
  });

  it("keeps a target of 4,096 characters, trimmed", () => {
    const href = ` ${"x".repeat(4094)} `;
    expect(buildToc([entry("A", href)]).targets.get("toc-0")).toBe("x".repeat(4094));
  });

  it("cuts labels to 240 characters after collapsing white space", () => {
    const label = buildToc([entry(`${"a ".repeat(200)}`, "a")]).items[0].label;
    expect(label.length).toBe(240);
  });

  it("drops entries below the twelfth level with their sub-items", () => {
    let deepest: unknown = [entry("nível 14", "n14")];
    for (let level = 13; level >= 0; level -= 1) deepest = [entry(`nível ${level}`, `n${level}`, deepest)];
    let item = buildToc(deepest).items[0];
    let depth = 0;
    while (item.children.length) {
      item = item.children[0];
      depth += 1;
    }
    expect(depth).toBe(12);
    expect(item.label).toBe("nível 12");
  });

  it("gives out at most the ids toc-0 to toc-999", () => {
    const toc = buildToc(Array.from({ length: 1005 }, (_, index) => entry(`C${index}`, `c${index}`)));
    expect(toc.items.length).toBe(1000);
    expect(toc.items.at(-1)?.id).toBe("toc-999");
  });

  it("lists an entry reached twice once, at its first place", () => {
    const shared = entry("Comum", "c.xhtml");
    const loop = entry("Laço", "l.xhtml", [] as unknown[]);
    (loop.subitems as unknown[]).push(loop);
    const toc = buildToc([shared, shared, loop]);
    expect(toc.items.map((item) => [item.id, item.children.length])).toEqual([
      ["toc-0", 0],
      ["toc-1", 0],
    ]);
  });

  it("names the sub-section when a chapter and its first sub-section share a target", () => {
    const toc = buildToc([entry("Capítulo", "c.xhtml", [entry("Início", "c.xhtml")]), entry("Outro", "c.xhtml")]);
    expect(toc.itemIdsByHref.get("c.xhtml")).toBe("toc-1");
  });

  it.each([
    ["not a list", { label: "x" }],
    ["null", null],
  ])("gives an empty contents for %s", (_name, value) => {
    expect(buildToc(value).items).toEqual([]);
  });
});

describe("getTocItemHref", () => {
  it.each([
    ["a detail with a tocItem href", { tocItem: { href: "c.xhtml#a" } }, "c.xhtml#a"],
    ["no tocItem", { cfi: "epubcfi(/6/2)" }, null],
    ["a tocItem without href", { tocItem: { label: "x" } }, null],
    ["a non-object", "x", null],
  ])("%s", (_name, detail, expected) => {
    expect(getTocItemHref(detail)).toBe(expected);
  });
});

describe("requireTocTarget", () => {
  it("gives the target of a navigable item and rejects every other id", () => {
    const toc = buildToc([entry("A", "a.xhtml"), entry("Sem destino", undefined)]);
    expect(requireTocTarget(toc, "toc-0")).toBe("a.xhtml");
    expect(() => requireTocTarget(toc, "toc-1")).toThrow(INVALID_TOC_ITEM_MESSAGE);
    expect(() => requireTocTarget(buildToc([]), "toc-0")).toThrow("Este item do sumário não possui um destino válido.");
  });
});
