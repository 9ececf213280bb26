import type { Db } from "../core/db.ts";
import type { Settings } from "../core/settings.ts";
import { ObjectStore } from "../core/storage.ts";
import { Hub } from "../realtime/hub.ts";

/** The shared state every route and socket handler works with. */
export class Service {
  readonly hub = new Hub();
  readonly store: ObjectStore;
  private timers = new Set<NodeJS.Timeout>();
  constructor(readonly db: Db, readonly settings: Settings) {
    this.store = new ObjectStore(db, settings);
  }

  /** A timer that dies with the service. */
  later(ms: number, fn: () => void): NodeJS.Timeout {
    const t = setTimeout(() => {
      this.timers.delete(t);
      fn();
    }, ms);
    this.timers.add(t);
    return t;
  }
  cancel(t: NodeJS.Timeout | undefined) {
    if (!t) return;
    clearTimeout(t);
    this.timers.delete(t);
  }
  stopTimers() {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
  }
}
