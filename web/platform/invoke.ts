// The page half of the command bridge: every request to the host goes through here.
import { getErrorMessage } from "../shared/errorMessage";
import { decodeByteArrayStream, decodeByteArrayText } from "./byteArrayDecoder";

/** Arguments of a command: a JSON object of camelCase keys, or raw bytes (with headers). */
export type CommandArgs = Record<string, unknown> | Uint8Array;

export interface InvokeOptions {
  /** Extra request headers; used with a raw body. */
  headers?: Record<string, string>;
}

/** Sends one request. The default is the web view's own `fetch`; tests put a bridge of their own here. */
export type CommandTransport = (url: string, init: RequestInit) => Promise<Response>;

const COMMAND_BASE_URL = "ipc://localhost/";
const KEY_HEADER = "Lumenpage-Key";

/**
 * The host leaves this run's key on the page's top-level document, before any of the page's
 * scripts, and answers no command without it. It is taken once, when this module loads, and
 * removed, so that no frame opened later (a book's section) can find it.
 */
function takeBridgeKey(): string | null {
  const holder = globalThis as { __lumenpageBridgeKey?: unknown };
  const key = holder.__lumenpageBridgeKey;
  delete holder.__lumenpageBridgeKey;
  return typeof key === "string" ? key : null;
}
const bridgeKey = takeBridgeKey();

const defaultTransport: CommandTransport = (url, init) => fetch(url, init);
let transport: CommandTransport = defaultTransport;

/** Replaces the transport (tests only); null puts the web view's `fetch` back. */
export function setCommandTransport(next: CommandTransport | null): void {
  transport = next ?? defaultTransport;
}

/**
 * Runs a host command. Resolves with the parsed JSON answer, or a Uint8Array for a raw answer;
 * rejects with the host's error text (a string) as the reason.
 */
export async function invokeCommand<T = unknown>(
  name: string,
  args: CommandArgs = {},
  options: InvokeOptions = {},
): Promise<T> {
  const response = await send(name, args, options);
  if (isRaw(response)) {
    return new Uint8Array(await response.arrayBuffer()) as T;
  }
  const text = await response.text();
  return (text === "" ? null : JSON.parse(text)) as T;
}

/**
 * Runs a host command whose answer is bytes: raw, or a JSON array of byte values, which is
 * decoded while it arrives (a large one would otherwise be held as text and numbers first).
 * `expectedBytes`, when the caller knows the answer's size, lets the decoder fill one buffer of
 * exactly that size; an answer of another size is still decoded whole.
 */
export async function invokeBytesCommand(
  name: string,
  args: CommandArgs = {},
  options: InvokeOptions & { expectedBytes?: number } = {},
): Promise<Uint8Array> {
  const response = await send(name, args, options);
  if (isRaw(response)) {
    return new Uint8Array(await response.arrayBuffer());
  }
  const textLength = Number(response.headers.get("Content-Length")) || undefined;
  if (response.body) return decodeByteArrayStream(response.body, textLength, options.expectedBytes);
  return decodeByteArrayText(await response.text(), options.expectedBytes);
}

async function send(name: string, args: CommandArgs, options: InvokeOptions): Promise<Response> {
  const raw = args instanceof Uint8Array;
  const init: RequestInit = {
    method: "POST",
    headers: {
      ...options.headers,
      "Content-Type": raw ? "application/octet-stream" : "application/json",
      ...(bridgeKey === null ? {} : { [KEY_HEADER]: bridgeKey }),
    },
    body: raw ? (args as BodyInit) : JSON.stringify(args),
  };

  let response: Response;
  try {
    response = await transport(COMMAND_BASE_URL + encodeURIComponent(name), init);
  } catch (error) {
    throw errorText(error);
  }
  if (response.status !== 200) {
    throw readErrorBody(await response.text());
  }
  return response;
}

function isRaw(response: Response): boolean {
  return (response.headers.get("Content-Type") ?? "").startsWith("application/octet-stream");
}

// The host sends its error as a JSON string; anything else is passed on as the text it is.
function readErrorBody(text: string): string {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "string" ? value : text;
  } catch {
    return text;
  }
}

// A transport that failed rejects with the text of its error, by the page's one rule.
const errorText = (error: unknown): string => getErrorMessage(error, String(error));
