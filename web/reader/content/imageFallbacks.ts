// Pictures inside a page (an `img`, an SVG `image`, a style sheet's `url()`) whose type the engine
// does not show give way to the first item of their manifest fallback chain that it shows, as a
// spine item does: the resource is loaded from the fallback's file, typed as the fallback.
import { mediaTypeEssence } from "./bookContent";
import { MAX_FALLBACK_CHAIN } from "./bookSpine";

const OPF_NAMESPACE = "http://www.idpf.org/2007/opf";

/** The picture types every reading system shows. */
const SHOWN_IMAGE_TYPES = new Set(["image/gif", "image/jpeg", "image/png", "image/webp", "image/svg+xml"]);

export const isShownImageType = (type: string): boolean => SHOWN_IMAGE_TYPES.has(mediaTypeEssence(type) ?? "");

export interface ManifestResource {
  id: string;
  /** The path in the zip. */
  href: string;
  type: string;
  /** The id of the next item of its fallback chain. */
  fallback: string | null;
}

export interface ImageFallback {
  href: string;
  type: string;
}

/**
 * For each picture of a type the engine does not show, the first item of its fallback chain that
 * it shows, by the picture's path. The chain is walked up to `MAX_FALLBACK_CHAIN` items and never
 * twice through one item; a picture whose chain holds nothing shown keeps its own file.
 */
export function imageFallbacks(resources: readonly ManifestResource[]): Map<string, ImageFallback> {
  const byId = new Map<string, ManifestResource>();
  for (const resource of resources) if (!byId.has(resource.id)) byId.set(resource.id, resource);
  const fallbacks = new Map<string, ImageFallback>();
  for (const resource of byId.values()) {
    const essence = mediaTypeEssence(resource.type);
    if (!essence?.startsWith("image/") || isShownImageType(resource.type) || fallbacks.has(resource.href)) continue;
    const seen = new Set<ManifestResource>([resource]);
    for (let at = byId.get(resource.fallback ?? ""); at && !seen.has(at) && seen.size < MAX_FALLBACK_CHAIN; at = byId.get(at.fallback ?? "")) {
      seen.add(at);
      if (!isShownImageType(at.type)) continue;
      fallbacks.set(resource.href, { href: at.href, type: at.type });
      break;
    }
  }
  return fallbacks;
}

interface OpenedPackage {
  opf?: unknown;
  manifest?: { id?: unknown; href?: unknown; mediaType?: unknown }[];
}

/**
 * The manifest's items with their fallbacks: the paths and types as the book resolved them, the
 * fallbacks (which the book does not keep) read from its parsed package document.
 */
export function manifestResources(resources: OpenedPackage | undefined): ManifestResource[] {
  const opf = resources?.opf;
  const fallbackOf = new Map<string, string>();
  if (opf instanceof Document) {
    for (const item of Array.from(opf.getElementsByTagNameNS(OPF_NAMESPACE, "item"))) {
      const id = item.getAttribute("id");
      const fallback = item.getAttribute("fallback");
      if (id && fallback && !fallbackOf.has(id)) fallbackOf.set(id, fallback);
    }
  }
  return (resources?.manifest ?? []).flatMap(({ id, href, mediaType }) =>
    typeof id === "string" && typeof href === "string" && typeof mediaType === "string"
      ? [{ id, href, type: mediaType, fallback: fallbackOf.get(id) ?? null }]
      : [],
  );
}

interface ResourceDetail {
  readonly name?: unknown;
  data: unknown;
  type: unknown;
}

/**
 * A listener for the book's "data" events that hands a picture of a type the engine does not
 * show its fallback's data and type. It runs before the documents are cleaned, which then see the
 * fallback's type.
 */
export function fallBackForImages(
  fallbacks: ReadonlyMap<string, ImageFallback>,
  load: (href: string, type: string) => Promise<Blob | null> | Blob | null,
): (event: Event) => void {
  return (event) => {
    const detail = (event as CustomEvent<ResourceDetail>).detail;
    const fallback = typeof detail.name === "string" ? fallbacks.get(detail.name) : undefined;
    if (!fallback) return;
    detail.data = Promise.resolve().then(() => load(fallback.href, fallback.type));
    detail.type = fallback.type;
  };
}
