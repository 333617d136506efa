// Whether the page runs inside the desktop host: the host serves it from its own scheme.

const HOST_PROTOCOL = "lumenpage:";

export function isDesktopHost(): boolean {
  return typeof location !== "undefined" && location.protocol === HOST_PROTOCOL;
}
