import type { PickedFile } from "../shared/types";

export function bytesToHex(bytes: Uint8Array): string {
  let hex = "";
  for (const byte of bytes) hex += byte.toString(16).padStart(2, "0");
  return hex;
}

/** SHA-256 of the file's bytes by the web view's digest; the book's `fileHash`. */
export async function computeFileHash(file: PickedFile): Promise<string> {
  // digest() reads exactly the bytes a view covers, so the picked bytes are hashed where they lie
  const digest = await crypto.subtle.digest("SHA-256", file.bytes as Uint8Array<ArrayBuffer>);
  return bytesToHex(new Uint8Array(digest));
}
