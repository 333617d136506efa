// @vitest-environment node
import { describe, expect, it } from "vitest";
import { HOST_COMMANDS } from "../platform/hostCommands";
import { invokeCommand } from "../platform/invoke";
import { createSqlTestBridge } from "./sqlTestBridge";

describe("test bridge", () => {
  it("answers a command nobody handles as the host does, and fails the test when it closes", async () => {
    const bridge = createSqlTestBridge();
    bridge.install();
    // A caller that catches the refusal does not hide it.
    await invokeCommand("plugin:fs|exists", { path: "x" }).catch(() => undefined);
    await expect(invokeCommand("read_library_files", {})).rejects.toBe("Command read_library_files not found");
    expect(() => bridge.close()).toThrow("Nothing handles the commands sent: plugin:fs|exists, read_library_files");
  });

  it("closes quietly when every command was handled", async () => {
    const bridge = createSqlTestBridge();
    bridge.install();
    await invokeCommand("plugin:sql|load", { db: "sqlite:reader.db" });
    expect(() => bridge.close()).not.toThrow();
  });

  // Each host command as its description has the host take it: a refusal names the first
  // argument that is missing or of another kind, before any handler runs.
  const described = HOST_COMMANDS.filter((command) => command.arguments.length > 0);
  it.each(described.map((command) => [command.name, command] as const))(
    "refuses %s without its arguments, or with one of another kind",
    async (name, command) => {
      const bridge = createSqlTestBridge();
      let ran = false;
      bridge.handle(name, () => (ran = true));
      bridge.install();
      try {
        const [first] = command.arguments;
        await expect(invokeCommand(name, {})).rejects.toBe(
          `invalid args \`${first.key}\` for command \`${name}\`: command ${name} missing required key ${first.key}`,
        );
        const wrong = first.kind === "text" ? { [first.key]: 5 } : { [first.key]: "5" };
        const expected = first.kind === "text" ? "integer `5`, expected a string" : 'string "5", expected a sequence';
        await expect(invokeCommand(name, wrong)).rejects.toBe(
          `invalid args \`${first.key}\` for command \`${name}\`: invalid type: ${expected}`,
        );
        expect(ran).toBe(false);
      } finally {
        bridge.close();
      }
    },
  );

  it.each([
    ["a byte of 256", [137, 256], "invalid value: integer `256`, expected u8"],
    ["a fractional byte", [1.5], "invalid type: floating point `1.5`, expected u8"],
    ["a lone surrogate in a text", null, "invalid unicode in a string"],
  ])("refuses %s as the host does", async (_name, bytes, reason) => {
    const bridge = createSqlTestBridge();
    bridge.handle("write_library_cover", () => "stored");
    bridge.install();
    try {
      const args = bytes === null ? { bookId: "a", extension: "png\ud800", bytes: [] } : { bookId: "a", extension: "png", bytes };
      const key = bytes === null ? "extension" : "bytes";
      await expect(invokeCommand("write_library_cover", args)).rejects.toBe(
        `invalid args \`${key}\` for command \`write_library_cover\`: ${reason}`,
      );
      await expect(invokeCommand("write_library_cover", { bookId: "a", extension: "png", bytes: [137] })).resolves.toBe("stored");
    } finally {
      bridge.close();
    }
  });
});
