import { ideasPath, projectsPath } from './cloudStore';
import { checkIdea, checkProjectFields, CorrectionLog } from './recordCheck';
import type { CloudIdea, CloudProject, CloudView } from './merge';
import { emptyIdeas, isCategoryId, type IdeasMap } from './records';
import type { CollectionSnapshot, DocumentData, DocumentStore, Path } from './services';
import { Observable } from './observable';

export const FLUSH_DELAY_MS = 400;
/** A failed listener subscribes again after this, twice as long after each failure in a row, up to the last. */
export const RESUBSCRIBE_FIRST_MS = 1_000;
export const RESUBSCRIBE_LAST_MS = 30_000;
/** How long a write handed to the cloud may go unanswered before the cloud counts as out of reach. */
export const STALL_MS = 3_000;

export type SyncStatus = 'idle' | 'syncing' | 'synced' | 'offline';

export interface SyncSnapshot {
  readonly status: SyncStatus;
  /**
   * False while the cloud is out of reach: the listeners answer from the SDK's
   * cache, or a write has gone unanswered for STALL_MS.
   */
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
  getSnapshot(): {
    readonly unsent: number;
    /** Date.now() when the oldest write handed to the cloud and not yet acknowledged was handed over; null when none waits. */
    readonly waitingSince: number | null;
  };
  subscribe(listener: () => void): () => void;
}

/**
 * A collection listener that subscribes again after an error: RESUBSCRIBE_FIRST_MS
 * later, twice as long after each failure in a row, up to RESUBSCRIBE_LAST_MS;
 * an answer from the cloud starts the count over.
 */
class KeptListener {
  private stopCurrent: (() => void) | null = null;
  private retry: ReturnType<typeof setTimeout> | undefined;
  private failures = 0;
  /** Tells the callbacks of a listener already replaced or stopped from the current one's. */
  private generation = 0;
  /** Whether the last snapshot of the current subscription came from the cache; null before its first. */
  private fromCache: boolean | null = null;

  constructor(
    private readonly documents: DocumentStore,
    private readonly collection: Path,
    /** `heard` when the cloud itself answered: the subscription's first answer, or the first after the cache's. */
    private readonly onNext: (snapshot: CollectionSnapshot, heard: boolean) => void,
    private readonly onDown: (error: unknown) => void,
  ) {
    this.subscribe();
  }

  private subscribe(): void {
    this.retry = undefined;
    this.fromCache = null;
    const generation = ++this.generation;
    const stop = this.documents.onSnapshot(
      this.collection,
      (snapshot) => {
        if (generation !== this.generation) return;
        const heard = !snapshot.fromCache && this.fromCache !== false;
        this.fromCache = snapshot.fromCache;
        if (!snapshot.fromCache) this.failures = 0;
        this.onNext(snapshot, heard);
      },
      (error) => {
        if (generation !== this.generation) return;
        this.generation++;
        this.stopCurrent = null;
        const delay = Math.min(RESUBSCRIBE_FIRST_MS * 2 ** this.failures++, RESUBSCRIBE_LAST_MS);
        this.retry = setTimeout(() => this.subscribe(), delay);
        this.onDown(error);
      },
    );
    if (generation === this.generation) this.stopCurrent = stop;
  }

  stop(): void {
    this.generation++;
    clearTimeout(this.retry);
    this.retry = undefined;
    this.stopCurrent?.();
    this.stopCurrent = null;
  }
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
 * while the cloud is out of reach says nothing about what the cloud holds, so
 * a project's ideas count as unknown (the merge keeps the local ones) while its
 * idea listener answers from the cache or is down after an error. A failed
 * listener subscribes again on a backoff.
 *
 * The status is "offline" while the cloud is out of reach: the project
 * listener answers from the cache or is down, or a write has waited STALL_MS
 * for the cloud since it was handed over or the cloud last answered (the SDK
 * itself takes half a minute or more to notice a dead connection). It is
 * "syncing" until the cloud has answered and while writes of this device wait
 * for it, "synced" otherwise.
 */
export class SyncEngine extends Observable<SyncSnapshot> {
  private started = false;
  private uid: string | null = null;
  private phaseUid: string | null = null;
  private readonly cloudProjects = new Map<string, CloudProject>();
  private readonly ideaListeners = new Map<string, KeptListener>();
  private projectListener: KeptListener | null = null;
  /** Whether the project listener failed and has not answered since. */
  private projectListenerDown = false;
  private flushTimer: ReturnType<typeof setTimeout> | undefined;
  /** Whether the cloud answered the project listener last, rather than the cache; null before any answer. */
  private cacheFree: boolean | null = null;
  /** Whether the cloud itself has answered the project listener since the uid was set. */
  private confirmed = false;
  /** When the cloud last answered: a listener's own answer, or a write acknowledged. */
  private heardAt = 0;
  /** The outbox's last snapshot, to tell an acknowledgement from a new write. */
  private lastUnsent: ReturnType<UnsentCount['getSnapshot']>;
  private stallTimer: ReturnType<typeof setTimeout> | undefined;
  /** Reports each malformed field of a cloud document once per run. */
  private readonly corrections = new CorrectionLog();

  constructor(
    private readonly documents: DocumentStore,
    private readonly target: MergeTarget,
    private readonly unsent: UnsentCount,
  ) {
    super({ status: 'idle', reachable: true, reloadKey: 0 });
    this.lastUnsent = unsent.getSnapshot();
    unsent.subscribe(() => this.onUnsent());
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
    this.stopListeners();
    this.phaseUid = uid;
    this.cacheFree = null;
    this.confirmed = false;
    this.projectListenerDown = false;
    this.heardAt = Date.now();
    if (this.flushTimer !== undefined) clearTimeout(this.flushTimer);
    this.flushTimer = undefined;
    if (uid === null) {
      this.showStatus();
      return;
    }
    this.showStatus();
    this.projectListener = new KeptListener(
      this.documents,
      projectsPath(uid),
      (snapshot, heard) => this.onProjects(uid, snapshot, heard),
      (error) => {
        console.error('[Firestore] onSnapshot error:', error);
        this.projectListenerDown = true;
        this.showStatus();
      },
    );
  }

  private onUnsent(): void {
    const before = this.lastUnsent;
    const now = this.unsent.getSnapshot();
    this.lastUnsent = now;
    // A write acknowledged (or refused) is the cloud answering; a write handed over is not.
    if (now.unsent < before.unsent || (before.waitingSince !== null && now.waitingSince !== before.waitingSince))
      this.heardAt = Date.now();
    this.showStatus();
  }

  private heard(): void {
    this.heardAt = Date.now();
  }

  /** Whether a write has waited STALL_MS for the cloud; sets the timer for when it will have, if it waits still. */
  private stalled(): boolean {
    if (this.stallTimer !== undefined) clearTimeout(this.stallTimer);
    this.stallTimer = undefined;
    const { waitingSince } = this.lastUnsent;
    if (waitingSince === null || this.phaseUid === null || !this.started) return false;
    const due = Math.max(waitingSince, this.heardAt) + STALL_MS - Date.now();
    if (due <= 0) return true;
    this.stallTimer = setTimeout(() => this.showStatus(), due);
    return false;
  }

  private showStatus(): void {
    const stalled = this.stalled();
    let status: SyncStatus;
    if (this.phaseUid === null || !this.started) status = 'idle';
    else if (this.projectListenerDown || this.cacheFree === false || stalled) status = 'offline';
    else if (this.cacheFree === null || this.lastUnsent.unsent > 0) status = 'syncing';
    else status = 'synced';
    this.update({ status, reachable: this.cacheFree !== false && !stalled });
  }

  private stopListeners(): void {
    this.projectListener?.stop();
    this.projectListener = null;
    for (const listener of this.ideaListeners.values()) listener.stop();
    this.ideaListeners.clear();
    this.cloudProjects.clear();
  }

  private onProjects(uid: string, snapshot: CollectionSnapshot, heard: boolean): void {
    if (heard) this.heard();
    this.projectListenerDown = false;
    this.cacheFree = !snapshot.fromCache;
    if (this.cacheFree) this.confirmed = true;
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
    if (this.cacheFree) this.scheduleFlush();
  }

  /** Takes the project's ideas as unknown: the merge keeps the local ones until the cloud answers for them. */
  private forgetIdeas(projectId: string): void {
    const entry = this.cloudProjects.get(projectId);
    if (entry && entry.ideas !== null) this.cloudProjects.set(projectId, { ...entry, ideas: null });
  }

  private startIdeaListener(uid: string, projectId: string): void {
    const path = ideasPath(uid, projectId);
    const listener = new KeptListener(
      this.documents,
      path,
      (snapshot, heard) => {
        if (heard) this.heard();
        if (snapshot.fromCache) {
          this.forgetIdeas(projectId);
          return;
        }
        const entry = this.cloudProjects.get(projectId);
        if (!entry) return;
        this.cloudProjects.set(projectId, {
          ...entry,
          ideas: cloudIdeasOf(snapshot.docs, path.join('/'), this.corrections),
        });
        this.scheduleFlush();
      },
      (error) => {
        console.error(`[Firestore] onSnapshot error (ideas of ${projectId}):`, error);
        this.forgetIdeas(projectId);
      },
    );
    this.ideaListeners.set(projectId, listener);
  }

  private stopIdeaListener(projectId: string): void {
    this.ideaListeners.get(projectId)?.stop();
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
