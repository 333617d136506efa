// The host loads the page again at "?recovered=1" when its web process ended or hung (a book
// that could not be shown, most likely); the page then opens the library, as at every start,
// with this notice.
export const RECOVERY_NOTICE = "Não foi possível exibir o livro. A biblioteca foi reaberta.";

/** The notice for a page loaded with `search` as its query, or null. */
export function recoveryNotice(search: string): string | null {
  return new URLSearchParams(search).get("recovered") === "1" ? RECOVERY_NOTICE : null;
}
