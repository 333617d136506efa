import type { PickedFile } from "../shared/types";
import { isDesktopHost, openFileDialog, readFile } from "../platform";
import { EPUB_ACCEPT, EPUB_DIALOG_FILTER, getFileName, validateEpubFile } from "./epubFile";

/** Lets the user choose one EPUB: the native dialog in the desktop host, a file field elsewhere. */
export class EpubPicker {
  /** The chosen file, or null when the user cancels. */
  pick(): Promise<PickedFile | null> {
    return isDesktopHost() ? this.pickWithDialog() : this.pickWithFileInput();
  }

  async pickWithDialog(): Promise<PickedFile | null> {
    const path = await openFileDialog({ multiple: false, directory: false, filters: [EPUB_DIALOG_FILTER] });
    if (path === null) return null;
    const bytes = await readFile(path);
    const name = getFileName(path);
    validateEpubFile(name, bytes.length);
    return { name, bytes };
  }

  pickWithFileInput(): Promise<PickedFile | null> {
    return new Promise((resolve, reject) => {
      const input = document.createElement("input");
      input.type = "file";
      input.accept = EPUB_ACCEPT;
      input.hidden = true;
      document.body.append(input);

      const settle = (finish: () => void) => {
        input.removeEventListener("change", onChange);
        input.removeEventListener("cancel", onCancel);
        input.remove();
        finish();
      };
      const onCancel = () => settle(() => resolve(null));
      const onChange = () => {
        const file = input.files?.[0];
        if (!file) {
          settle(() => resolve(null));
          return;
        }
        try {
          validateEpubFile(file.name, file.size);
        } catch (error) {
          settle(() => reject(error));
          return;
        }
        file.arrayBuffer().then(
          (buffer) => settle(() => resolve({ name: file.name, bytes: new Uint8Array(buffer) })),
          (error: unknown) => settle(() => reject(error)),
        );
      };

      input.addEventListener("change", onChange, { once: true });
      input.addEventListener("cancel", onCancel, { once: true });
      input.click();
    });
  }
}
