// The kill sweeps' machinery: one uninterrupted run that counts the points (the file-system calls
// of one host thread, the page's requests), then a run per point that cuts the program off there
// with SIGKILL (injected by strace at the Nth call, or just before the Nth request) and has the
// sweep judge what the program left, on several copies of the program at once.
import os from "node:os";
import path from "node:path";
import { startApp, waitUntil } from "../harness.mjs";
import {
  FILE_SYSCALLS, attachStrace, copyData, countSyscalls, requestHeld, requestsSeen, threadId, waitForExit, watchRequests,
} from "./crash-sweep-support.mjs";

// Points run on this many copies of the program at once, each in its own home (a copy of the
// program and its web process keep about two cores busy while they start).
const WORKERS = Number(process.env.LUMENPAGE_SWEEP_WORKERS ?? Math.min(4, Math.max(1, Math.floor(os.availableParallelism() / 2))));
// For a quick look: only the first N points of each kind.
const LIMIT = Number(process.env.LUMENPAGE_SWEEP_LIMIT ?? Infinity);
// To reproduce one point: only the points whose label contains this text.
export const ONLY = process.env.LUMENPAGE_SWEEP_ONLY ?? "";
export const chosen = (points) => points.slice(0, LIMIT).filter((point) => point.label.includes(ONLY));
/** Every point was run: no LIMIT or ONLY narrowed the sweep. */
export const wholeSweep = () => !ONLY && LIMIT === Infinity;

/**
 * Runs `action` from the saved data folder with the program cut off at each of `points`, then
 * `judge(app, point)`, which checks what the program left and answers {outcome, ready}: the
 * outcome is counted, and with `ready` the next point starts on the running program as it is.
 * Answers the count of each outcome.
 */
export async function sweep(app, options) {
  const queue = [...options.points];
  const outcomes = {};
  const helpers = await Promise.all(Array.from({ length: WORKERS - 1 }, () => startApp()));
  try {
    // every worker ends its point before the helpers go, and the first failure is the one reported
    const runs = await Promise.allSettled([app, ...helpers].map((worker) =>
        sweepPoints(worker, queue, outcomes, options).catch((error) => {
          queue.length = 0;
          throw error;
        }),
      ),
    );
    const failed = runs.find((run) => run.status === "rejected");
    if (failed) throw failed.reason;
  } finally {
    await Promise.all(helpers.map((helper) => helper.quit()));
  }
  return outcomes;
}

async function sweepPoints(app, queue, outcomes, { saved, dialogAnswers, start, action, judge }) {
  let ready = false;
  for (let point = queue.shift(); point; point = queue.shift()) {
    const t0 = Date.now();
    if (!ready) {
      await app.stop();
      copyData(saved, app.dataDir);
      await app.restart({ dialogAnswers });
      await app.waitForPage();
    }
    await start(app);
    if (process.env.LUMENPAGE_SWEEP_VERBOSE) console.log(`# ${ready ? "reused" : "started"} in ${Date.now() - t0} ms`);
    const pid = app.programPid();
    const began = Date.now();
    let gone;
    if (point.syscall) {
      const tid = point.thread === "main" ? pid : threadId(pid, point.thread);
      const strace = await attachStrace(tid, [
        "-o", "/dev/null", "-e", `trace=${point.syscall}`, "-e", `inject=${point.syscall}:signal=KILL:when=${point.n}`,
      ]);
      gone = waitForExit(pid).finally(() => strace.child.kill("SIGINT"));
    } else {
      await watchRequests(app, point.request);
      gone = (async () => {
        await waitUntil(() => requestHeld(app).catch(() => true), "the request was not held", { timeout: Infinity, every: 20 });
        process.kill(pid, "SIGKILL");
        await waitForExit(pid);
      })();
    }
    await action(app);
    await gone.catch(async (error) => {
      // the point was not reached (the run took another path): kill it where it stands
      console.log(`# ${point.label}: ${error.message}; killed from outside`);
      process.kill(pid, "SIGKILL");
      await waitForExit(pid);
    });
    if (process.env.LUMENPAGE_SWEEP_VERBOSE) console.log(`# ${point.label}: ${Date.now() - began} ms`);
    const t2 = Date.now();
    const judged = await judge(app, point);
    outcomes[judged.outcome] = (outcomes[judged.outcome] ?? 0) + 1;
    ready = judged.ready;
    if (process.env.LUMENPAGE_SWEEP_VERBOSE) console.log(`# judged in ${Date.now() - t2} ms`);
  }
}

/** One uninterrupted run of `action` from the saved folder: the host's calls and the page's requests. */
export async function countPoints(app, { saved, dialogAnswers, start, action, done, thread }) {
  await app.stop();
  copyData(saved, app.dataDir);
  await app.restart({ dialogAnswers });
  await app.waitForPage();
  await start(app);
  const pid = app.programPid();
  const tid = thread === "main" ? pid : threadId(pid, thread);
  const log = path.join(app.home, "strace.log");
  const strace = await attachStrace(tid, ["-y", "-o", log, "-e", `trace=${FILE_SYSCALLS.join(",")}`]);
  await watchRequests(app);
  await action(app);
  await done(app);
  const requests = await requestsSeen(app);
  if (process.env.LUMENPAGE_SWEEP_VERBOSE) console.log(`# requests: ${requests.map((name, i) => `${i + 1} ${name}`).join(", ")}`);
  strace.child.kill("SIGINT");
  await strace.exited;
  return { syscalls: countSyscalls(log), requests, log };
}

/** Every counted call of `thread`, as one point each. */
export const syscallPointsOf = (counted, thread) =>
  Object.entries(counted.syscalls).flatMap(([syscall, count]) =>
    Array.from({ length: count }, (_, i) => ({ thread, syscall, n: i + 1, label: `${syscall} #${i + 1}` })),
  );

/** The sweep's line in the log; `outcomes` says what the points ended as. */
export function report(name, syscallPoints, requestPoints, outcomes) {
  const bySyscall = {};
  for (const p of syscallPoints) bySyscall[p.syscall] = (bySyscall[p.syscall] ?? 0) + 1;
  const calls = Object.entries(bySyscall).map(([s, n]) => `${s}:${n}`).join(" ");
  console.log(
    `${name} sweep: ${syscallPoints.length + requestPoints.length} kill points (${calls}; page requests:${requestPoints.length}), ` +
      `all passed: ${outcomes}`,
  );
}
