import type { PickedFile } from "../shared/types";

export function bytesToHex(bytes: Uint8Array): string {
  let hex = "";
  for (const byte of bytes) hex += byte.toString(16).padStart(2, "0");
  return hex;
}

/** SHA-256 of the file's bytes by the web view's digest; the book's `fileHash`. */
export async function computeFileHash(file: PickedFile): Promise<string> {
  // digest() wants a buffer it may read whole; a view into a larger buffer would hash the rest too
  const copy = file.bytes.slice();
  const digest = await crypto.subtle.digest("SHA-256", copy);
  return bytesToHex(new Uint8Array(digest));
}
