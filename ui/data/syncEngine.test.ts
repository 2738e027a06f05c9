import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudQueue } from './cloudQueue';
import { CloudStore } from './cloudStore';
import { LocalCopy } from './localCopy';
import { mergeCloudIntoStored, type CloudView } from './merge';
import { OutboxRecords } from './outbox';
import { ProjectStore } from './projectStore';
import { emptyIdeas, type Idea, type Project } from './records';
import { MIGRATED_KEY } from './storage';
import {
  ideasFromDocuments,
  STALL_MS,
  SyncEngine,
  type MergeTarget,
  type SyncStatus,
  type UnsentCount,
} from './syncEngine';
import { MemoryDocumentStore } from './testing/memoryDocuments';
import { MemoryStorage } from './testing/memoryStorage';

const T0 = Date.UTC(2025, 0, 1);
const U = 'u1';

function project(id: string, updatedAt: number, overrides: Partial<Project> = {}): Project {
  return { id, name: id, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt, ideas: emptyIdeas(), ...overrides };
}

function idea(id: string, overrides: Partial<Idea> = {}): Idea {
  return { id, text: id, description: '', done: false, createdAt: 1, ...overrides };
}

/** A project list that takes merges as the project store does, and remembers them. */
class ListTarget implements MergeTarget {
  list: Project[] | null = null;
  readonly uids: string[] = [];
  readonly views: CloudView[] = [];

  mergeCloud(uid: string, cloud: CloudView): void {
    this.uids.push(uid);
    this.views.push(cloud);
    if (cloud.size > 0) this.list = mergeCloudIntoStored(this.list ?? [], cloud);
  }
}

let documents: MemoryDocumentStore;
let target: ListTarget;
/** Writes made by "another device": the same documents, another writer. */
let otherDevice: CloudStore;

/** The outbox as the engine sees it, set by hand. */
class FakeOutbox implements UnsentCount {
  private snapshot: ReturnType<UnsentCount['getSnapshot']> = { unsent: 0, waitingSince: null };
  private readonly listeners = new Set<() => void>();

  readonly getSnapshot = () => this.snapshot;

  readonly subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(unsent: number, waitingSince: number | null): void {
    this.snapshot = { unsent, waitingSince };
    for (const listener of this.listeners) listener();
  }
}

function engine(unsent: UnsentCount = new FakeOutbox()): SyncEngine {
  const sync = new SyncEngine(documents, target, unsent);
  sync.start();
  return sync;
}

const stored = () => target.list;

/** Every status the engine shows from now on, each change once. */
function statusesOf(sync: SyncEngine): SyncStatus[] {
  const seen: SyncStatus[] = [sync.status];
  sync.subscribe(() => {
    if (seen.at(-1) !== sync.status) seen.push(sync.status);
  });
  return seen;
}

/** Lets listeners deliver, then runs the flush that their burst scheduled. */
async function settle(): Promise<void> {
  await vi.advanceTimersByTimeAsync(0);
  await vi.advanceTimersByTimeAsync(400);
}

beforeEach(() => {
  vi.useFakeTimers({ now: T0, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  documents = new MemoryDocumentStore();
  target = new ListTarget();
  otherDevice = new CloudStore(documents);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('ideas from documents', () => {
  it('sorts documents into categories in delivered order, skipping deleted ones and unknown categories', () => {
    const docs = [
      { id: 'a', data: { ...idea('a'), categoryId: 'bugs', projectId: 'p', updatedAt: 3 } },
      { id: 'b', data: { ...idea('b'), categoryId: 'bugs', projectId: 'p', deletedAt: 4 } },
      { id: 'c', data: { ...idea('c'), categoryId: 'bugs', projectId: 'p', deletedAt: 0 } },
      { id: 'd', data: { ...idea('d'), categoryId: 'wishes', projectId: 'p' } },
      {
        id: 'e',
        data: {
          ...idea('e'),
          categoryId: 'features',
          projectId: 'p',
          images: ['data:image/png;base64,AA', 'http://elsewhere/x.png'],
        },
      },
    ];
    expect(ideasFromDocuments(docs)).toEqual({
      features: [{ ...idea('e'), images: ['data:image/png;base64,AA'] }],
      design: [],
      bugs: [{ ...idea('a'), updatedAt: 3 }, idea('c')],
      notes: [],
    });
  });
});

describe('malformed documents from the cloud', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>, Partial<Project>, Partial<Idea>]>([
    ['a name that is a map', { name: { en: 'x' } }, {}, { name: '' }, {}],
    ['an unknown status and a numeric icon', { status: 'archived', emoji: 7 }, {}, { status: 'idea', emoji: '📁' }, {}],
    ['an idea text that is a map', {}, { text: { a: 1 } }, {}, { text: '' }],
    ['pictures given as one string', {}, { images: 'data:image/png;base64,AA' }, {}, { images: [] }],
    ['a done mark that is text', {}, { done: 'yes' }, {}, { done: false }],
  ])('reach the list corrected: %s', async (_case, projectFields, ideaFields, projectExpected, ideaExpected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { ideas: _ideas, ...projectDocument } = project('p', 1);
    await documents.setMerged(['users', U, 'projects', 'p'], { ...projectDocument, ...projectFields });
    await documents.setMerged(['users', U, 'projects', 'p', 'ideas', 'i'], {
      ...idea('i'),
      categoryId: 'bugs',
      projectId: 'p',
      ...ideaFields,
    });
    const sync = engine();
    sync.setUid(U);
    await settle();
    await settle();
    expect(stored()?.[0]).toMatchObject(projectExpected);
    expect(stored()?.[0]?.ideas.bugs[0]).toMatchObject(ideaExpected);
  });
});

describe('change of uid', () => {
  it('is idle without a user and listens to the user\u2019s projects once signed in', () => {
    const sync = engine();
    expect(sync.getSnapshot()).toEqual({ status: 'idle', reachable: true, reloadKey: 0 });
    sync.setUid(U);
    expect(sync.status).toBe('syncing');
    expect(documents.listening(['users', U, 'projects'])).toBe(1);
  });

  it('stops every listener at sign-out, goes idle, and merges nothing of that user afterwards', async () => {
    await otherDevice.writeProject(U, project('p', 1));
    const sync = engine();
    sync.setUid(U);
    await vi.advanceTimersByTimeAsync(0);
    sync.setUid(null);
    await vi.advanceTimersByTimeAsync(1000);
    expect(documents.listening(['users', U, 'projects'])).toBe(0);
    expect(documents.listening(['users', U, 'projects', 'p', 'ideas'])).toBe(0);
    expect(sync.status).toBe('idle');
    expect(target.uids).toEqual([]);
  });

  it('hands each merge to the list with the uid it belongs to', async () => {
    await otherDevice.writeProject('u2', project('theirs', 1));
    const sync = engine();
    sync.setUid(U);
    await settle();
    sync.setUid('u2');
    await settle();
    expect(target.uids).toEqual([U, 'u2']);
  });
});

describe('listeners and flush', () => {
  it('merges 400 ms after the last report and raises reloadKey', async () => {
    await otherDevice.writeProject(U, project('p', 1));
    await otherDevice.writeIdea(U, 'p', 'design', idea('d1'));
    const sync = engine();
    sync.setUid(U);
    await vi.advanceTimersByTimeAsync(399);
    expect(stored()).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(sync.getSnapshot()).toEqual({ status: 'synced', reachable: true, reloadKey: 1 });
    expect(stored()).toEqual([
      {
        id: 'p',
        name: 'p',
        emoji: '🚀',
        status: 'idea',
        createdAt: 1,
        updatedAt: T0,
        ideas: { ...emptyIdeas(), design: [{ ...idea('d1'), updatedAt: T0 }] },
      },
    ]);
  });

  it('drops a project soft-deleted elsewhere and stops its idea listener', async () => {
    await otherDevice.writeProject(U, project('a', 1));
    await otherDevice.writeProject(U, project('b', 1));
    const sync = engine();
    sync.setUid(U);
    await settle();
    expect(stored()?.map((p) => p.id)).toEqual(['a', 'b']);

    await otherDevice.softDeleteProject(U, 'a');
    await settle();
    expect(stored()?.map((p) => p.id)).toEqual(['b']);
    expect(documents.listening(['users', U, 'projects', 'a', 'ideas'])).toBe(0);
    expect(sync.reloadKey).toBe(2);
  });

  it('keeps a purged project\u2019s last entry, stopping its idea listener at the following snapshot', async () => {
    await otherDevice.writeProject(U, project('a', 1));
    await otherDevice.writeProject(U, project('b', 1));
    const sync = engine();
    sync.setUid(U);
    await settle();
    await documents.deleteDocument(['users', U, 'projects', 'a']);
    await settle();
    expect(stored()?.map((p) => p.id)).toEqual(['a', 'b']);
    expect(documents.listening(['users', U, 'projects', 'a', 'ideas'])).toBe(1);
    await otherDevice.writeProject(U, project('b', 2));
    await settle();
    expect(documents.listening(['users', U, 'projects', 'a', 'ideas'])).toBe(0);
    expect(stored()?.map((p) => p.id)).toEqual(['a', 'b']);
    expect(sync.status).toBe('synced');
  });

  it('gives a project new to the map empty ideas until its idea listener delivers', async () => {
    await otherDevice.writeProject(U, project('a', 1));
    await otherDevice.writeIdea(U, 'a', 'bugs', idea('bug'));
    // The project listener reports, and its burst flushes, before the idea listener's first answer.
    const onSnapshot = documents.onSnapshot.bind(documents);
    let heldIdeas: (() => void) | undefined;
    vi.spyOn(documents, 'onSnapshot').mockImplementation((path, onNext, onError) => {
      if (path.length === 3) return onSnapshot(path, onNext, onError);
      let stop: () => void = () => undefined;
      heldIdeas = () => {
        stop = onSnapshot(path, onNext, onError);
      };
      return () => stop();
    });
    const sync = engine();
    sync.setUid(U);
    await settle();
    expect(stored()?.[0]?.ideas).toEqual(emptyIdeas());
    heldIdeas?.();
    await settle();
    expect(stored()?.[0]?.ideas.bugs.map((i) => i.id)).toEqual(['bug']);
    expect(sync.reloadKey).toBe(2);
  });
});

const PROJECTS = ['users', U, 'projects'];
const IDEAS_OF_P = ['users', U, 'projects', 'p', 'ideas'];

describe('a failed listener', () => {
  it.each<[string, string[], number, SyncStatus[]]>([
    ['the project listener', PROJECTS, 0, ['synced', 'offline', 'synced']],
    ['the project listener, with writes waiting', PROJECTS, 2, ['syncing', 'offline', 'syncing']],
    ['an idea listener', IDEAS_OF_P, 0, ['synced']],
  ])(
    '%s: logged, listening again a second later, and what changed meanwhile reaches the list',
    async (_case, path, unsent, statuses) => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      await otherDevice.writeProject(U, project('p', 1));
      const outbox = new FakeOutbox();
      outbox.set(unsent, null);
      const sync = engine(outbox);
      sync.setUid(U);
      await settle();
      const seen = statusesOf(sync);
      const failure = new Error('unavailable');
      documents.failListeners(path, failure);
      expect(error).toHaveBeenCalledWith(expect.stringContaining('[Firestore] onSnapshot error'), failure);
      await otherDevice.writeIdea(U, 'p', 'notes', idea('n'));
      await vi.advanceTimersByTimeAsync(999);
      expect(documents.listening(path)).toBe(0);
      await vi.advanceTimersByTimeAsync(1);
      expect(documents.listening(path)).toBe(1);
      await settle();
      expect(seen).toEqual(statuses);
      expect(stored()?.[0]?.ideas.notes.map((i) => i.id)).toEqual(['n']);
    },
  );

  it.each([
    ['the project listener', PROJECTS],
    ['an idea listener', IDEAS_OF_P],
  ])(
    '%s tries again after 1, 2, 4 … 30 s while it keeps failing, and from 1 s after an answer',
    async (_case, path) => {
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      await otherDevice.writeProject(U, project('p', 1));
      const sync = engine();
      sync.setUid(U);
      await settle();
      const attempts = vi.spyOn(documents, 'onSnapshot');
      const tries = () => attempts.mock.calls.filter(([collection]) => collection.join('/') === path.join('/')).length;
      const refusal = new Error('unavailable');
      documents.refuseListen = (collection) => (collection === path.join('/') ? refusal : undefined);
      documents.failListeners(path, refusal);
      const delays = [1_000, 2_000, 4_000, 8_000, 16_000, 30_000, 30_000];
      for (const [index, delay] of delays.entries()) {
        await vi.advanceTimersByTimeAsync(delay - 1);
        expect(tries(), `before attempt ${index + 1}`).toBe(index);
        await vi.advanceTimersByTimeAsync(1);
        expect(tries(), `attempt ${index + 1}`).toBe(index + 1);
      }
      expect(documents.listening(path)).toBe(0);
      documents.refuseListen = () => undefined;
      await vi.advanceTimersByTimeAsync(30_000);
      expect(documents.listening(path)).toBe(1);
      expect(sync.status).toBe('synced');

      documents.failListeners(path, refusal);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(documents.listening(path)).toBe(1);
    },
  );

  it('stops trying at sign-out', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const sync = engine();
    sync.setUid(U);
    await settle();
    documents.failListeners(PROJECTS, new Error('unavailable'));
    sync.setUid(null);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(documents.listening(PROJECTS)).toBe(0);
    expect(sync.status).toBe('idle');
  });

  // The list already holds what this device did; the write that carried it is acknowledged,
  // so only the cloud's ideas can say whether it stays. They are unknown while their listener is down.
  it.each<[string, (list: Project[]) => Promise<void>, string[]]>([
    [
      'an idea added here',
      async (list) => {
        await otherDevice.writeIdea(U, 'p', 'bugs', idea('mine', { updatedAt: T0 + 1 }));
        list[0]!.ideas.bugs.push(idea('mine', { updatedAt: T0 + 1 }));
      },
      ['gone', 'kept', 'mine'],
    ],
    [
      'an idea deleted here',
      async (list) => {
        await otherDevice.softDeleteIdea(U, 'p', 'gone');
        list[0]!.ideas.bugs = list[0]!.ideas.bugs.filter((i) => i.id !== 'gone');
      },
      ['kept'],
    ],
  ])(
    'keeps %s through merges while the idea listener is down, and after it is back',
    async (_case, change, expected) => {
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      await otherDevice.writeProject(U, project('p', 1));
      await otherDevice.writeIdea(U, 'p', 'bugs', idea('kept'));
      await otherDevice.writeIdea(U, 'p', 'bugs', idea('gone'));
      const sync = engine();
      sync.setUid(U);
      await settle();
      expect(stored()?.[0]?.ideas.bugs.map((i) => i.id)).toEqual(['gone', 'kept']);

      const refusal = new Error('unavailable');
      documents.refuseListen = (collection) => (collection === IDEAS_OF_P.join('/') ? refusal : undefined);
      documents.failListeners(IDEAS_OF_P, refusal);
      await change(target.list!);
      // Another device renames the project: its listener answers, and the view is merged.
      await otherDevice.writeProject(U, project('p', 2, { name: 'renamed' }));
      await settle();
      expect(target.views.at(-1)?.get('p')?.ideas).toBeNull();
      expect(stored()?.[0]?.name).toBe('renamed');
      expect(stored()?.[0]?.ideas.bugs.map((i) => i.id)).toEqual(expected);

      documents.refuseListen = () => undefined;
      await vi.advanceTimersByTimeAsync(2_000);
      await settle();
      const cloudIdeas = [...(target.views.at(-1)?.get('p')?.ideas ?? [])];
      expect(cloudIdeas.filter(([, theirs]) => theirs.idea !== null).map(([id]) => id)).toEqual(expected);
      expect(stored()?.[0]?.ideas.bugs.map((i) => i.id)).toEqual(expected);
      expect(sync.status).toBe('synced');
    },
  );
});

describe('a write the cloud does not answer', () => {
  /** Signed in and synced, with one write handed to the cloud `ago` ms before now. */
  async function waiting(ago = 0): Promise<{ sync: SyncEngine; outbox: FakeOutbox; since: number }> {
    await otherDevice.writeProject(U, project('p', 1));
    const outbox = new FakeOutbox();
    const sync = engine(outbox);
    sync.setUid(U);
    await settle();
    expect(sync.status).toBe('synced');
    // Long after the cloud last answered.
    await vi.advanceTimersByTimeAsync(10_000);
    const since = Date.now() - ago;
    outbox.set(1, since);
    return { sync, outbox, since };
  }

  it.each([0, 1_500])(
    'means offline, the cloud out of reach, once it has waited 3 s (handed over %i ms before)',
    async (ago) => {
      const { sync } = await waiting(ago);
      expect(sync.getSnapshot()).toMatchObject({ status: 'syncing', reachable: true });
      await vi.advanceTimersByTimeAsync(STALL_MS - ago - 1);
      expect(sync.status).toBe('syncing');
      await vi.advanceTimersByTimeAsync(1);
      expect(sync.getSnapshot()).toMatchObject({ status: 'offline', reachable: false });
    },
  );

  it.each<[string, SyncStatus, SyncStatus, (outbox: FakeOutbox, since: number) => Promise<void> | void]>([
    ['it is acknowledged', 'synced', 'synced', (outbox) => outbox.set(0, null)],
    [
      'it is acknowledged, a later write still waiting',
      'syncing',
      'offline',
      (outbox, since) => outbox.set(1, since + 3_000),
    ],
    [
      'the listeners answer from the cloud after the cache',
      'syncing',
      'offline',
      async () => {
        documents.setOffline(true);
        await vi.advanceTimersByTimeAsync(0);
        documents.setOffline(false);
      },
    ],
    ['another write is handed over', 'offline', 'offline', (outbox, since) => outbox.set(2, since)],
  ])('after that, when %s: %s, and 3 s later without an answer: %s', async (_case, now, later, answer) => {
    const { sync, outbox, since } = await waiting();
    await vi.advanceTimersByTimeAsync(STALL_MS + 1_000);
    expect(sync.status).toBe('offline');
    await answer(outbox, since);
    await vi.advanceTimersByTimeAsync(0);
    expect(sync.status).toBe(now);
    await vi.advanceTimersByTimeAsync(STALL_MS);
    expect(sync.status).toBe(later);
  });
});

describe('with the project store on the same device', () => {
  let storage: MemoryStorage;

  /** One run of the program on a device whose database is `device`. */
  async function signedIn(
    migrated = true,
    device = new IDBFactory(),
  ): Promise<{ projects: ProjectStore; sync: SyncEngine }> {
    storage = new MemoryStorage();
    if (migrated) storage.setItem(MIGRATED_KEY, '1');
    const copy = new LocalCopy(device);
    const outbox = new CloudQueue(documents, new OutboxRecords(copy));
    const projects = new ProjectStore({ copy, storage, outbox });
    const sync = new SyncEngine(documents, projects, outbox);
    sync.subscribe(() => outbox.setReachable(sync.getSnapshot().reachable));
    await projects.load();
    sync.start();
    outbox.setUid(U);
    const reading = projects.setUid(U);
    sync.setUid(U);
    await vi.waitFor(() => reading);
    await settle();
    return { projects, sync };
  }

  it('shows a local change at once and keeps it through the merge its own cloud write causes', async () => {
    const { projects, sync } = await signedIn();
    const id = projects.addProject('Mine', '🚀', 'idea', '');
    projects.addIdea(id, 'bugs', 'b1');
    expect(projects.projects[0]?.ideas.bugs.map((i) => i.text)).toEqual(['b1']);
    await settle();
    expect(projects.projects.map((p) => p.id)).toEqual([id]);
    expect(projects.projects[0]?.ideas.bugs.map((i) => i.text)).toEqual(['b1']);
    await vi.waitFor(() => expect(sync.status).toBe('synced'));
  });

  it('keeps the ideas in the order shown when the cloud\u2019s project fields win after updateProject', async () => {
    const { projects, sync } = await signedIn();
    const id = projects.addProject('Mine', '🚀', 'idea', '');
    vi.setSystemTime(T0 + 10);
    projects.addIdea(id, 'features', 'older');
    vi.setSystemTime(T0 + 20);
    projects.addIdea(id, 'features', 'newer');
    expect(projects.projects[0]?.ideas.features.map((i) => i.text)).toEqual(['newer', 'older']);
    vi.setSystemTime(T0 + 30);
    projects.updateProject(id, { status: 'dev' });
    await settle();
    await vi.waitFor(() => expect(sync.status).toBe('synced'));
    await settle();
    expect(projects.projects[0]?.status).toBe('dev');
    expect(projects.projects[0]?.ideas.features.map((i) => i.text)).toEqual(['newer', 'older']);
  });

  it('keeps every idea of the sample after a first sign-up, through an edit and the merges that follow', async () => {
    const { projects } = await signedIn(false);
    const sample = projects.projects[0]!;
    vi.setSystemTime(T0 + 50);
    projects.updateProject(sample.id, { name: 'My Corvane' });
    projects.addIdea(sample.id, 'bugs', 'first bug');
    await settle();
    expect(projects.projects).toHaveLength(1);
    expect(projects.projects[0]?.name).toBe('My Corvane');
    const texts = Object.values(projects.projects[0]!.ideas)
      .flat()
      .map((i) => i.text)
      .sort();
    expect(texts).toEqual(['Cloud sync', 'Dark theme', 'Desktop app', 'MVP ready', 'Smooth transitions', 'first bug']);
  });

  it('keeps offline work through a restart while offline, hides nothing, and sends it all when the cloud is back', async () => {
    await otherDevice.writeProject(U, project('a', 1));
    await otherDevice.writeProject(U, project('b', 1));
    await otherDevice.writeIdea(U, 'a', 'bugs', idea('x', { text: 'deleted offline', updatedAt: 1 }));
    const device = new IDBFactory();
    const first = await signedIn(true, device);
    await vi.waitFor(() => expect(first.projects.projects.map((p) => p.id)).toEqual(['a', 'b']));

    documents.setOffline(true);
    await settle();
    expect(first.sync.status).toBe('offline');
    const made = first.projects.addProject('Made offline', '🚀', 'idea', '');
    first.projects.addIdea('a', 'notes', 'idea made offline');
    first.projects.deleteIdea('a', 'bugs', 'x');
    await settle();
    const shown = (list: readonly Project[]) =>
      list.map((p) => [
        p.name,
        ...Object.values(p.ideas)
          .flat()
          .map((i) => i.text),
      ]);
    const expected = [['Made offline'], ['a', 'idea made offline'], ['b']];
    expect(shown(first.projects.projects)).toEqual(expected);
    expect(await first.projects.settle(5_000)).toBe('saved');

    // The program ends while offline, and starts again still offline.
    documents.dropWaiting();
    const second = await signedIn(true, device);
    await settle();
    expect(shown(second.projects.projects)).toEqual(expected);
    expect(second.sync.status).toBe('offline');

    documents.setOffline(false);
    await vi.waitFor(() => expect(second.sync.status).toBe('synced'));
    await settle();
    expect(shown(second.projects.projects)).toEqual(expected);
    expect(documents.get(['users', U, 'projects', made])?.name).toBe('Made offline');
    expect(documents.get(['users', U, 'projects', 'a', 'ideas', 'x'])?.deletedAt).toBeGreaterThan(0);
  });
});
