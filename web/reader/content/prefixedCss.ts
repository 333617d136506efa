// The `-epub-` prefixed properties of EPUB 3 style sheets (vertical Japanese books use them a
// lot), written as the properties and values that the web engine supports. The rendering library
// only drops the prefix, and only in linked style sheets: that gives names the engine does not know
// (`text-combine-horizontal`, the value `fullwidth`) and leaves `<style>` elements and `style`
// attributes prefixed, where the engine knows only some of them.

type ValueMap = Readonly<Record<string, string>>;

interface Mapping {
  property: string;
  values?: ValueMap;
}

const TEXT_ORIENTATION_VALUES: ValueMap = {
  "vertical-right": "mixed",
  "rotate-right": "sideways",
  "rotate-normal": "sideways",
  "sideways-right": "sideways",
  "use-glyph-orientation": "mixed",
};

/** Prefixed property (without "-epub-") to the property the engine supports, with renamed values. */
const PREFIXED_PROPERTIES: Readonly<Record<string, Mapping>> = {
  "hyphens": { property: "hyphens" },
  "line-break": { property: "line-break" },
  "text-align-last": { property: "text-align-last" },
  "word-break": { property: "word-break" },
  "text-combine": { property: "text-combine-upright", values: { horizontal: "all" } },
  "text-combine-horizontal": { property: "text-combine-upright" },
  "text-emphasis": { property: "text-emphasis" },
  "text-emphasis-color": { property: "text-emphasis-color" },
  "text-emphasis-position": { property: "text-emphasis-position" },
  "text-emphasis-style": { property: "text-emphasis-style" },
  "text-orientation": { property: "text-orientation", values: TEXT_ORIENTATION_VALUES },
  "text-underline-position": { property: "text-underline-position", values: { alphabetic: "auto" } },
  "writing-mode": { property: "writing-mode" },
  "ruby-position": { property: "ruby-position" },
};

// A declaration's name, after the start of a block, a ";" or white space, and its value up to the
// next ";", "}" or quote. Property names are ASCII, compared without case.
const PREFIXED_DECLARATION = /(^|[{;\s])-epub-([a-z-]+)(\s*:\s*)([^;}"']*)/gi;
const FULLWIDTH_VALUE = /(^|[{;\s])(text-transform\s*:[^;}"']*?)-epub-fullwidth\b/gi;

const own = <T,>(map: Readonly<Record<string, T>>, key: string): T | undefined =>
  Object.hasOwn(map, key) ? map[key] : undefined;

function mapValue(value: string, values: ValueMap | undefined): string {
  if (!values) return value;
  // A renamed keyword takes the digit count after it along: "horizontal 2", the older form of
  // text-combine, combines the whole run, as "all" does.
  return value.replace(/([a-z-]+)(\s+\d+)?/gi, (token, word: string) => own(values, word.toLowerCase()) ?? token);
}

/** CSS text with every listed `-epub-` property and value in the form the engine supports. */
export function mapPrefixedCss(css: string): string {
  if (!/-epub-/i.test(css)) return css;
  return css
    .replace(PREFIXED_DECLARATION, (whole, before: string, name: string, colon: string, value: string) => {
      const mapping = own(PREFIXED_PROPERTIES, name.toLowerCase());
      if (!mapping) return whole;
      return `${before}${mapping.property}${colon}${mapValue(value, mapping.values)}`;
    })
    .replace(FULLWIDTH_VALUE, "$1$2full-width");
}

/** Maps the `<style>` elements and `style` attributes of a section document. */
export function mapPrefixedStyles(doc: Document): void {
  for (const style of Array.from(doc.getElementsByTagNameNS("*", "style"))) {
    const text = style.textContent ?? "";
    const mapped = mapPrefixedCss(text);
    if (mapped !== text) style.textContent = mapped;
  }
  for (const element of Array.from(doc.querySelectorAll("[style]"))) {
    const text = element.getAttribute("style") ?? "";
    const mapped = mapPrefixedCss(text);
    if (mapped !== text) element.setAttribute("style", mapped);
  }
}

interface StyleSheetDetail {
  data: unknown;
  type: unknown;
}

/** An `@import` rule: its address (a string or `url()`) and any conditions, up to its ";". */
const IMPORT_RULE = /@import\s*(?:url\(\s*(?:"[^"]*"|'[^']*'|[^)]*)\s*\)|"[^"]*"|'[^']*')[^;{}]*;?/gi;

/**
 * A sheet's text as the renderer is handed it. The loader rewrites a sheet's links to the book's
 * own copies, but a sheet that a chain of imports reaches again (one that imports itself, two that
 * import each other) is handed over raw, as bytes: there its imports are dropped, which ends the
 * cycle. A sheet that cannot be read is left out, not its section.
 */
async function sheetText(data: unknown): Promise<unknown> {
  try {
    const value = await data;
    if (value instanceof Blob) return mapPrefixedCss((await value.text()).replace(IMPORT_RULE, ""));
    return typeof value === "string" ? mapPrefixedCss(value) : value;
  } catch (error) {
    console.warn("Não foi possível ler uma folha de estilos do EPUB.", error);
    return "";
  }
}

/**
 * Listener for the book's `transformTarget` "data" events: every style sheet of the book reaches
 * the renderer as text (which its own listener, after this one, expects), with its `-epub-`
 * properties mapped and the cycles of its imports cut.
 */
export function mapStyleSheetData(event: Event): void {
  const detail = (event as CustomEvent<StyleSheetDetail>).detail;
  if (typeof detail.type !== "string" || detail.type.split(";")[0].trim().toLowerCase() !== "text/css") return;
  detail.data = sheetText(detail.data);
}
