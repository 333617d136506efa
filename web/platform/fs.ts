// Client of the host's file-access service.
import { invokeBytesCommand, invokeCommand } from "./invoke";

/** Base folders that the file-access service resolves paths against. */
export const BaseDirectory = {
  AppLocalData: "AppLocalData",
} as const;
export type BaseDirectory = (typeof BaseDirectory)[keyof typeof BaseDirectory];

export interface FsOptions {
  baseDir?: BaseDirectory;
}

export interface MkdirOptions extends FsOptions {
  recursive?: boolean;
}

/** Reads a whole file; without a base folder the path is a full path (a picked file). */
export async function readFile(path: string, options?: FsOptions): Promise<Uint8Array> {
  return invokeBytesCommand("plugin:fs|read_file", options ? { path, options } : { path });
}

/** Writes a whole file; the bytes travel as the raw body, the path and options in headers. */
export async function writeFile(path: string, bytes: Uint8Array, options: FsOptions = {}): Promise<void> {
  await invokeCommand("plugin:fs|write_file", bytes, {
    headers: {
      "Lumenpage-Path": encodeURIComponent(path),
      "Lumenpage-Options": encodeURIComponent(JSON.stringify(options)),
    },
  });
}

export async function mkdir(path: string, options: MkdirOptions = {}): Promise<void> {
  await invokeCommand("plugin:fs|mkdir", { path, options });
}

export async function remove(path: string, options: FsOptions = {}): Promise<void> {
  await invokeCommand("plugin:fs|remove", { path, options });
}
