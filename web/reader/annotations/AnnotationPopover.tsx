// The floating panel that edits one highlight beside its passage: colour, note and removal.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import type { Annotation, AnnotationColor } from "../../shared/types";
import { ANNOTATION_COLORS, ANNOTATION_COLOR_LABELS, MAX_NOTE_LENGTH } from "./annotationColors";
import { NoteIcon } from "../../shared/icons";
import { placeAnnotationPopover } from "./popoverPlacement";
import { focusIfAble, focusIsLost, useFocusHandedOn, useFocusKept } from "../../shared/keyboardFocus";
import type { PageRect } from "../readerTypes";

export interface AnnotationPopoverProps {
  annotation: Annotation;
  anchor: PageRect;
  busy: boolean;
  onClose: () => void;
  onColorChange: (color: AnnotationColor) => void;
  onSaveNote: (note: string) => void;
  onDelete: () => void;
  /** The popover leaves the page holding the focus (closed, or its highlight removed): the focus goes on from here. */
  onCloseHoldingFocus?: () => void;
}

interface EditorState {
  id: string;
  note: string | null;
  open: boolean;
  text: string;
}

const editorFor = (annotation: Annotation): EditorState => ({
  id: annotation.id,
  note: annotation.note,
  open: annotation.note !== null,
  text: annotation.note ?? "",
});

export function AnnotationPopover({
  annotation,
  anchor,
  busy,
  onClose,
  onColorChange,
  onSaveNote,
  onDelete,
  onCloseHoldingFocus,
}: AnnotationPopoverProps) {
  const sectionRef = useRef<HTMLElement>(null);
  const [editor, setEditor] = useState(() => editorFor(annotation));
  // Another highlight, a saved note or a note put back resets the editor; a colour change does not.
  if (editor.id !== annotation.id || editor.note !== annotation.note) setEditor(editorFor(annotation));
  // a swatch pressed from the keyboard has the focus back once the change is stored
  useFocusKept(sectionRef, busy);
  useFocusHandedOn(sectionRef, () => onCloseHoldingFocus?.());
  // "Salvar" cannot have it back: it stays disabled once its note is stored, or leaves with the
  // editor when the note was emptied. The note's field takes it, else the toggle that opens it.
  const noteSaved = useRef(false);
  useLayoutEffect(() => {
    if (busy || !noteSaved.current) return;
    noteSaved.current = false;
    const section = sectionRef.current;
    if (!section || !focusIsLost()) return;
    if (!focusIfAble(section.querySelector("textarea"))) focusIfAble(section.querySelector<HTMLElement>(".annotation-note-toggle"));
  }, [busy]);

  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const closeOnOutsidePress = (event: PointerEvent) => {
      const section = sectionRef.current;
      if (section && event.target instanceof Node && !section.contains(event.target)) closeRef.current();
    };
    const closeOnEscape = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") closeRef.current();
    };
    document.addEventListener("pointerdown", closeOnOutsidePress, true);
    document.addEventListener("keydown", closeOnEscape, true);
    return () => {
      document.removeEventListener("pointerdown", closeOnOutsidePress, true);
      document.removeEventListener("keydown", closeOnEscape, true);
    };
  }, []);

  const placement = placeAnnotationPopover(anchor, { width: window.innerWidth, height: window.innerHeight }, editor.open);
  const savedNote = annotation.note ?? "";
  const editorId = `annotation-note-${annotation.id}`;

  return (
    <section
      ref={sectionRef}
      className={`sheet annotation-popover${placement.above ? " annotation-popover--above" : ""}`}
      role="dialog"
      aria-label="Editar marcação"
      style={{ left: placement.left, top: placement.top, width: placement.width, maxHeight: placement.maxHeight }}
      onKeyDown={(event: KeyboardEvent) => {
        if (event.key === "Escape") onClose();
      }}
    >
      <div className="annotation-popover__header">
        <p title={annotation.selectedText}>“{annotation.selectedText}”</p>
        <button type="button" className="sheet__close" aria-label="Fechar menu da marcação" onClick={onClose}>
          ×
        </button>
      </div>
      <div className="annotation-popover__actions">
        <div className="annotation-color-list" aria-label="Cor da marcação">
          {ANNOTATION_COLORS.map((color) => (
            <button
              key={color}
              type="button"
              className={`annotation-color annotation-color--${color}`}
              aria-label={ANNOTATION_COLOR_LABELS[color]}
              aria-pressed={color === annotation.color}
              disabled={busy}
              onClick={() => onColorChange(color)}
            >
              {color === annotation.color && <span aria-hidden="true">✓</span>}
            </button>
          ))}
        </div>
        <button
          type="button"
          className="annotation-note-toggle"
          aria-expanded={editor.open}
          onClick={() => setEditor((state) => ({ ...state, open: !state.open }))}
        >
          <NoteIcon />
          {annotation.note !== null ? "Editar comentário" : "Comentar"}
        </button>
      </div>
      {editor.open && (
        <div className="annotation-note-editor">
          <label htmlFor={editorId}>Comentário</label>
          {/* WebKit names the field after its label as drawn, in upper case: it keeps the label's own letters */}
          <textarea
            id={editorId}
            aria-label="Comentário"
            value={editor.text}
            maxLength={MAX_NOTE_LENGTH}
            rows={3}
            placeholder="Escreva uma observação sobre este trecho…"
            autoFocus
            onChange={(event) => {
              const text = event.target.value;
              setEditor((state) => ({ ...state, text }));
            }}
          />
          <div>
            <span>
              {editor.text.length}/{MAX_NOTE_LENGTH}
            </span>
            <button
              type="button"
              disabled={busy || editor.text.trim() === savedNote}
              onClick={() => {
                noteSaved.current = true;
                onSaveNote(editor.text);
              }}
            >
              Salvar
            </button>
          </div>
        </div>
      )}
      <button type="button" className="annotation-delete" disabled={busy} onClick={onDelete}>
        Remover marcação
      </button>
    </section>
  );
}
