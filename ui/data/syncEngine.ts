import { ideasPath, projectsPath } from './cloudStore';
import { checkIdea, checkProjectFields, CorrectionLog } from './recordCheck';
import { emptyIdeas, isCategoryId, type IdeasMap, type Project } from './records';
import type { CollectionSnapshot, DocumentData, DocumentStore } from './services';
import { Observable } from './observable';

export const FLUSH_DELAY_MS = 400;

export type SyncStatus = 'idle' | 'syncing' | 'synced' | 'offline';

export interface SyncSnapshot {
  readonly status: SyncStatus;
  /** Rises by one after each completed merge. */
  readonly reloadKey: number;
}

/** Where the cloud's projects go: the project store, which owns the list. */
export interface MergeTarget {
  mergeCloud(uid: string, cloud: ReadonlyMap<string, Project>): void;
}

function isDeleted(data: DocumentData): boolean {
  return data.deletedAt !== undefined && data.deletedAt !== 0;
}

/**
 * One category list per category, each idea checked field by field; documents
 * of any other category are dropped. `where` names the collection in log lines.
 */
export function ideasFromDocuments(docs: CollectionSnapshot['docs'], where = 'ideas', log = new CorrectionLog()): IdeasMap {
  const ideas = emptyIdeas();
  for (const { id, data } of docs) {
    if (isDeleted(data)) continue;
    const { categoryId } = data;
    if (!isCategoryId(categoryId)) continue;
    const idea = checkIdea(data, `${where}/${id}`, id, log);
    if (idea) ideas[categoryId].push(idea);
  }
  return ideas;
}

/**
 * Brings the signed-in user's cloud documents into the project list: live
 * listeners fill a map of the cloud's projects, and 400 ms after the last
 * report that map is merged into the project store.
 */
export class SyncEngine extends Observable<SyncSnapshot> {
  private started = false;
  private uid: string | null = null;
  private phaseUid: string | null = null;
  private readonly cloudProjects = new Map<string, Project>();
  private readonly ideaListeners = new Map<string, () => void>();
  private stopProjectListener: (() => void) | null = null;
  private flushTimer: ReturnType<typeof setTimeout> | undefined;
  /** Reports each malformed field of a cloud document once per run. */
  private readonly corrections = new CorrectionLog();

  constructor(
    private readonly documents: DocumentStore,
    private readonly target: MergeTarget,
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
    if (this.flushTimer !== undefined) clearTimeout(this.flushTimer);
    this.flushTimer = undefined;
    if (uid === null) {
      this.stopListeners();
      this.update({ status: 'idle' });
      return;
    }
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
      const fields = checkProjectFields(data, [...projectsPath(uid), id].join('/'), id, this.corrections);
      if (!fields) continue;
      const ideas = this.cloudProjects.get(id)?.ideas ?? emptyIdeas();
      this.cloudProjects.set(id, { ...fields, ideas });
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
      this.cloudProjects.set(projectId, { ...entry, ideas: ideasFromDocuments(snapshot.docs, ideasPath(uid, projectId).join('/'), this.corrections) });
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

  /** Merges the map of the cloud's projects into the project list. */
  flush(): void {
    const uid = this.phaseUid;
    if (uid === null) return;
    this.update({ status: 'syncing' });
    this.target.mergeCloud(uid, new Map(this.cloudProjects));
    this.update({ status: 'synced', reloadKey: this.reloadKey + 1 });
  }
}
