// @vitest-environment node
import { afterEach, beforeEach, expect, it } from "vitest";
import { createSqlTestBridge, type SqlTestBridge } from "../test-support/sqlTestBridge";
import { messageDialog, openFileDialog, saveFileDialog } from "./dialog";
import { BaseDirectory, mkdir, readFile, remove, writeFile } from "./fs";
import { SqlConnection } from "./sql";

let bridge: SqlTestBridge;
beforeEach(() => {
  bridge = createSqlTestBridge();
  bridge.install();
});
afterEach(() => bridge.close());

const filters = [{ name: "Livro EPUB", extensions: ["epub"] }];
const local = { baseDir: BaseDirectory.AppLocalData };

it.each([
  {
    name: "open dialog",
    call: () => openFileDialog({ multiple: false, directory: false, filters }),
    command: "plugin:dialog|open",
    args: { options: { multiple: false, directory: false, filters } },
  },
  {
    name: "save dialog",
    call: () => saveFileDialog({ title: "Salvar", defaultPath: "a.lumenpage-backup", filters }),
    command: "plugin:dialog|save",
    args: { options: { title: "Salvar", defaultPath: "a.lumenpage-backup", filters } },
  },
  {
    name: "message dialog",
    call: () => messageDialog("Remover?", { title: "Remover livro", kind: "warning", buttons: { OkCancelCustom: ["Remover", "Cancelar"] } }),
    command: "plugin:dialog|message",
    args: { message: "Remover?", title: "Remover livro", kind: "warning", buttons: { OkCancelCustom: ["Remover", "Cancelar"] } },
  },
  {
    name: "read a picked file",
    call: () => readFile("/home/u/a.epub"),
    command: "plugin:fs|read_file",
    args: { path: "/home/u/a.epub" },
    answer: new Uint8Array(),
  },
  {
    name: "create the library folder",
    call: () => mkdir("library", { ...local, recursive: true }),
    command: "plugin:fs|mkdir",
    args: { path: "library", options: { baseDir: "AppLocalData", recursive: true } },
  },
  {
    name: "remove a book",
    call: () => remove("library/x.epub", local),
    command: "plugin:fs|remove",
    args: { path: "library/x.epub", options: { baseDir: "AppLocalData" } },
  },
  {
    name: "write a book",
    call: () => writeFile("library/x.epub", new Uint8Array([80, 75]), local),
    command: "plugin:fs|write_file",
    args: { bytes: new Uint8Array([80, 75]), path: "library/x.epub", options: { baseDir: "AppLocalData" } },
  },
])("$name sends its command with the host's argument shape", async ({ call, command, args, answer = null }) => {
  bridge.handle(command, () => answer);
  await call();
  expect(bridge.calls).toEqual([{ name: command, args }]);
});

it("reads a file's raw answer as bytes", async () => {
  bridge.handle("plugin:fs|read_file", () => new Uint8Array([1, 2, 3]));
  expect(Array.from(await readFile("/tmp/a.epub"))).toEqual([1, 2, 3]);
});

it("answers execute's pair as rows affected and last insert id", async () => {
  const db = await SqlConnection.load("sqlite:reader.db");
  expect(db.path).toBe("sqlite:reader.db");
  await expect(db.execute("INSERT INTO settings (key, value_json, updated_at) VALUES ($1, $2, $3)", ["k", "1", "t"])).resolves.toEqual({
    rowsAffected: 1,
    lastInsertId: 1,
  });
  await expect(db.select("SELECT key, value_json AS valueJson FROM settings")).resolves.toEqual([{ key: "k", valueJson: "1" }]);
});
