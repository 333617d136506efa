// The host's own commands as config/host-commands.json describes them; the host's dispatch is
// built from the same file. Each command has its name, whether the host takes the local data
// folder for it, and its arguments in the order the host takes them: each a key, a kind ("text",
// a string; "bytes", an array of numbers 0 to 255) and, for a path, the dialog ("open" or "save")
// the user must have picked it in. The page's calls and its tests' stand-ins name the keys
// through it, so no key is written twice.
import described from "../../config/host-commands.json";
import { invokeBytesCommand, invokeCommand, type InvokeOptions } from "./invoke";

export interface HostArgument {
  key: string;
  kind: "text" | "bytes";
  picked?: "open" | "save";
}

export interface HostCommand {
  name: string;
  localData: boolean;
  arguments: readonly HostArgument[];
}

export const HOST_COMMANDS: readonly HostCommand[] = described.commands as readonly HostCommand[];

/** The description of `name`, or undefined when the host has no such command of its own. */
export function findHostCommand(name: string): HostCommand | undefined {
  return HOST_COMMANDS.find((command) => command.name === name);
}

/**
 * The arguments of `name` as the host reads them: the values given, in the order of its
 * described arguments, under their keys (a byte array as its numbers).
 */
export function hostArguments(name: string, ...values: unknown[]): Record<string, unknown> {
  const command = findHostCommand(name);
  if (!command) throw new Error(`The host has no command ${name}.`);
  if (values.length !== command.arguments.length) {
    throw new Error(`The host command ${name} takes ${command.arguments.length} arguments.`);
  }
  return Object.fromEntries(
    command.arguments.map(({ key, kind }, index) => {
      const value = values[index];
      return [key, kind === "bytes" && value instanceof Uint8Array ? Array.from(value) : value];
    }),
  );
}

/** Runs the host command `name` with its arguments' values in their described order. */
export function invokeHostCommand<T = unknown>(name: string, ...values: unknown[]): Promise<T> {
  return invokeCommand<T>(name, hostArguments(name, ...values));
}

/** The same for a command that answers bytes (invokeBytesCommand). */
export function invokeHostBytesCommand(
  name: string,
  values: unknown[],
  options: InvokeOptions & { expectedBytes?: number } = {},
): Promise<Uint8Array> {
  return invokeBytesCommand(name, hostArguments(name, ...values), options);
}
