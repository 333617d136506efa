// The window keeps painting and answering while the host writes or restores a large backup: the
// page's busy state is read and a screenshot taken while the command's temporary archive or
// staging folder is still being written. Were the command on the main thread, the driver would get
// no answer before it had ended. Choosing an action closes the data menu and disables its trigger,
// so what the screen shows meanwhile is the import button's "Aguarde…" beside the disabled "Dados".
// LUMENPAGE_BUSY_BYTES sets the book's size (default 1 GiB).
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, waitUntil } from "../harness.mjs";
import { dataMenu, waitForCards, waitForNotice, writeLibrary } from "./crash-sweep-support.mjs";

const SIZE = Number(process.env.LUMENPAGE_BUSY_BYTES ?? 1024 * 1024 * 1024);

/** A file that passes for a book: the ZIP signature, then filler. */
function bigBook(file) {
  const fd = fs.openSync(file, "w");
  fs.writeSync(fd, Buffer.from([0x50, 0x4b, 0x03, 0x04]));
  const chunk = Buffer.alloc(1 << 24, 0x5a);
  for (let written = 4; written < SIZE; written += chunk.length) fs.writeSync(fd, chunk, 0, Math.min(chunk.length, SIZE - written));
  fs.closeSync(fd);
}

/** The import button's text and whether the data menu's trigger is disabled. */
const busyState = (app) =>
  app.driver.executeScript(
    `const trigger = document.querySelector('button[aria-label="Backup e restauração"]');
     return [...document.querySelectorAll("button.brand-primary-button")].map((b) => b.textContent.trim()).join("|") +
       (trigger?.disabled ? " (Dados disabled)" : "")`,
  );

/** Polls the page while `working` is true; answers how many answers showed the busy state. */
async function watchWhile(app, working, name) {
  let seen = 0;
  await waitUntil(working, `${name}: the host never started its work`, { timeout: Infinity, every: 5 });
  const began = Date.now();
  while (working()) {
    const state = await busyState(app);
    if (state === "Aguarde… (Dados disabled)" && working()) {
      if (seen === 0) await app.screenshot(`busy-${name}`);
      seen += 1;
    }
  }
  console.log(`${name}: ${seen} answers in ${Date.now() - began} ms of work`);
  return seen;
}

test("the window answers and shows the busy state while a large backup is written and restored", { timeout: 600_000 }, async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();
  const folder = app.tempDir("backups");
  const book = path.join(app.home, "big.epub");
  bigBook(book);
  const backupFile = path.join(folder, "grande.lumenpage-backup");
  await app.stop();
  writeLibrary(app.dataDir, [{ id: "0e000000-0000-4000-8000-0000000000e1", file: book, title: "Grande" }], "grande");
  fs.rmSync(book);
  await app.restart({ dialogAnswers: [backupFile, backupFile, "Restaurar"] });
  await app.waitForPage();
  await waitForCards(app, 1);

  const writing = () => fs.readdirSync(folder).some((name) => name.startsWith(".lumenpage-backup-writing"));
  const backupSeen = watchWhile(app, writing, "backup");
  await dataMenu(app, "Criar backup");
  assert.ok((await backupSeen) > 0, "no answer from the page while the archive was written");
  await waitForNotice(app, "Backup criado com 1 livro.");

  const staging = () => fs.readdirSync(app.dataDir).some((name) => name.startsWith(".library-restore"));
  const restoreSeen = watchWhile(app, staging, "restore");
  await dataMenu(app, "Restaurar backup");
  assert.ok((await restoreSeen) > 0, "no answer from the page while the backup was unpacked");
  await waitForNotice(app, "Backup restaurado: 1 livro recuperado.");
  console.log(`busy state: ${await backupSeen} answers while a ${SIZE}-byte book was backed up, ${await restoreSeen} while it was restored`);
});
