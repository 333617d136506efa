// Changes to a section's markup before the renderer gets it.

const MARKUP_TYPES = new Set(["application/xhtml+xml", "text/html"]);

/**
 * Removes `<meta http-equiv="refresh">`: inside the book's frame it would navigate the section
 * away (to a data: page, say), leaving the reader without its document.
 */
export function withoutMetaRefresh(markup: string, type: string): string {
  if (!/refresh/i.test(markup)) return markup;
  const doc = new DOMParser().parseFromString(markup, type as DOMParserSupportedType);
  const refreshes = Array.from(doc.querySelectorAll("meta[http-equiv]")).filter(
    (meta) => meta.getAttribute("http-equiv")?.trim().toLowerCase() === "refresh",
  );
  if (refreshes.length === 0 || doc.querySelector("parsererror")) return markup;
  for (const meta of refreshes) meta.remove();
  return new XMLSerializer().serializeToString(doc);
}

interface ContentDetail {
  data: unknown;
  type: unknown;
}

/** Listener for the book's `transformTarget` "data" events. */
export function sanitizeSectionData(event: Event): void {
  const detail = (event as CustomEvent<ContentDetail>).detail;
  const type = detail.type;
  if (typeof type !== "string" || !MARKUP_TYPES.has(type)) return;
  detail.data = Promise.resolve(detail.data).then((data) =>
    typeof data === "string" ? withoutMetaRefresh(data, type) : data,
  );
}
