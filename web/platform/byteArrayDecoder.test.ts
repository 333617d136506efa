// @vitest-environment node
import { describe, expect, it } from "vitest";
import { ByteArrayDecoder, decodeByteArrayStream, decodeByteArrayText } from "./byteArrayDecoder";

const encode = (text: string) => new TextEncoder().encode(text);

/** Feeds the text in pieces cut at the given offsets. */
function decodeInPieces(text: string, cuts: number[]): Uint8Array {
  const bytes = encode(text);
  const decoder = new ByteArrayDecoder(bytes.length);
  let start = 0;
  for (const cut of [...cuts, bytes.length]) {
    decoder.push(bytes.subarray(start, cut));
    start = cut;
  }
  return decoder.finish();
}

const everyByte = JSON.stringify(Array.from({ length: 256 }, (_, i) => i));

describe("ByteArrayDecoder against JSON.parse", () => {
  it.each([
    ["an empty array", "[]"],
    ["an empty array with blanks", " [ ] \n"],
    ["one byte", "[7]"],
    ["zero alone", "[0]"],
    ["every value 0 to 255", everyByte],
    ["blanks between values", "[1 ,\t2,\r\n 255 ]"],
  ])("%s: the same bytes, whole and cut at every offset", (_name, text) => {
    const expected = JSON.parse(text) as number[];
    expect(Array.from(decodeByteArrayText(text))).toEqual(expected);
    for (let cut = 0; cut <= text.length; cut++) {
      expect(Array.from(decodeInPieces(text, [cut]))).toEqual(expected);
    }
  });

  it("keeps a number whole when every piece is one byte", () => {
    const text = "[255,10,100,0,99]";
    const cuts = Array.from({ length: text.length }, (_, i) => i);
    expect(Array.from(decodeInPieces(text, cuts))).toEqual([255, 10, 100, 0, 99]);
  });

  it("gives a buffer of exactly the decoded length, whatever the first guess", () => {
    for (const guess of [undefined, 1, everyByte.length, everyByte.length * 10]) {
      const decoder = new ByteArrayDecoder(guess);
      decoder.push(encode(everyByte));
      expect(decoder.finish().buffer.byteLength).toBe(256);
    }
    const big = JSON.stringify(Array.from({ length: 100_000 }, (_, i) => i % 256));
    expect(decodeInPieces(big, [3, 50_001]).length).toBe(100_000);
  });

  it("fills one buffer of the size the caller expects, and still decodes an answer of another size", () => {
    const big = JSON.stringify(Array.from({ length: 100_000 }, (_, i) => (i * 7) % 256));
    const expected = JSON.parse(big) as number[];
    for (const byteCount of [100_000, 99_999, 1, 100_001, 250_000]) {
      const decoder = new ByteArrayDecoder(big.length, byteCount);
      decoder.push(encode(big));
      const bytes = decoder.finish();
      expect(Array.from(bytes)).toEqual(expected);
      // an exact expectation leaves nothing to copy or to leave unused
      if (byteCount === 100_000) expect(bytes.buffer.byteLength).toBe(100_000);
      expect(bytes.buffer.byteLength).toBeLessThanOrEqual(100_000 * 1.125);
    }
  });

  // JSON.parse refuses these too
  it.each([
    ["empty text", ""],
    ["blanks only", "  "],
    ["no closing bracket", "[1,2"],
    ["a cut after a comma", "[1,"],
    ["a trailing comma", "[1,]"],
    ["a leading comma", "[,1]"],
    ["two commas", "[1,,2]"],
    ["a value after a blank without a comma", "[1 2]"],
    ["a leading zero", "[01]"],
    ["text after the array", "[1]x"],
    ["a second array", "[1][2]"],
    ["no brackets", "1,2"],
  ])("refuses %s with a clear error", (_name, text) => {
    expect(() => JSON.parse(text)).toThrow();
    expect(() => decodeByteArrayText(text)).toThrow(/não é uma lista de bytes válida/);
  });

  // valid JSON, but not the byte values the host writes
  it.each([
    ["a negative value", "[-1]"],
    ["a fraction", "[1.5]"],
    ["an exponent", "[1e2]"],
    ["a text value", '["a"]'],
    ["null", "[null]"],
    ["an object", '{"a":1}'],
    ["a nested array", "[[1]]"],
  ])("refuses %s with a clear error", (_name, text) => {
    expect(() => JSON.parse(text)).not.toThrow();
    expect(() => decodeByteArrayText(text)).toThrow(/não é uma lista de bytes válida/);
  });

  it.each([
    ["a leading zero", "[10,2,255,01,3]", "não é uma lista de bytes válida. (posição 11)"],
    ["a value over 255", "[10,2,255,256,1]", "fora da faixa de 0 a 255. (posição 12)"],
    ["a value of four digits", "[10,2,255,2551,1]", "fora da faixa de 0 a 255. (posição 13)"],
    ["a letter second", "[10,2,255,2x5,1]", "não é uma lista de bytes válida. (posição 11)"],
    ["a sign third", "[10,2,255,10+,1]", "não é uma lista de bytes válida. (posição 12)"],
    ["a cut after a comma", "[10,2,255,", "não é uma lista de bytes válida. (posição 10)"],
  ])("tells where the answer breaks: %s after values written as the host writes them", (_name, text, message) => {
    expect(() => decodeByteArrayText(text)).toThrow(message);
    for (let cut = 0; cut <= text.length; cut++) expect(() => decodeInPieces(text, [cut])).toThrow(message);
  });

  it("reads a long answer as JSON.parse does, cut anywhere", () => {
    const values = Array.from({ length: 5_000 }, (_, i) => (i * 7919 + (i >> 3)) % 256);
    const text = JSON.stringify(values);
    for (const cuts of [[1], [2, 3, 4, 5], [100, 101, 103, 106], [text.length - 5, text.length - 3, text.length - 1]]) {
      expect(Array.from(decodeInPieces(text, cuts))).toEqual(values);
    }
    // a buffer too small at first grows, and the values after it are read as before
    const decoder = new ByteArrayDecoder(undefined, 10);
    decoder.push(encode(text));
    expect(Array.from(decoder.finish())).toEqual(values);
  });

  it.each([
    ["256", "[256]"],
    ["1000", "[1,1000]"],
    ["a value cut over two pieces", "[25,6,2556]"],
  ])("refuses a number over 255: %s", (_name, text) => {
    expect(() => decodeByteArrayText(text)).toThrow(/fora da faixa de 0 a 255/);
    expect(() => decodeInPieces(text, [text.length - 2])).toThrow(/fora da faixa de 0 a 255/);
  });
});

describe("decodeByteArrayStream", () => {
  const streamOf = (pieces: string[]) =>
    new ReadableStream<Uint8Array>({
      start(controller) {
        for (const piece of pieces) controller.enqueue(encode(piece));
        controller.close();
      },
    });

  it("decodes an answer whose numbers fall across the stream's pieces", async () => {
    const bytes = await decodeByteArrayStream(streamOf(["[1", "2,25", "5,0", "]"]));
    expect(Array.from(bytes)).toEqual([12, 255, 0]);
  });

  it("refuses a stream that ends inside the array", async () => {
    await expect(decodeByteArrayStream(streamOf(["[1,2"]))).rejects.toThrow(/lista de bytes válida/);
  });

  it("lets the page's other tasks run while it decodes pieces that are all already there", async () => {
    // 40 MB of text queued at once: each read is answered without waiting for the next task
    const piece = "255,".repeat(250_000);
    const stream = streamOf(["[", ...Array.from({ length: 40 }, () => piece), "0]"]);
    const order: string[] = [];
    setTimeout(() => order.push("other task"), 0);
    const bytes = await decodeByteArrayStream(stream);
    order.push("decoded");
    expect(order).toEqual(["other task", "decoded"]);
    expect(bytes.length).toBe(10_000_001);
    expect(bytes[9_999_999]).toBe(255);
  });
});
