// The page's only door to the host.
export { invokeCommand, invokeBytesCommand, type CommandArgs, type InvokeOptions } from "./invoke";
export {
  HOST_COMMANDS,
  findHostCommand,
  hostArguments,
  invokeHostCommand,
  invokeHostBytesCommand,
  type HostArgument,
  type HostCommand,
} from "./hostCommands";
export { isDesktopHost } from "./host";
export { tellLayoutStarts, tellLayoutEnds } from "./watch";
export { SqlConnection, type QueryResult, type SqlValue } from "./sql";
export {
  openFileDialog,
  saveFileDialog,
  messageDialog,
  type DialogFilter,
  type OpenDialogOptions,
  type SaveDialogOptions,
  type MessageDialogOptions,
  type MessageKind,
} from "./dialog";
export { readFile, writeFile, mkdir, remove, BaseDirectory, type FsOptions, type MkdirOptions } from "./fs";
