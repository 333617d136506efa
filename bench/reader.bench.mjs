// Time to the first rendered page, from the open call, of moby-dick.epub and of a 25 MB EPUB
// (a fixture with its images padded), through the reader controller and through a bare
// foliate-js page in the same web engine; and the web process's memory after opening.
// Run: xvfb-run -a node bench/reader.bench.mjs   (ROUNDS=n for more rounds, default 5)
import { execFileSync } from "node:child_process";
import { mkdtemp, readFile, readdir, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { zipStored } from "../tests/fixtures/make-scripted-book.mjs";
import { pagePolicy, ROOT, serve, startEngine } from "../tests/e2e/reader-engine-support.mjs";
import { SAMPLE_BOOKS as FIXTURES } from "../tests/fixtures/sample-books.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 5);
const TARGET_BYTES = 25 * 1024 * 1024;

/** childrens-literature.epub with its images padded (trailing bytes, stored) up to about 25 MB. */
async function paddedBook(path) {
  const source = join(FIXTURES, "childrens-literature.epub");
  const names = execFileSync("unzip", ["-Z1", source], { encoding: "utf8" }).split("\n").filter(Boolean);
  const entries = names.map((name) => [name, execFileSync("unzip", ["-p", source, name], { maxBuffer: 1 << 28 })]);
  const images = entries.filter(([name]) => /\.(jpe?g|png|gif)$/i.test(name));
  const size = entries.reduce((sum, [, data]) => sum + data.length, 0);
  const padding = Math.ceil((TARGET_BYTES - size) / images.length);
  for (const entry of images) entry[1] = Buffer.concat([entry[1], Buffer.alloc(padding, 0x20)]);
  await writeFile(path, zipStored(entries));
}

function webProcessMemory(rootPid) {
  const parents = new Map();
  const names = new Map();
  for (const pid of execFileSync("ls", ["/proc"], { encoding: "utf8" }).split("\n").filter((p) => /^\d+$/.test(p))) {
    try {
      const status = execFileSync("cat", [`/proc/${pid}/status`], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
      parents.set(pid, /PPid:\s+(\d+)/.exec(status)?.[1]);
      names.set(pid, { name: /Name:\s+(\S+)/.exec(status)?.[1], rss: Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) });
    } catch {
      // gone
    }
  }
  const descends = (pid) => {
    for (let p = pid; p; p = parents.get(p)) if (p === String(rootPid)) return true;
    return false;
  };
  return [...names].filter(([pid, { name }]) => name?.startsWith("WebKitWebProces") && descends(pid)).reduce((sum, [, { rss }]) => sum + rss, 0);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const work = await mkdtemp(join(tmpdir(), "reader-bench-"));
try {
  const { build } = await import(join(ROOT, "node_modules/vite/dist/node/index.js"));
  await build({
    root: join(ROOT, "bench/reader-pages"),
    logLevel: "warn",
    configFile: false,
    build: {
      outDir: join(work, "page"),
      emptyOutDir: true,
      target: "es2022",
      rollupOptions: { input: { controller: join(ROOT, "bench/reader-pages/controller.html"), bare: join(ROOT, "bench/reader-pages/bare.html") } },
    },
  });
  await paddedBook(join(work, "padded-25mb.epub"));
  const books = { "moby-dick.epub": join(FIXTURES, "moby-dick.epub"), "padded-25mb.epub": join(work, "padded-25mb.epub") };
  const server = await serve(join(work, "page"), books, await pagePolicy());
  const engine = await startEngine();
  try {
    for (const [name, path] of Object.entries(books)) {
      const size = (await stat(path)).size;
      const times = { controller: [], bare: [] };
      let memory = 0;
      for (let round = 0; round < ROUNDS; round += 1) {
        for (const page of ["bare", "controller"]) {
          await engine.driver.get(`${server.origin}/${page}.html`);
          const ms = await engine.driver.executeAsyncScript(
            "const done = arguments[arguments.length - 1]; window.benchOpen(arguments[0]).then(done, (e) => done(String(e)));",
            `/books/${name}`,
          );
          if (typeof ms !== "number") throw new Error(`${page} could not open ${name}: ${ms}`);
          times[page].push(ms);
          if (page === "controller") memory = Math.max(memory, webProcessMemory(engine.webDriverPid));
        }
      }
      const controller = median(times.controller);
      const bare = median(times.bare);
      console.log(
        `${name} (${(size / 1048576).toFixed(1)} MiB): first page ${controller.toFixed(0)} ms through the controller, ` +
          `${bare.toFixed(0)} ms bare foliate-js (ratio ${(controller / bare).toFixed(2)}, aim < 1.5); ` +
          `web process ${(memory / 1024).toFixed(0)} MiB after opening`,
      );
    }
  } finally {
    await engine.stop();
    await server.close();
  }
} finally {
  await rm(work, { recursive: true, force: true });
}
