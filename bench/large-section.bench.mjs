// A note of a 2 MB endnotes section (4,500 notes, one XHTML file): from the jump to the frame that
// shows it, through the reader controller and through bare foliate-js in the same web engine, for
// a note near the start of the section, one in its middle and one near its end, after the book's
// first page is open. The engine draws without compositing, as the program does without a GPU.
// Run: xvfb-run -a node bench/large-section.bench.mjs   (ROUNDS=n for more rounds, default 3)
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { endnotesBook, ENDNOTE_COUNT } from "../tests/fixtures/make-long-books.mjs";
import { pagePolicy, serve, startEngine } from "../tests/e2e/reader-engine-support.mjs";
import { buildReaderPages, median } from "./bench-support.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const NOTES = [12, Math.round(ENDNOTE_COUNT / 2), ENDNOTE_COUNT - 5];

const work = await mkdtemp(join(tmpdir(), "large-section-bench-"));
try {
  await buildReaderPages(join(work, "page"));
  await writeFile(join(work, "endnotes.epub"), endnotesBook());
  const server = await serve(join(work, "page"), { "endnotes.epub": join(work, "endnotes.epub") }, await pagePolicy());
  // drawn as the program draws on a machine without a GPU: without compositing
  process.env.WEBKIT_DISABLE_COMPOSITING_MODE = "1";
  const engine = await startEngine();
  await engine.driver.manage().setTimeouts({ script: 180_000 });
  const run = (script, ...args) =>
    engine.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1]; ${script}.then(done, (e) => done(String(e)));`,
      ...args,
    );
  try {
    const times = Object.fromEntries(NOTES.map((note) => [note, { controller: [], bare: [] }]));
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const page of ["bare", "controller"]) {
        for (const note of NOTES) {
          await engine.driver.get(`${server.origin}/${page}.html`);
          await engine.driver.wait(() => engine.driver.executeScript("return typeof window.benchOpen === 'function'"), 60000);
          const opened = await run("window.benchOpen(arguments[0])", "/books/endnotes.epub");
          if (typeof opened !== "number") throw new Error(`${page} could not open the book: ${opened}`);
          // the renderer takes no jump for 100 ms after a turn, the first page's among them
          await new Promise((resolve) => setTimeout(resolve, 1000));
          const ms = await run("window.benchGoTo(arguments[0])", `OEBPS/endnotes.xhtml#note-${note}`);
          if (typeof ms !== "number") throw new Error(`${page} could not go to note ${note}: ${ms}`);
          times[note][page].push(ms);
        }
      }
    }
    for (const note of NOTES) {
      const controller = median(times[note].controller);
      const bare = median(times[note].bare);
      console.log(
        `note ${note} of ${ENDNOTE_COUNT} (2 MB section): on screen ${controller.toFixed(0)} ms through the controller, ` +
          `${bare.toFixed(0)} ms bare foliate-js (ratio ${(controller / bare).toFixed(2)}; aim: under 3000 ms and under bare)`,
      );
    }
  } finally {
    await engine.stop();
    await server.close();
  }
} finally {
  await rm(work, { recursive: true, force: true });
}
