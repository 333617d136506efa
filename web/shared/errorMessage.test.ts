import { describe, expect, it } from "vitest";
import { composeBanner, getErrorMessage } from "./errorMessage";

describe("getErrorMessage", () => {
  it.each([
    ["an error's message", new Error("O arquivo sumiu."), "O arquivo sumiu."],
    ["a thrown text, trimmed", "  Falhou no disco.  ", "Falhou no disco."],
    ["an error without a message: the opening's own sentence", new Error(""), "Não foi possível abrir este EPUB."],
    ["a blank text", "   ", "Não foi possível abrir este EPUB."],
    ["anything else", { code: 5 }, "Não foi possível abrir este EPUB."],
  ])("%s", (_name, error, text) => {
    expect(getErrorMessage(error)).toBe(text);
  });

  it("gives the caller's own fallback", () => {
    expect(getErrorMessage(null, "Não foi possível buscar neste EPUB.")).toBe("Não foi possível buscar neste EPUB.");
  });
});

describe("composeBanner", () => {
  it.each([
    ["a reason of its own follows the sentence", new Error("Permissão negada."), "Não foi possível remover o livro. Permissão negada."],
    ["a host's text follows it too", "disk full (os error 28)", "Não foi possível remover o livro. disk full (os error 28)"],
    ["a failure without a reason ends after the sentence", new Error(""), "Não foi possível remover o livro."],
    ["so does a thrown nothing", undefined, "Não foi possível remover o livro."],
  ])("%s", (_name, error, text) => {
    expect(composeBanner("Não foi possível remover o livro.", error)).toBe(text);
  });
});
