// The program starts in a real window with the page, creates reader.db and ends with code 0.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import path from "node:path";
import { startApp, makeHome, appEnv, shippedBinary, waitUntil, APP_ID, PAGE_URL } from "./harness.mjs";

test("the test build shows the page in window LUMENPAGE and creates reader.db", async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();
  assert.equal(await app.driver.getTitle(), "LUMENPAGE");
  assert.equal(await app.driver.getCurrentUrl(), "lumenpage://localhost/index.html");
  assert.ok(fs.statSync(path.join(app.dataDir, "reader.db")).isFile());
});

// Waits for a top-level window named exactly LUMENPAGE; its X id. `stderr` gives what the
// program has written there so far, for the message when it ends first.
function findWindow(child, stderr) {
  return waitUntil(() => {
    if (child.exitCode !== null) throw new Error(`the program ended with ${child.exitCode}: ${stderr()}`);
    try {
      // this program's window only: another suite's program may still stand on the display
      const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(child.pid), "--name", "^LUMENPAGE$"], {
        encoding: "utf8",
      }).trim();
      return ids && ids.split("\n")[0];
    } catch {
      return false; // not mapped yet
    }
  }, "no window named LUMENPAGE");
}

test("the shipped program opens a 1120x760 window in an empty home and exits 0 when it closes", async (t) => {
  const home = makeHome();
  t.after(() => fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }));
  const child = spawn(shippedBinary, [], { env: appEnv(home), stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  t.after(() => child.exitCode === null && child.kill("SIGKILL"));

  const id = await findWindow(child, () => stderr);
  const info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
  assert.match(info, /Width: 1120\n/);
  assert.match(info, /Height: 760\n/);
  const dataDir = path.join(home, ".local/share", APP_ID);
  // The database is opened before the window exists.
  assert.ok(fs.statSync(path.join(dataDir, "reader.db")).isFile());

  // As a window manager's close button does.
  execFileSync("python3", [path.join(import.meta.dirname, "close_window.py"), id]);
  const [code] = await once(child, "exit");
  assert.equal(code, 0, stderr);
});

test("local storage of the page survives a restart", async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();
  await app.driver.executeScript("localStorage.setItem('lumenpage.e2e-probe', 'kept');");
  await app.restart();
  await app.waitForPage();
  assert.equal(await app.driver.executeScript("return localStorage.getItem('lumenpage.e2e-probe');"), "kept");
});

test("the window cannot be sent to a page of another origin, so none reaches the bridge", async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();
  const mkdir = { path: "library", options: { baseDir: "AppLocalData", recursive: true } };

  await app.driver.get("data:text/html,<title>other</title><div id=root><p>x</p></div>");
  assert.equal(await app.driver.getCurrentUrl(), PAGE_URL);
  assert.equal(fs.existsSync(path.join(app.dataDir, "library")), false);

  await app.waitForPage();
  assert.deepEqual(await app.invoke("plugin:fs|mkdir", mkdir), { ok: true, value: null });
  assert.ok(fs.statSync(path.join(app.dataDir, "library")).isDirectory());
});

test("a database that cannot be opened ends start-up with 101, one stderr line and no window", async (t) => {
  const home = makeHome();
  t.after(() => fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }));
  // A folder where the database file belongs.
  fs.mkdirSync(path.join(home, ".local/share", APP_ID, "reader.db"), { recursive: true });
  const child = spawn(shippedBinary, [], { env: appEnv(home), stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = once(child, "exit");
  let windowSeen = false;
  // looks for a window until the program has ended
  await waitUntil(
    () => {
      if (child.exitCode !== null || child.signalCode !== null) return true;
      try {
        // this program's window only: another suite's program may still stand on the display
        execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(child.pid), "--name", "^LUMENPAGE$"], { stdio: "ignore" });
        windowSeen = true;
      } catch {
        // no such window
      }
      return false;
    },
    "the program did not end",
    { every: 20 },
  );
  const [code] = await exited;
  assert.equal(code, 101);
  assert.equal(stderr.split("\n").length, 2, stderr);
  assert.ok(stderr.endsWith("\n"));
  assert.equal(windowSeen, false);
});
