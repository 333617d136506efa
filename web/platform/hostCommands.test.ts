import { describe, expect, it } from "vitest";
import { HOST_COMMANDS, findHostCommand, hostArguments } from "./hostCommands";

describe("hostArguments", () => {
  it("puts the values under the described keys, in their order, a byte array as its numbers", () => {
    expect(hostArguments("write_library_cover", "id", "png", Uint8Array.from([137, 80]))).toEqual({
      bookId: "id",
      extension: "png",
      bytes: [137, 80],
    });
    expect(Object.keys(hostArguments("restore_local_backup_files", "/b", "{}"))).toEqual(["sourcePath", "expectedManifestJson"]);
    expect(hostArguments("complete_local_backup_restore")).toEqual({});
  });

  it.each([
    ["a command the host does not have", () => hostArguments("read_library_files", "a.epub"), "The host has no command read_library_files."],
    ["too few values", () => hostArguments("create_local_backup", "/b"), "The host command create_local_backup takes 2 arguments."],
    ["too many values", () => hostArguments("inspect_local_backup", "/b", "x"), "The host command inspect_local_backup takes 1 arguments."],
  ])("refuses %s", (_name, call, message) => {
    expect(call).toThrow(message);
  });

  it("finds each command, each described once", () => {
    const names = HOST_COMMANDS.map((command) => command.name);
    expect(new Set(names).size).toBe(names.length);
    for (const command of HOST_COMMANDS) expect(findHostCommand(command.name)).toBe(command);
  });
});
