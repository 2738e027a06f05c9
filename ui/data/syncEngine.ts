import { ideasPath, projectsPath } from './cloudStore';
import { checkIdea, checkProjectFields, CorrectionLog } from './recordCheck';
import type { CloudIdea, CloudProject, CloudView } from './merge';
import { emptyIdeas, isCategoryId, type IdeasMap } from './records';
import type { CollectionSnapshot, DocumentData, DocumentStore } from './services';
import { Observable } from './observable';

export const FLUSH_DELAY_MS = 400;

export type SyncStatus = 'idle' | 'syncing' | 'synced' | 'offline';

export interface SyncSnapshot {
  readonly status: SyncStatus;
  /** False while the cloud's answers come from the SDK's cache: the cloud is out of reach. */
  readonly reachable: boolean;
  /** Rises by one after each completed merge. */
  readonly reloadKey: number;
}

/** Where the cloud's projects go: the project store, which owns the list. */
export interface MergeTarget {
  mergeCloud(uid: string, cloud: CloudView): void;
}

/** How many of this device's writes the cloud has not acknowledged yet. */
export interface UnsentCount {
  getSnapshot(): { readonly unsent: number };
  subscribe(listener: () => void): () => void;
}

function timeOf(data: DocumentData): number {
  return typeof data.updatedAt === 'number' ? data.updatedAt : 0;
}

function isDeleted(data: DocumentData): boolean {
  return data.deletedAt !== undefined && data.deletedAt !== 0;
}

/**
 * One category list per category, each idea checked field by field; documents
 * of any other category are dropped. `where` names the collection in log lines.
 */
export function ideasFromDocuments(
  docs: CollectionSnapshot['docs'],
  where = 'ideas',
  log = new CorrectionLog(),
): IdeasMap {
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

/** Every idea document of a project, soft-deleted ones as such, each live one checked field by field. */
function cloudIdeasOf(docs: CollectionSnapshot['docs'], where: string, log: CorrectionLog): Map<string, CloudIdea> {
  const ideas = new Map<string, CloudIdea>();
  for (const { id, data } of docs) {
    if (isDeleted(data)) {
      ideas.set(id, { idea: null, updatedAt: timeOf(data) });
      continue;
    }
    const { categoryId } = data;
    if (!isCategoryId(categoryId)) continue;
    const idea = checkIdea(data, `${where}/${id}`, id, log);
    if (idea) ideas.set(id, { categoryId, idea, updatedAt: idea.updatedAt ?? 0 });
  }
  return ideas;
}

/**
 * Brings the signed-in user's cloud documents into the project list: live
 * listeners fill a view of the cloud's projects, and 400 ms after the last
 * report that view is merged into the project store. Only what the cloud
 * itself has confirmed is merged: a listener answered from the SDK's cache
 * while the cloud is out of reach says nothing about what the cloud holds.
 *
 * The status is "offline" while the cloud is out of reach, "syncing" until it
 * has answered and while writes of this device wait for it, "synced" otherwise.
 */
export class SyncEngine extends Observable<SyncSnapshot> {
  private started = false;
  private uid: string | null = null;
  private phaseUid: string | null = null;
  private readonly cloudProjects = new Map<string, CloudProject>();
  private readonly ideaListeners = new Map<string, () => void>();
  private stopProjectListener: (() => void) | null = null;
  private flushTimer: ReturnType<typeof setTimeout> | undefined;
  /** Whether the cloud answered the project listener last, rather than the cache; null before any answer. */
  private reachable: boolean | null = null;
  /** Whether the cloud itself has answered the project listener since the uid was set. */
  private confirmed = false;
  /** Reports each malformed field of a cloud document once per run. */
  private readonly corrections = new CorrectionLog();

  constructor(
    private readonly documents: DocumentStore,
    private readonly target: MergeTarget,
    private readonly unsent: UnsentCount,
  ) {
    super({ status: 'idle', reachable: true, reloadKey: 0 });
    unsent.subscribe(() => this.showStatus());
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
    this.reachable = null;
    this.confirmed = false;
    this.update({ reachable: true });
    if (this.flushTimer !== undefined) clearTimeout(this.flushTimer);
    this.flushTimer = undefined;
    if (uid === null) {
      this.stopListeners();
      this.showStatus();
      return;
    }
    this.showStatus();
    this.stopProjectListener = this.documents.onSnapshot(
      projectsPath(uid),
      (snapshot) => this.onProjects(uid, snapshot),
      (error) => {
        console.error('[Firestore] onSnapshot error:', error);
        this.reachable = false;
        this.showStatus();
      },
    );
  }

  private showStatus(): void {
    let status: SyncStatus;
    if (this.phaseUid === null || !this.started) status = 'idle';
    else if (this.reachable === false) status = 'offline';
    else if (this.reachable === null || this.unsent.getSnapshot().unsent > 0) status = 'syncing';
    else status = 'synced';
    this.update({ status });
  }

  private stopListeners(): void {
    this.stopProjectListener?.();
    this.stopProjectListener = null;
    for (const stop of this.ideaListeners.values()) stop();
    this.ideaListeners.clear();
    this.cloudProjects.clear();
  }

  private onProjects(uid: string, snapshot: CollectionSnapshot): void {
    this.reachable = !snapshot.fromCache;
    if (this.reachable) this.confirmed = true;
    this.update({ reachable: this.reachable });
    this.showStatus();
    const live = new Set<string>();
    // A removed document comes with the data it last had, and is taken like any other change.
    for (const { id, data } of snapshot.changes) {
      if (isDeleted(data)) {
        this.cloudProjects.set(id, { fields: null, ideas: null });
        this.stopIdeaListener(id);
        continue;
      }
      const fields = checkProjectFields(data, [...projectsPath(uid), id].join('/'), id, this.corrections);
      if (!fields) continue;
      this.cloudProjects.set(id, {
        fields: { ...fields, ideas: emptyIdeas() },
        ideas: this.cloudProjects.get(id)?.ideas ?? null,
      });
      live.add(id);
      if (!this.ideaListeners.has(id)) this.startIdeaListener(uid, id);
    }
    for (const { id, data } of snapshot.docs) {
      if (!isDeleted(data)) live.add(id);
    }
    for (const id of [...this.ideaListeners.keys()]) {
      if (!live.has(id)) this.stopIdeaListener(id);
    }
    if (this.reachable) this.scheduleFlush();
  }

  private startIdeaListener(uid: string, projectId: string): void {
    const stop = this.documents.onSnapshot(ideasPath(uid, projectId), (snapshot) => {
      const entry = this.cloudProjects.get(projectId);
      if (!entry || snapshot.fromCache) return;
      this.cloudProjects.set(projectId, {
        ...entry,
        ideas: cloudIdeasOf(snapshot.docs, ideasPath(uid, projectId).join('/'), this.corrections),
      });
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

  /** Merges the view of the cloud's projects into the project list, once the cloud has answered. */
  flush(): void {
    const uid = this.phaseUid;
    if (uid === null || !this.confirmed) return;
    this.target.mergeCloud(uid, new Map(this.cloudProjects));
    this.update({ reloadKey: this.reloadKey + 1 });
  }
}
