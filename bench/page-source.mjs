// Page modules for the benchmarks' scripts: a TypeScript module of web/ turned into plain
// JavaScript whose exports become local names, to be run in the window with executeAsyncScript.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { transformWithOxc } from "vite";

const ROOT = join(import.meta.dirname, "..");

/** The module at `path` (relative to the checkout) as a script that declares its exports. */
export async function inlineModule(path) {
  const source = await readFile(join(ROOT, path), "utf8");
  const { code } = await transformWithOxc(source, path, { lang: "ts" });
  if (/^import /m.test(code)) throw new Error(`${path} imports other modules; it cannot be inlined`);
  return code.replace(/^export /gm, "");
}
