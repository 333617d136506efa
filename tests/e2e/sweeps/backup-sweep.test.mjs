// A kill sweep of a backup in the real program. Each point starts with an earlier backup of the
// library at the chosen name and cuts the backup off with SIGKILL at the Nth file-system call of
// the host's backup thread (counted in a first uninterrupted run). The program then starts again:
// the chosen name holds a whole backup, and the next backup into that folder leaves that backup
// alone there, whatever the cut-off one had left beside it.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp } from "../harness.mjs";
import { blankStartBook } from "../../fixtures/make-long-books.mjs";
import { rareWordBook, svgSectionBook } from "../../fixtures/make-reader-books.mjs";
import { copyData, dataMenu, waitForCards, waitForNotice, writeLibrary } from "./crash-sweep-support.mjs";
import { chosen, countPoints, report, sweep, syscallPointsOf, wholeSweep } from "./kill-points.mjs";

const BOOKS = [
  { id: "0c000000-0000-4000-8000-0000000000c1", make: blankStartBook, title: "Livro A" },
  { id: "0c000000-0000-4000-8000-0000000000c2", make: rareWordBook, title: "Livro B" },
  { id: "0c000000-0000-4000-8000-0000000000c3", make: svgSectionBook, title: "Livro C" },
];
const NOTICE = `Backup criado com ${BOOKS.length} livros.`;
const NAME = "biblioteca.lumenpage-backup";

const backupFolder = (app) => path.join(app.home, "backups");
const destination = (app) => path.join(backupFolder(app), NAME);
const namesInFolder = (app) => fs.readdirSync(backupFolder(app)).sort();

test("a backup killed at any point leaves only the backup in its folder once the next backup has run", { timeout: 900_000 }, async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();
  const library = BOOKS.map(({ id, make, title }) => {
    const file = path.join(app.tempDir("books"), `${id}.epub`);
    fs.writeFileSync(file, make());
    return { id, file, title };
  });
  await app.stop();
  writeLibrary(app.dataDir, library, "backup");
  const saved = path.join(app.home, "saved-data");
  copyData(app.dataDir, saved);

  // the earlier backup, made by the program itself; every backup of this library has its size
  fs.mkdirSync(backupFolder(app));
  await app.restart({ dialogAnswers: [destination(app)] });
  await app.waitForPage();
  await waitForCards(app, BOOKS.length);
  await dataMenu(app, "Criar backup");
  await waitForNotice(app, NOTICE);
  const earlier = path.join(app.home, "earlier.lumenpage-backup");
  fs.copyFileSync(destination(app), earlier);
  const size = fs.statSync(earlier).size;

  // every run starts with the earlier backup alone in the folder, and the save dialog's answer
  const start = async (a) => {
    fs.rmSync(backupFolder(a), { recursive: true, force: true });
    fs.mkdirSync(backupFolder(a));
    fs.copyFileSync(earlier, destination(a));
    fs.appendFileSync(a.dialogAnswersFile, `${JSON.stringify(destination(a))}\n`);
    await waitForCards(a, BOOKS.length);
  };
  const action = (a) => dataMenu(a, "Criar backup");
  const done = (a) => waitForNotice(a, NOTICE);
  const counted = await countPoints(app, { saved, dialogAnswers: [], start, action, done, thread: "lumen-backup" });
  assert.deepEqual(namesInFolder(app), [NAME]);

  const judge = async (a, point) => {
    await a.restart({ dialogAnswers: [destination(a)] });
    await a.waitForPage();
    await waitForCards(a, BOOKS.length);
    const left = namesInFolder(a).filter((name) => name !== NAME);
    // the cut-off backup replaced the earlier one whole, or not at all
    assert.equal(fs.statSync(destination(a)).size, size, `${point.label}: the backup at ${NAME} is not whole`);
    await dataMenu(a, "Criar backup");
    await waitForNotice(a, NOTICE);
    assert.deepEqual(namesInFolder(a), [NAME], `${point.label}: the next backup kept what the cut-off one left (${left.join(", ")})`);
    assert.equal(fs.statSync(destination(a)).size, size, `${point.label}: the next backup is not whole`);
    // the library is as it was: the next point runs on this program
    return { outcome: left.length > 0 ? "tidied" : "clean", ready: true };
  };
  const points = syscallPointsOf(counted, "lumen-backup");
  const outcomes = await sweep(app, { saved, dialogAnswers: [], start, action, points: chosen(points), judge });
  if (wholeSweep()) assert.ok(outcomes.tidied > 0, JSON.stringify(outcomes));
  report("backup", points, [], `${outcomes.tidied ?? 0} left files beside the backup that the next one removed, ${outcomes.clean ?? 0} left none`);
});
