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

interface Entry {
  path: string[];
  fields: DocumentData;
  uid: string;
  /** Its record's key once stored; null while it is written or when that failed. */
  seq: number | null;
  stored: Promise<void>;
  refused: string | null;
  attempt: number;
  settle?: { resolve: () => void; reject: (error: unknown) => void };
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
 * returns, also after a restart. Writes are sent in the order they were made;
 * a transient failure is tried again, a refusal is kept and shown until the
 * user retries. Only the signed-in user's writes are sent.
 */
export class CloudQueue extends Observable<CloudQueueSnapshot> implements DocumentStore {
  private uid: string | null = null;
  private entries: Entry[] = [];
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
        const held = new Set(this.entries.map((entry) => entry.seq));
        const resumed = records.filter((record) => !held.has(record.seq)).map((record) => this.entryOf(record));
        this.entries = [...resumed, ...this.entries];
        this.publish();
        for (const entry of resumed) if (entry.refused === null) this.send(entry);
      },
      (error: unknown) => console.error('[Outbox] read:', error),
    );
  }

  setMerged(document: Path, fields: DocumentData): Promise<void> {
    const uid = document[1] ?? '';
    if (uid !== this.uid) return Promise.reject(new Error('Only the signed-in user\u2019s documents are written'));
    return new Promise<void>((resolve, reject) => {
      const entry: Entry = { path: [...document], fields, uid, seq: null, stored: Promise.resolve(), refused: null, attempt: 0, settle: { resolve, reject } };
      entry.stored = this.storing = this.storing.then(() =>
        this.records.add(document, fields).then(
          (seq) => {
            entry.seq = seq;
          },
          // Not durable, but still sent while the program runs.
          (error: unknown) => console.error('[Outbox] store:', error),
        ),
      );
      this.entries.push(entry);
      this.publish();
      void Promise.all([this.ready, entry.stored]).then(() => this.send(entry));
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
      this.send(entry);
    }
    this.publish();
  }

  private entryOf(record: OutboxRecord): Entry {
    return { path: record.path, fields: record.fields, uid: record.uid, seq: record.seq, stored: Promise.resolve(), refused: record.refused ?? null, attempt: 0 };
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
    entry.settle?.resolve();
    this.publish();
  }

  private failed(entry: Entry, error: unknown): void {
    if (!this.entries.includes(entry)) return;
    if (REFUSALS.has(errorCode(error))) {
      entry.refused = reasonOf(error);
      console.error('[Firestore] refused:', entry.path.join('/'), error);
      void entry.stored.then(() => {
        if (entry.seq !== null) return this.records.setRefused(entry.seq, entry.refused).catch((failure: unknown) => console.error('[Outbox] store:', failure));
      });
      entry.settle?.reject(error);
      entry.settle = undefined;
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
