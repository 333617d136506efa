import { randomBytes } from "node:crypto";
import { deflateRawSync, crc32 } from "node:zlib";
import { describe, expect, it, vi } from "vitest";
import { INFLATE_SLICE_MS, InflationBudget, MIN_BOOK_INFLATED_BYTES, inflationBudgetFor, readEntryBlob, readEntryText } from "./bookEntries";
import { BookContentRefusal } from "./bookTextScan";
import { AT_ONCE_COMPRESSED_BYTES } from "./storedEntries";
import { readZipEntries } from "./zipReader";
import { zipEntries, zipStored } from "../../../tests/fixtures/make-scripted-book.mjs";
import { tasksDuring } from "../../test-support/tasksDuring";

/** A zip of one deflated entry whose headers state `stated` as its inflated size. */
const zipOf = (data: Buffer, stated: number) =>
  zipEntries([{ name: "a.xhtml", method: 8, compressed: deflateRawSync(data), crc: crc32(data), size: data.length, statedSize: stated }]);

async function entryOf(data: Buffer, stated: number) {
  const [entry] = await readZipEntries(new Uint8Array(zipOf(data, stated)));
  return entry;
}

describe("reading zip entries under a bound", () => {
  const text = "<p>olá, mar</p>".repeat(50_000);
  const bytes = Buffer.from(text, "utf8");

  it("reads an entry within its bound whole", async () => {
    expect(await readEntryText(await entryOf(bytes, bytes.length), bytes.length)).toBe(text);
    const blob = await readEntryBlob(await entryOf(bytes, bytes.length), "image/png", bytes.length);
    expect([blob.size, blob.type]).toEqual([bytes.length, "image/png"]);
  });

  it.each([
    ["says it is larger than the bound", bytes.length, bytes.length - 1, "size"],
    ["says it is small but inflates past the bound", 1024, bytes.length - 1, "mismatch"],
    ["inflates past the size it states, within the bound", bytes.length - 1, bytes.length, "mismatch"],
  ])("refuses an entry that %s", async (_name, stated, bound, reason) => {
    await expect(readEntryText(await entryOf(bytes, stated), bound)).rejects.toMatchObject({ reason });
    await expect(readEntryBlob(await entryOf(bytes, stated), undefined, 64 * 1024)).rejects.toThrow(BookContentRefusal);
  });

  it("spends one budget for the whole book: a name read again costs nothing more, another name its size", async () => {
    const budget = new InflationBudget(bytes.length + 1000);
    const entry = await entryOf(bytes, bytes.length);
    expect(await readEntryText(entry, bytes.length, budget)).toBe(text);
    expect(await readEntryText(entry, bytes.length, budget)).toBe(text);
    // the same data under another name, as a zip that lists one entry sixteen times
    const alias = Object.assign(Object.create(Object.getPrototypeOf(entry)), entry, { filename: "b.xhtml" });
    await expect(readEntryBlob(alias, "image/png", bytes.length, budget)).rejects.toMatchObject({ reason: "budget" });
    // past the budget, the rest of the book is refused, and a name refused once is not inflated again
    expect(budget.charge("c.xhtml", 1)).toBe(false);
    expect(budget.mayStart("a.xhtml", bytes.length)).toBe(true);
    expect(budget.mayStart("b.xhtml", 1)).toBe(false);
  });

  it("refuses at once a read whose stated size the budget cannot hold, and a name whose zip lied", async () => {
    const budget = new InflationBudget(bytes.length - 1);
    await expect(readEntryText(await entryOf(bytes, bytes.length), bytes.length, budget)).rejects.toMatchObject({ reason: "budget" });
    const lying = new InflationBudget(10 * bytes.length);
    const entry = await entryOf(bytes, 1024);
    await expect(readEntryText(entry, bytes.length, lying)).rejects.toMatchObject({ reason: "mismatch" });
    expect(lying.mayStart(entry.filename, 1024)).toBe(false);
    await expect(readEntryBlob(entry, undefined, bytes.length, lying)).rejects.toMatchObject({ reason: "mismatch" });
  });

  it("lets the page's other tasks in while a long entry is read, and none while an ordinary one is, however long the book has been open", async () => {
    // every reading of the clock a millisecond later: a slice passes after some fifty pieces
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (now += 1));
    // stored, as pictures are: read in pieces of 32 KiB
    const picture = Buffer.alloc(4 * 1024 * 1024, 0x2a);
    const chapter = Buffer.from("<p>olá, mar</p>".repeat(1_000), "utf8");
    const zip = new Uint8Array(zipStored([["picture.png", picture], ["chapter.xhtml", chapter]]));
    const entries = await readZipEntries(zip);
    expect(await tasksDuring(() => readEntryBlob(entries[0], "image/png", picture.length))).toBeGreaterThan(0);
    // read where it lies in the zip's bytes, its checksum lets them in as well
    expect(await tasksDuring(() => readEntryBlob(entries[0], "image/png", picture.length, undefined, zip))).toBeGreaterThan(0);
    now += 10 * INFLATE_SLICE_MS;
    expect(await tasksDuring(() => readEntryText(entries[1], chapter.length))).toBe(0);
  });

  it("reads an entry stored without compression where it lies in the zip's bytes, and refuses it when damaged", async () => {
    const picture = Buffer.alloc(256 * 1024, 0x2a);
    const chapter = Buffer.from(text, "utf8");
    const zip = new Uint8Array(zipStored([["picture.png", picture], ["chapter.xhtml", chapter]]));
    const [pictureEntry, chapterEntry] = await readZipEntries(zip);
    const throughZipJs = [vi.spyOn(pictureEntry, "getData"), vi.spyOn(chapterEntry, "getData")];
    const blob = await readEntryBlob(pictureEntry, "image/png", picture.length, undefined, zip);
    expect(Buffer.from(await blob.arrayBuffer()).equals(picture)).toBe(true);
    expect(await readEntryText(chapterEntry, chapter.length, new InflationBudget(chapter.length), zip)).toBe(text);
    for (const spy of throughZipJs) expect(spy).not.toHaveBeenCalled();
    // the bounds hold as they do for an inflated entry
    await expect(readEntryText(chapterEntry, chapter.length - 1, undefined, zip)).rejects.toMatchObject({ reason: "size" });
    await expect(readEntryText(chapterEntry, chapter.length, new InflationBudget(chapter.length - 1), zip)).rejects.toMatchObject({
      reason: "budget",
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    // a byte changed in the data: the checksum the zip states no longer holds
    const damaged = zip.slice();
    damaged[zip.indexOf(0x2a) + 1000] = 0x2b;
    await expect(readEntryBlob(pictureEntry, "image/png", picture.length, undefined, damaged)).rejects.toMatchObject({ reason: "corrupt" });
    // no local header where the directory points: zip.js reads it, and refuses it
    const headless = zip.slice();
    headless[0] = 0;
    const [headlessEntry] = await readZipEntries(headless);
    const fallback = vi.spyOn(headlessEntry, "getData");
    await expect(readEntryBlob(headlessEntry, "image/png", picture.length, undefined, headless)).rejects.toMatchObject({ reason: "corrupt" });
    expect(fallback).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });

  it("inflates a small deflated entry in one go from the zip's bytes, under the same bounds, and a large one through zip.js", async () => {
    const zip = new Uint8Array(zipOf(bytes, bytes.length));
    const [entry] = await readZipEntries(zip);
    const throughZipJs = vi.spyOn(entry, "getData");
    expect(await readEntryText(entry, bytes.length, new InflationBudget(bytes.length), zip)).toBe(text);
    expect(throughZipJs).not.toHaveBeenCalled();
    await expect(readEntryText(entry, bytes.length, new InflationBudget(bytes.length - 1), zip)).rejects.toMatchObject({ reason: "budget" });
    // a zip that says the entry is small: zip.js reads it, and refuses it where it passes that size
    const lying = new Uint8Array(zipOf(bytes, 1024));
    const [lyingEntry] = await readZipEntries(lying);
    await expect(readEntryText(lyingEntry, bytes.length, undefined, lying)).rejects.toMatchObject({ reason: "mismatch" });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const crcAt = Buffer.from(zip).indexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02])) + 16;
    const dataAt = 30 + "a.xhtml".length;
    for (const [at, value] of [
      [crcAt, zip[crcAt] ^ 1], // the checksum the zip states no longer holds
      [dataAt, 0x07], // a first block of no kind deflate knows
    ]) {
      const damaged = zip.slice();
      damaged[at] = value;
      const [damagedEntry] = await readZipEntries(damaged);
      await expect(readEntryText(damagedEntry, bytes.length, undefined, damaged)).rejects.toMatchObject({ reason: "corrupt" });
    }
    warn.mockRestore();
    const noise = randomBytes(AT_ONCE_COMPRESSED_BYTES);
    const large = new Uint8Array(
      zipEntries([{ name: "a.png", method: 8, compressed: deflateRawSync(noise), crc: crc32(noise), size: noise.length }]),
    );
    const [largeEntry] = await readZipEntries(large);
    const largeThroughZipJs = vi.spyOn(largeEntry, "getData");
    const blob = await readEntryBlob(largeEntry, "image/png", noise.length, undefined, large);
    expect(Buffer.from(await blob.arrayBuffer()).equals(noise)).toBe(true);
    expect(largeThroughZipJs).toHaveBeenCalledTimes(1);
  });

  it("gives a book four times its own size to inflate, and a small one 256 MiB", () => {
    expect(inflationBudgetFor(600_000)).toBe(MIN_BOOK_INFLATED_BYTES);
    expect(inflationBudgetFor(150_000_000)).toBe(600_000_000);
  });
});
