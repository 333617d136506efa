import { describe, expect, it } from "vitest";
import { EntryNames } from "./entryNames";

const names = (...filenames: string[]) => new EntryNames(filenames.map((filename) => ({ filename })));

describe("EntryNames", () => {
  const zip = names("OEBPS/ação.xhtml".normalize("NFD"), "OEBPS/coração.xhtml".normalize("NFC"), "OEBPS/capitulo.xhtml", "OEBPS/Dois.xhtml", "OEBPS/DOIS.xhtml", "OEBPS/exato.xhtml", "OEBPS/EXATO.xhtml");

  it.each([
    ["the same name", "OEBPS/capitulo.xhtml", "OEBPS/capitulo.xhtml"],
    ["a composed name for a decomposed entry", "OEBPS/ação.xhtml".normalize("NFC"), "OEBPS/ação.xhtml".normalize("NFD")],
    ["a decomposed name for a composed entry", "OEBPS/coração.xhtml".normalize("NFD"), "OEBPS/coração.xhtml".normalize("NFC")],
    ["a name in other letter case", "oebps/CAPITULO.XHTML", "OEBPS/capitulo.xhtml"],
    ["an exact name among names that differ only in case", "OEBPS/EXATO.xhtml", "OEBPS/EXATO.xhtml"],
  ])("finds %s", (_name, name, found) => {
    expect(zip.find(name)?.filename).toBe(found);
  });

  it.each([
    ["a name two entries could be", "OEBPS/dois.xhtml"],
    ["a name no entry has", "OEBPS/nenhum.xhtml"],
  ])("finds nothing for %s", (_name, name) => {
    expect(zip.find(name)).toBeUndefined();
  });
});
