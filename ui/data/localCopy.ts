import type { CloudWrite } from './cloudWrites';
import type { OutboxRecord } from './outbox';
import { checkProject, CorrectionLog } from './recordCheck';
import { CATEGORY_IDS, type CategoryId, type Idea, type Project } from './records';

/**
 * The list of projects kept on this device, per uid, in IndexedDB: one record
 * per project with its ideas, one record per idea that has pictures, and one
 * small record per uid with the list's order. A change writes only the records
 * it touches.
 *
 * Pictures live apart from their project so that ticking an idea off rewrites
 * a few kilobytes, not every photo of the project. Local storage could not hold
 * any of this: its few megabytes fill with a handful of photos.
 */

/** The owner of a list made before anyone signed in on this device: the sample, or an older version's list. */
export const DEVICE_OWNER = '';

const DB_NAME = 'corvane';
const DB_VERSION = 3;
const PROJECTS = 'projects';
const LISTS = 'lists';
const PICTURES = 'pictures';
/** Cloud writes not yet acknowledged; see outbox.ts. */
export const OUTBOX = 'outbox';
const STORES = [PROJECTS, LISTS, PICTURES];

interface ProjectRow {
  uid: string;
  id: string;
  project: Project;
}

interface ListRow {
  uid: string;
  order: string[];
}

interface PictureRow {
  uid: string;
  projectId: string;
  category: CategoryId;
  ideaId: string;
  images: string[];
}

/** One idea's pictures as they are now; none means its record goes. */
export interface IdeaPictures {
  projectId: string;
  category: CategoryId;
  ideaId: string;
  images: readonly string[];
}

/**
 * What one save writes: projects to put, ids to delete (their pictures with
 * them), the new order when it changed, and the ideas whose pictures changed.
 */
export interface CopyChange {
  put: readonly Project[];
  remove: readonly string[];
  order: readonly string[] | null;
  pictures: readonly IdeaPictures[];
}

export function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });
}

/**
 * Resolves once the transaction has committed; rejects when it aborts. A
 * failed request is left to abort it: a write refused for a full disk or a
 * quota must fail the whole change, never commit without it.
 */
export function committed(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onabort = () => reject(transaction.error ?? new Error('The local save was aborted'));
  });
}

function hasStores(db: IDBDatabase): boolean {
  return [...STORES, OUTBOX].every((name) => db.objectStoreNames.contains(name));
}

/** Every key that starts with these parts; an array sorts after any string, so [...parts, []] ends the range. */
function prefixRange(...parts: string[]): IDBKeyRange {
  return IDBKeyRange.bound(parts, [...parts, []]);
}

function hasPictures(idea: Idea): idea is Idea & { images: string[] } {
  return Array.isArray(idea.images) && idea.images.length > 0;
}

/** The project as its row keeps it: ideas with pictures carry none, their own records do. */
function withoutPictures(project: Project): Project {
  if (!CATEGORY_IDS.some((category) => project.ideas[category].some(hasPictures))) return project;
  const ideas = { ...project.ideas };
  for (const category of CATEGORY_IDS) {
    ideas[category] = project.ideas[category].map((idea) => (hasPictures(idea) ? { ...idea, images: [] } : idea));
  }
  return { ...project, ideas };
}

/** Every picture record a whole project needs. */
function picturesOf(uid: string, project: Project): PictureRow[] {
  return CATEGORY_IDS.flatMap((category) =>
    project.ideas[category]
      .filter(hasPictures)
      .map((idea) => ({ uid, projectId: project.id, category, ideaId: idea.id, images: idea.images })),
  );
}

function putProject(transaction: IDBTransaction, uid: string, project: Project, pictures: readonly PictureRow[]): void {
  transaction
    .objectStore(PROJECTS)
    .put({ uid, id: project.id, project: withoutPictures(project) } satisfies ProjectRow);
  for (const row of pictures) transaction.objectStore(PICTURES).put(row);
}

/** Gives each idea of a raw row the pictures its record holds; rows are still unchecked here. */
function joinPictures(row: ProjectRow, pictures: readonly PictureRow[]): unknown {
  const project: unknown = row.project;
  if (pictures.length === 0 || typeof project !== 'object' || project === null) return project;
  const ideas: unknown = (project as { ideas?: unknown }).ideas;
  if (typeof ideas !== 'object' || ideas === null) return project;
  const joined: Record<string, unknown> = { ...ideas };
  for (const { category, ideaId, images } of pictures) {
    const list = joined[category];
    if (!Array.isArray(list)) continue;
    joined[category] = list.map((idea: unknown) =>
      typeof idea === 'object' && idea !== null && (idea as { id?: unknown }).id === ideaId
        ? { ...idea, images }
        : idea,
    );
  }
  return { ...project, ideas: joined };
}

/** Whether a raw row still carries pictures in its ideas, as the first version kept them. */
function holdsPictures(row: ProjectRow): boolean {
  // Rows are read as stored, whatever their type says.
  const project: unknown = row.project;
  const ideas: unknown =
    typeof project === 'object' && project !== null ? (project as { ideas?: unknown }).ideas : undefined;
  if (typeof ideas !== 'object' || ideas === null) return false;
  return Object.values(ideas).some(
    (list: unknown) =>
      Array.isArray(list) &&
      list.some((idea: unknown) => typeof idea === 'object' && idea !== null && hasPictures(idea as Idea)),
  );
}

/** Moves the pictures of rows kept whole by the first version into records of their own. */
function splitPictures(transaction: IDBTransaction, corrections: CorrectionLog): void {
  const cursorRequest = transaction.objectStore(PROJECTS).openCursor();
  cursorRequest.onsuccess = () => {
    const cursor = cursorRequest.result;
    if (!cursor) return;
    const row = cursor.value as ProjectRow;
    const project = checkProject(row.project, `local copy ${row.uid || '(device)'}/${row.id}`, row.id, corrections);
    if (project) putProject(transaction, row.uid, project, picturesOf(row.uid, project));
    cursor.continue();
  };
}

/** Adds one record per write to the outbox within `transaction`; each gets its key once the transaction commits. */
function addOutboxRecords(transaction: IDBTransaction, uid: string, writes: readonly CloudWrite[]): OutboxRecord[] {
  if (writes.length === 0) return [];
  const store = transaction.objectStore(OUTBOX);
  return writes.map(({ path, fields }) => {
    const record: OutboxRecord = { seq: 0, uid, path: [...path], fields };
    const { seq: _unassigned, ...stored } = record;
    const request = store.add(stored);
    request.onsuccess = () => (record.seq = request.result as number);
    return record;
  });
}

export class LocalCopy {
  private db: Promise<IDBDatabase> | null = null;
  private readonly corrections = new CorrectionLog();

  constructor(private readonly factory: IDBFactory) {}

  /** The database, opened once; the outbox keeps its records here too. */
  open(): Promise<IDBDatabase> {
    const opening = (this.db ??= this.openVersion(DB_VERSION)
      .then((db) => {
        if (hasStores(db)) return db;
        // A database of this name made without our stores: add them in a newer version.
        db.close();
        return this.openVersion(db.version + 1);
      })
      .then((db) => {
        // A connection the engine closed (storage cleared, a crash of its storage
        // process) or another version wants gone is opened again at the next use.
        const forget = () => {
          if (this.db === opening) this.db = null;
        };
        db.onclose = forget;
        db.onversionchange = () => {
          forget();
          db.close();
        };
        return db;
      })
      .catch((error: unknown) => {
        // A later call may succeed: do not keep the failure.
        if (this.db === opening) this.db = null;
        throw error;
      }));
    return opening;
  }

  /** A transaction over `stores`; a connection found closed is opened again once. */
  async transaction(stores: string[], mode: IDBTransactionMode): Promise<IDBTransaction> {
    const db = await this.open();
    try {
      return db.transaction(stores, mode);
    } catch (error) {
      if (!(error instanceof DOMException && error.name === 'InvalidStateError')) throw error;
      // The connection is closing under us: the next open makes a new one.
      this.db = null;
      return (await this.open()).transaction(stores, mode);
    }
  }

  private openVersion(version: number): Promise<IDBDatabase> {
    return new Promise<IDBDatabase>((resolve, reject) => {
      const request = this.factory.open(DB_NAME, version);
      request.onupgradeneeded = () => {
        const db = request.result;
        const upgrade = request.transaction;
        if (!db.objectStoreNames.contains(PROJECTS)) db.createObjectStore(PROJECTS, { keyPath: ['uid', 'id'] });
        if (!db.objectStoreNames.contains(LISTS)) db.createObjectStore(LISTS, { keyPath: 'uid' });
        if (!db.objectStoreNames.contains(PICTURES)) {
          db.createObjectStore(PICTURES, { keyPath: ['uid', 'projectId', 'category', 'ideaId'] });
          if (upgrade) splitPictures(upgrade, this.corrections);
        }
        if (!db.objectStoreNames.contains(OUTBOX))
          db.createObjectStore(OUTBOX, { keyPath: 'seq', autoIncrement: true }).createIndex('uid', 'uid');
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error ?? new Error('IndexedDB cannot be opened'));
      request.onblocked = () => reject(new Error('IndexedDB is held by another page'));
    });
  }

  /** One uid's list in order, each record checked; null when that uid has no list here. */
  async read(uid: string): Promise<Project[] | null> {
    const transaction = await this.transaction(STORES, 'readonly');
    const [list, rows, pictures] = await Promise.all([
      requestResult(transaction.objectStore(LISTS).get(uid) as IDBRequest<ListRow | undefined>),
      requestResult(transaction.objectStore(PROJECTS).getAll(prefixRange(uid)) as IDBRequest<ProjectRow[]>),
      requestResult(transaction.objectStore(PICTURES).getAll(prefixRange(uid)) as IDBRequest<PictureRow[]>),
    ]);
    if (list === undefined && rows.length === 0) return null;
    const picturesByProject = new Map<string, PictureRow[]>();
    for (const row of pictures) {
      const rows = picturesByProject.get(row.projectId);
      if (rows) rows.push(row);
      else picturesByProject.set(row.projectId, [row]);
    }
    const byId = new Map<string, Project>();
    const whole: Project[] = [];
    for (const row of rows) {
      const raw = joinPictures(row, picturesByProject.get(row.id) ?? []);
      const project = checkProject(raw, `local copy ${uid || '(device)'}/${row.id}`, row.id, this.corrections);
      if (!project) continue;
      byId.set(project.id, project);
      if (holdsPictures(row)) whole.push(project);
    }
    // Saves keep pictures only in their own records: move any still inline there before a save can drop them.
    if (whole.length > 0) await this.rewrite(uid, whole);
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

  private async rewrite(uid: string, projects: readonly Project[]): Promise<void> {
    const transaction = await this.transaction(STORES, 'readwrite');
    for (const project of projects) putProject(transaction, uid, project, picturesOf(uid, project));
    await committed(transaction);
  }

  /**
   * Writes one change of one uid's list and the cloud writes that carry it in
   * a single transaction: the copy never holds a change the outbox lacks.
   * Resolves with the outbox records it added, in order.
   */
  async save(uid: string, change: CopyChange, writes: readonly CloudWrite[] = []): Promise<OutboxRecord[]> {
    const transaction = await this.transaction([...STORES, OUTBOX], 'readwrite');
    for (const project of change.put) putProject(transaction, uid, project, []);
    const pictures = transaction.objectStore(PICTURES);
    for (const { projectId, category, ideaId, images } of change.pictures) {
      if (images.length > 0)
        pictures.put({ uid, projectId, category, ideaId, images: [...images] } satisfies PictureRow);
      else pictures.delete([uid, projectId, category, ideaId]);
    }
    for (const id of change.remove) {
      transaction.objectStore(PROJECTS).delete([uid, id]);
      pictures.delete(prefixRange(uid, id));
    }
    if (change.order) transaction.objectStore(LISTS).put({ uid, order: [...change.order] } satisfies ListRow);
    const added = addOutboxRecords(transaction, uid, writes);
    await committed(transaction);
    return added;
  }

  /** Replaces one uid's whole list. */
  async replace(uid: string, projects: readonly Project[]): Promise<void> {
    const transaction = await this.transaction(STORES, 'readwrite');
    transaction.objectStore(PROJECTS).delete(prefixRange(uid));
    transaction.objectStore(PICTURES).delete(prefixRange(uid));
    for (const project of projects) putProject(transaction, uid, project, picturesOf(uid, project));
    transaction.objectStore(LISTS).put({ uid, order: projects.map((project) => project.id) } satisfies ListRow);
    await committed(transaction);
  }

  /** Removes one uid's list; the cloud writes it has not yet sent stay, theirs until sent. */
  async remove(uid: string): Promise<void> {
    const transaction = await this.transaction(STORES, 'readwrite');
    transaction.objectStore(PROJECTS).delete(prefixRange(uid));
    transaction.objectStore(PICTURES).delete(prefixRange(uid));
    transaction.objectStore(LISTS).delete(uid);
    await committed(transaction);
  }

  /** Whether `uid` has cloud writes stored here that the cloud has not acknowledged. */
  async hasUnsent(uid: string): Promise<boolean> {
    const transaction = await this.transaction([OUTBOX], 'readonly');
    return (await requestResult(transaction.objectStore(OUTBOX).index('uid').count(uid))) > 0;
  }

  /** The uids that have a list here, the device's own included. */
  async owners(): Promise<string[]> {
    const transaction = await this.transaction([LISTS], 'readonly');
    const keys = await requestResult(transaction.objectStore(LISTS).getAllKeys());
    return keys.filter((key): key is string => typeof key === 'string');
  }
}
