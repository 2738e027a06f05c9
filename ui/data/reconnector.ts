/** How long a write handed to the cloud may go unanswered before the link is in doubt. */
export const STALL_MS = 4_000;
/** How often the cloud's endpoint is asked while the link is in doubt. */
export const PROBE_EVERY_MS = 1_000;
/** How long a listener may answer from the cache, as it may for a moment when it starts, before the link is in doubt. */
const CACHE_GRACE_MS = 2_000;
/** Kicks of one outage come at least this far apart, then twice as far each time, up to the last. */
const KICK_FIRST_MS = 4_000;
const KICK_LAST_MS = 60_000;

export interface LinkControl {
  /** Whether the cloud's endpoint answers a plain request now, whatever the SDK's own connection is doing. */
  probe(): Promise<boolean>;
  /** Drops the SDK's connection and opens a new one at once, without the wait of its backoff. */
  reconnect(): Promise<void>;
}

/** What one listener tells of the link. */
export interface WatchedListener {
  /** A snapshot came, from the cache or not. */
  report(fromCache: boolean): void;
  stop(): void;
}

/**
 * Gets the SDK back onto the cloud soon after an outage. After one, the SDK
 * tries again on a backoff that grows to a minute, and it may take half a
 * minute to notice a dead connection at all. So while the link is in doubt
 * (a listener answers from the cache for CACHE_GRACE_MS, or a write goes
 * unanswered for STALL_MS) the cloud's endpoint is probed every PROBE_EVERY_MS, and once it
 * answers the SDK is reconnected at once.
 *
 * A reconnection starts every stream over, so it is made only when the SDK
 * is known to be behind: the endpoint failed a probe earlier in the same
 * doubt, or the listeners have answered from the cache for a while although
 * the endpoint answers. A write that is merely slow, over a link that
 * answers throughout, is left alone.
 */
export class Reconnector {
  private readonly writes = new Set<{ since: number }>();
  /** Listeners whose last snapshot came from the cache. */
  private readonly cached = new Set<object>();
  /** Since when some listener has answered from the cache; null while none does. */
  private cachedSince: number | null = null;
  /**
   * When a write last settled. Only that tells the SDK's writes get through:
   * it sends them over a connection of their own, which may still wait out
   * its backoff after the listeners' one is back.
   */
  private settledAt: number;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private probing = false;
  private lastProbeAt: number | null = null;
  private probeFailed = false;
  private kicks = 0;
  private nextKickAt = 0;
  private stopped = false;

  constructor(
    private readonly link: LinkControl,
    private readonly now: () => number = Date.now,
  ) {
    this.settledAt = now();
  }

  /** A write handed to the SDK; call the returned function once it has settled, either way. */
  write(): () => void {
    const write = { since: this.now() };
    this.writes.add(write);
    this.schedule();
    return () => {
      if (!this.writes.delete(write)) return;
      this.settledAt = this.now();
      this.schedule();
    };
  }

  listener(): WatchedListener {
    const self = {};
    return {
      report: (fromCache) => {
        if (fromCache) this.cached.add(self);
        else this.cached.delete(self);
        this.schedule();
      },
      stop: () => {
        this.cached.delete(self);
        this.schedule();
      },
    };
  }

  /** Ends the watch: no probe or reconnection after this. */
  stop(): void {
    this.stopped = true;
    clearTimeout(this.timer);
    this.timer = undefined;
  }

  /** When the doubt began, or will begin if nothing is heard meanwhile; null when nothing is to be watched. */
  private doubtFrom(): number | null {
    if (this.cached.size === 0) this.cachedSince = null;
    else this.cachedSince ??= this.now();
    let from: number | null = this.cachedSince === null ? null : this.cachedSince + CACHE_GRACE_MS;
    for (const write of this.writes) {
      const stalled = Math.max(write.since, this.settledAt) + STALL_MS;
      if (from === null || stalled < from) from = stalled;
    }
    return from;
  }

  private schedule(): void {
    if (this.stopped || this.probing) return;
    clearTimeout(this.timer);
    this.timer = undefined;
    const from = this.doubtFrom();
    if (from === null) {
      // The doubt is over: the next outage starts afresh.
      this.lastProbeAt = null;
      this.probeFailed = false;
      this.kicks = 0;
      this.nextKickAt = 0;
      return;
    }
    const due = this.lastProbeAt === null ? from : Math.max(from, this.lastProbeAt + PROBE_EVERY_MS);
    this.timer = setTimeout(() => void this.check(), Math.max(0, due - this.now()));
  }

  private async check(): Promise<void> {
    this.timer = undefined;
    this.probing = true;
    this.lastProbeAt = this.now();
    try {
      if (!(await this.link.probe())) {
        this.probeFailed = true;
      } else {
        const from = this.doubtFrom();
        const doubted = from !== null && from <= this.now();
        const cachedLong = this.cachedSince !== null && this.now() - this.cachedSince >= STALL_MS;
        if (doubted && (this.probeFailed || cachedLong) && this.now() >= this.nextKickAt && !this.stopped) {
          this.probeFailed = false;
          this.nextKickAt = this.now() + Math.min(KICK_FIRST_MS * 2 ** this.kicks++, KICK_LAST_MS);
          await this.link.reconnect();
        }
      }
    } catch (error) {
      console.warn('[Firestore] reconnecting:', error);
    } finally {
      this.probing = false;
    }
    this.schedule();
  }
}
