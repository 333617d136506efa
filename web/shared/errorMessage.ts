const FALLBACK_MESSAGE = "Não foi possível abrir este EPUB.";

/** The text shown to the user for anything a flow throws. */
export function getErrorMessage(error: unknown): string {
  if (typeof error === "object" && error !== null && "message" in error) {
    const { message } = error as { message: unknown };
    if (typeof message === "string" && message) return message;
  }
  if (typeof error === "string" && error.trim()) return error.trim();
  return FALLBACK_MESSAGE;
}

/** A fixed sentence followed by the reason. */
export function composeBanner(sentence: string, error: unknown): string {
  return `${sentence} ${getErrorMessage(error)}`;
}
