import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// A property that no rule defines leaves its value to inheritance or to transparent without a
// word, so a misspelt name, or a dark value set under a name the light theme does not have, shows
// as a wrong colour only on the screen that has it.
const folder = path.dirname(fileURLToPath(import.meta.url));
const read = (name: string) => readFileSync(path.join(folder, name), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
const sheets = readdirSync(folder)
  .filter((name) => name.endsWith(".css"))
  .map((name) => ({ name, text: read(name) }));

/** Each custom property a block of the text sets, with its value. */
function definitions(text: string): Map<string, string> {
  const found = new Map<string, string>();
  for (const [, name, value] of text.matchAll(/(--[\w-]+)\s*:\s*([^;{}]+);/g)) found.set(name, value.trim());
  return found;
}

const light = definitions(read("foundations.css"));
const dark = definitions(read("dark.css"));
// the grid's spaces before and after its rows are set inline by the grid itself
const SET_BY_SCRIPT = new Set(["--grid-space-before", "--grid-space-after"]);
const darkOnly = (name: string) => name.startsWith("--dark-") || name.startsWith("--error-banner-");

describe("the stylesheets' colour properties", () => {
  it("name only properties the foundations or the dark theme define", () => {
    const unknown = sheets.flatMap(({ name, text }) =>
      [...text.matchAll(/var\(\s*(--[\w-]+)/g)]
        .map(([, property]) => property)
        .filter((property) => !light.has(property) && !SET_BY_SCRIPT.has(property))
        .filter((property) => !(name === "dark.css" && darkOnly(property) && dark.has(property)))
        .map((property) => `${name}: ${property}`),
    );
    expect(unknown).toEqual([]);
  });

  it("set in the dark theme only properties of the light one, besides the dark colours themselves", () => {
    expect([...dark.keys()].filter((name) => !light.has(name) && !darkOnly(name))).toEqual([]);
  });

  it("set again in the dark theme every light property that refers to another one", () => {
    // a reference takes its value where the foundations define it, under the light theme
    const references = [...light].filter(([, value]) => value.includes("var(")).map(([name]) => name);
    expect(references.length).toBeGreaterThan(0);
    expect(references.filter((name) => !dark.has(name))).toEqual([]);
  });
});
