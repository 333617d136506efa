// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EpubPicker } from "./EpubPicker";
import { InvalidEpubFileError } from "./epubFile";
import { createTestHost, type TestHost } from "../test-support/testHost";

describe("EpubPicker in the desktop host", () => {
  let host: TestHost;

  beforeEach(() => {
    vi.stubGlobal("location", { protocol: "lumenpage:" });
    host = createTestHost();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    host.close();
  });

  it("opens the EPUB dialog and reads the chosen file whole", async () => {
    host.answerDialogs(host.pickable("Iracema.epub", Uint8Array.from([1, 2, 3])));

    const file = await new EpubPicker().pick();

    expect(file).toEqual({ name: "Iracema.epub", bytes: Uint8Array.from([1, 2, 3]) });
    expect(host.bridge.calls[0]).toEqual({
      name: "plugin:dialog|open",
      args: { options: { multiple: false, directory: false, filters: [{ name: "Livro EPUB", extensions: ["epub"] }] } },
    });
    expect(host.hostCalls()).toEqual(["plugin:dialog|open", "plugin:fs|read_file"]);
  });

  it("gives null when the dialog is cancelled and reads nothing", async () => {
    host.answerDialogs(null);
    await expect(new EpubPicker().pick()).resolves.toBeNull();
    expect(host.hostCalls()).toEqual(["plugin:dialog|open"]);
  });

  it.each([
    { name: "notes.txt", bytes: [1], text: "Selecione um arquivo com a extensão .epub." },
    { name: "empty.epub", bytes: [], text: "O arquivo selecionado está vazio." },
  ])("refuses $name after reading it", async ({ name, bytes, text }) => {
    host.answerDialogs(host.pickable(name, Uint8Array.from(bytes)));

    const picking = new EpubPicker().pick();

    await expect(picking).rejects.toBeInstanceOf(InvalidEpubFileError);
    await expect(picking).rejects.toThrow(text);
    expect(host.hostCalls()).toEqual(["plugin:dialog|open", "plugin:fs|read_file"]);
  });

  it("fails with the file service's text when the file cannot be read", async () => {
    host.answerDialogs(host.dataFolder + "/missing.epub");
    host.bridge.handle("plugin:fs|read_file", () => {
      throw "No such file or directory (os error 2)";
    });
    await expect(new EpubPicker().pick()).rejects.toBe("No such file or directory (os error 2)");
  });
});
