// Labels for contents entries that show only an image. The rendering library labels an entry
// with its text (else the link's title), so an entry made of an image alone comes without a label;
// the navigation document's image says what it shows in its `alt`, else its `title`.

const EPUB_NAMESPACE = "http://www.idpf.org/2007/ops";

interface TocEntry {
  label?: unknown;
  subitems?: unknown;
}

const childrenNamed = (parent: Element, name: string): Element[] =>
  Array.from(parent.children).filter((child) => child.localName === name);

const blank = (value: unknown): boolean => typeof value !== "string" || value.trim() === "";

function imageLabel(link: Element): string | undefined {
  const images = Array.from(link.getElementsByTagNameNS("*", "img"));
  for (const attribute of ["alt", "title"]) {
    for (const image of images) {
      const text = image.getAttribute(attribute)?.replace(/\s+/g, " ").trim();
      if (text) return text;
    }
  }
  return undefined;
}

/** Walks an `ol` of the navigation document beside the entries that the library made of it. */
function labelList(list: Element | undefined, entries: unknown): void {
  if (!list || !Array.isArray(entries)) return;
  childrenNamed(list, "li").forEach((item, index) => {
    const entry = entries[index] as TocEntry | null | undefined;
    if (entry === null || typeof entry !== "object") return;
    const link = childrenNamed(item, "a")[0] ?? childrenNamed(item, "span")[0];
    if (link && blank(entry.label)) {
      const label = imageLabel(link);
      if (label) entry.label = label;
    }
    labelList(childrenNamed(item, "ol")[0], entry.subitems);
  });
}

/** Gives the entries of `toc` (as the library parsed them from `nav`) the labels of their images. */
export function labelImageEntries(toc: unknown, nav: Document): void {
  if (!Array.isArray(toc)) return;
  const tocNav = Array.from(nav.getElementsByTagNameNS("*", "nav")).find((element) =>
    (element.getAttributeNS(EPUB_NAMESPACE, "type") ?? "").split(/\s+/).includes("toc"),
  );
  if (tocNav) labelList(childrenNamed(tocNav, "ol")[0], toc);
}
