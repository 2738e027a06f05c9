import type { CloudStore } from './cloudStore';
import { CopyWriter } from './copyWriter';
import { openOwnList, prepareDeviceLists } from './deviceLists';
import type { LocalCopy } from './localCopy';
import { mergeCloudIntoStored, type CloudView, type Unsent } from './merge';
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

export type CloudWrites = Pick<
  CloudStore,
  | 'writeProject'
  | 'softDeleteProject'
  | 'restoreProject'
  | 'writeIdea'
  | 'softDeleteIdea'
  | 'restoreIdea'
  | 'writeAllIdeas'
>;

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
  cloud: CloudWrites;
  /** The cloud writes of this device not yet acknowledged, which the merge must not undo. */
  outbox: { unsent(uid: string): Unsent; durable(): Promise<void> };
}

/**
 * The signed-in user's projects, which the screens show and change. Every
 * operation changes the list in memory at once, writes the projects it touched
 * to the local copy and sends one cloud write without waiting. The list in
 * memory always belongs to the current uid: it is emptied when the uid changes
 * and read from that uid's copy before anything is shown.
 */
export class ProjectStore extends Observable<ProjectStoreSnapshot> {
  private uid: string | null = null;
  /** Rises with every change of uid, so a read that finishes late is dropped. */
  private generation = 0;
  private writer: CopyWriter | null = null;
  private deviceReady: Promise<void> | null = null;
  /** The cloud's latest map, kept while the uid's list is still being read. */
  private pendingMerge: CloudView | null = null;
  /** The upload of this device's first list, once it has been started. */
  migration: Promise<void> | null = null;
  /** The last change's local save; cloud writes follow it. */
  private lastSave: Promise<void> = Promise.resolve();
  /** Resolves once every cloud write made so far has been handed to the outbox. */
  private handedOver: Promise<void> = Promise.resolve();
  /** Cloud writes made and not yet handed to the outbox, by uid and target (see writeTarget): unsent all the same. */
  private readonly waitingWrites = new Map<string, { uid: string; target: string; idea: boolean; count: number }>();
  /** Restores made here, by uid and target, until their writes have reached the cloud (see Unsent.restored). */
  private readonly restoring = new Map<string, { uid: string; target: string }>();

  constructor(private readonly deps: ProjectStoreDeps) {
    super({ projects: [], loaded: false, storageError: null });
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
   * The signed-in user's uid, or null once the session says nobody is. A
   * sign-out takes the previous user's copy off the device; a new uid's list
   * is read before it is shown. Resolves when the list in memory is the uid's.
   */
  async setUid(uid: string | null): Promise<void> {
    if (uid === this.uid) return;
    const previous = this.uid;
    const generation = ++this.generation;
    this.uid = uid;
    this.writer?.stop();
    this.writer = null;
    this.pendingMerge = null;
    this.update({ projects: [], loaded: false });
    if (uid === null) {
      // Writes the cloud has not yet taken stay, to be sent if this user signs in again.
      if (previous !== null)
        await this.deps.copy
          .remove(previous, true)
          .catch((error: unknown) => console.error('[Storage] remove:', error));
      return;
    }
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
    this.writer = new CopyWriter(this.deps.copy, uid, projects, (error) => this.reportSave(error));
    this.update({ projects, loaded: true });
    // A snapshot may have arrived while the copy was read, which the type checker cannot see.
    // eslint-disable-next-line @typescript-eslint/no-unnecessary-condition
    if (this.pendingMerge) this.mergeCloud(uid, this.pendingMerge);
    if (this.deps.storage.getItem(UPLOAD_KEY) === uid) this.migration = this.upload(uid, this.projects);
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
   * Resolves once every change is in the local copy and every cloud write is
   * kept in the outbox, or after `timeoutMs`; tells which came first.
   */
  async settle(timeoutMs: number): Promise<boolean> {
    const settled = (async () => {
      await this.writer?.idle();
      await this.handedOver;
      await this.deps.outbox.durable();
      return true;
    })();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<boolean>((resolve) => {
      timer = setTimeout(() => resolve(false), timeoutMs);
    });
    try {
      return await Promise.race([settled, late]);
    } finally {
      clearTimeout(timer);
    }
  }

  addProject(name: string, emoji: string, status: ProjectStatus, description: string): string {
    const now = Date.now();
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
    this.commit([project, ...this.projects]);
    this.send({ projectId: project.id }, 'writeProject', (uid) => this.deps.cloud.writeProject(uid, project));
    return project.id;
  }

  /**
   * Takes a backup's checked projects into the list by id (see mergeBackup)
   * as one change, and writes every added or replaced record to the cloud,
   * bringing back documents deleted there since. Returns what it took.
   */
  importProjects(backup: readonly Project[]): ImportCounts {
    // Merged into a list not yet read, the import would replace the user's projects.
    if (!this.loaded) throw new Error('The project list is still being read');
    const { projects, projectWrites, ideaWrites, counts } = mergeBackup(this.projects, backup);
    if (projectWrites.length === 0 && ideaWrites.length === 0) return counts;
    this.commit(projects);
    for (const project of projectWrites) {
      this.markRestoring(project.id);
      this.send({ projectId: project.id }, 'restoreProject', (uid) => this.deps.cloud.restoreProject(uid, project));
    }
    for (const { projectId, categoryId, idea } of ideaWrites) {
      this.markRestoring(`${projectId}/${idea.id}`);
      this.send({ projectId, ideaId: idea.id }, 'restoreIdea', (uid) =>
        this.deps.cloud.restoreIdea(uid, projectId, categoryId, idea),
      );
    }
    return counts;
  }

  /** Returns what `restore` needs to bring the project back; null when the list did not hold it. */
  deleteProject(projectId: string): ProjectDeletion | null {
    const uid = this.uid;
    const index = this.projects.findIndex((project) => project.id === projectId);
    const project = this.projects[index];
    this.commit(this.projects.filter((candidate) => candidate.id !== projectId));
    this.send({ projectId }, 'softDeleteProject', (to) => this.deps.cloud.softDeleteProject(to, projectId));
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
    this.commit(projects);
    this.markRestoring(project.id);
    this.send({ projectId: project.id }, 'restoreProject', (uid) => this.deps.cloud.restoreProject(uid, project));
    return true;
  }

  updateProject(projectId: string, changes: Partial<Project>): void {
    const now = Date.now();
    let changed: Project | undefined;
    this.commit(
      this.projects.map((project) =>
        project.id === projectId ? (changed = { ...project, ...changes, updatedAt: now }) : project,
      ),
    );
    if (changed) {
      const project = changed;
      this.send({ projectId: project.id }, 'writeProject', (uid) => this.deps.cloud.writeProject(uid, project));
    }
  }

  addIdea(projectId: string, categoryId: CategoryId, text: string): void {
    const now = Date.now();
    const idea: Idea = { id: newId(now), text, description: '', done: false, createdAt: now, updatedAt: now };
    this.commit(this.changeCategory(projectId, categoryId, now, (ideas) => [idea, ...ideas]));
    this.send({ projectId, ideaId: idea.id }, 'writeIdea', (uid) =>
      this.deps.cloud.writeIdea(uid, projectId, categoryId, idea),
    );
  }

  toggleIdea(projectId: string, categoryId: CategoryId, ideaId: string): void {
    this.changeIdea(projectId, categoryId, ideaId, (idea) => ({ done: !idea.done }));
  }

  updateIdea(projectId: string, categoryId: CategoryId, ideaId: string, changes: Partial<Idea>): void {
    this.changeIdea(projectId, categoryId, ideaId, () => changes);
  }

  /** Returns what `restore` needs to bring the idea back; null when its category did not hold it. */
  deleteIdea(projectId: string, categoryId: CategoryId, ideaId: string): IdeaDeletion | null {
    const uid = this.uid;
    const ideas = this.projects.find((project) => project.id === projectId)?.ideas[categoryId] ?? [];
    const index = ideas.findIndex((idea) => idea.id === ideaId);
    const idea = ideas[index];
    const now = Date.now();
    this.commit(this.changeCategory(projectId, categoryId, now, (all) => all.filter((one) => one.id !== ideaId)));
    this.send({ projectId, ideaId }, 'softDeleteIdea', (to) => this.deps.cloud.softDeleteIdea(to, projectId, ideaId));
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
    this.commit(
      this.changeCategory(projectId, categoryId, Date.now(), (ideas) => {
        const restored = [...ideas];
        restored.splice(Math.min(Math.max(index, 0), restored.length), 0, idea);
        return restored;
      }),
    );
    this.markRestoring(`${projectId}/${idea.id}`);
    this.send({ projectId, ideaId: idea.id }, 'restoreIdea', (uid) =>
      this.deps.cloud.restoreIdea(uid, projectId, categoryId, idea),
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

  private changeIdea(
    projectId: string,
    categoryId: CategoryId,
    ideaId: string,
    changesOf: (idea: Idea) => Partial<Idea>,
  ): void {
    const now = Date.now();
    let changed: Idea | undefined;
    this.commit(
      this.changeCategory(projectId, categoryId, now, (ideas) =>
        ideas.map((idea) => (idea.id === ideaId ? (changed = { ...idea, ...changesOf(idea), updatedAt: now }) : idea)),
      ),
    );
    if (changed) {
      const idea = changed;
      this.send({ projectId, ideaId: idea.id }, 'writeIdea', (uid) =>
        this.deps.cloud.writeIdea(uid, projectId, categoryId, idea),
      );
    }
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

  /** Takes the new list into memory and hands it to the local copy. */
  private commit(projects: readonly Project[]): void {
    this.update({ projects });
    this.lastSave = this.writer?.write(projects) ?? Promise.resolve();
  }

  /** A failed save costs nothing in memory: the list stays, the failure is shown, the next change tries again. */
  private reportSave(error: unknown): void {
    if (error !== null) console.error('[Storage] save:', error);
    this.update({ storageError: error === null ? null : errorMessage(error) });
  }

  /**
   * Sends this device's first list to the user's cloud. Every write is issued
   * at once, in order, so no later change of the user can be overtaken by it;
   * the hand-over is done only when all have been accepted.
   */
  private async upload(uid: string, projects: readonly Project[]): Promise<void> {
    const writes = projects.flatMap((project) => [
      this.deps.cloud.writeProject(uid, project),
      this.deps.cloud.writeAllIdeas(uid, project),
    ]);
    try {
      await Promise.all(writes);
      if (this.deps.storage.getItem(UPLOAD_KEY) === uid) this.deps.storage.removeItem(UPLOAD_KEY);
    } catch (error) {
      // Still marked, the next sign-in uploads the list again: merge writes, nothing lost.
      console.error('[Firestore] migration:', error);
    }
  }

  private markRestoring(target: string): void {
    if (this.uid !== null) this.restoring.set(`${this.uid}\n${target}`, { uid: this.uid, target });
  }

  /** What the merge must not undo: the outbox's unsent writes and those still on their way to it. */
  private unsent(uid: string): Unsent {
    const { projects, ideas } = this.deps.outbox.unsent(uid);
    const waitingProjects = new Set(projects);
    const waitingIdeas = new Set(ideas);
    for (const waiting of this.waitingWrites.values()) {
      if (waiting.uid === uid) (waiting.idea ? waitingIdeas : waitingProjects).add(waiting.target);
    }
    const restored = new Set<string>();
    for (const [key, { uid: owner, target }] of this.restoring) {
      if (owner !== uid) continue;
      // A restore the cloud has taken is over: from then on its documents say what the cloud holds.
      if (waitingProjects.has(target) || waitingIdeas.has(target)) restored.add(target);
      else this.restoring.delete(key);
    }
    return { projects: waitingProjects, ideas: waitingIdeas, restored };
  }

  /**
   * Sends the change's cloud write once the change is in the local copy, so
   * the click that made it does not also pay for the write; writes keep the
   * order of the changes.
   */
  private send(
    about: { projectId: string; ideaId?: string },
    operation: string,
    write: (uid: string) => Promise<void>,
  ): void {
    const uid = this.uid;
    if (uid === null) return;
    const target = about.ideaId === undefined ? about.projectId : `${about.projectId}/${about.ideaId}`;
    const key = `${uid}\n${target}`;
    const waiting = this.waitingWrites.get(key) ?? { uid, target, idea: about.ideaId !== undefined, count: 0 };
    waiting.count++;
    this.waitingWrites.set(key, waiting);
    const handOver = () => {
      if (--waiting.count === 0) this.waitingWrites.delete(key);
      // A throw before its promise becomes a rejection like any other.
      const sent = (async () => {
        await write(uid);
      })();
      sent.catch((error: unknown) => console.error(`[Firestore] ${operation}:`, error));
    };
    this.handedOver = Promise.all([this.handedOver, this.lastSave]).then(handOver);
  }
}
