// Page turns in reading order, one at a time. The renderer ignores a turn asked while one is under
// way (and for a moment after it), so a press made meanwhile is kept here and carried out when the
// running turn ends: at most one in each direction, and a press the other way cancels it.

/** One page forward (1) or back (-1) in the book's reading order. */
export type TurnStep = 1 | -1;

export interface TurnTarget {
  /** Whether the book the turns belong to is still the open one. */
  isActive(): boolean;
  next(): Promise<unknown>;
  prev(): Promise<unknown>;
}

export class PageTurns {
  private pending = 0;
  private running: Promise<void> | null = null;

  constructor(private readonly target: TurnTarget) {}

  /** Whether a turn is under way or waiting. */
  get busy(): boolean {
    return this.running !== null;
  }

  /** Turns now, or after the running turn; settles when no turn is left to make. */
  turn(step: TurnStep): Promise<void> {
    this.pending = Math.max(-1, Math.min(1, this.pending + step));
    // cleared in a later microtask, so never before it is set, and no press can fall between
    this.running ??= this.drain().finally(() => (this.running = null));
    return this.running;
  }

  /**
   * Drops the turn that waits and settles once the running one has ended: a jump elsewhere goes
   * after it, since the renderer would ignore the jump meanwhile.
   */
  async settle(): Promise<void> {
    this.pending = 0;
    await this.running?.catch(() => {});
  }

  private async drain(): Promise<void> {
    try {
      while (this.pending !== 0 && this.target.isActive()) {
        const step = this.pending;
        this.pending = 0;
        await (step > 0 ? this.target.next() : this.target.prev());
      }
    } finally {
      this.pending = 0;
    }
  }
}
