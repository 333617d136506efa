// Page side of read_library_file for a 20 MB book, in the real window: the time until the page
// holds the bytes as a Uint8Array, against fetching the same bytes raw (plugin:fs|read_file).
// Run: xvfb-run -a node bench/read_library_file.mjs   (LUMENPAGE_BUILD_DIR picks the build)
import fs from "node:fs";
import path from "node:path";
import crypto from "node:crypto";
import { startApp } from "../tests/e2e/harness.mjs";

const SIZE = 20 * 1024 * 1024;
const NAME = "5b0f2a4e-8c1d-4e7a-9f3b-2d6c8e1a4b7f.epub";
const RUNS = 3;

const app = await startApp();
try {
  await app.waitForPage();
  await app.driver.manage().setTimeouts({ script: 600000 });
  fs.mkdirSync(path.join(app.dataDir, "library"), { recursive: true });
  fs.writeFileSync(path.join(app.dataDir, "library", NAME), crypto.randomBytes(SIZE));

  const result = await app.driver.executeAsyncScript(
    `const [name, runs, done] = arguments;
     const post = (command, args) => fetch("ipc://localhost/" + encodeURIComponent(command), {
       method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(args)});
     // A number array straight into bytes, without an array of numbers in between.
     function decode(text) {
       const out = new Uint8Array(text.length >> 1);
       let n = 0, value = 0, digits = 0;
       for (let i = 1; i < text.length; i++) {
         const c = text.charCodeAt(i);
         if (c >= 48 && c <= 57) { value = value * 10 + c - 48; digits++; }
         else if (digits) { out[n++] = value; value = 0; digits = 0; }
       }
       return out.slice(0, n);
     }
     const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
     (async () => {
       const raw = [], parsed = [], scanned = [], arrival = [], jsonDecode = [], scanDecode = [];
       let check = 0;
       for (let r = 0; r < runs; r++) {
         let t = performance.now();
         const rawBytes = new Uint8Array(await (await post("plugin:fs|read_file",
           {path: "library/" + name, options: {baseDir: "AppLocalData"}})).arrayBuffer());
         raw.push(performance.now() - t);

         t = performance.now();
         let text = await (await post("read_library_file", {fileName: name})).text();
         let u = performance.now();
         const viaJson = Uint8Array.from(JSON.parse(text));
         parsed.push(performance.now() - t);
         arrival.push(u - t);
         jsonDecode.push(performance.now() - u);

         t = performance.now();
         text = await (await post("read_library_file", {fileName: name})).text();
         u = performance.now();
         const viaScan = decode(text);
         scanned.push(performance.now() - t);
         scanDecode.push(performance.now() - u);
         check += rawBytes.length === viaJson.length && viaJson.every((b, i) => b === viaScan[i]) ? 0 : 1;
       }
       done({raw: median(raw), parsed: median(parsed), scanned: median(scanned), arrival: median(arrival),
             jsonDecode: median(jsonDecode), scanDecode: median(scanDecode), check});
     })().catch((e) => done({error: String(e)}));`,
    NAME,
    RUNS,
  );
  if (result.error) throw new Error(result.error);
  if (result.check !== 0) throw new Error("the three ways gave different bytes");
  console.log(`read_library_file of ${SIZE} bytes, page side (median of ${RUNS})`);
  console.log(`  raw bytes through plugin:fs|read_file   ${result.raw.toFixed(1)} ms`);
  console.log(`  number array, JSON.parse + from          ${result.parsed.toFixed(1)} ms   ratio to raw: ${(result.parsed / result.raw).toFixed(1)}`);
  console.log(`  number array, scanned into bytes         ${result.scanned.toFixed(1)} ms   ratio to raw: ${(result.scanned / result.raw).toFixed(1)}`);
  console.log(`  of which the JSON text's arrival        ${result.arrival.toFixed(1)} ms`);
  console.log(`  decoding alone: JSON.parse + from ${result.jsonDecode.toFixed(1)} ms, scan ${result.scanDecode.toFixed(1)} ms`);
} finally {
  await app.quit();
}
