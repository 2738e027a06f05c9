import {
  isRemovedField,
  type CollectionSnapshot,
  type DocumentChange,
  type DocumentData,
  type DocumentStore,
  type Path,
  type StoredDocument,
} from '../services';

interface Listener {
  collection: string;
  seen: Map<string, string> | null;
  lastData: Map<string, DocumentData>;
  onNext: (snapshot: CollectionSnapshot) => void;
  onError?: (error: unknown) => void;
  active: boolean;
  queued: boolean;
  /** What the last snapshot said of the cloud's reach, so a change of it is reported. */
  fromCache: boolean | null;
}

export interface RecordedWrite {
  op: 'set' | 'delete';
  path: string;
  fields?: DocumentData;
}

/** The first field, at any depth, whose value is undefined: the SDK refuses to write one. */
function undefinedField(value: unknown, at: string): string | undefined {
  if (value === undefined) return at;
  if (typeof value !== 'object' || value === null) return undefined;
  for (const [key, inner] of Object.entries(value)) {
    const found = undefinedField(inner, at ? `${at}.${key}` : key);
    if (found !== undefined) return found;
  }
  return undefined;
}

function invalidData(field: string, path: string): Error {
  return Object.assign(new Error(`Unsupported field value: undefined (found in field ${field} in document ${path})`), {
    code: 'invalid-argument',
  });
}

const parentOf = (path: string) => path.slice(0, path.lastIndexOf('/'));
const idOf = (path: string) => path.slice(path.lastIndexOf('/') + 1);

/**
 * Firestore as the stores rely on it, in memory: merge writes, one-time reads
 * and live collection listeners that report every change, the client's own
 * writes included, in a microtask after the write. `setOffline(true)` cuts
 * the cloud off: writes wait, unanswered, and listeners report from the cache
 * until it is set back.
 */
export class MemoryDocumentStore implements DocumentStore {
  readonly documents = new Map<string, DocumentData>();
  readonly writes: RecordedWrite[] = [];
  private readonly listeners = new Set<Listener>();
  /** Return an error to refuse a write or delete of that path. */
  refuse: (path: string) => Error | undefined = () => undefined;
  /** Return an error to fail the listeners of that collection at their next answer, their first included. */
  refuseListen: (collection: string) => Error | undefined = () => undefined;
  private offline = false;
  private held: { document: Path; fields: DocumentData; resolve: () => void }[] = [];

  setOffline(offline: boolean): void {
    this.offline = offline;
    if (!offline) {
      const held = this.held;
      this.held = [];
      for (const write of held) {
        this.apply(write.document, write.fields);
        write.resolve();
      }
    }
    for (const listener of this.listeners) this.queue(listener);
  }

  /** The program ends while offline: the writes it was holding are gone with it. */
  dropWaiting(): void {
    this.held = [];
  }

  /** Writes waiting for the cloud to come back. */
  get waiting(): number {
    return this.held.length;
  }

  get(path: Path | string): DocumentData | undefined {
    return this.documents.get(typeof path === 'string' ? path : path.join('/'));
  }

  setMerged(document: Path, fields: DocumentData): Promise<void> {
    const unsupported = undefinedField(fields, '');
    if (unsupported !== undefined) return Promise.reject(invalidData(unsupported, document.join('/')));
    if (this.offline)
      return new Promise((resolve) => this.held.push({ document, fields: structuredClone(fields), resolve }));
    const refusal = this.refuse(document.join('/'));
    if (refusal) return Promise.reject(refusal);
    this.apply(document, fields);
    return Promise.resolve();
  }

  private apply(document: Path, fields: DocumentData): void {
    const path = document.join('/');
    this.writes.push({ op: 'set', path, fields: structuredClone(fields) });
    const merged = Object.entries({ ...this.documents.get(path), ...structuredClone(fields) });
    this.documents.set(path, Object.fromEntries(merged.filter(([, value]) => !isRemovedField(value))));
    this.changed(parentOf(path));
  }

  deleteDocument(document: Path): Promise<void> {
    const path = document.join('/');
    const refusal = this.refuse(path);
    if (refusal) return Promise.reject(refusal);
    this.writes.push({ op: 'delete', path });
    this.documents.delete(path);
    this.changed(parentOf(path));
    return Promise.resolve();
  }

  getDocuments(collection: Path): Promise<StoredDocument[]> {
    return Promise.resolve(this.docsOf(collection.join('/')));
  }

  onSnapshot(
    collection: Path,
    onNext: (snapshot: CollectionSnapshot) => void,
    onError?: (error: unknown) => void,
  ): () => void {
    const listener: Listener = {
      collection: collection.join('/'),
      seen: null,
      lastData: new Map(),
      onNext,
      onError,
      active: true,
      queued: false,
      fromCache: null,
    };
    this.listeners.add(listener);
    this.queue(listener);
    return () => {
      listener.active = false;
      this.listeners.delete(listener);
    };
  }

  /** Listeners currently registered on a collection. */
  listening(collection: Path | string): number {
    const key = typeof collection === 'string' ? collection : collection.join('/');
    return [...this.listeners].filter((listener) => listener.collection === key).length;
  }

  /** Fails every listener of a collection, as a refused or broken listen does. */
  failListeners(collection: Path, error: unknown): void {
    for (const listener of [...this.listeners]) {
      if (listener.collection !== collection.join('/')) continue;
      listener.active = false;
      this.listeners.delete(listener);
      listener.onError?.(error);
    }
  }

  private docsOf(collection: string): StoredDocument[] {
    return [...this.documents]
      .filter(([path]) => parentOf(path) === collection)
      .map(([path, data]) => ({ id: idOf(path), data: structuredClone(data) }))
      .sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  }

  private changed(collection: string): void {
    for (const listener of this.listeners) if (listener.collection === collection) this.queue(listener);
  }

  private queue(listener: Listener): void {
    if (listener.queued) return;
    listener.queued = true;
    queueMicrotask(() => {
      listener.queued = false;
      if (listener.active) this.deliver(listener);
    });
  }

  private deliver(listener: Listener): void {
    const refusal = this.refuseListen(listener.collection);
    if (refusal) {
      listener.active = false;
      this.listeners.delete(listener);
      listener.onError?.(refusal);
      return;
    }
    if (this.offline) {
      // The cache knows no more than the last snapshot did.
      if (listener.fromCache !== true)
        listener.onNext({
          docs: [...listener.lastData].map(([id, data]) => ({ id, data })),
          changes: [],
          fromCache: true,
        });
      listener.fromCache = true;
      return;
    }
    const docs = this.docsOf(listener.collection);
    const now = new Map(docs.map((doc) => [doc.id, JSON.stringify(doc.data)]));
    const first = listener.seen === null;
    const seen = listener.seen ?? new Map<string, string>();
    const changes: DocumentChange[] = [];
    for (const [id, data] of listener.lastData) {
      if (!now.has(id)) changes.push({ type: 'removed', id, data });
    }
    for (const doc of docs) {
      const before = seen.get(doc.id);
      if (before === undefined) changes.push({ type: 'added', ...doc });
      else if (before !== now.get(doc.id)) changes.push({ type: 'modified', ...doc });
    }
    listener.seen = now;
    listener.lastData = new Map(docs.map((doc) => [doc.id, doc.data]));
    const reached = listener.fromCache !== false;
    listener.fromCache = false;
    if (first || changes.length > 0 || reached) listener.onNext({ docs, changes, fromCache: false });
  }
}
