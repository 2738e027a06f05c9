import { Observable } from './observable';
import type { OutboxRecord, OutboxRecords } from './outbox';
import type { DocumentData, DocumentStore, Path } from './services';

/** Errors after which sending the same write again cannot succeed. */
const REFUSALS: ReadonlySet<string> = new Set([
  'permission-denied',
  'invalid-argument',
  'failed-precondition',
  'out-of-range',
  'not-found',
]);
const RETRY_FIRST_MS = 1_000;
const RETRY_LAST_MS = 30_000;
/**
 * How long writes gather before they are stored and sent: a burst of changes
 * becomes one transaction, and one write per document; and the work of
 * sending stays out of the task that made the change, after the change itself
 * is in the local copy.
 */
export const GATHER_MS = 150;

/** What a queued write is about: a project, or one idea of it. */
export function writeTarget(path: Path): string {
  // users/{uid}/projects/{projectId}[/ideas/{ideaId}]
  return path.length >= 6 ? `${path[3]}/${path[5]}` : (path[3] ?? '');
}

/** The projects and ideas (`projectId/ideaId`) with writes the cloud has not acknowledged. */
export interface UnsentWrites {
  readonly projects: ReadonlySet<string>;
  readonly ideas: ReadonlySet<string>;
}

export interface CloudQueueSnapshot {
  /** Writes not yet acknowledged, refused ones included. */
  readonly unsent: number;
  /** Targets (see writeTarget) with a write the cloud refused, and why. */
  readonly refused: ReadonlyMap<string, string>;
}

interface Settler {
  resolve: () => void;
  reject: (error: unknown) => void;
}

interface Entry {
  path: string[];
  /** The document's path as one string, to find later writes of the same document. */
  key: string;
  fields: DocumentData;
  uid: string;
  /** Its record's key once stored; null while it is written or when that failed. */
  seq: number | null;
  stored: Promise<void>;
  refused: string | null;
  attempt: number;
  /** Whether it has been handed to the cloud; until then later writes of its document merge into it. */
  sent: boolean;
  /** The callers waiting for it: every write merged into it. */
  settlers: Settler[];
}

function errorCode(error: unknown): string {
  const code = typeof error === 'object' && error !== null ? (error as { code?: unknown }).code : undefined;
  // The SDK prefixes its codes with the service name.
  return typeof code === 'string' ? code.replace(/^firestore\//, '') : '';
}

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * The cloud's documents with a durable outbox in front of the writes: each
 * write is stored on this device before it is sent and stays until the cloud
 * acknowledges it, so writes made offline are sent when the connection
 * returns, also after a restart. Writes are sent in the order they were made,
 * except that the writes of one document made while the cloud was out of
 * reach go as one (documents do not depend on each other); a transient
 * failure is tried again, a refusal is kept and shown until the user retries.
 * Only the signed-in user's writes are sent.
 */
export class CloudQueue extends Observable<CloudQueueSnapshot> implements DocumentStore {
  private uid: string | null = null;
  private entries: Entry[] = [];
  /** Whether the cloud answers; while it does not, writes are held here, those of one document merged into one. */
  private reachable = true;
  /** Resolves once the current uid's stored writes are back in the queue; new writes wait for it, to keep the order. */
  private ready: Promise<void> = Promise.resolve();
  /** Stores records one after another, in the order of the writes. */
  private storing: Promise<void> = Promise.resolve();
  /** Entries whose record is to be written at the next store, and records of acknowledged writes to remove then. */
  private readonly dirty = new Set<Entry>();
  private removals: number[] = [];
  /**
   * The pictures of idea documents as this run's acknowledged writes left them
   * in the cloud, by document key; forgotten while a write of other pictures
   * is on its way.
   */
  private readonly cloudPictures = new Map<string, unknown>();
  /** The next store, once one is due. */
  private due: { done: Promise<void>; resolve: () => void; timer: ReturnType<typeof setTimeout> } | null = null;

  constructor(
    private readonly documents: DocumentStore,
    private readonly records: OutboxRecords,
    private readonly retryFirstMs = RETRY_FIRST_MS,
    private readonly gatherMs = GATHER_MS,
  ) {
    super({ unsent: 0, refused: new Map() });
  }

  /** The signed-in uid; its stored writes are taken up and sent. */
  setUid(uid: string | null): void {
    if (uid === this.uid) return;
    // What the previous user wrote is kept for their next sign-in.
    this.storeNow();
    this.uid = uid;
    this.entries = [];
    this.cloudPictures.clear();
    this.publish();
    if (uid === null) return;
    this.ready = this.records.entries(uid).then(
      (records) => {
        if (this.uid !== uid) return;
        // A write made meanwhile may already be stored; it is in the queue once.
        const queued = new Set(this.entries.map((entry) => entry.seq));
        const resumed = this.coalesce(
          records.filter((record) => !queued.has(record.seq)).map((record) => this.entryOf(record)),
        );
        this.entries = [...resumed, ...this.entries];
        this.publish();
        for (const entry of resumed) if (entry.refused === null) this.dispatch(entry);
      },
      (error: unknown) => console.error('[Outbox] read:', error),
    );
  }

  /**
   * Whether the cloud answers. While it does not, writes wait here rather
   * than in the SDK, so that many changes of one document go out as one
   * write when it answers again.
   */
  setReachable(reachable: boolean): void {
    if (reachable === this.reachable) return;
    this.reachable = reachable;
    if (!reachable) return;
    void this.ready.then(() => {
      for (const entry of this.entries) if (!entry.sent && entry.refused === null) this.dispatch(entry);
    });
  }

  setMerged(document: Path, fields: DocumentData): Promise<void> {
    const uid = document[1] ?? '';
    if (uid !== this.uid) return Promise.reject(new Error('Only the signed-in user\u2019s documents are written'));
    const key = document.join('/');
    if ('images' in fields) this.cloudPictures.delete(key);
    return new Promise<void>((resolve, reject) => {
      const waiting = this.heldFor(key);
      if (waiting) {
        // Set-with-merge twice is set-with-merge of both, the later fields winning.
        waiting.fields = { ...waiting.fields, ...fields };
        waiting.settlers.push({ resolve, reject });
        waiting.stored = this.store(waiting);
        return;
      }
      const entry: Entry = {
        path: [...document],
        key,
        fields,
        uid,
        seq: null,
        stored: Promise.resolve(),
        refused: null,
        attempt: 0,
        sent: false,
        settlers: [{ resolve, reject }],
      };
      entry.stored = this.store(entry);
      this.entries.push(entry);
      this.publish();
      void Promise.all([this.ready, entry.stored]).then(() => this.dispatch(entry));
    });
  }

  /** Whether the cloud holds exactly these pictures in the document, as far as this run's acknowledged writes tell. */
  holdsPictures(document: Path, images: readonly string[]): boolean {
    const known = this.cloudPictures.get(document.join('/'));
    return (
      Array.isArray(known) &&
      known.length === images.length &&
      known.every((picture, index) => picture === images[index])
    );
  }

  deleteDocument(document: Path): Promise<void> {
    return this.documents.deleteDocument(document);
  }

  getDocuments(collection: Path) {
    return this.documents.getDocuments(collection);
  }

  onSnapshot(...args: Parameters<DocumentStore['onSnapshot']>): () => void {
    return this.documents.onSnapshot(...args);
  }

  /** Stores what has gathered at once; resolves once every write made so far is stored on this device (or its storing has failed). */
  durable(): Promise<void> {
    this.storeNow();
    return this.storing;
  }

  /** Writes of `uid` not yet acknowledged, by what they are about. */
  unsent(uid: string): UnsentWrites {
    const projects = new Set<string>();
    const ideas = new Set<string>();
    for (const entry of this.entries) {
      if (entry.uid !== uid) continue;
      const target = writeTarget(entry.path);
      (entry.path.length >= 6 ? ideas : projects).add(target);
    }
    return { projects, ideas };
  }

  /** Sends the refused writes about `target` again. */
  retry(target: string): void {
    for (const entry of this.entries) {
      if (entry.refused === null || writeTarget(entry.path) !== target) continue;
      entry.refused = null;
      entry.attempt = 0;
      if (entry.seq !== null)
        this.records.setRefused(entry.seq, null).catch((error: unknown) => console.error('[Outbox] store:', error));
      this.dispatch(entry);
    }
    this.publish();
  }

  /**
   * The write of this document that a later one may join: one still gathering,
   * or, while the cloud does not answer, one held, not yet handed to it.
   */
  private heldFor(key: string): Entry | undefined {
    for (let index = this.entries.length - 1; index >= 0; index--) {
      const entry = this.entries[index];
      if (entry?.key === key && !entry.sent && entry.refused === null && (!this.reachable || this.dirty.has(entry)))
        return entry;
    }
    return undefined;
  }

  private entryOf(record: OutboxRecord): Entry {
    const key = record.path.join('/');
    return {
      path: record.path,
      key,
      fields: record.fields,
      uid: record.uid,
      seq: record.seq,
      stored: Promise.resolve(),
      refused: record.refused ?? null,
      attempt: 0,
      sent: false,
      settlers: [],
    };
  }

  /** Writes the entry's record, as it stands then, at the next store; resolves once that is done. */
  private store(entry: Entry): Promise<void> {
    this.dirty.add(entry);
    return this.storeSoon();
  }

  /** Takes the record of an acknowledged write off the device at the next store. */
  private forget(seq: number): void {
    this.removals.push(seq);
    void this.storeSoon();
  }

  private storeSoon(): Promise<void> {
    if (!this.due) {
      let resolve = () => {};
      const done = new Promise<void>((settle) => (resolve = settle));
      this.due = { done, resolve, timer: setTimeout(() => this.storeNow(), this.gatherMs) };
    }
    return this.due.done;
  }

  /** Writes every gathered record and removal in one transaction, after every store before it. */
  private storeNow(): void {
    const due = this.due;
    if (!due) return;
    this.due = null;
    clearTimeout(due.timer);
    const entries = [...this.dirty];
    const removals = this.removals;
    this.dirty.clear();
    this.removals = [];
    this.storing = this.storing.then(async () => {
      try {
        // The fields as they stand now: writes merged in meanwhile are in them.
        const keys = await this.records.write(
          entries.map(({ seq, path, fields }) => ({ seq, path, fields })),
          removals,
        );
        entries.forEach((entry, index) => (entry.seq = keys[index] ?? entry.seq));
      } catch (error) {
        // Not durable, but still sent while the program runs.
        console.error('[Outbox] store:', error);
      }
    });
    void this.storing.then(due.resolve);
  }

  /** Stored writes of one document, taken up after a restart, merged into the first of them. */
  private coalesce(resumed: Entry[]): Entry[] {
    const first = new Map<string, Entry>();
    const kept: Entry[] = [];
    for (const entry of resumed) {
      const earlier = entry.refused === null ? first.get(entry.key) : undefined;
      if (!earlier) {
        if (entry.refused === null) first.set(entry.key, entry);
        kept.push(entry);
        continue;
      }
      earlier.fields = { ...earlier.fields, ...entry.fields };
      const merged = entry.seq;
      // The merged record first, then the one merged into it: a stop in between leaves both, sent twice, lost never.
      earlier.stored = this.store(earlier).then(() => {
        if (merged !== null) this.forget(merged);
      });
    }
    return kept;
  }

  /** Hands the entry to the cloud, or holds it while the cloud does not answer. */
  private dispatch(entry: Entry): void {
    if (entry.uid !== this.uid || !this.entries.includes(entry) || entry.refused !== null) return;
    if (!this.reachable && !entry.sent) return;
    entry.sent = true;
    this.send(entry);
  }

  private send(entry: Entry): void {
    if (entry.uid !== this.uid || !this.entries.includes(entry)) return;
    this.documents.setMerged(entry.path, entry.fields).then(
      () => this.acknowledged(entry),
      (error: unknown) => this.failed(entry, error),
    );
  }

  private acknowledged(entry: Entry): void {
    this.entries = this.entries.filter((candidate) => candidate !== entry);
    const picturesOnTheirWay = this.entries.some((other) => other.key === entry.key && 'images' in other.fields);
    if ('images' in entry.fields && !picturesOnTheirWay) this.cloudPictures.set(entry.key, entry.fields.images);
    void entry.stored.then(() => {
      if (entry.seq !== null) this.forget(entry.seq);
    });
    for (const settler of entry.settlers.splice(0)) settler.resolve();
    this.publish();
  }

  private failed(entry: Entry, error: unknown): void {
    if (!this.entries.includes(entry)) return;
    if (REFUSALS.has(errorCode(error))) {
      this.cloudPictures.delete(entry.key);
      entry.refused = reasonOf(error);
      entry.sent = false;
      console.error('[Firestore] refused:', entry.key, error);
      void entry.stored.then(() => {
        if (entry.seq !== null)
          return this.records
            .setRefused(entry.seq, entry.refused)
            .catch((failure: unknown) => console.error('[Outbox] store:', failure));
      });
      for (const settler of entry.settlers.splice(0)) settler.reject(error);
      this.publish();
      return;
    }
    const delay = Math.min(this.retryFirstMs * 2 ** entry.attempt++, RETRY_LAST_MS);
    console.warn(`[Firestore] write failed, trying again in ${delay} ms:`, error);
    setTimeout(() => this.send(entry), delay);
  }

  private publish(): void {
    const refused = new Map<string, string>();
    for (const entry of this.entries) if (entry.refused !== null) refused.set(writeTarget(entry.path), entry.refused);
    const before = this.getSnapshot().refused;
    const same =
      before.size === refused.size && [...refused].every(([target, reason]) => before.get(target) === reason);
    // The same map while nothing in it changed, so views of it do not redraw.
    this.update(same ? { unsent: this.entries.length } : { unsent: this.entries.length, refused });
  }
}
