// The shell's screen as a pure state machine. The guards live here, so a handler asks
// `canStartOpening` of the render's state and the reducer refuses the same transitions.

export type ScreenState = "initializing" | "idle" | "error" | "picking" | "loading" | "ready";

export type ScreenEvent =
  | { type: "loaded" } // the library has loaded at start
  | { type: "pick" } // an import opens the file dialog
  | { type: "cancel"; bookOpen: boolean } // the dialog was cancelled
  | { type: "open" } // a library book is being read
  | { type: "load" } // the file goes to the reader
  | { type: "opened" }
  | { type: "failed" }
  | { type: "closed" };

/** Busy screens disable the library and the import buttons. */
export function isBusy(state: ScreenState): boolean {
  return state === "initializing" || state === "picking" || state === "loading";
}

/** Only "ready" shows the reader. */
export function isReading(state: ScreenState): boolean {
  return state === "ready";
}

/** An import or an opening does not start while another one runs. */
export function canStartOpening(state: ScreenState): boolean {
  return state !== "picking" && state !== "loading";
}

export function screenReducer(state: ScreenState, event: ScreenEvent): ScreenState {
  switch (event.type) {
    case "loaded":
      return state === "initializing" ? "idle" : state;
    case "pick":
      return canStartOpening(state) ? "picking" : state;
    case "cancel":
      if (state !== "picking") return state;
      return event.bookOpen ? "ready" : "idle";
    case "open":
      return canStartOpening(state) ? "loading" : state;
    case "load":
      return "loading";
    case "opened":
      return state === "loading" ? "ready" : state;
    case "failed":
      return "error";
    case "closed":
      return "idle";
  }
}
