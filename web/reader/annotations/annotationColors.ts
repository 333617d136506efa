// The highlight colours as the interface names them. The list itself is the shared
// ANNOTATION_COLORS, which the repository, the backup checks and the database agree on.
import type { AnnotationColor } from "../../shared/types";
import { RECORD_TEXT_LIMITS } from "../../shared/recordLimits";

export { ANNOTATION_COLORS, isAnnotationColor, type AnnotationColor } from "../../shared/types";

/** Swatch names. */
export const ANNOTATION_COLOR_LABELS: Record<AnnotationColor, string> = {
  yellow: "Amarelo",
  green: "Verde",
  blue: "Azul",
  pink: "Rosa",
};

/** Used in the highlights list's accessible names ("Marcação azul"). */
export const ANNOTATION_COLOR_ADJECTIVES: Record<AnnotationColor, string> = {
  yellow: "amarela",
  green: "verde",
  blue: "azul",
  pink: "rosa",
};

export const DEFAULT_ANNOTATION_COLOR: AnnotationColor = "yellow";

/** The most UTF-16 code units of selected text that a highlight keeps. */
export const MAX_SELECTED_TEXT_LENGTH = RECORD_TEXT_LIMITS.highlightText;

/** The note editor's limit. */
export const MAX_NOTE_LENGTH = 2_000;
