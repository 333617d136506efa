// Times of highlights and bookmarks as the lists show them, in the user's own time zone.

const UNKNOWN_DATE = "Salvo neste dispositivo";

const annotationDate = new Intl.DateTimeFormat("pt-BR", { day: "2-digit", month: "short", year: "numeric" });
const bookmarkDate = new Intl.DateTimeFormat("pt-BR", {
  day: "2-digit",
  month: "short",
  hour: "2-digit",
  minute: "2-digit",
});

function formatWith(format: Intl.DateTimeFormat, text: string): string {
  const time = new Date(text).getTime();
  return Number.isNaN(time) ? UNKNOWN_DATE : format.format(time);
}

export const formatAnnotationDate = (text: string): string => formatWith(annotationDate, text);

export const formatBookmarkDate = (text: string): string => formatWith(bookmarkDate, text);
