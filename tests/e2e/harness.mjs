// End-to-end harness: the real test build (build/lumenpage-test) in a real window, driven
// through WebKitWebDriver. Run the suites with tests/e2e/run.sh (it provides a display);
// LUMENPAGE_BUILD_DIR=build-x runs them against another build folder.
//
//   import { test } from "node:test";
//   import { startApp } from "./harness.mjs";
//
//   test("...", async (t) => {
//     const app = await startApp();              // fresh HOME and XDG_DATA_HOME in a temp folder
//     t.after(() => app.quit());                 // ends the program, removes the temp folder
//     await app.waitForPage();                   // until div#root has content
//     const title = await app.driver.getTitle(); // selenium-webdriver WebDriver of window "main"
//     await app.screenshot("after-start");      // PNG under $TMPDIR/lumenpage-e2e/; returns its path
//     await app.restart();                       // new process, same HOME: data and storage kept
//     await waitForIdle(app);                    // before a check that something did not happen
//   });
//
// A test waits for a state, never for a time: waitUntil(check, what) is the one wait for what the
// test reads itself; the driver's wait serves for what the page shows.
//
// startApp(options):
//   dialogAnswers: list of answers for the native dialogs, in order (a path string or null for
//     open/save, a button label for message). Written as JSON lines to app.dialogAnswersFile and
//     handed to the program in LUMENPAGE_TEST_DIALOG_ANSWERS. Leave it out to get the real
//     GTK dialogs. restart({dialogAnswers}) replaces the list for the next run.
//   env: extra environment variables for the program.
//   reattachable: the harness starts the program itself, with its remote inspector on, and the
//     driver attaches to it, so that reattach() can make a new session on the same running
//     program after the driver dropped one (it does when the web process ends or hangs).
// The app object:
//   driver, home (the temp HOME), dataDir ($XDG_DATA_HOME/com.lumenpage.epubreader: reader.db,
//   library/), tempDir(name) (a folder under home to put files in), copyIn(src, name) (copies a
//   file into home/files and returns its path), invoke(name, args) (runs the page's own fetch to
//   the bridge and returns {ok, value} or {ok: false, error}), bridgeKey (this run's key, which
//   the test build writes to a file the harness names; a driver script that calls the bridge
//   itself sends it in Lumenpage-Key, as the page does: nothing adds it for the script),
//   logs() (the driver's and the program's output so far), quit(), restart(options), stop()
//   (ends the program, keeps HOME), programPid(), webProcessPids() (the program's web
//   processes).
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { once } from "node:events";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";
import Database from "better-sqlite3";
import { WebDriver, Capabilities, By, Origin, until } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";
import { SAMPLE_BOOKS as FIXTURES } from "../fixtures/sample-books.mjs";
export { FIXTURES };

export { By, until };

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
// LUMENPAGE_BUILD_DIR picks another build folder (default build/).
export const buildDir = path.resolve(repoRoot, process.env.LUMENPAGE_BUILD_DIR ?? "build");
export const testBinary = path.join(buildDir, "lumenpage-test");
export const shippedBinary = path.join(buildDir, "lumenpage");
export const APP_ID = "com.lumenpage.epubreader";
export const PAGE_URL = "lumenpage://localhost/index.html";

/** The real EPUB samples; tests copy them, never write there. */

/** A temporary folder that is removed when the test `t` ends. */
export function tempFolder(t, prefix = "lumenpage-e2e-") {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

/** Copies one fixture into `dir`, under `name`; answers its path. */
export function copyFixture(dir, fixture, name = fixture) {
  const target = path.join(dir, name);
  fs.copyFileSync(path.join(FIXTURES, fixture), target);
  return target;
}

/** Copies fixtures into `dir` under their own names; answers their paths in order. */
export const copyFixtures = (dir, ...names) => names.map((name) => copyFixture(dir, name));

/** The shell's screen ("library", "reader", ...), or null before it is shown. */
export const screenOf = (app) =>
  app.driver.executeScript("return document.querySelector('.app-shell')?.dataset.screen ?? null");

export async function waitForScreen(app, screen, timeout = 20000) {
  await app.driver.wait(async () => (await screenOf(app)) === screen, timeout, `screen did not become ${screen}`);
}

/**
 * Every file under the program's library/, relative to it and sorted; with `hashed`, each is
 * followed by a space and the SHA-256 of its bytes.
 */
export function libraryFiles(app, { hashed = false } = {}) {
  const root = path.join(app.dataDir, "library");
  if (!fs.existsSync(root)) return [];
  return fs
    .readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => {
      const full = path.join(entry.parentPath, entry.name);
      const relative = path.relative(root, full);
      return hashed ? `${relative} ${createHash("sha256").update(fs.readFileSync(full)).digest("hex")}` : relative;
    })
    .sort();
}

/** Runs `use` on the program's database (`options` as better-sqlite3 takes them), and closes it. */
export function withDatabase(app, use, options = {}) {
  const db = new Database(path.join(app.dataDir, "reader.db"), { fileMustExist: true, ...options });
  try {
    return use(db);
  } finally {
    db.close();
  }
}

/** The locator text the program stored for the book of this title, if any. */
export const storedLocator = (app, title) =>
  withDatabase(
    app,
    (db) =>
      db
        .prepare(
          `SELECT reading_positions.locator_json AS text FROM books
           JOIN reading_positions ON reading_positions.book_id = books.id WHERE books.title = ?`,
        )
        .get(title)?.text,
    { readonly: true },
  );

/** Whether the window draws without compositing here: no GPU render node, or software GL asked. */
export function drawnInSoftware() {
  const asked = process.env.LIBGL_ALWAYS_SOFTWARE;
  if (asked && asked !== "0" && asked !== "false") return true;
  try {
    return !fs.readdirSync("/dev/dri").some((name) => {
      if (!name.startsWith("renderD")) return false;
      try {
        fs.accessSync(path.join("/dev/dri", name), fs.constants.R_OK | fs.constants.W_OK);
        return true;
      } catch {
        return false;
      }
    });
  } catch {
    return true;
  }
}

/** What the host itself marks on the page's root: the rendering, where drawn without compositing. */
export const HOST_MARKS = Object.freeze(drawnInSoftware() ? { rendering: "software" } : {});

const screenshotDir = path.join(os.tmpdir(), "lumenpage-e2e");

/**
 * The pixels of a screenshot (a PNG written by capture_window.py: 8-bit RGB, unfiltered rows):
 * its size and `at(x, y)`, the [r, g, b] at a point of the window, in the page's CSS pixels.
 */
export function readScreenshot(file) {
  const bytes = fs.readFileSync(file);
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  const parts = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    if (bytes.toString("latin1", at + 4, at + 8) === "IDAT") parts.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(parts));
  const stride = 1 + width * 3;
  return { width, height, at: (x, y) => [...raw.subarray(y * stride + 1 + x * 3, y * stride + 4 + x * 3)] };
}

/** A TCP port on the loopback that nothing listens on now. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * The one wait of the end-to-end suites, for a state the test reads itself (a file, the program's
 * output, a process, a value the page gives): calls `check` every `every` ms until it gives a
 * truthy value, and gives that value. After `timeout` ms it fails with `what` (a text, or a
 * function that gives it then) and the last value; a `check` that throws fails at once. For what
 * the page shows, the driver's own wait serves.
 */
export async function waitUntil(check, what, { timeout = 30000, every = 50 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() > deadline) {
      throw new Error(`${typeof what === "function" ? what() : what} (waited ${timeout} ms; last: ${JSON.stringify(last)})`);
    }
    await delay(every);
  }
}

/**
 * A round trip through what the program still has to take up: two animation frames of the page,
 * then a task posted in the page and in every frame it holds (the book's sections and the frames
 * inside them), then, with `host`, a request through the host's main loop. Whatever the page or
 * a frame set going before (a navigation, a refresh of no delay, a message, a form's submission,
 * a new window asked of the host, the host's decision on a document) has been taken up by then.
 */
const ROUND_TRIP = `const [host, done] = arguments;
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const windows = new Set([window]);
  const add = (win) => {
    if (!win || windows.has(win)) return;
    windows.add(win);
    try { for (let i = 0; i < win.frames.length; i += 1) add(win.frames[i]); } catch { /* another origin */ }
  };
  // a window whose frame the page has removed meanwhile runs no task any more
  const gone = (win) => { try { return win !== window && !win.frameElement?.isConnected; } catch { return true; } };
  const task = (win) => new Promise((resolve) => {
    // a message to its own port is a task of that window's loop, behind what it already holds
    try {
      const channel = new win.MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(null);
    } catch { resolve(); }
    const watch = () => (gone(win) ? resolve() : requestAnimationFrame(watch));
    requestAnimationFrame(watch);
  });
  (async () => {
    await frame();
    await frame();
    for (let i = 0; i < window.frames.length; i += 1) add(window.frames[i]);
    for (const element of document.querySelectorAll("iframe")) add(element.contentWindow);
    for (const { doc } of document.querySelector("foliate-view")?.renderer?.getContents?.() ?? []) add(doc?.defaultView);
    await Promise.all([...windows].map(task));
    if (!host) return done(null);
    // answered by the host on its main loop, with no effect: after what the page sent before
    done(await fetch("ipc://localhost/idle", { method: "OPTIONS" }).then((r) => r.status, (e) => String(e)));
  })();`;

/** Selects a passage with the real pointer: press, drag and release inside the book's frame. */
export const dragSelect = (app, spot) =>
  app.driver
    .actions({ async: true })
    .move({ origin: Origin.VIEWPORT, x: spot.start, y: spot.y })
    .press()
    .move({ origin: Origin.VIEWPORT, x: Math.round((spot.start + spot.end) / 2), y: spot.y, duration: 150 })
    .move({ origin: Origin.VIEWPORT, x: spot.end, y: spot.y, duration: 150 })
    .release()
    .perform();

/** Runs ROUND_TRIP in the driver's page; `host` when the page is the program's. */
export async function roundTrip(driver, { host = true } = {}) {
  const answer = await driver.executeAsyncScript(ROUND_TRIP, host);
  if (host && answer !== 204) throw new Error(`the host did not answer the round trip: ${answer}`);
}

/** Whether the shell ends no flow (an import, an opening, a backup) and the reader no move. */
const PROGRAM_BUSY = `return document.querySelector(".app-shell main")?.getAttribute("aria-busy") === "true" ||
  !!document.querySelector("foliate-view")?.hasAttribute("aria-busy");`;

/**
 * Waits until the program is idle, for a check that something did not happen: the shell ends no
 * flow and the reader no move, and then a round trip (ROUND_TRIP) has come back with the program
 * still not busy. What a test set going has then been taken up; what it did is there to see.
 */
export async function waitForIdle(app, what = "", timeout = 30000) {
  await app.driver.wait(
    async () => {
      if (await app.driver.executeScript(PROGRAM_BUSY)) return false;
      await roundTrip(app.driver);
      return !(await app.driver.executeScript(PROGRAM_BUSY));
    },
    timeout,
    `the program stayed busy ${what}`,
  );
}

// A loaded machine starts the driver and the program slowly.
async function waitForDriver(url, child, logs) {
  await waitUntil(
    async () => {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended early:\n${logs.join("")}`);
      try {
        const res = await fetch(`${url}/status`);
        return res.ok && (await res.json()).value?.ready;
      } catch {
        return false; // not listening yet
      }
    },
    () => `WebKitWebDriver did not start:\n${logs.join("")}`,
  );
}

/** A fresh HOME with the XDG folders inside it. */
export function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "lumenpage-home-"));
  for (const dir of [".local/share", ".cache", ".config"]) fs.mkdirSync(path.join(home, dir), { recursive: true });
  return home;
}

/** The environment of a program run in `home`. */
export function appEnv(home, extra = {}) {
  const env = { ...process.env };
  delete env.LUMENPAGE_TEST_DIALOG_ANSWERS;
  delete env.LUMENPAGE_TEST_BRIDGE_KEY_FILE;
  return {
    ...env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, ".local/share"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_CONFIG_HOME: path.join(home, ".config"),
    NO_AT_BRIDGE: "1",
    ...extra,
  };
}

class App {
  constructor(home) {
    this.home = home;
    this.dataDir = path.join(home, ".local/share", APP_ID);
    this.dialogAnswersFile = path.join(home, "dialog-answers.jsonl");
    this.bridgeKeyFile = path.join(home, "bridge-key");
    this.bridgeKey = null;
    this.driver = null;
    this.child = null;
    this.program = null;
    this.output = [];
  }

  async #launch({ dialogAnswers, env = {}, reattachable = false } = {}) {
    const extra = { ...env, LUMENPAGE_TEST_BRIDGE_KEY_FILE: this.bridgeKeyFile };
    fs.rmSync(this.bridgeKeyFile, { force: true });
    this.bridgeKey = null;
    if (dialogAnswers !== undefined && dialogAnswers !== null) {
      fs.writeFileSync(this.dialogAnswersFile, dialogAnswers.map((a) => JSON.stringify(a) + "\n").join(""));
      extra.LUMENPAGE_TEST_DIALOG_ANSWERS = this.dialogAnswersFile;
    }
    const port = await freePort();
    this.output = [];
    this.watchReported = 0;
    const record = (child) => {
      child.stdout.on("data", (d) => this.output.push(d.toString()));
      child.stderr.on("data", (d) => this.output.push(d.toString()));
      return child;
    };
    const driverArgs = [`--port=${port}`, "--host=127.0.0.1"];
    this.browserOptions = { binary: testBinary, args: ["--automation"] };
    if (reattachable) {
      const target = `127.0.0.1:${await freePort()}`;
      this.program = record(
        spawn(testBinary, ["--automation"], {
          env: appEnv(this.home, { ...extra, WEBKIT_INSPECTOR_SERVER: target }),
          stdio: ["ignore", "pipe", "pipe"],
        }),
      );
      driverArgs.push(`--target=${target}`, "--replace-on-new-session");
      this.browserOptions = {};
    }
    this.child = record(spawn("WebKitWebDriver", driverArgs, { env: appEnv(this.home, extra), stdio: ["ignore", "pipe", "pipe"] }));
    this.driverUrl = `http://127.0.0.1:${port}`;
    await waitForDriver(this.driverUrl, this.child, this.output);
    await this.#session(reattachable ? 100 : 1);
    this.bridgeKey = await readBridgeKey(this.bridgeKeyFile);
  }

  // A new session on the driver; a program started by the harness may not listen yet.
  async #session(tries) {
    const caps = new Capabilities();
    caps.set("webkitgtk:browserOptions", this.browserOptions);
    let tried = 0;
    this.driver = await waitUntil(
      async () => {
        try {
          return await WebDriver.createSession(new Executor(new HttpClient(this.driverUrl)), caps);
        } catch (error) {
          tried += 1;
          if (tried >= tries) throw error;
          return null; // the program does not listen yet
        }
      },
      "no session on the driver",
      { timeout: Infinity, every: 100 },
    );
    await this.driver.manage().setTimeouts({ script: 30000, pageLoad: 30000 });
  }

  /** A new session on the same running program (started with reattachable). */
  async reattach() {
    await this.#session(50);
  }

  static async start(options) {
    const app = new App(makeHome());
    try {
      await app.#launch(options);
    } catch (error) {
      const logs = app.logs();
      await app.#stop();
      fs.rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      if (logs) error.message += `\n--- driver and program output ---\n${logs}`;
      throw error;
    }
    return app;
  }

  /** Waits until the page has rendered into div#root. */
  async waitForPage(timeout = 20000) {
    await this.driver.wait(
      async () =>
        this.driver.executeScript(
          "const r = document.getElementById('root'); return !!r && r.childElementCount > 0;",
        ),
      timeout,
      "the page did not render into div#root",
    );
  }

  /** Calls a host command the way the page does, with its key; never throws for a refused command. */
  async invoke(name, args = {}) {
    return this.driver.executeAsyncScript(
      `const [name, args, key, done] = arguments;
       fetch("ipc://localhost/" + encodeURIComponent(name), {
         method: "POST", headers: {"Content-Type": "application/json", "Lumenpage-Key": key},
         body: JSON.stringify(args),
       }).then(async (r) => {
         const text = await r.text();
         let value; try { value = JSON.parse(text); } catch { value = text; }
         done(r.ok ? {ok: true, value} : {ok: false, status: r.status, error: value});
       }, (e) => done({ok: false, error: String(e)}));`,
      name,
      args,
      this.bridgeKey,
    );
  }

  tempDir(name) {
    const dir = path.join(this.home, name);
    fs.mkdirSync(dir, { recursive: true });
    return dir;
  }

  copyIn(source, name = path.basename(source)) {
    const target = path.join(this.tempDir("files"), name);
    fs.copyFileSync(source, target);
    return target;
  }

  async screenshot(name) {
    fs.mkdirSync(screenshotDir, { recursive: true });
    const file = path.join(screenshotDir, `${name}.png`);
    // Two frames, so that what the page last changed is on screen; then the window's pixels.
    await this.driver.executeAsyncScript("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
    const pid = this.programPid();
    const windows = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { encoding: "utf8" });
    execFileSync("python3", [path.join(import.meta.dirname, "capture_window.py"), windows.trim().split("\n")[0], file]);
    return file;
  }

  logs() {
    return this.output.join("");
  }

  async #stop() {
    // What the web-process watch did goes into the suite's output: a page that a test did not
    // mean to end, ended under load, explains the failure that follows it.
    const output = this.logs();
    for (const line of output.slice(this.watchReported ?? 0).split("\n")) {
      if (/the page has not answered|web process ended/.test(line)) console.log(`# program: ${line.trim()}`);
    }
    this.watchReported = output.length;
    // A program that was killed answers no quit: end its driver at once.
    if (this.driver && this.child && this.programPid() === null) {
      this.driver = null;
      this.child.kill("SIGKILL");
    }
    if (this.driver) {
      try {
        // a session whose web process crashed may never answer its quit
        await Promise.race([this.driver.quit(), delay(10000)]);
      } catch {
        // the program may already be gone
      }
      this.driver = null;
    }
    for (const child of [this.program, this.child]) {
      if (child && child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        await Promise.race([once(child, "exit"), delay(5000)]);
        if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
      }
    }
    this.program = null;
    this.child = null;
    // The program is a child of the driver; give it time to let go of reader.db.
    await waitForNoProgram(this.home);
  }

  /** Ends the program and keeps HOME, so that a test can change its files before restart(). */
  async stop() {
    await this.#stop();
  }

  /** The program's process id (the driver's child), or null when none runs with this HOME. */
  programPid() {
    for (const pid of fs.readdirSync("/proc")) {
      if (!/^\d+$/.test(pid)) continue;
      try {
        if (fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim() !== path.basename(testBinary).slice(0, 15)) continue;
        if (fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${this.home}`)) return Number(pid);
      } catch {
        // gone or not ours
      }
    }
    return null;
  }

  /** The program's web processes (WebKitWebProcess children of the program), by id. */
  webProcessPids() {
    const program = this.programPid();
    if (program === null) return [];
    return fs
      .readdirSync("/proc")
      .filter((pid) => /^\d+$/.test(pid))
      .filter((pid) => {
        try {
          const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
          const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
          return parent === program && fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "WebKitWebProces";
        } catch {
          return false;
        }
      })
      .map(Number);
  }

  /**
   * Waits until a web process other than `ended` shows the library with `notice`; gives what it
   * shows and the seconds it took. The driver drops its session when the page's process ends, so
   * a new one is taken once the new process is there.
   */
  async untilRecovered(ended, notice, timeout = 60000) {
    const start = Date.now();
    let state = null;
    // polled by the client: the session it was asked on may be gone meanwhile
    await this.driver
      .wait(
        async () => {
          const pids = this.webProcessPids();
          if (pids.length === 0 || pids.includes(ended)) return false;
          state = await this.driver
            .executeScript(
              `return {screen: document.querySelector('.app-shell')?.dataset.screen ?? null, url: location.href,
                notice: document.querySelector('.library-error')?.textContent ?? null};`,
            )
            .catch(() => null);
          if (state === null) await this.reattach().catch(() => {});
          return state?.screen === "library" && state.notice === notice;
        },
        timeout,
      )
      .catch(() => {
        throw new Error(`the page did not come back: ${JSON.stringify(state)}\n${this.logs()}`);
      });
    return { state, seconds: (Date.now() - start) / 1000 };
  }

  /** Ends the program and starts it again with the same HOME. */
  async restart(options) {
    await this.#stop();
    await this.#launch(options);
  }

  async quit({ keepHome = false } = {}) {
    await this.#stop();
    if (!keepHome) fs.rmSync(this.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

// The test build writes the key before it makes its window, which a loaded machine may take a while to reach.
function readBridgeKey(file) {
  return waitUntil(() => {
    try {
      const key = fs.readFileSync(file, "utf8");
      return /^[0-9a-f]{64}$/.test(key) && key;
    } catch {
      return false; // not written yet
    }
  }, `the program wrote no bridge key to ${file}`);
}

// Waits until no process of the program (its WebKit helpers included) runs with this HOME. One
// still there after 5 s is killed: a driver that ended before its program (a quit that a loaded
// machine did not answer in time) leaves the program running, and holding this test's pipes
// open, for good.
async function waitForNoProgram(home) {
  const killAfter = Date.now() + 5000;
  await waitUntil(
    () => {
      const running = [];
      for (const pid of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(pid)) continue;
        try {
          const env = fs.readFileSync(`/proc/${pid}/environ`, "utf8");
          if (env.split("\0").includes(`HOME=${home}`)) running.push(Number(pid));
        } catch {
          // gone or not ours
        }
      }
      if (running.length > 0 && Date.now() > killAfter) {
        for (const pid of running) {
          try {
            process.kill(pid, "SIGKILL");
          } catch {
            // gone meanwhile
          }
        }
      }
      return running.length === 0;
    },
    `a process of the program with HOME ${home} outlived SIGKILL`,
    { timeout: 15000, every: 100 },
  );
}

/** Starts build/lumenpage-test under WebKitWebDriver in a fresh HOME. */
export function startApp(options = {}) {
  return App.start(options);
}

/**
 * Starts the program for a whole suite with these books (file name → bytes) written to a fresh
 * folder, its open dialog answering with them in turn; `stop` quits it and removes the folder.
 */
export async function startWithBooks(prefix, books) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  for (const [name, bytes] of Object.entries(books)) fs.writeFileSync(path.join(dir, name), bytes);
  const app = await startApp({ dialogAnswers: Object.keys(books).map((name) => path.join(dir, name)) });
  await app.waitForPage();
  return {
    app,
    async stop() {
      await app.quit();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
