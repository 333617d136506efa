// The page reaches the host's services and library commands over the ipc:// bridge, and the
// grant table and the file-access scope refuse what they do not admit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { readScreenshot, startApp, waitUntil } from "./harness.mjs";

const BOOK_ID = "5b0f2a4e-8c1d-4e7a-9f3b-2d6c8e1a4b7f";
const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 73, 72, 68, 82];

// plugin:fs|write_file as the page sends it: raw body, path and options in headers.
function writeFile(app, filePath, bytes, options) {
  return app.driver.executeAsyncScript(
    `const [filePath, bytes, options, key, done] = arguments;
     fetch("ipc://localhost/" + encodeURIComponent("plugin:fs|write_file"), {
       method: "POST",
       headers: {
         "Lumenpage-Key": key,
         "Content-Type": "application/octet-stream",
         "Lumenpage-Path": encodeURIComponent(filePath),
         "Lumenpage-Options": encodeURIComponent(JSON.stringify(options)),
       },
       body: new Uint8Array(bytes),
     }).then(async (r) => done({ok: r.ok, value: JSON.parse(await r.text())}),
             (e) => done({ok: false, value: String(e)}));`,
    filePath,
    bytes,
    options,
    app.bridgeKey,
  );
}

// A raw request with any body, to show that bad input is answered and changes nothing.
function post(app, name, body) {
  return app.driver.executeAsyncScript(
    `const [name, body, key, done] = arguments;
     fetch("ipc://localhost/" + encodeURIComponent(name), {
       method: "POST", headers: {"Content-Type": "application/json", "Lumenpage-Key": key}, body,
     }).then(async (r) => done({status: r.status, text: await r.text()}),
             (e) => done({status: 0, text: String(e)}));`,
    name,
    body,
    app.bridgeKey,
  );
}

test("the page uses the database, the library folder and the library commands", async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();

  const books = await app.invoke("plugin:sql|select", {
    db: "sqlite:reader.db",
    query: "SELECT count(*) AS n, $1 AS label FROM books",
    values: ["livros"],
  });
  assert.deepEqual(books, { ok: true, value: [{ n: 0, label: "livros" }] });

  const local = { baseDir: "AppLocalData" };
  assert.deepEqual(await app.invoke("plugin:fs|mkdir", { path: "library", options: { ...local, recursive: true } }), {
    ok: true,
    value: null,
  });
  const bookBytes = Array.from({ length: 1000 }, (_, i) => (i * 7) % 256);
  const written = await writeFile(app, `library/${BOOK_ID}.epub`, bookBytes, local);
  assert.deepEqual(written, { ok: true, value: null });
  assert.deepEqual([...fs.readFileSync(path.join(app.dataDir, "library", `${BOOK_ID}.epub`))], bookBytes);

  const read = await app.invoke("read_library_file", { fileName: `${BOOK_ID}.epub` });
  assert.deepEqual(read, { ok: true, value: bookBytes });

  const cover = await app.invoke("write_library_cover", { bookId: BOOK_ID, extension: "PNG", bytes: PNG });
  assert.deepEqual(cover, { ok: true, value: `library/covers/${BOOK_ID}.png` });
  assert.deepEqual([...fs.readFileSync(path.join(app.dataDir, cover.value))], PNG);
  assert.deepEqual(await app.invoke("read_library_file", { fileName: `${BOOK_ID}.png` }), { ok: true, value: PNG });
});

test("the grant table and the scope refuse with their texts, and bad input changes nothing", async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();

  assert.deepEqual(await app.invoke("plugin:fs|exists", { path: "library", options: { baseDir: "AppLocalData" } }), {
    ok: false,
    status: 400,
    error: "Command plugin:fs|exists not allowed by ACL",
  });
  assert.deepEqual(await app.invoke("Read_library_file", { fileName: "a.epub" }), {
    ok: false,
    status: 400,
    error: "Command Read_library_file not found",
  });

  const beside = await app.invoke("plugin:fs|read_file", { path: "reader.db", options: { baseDir: "AppLocalData" } });
  assert.equal(beside.ok, false);
  assert.equal(beside.error, `forbidden path: ${path.join(app.dataDir, "reader.db")}`);
  const escape = await writeFile(app, "library/../escape.epub", [1, 2, 3], { baseDir: "AppLocalData" });
  assert.equal(escape.ok, false);
  assert.match(escape.value, /^forbidden path: /);
  assert.equal(fs.existsSync(path.join(app.dataDir, "escape.epub")), false);

  for (const body of ['{"bookId":', "[1,2", `{"bookId":"${BOOK_ID}","extension":"png","bytes":[137,80,256]}`]) {
    const answer = await post(app, "write_library_cover", body);
    assert.equal(answer.status, 400, body);
    assert.match(JSON.parse(answer.text), /^invalid args `/);
  }
  const traversal = await app.invoke("read_library_file", { fileName: "../reader.db" });
  assert.deepEqual(traversal.error, "Caminho inválido para a biblioteca local.");
  assert.equal(fs.existsSync(path.join(app.dataDir, "library", "covers")), false);

  // Still answering after all of it.
  assert.deepEqual(await app.invoke("plugin:sql|select", { db: "sqlite:reader.db", query: "SELECT 1 AS one", values: [] }), {
    ok: true,
    value: [{ one: 1 }],
  });
});

test("a file picked in the open dialog is readable at once, its neighbour is not", async (t) => {
  // The answers file is read at each dialog, so it can be filled once the paths are known.
  const app = await startApp({ dialogAnswers: [] });
  t.after(() => app.quit());
  const picked = path.join(app.tempDir("files"), "picked.epub");
  fs.writeFileSync(picked, Buffer.from([1, 2, 3]));
  const neighbour = path.join(path.dirname(picked), "neighbour.epub");
  fs.writeFileSync(neighbour, Buffer.from([4]));
  fs.writeFileSync(app.dialogAnswersFile, JSON.stringify(picked) + "\n" + JSON.stringify("Remover") + "\n");
  await app.waitForPage();

  assert.deepEqual(await app.invoke("plugin:fs|read_file", { path: picked }), {
    ok: false,
    status: 400,
    error: `forbidden path: ${picked}`,
  });
  const options = { title: "Importar", multiple: false, directory: false, filters: [{ name: "EPUB", extensions: ["epub"] }] };
  assert.deepEqual(await app.invoke("plugin:dialog|open", { options }), { ok: true, value: picked });
  // read_file answers raw bytes; the harness reads them as text.
  const read = await app.driver.executeAsyncScript(
    `const [p, key, done] = arguments;
     fetch("ipc://localhost/" + encodeURIComponent("plugin:fs|read_file"), {
       method: "POST", headers: {"Content-Type": "application/json", "Lumenpage-Key": key},
       body: JSON.stringify({path: p}),
     }).then(async (r) => done({type: r.headers.get("Content-Type"), bytes: [...new Uint8Array(await r.arrayBuffer())]}));`,
    picked,
    app.bridgeKey,
  );
  assert.deepEqual(read, { type: "application/octet-stream", bytes: [1, 2, 3] });
  assert.equal((await app.invoke("plugin:fs|read_file", { path: neighbour })).error, `forbidden path: ${neighbour}`);
  assert.deepEqual(
    await app.invoke("plugin:dialog|message", {
      message: "Remover o livro?",
      title: "LUMENPAGE",
      kind: "warning",
      buttons: { OkCancelCustom: ["Remover", "Cancelar"] },
    }),
    { ok: true, value: "Remover" },
  );
});

// Real GTK dialogs (no scripted answers), answered with keys as a person would.
const answered = new Set();
function windowNamed(title) {
  return waitUntil(() => {
    try {
      const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", title], { encoding: "utf8" }).trim();
      // not a dialog answered before, which may not have left the screen yet
      return ids.split("\n").find((id) => id && !answered.has(id));
    } catch {
      return false; // not shown yet
    }
  }, `no window named ${title}`);
}

// The X window that has the keyboard focus.
const focusedWindow = () => execFileSync("xdotool", ["getwindowfocus"], { encoding: "utf8" }).trim();

// What the dialog shows: its pixels, read back from the X server.
function picture(id) {
  const file = path.join(os.tmpdir(), `lumenpage-dialog-${process.pid}.png`);
  execFileSync("python3", [path.join(import.meta.dirname, "capture_window.py"), id, file]);
  try {
    return readScreenshot(file);
  } finally {
    fs.rmSync(file, { force: true });
  }
}

// How much of the dialog's top (where the chooser's path field lies) is drawn in the colour of
// selected text, which is also that of the focused field's border.
function selectedArea(id) {
  const shown = picture(id);
  const selection = [74, 144, 217];
  let count = 0;
  for (let y = 0; y < Math.min(60, shown.height); y += 1) {
    for (let x = 0; x < shown.width; x += 1) {
      if (shown.at(x, y).every((value, n) => Math.abs(value - selection[n]) < 40)) count += 1;
    }
  }
  return count;
}

// A dialog takes keys once it is shown and has the focus: the keys then reach it in order.
async function keys(id, ...sequence) {
  execFileSync("xdotool", ["windowfocus", "--sync", id]);
  await waitUntil(() => focusedWindow() === id, `the dialog ${id} did not take the focus`);
  for (const key of sequence) {
    if (key.startsWith("type:")) execFileSync("xdotool", ["type", "--delay", "20", key.slice(5)]);
    else execFileSync("xdotool", ["key", key]);
  }
}

test("the real dialogs answer the pressed label and the typed path, which joins the scope", async (t) => {
  const app = await startApp();
  t.after(() => app.quit());
  await app.waitForPage();
  const buttons = { OkCancelCustom: ["Remover", "Cancelar"] };
  const ask = async (...sequence) => {
    const answer = app.invoke("plugin:dialog|message", { message: "Remover?", title: "Confirmar remocao", buttons });
    const dialog = await windowNamed("^Confirmar remocao$");
    await keys(dialog, ...sequence);
    answered.add(dialog);
    return (await answer).value;
  };

  // "Cancelar" is the default (Enter) and has the focus (Space); "Remover" takes a move to it
  assert.equal(await ask("Return"), "Cancelar");
  assert.equal(await ask("space"), "Cancelar");
  assert.equal(await ask("Escape"), "Cancelar");
  assert.equal(await ask("Tab", "Return"), "Remover");
  let answer;

  const picked = path.join(app.tempDir("files"), "typed.epub");
  fs.writeFileSync(picked, Buffer.from([9, 8, 7]));
  const options = { title: "Escolher livro", multiple: false, directory: false, filters: [{ name: "EPUB", extensions: ["epub"] }] };
  answer = app.invoke("plugin:dialog|open", { options });
  // The chooser takes a typed path once it has read the path's folder (a Return before is
  // ignored); it has when it completes the name: all but its last letter typed, the letter comes
  // in selected, and End takes it.
  const chooser = await windowNamed("^Escolher livro$");
  await keys(chooser, "ctrl+l");
  await waitUntil(() => selectedArea(chooser) > 0, "the chooser's path field did not open");
  const field = selectedArea(chooser);
  await keys(chooser, `type:${picked.slice(0, -1)}`);
  await waitUntil(() => selectedArea(chooser) > field + 40, "the chooser did not complete the typed name", { every: 100 });
  await keys(chooser, "End", "Return");
  answered.add(chooser);
  assert.deepEqual(await answer, { ok: true, value: picked });
  const again = await app.driver.executeAsyncScript(
    `const [p, key, done] = arguments;
     fetch("ipc://localhost/" + encodeURIComponent("plugin:fs|read_file"), {
       method: "POST", headers: {"Content-Type": "application/json", "Lumenpage-Key": key},
       body: JSON.stringify({path: p}),
     }).then(async (r) => done([...new Uint8Array(await r.arrayBuffer())]));`,
    picked,
    app.bridgeKey,
  );
  assert.deepEqual(again, [9, 8, 7]);
});
