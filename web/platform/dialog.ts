// Client of the host's file-dialog service.
import { invokeCommand } from "./invoke";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: false;
  directory?: false;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = "info" | "warning" | "error";

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  /** Two custom labels: the confirming one first. */
  buttons?: { OkCancelCustom: [string, string] };
}

/** The picked file's full path, or null when the user cancels. */
export function openFileDialog(options: OpenDialogOptions): Promise<string | null> {
  return invokeCommand<string | null>("plugin:dialog|open", { options });
}

/** The chosen destination's full path, or null when the user cancels. */
export function saveFileDialog(options: SaveDialogOptions): Promise<string | null> {
  return invokeCommand<string | null>("plugin:dialog|save", { options });
}

/** Shows a message dialog; answers the label of the pressed button. */
export function messageDialog(message: string, options: MessageDialogOptions = {}): Promise<string> {
  return invokeCommand<string>("plugin:dialog|message", { message, ...options });
}
