// The host's commands answer bytes as a JSON array of numbers ("[80,75,3,4]"). A book of
// 100 MB is some 360 MB of such text: this decoder scans the answer's bytes as they arrive,
// straight into a Uint8Array, so neither the whole text nor an array of numbers is ever held.
import { nextTask } from "../shared/nextTask";

const MALFORMED = "A resposta do aplicativo não é uma lista de bytes válida.";
const OUT_OF_RANGE = "A resposta do aplicativo traz um valor fora da faixa de 0 a 255.";

// where the scan stands
const BEFORE = 0; // nothing but blanks yet; "[" expected
const FIRST = 1; // after "[": a value or "]"
const NUMBER = 2; // inside a value's digits
const AFTER = 3; // after a value: "," or "]"
const NEXT = 4; // after ",": a value
const DONE = 5; // after "]": only blanks

// An answer of n values takes at least 2n text bytes; one of random bytes about 3.57n.
const TEXT_BYTES_PER_VALUE = 3.5;
const MIN_CAPACITY = 4096;

const isBlank = (c: number) => c === 32 || c === 10 || c === 13 || c === 9;

function fail(message: string, offset: number): never {
  throw new Error(`${message} (posição ${offset})`);
}

export class ByteArrayDecoder {
  private out: Uint8Array;
  private count = 0;
  private state = BEFORE;
  private value = 0;
  private offset = 0;

  /**
   * Sizes the first buffer: `byteCount`, when the caller knows how many bytes to expect (a book's
   * recorded size), makes it exact, so the bytes are never copied; else `textLength` (the
   * answer's Content-Length) gives an estimate.
   */
  constructor(textLength?: number, byteCount?: number) {
    const estimate = textLength ? Math.ceil(textLength / TEXT_BYTES_PER_VALUE) : 0;
    this.out = new Uint8Array(byteCount && byteCount > 0 ? byteCount : Math.max(MIN_CAPACITY, estimate));
  }

  /**
   * Scans the next piece of the answer; throws on the first byte that breaks the format. Values as
   * the host writes them ("7,", "42,", "255,") are taken whole, a value at a time; anything else (the
   * brackets, blanks, a value cut by the piece's end, the last value, what breaks the format) is
   * read a byte at a time, which also finds where an error lies.
   */
  push(chunk: Uint8Array): void {
    let { out, count, state, value } = this;
    const length = chunk.length;
    let capacity = out.length;
    let i = 0;
    for (;;) {
      if (state === NEXT || state === FIRST) {
        while (i + 4 <= length && count !== capacity) {
          const first = chunk[i] - 48;
          if (first >>> 0 > 9) break;
          const second = chunk[i + 1];
          if (second === 44) {
            out[count++] = first;
            i += 2;
            state = NEXT;
            continue;
          }
          const secondDigit = second - 48;
          if (secondDigit >>> 0 > 9 || first === 0) break;
          const third = chunk[i + 2];
          if (third === 44) {
            out[count++] = first * 10 + secondDigit;
            i += 3;
            state = NEXT;
            continue;
          }
          const thirdDigit = third - 48;
          const whole = first * 100 + secondDigit * 10 + thirdDigit;
          if (thirdDigit >>> 0 > 9 || whole > 255 || chunk[i + 3] !== 44) break;
          out[count++] = whole;
          i += 4;
          state = NEXT;
        }
      }
      if (i >= length) break;
      const c = chunk[i];
      if (c >= 48 && c <= 57) {
        if (state === NUMBER) {
          if (value === 0) fail(MALFORMED, this.offset + i); // a leading zero, as JSON has none
          value = value * 10 + (c - 48);
          if (value > 255) fail(OUT_OF_RANGE, this.offset + i);
        } else if (state === FIRST || state === NEXT) {
          state = NUMBER;
          value = c - 48;
        } else {
          fail(MALFORMED, this.offset + i);
        }
      } else if (c === 44 || c === 93) {
        if (state === NUMBER || state === AFTER) {
          if (count === capacity) {
            out = this.grow(out, count);
            capacity = out.length;
          }
          out[count++] = value;
          state = c === 44 ? NEXT : DONE;
        } else if (c === 93 && state === FIRST) {
          state = DONE;
        } else {
          fail(MALFORMED, this.offset + i);
        }
      } else if (isBlank(c)) {
        if (state === NUMBER) state = AFTER;
      } else if (c === 91 && state === BEFORE) {
        state = FIRST;
      } else {
        fail(MALFORMED, this.offset + i);
      }
      i++;
    }
    this.offset += length;
    this.out = out;
    this.count = count;
    this.state = state;
    this.value = value;
  }

  /**
   * The decoded bytes, exactly their length: the buffer itself, or a view of it when little of it
   * is left unused (no second copy of a large book), else a copy. Throws when the answer stopped short.
   */
  finish(): Uint8Array {
    if (this.state !== DONE) fail(MALFORMED, this.offset);
    const { out, count } = this;
    if (count === out.length) return out;
    return out.length - count <= count / 8 ? out.subarray(0, count) : out.slice(0, count);
  }

  private grow(out: Uint8Array, count: number): Uint8Array {
    const next = new Uint8Array(Math.ceil(out.length * 1.5));
    next.set(out.subarray(0, count));
    return next;
  }
}

/** Decodes a whole answer held as text (an answer that came without a body stream). */
export function decodeByteArrayText(text: string, byteCount?: number): Uint8Array {
  const decoder = new ByteArrayDecoder(text.length, byteCount);
  decoder.push(new TextEncoder().encode(text));
  return decoder.finish();
}

/**
 * Hands a scanned piece's memory back at once. The pieces are garbage as soon as they are
 * scanned, but with a large decoded buffer alive the collector lets some 400 MiB of them (for a
 * 150 MB book) pile up before it runs. A piece that is the whole of its buffer is detached to an
 * empty one, which frees it there and then; where the engine cannot, the collector frees it later.
 */
function release(piece: Uint8Array): void {
  const buffer = piece.buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer };
  if (piece.byteOffset !== 0 || piece.byteLength !== buffer.byteLength) return;
  if (typeof buffer.transfer === "function") buffer.transfer(0);
}

/**
 * How long the scan runs before it lets the page's other tasks in. Pieces already queued are handed
 * over without waiting for a task, so a large answer arriving faster than it is scanned would
 * otherwise hold the page's thread for as long as it streams: no frame, no input, and the host,
 * its checks unanswered for seconds, would take the page for hung.
 */
const SCAN_SLICE_MS = 50;

/** Decodes an answer's body as it arrives. */
export async function decodeByteArrayStream(
  body: ReadableStream<Uint8Array>,
  textLength?: number,
  byteCount?: number,
): Promise<Uint8Array> {
  const decoder = new ByteArrayDecoder(textLength, byteCount);
  const reader = body.getReader();
  let sliceStart = performance.now();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      decoder.push(value);
      release(value);
      if (performance.now() - sliceStart > SCAN_SLICE_MS) {
        await nextTask();
        sliceStart = performance.now();
      }
    }
  } catch (error) {
    await reader.cancel().catch(() => undefined);
    throw error;
  }
  return decoder.finish();
}
