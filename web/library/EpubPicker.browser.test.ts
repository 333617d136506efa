import { afterEach, describe, expect, it } from "vitest";
import { EpubPicker } from "./EpubPicker";

function fileInput(): HTMLInputElement {
  const input = document.querySelector<HTMLInputElement>('input[type="file"]');
  if (!input) throw new Error("no file field");
  return input;
}

function choose(input: HTMLInputElement, files: File[]) {
  Object.defineProperty(input, "files", { value: files });
  input.dispatchEvent(new Event("change"));
}

describe("EpubPicker outside the desktop host", () => {
  afterEach(() => document.body.replaceChildren());

  it("offers a hidden EPUB file field and gives the chosen file", async () => {
    const picking = new EpubPicker().pick();
    const input = fileInput();
    expect(input.accept).toBe(".epub,application/epub+zip");
    expect(input.hidden).toBe(true);

    choose(input, [new File([Uint8Array.from([4, 5])], "Iracema.epub")]);

    await expect(picking).resolves.toEqual({ name: "Iracema.epub", bytes: Uint8Array.from([4, 5]) });
    expect(document.querySelector("input")).toBeNull();
  });

  it.each([
    { name: "a.pdf", content: [1], text: "Selecione um arquivo com a extensão .epub." },
    { name: "a.epub", content: [], text: "O arquivo selecionado está vazio." },
  ])("refuses $name before reading it", async ({ name, content, text }) => {
    const picking = new EpubPicker().pick();
    choose(fileInput(), [new File([Uint8Array.from(content)], name)]);

    await expect(picking).rejects.toThrow(text);
    expect(document.querySelector("input")).toBeNull();
  });

  it.each([
    { name: "the chooser is cancelled", act: (input: HTMLInputElement) => input.dispatchEvent(new Event("cancel")) },
    { name: "no file is chosen", act: (input: HTMLInputElement) => choose(input, []) },
  ])("gives null when $name", async ({ act }) => {
    const picking = new EpubPicker().pick();
    act(fileInput());

    await expect(picking).resolves.toBeNull();
    expect(document.querySelector("input")).toBeNull();
  });
});
