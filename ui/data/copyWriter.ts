import type { CopyChange, IdeaPictures, LocalCopy } from './localCopy';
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

/**
 * Writes one uid's list to the local copy as it changes: at most one save at a
 * time, each holding only what changed since the last one that committed. A
 * failed save is reported and tried again, whole, at the next change.
 */
export class CopyWriter {
  private wanted: readonly Project[];
  private running: Promise<void> | null = null;
  private stopped = false;
  /** Callers waiting for the save that holds the list they wrote. */
  private waiting: (() => void)[] = [];

  constructor(
    private readonly copy: Pick<LocalCopy, 'save'>,
    private readonly uid: string,
    private saved: readonly Project[],
    private readonly report: (error: unknown) => void,
  ) {
    this.wanted = saved;
  }

  /** Resolves once a save holding `projects` has committed or failed, or at once when nothing is written any more. */
  write(projects: readonly Project[]): Promise<void> {
    if (this.stopped) return Promise.resolve();
    this.wanted = projects;
    const saved = new Promise<void>((resolve) => this.waiting.push(resolve));
    this.running ??= this.run();
    return saved;
  }

  /** Resolves when nothing is left to write, or the last attempt failed. */
  idle(): Promise<void> {
    return this.running ?? Promise.resolve();
  }

  /** No further writes: the list now belongs to nobody here. A save already sent still lands. */
  stop(): void {
    this.stopped = true;
    for (const resolve of this.waiting.splice(0)) resolve();
  }

  private async run(): Promise<void> {
    try {
      while (!this.stopped && this.wanted !== this.saved) {
        const target = this.wanted;
        const answered = this.waiting.splice(0);
        try {
          await this.copy.save(this.uid, copyChange(this.saved, target));
        } catch (error) {
          this.report(error);
          return;
        } finally {
          for (const resolve of answered) resolve();
        }
        this.saved = target;
        this.report(null);
      }
    } finally {
      this.running = null;
      // A failed save answers everyone: the next change tries again.
      for (const resolve of this.waiting.splice(0)) resolve();
    }
  }
}
