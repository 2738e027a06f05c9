import { ideasPath, projectsPath, type CloudStore } from './cloudStore';
import { emptyIdeas, isCategoryId, parseProjectList, type Idea, type IdeasMap, type Project } from './records';
import type { CollectionSnapshot, DocumentData, DocumentStore } from './services';
import { CURRENT_UID_KEY, DATA_KEY, errorMessage, MIGRATED_KEY, type KeyValueStorage } from './storage';
import { Observable } from './observable';

export const FLUSH_DELAY_MS = 400;

export type SyncStatus = 'idle' | 'syncing' | 'synced' | 'offline';

export interface SyncSnapshot {
  readonly status: SyncStatus;
  /** Rises by one after each completed merge; the screens then reload the project store. */
  readonly reloadKey: number;
}

export type MigrationWrites = Pick<CloudStore, 'writeProject' | 'writeAllIdeas'>;

function isDeleted(data: DocumentData): boolean {
  return data.deletedAt !== undefined && data.deletedAt !== 0;
}

function updatedAtOf(project: { updatedAt?: unknown }): number {
  return typeof project.updatedAt === 'number' ? project.updatedAt : 0;
}

/**
 * Per project, the newer `updatedAt` wins and the cloud wins a tie; stored
 * projects the cloud does not hold are dropped, new ones go at the end.
 */
export function mergeCloudIntoStored(stored: readonly Project[], cloud: ReadonlyMap<string, Project>): Project[] {
  const merged = [...stored];
  const positions = new Map<string, number>();
  merged.forEach((project, index) => {
    if (!positions.has(project.id)) positions.set(project.id, index);
  });
  for (const [id, entry] of cloud) {
    const position = positions.get(id);
    if (position === undefined) {
      positions.set(id, merged.push(entry) - 1);
    } else if (updatedAtOf(entry) >= updatedAtOf(merged[position] ?? {})) {
      merged[position] = entry;
    }
  }
  return merged.filter((project) => cloud.has(project.id));
}

/** One category list per category; documents of any other category are dropped. */
export function ideasFromDocuments(docs: CollectionSnapshot['docs']): IdeasMap {
  const ideas = emptyIdeas();
  for (const { data } of docs) {
    if (isDeleted(data)) continue;
    const { categoryId, projectId: _projectId, ...idea } = data;
    if (isCategoryId(categoryId)) ideas[categoryId].push(idea as unknown as Idea);
  }
  return ideas;
}

/**
 * Brings the signed-in user's cloud documents into the stored list: live
 * listeners fill a map of the cloud's projects, and 400 ms after the last
 * report that map is merged into local storage.
 */
export class SyncEngine extends Observable<SyncSnapshot> {
  private started = false;
  private uid: string | null = null;
  private phaseUid: string | null = null;
  private readonly cloudProjects = new Map<string, Project>();
  private readonly ideaListeners = new Map<string, () => void>();
  private stopProjectListener: (() => void) | null = null;
  private flushTimer: ReturnType<typeof setTimeout> | undefined;
  private migrationStarted = false;
  /** The running or finished migration, when one was started; its failure is not handled here. */
  migration: Promise<void> | null = null;

  constructor(
    private readonly storage: KeyValueStorage,
    private readonly documents: DocumentStore,
    private readonly cloud: MigrationWrites,
  ) {
    super({ status: 'idle', reloadKey: 0 });
  }

  get status(): SyncStatus {
    return this.getSnapshot().status;
  }

  get reloadKey(): number {
    return this.getSnapshot().reloadKey;
  }

  /** The first pass, with whatever uid is known by then. */
  start(): void {
    if (this.started) return;
    this.started = true;
    this.changeUid(this.uid);
  }

  setUid(uid: string | null): void {
    if (uid === this.uid) return;
    this.uid = uid;
    if (this.started) this.changeUid(uid);
  }

  private changeUid(uid: string | null): void {
    if (this.phaseUid !== null) this.stopListeners();
    this.phaseUid = uid;
    if (uid !== null && !this.migrationStarted) {
      this.migrationStarted = true;
      this.migration = this.runMigration(uid);
    }
    if (uid === null) {
      this.stopListeners();
      this.storage.removeItem(DATA_KEY);
      this.storage.removeItem(CURRENT_UID_KEY);
      this.update({ status: 'idle' });
      return;
    }
    const stored = this.storage.getItem(CURRENT_UID_KEY);
    if (stored !== null && stored !== uid) this.storage.removeItem(DATA_KEY);
    // A full local storage must not stop the sign-in: the listeners still start,
    // and the next sign-in treats the stored list as another user's at worst.
    this.trySetItem(CURRENT_UID_KEY, uid);
    this.update({ status: 'syncing' });
    this.stopProjectListener = this.documents.onSnapshot(
      projectsPath(uid),
      (snapshot) => this.onProjects(uid, snapshot),
      (error) => {
        console.error('[Firestore] onSnapshot error:', error);
        this.update({ status: 'offline' });
      },
    );
  }

  private stopListeners(): void {
    this.stopProjectListener?.();
    this.stopProjectListener = null;
    for (const stop of this.ideaListeners.values()) stop();
    this.ideaListeners.clear();
    this.cloudProjects.clear();
  }

  private onProjects(uid: string, snapshot: CollectionSnapshot): void {
    const live = new Set<string>();
    for (const { id, data } of snapshot.changes) {
      if (isDeleted(data)) {
        this.cloudProjects.delete(id);
        this.stopIdeaListener(id);
        continue;
      }
      const ideas = this.cloudProjects.get(id)?.ideas ?? emptyIdeas();
      this.cloudProjects.set(id, { ...data, ideas } as unknown as Project);
      live.add(id);
      if (!this.ideaListeners.has(id)) this.startIdeaListener(uid, id);
    }
    for (const { id, data } of snapshot.docs) {
      if (!isDeleted(data)) live.add(id);
    }
    for (const id of [...this.ideaListeners.keys()]) {
      if (!live.has(id)) this.stopIdeaListener(id);
    }
    this.scheduleFlush();
  }

  private startIdeaListener(uid: string, projectId: string): void {
    const stop = this.documents.onSnapshot(ideasPath(uid, projectId), (snapshot) => {
      const entry = this.cloudProjects.get(projectId);
      if (!entry) return;
      this.cloudProjects.set(projectId, { ...entry, ideas: ideasFromDocuments(snapshot.docs) });
      this.scheduleFlush();
    });
    this.ideaListeners.set(projectId, stop);
  }

  private stopIdeaListener(projectId: string): void {
    this.ideaListeners.get(projectId)?.();
    this.ideaListeners.delete(projectId);
  }

  private scheduleFlush(): void {
    if (this.flushTimer !== undefined) clearTimeout(this.flushTimer);
    this.flushTimer = setTimeout(() => {
      this.flushTimer = undefined;
      this.flush();
    }, FLUSH_DELAY_MS);
  }

  /** Merges the map of the cloud's projects into the stored list. */
  flush(): void {
    this.update({ status: 'syncing' });
    try {
      if (this.cloudProjects.size === 0) {
        // Removed rather than written empty, so the project store keeps its list in memory.
        this.storage.removeItem(DATA_KEY);
      } else {
        const text = this.storage.getItem(DATA_KEY);
        const stored = text === null ? [] : parseProjectList(text);
        if (!stored) throw new Error('The stored project list is unreadable');
        this.storage.setItem(DATA_KEY, JSON.stringify(mergeCloudIntoStored(stored, this.cloudProjects)));
      }
    } catch {
      this.update({ status: 'offline' });
      return;
    }
    this.update({ status: 'synced', reloadKey: this.reloadKey + 1 });
  }

  /** Uploads the stored list once per machine, at the first sign-in of a run. */
  private async runMigration(uid: string): Promise<void> {
    if (this.storage.getItem(MIGRATED_KEY) !== null) return;
    const text = this.storage.getItem(DATA_KEY);
    const projects = text === null ? [] : parseProjectList(text);
    if (!projects) throw new Error('The stored project list is unreadable');
    for (const project of projects) {
      await this.cloud.writeProject(uid, project);
      await this.cloud.writeAllIdeas(uid, project);
    }
    // Unmarked, the next sign-in uploads the list again: merge writes, nothing lost.
    this.trySetItem(MIGRATED_KEY, '1');
  }

  private trySetItem(key: string, value: string): void {
    try {
      this.storage.setItem(key, value);
    } catch (error) {
      console.error(`[Storage] ${key}:`, errorMessage(error));
    }
  }
}
