import { Observable } from './observable';
import type { OutboxRecord, OutboxRecords } from './outbox';
import type { DocumentData, DocumentStore, Path } from './services';

/** Errors after which sending the same write again cannot succeed. */
const REFUSALS: ReadonlySet<string> = new Set(['permission-denied', 'invalid-argument', 'failed-precondition', 'out-of-range', 'not-found']);
const RETRY_FIRST_MS = 1_000;
const RETRY_LAST_MS = 30_000;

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

  constructor(
    private readonly documents: DocumentStore,
    private readonly records: OutboxRecords,
    private readonly retryFirstMs = RETRY_FIRST_MS,
  ) {
    super({ unsent: 0, refused: new Map() });
  }

  /** The signed-in uid; its stored writes are taken up and sent. */
  setUid(uid: string | null): void {
    if (uid === this.uid) return;
    this.uid = uid;
    this.entries = [];
    this.publish();
    if (uid === null) return;
    this.ready = this.records.entries(uid).then(
      (records) => {
        if (this.uid !== uid) return;
        // A write made meanwhile may already be stored; it is in the queue once.
        const queued = new Set(this.entries.map((entry) => entry.seq));
        const resumed = this.coalesce(records.filter((record) => !queued.has(record.seq)).map((record) => this.entryOf(record)));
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
    return new Promise<void>((resolve, reject) => {
      const waiting = this.reachable ? undefined : this.heldFor(key);
      if (waiting) {
        // Set-with-merge twice is set-with-merge of both, the later fields winning.
        waiting.fields = { ...waiting.fields, ...fields };
        waiting.settlers.push({ resolve, reject });
        waiting.stored = this.store(waiting);
        return;
      }
      const entry: Entry = { path: [...document], key, fields, uid, seq: null, stored: Promise.resolve(), refused: null, attempt: 0, sent: false, settlers: [{ resolve, reject }] };
      entry.stored = this.store(entry);
      this.entries.push(entry);
      this.publish();
      void Promise.all([this.ready, entry.stored]).then(() => this.dispatch(entry));
    });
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

  /** Resolves once every write made so far is stored on this device (or its storing has failed). */
  durable(): Promise<void> {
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
      if (entry.seq !== null) this.records.setRefused(entry.seq, null).catch((error: unknown) => console.error('[Outbox] store:', error));
      this.dispatch(entry);
    }
    this.publish();
  }

  /** The write of this document that is held, not yet handed to the cloud, if any. */
  private heldFor(key: string): Entry | undefined {
    for (let index = this.entries.length - 1; index >= 0; index--) {
      const entry = this.entries[index];
      if (entry?.key === key && !entry.sent && entry.refused === null) return entry;
    }
    return undefined;
  }

  private entryOf(record: OutboxRecord): Entry {
    const key = record.path.join('/');
    return { path: record.path, key, fields: record.fields, uid: record.uid, seq: record.seq, stored: Promise.resolve(), refused: record.refused ?? null, attempt: 0, sent: false, settlers: [] };
  }

  /** Writes the entry's record as it now stands, after every record stored before it. */
  private store(entry: Entry): Promise<void> {
    this.storing = this.storing.then(() => {
      const written = entry.seq === null ? this.records.add(entry.path, entry.fields).then((seq) => void (entry.seq = seq)) : this.records.update(entry.seq, entry.path, entry.fields);
      // Not durable, but still sent while the program runs.
      return written.catch((error: unknown) => console.error('[Outbox] store:', error));
    });
    return this.storing;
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
        if (merged !== null) return this.records.remove(merged).catch((error: unknown) => console.error('[Outbox] remove:', error));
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
    void entry.stored.then(() => {
      if (entry.seq !== null) return this.records.remove(entry.seq).catch((error: unknown) => console.error('[Outbox] remove:', error));
    });
    for (const settler of entry.settlers.splice(0)) settler.resolve();
    this.publish();
  }

  private failed(entry: Entry, error: unknown): void {
    if (!this.entries.includes(entry)) return;
    if (REFUSALS.has(errorCode(error))) {
      entry.refused = reasonOf(error);
      entry.sent = false;
      console.error('[Firestore] refused:', entry.key, error);
      void entry.stored.then(() => {
        if (entry.seq !== null) return this.records.setRefused(entry.seq, entry.refused).catch((failure: unknown) => console.error('[Outbox] store:', failure));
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
    const same = before.size === refused.size && [...refused].every(([target, reason]) => before.get(target) === reason);
    // The same map while nothing in it changed, so views of it do not redraw.
    this.update(same ? { unsent: this.entries.length } : { unsent: this.entries.length, refused });
  }
}
