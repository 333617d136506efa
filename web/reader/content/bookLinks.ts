// Every link of a book goes through the reader: one inside the book moves the reader there, one
// that leaves it does nothing, and no click ever moves a book frame. The rendering library follows
// HTML links itself; image-map areas, SVG links (`xlink:href`) and MathML `href` it leaves to the
// engine, which would load their target into the frame.

const XLINK_NAMESPACE = "http://www.w3.org/1999/xlink";

export interface LinkingView {
  book: { sections: { resolveHref?: (href: string) => string }[]; isExternal?: (href: string) => boolean };
  goTo(target: string): Promise<unknown>;
}

/** The nearest element at or above the click's target that names an address, and that address. */
function linkAt(target: EventTarget | null): { element: Element; href: string } | null {
  // the frame's nodes belong to another window, so no instanceof here
  let node = target as Node | null;
  if (node && node.nodeType !== Node.ELEMENT_NODE) node = node.parentNode;
  for (let element = node as Element | null; element && element.nodeType === Node.ELEMENT_NODE; element = element.parentElement) {
    const href = element.getAttribute("href") ?? element.getAttributeNS(XLINK_NAMESPACE, "href");
    if (href !== null) return { element, href };
  }
  return null;
}

/** Handles clicks on the links of a displayed section, before the section's own handlers. */
export function guardBookLinks(doc: Document, view: LinkingView, index: number): void {
  doc.addEventListener(
    "click",
    (event) => {
      const link = linkAt(event.target);
      if (!link) return;
      event.preventDefault();
      // The library's own handler takes the nearest `a[href]`, inside the book and out; the engine
      // may match an SVG link that has only `xlink:href`, which that handler cannot read.
      const anchor = (event.target as Element).closest?.("a[href]");
      if (anchor && anchor.getAttribute("href") !== null) return;
      event.stopPropagation();
      const section = view.book.sections[index];
      const href = section?.resolveHref?.(link.href) ?? link.href;
      if (view.book.isExternal?.(href) ?? true) return;
      view.goTo(href).catch((error: unknown) => console.warn("Não foi possível seguir a ligação do livro.", error));
    },
    true,
  );
}
