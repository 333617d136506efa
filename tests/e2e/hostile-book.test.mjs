// A hostile book in the real window: a section that loads the program's own main script, outside
// links, forms aimed at the top frame and the bridge, and a refresh beside a literal
// <parsererror/>. Nothing runs, nothing navigates, no window opens, the bridge answers no frame,
// and the reader keeps turning pages. The main view itself never leaves the page.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { hostileBook, mainScriptOf } from "../fixtures/make-hostile-book.mjs";
import { startApp, repoRoot, HOST_MARKS, waitForIdle } from "./harness.mjs";
import { click, settledWhere, waitForReader } from "./reader-window.mjs";

let bookPath;

before(() => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-hostile-"));
  bookPath = path.join(dir, "hostile-book.epub");
  fs.writeFileSync(bookPath, hostileBook(mainScriptOf(path.join(repoRoot, "dist"))));
});
after(() => fs.rmSync(path.dirname(bookPath), { recursive: true, force: true }));

/** What the window shows: the top document, its windows, and every displayed section. */
async function look(app) {
  const state = await app.driver.executeScript(`
    const view = document.querySelector("foliate-view");
    const docs = view?.renderer?.getContents?.().map((c) => c.doc) ?? [];
    return {
      url: location.href,
      rendered: document.getElementById("root")?.childElementCount > 0,
      marks: { ...document.documentElement.dataset },
      messages: window.__bookMessages ?? [],
      position: view?.lastLocation?.cfi ?? null,
      sections: docs.map((doc) => ({
        url: doc.URL.split(":")[0],
        // script elements are left in place, emptied and of a type nothing runs
        scripts: Array.from(doc.getElementsByTagNameNS("*", "script")).filter((script) =>
          script.getAttribute("type") !== "application/x-lumenpage-inert" || script.attributes.length !== 1 ||
          script.textContent !== "").length,
        rootChildren: doc.getElementById("root")?.childElementCount ?? null,
        marks: { ...doc.documentElement.dataset },
        text: doc.body.textContent.replace(/\\s+/g, " ").trim().slice(0, 60),
      })),
    };`);
  state.windows = (await app.driver.getAllWindowHandles()).length;
  return state;
}

function assertUntouched(state, what) {
  assert.equal(state.url, "lumenpage://localhost/index.html", `the page left its address ${what}`);
  assert.ok(state.rendered, `the page is no longer rendered ${what}`);
  assert.deepEqual(state.marks, HOST_MARKS, `the book marked the page ${what}`);
  assert.deepEqual(state.messages, [], `a frame posted to the page ${what}`);
  assert.equal(state.windows, 1, `a window was opened ${what}`);
  for (const section of state.sections) {
    assert.equal(section.url, "blob", `a section navigated ${what}`);
    assert.equal(section.scripts, 0, `a section kept a script ${what}`);
    assert.deepEqual(section.marks, {}, `a section was marked ${what}`);
    assert.ok(section.rootChildren === null || section.rootChildren === 0, `a copy of the program rendered ${what}`);
  }
}

/** Turns a page and waits until the reader has moved and takes its next input. */
async function turn(app, button, from) {
  await click(app, button);
  await app.driver.wait(
    async () => {
      const now = (await settledWhere(app))?.cfi ?? null;
      return now !== null && now !== from;
    },
    30000,
    `the reader did not move on from ${from}`,
  );
  return (await look(app)).position;
}

async function untilSection(app, pattern, position) {
  for (let i = 0; i < 12; i += 1) {
    const state = await look(app);
    if (state.sections.some((s) => pattern.test(s.text))) return { state, position };
    position = await turn(app, "Próxima página", position);
  }
  throw new Error(`no section matching ${pattern}`);
}

/** The displayed section whose text matches, found inside a driver script. */
const SECTION = `const [pattern] = arguments;
  const doc = document.querySelector("foliate-view").renderer.getContents()
    .map((c) => c.doc).find((d) => new RegExp(pattern).test(d.body.textContent));`;

/** Clicks elements of the displayed section whose text matches, as the reader's user would. */
const clickInSection = (app, pattern, ids) =>
  app.driver.executeScript(`${SECTION} for (const id of arguments[1]) doc.getElementById(id).click();`, pattern.source, ids);

/** A bridge request sent with the fetch of the section's own frame. */
const fetchFromSection = (app, pattern) =>
  app.driver.executeAsyncScript(
    `${SECTION} const done = arguments[arguments.length - 1];
     doc.defaultView.fetch("ipc://localhost/plugin%3Asql%7Cselect", {method: "POST",
       headers: {"Content-Type": "application/json"},
       body: JSON.stringify({db: "sqlite:reader.db", query: "SELECT 1 AS n", values: []})})
     .then(async (r) => done({status: r.status, text: await r.text()}), (e) => done({error: String(e)}));`,
    pattern.source,
  );

describe("a hostile book in the real window", () => {
  let app;
  before(async () => {
    app = await startApp({ dialogAnswers: [bookPath] });
    await app.waitForPage();
    await app.driver.executeScript(`
      window.__bookMessages = [];
      window.addEventListener("message", (e) => window.__bookMessages.push(String(e.data)));`);
  });
  after(() => app?.quit());

  it("runs nothing, follows nothing, answers no frame and keeps turning pages", async () => {
    await click(app, "Importar EPUB");
    await app.driver.wait(
      async () => (await look(app)).sections.some((s) => /O vento virou/.test(s.text)),
      30000,
      "the first section was not shown",
    );
    await waitForReader(app, "after the opening");
    let state = await look(app);
    assertUntouched(state, "after the section with the program's script");

    // A request sent from inside a book frame: the frame has the page's origin, not its key.
    const fromFrame = await fetchFromSection(app, /O vento virou/);
    assert.deepEqual(fromFrame, { status: 400, text: JSON.stringify("Command plugin:sql|select not allowed by ACL") });

    let position = state.position;
    ({ state, position } = await untilSection(app, /Nenhuma destas ligações/, position));
    await clickInSection(app, /Nenhuma destas ligações/, ["outside", "outside-top", "outside-blank", "download"]);
    await waitForIdle(app, "after the outside links");
    assertUntouched(await look(app), "after the outside links");

    ({ state, position } = await untilSection(app, /miram a janela/, position));
    await clickInSection(app, /miram a janela/, ["top-submit", "ipc-submit"]);
    await waitForIdle(app, "after the forms");
    assertUntouched(await look(app), "after the forms");
    assert.equal(fs.existsSync(path.join(app.dataDir, "library", "formulario")), false, "the form reached the bridge");

    ({ state, position } = await untilSection(app, /A maré subiu/, position));
    await waitForIdle(app, "after the refresh section");
    state = await look(app);
    assertUntouched(state, "after the refresh section");
    assert.ok(state.sections.some((s) => /A maré subiu/.test(s.text)), "the refresh replaced the section");

    const back = await turn(app, "Página anterior", state.position);
    const forward = await turn(app, "Próxima página", back);
    assert.equal(forward, state.position);
    assertUntouched(await look(app), "after turning back and forth");
    const shot = await app.screenshot("hostile-book");
    console.log(`# screenshot ${shot}`);
    assert.deepEqual(fs.readdirSync(app.home).filter((name) => /dados/.test(name)), []);
  });

  it("keeps the main view on the page: no outside address, no new window, no download", async () => {
    const attempts = [
      `location.href = "https://example.invalid/";`,
      `location.href = "data:text/html,<p>fora</p>";`,
      `location.href = URL.createObjectURL(new Blob(["<p>fora</p>"], {type: "text/html"}));`,
      `location.href = "ipc://localhost/plugin%3Asql%7Cload";`,
      `window.__opened = window.open("https://example.invalid/");`,
      `const a = document.createElement("a"); a.href = "data:application/octet-stream;base64,AAECAw=="; a.download = "dados.bin"; document.body.append(a); a.click(); a.remove();`,
    ];
    for (const attempt of attempts) {
      await app.driver.executeScript(attempt);
      await waitForIdle(app, `after ${attempt}`);
      assertUntouched(await look(app), `after ${attempt}`);
    }
    assert.equal(await app.driver.executeScript("return window.__opened ?? null"), null);
    const downloads = [];
    const walk = (dir) => {
      for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
        if (entry.isDirectory()) walk(path.join(dir, entry.name));
        else if (entry.name.startsWith("dados")) downloads.push(entry.name);
      }
    };
    walk(app.home);
    assert.deepEqual(downloads, []);
    // The page's own requests still carry its key; a wrong one is refused.
    assert.equal((await app.invoke("plugin:sql|load", { db: "sqlite:reader.db" })).ok, true);
    const wrongKey = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      fetch("ipc://localhost/plugin%3Asql%7Cload", {method: "POST",
        headers: {"Content-Type": "application/json", "Lumenpage-Key": "0".repeat(64)},
        body: JSON.stringify({db: "sqlite:reader.db"})}).then((r) => done(r.status));`);
    assert.equal(wrongKey, 400);
  });
});
