// The web engine's own inspector, reached over its HTTP server (WEBKIT_INSPECTOR_HTTP_SERVER):
// scripts run in the page, a full garbage collection, heap snapshots. The inspector and the
// browser automation share one remote-inspection channel, so a page measured this way is driven
// through the inspector alone.
import { spawn } from "node:child_process";
import WebSocket from "ws";
import { freePort } from "../tests/e2e/harness.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));


/** Starts `binary` with its inspector served on a free port; gives the process and the address. */
export async function spawnInspectable(binary, args, env) {
  const address = `127.0.0.1:${await freePort()}`;
  const child = spawn(binary, args, { env: { ...env, WEBKIT_INSPECTOR_HTTP_SERVER: address }, stdio: ["ignore", "ignore", "pipe"] });
  let output = "";
  child.stderr.on("data", (data) => (output += data));
  child.output = () => output;
  return { child, address };
}

/** The page's inspector, once the page at a URL that `matches` is listed. */
export async function connectInspector(address, matches = () => true, timeout = 60000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      const listing = await (await fetch(`http://${address}/`, { signal: AbortSignal.timeout(2000) })).text();
      const targets = [...listing.matchAll(/class="targeturl">([^<]*)<.*?ws=' \+ window\.location\.host \+ '([^']+)'/g)];
      const found = targets.find(([, url]) => matches(url));
      if (found) return await Inspector.connect(`ws://${address}${found[2]}`);
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`no inspectable page at ${address}`);
    await sleep(100);
  }
}

export class Inspector {
  #socket;
  #target = null;
  #next = 1;
  #pending = new Map();
  #targetReady;
  #listeners = new Set();

  constructor(socket) {
    this.#socket = socket;
    let ready;
    this.#targetReady = new Promise((resolve) => (ready = resolve));
    socket.on("close", () => {
      for (const waiting of this.#pending.values()) waiting.reject(new Error("the inspector's connection closed"));
      this.#pending.clear();
    });
    socket.on("message", (data) => {
      const message = JSON.parse(String(data));
      // a page loaded again is a new target of the same page
      if (message.method === "Target.targetCreated" && message.params.targetInfo.type === "page") {
        this.#target = message.params.targetInfo.targetId;
        ready();
      } else if (message.method === "Target.dispatchMessageFromTarget") {
        const inner = JSON.parse(message.params.message);
        if (inner.method) for (const listener of this.#listeners) listener(inner);
        const waiting = this.#pending.get(inner.id);
        if (!waiting) return;
        this.#pending.delete(inner.id);
        if (inner.error) waiting.reject(new Error(inner.error.message));
        else waiting.resolve(inner.result);
      }
    });
  }

  static async connect(url) {
    const socket = new WebSocket(url, { maxPayload: 2 ** 31 });
    await new Promise((resolve, reject) => {
      socket.once("open", resolve);
      socket.once("error", reject);
    });
    const inspector = new Inspector(socket);
    await Promise.race([inspector.#targetReady, sleep(10000).then(() => Promise.reject(new Error("the page target did not appear")))]);
    return inspector;
  }

  /** Calls `listener` with every event of the page's protocol ({method, params}); gives its remover. */
  onEvent(listener) {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** Sends one command of the page's protocol; gives its result. */
  command(method, params = {}) {
    const id = this.#next++;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject });
      this.#socket.send(
        JSON.stringify({ id, method: "Target.sendMessageToTarget", params: { targetId: this.#target, message: JSON.stringify({ id, method, params }) } }),
      );
    });
  }

  /** The value of a script run in the page, its promise awaited; a thrown error rejects. */
  async evaluate(expression) {
    const evaluated = await this.command("Runtime.evaluate", { expression, objectGroup: "bench" });
    let result = evaluated.result;
    if (evaluated.wasThrown) throw new Error(`in the page: ${result.description}`);
    if (result.subtype === "promise" || result.className === "Promise") {
      const awaited = await this.command("Runtime.awaitPromise", { promiseObjectId: result.objectId, returnByValue: true });
      if (awaited.wasThrown) throw new Error(`in the page: ${awaited.result.description ?? JSON.stringify(awaited.result.value)}`);
      result = awaited.result;
    } else if (result.objectId) {
      const value = await this.command("Runtime.callFunctionOn", { objectId: result.objectId, functionDeclaration: "function () { return this; }", returnByValue: true });
      result = value.result;
    }
    await this.command("Runtime.releaseObjectGroup", { objectGroup: "bench" });
    return result.value;
  }

  /** Polls `expression` in the page until it gives a truthy value. */
  async waitFor(expression, what, timeout = 120000) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(50);
    }
  }

  /** A full garbage collection of the page's heap. */
  async collect() {
    await this.command("Heap.gc");
  }

  /** A heap snapshot of the page, parsed (the inspector's own format). */
  async snapshot() {
    await this.command("Heap.enable");
    const { snapshotData } = await this.command("Heap.snapshot");
    await this.command("Heap.disable");
    return JSON.parse(snapshotData);
  }

  close() {
    this.#socket.close();
  }
}
