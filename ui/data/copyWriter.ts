import type { CopyChange, LocalCopy } from './localCopy';
import type { Project } from './records';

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
  return { put, remove, order: sameOrder ? null : wanted.map((project) => project.id) };
}

/**
 * Writes one uid's list to the local copy as it changes: at most one save at a
 * time, each holding only what changed since the last one that committed. A
 * failed save is reported and tried again, whole, at the next change.
 */
export class CopyWriter {
  private wanted: readonly Project[];
  private running: Promise<void> | null = null;
  private stopped = false;

  constructor(
    private readonly copy: Pick<LocalCopy, 'save'>,
    private readonly uid: string,
    private saved: readonly Project[],
    private readonly report: (error: unknown) => void,
  ) {
    this.wanted = saved;
  }

  write(projects: readonly Project[]): void {
    if (this.stopped) return;
    this.wanted = projects;
    this.running ??= this.run();
  }

  /** Resolves when nothing is left to write, or the last attempt failed. */
  idle(): Promise<void> {
    return this.running ?? Promise.resolve();
  }

  /** No further writes: the list now belongs to nobody here. A save already sent still lands. */
  stop(): void {
    this.stopped = true;
  }

  private async run(): Promise<void> {
    try {
      while (!this.stopped && this.wanted !== this.saved) {
        const target = this.wanted;
        try {
          await this.copy.save(this.uid, copyChange(this.saved, target));
        } catch (error) {
          this.report(error);
          return;
        }
        this.saved = target;
        this.report(null);
      }
    } finally {
      this.running = null;
    }
  }
}
