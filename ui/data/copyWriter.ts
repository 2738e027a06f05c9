import type { CloudWrite } from './cloudWrites';
import type { CopyChange, IdeaPictures, LocalCopy } from './localCopy';
import type { OutboxRecord } from './outbox';
import { CATEGORY_IDS, type Idea, type Project } from './records';

function samePictures(a: readonly string[], b: readonly string[]): boolean {
  return a === b || (a.length === b.length && a.every((picture, index) => picture === b[index]));
}

/** The ideas of one project whose pictures differ between its saved and wanted records. */
function pictureChanges(saved: Project | undefined, wanted: Project): IdeaPictures[] {
  const changes: IdeaPictures[] = [];
  for (const category of CATEGORY_IDS) {
    const before = new Map<string, Idea>((saved?.ideas[category] ?? []).map((idea) => [idea.id, idea]));
    for (const idea of wanted.ideas[category]) {
      const images = idea.images ?? [];
      if (!samePictures(before.get(idea.id)?.images ?? [], images))
        changes.push({ projectId: wanted.id, category, ideaId: idea.id, images });
      before.delete(idea.id);
    }
    for (const idea of before.values()) {
      if ((idea.images ?? []).length > 0) changes.push({ projectId: wanted.id, category, ideaId: idea.id, images: [] });
    }
  }
  return changes;
}

/**
 * What turns the saved list into the wanted one. Records are replaced, never
 * changed in place, so a project whose object is the saved one is unchanged
 * and is not written again.
 */
export function copyChange(saved: readonly Project[], wanted: readonly Project[]): CopyChange {
  const savedById = new Map(saved.map((project) => [project.id, project]));
  const wantedIds = new Set(wanted.map((project) => project.id));
  const put = wanted.filter((project) => savedById.get(project.id) !== project);
  const remove = saved.filter((project) => !wantedIds.has(project.id)).map((project) => project.id);
  const sameOrder = saved.length === wanted.length && saved.every((project, index) => project.id === wanted[index]?.id);
  const pictures = put.flatMap((project) => pictureChanges(savedById.get(project.id), project));
  return { put, remove, order: sameOrder ? null : wanted.map((project) => project.id), pictures };
}

/** How long a failed save waits before it is tried again, at first and at most. */
const RETRY_FIRST_MS = 500;
const RETRY_LAST_MS = 15_000;

/**
 * Writes one uid's list to the local copy as it changes, with the cloud
 * writes that carry each change, in one transaction per save: at most one
 * save at a time, each holding what changed since the last one that
 * committed, and every cloud write made since. A failed save is reported and
 * tried again, whole, until it commits; its writes are kept meanwhile.
 */
export class CopyWriter {
  private wanted: readonly Project[];
  /** Cloud writes made and not yet stored, in order. */
  private writes: CloudWrite[] = [];
  private running: Promise<void> | null = null;
  private accepting = true;
  private failures = 0;
  /** Whether a save is being written now, a retry included. */
  private saving = false;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;
  private wake: (() => void) | null = null;
  /** Callers waiting for the save that holds the list they wrote. */
  private waiting: ((stored: boolean) => void)[] = [];
  private idleWaiters: ((idle: boolean) => void)[] = [];

  constructor(
    private readonly copy: Pick<LocalCopy, 'save'>,
    private readonly uid: string,
    private saved: readonly Project[],
    private readonly report: (error: unknown) => void,
    private readonly stored: (records: readonly OutboxRecord[]) => void = () => undefined,
  ) {
    this.wanted = saved;
  }

  /** The cloud writes made here and not yet stored: unsent all the same. */
  get pending(): readonly CloudWrite[] {
    return this.writes;
  }

  /** Whether the last save attempt failed: what is in memory is not on the device. */
  get failing(): boolean {
    return this.failures > 0;
  }

  /**
   * Takes the list as it now stands and the cloud writes of the change that
   * made it. Resolves with true once a save holding both has committed; with
   * false when the writer has stopped before that.
   */
  write(projects: readonly Project[], writes: readonly CloudWrite[] = []): Promise<boolean> {
    if (!this.accepting) return Promise.resolve(false);
    this.wanted = projects;
    this.writes.push(...writes);
    const saved = new Promise<boolean>((resolve) => this.waiting.push(resolve));
    // Started after this call returns: a run with nothing to do must not end before it is noted as running.
    this.running ??= Promise.resolve().then(() => this.run());
    return saved;
  }

  /** Resolves with true once nothing is left to write, with false when a save has failed and waits to be tried again. */
  idle(): Promise<boolean> {
    if (!this.running || (this.failing && !this.saving)) return Promise.resolve(!this.failing);
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  /**
   * Takes no further changes: the list now belongs to nobody here. What was
   * taken before is still stored, its cloud writes with it, for its user.
   */
  stop(): void {
    this.accepting = false;
  }

  /** Tries a failed save again now rather than at its next turn. */
  retryNow(): void {
    if (!this.wake) return;
    // Under way from now: whoever waits for the writer waits for this attempt.
    this.saving = true;
    this.wake();
  }

  private async run(): Promise<void> {
    try {
      while (this.wanted !== this.saved || this.writes.length > 0) {
        const target = this.wanted;
        // A copy: writes made while this save runs belong to the next one.
        const writes = [...this.writes];
        const answered = this.waiting.splice(0);
        this.saving = true;
        try {
          const records = await this.copy.save(this.uid, copyChange(this.saved, target), writes);
          this.writes = this.writes.slice(writes.length);
          this.saved = target;
          this.failures = 0;
          this.saving = false;
          this.stored(records);
          this.report(null);
          for (const resolve of answered) resolve(true);
        } catch (error) {
          this.waiting.unshift(...answered);
          this.failures++;
          this.report(error);
          this.saving = false;
          for (const resolve of this.idleWaiters.splice(0)) resolve(false);
          await this.pause(Math.min(RETRY_FIRST_MS * 2 ** (this.failures - 1), RETRY_LAST_MS));
        }
      }
    } finally {
      this.running = null;
      for (const resolve of this.waiting.splice(0)) resolve(true);
      for (const resolve of this.idleWaiters.splice(0)) resolve(true);
    }
  }

  private pause(ms: number): Promise<void> {
    return new Promise((resolve) => {
      this.wake = () => {
        clearTimeout(this.retryTimer);
        this.wake = null;
        resolve();
      };
      this.retryTimer = setTimeout(() => this.wake?.(), ms);
    });
  }
}
