const FALLBACK_MESSAGE = "Não foi possível abrir este EPUB.";

/**
 * The text shown to the user for anything a flow throws: an error's message, or the text itself
 * for a string (the host's errors reach the page as strings), else the caller's fallback.
 */
export function getErrorMessage(error: unknown, fallback: string = FALLBACK_MESSAGE): string {
  if (typeof error === "object" && error !== null && "message" in error) {
    const { message } = error as { message: unknown };
    if (typeof message === "string" && message) return message;
  }
  if (typeof error === "string" && error.trim()) return error.trim();
  return fallback;
}

/** A fixed sentence followed by the reason; the sentence alone when the failure brings none. */
export function composeBanner(sentence: string, error: unknown): string {
  const reason = getErrorMessage(error, "");
  return reason ? `${sentence} ${reason}` : sentence;
}
