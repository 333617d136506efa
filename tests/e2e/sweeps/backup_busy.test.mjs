// The window keeps painting and answering while the host writes or restores a large backup: the
// busy label of the data menu is read and a screenshot taken while the command's temporary archive
// or staging folder is still being written. Were the command on the main thread, the driver would
// get no answer before it had ended. LUMENPAGE_BUSY_BYTES sets the book's size (default 256 MiB;
// the closing figures were taken with 1 GiB).
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp } from "../harness.mjs";
import { dataMenu, sleep, waitForCards, waitForNotice, writeLibrary } from "./crash-sweep-support.mjs";

const SIZE = Number(process.env.LUMENPAGE_BUSY_BYTES ?? 256 * 1024 * 1024);

/** A file that passes for a book: the ZIP signature, then filler. */
function bigBook(file) {
  const fd = fs.openSync(file, "w");
  fs.writeSync(fd, Buffer.from([0x50, 0x4b, 0x03, 0x04]));
  const chunk = Buffer.alloc(1 << 24, 0x5a);
  for (let written = 4; written < SIZE; written += chunk.length) fs.writeSync(fd, chunk, 0, Math.min(chunk.length, SIZE - written));
  fs.closeSync(fd);
}

const busyLabel = (app) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('.library-data-menu strong, [role=menu] strong, button strong')].map((e) => e.textContent)",
  );

/** Polls the page while `working` is true; answers how many answers came with `label` shown. */
async function watchWhile(app, working, label) {
  let seen = 0;
  while (!working()) await sleep(5);
  while (working()) {
    const labels = await busyLabel(app);
    if (labels.includes(label) && working()) {
      await app.screenshot(`busy-${label.replace(/\W+/g, "")}-${seen}`);
      seen += 1;
    }
  }
  return seen;
}

test("the busy labels stay on screen while a large backup is written and restored", { timeout: 600_000 }, async (t) => {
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
  const backupSeen = watchWhile(app, writing, "Criando backup…");
  await dataMenu(app, "Criar backup");
  assert.ok((await backupSeen) > 0, "no answer from the page while the archive was written");
  await waitForNotice(app, "Backup criado com 1 livro.");

  const staging = () => fs.readdirSync(app.dataDir).some((name) => name.startsWith(".library-restore"));
  const restoreSeen = watchWhile(app, staging, "Restaurando…");
  await dataMenu(app, "Restaurar backup");
  assert.ok((await restoreSeen) > 0, "no answer from the page while the backup was unpacked");
  await waitForNotice(app, "Backup restaurado: 1 livro recuperado.");
  console.log(`busy labels: ${await backupSeen} answers while a ${SIZE}-byte book was backed up, ${await restoreSeen} while it was restored`);
});
