// What the shell shows over the reader for highlights: the popover of the highlight being edited
// (only while reading) and the failure toast (on any screen, until closed), which also tells of a
// link or a contents entry that went nowhere.
import { AnnotationPopover } from "../reader";
import type { Highlights } from "./useHighlights";

export interface HighlightLayerProps {
  highlights: Highlights;
  reading: boolean;
}

export function HighlightLayer({ highlights, reading }: HighlightLayerProps) {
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
        />
      )}
      {highlights.toast !== null && (
        <div className="annotation-error" role="alert">
          <span>{highlights.toast}</span>
          <button type="button" aria-label="Fechar aviso" onClick={highlights.closeToast}>
            ×
          </button>
        </div>
      )}
    </>
  );
}
