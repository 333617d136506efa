import { describe, expect, it } from "vitest";
import { MAX_FALLBACK_CHAIN } from "./bookSpine";
import { fallBackForImages, imageFallbacks, manifestResources, type ManifestResource } from "./imageFallbacks";

const item = (id: string, type: string, fallback: string | null = null): ManifestResource => ({ id, href: `images/${id}`, type, fallback });
const shown = (resources: ManifestResource[]) => Object.fromEntries(imageFallbacks(resources));

describe("imageFallbacks", () => {
  it("gives a picture the engine does not show the first shown picture of its chain", () => {
    expect(shown([item("a", "image/psd", "b"), item("b", "image/png")])).toEqual({ "images/a": { href: "images/b", type: "image/png" } });
    expect(shown([item("a", "image/vnd.adobe.photoshop", "b"), item("b", "image/tiff", "c"), item("c", "image/svg+xml")])).toEqual({
      "images/a": { href: "images/c", type: "image/svg+xml" },
      "images/b": { href: "images/c", type: "image/svg+xml" },
    });
  });

  it("leaves alone a shown picture, a picture whose chain shows nothing, and what is no picture", () => {
    expect(shown([item("a", "image/jpeg", "b"), item("b", "image/png")])).toEqual({});
    expect(shown([item("a", "image/PNG; x=1", "b"), item("b", "image/gif")])).toEqual({});
    expect(shown([item("a", "image/psd", "b"), item("b", "image/tiff"), item("c", "image/png")])).toEqual({});
    expect(shown([item("a", "image/psd", "missing")])).toEqual({});
    expect(shown([item("a", "application/xhtml+xml", "b"), item("b", "image/png")])).toEqual({});
    expect(shown([item("a", "image/psd", "b"), item("b", "application/xhtml+xml")])).toEqual({});
  });

  it("walks a cycle once and a chain no further than the spine does", () => {
    expect(shown([item("a", "image/psd", "b"), item("b", "image/tiff", "a")])).toEqual({});
    const chain = (length: number) => [
      ...Array.from({ length }, (_, n) => item(`i${n}`, "image/x-unknown", `i${n + 1}`)),
      item(`i${length}`, "image/png"),
    ];
    expect(shown(chain(MAX_FALLBACK_CHAIN - 1))["images/i0"]).toEqual({ href: `images/i${MAX_FALLBACK_CHAIN - 1}`, type: "image/png" });
    expect(shown(chain(MAX_FALLBACK_CHAIN))["images/i0"]).toBeUndefined();
  });

  it("takes the first of two items with one id", () => {
    expect(shown([item("a", "image/psd", "b"), item("b", "image/png"), { ...item("b", "image/gif"), href: "other" }])).toEqual({
      "images/a": { href: "images/b", type: "image/png" },
    });
  });
});

describe("manifestResources", () => {
  it("reads the fallbacks from the package and the paths from the book's manifest", () => {
    const opf = new DOMParser().parseFromString(
      `<package xmlns="http://www.idpf.org/2007/opf"><manifest>
        <item id="a" href="a.psd" media-type="image/psd" fallback="b"/><item id="b" href="b.png" media-type="image/png"/>
      </manifest></package>`,
      "application/xml",
    );
    const manifest = [
      { id: "a", href: "OEBPS/a.psd", mediaType: "image/psd" },
      { id: "b", href: "OEBPS/b.png", mediaType: "image/png" },
      { id: 3, href: "odd", mediaType: "image/png" },
    ];
    expect(manifestResources({ opf, manifest })).toEqual([
      { id: "a", href: "OEBPS/a.psd", type: "image/psd", fallback: "b" },
      { id: "b", href: "OEBPS/b.png", type: "image/png", fallback: null },
    ]);
    expect(manifestResources(undefined)).toEqual([]);
  });
});

describe("fallBackForImages", () => {
  it("hands the picture its fallback's data and type, and nothing else", async () => {
    const loaded: string[] = [];
    const listener = fallBackForImages(new Map([["OEBPS/a.psd", { href: "OEBPS/b.png", type: "image/png" }]]), (href, type) => {
      loaded.push(`${href} ${type}`);
      return new Blob(["png"], { type });
    });
    const event = (name: string) => {
      const detail = { data: Promise.resolve(new Blob(["psd"])), type: "image/psd" };
      Object.defineProperty(detail, "name", { value: name });
      listener(new CustomEvent("data", { detail }));
      return detail;
    };
    const picture = event("OEBPS/a.psd");
    expect(picture.type).toBe("image/png");
    expect(await ((await picture.data) as Blob).text()).toBe("png");
    expect(loaded).toEqual(["OEBPS/b.png image/png"]);
    const other = event("OEBPS/c.psd");
    expect(other.type).toBe("image/psd");
    expect(await ((await other.data) as Blob).text()).toBe("psd");
  });
});
