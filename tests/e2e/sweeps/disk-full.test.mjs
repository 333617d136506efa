// A full disk in the real program: the data folder lies on a 64 MiB ext4 file system mounted from a
// loop device (root only, as CI runs), filled to about 1 MiB from the end. An import, a backup and a
// restore that need more each report the system's error and leave the library as it was. The mount
// is part of the test: where it cannot be made, the test fails and says why.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { startApp, By } from "../harness.mjs";
import { waitForShellIdle } from "../reader-window.mjs";
import { FIXTURES, bannerText, dataMenu, libraryState, waitForCards, waitForNotice, writeLibrary } from "./crash-sweep-support.mjs";

const NO_SPACE = "No space left on device (os error 28)";

function run(command, args) {
  try {
    return execFileSync(command, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  } catch (error) {
    assert.fail(`the 64 MiB file system for the data folder cannot be made: ${command} ${args.join(" ")}: ${error.stderr || error.message}`);
  }
}

/** A 64 MiB ext4 image mounted at `mountPoint`; answers the function that takes it down again. */
function mountSmallDisk(image, mountPoint) {
  if (process.getuid?.() !== 0) assert.fail("the disk-full test mounts a loop device and must run as root (CI does)");
  run("truncate", ["-s", "64M", image]);
  run("mkfs.ext4", ["-q", "-F", "-m", "0", image]);
  run("mount", ["-o", "loop", image, mountPoint]);
  return () => {
    try {
      execFileSync("umount", ["-l", mountPoint], { stdio: "ignore" });
    } catch {
      // already gone
    }
  };
}

/** Fills the file system that holds `folder` up to `left` free bytes. */
function fillUp(folder, left) {
  const { bavail, bsize } = fs.statfsSync(folder);
  const size = bavail * bsize - left;
  assert.ok(size > 0, "the small disk is already full");
  const filler = path.join(folder, "filler");
  const fd = fs.openSync(filler, "w");
  const chunk = Buffer.alloc(1 << 20, 0x61);
  for (let written = 0; written < size; written += chunk.length) {
    fs.writeSync(fd, chunk, 0, Math.min(chunk.length, size - written));
  }
  fs.fsyncSync(fd);
  fs.closeSync(fd);
}

const BIG_BOOKS = [
  { id: "0c000000-0000-4000-8000-0000000000c1", fixture: "harbour-signals.epub", title: "Grande" },
  { id: "0c000000-0000-4000-8000-0000000000c2", fixture: "salt-marsh-songs.epub", title: "Pequeno" },
];
const RESTORED_BOOKS = [
  { id: "0d000000-0000-4000-8000-0000000000d1", fixture: "vent-du-large.epub", title: "Restaurado A" },
  { id: "0d000000-0000-4000-8000-0000000000d2", fixture: "lantern-ship.epub", title: "Restaurado B" },
];

test("an import, a backup and a restore that run out of space change nothing", { timeout: 300_000 }, async (t) => {
  // a backup made on an ordinary disk, to restore onto the full one
  const maker = await startApp();
  await maker.waitForPage();
  const backups = fs.mkdtempSync(path.join(path.dirname(maker.home), "lumenpage-full-"));
  t.after(() => fs.rmSync(backups, { recursive: true, force: true }));
  const backupFile = path.join(backups, "grande.lumenpage-backup");
  await maker.stop();
  writeLibrary(maker.dataDir, RESTORED_BOOKS, "grande");
  await maker.restart({ dialogAnswers: [backupFile] });
  await maker.waitForPage();
  await waitForCards(maker, RESTORED_BOOKS.length);
  await dataMenu(maker, "Criar backup");
  await waitForNotice(maker, "Backup criado com 2 livros.");
  await maker.quit();

  const app = await startApp();
  const share = path.join(app.home, ".local/share");
  await app.stop();
  const unmount = mountSmallDisk(path.join(backups, "disk.img"), share);
  t.after(async () => {
    await app.quit({ keepHome: true });
    unmount();
    fs.rmSync(app.home, { recursive: true, force: true });
  });
  await app.restart();
  await app.waitForPage();
  await app.stop();
  writeLibrary(app.dataDir, BIG_BOOKS, "cheia");
  const picked = app.copyIn(path.join(FIXTURES, "lantern-ship.epub"));
  const destination = path.join(share, "backup-cheio.lumenpage-backup");
  await app.restart({ dialogAnswers: [picked, destination, backupFile, "Restaurar"] });
  await app.waitForPage();
  await waitForCards(app, BIG_BOOKS.length);
  fillUp(share, 1 << 20);
  const before = libraryState(app.dataDir);

  const expectUnchanged = (what) => {
    assert.deepEqual(libraryState(app.dataDir), before, `${what} changed the library`);
    const strays = fs.readdirSync(share).filter((name) => name.startsWith(".lumenpage-backup-"));
    assert.deepEqual(strays, [], `${what} left a temporary file`);
  };
  const waitForBanner = async (expected, what) => {
    let shown = null;
    await app.driver
      .wait(async () => {
        shown = await bannerText(app);
        return expected instanceof RegExp ? expected.test(shown ?? "") : shown === expected;
      }, 60000)
      .catch(() => assert.fail(`${what}: expected the banner ${JSON.stringify(expected)}, shown ${JSON.stringify(shown)}`));
  };

  const importButton = await app.driver.findElement(By.xpath(`//button[@aria-label="Importar EPUB" or normalize-space(.)="Importar EPUB"]`));
  await app.driver.executeScript("arguments[0].click()", importButton);
  // the file service's own text, which names the file it could not write
  const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  await waitForBanner(new RegExp(`^failed to write file at path: ${escaped(app.dataDir)}/library/[0-9a-f-]{36}\\.epub with error: ${escaped(NO_SPACE)}$`), "import");
  await waitForShellIdle(app, "after the failed import");
  expectUnchanged("the import");

  await dataMenu(app, "Criar backup");
  await waitForBanner(`Não foi possível criar o backup. ${NO_SPACE}`, "backup");
  expectUnchanged("the backup");
  assert.equal(fs.existsSync(destination), false);

  await dataMenu(app, "Restaurar backup");
  await waitForBanner(`Não foi possível restaurar o backup. ${NO_SPACE}`, "restore");
  expectUnchanged("the restore");
  await waitForCards(app, BIG_BOOKS.length);
});
