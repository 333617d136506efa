// Page side of read_library_file for a 20 MiB book, in the real window: the time until the page
// holds the bytes as a Uint8Array through the page's own streaming decoder, against fetching
// the same bytes raw (plugin:fs|read_file); the old way (the text whole, then JSON.parse) for
// comparison. Run: xvfb-run -a node bench/read_library_file.mjs   (LUMENPAGE_BUILD_DIR picks the build)
import fs from "node:fs";
import path from "node:path";
import crypto from "node:crypto";
import { startApp } from "../tests/e2e/harness.mjs";
import { inlineModule } from "./page-source.mjs";

const SIZE = 20 * 1024 * 1024;
const NAME = "5b0f2a4e-8c1d-4e7a-9f3b-2d6c8e1a4b7f.epub";
const RUNS = 5;

const decoder = await inlineModule("web/platform/byteArrayDecoder.ts", ["web/shared/nextTask.ts"]);
const app = await startApp();
try {
  await app.waitForPage();
  await app.driver.manage().setTimeouts({ script: 600000 });
  fs.mkdirSync(path.join(app.dataDir, "library"), { recursive: true });
  fs.writeFileSync(path.join(app.dataDir, "library", NAME), crypto.randomBytes(SIZE));

  const result = await app.driver.executeAsyncScript(
    `const [name, runs, key, done] = arguments;
     ${decoder}
     const post = (command, args) => fetch("ipc://localhost/" + encodeURIComponent(command), {
       method: "POST", headers: {"Content-Type": "application/json", "Lumenpage-Key": key},
       body: JSON.stringify(args)});
     const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
     (async () => {
       const raw = [], streamed = [], parsed = [];
       let check = 0;
       for (let r = 0; r < runs; r++) {
         let t = performance.now();
         const rawBytes = new Uint8Array(await (await post("plugin:fs|read_file",
           {path: "library/" + name, options: {baseDir: "AppLocalData"}})).arrayBuffer());
         raw.push(performance.now() - t);

         t = performance.now();
         const response = await post("read_library_file", {fileName: name});
         const length = Number(response.headers.get("Content-Length")) || undefined;
         const viaStream = await decodeByteArrayStream(response.body, length);
         streamed.push(performance.now() - t);

         t = performance.now();
         const viaJson = Uint8Array.from(JSON.parse(await (await post("read_library_file", {fileName: name})).text()));
         parsed.push(performance.now() - t);
         check += rawBytes.length === viaStream.length && viaJson.every((b, i) => b === viaStream[i] && b === rawBytes[i]) ? 0 : 1;
       }
       done({raw: median(raw), streamed: median(streamed), parsed: median(parsed), check});
     })().catch((e) => done({error: String(e)}));`,
    NAME,
    RUNS,
    app.bridgeKey,
  );
  if (result.error) throw new Error(result.error);
  if (result.check !== 0) throw new Error("the raw, decoded and parsed reads gave different bytes");
  console.log(`read_library_file of ${SIZE} bytes to a Uint8Array, page side (median of ${RUNS})`);
  console.log(`  raw bytes through plugin:fs|read_file      ${result.raw.toFixed(0)} ms`);
  console.log(`  number array, decoded while it arrives     ${result.streamed.toFixed(0)} ms   ratio to raw: ${(result.streamed / result.raw).toFixed(2)} (aim <= 3)`);
  console.log(`  number array, text whole then JSON.parse   ${result.parsed.toFixed(0)} ms   ratio to raw: ${(result.parsed / result.raw).toFixed(2)}`);
} finally {
  await app.quit();
}
