// Kill sweeps of a restore and of an import in the real program. Each point starts the program
// on the old library, cuts it off with SIGKILL (at the Nth file-system call of the host thread that
// does the work, counted in a first uninterrupted run, or just before the Nth request of the page,
// the statements of its transaction included), starts it again and compares the library with the
// state before and the state after: every run must end equal to one of them, the preferences too.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, By } from "../harness.mjs";
import { waitForReader, waitForShellIdle } from "../reader-window.mjs";
import { PREFERENCES } from "../../fixtures/stored-records.mjs";
import {
  FIXTURES, copyData, dataMenu, libraryState, setPreferences, storedPreferences, storedRows, waitForCards, waitForNotice, writeLibrary,
} from "./crash-sweep-support.mjs";
import { chosen, countPoints, report, sweep, syscallPointsOf, wholeSweep } from "./kill-points.mjs";

const OLD_BOOKS = [
  { id: "0a000000-0000-4000-8000-0000000000a1", fixture: "salt-marsh-songs.epub", title: "Velho A" },
  { id: "0a000000-0000-4000-8000-0000000000a2", fixture: "garden-stories.epub", title: "Velho B" },
];
const NEW_BOOKS = [
  { id: "0b000000-0000-4000-8000-0000000000b1", fixture: "garden-stories.epub", title: "Novo A" },
  { id: "0b000000-0000-4000-8000-0000000000b2", fixture: "salt-marsh-songs.epub", title: "Novo B" },
  { id: "0b000000-0000-4000-8000-0000000000b3", fixture: "vent-du-large.epub", title: "Novo C" },
];
// The defaults, and the description's sample, which differs from them in every key.
const OLD_PREFERENCES = PREFERENCES.defaults;
const NEW_PREFERENCES = PREFERENCES.sample;

/** Which of the two states the library is in after a restart, or a failure that says how it differs. */
async function classify(app, before, after, what, normalize, dialogAnswers) {
  await app.restart({ dialogAnswers });
  await app.waitForPage();
  const preferences = await storedPreferences(app);
  const state = normalize(libraryState(app.dataDir), what);
  const equals = (expected) => JSON.stringify(state) === JSON.stringify(expected);
  const which = equals(before.state) ? "before" : equals(after.state) ? "after" : null;
  if (which === null) {
    assert.fail(`${what}: the library is neither the one before nor the one after:\n${JSON.stringify(state, null, 1)}`);
  }
  const prefs = [before.preferences, after.preferences].some((p) => JSON.stringify(p) === JSON.stringify(preferences));
  assert.ok(prefs, `${what}: the preferences are neither old nor new: ${JSON.stringify(preferences)}`);
  return which;
}

/** The judge of a sweep whose every point must end as the library before or the one after. */
const beforeOrAfter = ({ before, after, normalize = (s) => s, dialogAnswers }) => async (app, point) => {
  const which = await classify(app, before, after, point.label, normalize, dialogAnswers);
  // a run that ended as before leaves the program running on the old library, ready for the next
  return { outcome: which, ready: which === "before" };
};

const endings = (outcomes) => `${outcomes.before ?? 0} ended as before, ${outcomes.after ?? 0} as after`;

test("a restore killed at any point leaves the old library or the new one", { timeout: 1_500_000 }, async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();
  const backupFile = path.join(app.tempDir("backups"), "nova.lumenpage-backup");
  const saved = path.join(app.home, "saved-data");

  // the new library, saved into a backup by the program itself
  await app.stop();
  writeLibrary(app.dataDir, NEW_BOOKS, "nova");
  await app.restart({ dialogAnswers: [backupFile] });
  await app.waitForPage();
  await setPreferences(app, NEW_PREFERENCES);
  await waitForCards(app, NEW_BOOKS.length);
  await dataMenu(app, "Criar backup");
  await waitForNotice(app, `Backup criado com ${NEW_BOOKS.length} livros.`);
  await setPreferences(app, OLD_PREFERENCES);
  await app.stop();

  // the old library, kept (after one start, which adds the host's record table) to start every run from
  writeLibrary(app.dataDir, OLD_BOOKS, "velha");
  await app.restart();
  await app.waitForPage();
  const before = { state: libraryState(app.dataDir), preferences: await storedPreferences(app) };
  assert.deepEqual(before.preferences, OLD_PREFERENCES);
  await app.stop();
  copyData(app.dataDir, saved);

  const dialogAnswers = [backupFile, "Restaurar"];
  const start = (a) => waitForCards(a, OLD_BOOKS.length);
  const action = (a) => dataMenu(a, "Restaurar backup");
  const done = (a) => waitForNotice(a, `Backup restaurado: ${NEW_BOOKS.length} livros recuperados.`);
  const counted = await countPoints(app, { saved, dialogAnswers, start, action, done, thread: "lumen-backup" });
  const after = { state: libraryState(app.dataDir), preferences: await storedPreferences(app) };
  assert.deepEqual(after.state.rows.books.map((b) => b.id), NEW_BOOKS.map((b) => b.id));
  assert.deepEqual(after.preferences, NEW_PREFERENCES);
  assert.deepEqual(after.state.leftovers, []);

  // every file-system call of the backup thread, and a stop before every request of the flow up
  // to the one after the swap (the rows' transaction and the record included)
  const syscallPoints = syscallPointsOf(counted, "lumen-backup");
  const first = counted.requests.indexOf("inspect_local_backup");
  const last = counted.requests.indexOf("complete_local_backup_restore") + 1;
  assert.ok(first >= 0 && last > first, counted.requests.join(" "));
  const requestPoints = counted.requests
    .slice(first, last + 1)
    .map((name, i) => ({ request: first + i + 1, label: `before request ${first + i + 1} (${name})` }));
  const outcomes = await sweep(app, {
    saved, dialogAnswers, start, action, points: [...chosen(syscallPoints), ...chosen(requestPoints)],
    judge: beforeOrAfter({ before, after, dialogAnswers }),
  });
  if (wholeSweep()) assert.ok(outcomes.before > 0 && outcomes.after > 0, JSON.stringify(outcomes));
  report("restore", syscallPoints, requestPoints, endings(outcomes));
});

test("an import killed at any point leaves the library without the book or with it", { timeout: 900_000 }, async (t) => {
  const picked = path.join(FIXTURES, "lantern-ship.epub");
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();
  const epub = app.copyIn(picked);
  const saved = path.join(app.home, "saved-data");
  await app.stop();
  writeLibrary(app.dataDir, OLD_BOOKS, "velha");
  copyData(app.dataDir, saved);
  await app.restart();
  await app.waitForPage();
  await setPreferences(app, OLD_PREFERENCES);
  const before = { state: libraryState(app.dataDir), preferences: await storedPreferences(app) };
  await app.stop();
  copyData(app.dataDir, saved);

  const dialogAnswers = [epub];
  const start = (a) => waitForCards(a, OLD_BOOKS.length);
  const action = async (a) => {
    const button = await a.driver.findElement(By.xpath(`//button[@aria-label="Importar EPUB" or normalize-space(.)="Importar EPUB"]`));
    await a.driver.executeScript("arguments[0].click()", button);
  };
  // imported, opened, its cover stored and its metadata written; the rows alone are read while the
  // program still writes, since a cover's temporary file may be renamed between listing and reading it
  const done = async (a) => {
    await a.driver.wait(
      async () => storedRows(a.dataDir).books.some((b) => b.file_name === "lantern-ship.epub" && b.cover_path),
      30000,
      "the imported book got no cover",
    );
    await waitForShellIdle(a, "after the import");
    await waitForReader(a, "after the import");
  };
  const counted = await countPoints(app, { saved, dialogAnswers, start, action, done, thread: "main" });
  const after = { state: libraryState(app.dataDir), preferences: await storedPreferences(app) };
  assert.equal(after.state.rows.books.length, OLD_BOOKS.length + 1);

  // the main thread's calls on the data folder (the file service writes there), and a stop
  // before every request from the picker's answer to the cover's row
  const lines = fs.readFileSync(counted.log, "utf8").split("\n");
  const seen = {};
  const syscallPoints = [];
  for (const line of lines) {
    const match = /^(\w+)\(/.exec(line);
    if (!match) continue;
    seen[match[1]] = (seen[match[1]] ?? 0) + 1;
    if (line.includes(app.dataDir)) {
      syscallPoints.push({ thread: "main", syscall: match[1], n: seen[match[1]], label: `main ${match[1]} #${seen[match[1]]}` });
    }
  }
  const first = counted.requests.indexOf("plugin:dialog|open");
  const requestPoints = counted.requests
    .slice(first + 1)
    .map((name, i) => ({ request: first + i + 2, label: `before request ${first + i + 2} (${name})` }));
  assert.ok(requestPoints.length > 3, counted.requests.join(" "));
  // A cut-off import ends without the book or with it; the opening that follows may not have run,
  // so the new book is compared without what the opening writes (its metadata, cover and
  // position) and without the time of its import, after checking that its cover file and its row
  // agree.
  const oldIds = new Set(OLD_BOOKS.map((b) => b.id));
  const normalize = (state, what) => {
    const added = state.rows.books.filter((b) => !oldIds.has(b.id));
    const text = JSON.stringify(state, (key, value) => {
      if (key === "reading_positions") return value.filter((row) => oldIds.has(row.book_id));
      if (key === "files") {
        const covers = value.filter((line) => /^covers\/[^ ]+ /.test(line) && !oldIds.has(line.slice(7, 43)));
        const named = added.filter((b) => b.cover_path).map((b) => b.cover_path.slice("library/".length));
        assert.deepEqual(covers.map((line) => line.split(" ")[0]), named, `${what}: a cover without its row, or a row without its cover`);
        return value.filter((line) => !covers.includes(line));
      }
      if (key === "books") return value.map((b) => (oldIds.has(b.id) ? b : { ...b, title: "", author: null, cover_path: null, added_at: "", last_opened_at: null }));
      return value;
    });
    const named = JSON.parse(added.reduce((all, b) => all.replaceAll(b.id, "NEW"), text));
    // the new book's row and file sorted by its fixed name, not by where its random id fell
    named.rows.books.sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    named.files.sort();
    return named;
  };
  const outcomes = await sweep(app, {
    saved, dialogAnswers, start, action, points: [...chosen(syscallPoints), ...chosen(requestPoints)],
    judge: beforeOrAfter({
      before: { ...before, state: normalize(before.state, "before") }, after: { ...after, state: normalize(after.state, "after") },
      normalize, dialogAnswers,
    }),
  });
  if (wholeSweep()) assert.ok(outcomes.before > 0 && outcomes.after > 0, JSON.stringify(outcomes));
  report("import", syscallPoints, requestPoints, endings(outcomes));
});
