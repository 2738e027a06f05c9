/**
 * A value that views read through `getSnapshot` and watch through `subscribe`,
 * the shape React's useSyncExternalStore binds to. The snapshot object is
 * replaced only when something in it changes.
 */
export class Observable<S extends object> {
  private readonly listeners = new Set<() => void>();

  constructor(private snapshot: S) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  readonly getSnapshot = (): S => this.snapshot;

  protected update(changes: Partial<S>): void {
    const keys = Object.keys(changes) as (keyof S)[];
    if (keys.every((key) => Object.is(this.snapshot[key], changes[key]))) return;
    this.replace({ ...this.snapshot, ...changes });
  }

  /** For a snapshot that is replaced as a whole, such as a record read back from storage. */
  protected replace(snapshot: S): void {
    if (snapshot === this.snapshot) return;
    this.snapshot = snapshot;
    for (const listener of [...this.listeners]) listener();
  }
}
