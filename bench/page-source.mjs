// Page modules for the benchmarks' scripts: TypeScript modules of web/ turned into plain
// JavaScript whose exports become local names, to be run in the window with executeAsyncScript.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { transformWithOxc } from "vite";

const ROOT = join(import.meta.dirname, "..");

/**
 * The module at `path` (relative to the checkout) as a script that declares its exports, after
 * the modules it imports from among `dependencies` (given in the order they are to be declared).
 */
export async function inlineModule(path, dependencies = []) {
  let script = "";
  for (const module of [...dependencies, path]) {
    const source = await readFile(join(ROOT, module), "utf8");
    const { code } = await transformWithOxc(source, module, { lang: "ts" });
    const names = dependencies.map((dependency) => dependency.split("/").pop().replace(/\.ts$/, ""));
    const own = code.replace(/^import [^;]*from "[^"]*\/([^"/]+)";\n/gm, (line, name) => (names.includes(name) ? "" : line));
    if (/^import /m.test(own)) throw new Error(`${module} imports other modules; it cannot be inlined`);
    script += own.replace(/^export /gm, "");
  }
  return script;
}
