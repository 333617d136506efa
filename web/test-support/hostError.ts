import { invokeCommand, setCommandTransport } from "../platform/invoke";

/**
 * A command that the host refuses with `text`, run through the page's own bridge client, so a
 * test receives exactly the rejection a component gets from the host: the text as a string.
 */
export function refusedHostCommand(text: string): Promise<never> {
  setCommandTransport(async () => new Response(JSON.stringify(text), { status: 400 }));
  // The client hands the request to its transport before its first wait, so the fake is needed no longer.
  const answer = invokeCommand<never>("lumenpage_test_refused");
  setCommandTransport(null);
  return answer;
}

export const HOST_ERROR_TEXT = "error returned from database: (code: 5) database is locked";
