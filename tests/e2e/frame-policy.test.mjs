// The main view's frames hold only the page's own blob: documents and about:blank. A frame sent
// elsewhere (a data: document, the program's own page) by a link of any kind, a refresh, a form
// or a script stays where it was, while the data: images and fonts inside it still load. A frame
// in which a script runs reaches no command, through its own fetch or the top window's: the test
// build adds the bridge key to nothing, so the page meets the bridge as in the shipped program.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { startApp, waitForIdle } from "./harness.mjs";

const PIXEL = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
const AWAY = "data:text/html,<p id=away>fora</p>";

// A frame made as the reader makes a section's: a blob: document of the page, with links of every
// kind aimed at a data: document, a form and a refresh; answers the frame's address.
const MAKE_FRAME = `const [id, body, done] = arguments;
  const frame = document.createElement("iframe");
  frame.id = id;
  frame.name = id;
  frame.src = URL.createObjectURL(new Blob(["<!doctype html><html><head>" + body], {type: "text/html"}));
  frame.onload = () => done(frame.contentDocument?.URL ?? null);
  document.body.append(frame);`;

/** Where each frame stands: its document's address, or null when it left the page's origin. */
const frameUrls = (app) =>
  app.driver.executeScript(
    `return Object.fromEntries([...document.querySelectorAll("iframe[id^=probe]")].map((f) => {
       let url = null;
       try { url = f.contentDocument?.URL ?? null; } catch {}
       return [f.id, url];
     }));`,
  );

test("frames stay on the page's documents; data: images and fonts still load; no frame reaches the bridge", async (t) => {
  const font = fs.readFileSync(execFileSync("fc-match", ["-f", "%{file}", "sans"], { encoding: "utf8" })).toString("base64");
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();

  const links = `<style>@font-face { font-family: Livro; src: url(data:font/ttf;base64,${font}); }</style></head><body>
    <img id="image" src="data:image/png;base64,${PIXEL}">
    <p id="text" style="font-family: Livro">texto</p>
    <a id="link" href="${AWAY}">a</a>
    <a id="page-link" href="lumenpage://localhost/index.html">a</a>
    <img src="data:image/png;base64,${PIXEL}" usemap="#map" width="10" height="10">
    <map name="map"><area id="area" shape="rect" coords="0,0,10,10" href="${AWAY}"></map>
    <svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="40">
      <a id="svg-link" xlink:href="${AWAY}"><rect width="40" height="40"/></a></svg>
    <math><mi id="math-link" href="${AWAY}">x</mi></math>
    <form id="form" action="${AWAY}" method="get"><input name="q" value="1"></form>
    </body></html>`;
  const start = await app.driver.executeAsyncScript(MAKE_FRAME, "probe-links", links);
  assert.match(start, /^blob:lumenpage:\/\/localhost\//);
  const refreshed = await app.driver.executeAsyncScript(
    MAKE_FRAME,
    "probe-refresh",
    `<meta http-equiv="refresh" content="0;url=${AWAY}"></head><body>refresh</body></html>`,
  );
  assert.match(refreshed, /^blob:lumenpage:\/\/localhost\//);

  // The data: image and the data: font are resources of the frame's document, not navigations.
  const resources = await app.driver.executeAsyncScript(`const done = arguments[0];
    const doc = document.getElementById("probe-links").contentDocument;
    doc.fonts.load("16px Livro").then((faces) => done({
      image: doc.getElementById("image").naturalWidth, fonts: faces.map((face) => face.status)}),
      (e) => done({error: String(e)}));`);
  assert.deepEqual(resources, { image: 1, fonts: ["loaded"] });

  // Each navigation to a data: document or about:srcdoc is refused by the host itself; the page's
  // own policy stops the form and a frame sent to the program's page before the host is asked.
  const refusals = () => (app.logs().match(/refused to load a document outside the page/g) ?? []).length;
  await app.driver.wait(async () => refusals() >= 1, 5000, "the refresh was not refused by the host");
  const attempts = [
    [true, `frame.contentDocument.getElementById("link").click();`],
    [true, `frame.contentDocument.getElementById("area").click();`],
    [true, `frame.contentDocument.getElementById("svg-link").dispatchEvent(new MouseEvent("click", {bubbles: true, cancelable: true}));`],
    [true, `frame.contentDocument.getElementById("math-link").dispatchEvent(new MouseEvent("click", {bubbles: true, cancelable: true}));`],
    [true, `frame.contentWindow.location.href = ${JSON.stringify(AWAY)};`],
    [true, `frame.src = ${JSON.stringify(AWAY)};`],
    [true, `frame.src = "about:srcdoc";`],
    [false, `frame.contentDocument.getElementById("form").submit();`],
    [false, `frame.contentDocument.getElementById("page-link").click();`],
    [false, `frame.contentWindow.location.href = "lumenpage://localhost/index.html";`],
  ];
  for (const [byHost, attempt] of attempts) {
    const before = refusals();
    await app.driver.executeScript(`const frame = document.getElementById("probe-links"); ${attempt}`);
    if (byHost) await app.driver.wait(async () => refusals() > before, 5000, `the host was not asked: ${attempt}`);
    else await waitForIdle(app, `after ${attempt}`);
    assert.deepEqual(await frameUrls(app), { "probe-links": start, "probe-refresh": refreshed }, `after ${attempt}`);
  }
  // The page still answers, still on its own address.
  assert.equal(await app.driver.executeScript("return location.href"), "lumenpage://localhost/index.html");
  assert.equal(await app.driver.executeScript("return document.getElementById('root').childElementCount > 0"), true);

  // A script running in a frame: its own fetch and the top window's carry no key and are refused.
  const refused = { status: 400, text: JSON.stringify("Command plugin:sql|select not allowed by ACL") };
  const fromFrame = (through) =>
    app.driver.executeAsyncScript(
      `const [through, done] = arguments;
       const win = document.getElementById("probe-links").contentWindow;
       (through === "top" ? win.top : win).fetch("ipc://localhost/plugin%3Asql%7Cselect", {method: "POST",
         headers: {"Content-Type": "application/json"},
         body: JSON.stringify({db: "sqlite:reader.db", query: "SELECT 1 AS n", values: []})})
       .then(async (r) => done({status: r.status, text: await r.text()}), (e) => done({error: String(e)}));`,
      through,
    );
  assert.deepEqual(await fromFrame("own"), refused);
  assert.deepEqual(await fromFrame("top"), refused);
  // Only a request that sends this run's key is answered, the test driver's as the page's.
  assert.deepEqual(await app.invoke("plugin:sql|select", { db: "sqlite:reader.db", query: "SELECT 1 AS n", values: [] }), {
    ok: true,
    value: [{ n: 1 }],
  });
});
