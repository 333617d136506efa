// What the shell shows over the reader for highlights: the popover of the highlight being edited
// (only while reading) and the failure toast (on any screen, until closed), which also tells of a
// link or a contents entry that went nowhere.
import { useRef } from "react";
import { AnnotationPopover } from "../reader";
import { useFocusHandedOn } from "../shared/keyboardFocus";
import type { Highlights } from "./useHighlights";

export interface HighlightLayerProps {
  highlights: Highlights;
  reading: boolean;
  /** The popover or the toast leaves the page holding the focus: it goes back to the book. */
  returnFocus: () => void;
}

export function HighlightLayer({ highlights, reading, returnFocus }: HighlightLayerProps) {
  const target = highlights.popover;
  return (
    <>
      {reading && target && (
        <AnnotationPopover
          annotation={target.annotation}
          anchor={target.anchor}
          busy={highlights.busy}
          onClose={highlights.closePopover}
          onColorChange={(color) => void highlights.handleUpdateAnnotation(target.annotation, { color })}
          onSaveNote={(note) => void highlights.handleUpdateAnnotation(target.annotation, { note })}
          onDelete={() => void highlights.handleDeleteAnnotation(target.annotation)}
          onCloseHoldingFocus={returnFocus}
        />
      )}
      {highlights.toast !== null && (
        <HighlightToast text={highlights.toast} onClose={highlights.closeToast} returnFocus={returnFocus} />
      )}
    </>
  );
}

function HighlightToast({ text, onClose, returnFocus }: { text: string; onClose: () => void; returnFocus: () => void }) {
  const toast = useRef<HTMLDivElement>(null);
  useFocusHandedOn(toast, returnFocus);
  return (
    <div ref={toast} className="annotation-error" role="alert">
      <span>{text}</span>
      <button type="button" aria-label="Fechar aviso" onClick={onClose}>
        ×
      </button>
    </div>
  );
}
