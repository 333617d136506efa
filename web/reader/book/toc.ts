// The book's table of contents as the reader shows it, with bounded size and ids.
import type { TocIndex, TocItem } from "../readerTypes";

export const MAX_TOC_DEPTH = 12;
export const MAX_TOC_ITEMS = 1_000;
export const MAX_TOC_LABEL_LENGTH = 240;
export const MAX_TOC_HREF_LENGTH = 4_096;
export const INVALID_TOC_ITEM_MESSAGE = "Este item do sumário não possui um destino válido.";

const collapseWhiteSpace = (text: string): string => text.replace(/\s+/g, " ").trim();

function tocTarget(href: unknown): string | undefined {
  if (typeof href !== "string" || href.length > MAX_TOC_HREF_LENGTH) return undefined;
  const target = href.trim();
  return target && !target.includes("\0") ? target : undefined;
}

export function buildToc(toc: unknown): TocIndex {
  const targets = new Map<string, string>();
  const itemIdsByHref = new Map<string, string>();
  const seen = new Set<object>();
  let counter = 0;

  const walk = (list: unknown, depth: number): TocItem[] => {
    if (!Array.isArray(list) || depth > MAX_TOC_DEPTH || counter >= MAX_TOC_ITEMS) return [];
    const items: TocItem[] = [];
    for (const entry of list) {
      if (counter >= MAX_TOC_ITEMS || entry === null || typeof entry !== "object" || seen.has(entry)) continue;
      seen.add(entry);
      const { label: rawLabel, href, subitems } = entry as { label?: unknown; href?: unknown; subitems?: unknown };
      const label = typeof rawLabel === "string" ? collapseWhiteSpace(rawLabel.slice(0, MAX_TOC_LABEL_LENGTH * 4)) : "";
      const target = tocTarget(href);
      if (!label && target === undefined && !(Array.isArray(subitems) && subitems.length > 0)) continue;
      const id = `toc-${counter}`;
      counter += 1;
      const fallbackLabel = `Seção ${counter}`;
      const children = walk(subitems, depth + 1);
      if (!label && target === undefined && children.length === 0) continue;
      if (target !== undefined) {
        targets.set(id, target);
        if (!itemIdsByHref.has(target)) itemIdsByHref.set(target, id);
      }
      items.push({
        id,
        label: (label || fallbackLabel).slice(0, MAX_TOC_LABEL_LENGTH),
        navigable: target !== undefined,
        children,
      });
    }
    return items;
  };

  return { items: walk(toc, 0), targets, itemIdsByHref };
}

/** The `href` of the relocate detail's `tocItem`, or null. */
export function getTocItemHref(detail: unknown): string | null {
  if (detail === null || typeof detail !== "object") return null;
  const tocItem = (detail as { tocItem?: unknown }).tocItem;
  if (tocItem === null || typeof tocItem !== "object") return null;
  const href = (tocItem as { href?: unknown }).href;
  return typeof href === "string" ? href : null;
}

/** The target of a navigable item, or the error shown to the user. */
export function requireTocTarget(toc: TocIndex, id: string): string {
  const target = toc.targets.get(id);
  if (target === undefined) throw new Error(INVALID_TOC_ITEM_MESSAGE);
  return target;
}
