// Time to the first rendered page, from the open call, of lantern-ship.epub, of a 10 MiB EPUB of
// 2,021 entries (bench/many-entries-book.mjs) and of a 25 MB EPUB (a fixture with its images
// padded), through the reader controller and through a bare
// foliate-js page in the same web engine; and the web process's memory after opening.
// Run: xvfb-run -a node bench/reader.bench.mjs   (ROUNDS=n for more rounds, default 5)
import { mkdtemp, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pagePolicy, serve, startEngine } from "../tests/e2e/reader-engine-support.mjs";
import { buildReaderPages, FIXTURES, median, paddedBook, webProcessMemory } from "./bench-support.mjs";
import { manyEntriesBook } from "./many-entries-book.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 5);
const TARGET_BYTES = 25 * 1024 * 1024;

const work = await mkdtemp(join(tmpdir(), "reader-bench-"));
try {
  await buildReaderPages(join(work, "page"));
  paddedBook(join(work, "padded-25mb.epub"), TARGET_BYTES);
  const books = {
    "lantern-ship.epub": join(FIXTURES, "lantern-ship.epub"),
    "many-entries-10mib.epub": manyEntriesBook(join(work, "many-entries-10mib.epub")),
    "padded-25mb.epub": join(work, "padded-25mb.epub"),
  };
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
          // under load the engine may answer the navigation before the page's module has run
          await engine.driver.wait(() => engine.driver.executeScript("return typeof window.benchOpen === 'function'"), 60000);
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
