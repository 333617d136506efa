import { afterEach, describe, expect, it, vi } from "vitest";
import { guardSectionLoads } from "./sectionPages";
import { BookContentRefusal } from "./bookTextScan";

afterEach(() => vi.unstubAllGlobals());

describe("guardSectionLoads", () => {
  it.each([
    ["fails with a refusal", () => Promise.reject(new BookContentRefusal("missing")), "seu arquivo não está no livro"],
    ["fails inside a library", () => Promise.reject(new TypeError("x is undefined")), "seu arquivo está danificado"],
    ["gives no document", () => Promise.resolve(null), "seu arquivo está vazio"],
  ])("gives the page that says why when a section's load %s", async (_name, load, reason) => {
    const pages: Blob[] = [];
    const revoked: string[] = [];
    vi.stubGlobal("URL", {
      createObjectURL: (blob: Blob) => `blob:page-${pages.push(blob)}`,
      revokeObjectURL: (url: string) => revoked.push(url),
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const unload = vi.fn();
    const section = { load, unload };
    guardSectionLoads([section]);
    expect(await section.load()).toBe("blob:page-1");
    expect(await pages[0].text()).toContain(`Esta seção do livro não pode ser exibida: ${reason}.`);
    section.unload();
    expect(revoked).toEqual(["blob:page-1"]);
    expect(unload).toHaveBeenCalledOnce();
  });

  it("revokes the pages still given out when the book is released, and only those", async () => {
    const revoked: string[] = [];
    let made = 0;
    vi.stubGlobal("URL", { createObjectURL: () => `blob:page-${(made += 1)}`, revokeObjectURL: (url: string) => revoked.push(url) });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const shown = { load: () => Promise.resolve(null) };
    const left = { load: () => Promise.resolve(null), unload: () => undefined };
    const guard = guardSectionLoads([shown, left, { load: () => Promise.resolve("blob:section") }]);
    await shown.load();
    await left.load();
    left.unload();
    guard.release();
    expect(revoked).toEqual(["blob:page-2", "blob:page-1"]);
  });

  it("gives a section that loads its own address", async () => {
    const section = { load: () => Promise.resolve("blob:section") };
    guardSectionLoads([section]);
    expect(await section.load()).toBe("blob:section");
  });

  it.each([
    ["fails", () => Promise.reject(new TypeError("bad inflation"))],
    ["gives no document", () => Promise.resolve(null)],
  ])("fails a jump into a section whose load %s, and gives its page again after the jump", async (_name, load) => {
    vi.stubGlobal("URL", { createObjectURL: () => "blob:page", revokeObjectURL: () => undefined });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const section = { load };
    const guard = guardSectionLoads([section]);
    await expect(guard.duringJump(() => section.load())).rejects.toThrow();
    expect(await section.load()).toBe("blob:page");
    await expect(guard.duringJump(async () => "moved")).resolves.toBe("moved");
  });
});
