// What the stores rely on from a DocumentStore, as one table of cases run both
// against the in-memory double (a unit test) and against the Firestore
// emulator through the real SDK (an integration test), so that the double
// cannot drift from the store it stands in for. The documents written have the
// shapes the security rules accept, since the emulator judges them.
import { expect, vi } from 'vitest';
import type { CollectionSnapshot, DocumentChange, DocumentData, DocumentStore, Path } from '../services';

/** One store to run a case on, with collections of its own that no other case touches. */
export interface ContractTarget {
  store: DocumentStore;
  /** An empty collection of project documents this client may write. */
  projects: Path;
  /** A collection of project documents this client may not write. */
  refused: Path;
  /** How long a listener may take to report; the emulator's gRPC stream is slower than a microtask. */
  patienceMs: number;
}

export interface ContractCase {
  name: string;
  run(target: ContractTarget): Promise<void>;
}

function project(id: string, fields: DocumentData = {}): DocumentData {
  return { id, name: `Project ${id}`, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt: 1, ...fields };
}

function idea(id: string, projectId: string, fields: DocumentData = {}): DocumentData {
  return {
    id,
    projectId,
    text: `Idea ${id}`,
    description: '',
    done: false,
    categoryId: 'features',
    createdAt: 1,
    updatedAt: 1,
    ...fields,
  };
}

/** The code a caller reads off a refusal (the SDK may prefix it with its service name). */
function codeOf(error: unknown): string {
  const code = typeof error === 'object' && error !== null ? (error as { code?: unknown }).code : undefined;
  return typeof code === 'string' ? code.replace(/^firestore\//, '') : `no code on ${String(error)}`;
}

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => {
      throw new Error('expected a rejection, but the promise resolved');
    },
    (error: unknown) => error,
  );
}

/** Every snapshot a listener delivers, and its error, if any. */
interface Recording {
  snapshots: CollectionSnapshot[];
  errors: unknown[];
  stop(): void;
  /** Waits for a snapshot from the cloud (not the cache) satisfying `test`; returns its index. */
  untilConfirmed(test: (snapshot: CollectionSnapshot) => boolean): Promise<number>;
  /** Every change delivered from snapshot `from` on, as `type id`. */
  changesFrom(from: number): string[];
}

function record(target: ContractTarget, collection: Path): Recording {
  const snapshots: CollectionSnapshot[] = [];
  const errors: unknown[] = [];
  const stop = target.store.onSnapshot(
    collection,
    (snapshot) => snapshots.push(structuredClone(snapshot)),
    (error) => errors.push(error),
  );
  return {
    snapshots,
    errors,
    stop,
    untilConfirmed: (test) =>
      vi.waitFor(
        () => {
          let index = snapshots.length - 1;
          while (index >= 0 && (snapshots[index]!.fromCache || !test(snapshots[index]!))) index -= 1;
          if (index < 0) throw new Error(`no confirmed snapshot yet; errors: ${errors.map(String).join(', ')}`);
          return index;
        },
        { timeout: target.patienceMs, interval: 20 },
      ),
    changesFrom: (from) =>
      snapshots.slice(from).flatMap((snapshot) => snapshot.changes.map((change) => `${change.type} ${change.id}`)),
  };
}

const ids = (snapshot: CollectionSnapshot | undefined) => snapshot?.docs.map((doc) => doc.id);
const holds = (snapshot: CollectionSnapshot, id: string, test: (data: DocumentData) => boolean) =>
  snapshot.docs.some((doc) => doc.id === id && test(doc.data));
const lastChange = (recording: Recording, id: string): DocumentChange | undefined =>
  recording.snapshots
    .flatMap((snapshot) => snapshot.changes)
    .filter((change) => change.id === id)
    .at(-1);

export const DOCUMENT_STORE_CONTRACT: ContractCase[] = [
  {
    name: 'a merged write creates the document, and a later one keeps the fields it leaves out',
    async run({ store, projects }) {
      await store.setMerged([...projects, 'p1'], project('p1', { description: 'first' }));
      await store.setMerged([...projects, 'p1'], { name: 'Renamed', updatedAt: 2 });
      expect(await store.getDocuments(projects)).toEqual([
        { id: 'p1', data: project('p1', { description: 'first', name: 'Renamed', updatedAt: 2 }) },
      ]);
    },
  },
  {
    name: 'a soft delete adds its marks and keeps the document and its fields; a mark alone makes a document of marks',
    async run({ store, projects }) {
      await store.setMerged([...projects, 'kept'], project('kept'));
      await store.setMerged([...projects, 'kept'], { deletedAt: 5, updatedAt: 5 });
      await store.setMerged([...projects, 'never'], { deletedAt: 6, updatedAt: 6 });
      expect(await store.getDocuments(projects)).toEqual([
        { id: 'kept', data: project('kept', { deletedAt: 5, updatedAt: 5 }) },
        { id: 'never', data: { deletedAt: 6, updatedAt: 6 } },
      ]);
    },
  },
  {
    name: 'a merged list replaces the stored list instead of joining it',
    async run({ store, projects }) {
      const ideas = [...projects, 'p1', 'ideas'];
      await store.setMerged(
        [...ideas, 'i1'],
        idea('i1', 'p1', { images: ['data:image/png;base64,AA', 'data:image/png;base64,BB'] }),
      );
      await store.setMerged([...ideas, 'i1'], { images: ['data:image/png;base64,CC'], updatedAt: 2 });
      expect(await store.getDocuments(ideas)).toEqual([
        { id: 'i1', data: idea('i1', 'p1', { images: ['data:image/png;base64,CC'], updatedAt: 2 }) },
      ]);
    },
  },
  {
    name: 'documents come in ascending id order, compared as text',
    async run({ store, projects }) {
      for (const id of ['b', 'C', 'a', '10', '9']) await store.setMerged([...projects, id], project(id));
      expect((await store.getDocuments(projects)).map((doc) => doc.id)).toEqual(['10', '9', 'C', 'a', 'b']);
    },
  },
  {
    name: 'a deleted document is gone, and deleting a missing one succeeds',
    async run({ store, projects }) {
      await store.setMerged([...projects, 'p1'], project('p1'));
      await store.setMerged([...projects, 'p2'], project('p2'));
      await store.deleteDocument([...projects, 'p1']);
      await store.deleteDocument([...projects, 'missing']);
      expect((await store.getDocuments(projects)).map((doc) => doc.id)).toEqual(['p2']);
    },
  },
  {
    name: 'a field set to undefined is refused as an invalid argument, and nothing is written',
    async run({ store, projects }) {
      const error = await rejection(store.setMerged([...projects, 'p1'], project('p1', { description: undefined })));
      expect(codeOf(error)).toBe('invalid-argument');
      expect(await store.getDocuments(projects)).toEqual([]);
    },
  },
  {
    name: 'a write the store refuses rejects with permission-denied and leaves nothing behind',
    async run({ store, refused }) {
      const error = await rejection(store.setMerged([...refused, 'p1'], project('p1')));
      expect(codeOf(error)).toBe('permission-denied');
      const deletion = await rejection(store.deleteDocument([...refused, 'p1']));
      expect(codeOf(deletion)).toBe('permission-denied');
    },
  },
  {
    name: "a listener's first confirmed snapshot lists every document in id order, each reported as added",
    async run(target) {
      const { store, projects } = target;
      await store.setMerged([...projects, 'b'], project('b'));
      await store.setMerged([...projects, 'a'], project('a', { deletedAt: 3 }));
      const listener = record(target, projects);
      try {
        const confirmed = await listener.untilConfirmed(() => true);
        expect(ids(listener.snapshots[confirmed])).toEqual(['a', 'b']);
        expect(listener.snapshots[confirmed]?.docs[0]?.data).toEqual(project('a', { deletedAt: 3 }));
        expect(listener.changesFrom(0)).toEqual(['added a', 'added b']);
        expect(listener.errors).toEqual([]);
      } finally {
        listener.stop();
      }
    },
  },
  {
    name: 'a listener reports later writes: added, modified with the new data (a soft delete too), removed with the last data',
    async run(target) {
      const { store, projects } = target;
      const listener = record(target, projects);
      try {
        const start = await listener.untilConfirmed(() => true);
        expect(ids(listener.snapshots[start])).toEqual([]);

        await store.setMerged([...projects, 'p1'], project('p1'));
        await listener.untilConfirmed((s) => holds(s, 'p1', () => true));
        await store.setMerged([...projects, 'p1'], { name: 'Renamed', updatedAt: 2 });
        await listener.untilConfirmed((s) => holds(s, 'p1', (data) => data.name === 'Renamed'));
        expect(lastChange(listener, 'p1')).toEqual({
          type: 'modified',
          id: 'p1',
          data: project('p1', { name: 'Renamed', updatedAt: 2 }),
        });
        await store.setMerged([...projects, 'p1'], { deletedAt: 3, updatedAt: 3 });
        await listener.untilConfirmed((s) => holds(s, 'p1', (data) => data.deletedAt === 3));
        await store.deleteDocument([...projects, 'p1']);
        const end = await listener.untilConfirmed((s) => s.docs.length === 0);

        expect(lastChange(listener, 'p1')).toEqual({
          type: 'removed',
          id: 'p1',
          data: project('p1', { name: 'Renamed', deletedAt: 3, updatedAt: 3 }),
        });
        expect(listener.changesFrom(start + 1)).toEqual(['added p1', 'modified p1', 'modified p1', 'removed p1']);
        expect(ids(listener.snapshots[end])).toEqual([]);
        expect(listener.errors).toEqual([]);
      } finally {
        listener.stop();
      }
    },
  },
  {
    name: 'a stopped listener hears nothing more while another one on the same collection does',
    async run(target) {
      const { store, projects } = target;
      const stopped = record(target, projects);
      const going = record(target, projects);
      try {
        await stopped.untilConfirmed(() => true);
        await going.untilConfirmed(() => true);
        stopped.stop();
        const heard = stopped.snapshots.length;
        await store.setMerged([...projects, 'p1'], project('p1'));
        await going.untilConfirmed((s) => holds(s, 'p1', () => true));
        expect(stopped.snapshots.length).toBe(heard);
      } finally {
        going.stop();
      }
    },
  },
];
