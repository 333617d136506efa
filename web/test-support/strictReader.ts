// The reader's session in page tests (the rendering element cannot run in jsdom): it has only the
// members a test gives it, and any other member the shell reaches for fails the test.
import type { ReaderSession } from "../reader";

export function strictSession(members: Partial<ReaderSession>): ReaderSession {
  return new Proxy(members as ReaderSession, {
    get(target, key) {
      if (key in target) return target[key as keyof ReaderSession];
      // not a promise: awaiting the session must not look up a member it lacks
      if (key === "then") return undefined;
      throw new Error(`unexpected call of ReaderSession.${String(key)}`);
    },
  });
}
