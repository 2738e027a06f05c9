import type { UnsentWrites } from './cloudQueue';
import {
  deletionWrite,
  ideaFieldsWrite,
  ideaPath,
  ideaWrite,
  isIdeaPath,
  projectFieldsWrite,
  projectPath,
  projectWrite,
  restored,
  writeTarget,
  type CloudWrite,
} from './cloudWrites';
import { CopyWriter } from './copyWriter';
import { openOwnList, prepareDeviceLists, putAwayList } from './deviceLists';
import type { LocalCopy } from './localCopy';
import { mergeCloudIntoStored, type CloudView, type Unsent } from './merge';
import type { OutboxRecord } from './outbox';
import {
  CATEGORY_IDS,
  emptyIdeas,
  newId,
  type CategoryId,
  type Idea,
  type Project,
  type ProjectStatus,
} from './records';
import { mergeBackup, type ImportCounts } from './backup/merge';
import { errorMessage, UPLOAD_KEY, type KeyValueStorage } from './storage';
import { Observable } from './observable';

/** A project taken off the list, with what its restore needs: the user it belonged to and its place. */
export interface ProjectDeletion {
  readonly kind: 'project';
  readonly uid: string;
  readonly project: Project;
  readonly index: number;
}

/** An idea taken out of its category, with the user, project and place its restore needs. */
export interface IdeaDeletion {
  readonly kind: 'idea';
  readonly uid: string;
  readonly projectId: string;
  readonly categoryId: CategoryId;
  readonly idea: Idea;
  readonly index: number;
}

export type Deletion = ProjectDeletion | IdeaDeletion;

export interface ProjectStoreSnapshot {
  readonly projects: readonly Project[];
  /** Whether `projects` is the signed-in user's list; false while nobody is signed in and while it is read. */
  readonly loaded: boolean;
  /** Message of the last local save that failed; null once a save succeeds again. */
  readonly storageError: string | null;
}

export interface ProjectStoreDeps {
  copy: LocalCopy;
  /** Small keys only: whether this device has given its first list away, and to whom it is still to be uploaded. */
  storage: KeyValueStorage;
  /** The outbox: sends the writes stored with each change, and tells which the cloud has not acknowledged. */
  outbox: { unsent(uid: string): UnsentWrites; take(records: readonly OutboxRecord[]): void };
  now?: () => number;
}

/** How a close found the list: stored with its cloud writes, not stored for a failing save, or still being stored. */
export type SettleResult = 'saved' | 'unsaved' | 'late';

/** The fields of `changes` whose values differ from `current`'s; arrays are compared element by element. */
function changedFields<T extends object>(current: T, changes: Partial<T>): Partial<T> {
  const changed: Partial<T> = {};
  for (const name of Object.keys(changes) as (keyof T)[]) {
    const before = current[name];
    const after = changes[name];
    if (after === undefined) continue;
    const same =
      Array.isArray(before) && Array.isArray(after)
        ? before.length === after.length && before.every((value, index) => value === after[index])
        : before === after;
    if (!same) changed[name] = after;
  }
  return changed;
}

/**
 * The signed-in user's projects, which the screens show and change. Every
 * operation changes the list in memory at once and hands the change, with
 * the cloud writes that carry it (only the fields it changed), to the local
 * copy, which stores both in one transaction; the outbox sends the writes
 * from there. The list in memory always belongs to the current uid: it is
 * emptied when the uid changes and read from that uid's copy before anything
 * is shown.
 */
export class ProjectStore extends Observable<ProjectStoreSnapshot> {
  private uid: string | null = null;
  /** Rises with every change of uid, so a read that finishes late is dropped. */
  private generation = 0;
  private writer: CopyWriter | null = null;
  private deviceReady: Promise<void> | null = null;
  /** The cloud's latest map, kept while the uid's list is still being read. */
  private pendingMerge: CloudView | null = null;
  /** Restores made here, by uid and target, until their writes have reached the cloud (see Unsent.restored). */
  private readonly restoring = new Map<string, { uid: string; target: string }>();
  private readonly now: () => number;

  constructor(private readonly deps: ProjectStoreDeps) {
    super({ projects: [], loaded: false, storageError: null });
    this.now = deps.now ?? Date.now;
  }

  get projects(): readonly Project[] {
    return this.getSnapshot().projects;
  }

  get loaded(): boolean {
    return this.getSnapshot().loaded;
  }

  /** Start-up work on this device's lists, before any uid is known; runs once. */
  load(): Promise<void> {
    this.deviceReady ??= prepareDeviceLists(this.deps.storage, this.deps.copy).catch((error: unknown) => {
      console.error('[Storage] prepare:', error);
      this.update({ storageError: errorMessage(error) });
    });
    return this.deviceReady;
  }

  /**
   * The signed-in user's uid, or null once the session says nobody is. The
   * previous user's changes still on their way are stored for them, and
   * their copy leaves the device unless it holds writes the cloud has not
   * taken; a new uid's list is read before it is shown. Resolves when the
   * list in memory is the uid's.
   */
  async setUid(uid: string | null): Promise<void> {
    if (uid === this.uid) return;
    const previous = this.uid;
    const previousWriter = this.writer;
    const generation = ++this.generation;
    this.uid = uid;
    previousWriter?.stop();
    this.writer = null;
    this.pendingMerge = null;
    this.update({ projects: [], loaded: false });
    if (previous !== null) {
      void (async () => {
        await previousWriter?.idle();
        if (this.uid !== previous)
          await putAwayList(this.deps.copy, previous).catch((error: unknown) =>
            console.error('[Storage] remove:', error),
          );
      })();
    }
    if (uid === null) return;
    let projects: Project[] = [];
    try {
      await this.load();
      projects = await openOwnList(this.deps.storage, this.deps.copy, uid);
    } catch (error) {
      // Without a readable copy the list starts empty and fills from the cloud.
      console.error('[Storage] read:', error);
      this.update({ storageError: errorMessage(error) });
    }
    if (generation !== this.generation) return;
    const writer = new CopyWriter(
      this.deps.copy,
      uid,
      projects,
      (error) => this.reportSave(error),
      (records) => this.deps.outbox.take(records),
    );
    this.writer = writer;
    this.update({ projects, loaded: true });
    // Queued before any answer of the cloud is merged, so the merge cannot drop what is still to go up.
    if (this.deps.storage.getItem(UPLOAD_KEY) === uid) this.upload(uid, writer, projects);
    // A snapshot may have arrived while the copy was read, which the type checker cannot see.
    // eslint-disable-next-line @typescript-eslint/no-unnecessary-condition
    if (this.pendingMerge) this.mergeCloud(uid, this.pendingMerge);
  }

  /** Takes the cloud's projects of `uid` into the list by the merge rule; the screens follow at once. */
  mergeCloud(uid: string, cloud: CloudView): void {
    if (uid !== this.uid) return;
    if (!this.loaded) {
      this.pendingMerge = cloud;
      return;
    }
    this.pendingMerge = null;
    // An empty map merges nothing: a new user's first list is still on its way up.
    if (cloud.size === 0) return;
    const merged = mergeCloudIntoStored(this.projects, cloud, this.unsent(uid));
    const unchanged =
      merged.length === this.projects.length && merged.every((project, index) => project === this.projects[index]);
    if (!unchanged) this.commit(merged);
  }

  /**
   * Resolves once every change is stored on this device with its cloud
   * writes ('saved'), when a save has failed and the list in memory is not
   * stored ('unsaved'), or after `timeoutMs` ('late').
   */
  async settle(timeoutMs: number): Promise<SettleResult> {
    const settled = (this.writer?.idle() ?? Promise.resolve(true)).then((idle): SettleResult =>
      idle ? 'saved' : 'unsaved',
    );
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<SettleResult>((resolve) => {
      timer = setTimeout(() => resolve('late'), timeoutMs);
    });
    try {
      return await Promise.race([settled, late]);
    } finally {
      clearTimeout(timer);
    }
  }

  /** Tries a failed save again at once: the banner's retry. */
  retrySave(): void {
    this.writer?.retryNow();
  }

  addProject(name: string, emoji: string, status: ProjectStatus, description: string): string {
    const now = this.now();
    const project: Project = {
      id: newId(now),
      name,
      emoji,
      status,
      description,
      createdAt: now,
      updatedAt: now,
      ideas: emptyIdeas(),
    };
    this.commit([project, ...this.projects], (uid) => [projectWrite(uid, project, now)]);
    return project.id;
  }

  /**
   * Takes a backup's checked projects into the list by id (see mergeBackup)
   * as one change, with a write of every added or replaced record, bringing
   * back documents deleted in the cloud since. Returns what it took.
   */
  importProjects(backup: readonly Project[]): ImportCounts {
    // Merged into a list not yet read, the import would replace the user's projects.
    if (!this.loaded) throw new Error('The project list is still being read');
    const { projects, projectWrites, ideaWrites, counts } = mergeBackup(this.projects, backup);
    if (projectWrites.length === 0 && ideaWrites.length === 0) return counts;
    const now = this.now();
    for (const project of projectWrites) this.markRestoring(project.id);
    for (const { projectId, idea } of ideaWrites) this.markRestoring(`${projectId}/${idea.id}`);
    this.commit(projects, (uid) => [
      ...projectWrites.map((project) => restored(projectWrite(uid, project, now))),
      ...ideaWrites.map(({ projectId, categoryId, idea }) =>
        restored(ideaWrite(uid, projectId, categoryId, idea, now)),
      ),
    ]);
    return counts;
  }

  /** Returns what `restore` needs to bring the project back; null when the list did not hold it. */
  deleteProject(projectId: string): ProjectDeletion | null {
    const uid = this.uid;
    const index = this.projects.findIndex((project) => project.id === projectId);
    const project = this.projects[index];
    const now = this.now();
    // Marked in the cloud even when this list lacks it: another device may have written it.
    this.commit(
      this.projects.filter((candidate) => candidate.id !== projectId),
      (to) => [deletionWrite(projectPath(to, projectId), now)],
    );
    return project && uid !== null ? { kind: 'project', uid, project, index } : null;
  }

  /**
   * Puts a deleted project back at `index` with everything it held, here and
   * in the cloud. Refused (false) when the list already holds a project of
   * that id or nobody is signed in.
   */
  restoreProject(project: Project, index: number): boolean {
    if (this.uid === null || this.projects.some((candidate) => candidate.id === project.id)) return false;
    const projects = [...this.projects];
    projects.splice(Math.min(Math.max(index, 0), projects.length), 0, project);
    const now = this.now();
    this.markRestoring(project.id);
    this.commit(projects, (uid) => [restored(projectWrite(uid, project, now))]);
    return true;
  }

  /** Changes the project's own fields; the cloud write carries those that changed. */
  updateProject(projectId: string, changes: Partial<Omit<Project, 'id' | 'ideas'>>): void {
    const current = this.projects.find((project) => project.id === projectId);
    if (!current) return;
    const changed = changedFields(current, changes);
    if (Object.keys(changed).length === 0) return;
    const now = this.now();
    this.commit(
      this.projects.map((project) => (project.id === projectId ? { ...project, ...changed, updatedAt: now } : project)),
      (uid) => [projectFieldsWrite(uid, projectId, changed, now)],
    );
  }

  addIdea(projectId: string, categoryId: CategoryId, text: string): void {
    const now = this.now();
    const idea: Idea = { id: newId(now), text, description: '', done: false, createdAt: now, updatedAt: now };
    this.commit(
      this.changeCategory(projectId, categoryId, now, (ideas) => [idea, ...ideas]),
      (uid) => [ideaWrite(uid, projectId, categoryId, idea, now)],
    );
  }

  toggleIdea(projectId: string, categoryId: CategoryId, ideaId: string): void {
    const idea = this.findIdea(projectId, categoryId, ideaId);
    if (idea) this.changeIdea(projectId, categoryId, idea, { done: !idea.done });
  }

  /** Changes an idea's fields; the cloud write carries those that changed. */
  updateIdea(projectId: string, categoryId: CategoryId, ideaId: string, changes: Partial<Omit<Idea, 'id'>>): void {
    const idea = this.findIdea(projectId, categoryId, ideaId);
    if (idea) this.changeIdea(projectId, categoryId, idea, changes);
  }

  /** Returns what `restore` needs to bring the idea back; null when its category did not hold it. */
  deleteIdea(projectId: string, categoryId: CategoryId, ideaId: string): IdeaDeletion | null {
    const uid = this.uid;
    const ideas = this.projects.find((project) => project.id === projectId)?.ideas[categoryId] ?? [];
    const index = ideas.findIndex((idea) => idea.id === ideaId);
    const idea = ideas[index];
    const now = this.now();
    this.commit(
      this.changeCategory(projectId, categoryId, now, (all) => all.filter((one) => one.id !== ideaId)),
      (to) => [deletionWrite(ideaPath(to, projectId, ideaId), now)],
    );
    return idea && uid !== null ? { kind: 'idea', uid, projectId, categoryId, idea, index } : null;
  }

  /**
   * Puts a deleted idea back at `index` of its category, as it was, here and
   * in the cloud. Refused (false) when the project is no longer in the list,
   * it already holds an idea of that id, or nobody is signed in.
   */
  restoreIdea(projectId: string, categoryId: CategoryId, idea: Idea, index: number): boolean {
    const project = this.projects.find((candidate) => candidate.id === projectId);
    if (this.uid === null || !project) return false;
    if (CATEGORY_IDS.some((category) => project.ideas[category].some((candidate) => candidate.id === idea.id)))
      return false;
    const now = this.now();
    this.markRestoring(`${projectId}/${idea.id}`);
    this.commit(
      this.changeCategory(projectId, categoryId, now, (ideas) => {
        const restoredIdeas = [...ideas];
        restoredIdeas.splice(Math.min(Math.max(index, 0), restoredIdeas.length), 0, idea);
        return restoredIdeas;
      }),
      (uid) => [restored(ideaWrite(uid, projectId, categoryId, idea, now))],
    );
    return true;
  }

  /** Undoes a deletion of this user's; false when it can no longer be undone (see restoreProject, restoreIdea). */
  restore(deletion: Deletion): boolean {
    if (deletion.uid !== this.uid) return false;
    return deletion.kind === 'project'
      ? this.restoreProject(deletion.project, deletion.index)
      : this.restoreIdea(deletion.projectId, deletion.categoryId, deletion.idea, deletion.index);
  }

  private findIdea(projectId: string, categoryId: CategoryId, ideaId: string): Idea | undefined {
    return this.projects
      .find((project) => project.id === projectId)
      ?.ideas[categoryId].find((idea) => idea.id === ideaId);
  }

  private changeIdea(projectId: string, categoryId: CategoryId, idea: Idea, changes: Partial<Omit<Idea, 'id'>>): void {
    const changed = changedFields(idea, changes);
    if (Object.keys(changed).length === 0) return;
    const now = this.now();
    this.commit(
      this.changeCategory(projectId, categoryId, now, (ideas) =>
        ideas.map((candidate) => (candidate.id === idea.id ? { ...candidate, ...changed, updatedAt: now } : candidate)),
      ),
      (uid) => [ideaFieldsWrite(uid, projectId, idea.id, changed, now)],
    );
  }

  /** The list with one project's `updatedAt` set to now and one of its categories replaced. */
  private changeCategory(
    projectId: string,
    categoryId: CategoryId,
    now: number,
    change: (ideas: Idea[]) => Idea[],
  ): Project[] {
    return this.projects.map((project) =>
      project.id === projectId
        ? { ...project, updatedAt: now, ideas: { ...project.ideas, [categoryId]: change(project.ideas[categoryId]) } }
        : project,
    );
  }

  /**
   * Takes the new list into memory and hands it to the local copy with the
   * change's cloud writes for the signed-in user: both are stored in one
   * transaction, and the outbox sends the writes from there.
   */
  private commit(projects: readonly Project[], writesFor?: (uid: string) => CloudWrite[]): void {
    this.update({ projects });
    if (!this.writer || this.uid === null) return;
    void this.writer.write(projects, writesFor?.(this.uid) ?? []);
  }

  /** A failed save costs nothing in memory: the list stays, the failure is shown, and the save is tried again. */
  private reportSave(error: unknown): void {
    if (error !== null) console.error('[Storage] save:', error);
    const storageError = error === null ? null : errorMessage(error);
    if (storageError !== this.getSnapshot().storageError) this.update({ storageError });
  }

  /**
   * Queues this device's first list for the user's cloud, every project and
   * idea whole, in order; the hand-over is done once the writes are stored,
   * from where the outbox sends them even after a restart.
   */
  private upload(uid: string, writer: CopyWriter, projects: readonly Project[]): void {
    const now = this.now();
    const writes = projects.flatMap((project) => [
      projectWrite(uid, project, now),
      ...CATEGORY_IDS.flatMap((category) =>
        project.ideas[category].map((idea) => ideaWrite(uid, project.id, category, idea, now)),
      ),
    ]);
    void writer.write(this.projects, writes).then((stored) => {
      if (stored && this.deps.storage.getItem(UPLOAD_KEY) === uid) this.deps.storage.removeItem(UPLOAD_KEY);
    });
  }

  private markRestoring(target: string): void {
    if (this.uid !== null) this.restoring.set(`${this.uid}\n${target}`, { uid: this.uid, target });
  }

  /** What the merge must not undo: the outbox's unsent writes and those not yet stored, with their fields. */
  private unsent(uid: string): Unsent {
    const sent = this.deps.outbox.unsent(uid);
    const projects = new Set(sent.projects);
    const ideas = new Set(sent.ideas);
    const fields = new Map<string, Set<string>>();
    for (const [target, names] of sent.fields) fields.set(target, new Set(names));
    for (const { path, fields: written } of this.writer?.pending ?? []) {
      const target = writeTarget(path);
      (isIdeaPath(path) ? ideas : projects).add(target);
      const names = fields.get(target) ?? new Set<string>();
      for (const name of Object.keys(written)) names.add(name);
      fields.set(target, names);
    }
    const restoredTargets = new Set<string>();
    for (const [key, { uid: owner, target }] of this.restoring) {
      if (owner !== uid) continue;
      // A restore the cloud has taken is over: from then on its documents say what the cloud holds.
      if (projects.has(target) || ideas.has(target)) restoredTargets.add(target);
      else this.restoring.delete(key);
    }
    return { projects, ideas, fields, restored: restoredTargets };
  }
}
