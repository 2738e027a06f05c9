import { checkProject, CorrectionLog } from './recordCheck';
import type { Project } from './records';

/**
 * The list of projects kept on this device, per uid, in IndexedDB: one record
 * per project (its ideas and pictures inline) and one small record per uid with
 * the list's order. A change writes only the records it touches.
 *
 * Local storage could not hold this: its few megabytes fill with a handful of
 * photos.
 */

/** The owner of a list made before anyone signed in on this device: the sample, or an older version's list. */
export const DEVICE_OWNER = '';

const DB_NAME = 'corvane';
const DB_VERSION = 1;
const PROJECTS = 'projects';
const LISTS = 'lists';

interface ProjectRow {
  uid: string;
  id: string;
  project: Project;
}

interface ListRow {
  uid: string;
  order: string[];
}

/** What one save writes: projects to put, ids to delete, and the new order when it changed. */
export interface CopyChange {
  put: readonly Project[];
  remove: readonly string[];
  order: readonly string[] | null;
}

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });
}

/** Resolves once the transaction has committed; rejects when it aborts (a full disk, a quota). */
function committed(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onabort = () => reject(transaction.error ?? new Error('The local save was aborted'));
    transaction.onerror = (event) => {
      // Aborts follow; stop the error from also reaching window.onerror.
      event.preventDefault();
    };
  });
}

function hasStores(db: IDBDatabase): boolean {
  return db.objectStoreNames.contains(PROJECTS) && db.objectStoreNames.contains(LISTS);
}

/** Every key of one uid's projects: [uid, id] with any id. */
function ownerRange(uid: string): IDBKeyRange {
  return IDBKeyRange.bound([uid, ''], [uid, '\uffff']);
}

export class LocalCopy {
  private db: Promise<IDBDatabase> | null = null;
  private readonly corrections = new CorrectionLog();

  constructor(private readonly factory: IDBFactory) {}

  private open(): Promise<IDBDatabase> {
    this.db ??= this.openVersion(DB_VERSION).then((db) => {
      if (hasStores(db)) return db;
      // A database of this name made without our stores: add them in a newer version.
      db.close();
      return this.openVersion(db.version + 1);
    }).catch((error: unknown) => {
      // A later call may succeed: do not keep the failure.
      this.db = null;
      throw error;
    });
    return this.db;
  }

  private openVersion(version: number): Promise<IDBDatabase> {
    return new Promise<IDBDatabase>((resolve, reject) => {
      const request = this.factory.open(DB_NAME, version);
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(PROJECTS)) db.createObjectStore(PROJECTS, { keyPath: ['uid', 'id'] });
        if (!db.objectStoreNames.contains(LISTS)) db.createObjectStore(LISTS, { keyPath: 'uid' });
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error ?? new Error('IndexedDB cannot be opened'));
      request.onblocked = () => reject(new Error('IndexedDB is held by another page'));
    });
  }

  /** One uid's list in order, each record checked; null when that uid has no list here. */
  async read(uid: string): Promise<Project[] | null> {
    const db = await this.open();
    const transaction = db.transaction([PROJECTS, LISTS], 'readonly');
    const [list, rows] = await Promise.all([
      requestResult(transaction.objectStore(LISTS).get(uid) as IDBRequest<ListRow | undefined>),
      requestResult(transaction.objectStore(PROJECTS).getAll(ownerRange(uid)) as IDBRequest<ProjectRow[]>),
    ]);
    if (list === undefined && rows.length === 0) return null;
    const byId = new Map<string, Project>();
    for (const row of rows) {
      const project = checkProject(row.project, `local copy ${uid || '(device)'}/${row.id}`, row.id, this.corrections);
      if (project) byId.set(project.id, project);
    }
    const ordered: Project[] = [];
    for (const id of list?.order ?? []) {
      const project = byId.get(id);
      if (!project) continue;
      ordered.push(project);
      byId.delete(id);
    }
    // Records the order does not name (an interrupted write) are kept, not lost.
    return [...ordered, ...byId.values()];
  }

  /** Writes one change of one uid's list in a single transaction. */
  async save(uid: string, change: CopyChange): Promise<void> {
    const db = await this.open();
    const transaction = db.transaction([PROJECTS, LISTS], 'readwrite');
    const projects = transaction.objectStore(PROJECTS);
    for (const project of change.put) projects.put({ uid, id: project.id, project } satisfies ProjectRow);
    for (const id of change.remove) projects.delete([uid, id]);
    if (change.order) transaction.objectStore(LISTS).put({ uid, order: [...change.order] } satisfies ListRow);
    await committed(transaction);
  }

  /** Replaces one uid's whole list. */
  async replace(uid: string, projects: readonly Project[]): Promise<void> {
    const db = await this.open();
    const transaction = db.transaction([PROJECTS, LISTS], 'readwrite');
    const store = transaction.objectStore(PROJECTS);
    store.delete(ownerRange(uid));
    for (const project of projects) store.put({ uid, id: project.id, project } satisfies ProjectRow);
    transaction.objectStore(LISTS).put({ uid, order: projects.map((project) => project.id) } satisfies ListRow);
    await committed(transaction);
  }

  /** Removes one uid's list. */
  async remove(uid: string): Promise<void> {
    const db = await this.open();
    const transaction = db.transaction([PROJECTS, LISTS], 'readwrite');
    transaction.objectStore(PROJECTS).delete(ownerRange(uid));
    transaction.objectStore(LISTS).delete(uid);
    await committed(transaction);
  }

  /** The uids that have a list here, the device's own included. */
  async owners(): Promise<string[]> {
    const db = await this.open();
    const transaction = db.transaction([LISTS], 'readonly');
    const keys = await requestResult(transaction.objectStore(LISTS).getAllKeys());
    return keys.filter((key): key is string => typeof key === 'string');
  }
}
