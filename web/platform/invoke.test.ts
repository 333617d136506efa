// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { invokeBytesCommand, invokeCommand, setCommandTransport } from "./invoke";
import { writeFile } from "./fs";

interface Sent {
  url: string;
  init: RequestInit;
}

function answerWith(response: () => Response): Sent[] {
  const sent: Sent[] = [];
  setCommandTransport(async (url, init) => {
    sent.push({ url, init });
    return response();
  });
  return sent;
}

const json = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });

afterEach(() => setCommandTransport(null));

describe("invokeCommand", () => {
  it("posts the arguments as JSON to the encoded command name", async () => {
    const sent = answerWith(() => json([{ id: 1 }]));
    await expect(invokeCommand("plugin:sql|select", { db: "sqlite:reader.db", values: [] })).resolves.toEqual([
      { id: 1 },
    ]);
    expect(sent[0].url).toBe("ipc://localhost/plugin%3Asql%7Cselect");
    expect(sent[0].init.method).toBe("POST");
    expect(new Headers(sent[0].init.headers).get("Content-Type")).toBe("application/json");
    expect(JSON.parse(sent[0].init.body as string)).toEqual({ db: "sqlite:reader.db", values: [] });
  });

  it("sends the key that the host left for the page, which the page no longer holds", async () => {
    vi.resetModules();
    const holder = globalThis as { __lumenpageBridgeKey?: string };
    holder.__lumenpageBridgeKey = "ab".repeat(32);
    const fresh = await import("./invoke");
    expect("__lumenpageBridgeKey" in globalThis).toBe(false);
    const sent: Sent[] = [];
    fresh.setCommandTransport(async (url, init) => {
      sent.push({ url, init });
      return json(null);
    });
    await fresh.invokeCommand("plugin:sql|load", { db: "sqlite:reader.db" });
    expect(new Headers(sent[0].init.headers).get("Lumenpage-Key")).toBe("ab".repeat(32));
    const plain = answerWith(() => json(null));
    await invokeCommand("plugin:sql|load", { db: "sqlite:reader.db" });
    expect(new Headers(plain[0].init.headers).has("Lumenpage-Key")).toBe(false);
  });

  it("sends an empty object when no arguments are given", async () => {
    const sent = answerWith(() => json(null));
    await expect(invokeCommand("read_library_file")).resolves.toBeNull();
    expect(sent[0].init.body).toBe("{}");
  });

  it("answers raw bytes as a Uint8Array", async () => {
    answerWith(
      () => new Response(new Uint8Array([0, 255, 7]), { headers: { "Content-Type": "application/octet-stream" } }),
    );
    const bytes = await invokeCommand("plugin:fs|read_file", { path: "/tmp/a.epub" });
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(bytes as Uint8Array)).toEqual([0, 255, 7]);
  });

  it.each([
    { name: "a JSON string body", body: JSON.stringify("forbidden path: /etc/passwd"), reason: "forbidden path: /etc/passwd" },
    { name: "a body that is not JSON", body: "Internal error", reason: "Internal error" },
    { name: "a JSON body that is not a string", body: '{"a":1}', reason: '{"a":1}' },
  ])("rejects with the error text itself for $name", async ({ body, reason }) => {
    answerWith(() => new Response(body, { status: 400, headers: { "Content-Type": "application/json" } }));
    await expect(invokeCommand("plugin:fs|read_file", { path: "x" })).rejects.toBe(reason);
  });

  it("rejects with a text when the request itself fails", async () => {
    setCommandTransport(async () => {
      throw new TypeError("Load failed");
    });
    await expect(invokeCommand("plugin:sql|load", { db: "sqlite:reader.db" })).rejects.toBe("Load failed");
  });
});

describe("writeFile", () => {
  it("sends the bytes raw with the path and options in headers", async () => {
    const sent = answerWith(() => json(null));
    await writeFile("library/ä b.epub", new Uint8Array([1, 2, 3]), { baseDir: "AppLocalData" });
    const headers = new Headers(sent[0].init.headers);
    expect(sent[0].url).toBe("ipc://localhost/plugin%3Afs%7Cwrite_file");
    expect(headers.get("Content-Type")).toBe("application/octet-stream");
    expect(decodeURIComponent(headers.get("Lumenpage-Path")!)).toBe("library/ä b.epub");
    expect(JSON.parse(decodeURIComponent(headers.get("Lumenpage-Options")!))).toEqual({ baseDir: "AppLocalData" });
    expect(Array.from(sent[0].init.body as Uint8Array)).toEqual([1, 2, 3]);
  });
});

describe("invokeBytesCommand", () => {
  it.each([
    ["a number array", () => json([1, 2, 255])],
    ["a number array with spaces", () => new Response("[1, 2, 255]", { headers: { "Content-Type": "application/json" } })],
    [
      "raw bytes",
      () => new Response(new Uint8Array([1, 2, 255]), { headers: { "Content-Type": "application/octet-stream" } }),
    ],
  ])("resolves %s as bytes", async (_name, answer) => {
    answerWith(answer);
    const bytes = await invokeBytesCommand("read_library_file", { fileName: "a.epub" });
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(bytes)).toEqual([1, 2, 255]);
  });

  it("rejects with the host's error text", async () => {
    answerWith(() => json("Arquivo não encontrado.", 400));
    await expect(invokeBytesCommand("read_library_file", { fileName: "a.epub" })).rejects.toBe("Arquivo não encontrado.");
  });

  it("rejects an answer that stops inside the array", async () => {
    answerWith(() => new Response("[1,", { headers: { "Content-Type": "application/json" } }));
    await expect(invokeBytesCommand("read_library_file", {})).rejects.toThrow(/lista de bytes válida/);
  });
});
