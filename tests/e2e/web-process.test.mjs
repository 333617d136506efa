// When the page's web process ends (killed) or hangs (stopped), the program brings the page back
// on its own: the library with its notice, never the book that was open; the ended page's open
// transaction is let go of, nothing stored is lost, and the next start is an ordinary one.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp, By, until, copyFixtures, tempFolder, waitForScreen, screenOf } from "./harness.mjs";

const NOTICE = "Não foi possível exibir o livro. A biblioteca foi reaberta.";

async function click(app, name) {
  const label = JSON.stringify(name);
  const element = await app.driver.wait(
    until.elementLocated(By.xpath(`//button[@aria-label=${label} or normalize-space(.)=${label}]`)),
    20000,
    `no button ${name}`,
  );
  await app.driver.wait(until.elementIsEnabled(element), 20000, `${name} stays disabled`);
  await app.driver.executeScript("arguments[0].scrollIntoView({block: 'center', behavior: 'instant'})", element);
  await element.click();
}

/** What the page shows, or null while the driver cannot reach it (its process is gone or stopped). */
const shown = (app) =>
  app.driver
    .executeScript(
      `return {screen: document.querySelector('.app-shell')?.dataset.screen ?? null, url: location.href,
        notice: document.querySelector('.library-error')?.textContent ?? null};`,
    )
    .catch(() => null);

/** Stops the page's web process, as a hang would; gives its id and a way to let it run on, also taken at the test's end. */
function stopWebProcess(app, t) {
  const [stopped] = app.webProcessPids();
  process.kill(stopped, "SIGSTOP");
  const resume = () => {
    try {
      process.kill(stopped, "SIGCONT");
    } catch {
      // ended, as a hung page should be
    }
  };
  t.after(resume);
  return { stopped, resume };
}

const sql = async (app, query) => {
  const answer = await app.invoke("plugin:sql|execute", { db: "sqlite:reader.db", query, values: [] });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  return answer.value;
};
const select = async (app, query) => (await app.invoke("plugin:sql|select", { db: "sqlite:reader.db", query, values: [] })).value;
const setting = (key) =>
  `INSERT INTO settings (key, value_json, updated_at) VALUES ('${key}', 'null', '2025-01-01T00:00:00.000Z')`;

test("a killed or hung web process brings the library back with its notice; a restart opens normally", async (t) => {
  const [book] = copyFixtures(tempFolder(t, "lumenpage-picked-"), "garden-stories.epub");
  const app = await startApp({ dialogAnswers: [book], reattachable: true });
  t.after(() => app.quit());
  await app.waitForPage();
  await click(app, "Importar EPUB");
  await waitForScreen(app, "reader");
  assert.equal((await app.invoke("plugin:sql|load", { db: "sqlite:reader.db" })).ok, true);
  // The page ends in the middle of a transaction of its own.
  await sql(app, "BEGIN IMMEDIATE");
  await sql(app, setting("ended-page"));

  const [killed] = app.webProcessPids();
  assert.ok(killed, "no web process of the program");
  process.kill(killed, "SIGKILL");
  const afterKill = await app.untilRecovered(killed, NOTICE);
  console.log(`# killed: the library was back after ${afterKill.seconds.toFixed(1)} s`);
  // The library lists the book again once its rows are read.
  await app.driver.wait(until.elementLocated(By.css(".library-cover-card")), 20000, "the book left the library");
  assert.match(app.logs(), /the page's web process ended \(it crashed or was killed\)/);
  // The ended page's transaction was rolled back, and the new page's statements are its own.
  assert.deepEqual(await select(app, "SELECT count(*) AS n FROM settings WHERE key = 'ended-page'"), [{ n: 0 }]);
  await sql(app, "BEGIN IMMEDIATE");
  await sql(app, setting("after-recovery"));
  await sql(app, "COMMIT");

  // The book opens again, and then its process stops answering.
  const details = await app.driver.findElement(By.css("button.library-cover-card__details"));
  await app.driver.wait(until.elementIsEnabled(details), 20000, "the book cannot be opened");
  await details.click();
  await waitForScreen(app, "reader");
  const { stopped } = stopWebProcess(app, t);
  const afterHang = await app.untilRecovered(stopped, NOTICE);
  console.log(`# hung: the library was back after ${afterHang.seconds.toFixed(1)} s`);
  assert.match(app.logs(), /the page has not answered for 10 s: ending its web process/);
  await app.driver.wait(until.elementLocated(By.css(".library-cover-card")), 20000, "the book left the library");

  await app.restart();
  await app.waitForPage();
  await app.driver.wait(until.elementLocated(By.css(".library-cover-card")), 20000);
  assert.equal(await screenOf(app), "library");
  assert.equal(await app.driver.getCurrentUrl(), "lumenpage://localhost/index.html");
  assert.equal(await app.driver.executeScript("return document.querySelector('.library-error')"), null);
  assert.deepEqual(await select(app, "SELECT key FROM settings WHERE key IN ('ended-page', 'after-recovery')"), [
    { key: "after-recovery" },
  ]);
});

test("a page that says it lays out a section is waited for; once it says it is done, a hang is ended at the usual time", async (t) => {
  const app = await startApp({ reattachable: true });
  t.after(() => app.quit());
  await app.waitForPage();
  const notice = (bytes) => app.invoke("watch|section_layout", { bytes });
  assert.equal((await app.invoke("watch|section_layout", {})).ok, false, "a notice without a byte count is refused");
  // 2 MB of markup: waited for up to 20 s more
  assert.deepEqual(await notice(2_000_000), { ok: true, value: null });

  const { stopped: laying, resume } = stopWebProcess(app, t);
  // the point where a silent page would have been ended
  await app.driver.wait(
    async () => /has not answered for 10 s while it lays out a section: waiting \d+ s more/.test(app.logs()),
    60000,
    "the watch never came to the layout's silence",
  );
  assert.deepEqual(app.webProcessPids(), [laying]);
  assert.doesNotMatch(app.logs(), /ending its web process/);
  resume();
  let state = null;
  // polled by the client: the session it was asked on may be replaced meanwhile
  await app.driver.wait(
    async () => {
      state = await shown(app);
      if (state === null) await app.reattach().catch(() => {});
      return state !== null;
    },
    30000,
    `the page did not answer again\n${app.logs()}`,
  );
  assert.equal(state.screen, "library");
  assert.doesNotMatch(state.url, /recovered/);

  // the layout is over: silence is a hang again
  assert.deepEqual(await notice(0), { ok: true, value: null });
  const { stopped } = stopWebProcess(app, t);
  const recovered = await app.untilRecovered(stopped, NOTICE);
  console.log(`# hung after a layout: the library was back after ${recovered.seconds.toFixed(1)} s`);
  assert.match(app.logs(), /the page has not answered for 10 s: ending its web process/);
});
