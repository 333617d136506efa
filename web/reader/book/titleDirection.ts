// The writing direction a package gives its title and its first creator: EPUB lets `dir` stand on
// the element itself or on any element around it up to the package, the nearest one winning.
import type { TextDirection } from "../../shared/textDirection";

export type { TextDirection };

const DC_NAMESPACE = "http://purl.org/dc/elements/1.1/";
const DIRECTIONS: readonly string[] = ["ltr", "rtl", "auto"];

interface PackageDocument {
  getElementsByTagNameNS(namespace: string, localName: string): ArrayLike<Element>;
}

const isPackageDocument = (value: unknown): value is PackageDocument =>
  value !== null && typeof value === "object" && typeof (value as PackageDocument).getElementsByTagNameNS === "function";

/** The direction the package states for its first title, or undefined when it states none. */
export const readTitleDirection = (opf: unknown): TextDirection | undefined => readStatedDirection(opf, "title");

/** The direction the package states for its first creator, or undefined when it states none. */
export const readAuthorDirection = (opf: unknown): TextDirection | undefined => readStatedDirection(opf, "creator");

function readStatedDirection(opf: unknown, localName: "title" | "creator"): TextDirection | undefined {
  if (!isPackageDocument(opf)) return undefined;
  for (let element: Element | null = opf.getElementsByTagNameNS(DC_NAMESPACE, localName)[0] ?? null; element; element = element.parentElement) {
    const dir = element.getAttribute("dir")?.trim().toLowerCase();
    if (dir && DIRECTIONS.includes(dir)) return dir as TextDirection;
  }
  return undefined;
}

