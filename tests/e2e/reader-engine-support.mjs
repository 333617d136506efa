// Runs the reader controller in the real web engine (WebKitGTK's MiniBrowser driven through
// WebKitWebDriver) on a page built only for the tests, served with the page's own
// content-security policy.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Builder } from "selenium-webdriver";
import { freePort, waitUntil } from "./harness.mjs";

export const ROOT = resolve(fileURLToPath(new URL("../..", import.meta.url)));
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".epub": "application/epub+zip",
};

/** The policy of the shipped page, read from its own meta element. */
export async function pagePolicy() {
  const html = await readFile(join(ROOT, "web/index.html"), "utf8");
  const match = /http-equiv="Content-Security-Policy"\s+content="([^"]+)"/.exec(html);
  if (!match) throw new Error("web/index.html has no content-security policy");
  return match[1];
}

/** The one page that the engine tests and the benches run their scripts in: a surface and a script. */
const PAGE_SHELL = join(ROOT, "tests/e2e/reader-page-shell.html");

/**
 * Builds pages for the web engine into `outDir`: for each `<page>.ts` of `folder` (under the
 * repository) named in `pages`, a `<page>.html` that is the page shell running that script.
 */
export async function buildPages(folder, outDir, pages) {
  const { build } = await import(join(ROOT, "node_modules/vite/dist/node/index.js"));
  const root = join(ROOT, folder);
  const shell = await readFile(PAGE_SHELL, "utf8");
  const htmlOf = new Map(pages.map((page) => [join(root, `${page}.html`), shell.replace('src="./page.ts"', `src="./${page}.ts"`)]));
  await build({
    root,
    base: "/",
    logLevel: "warn",
    configFile: false,
    plugins: [{ name: "reader-page-shell", enforce: "pre", resolveId: (id) => (htmlOf.has(id) ? id : null), load: (id) => htmlOf.get(id) ?? null }],
    build: {
      outDir,
      emptyOutDir: true,
      target: "es2022",
      assetsInlineLimit: 0,
      rollupOptions: { input: Object.fromEntries(pages.map((page) => [page, join(root, `${page}.html`)])) },
    },
  });
}

/** The engine suite's page: the reader controller and the probe the suite drives it through. */
export const buildProbePage = (outDir) => buildPages("tests/e2e/reader-page", outDir, ["index"]);

/** Serves `dir` at "/" and each of `books` (name -> path) under "/books/". */
export async function serve(dir, books, policy) {
  const requests = [];
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    requests.push(path);
    try {
      const file = path.startsWith("/books/") ? books[path.slice(7)] : join(dir, normalize(path === "/" ? "/index.html" : path));
      if (!file || !(await stat(file)).isFile()) throw new Error("missing");
      const headers = { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" };
      if (policy && extname(file) === ".html") headers["Content-Security-Policy"] = policy;
      response.writeHead(200, headers);
      response.end(await readFile(file));
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    origin: `http://localhost:${server.address().port}`,
    requests,
    close: () => new Promise((done) => server.close(done)),
  };
}

async function ensureDisplay(children) {
  if (process.env.DISPLAY) return;
  for (let display = 90; display < 120; display += 1) {
    if (existsSync(`/tmp/.X11-unix/X${display}`)) continue;
    const xvfb = spawn("Xvfb", [`:${display}`, "-screen", "0", "1280x900x24", "-nolisten", "tcp"], { stdio: "ignore" });
    children.push(xvfb);
    await waitUntil(() => existsSync(`/tmp/.X11-unix/X${display}`), `Xvfb did not open display :${display}`, { every: 100 });
    process.env.DISPLAY = `:${display}`;
    return;
  }
  throw new Error("no free X display");
}

/** Starts MiniBrowser under WebKitWebDriver; `stop` ends both (and an Xvfb started here). */
export async function startEngine() {
  const children = [];
  await ensureDisplay(children);
  const profile = await mkdtemp(join(tmpdir(), "reader-engine-"));
  const port = await freePort();
  const webDriver = spawn("WebKitWebDriver", [`--port=${port}`], {
    stdio: "ignore",
    env: { ...process.env, HOME: profile, XDG_DATA_HOME: join(profile, "data"), XDG_CACHE_HOME: join(profile, "cache") },
  });
  children.push(webDriver);
  let attempts = 0;
  const driver = await waitUntil(
    async () => {
      try {
        return await new Builder()
          .usingServer(`http://127.0.0.1:${port}`)
          .withCapabilities({
            browserName: "MiniBrowser",
            "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] },
          })
          .build();
      } catch (error) {
        attempts += 1;
        if (attempts >= 50) throw error;
        return null; // the driver is not listening yet
      }
    },
    "no session on WebKitWebDriver",
    { timeout: Infinity, every: 100 },
  );
  await driver.manage().setTimeouts({ script: 60_000 });
  return {
    driver,
    webDriverPid: webDriver.pid,
    async stop() {
      await driver.quit().catch(() => undefined);
      for (const child of children.reverse()) child.kill();
      await rm(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

/** Runs `probe.<expression>` in the page and gives its (awaited) value. */
export function probe(driver, expression, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     Promise.resolve().then(() => window.readerProbe.${expression}(...args))
       .then((value) => done({ value }), (error) => done({ error: String(error && error.message || error) }));`,
    ...args,
  ).then((answer) => {
    if (answer && "error" in answer) throw new Error(answer.error);
    return answer?.value;
  });
}

/** Polls `condition` (an async function) until it gives a truthy value: the suites' one wait. */
export const waitFor = (condition, what) => waitUntil(condition, `timed out waiting for ${what}`, { every: 100 });
