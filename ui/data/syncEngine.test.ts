import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudStore } from './cloudStore';
import { ProjectStore } from './projectStore';
import { emptyIdeas, type Idea, type Project } from './records';
import { CURRENT_UID_KEY, DATA_KEY, MIGRATED_KEY } from './storage';
import { ideasFromDocuments, mergeCloudIntoStored, SyncEngine } from './syncEngine';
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

let storage: MemoryStorage;
let documents: MemoryDocumentStore;
let cloud: CloudStore;
/** Writes made by "another device": the same documents, another writer. */
let otherDevice: CloudStore;

function stored(): Project[] | null {
  const text = storage.getItem(DATA_KEY);
  return text === null ? null : (JSON.parse(text) as Project[]);
}

function engine(): SyncEngine {
  const sync = new SyncEngine(storage, documents, cloud);
  sync.start();
  return sync;
}

/** Lets listeners deliver, then runs the flush that their burst scheduled. */
async function settle(): Promise<void> {
  await vi.advanceTimersByTimeAsync(0);
  await vi.advanceTimersByTimeAsync(400);
}

beforeEach(() => {
  vi.useFakeTimers({ now: T0, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  storage = new MemoryStorage();
  documents = new MemoryDocumentStore();
  cloud = new CloudStore(documents);
  otherDevice = new CloudStore(documents);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('merge', () => {
  const cloudMap = (...projects: Project[]) => new Map(projects.map((p) => [p.id, p]));

  it.each([
    ['an equal updatedAt lets the cloud win', [project('a', 5, { name: 'local' })], [project('a', 5, { name: 'cloud' })], ['cloud']],
    ['a stored project newer by 1 ms keeps its record', [project('a', 6, { name: 'local' })], [project('a', 5, { name: 'cloud' })], ['local']],
    ['a missing updatedAt counts as 0', [project('a', 0, { name: 'local' })], [{ ...project('a', 0, { name: 'cloud' }), updatedAt: undefined } as unknown as Project], ['cloud']],
    ['stored projects absent from the cloud are dropped', [project('a', 1), project('gone', 9)], [project('a', 1)], ['a']],
    ['new cloud projects go last, stored order stays', [project('b', 1), project('a', 1)], [project('new', 1), project('a', 1), project('b', 1)], ['b', 'a', 'new']],
  ])('%s', (_case, storedList, cloudProjects, names) => {
    expect(mergeCloudIntoStored(storedList, cloudMap(...cloudProjects)).map((p) => p.name)).toEqual(names);
  });

  it('takes whole records: a winning entry brings its ideas, a losing stored project keeps its own', () => {
    const local = project('a', 10, { ideas: { ...emptyIdeas(), bugs: [idea('mine')] } });
    const cloudEntry = project('a', 9, { ideas: { ...emptyIdeas(), bugs: [idea('theirs')] } });
    expect(mergeCloudIntoStored([local], cloudMap(cloudEntry))).toEqual([local]);
    expect(mergeCloudIntoStored([local], cloudMap({ ...cloudEntry, updatedAt: 10 }))[0]?.ideas.bugs).toEqual([idea('theirs')]);
  });
});

describe('ideas from documents', () => {
  it('sorts documents into categories in delivered order, skipping deleted ones and unknown categories', () => {
    const docs = [
      { id: 'a', data: { ...idea('a'), categoryId: 'bugs', projectId: 'p', updatedAt: 3 } },
      { id: 'b', data: { ...idea('b'), categoryId: 'bugs', projectId: 'p', deletedAt: 4 } },
      { id: 'c', data: { ...idea('c'), categoryId: 'bugs', projectId: 'p', deletedAt: 0 } },
      { id: 'd', data: { ...idea('d'), categoryId: 'wishes', projectId: 'p' } },
      { id: 'e', data: { ...idea('e'), categoryId: 'features', projectId: 'p', images: ['data:x'] } },
    ];
    expect(ideasFromDocuments(docs)).toEqual({
      features: [{ ...idea('e'), images: ['data:x'] }],
      design: [],
      bugs: [{ ...idea('a'), updatedAt: 3 }, { ...idea('c'), deletedAt: 0 }],
      notes: [],
    });
  });
});

describe('change of uid', () => {
  it('removes the stored list and uid at start, without a user', () => {
    storage.setItem(DATA_KEY, '[]');
    storage.setItem(CURRENT_UID_KEY, 'someone');
    const sync = engine();
    expect(storage.getItem(DATA_KEY)).toBeNull();
    expect(storage.getItem(CURRENT_UID_KEY)).toBeNull();
    expect(sync.getSnapshot()).toEqual({ status: 'idle', reloadKey: 0 });
  });

  it.each([
    ['another user', 'u2', null],
    ['the same user', U, '[]'],
  ])('on sign-in after %s, records the uid and starts syncing', (_case, previous, expected) => {
    const sync = engine();
    storage.setItem(MIGRATED_KEY, '1');
    storage.setItem(DATA_KEY, '[]');
    storage.setItem(CURRENT_UID_KEY, previous);
    sync.setUid(U);
    expect(storage.getItem(DATA_KEY)).toBe(expected);
    expect(storage.getItem(CURRENT_UID_KEY)).toBe(U);
    expect(sync.status).toBe('syncing');
    expect(documents.listening(['users', U, 'projects'])).toBe(1);
  });

  it('signs in and syncs even when local storage is full', async () => {
    await otherDevice.writeProject(U, project('p', 1));
    const sync = engine();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    storage.quota = 0;
    expect(() => sync.setUid(U)).not.toThrow();
    await expect(sync.migration).resolves.toBeUndefined();
    expect(documents.listening(['users', U, 'projects'])).toBe(1);
    expect(storage.getItem(CURRENT_UID_KEY)).toBeNull();
    expect(storage.getItem(MIGRATED_KEY)).toBeNull();
    expect(errors).toHaveBeenCalledWith('[Storage] corvane_current_uid:', expect.stringContaining('quota'));
    await settle();
    expect(sync.status).toBe('offline');
  });

  it('stops every listener at sign-out, clears the keys and goes idle', async () => {
    await otherDevice.writeProject(U, project('p', 1));
    const sync = engine();
    sync.setUid(U);
    await settle();
    expect(documents.listening(['users', U, 'projects', 'p', 'ideas'])).toBe(1);
    sync.setUid(null);
    expect(documents.listening(['users', U, 'projects'])).toBe(0);
    expect(documents.listening(['users', U, 'projects', 'p', 'ideas'])).toBe(0);
    expect(storage.getItem(DATA_KEY)).toBeNull();
    expect(storage.getItem(CURRENT_UID_KEY)).toBeNull();
    expect(sync.status).toBe('idle');
  });
});

describe('migration', () => {
  it('uploads the stored list once, projects then their ideas in category order, and marks the machine', async () => {
    const list = [
      project('p1', 1, { ideas: { ...emptyIdeas(), notes: [idea('n1')], features: [idea('f1'), idea('f2')] } }),
      project('p2', 1),
    ];
    const sync = new SyncEngine(storage, documents, cloud);
    storage.setItem(DATA_KEY, JSON.stringify(list));
    storage.setItem(CURRENT_UID_KEY, 'previous user');
    sync.setUid(U);
    sync.start();
    // The list was read before this change of uid removed it.
    expect(storage.getItem(DATA_KEY)).toBeNull();
    await sync.migration;
    expect(documents.writes.map((w) => w.path.replace(`users/${U}/projects/`, ''))).toEqual([
      'p1', 'p1/ideas/f1', 'p1/ideas/f2', 'p1/ideas/n1', 'p2',
    ]);
    expect(storage.getItem(MIGRATED_KEY)).toBe('1');
  });

  it('writes nothing at a first sign-in after a start and still marks the machine', async () => {
    storage.setItem(DATA_KEY, JSON.stringify([project('p', 1)]));
    const sync = engine();
    sync.setUid(U);
    await sync.migration;
    expect(documents.writes).toEqual([]);
    expect(storage.getItem(MIGRATED_KEY)).toBe('1');
  });

  it('runs for the first user of a run only, and not at all on a marked machine', async () => {
    storage.setItem(MIGRATED_KEY, 'yes');
    const sync = engine();
    sync.setUid(U);
    await sync.migration;
    storage.removeItem(MIGRATED_KEY);
    const first = sync.migration;
    sync.setUid(null);
    storage.setItem(DATA_KEY, JSON.stringify([project('p', 1)]));
    sync.setUid('u2');
    expect(sync.migration).toBe(first);
    await vi.advanceTimersByTimeAsync(0);
    expect(documents.writes).toEqual([]);
    expect(storage.getItem(MIGRATED_KEY)).toBeNull();
  });

  it.each<[string, () => void]>([
    ['an unreadable stored list', () => storage.setItem(DATA_KEY, 'nope')],
    ['a refused write', () => {
      storage.setItem(DATA_KEY, JSON.stringify([project('p', 1)]));
      documents.refuse = () => new Error('PERMISSION_DENIED');
    }],
  ])('stops on %s without marking the machine', async (_case, arrange) => {
    const sync = new SyncEngine(storage, documents, cloud);
    arrange();
    sync.setUid(U);
    sync.start();
    await expect(sync.migration).rejects.toThrow();
    expect(storage.getItem(MIGRATED_KEY)).toBeNull();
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
    expect(sync.getSnapshot()).toEqual({ status: 'synced', reloadKey: 1 });
    expect(stored()).toEqual([
      {
        id: 'p', name: 'p', emoji: '🚀', status: 'idea', createdAt: 1, updatedAt: T0,
        ideas: { ...emptyIdeas(), design: [{ ...idea('d1'), updatedAt: T0 }] },
      },
    ]);
  });

  it('removes the stored list when the cloud holds no live project, keeping the store\u2019s sample in memory', async () => {
    const projects = new ProjectStore(storage, cloud);
    projects.load();
    const sync = engine();
    await otherDevice.softDeleteProject(U, 'old');
    projects.setUid(U);
    sync.setUid(U);
    await settle();
    expect(sync.getSnapshot()).toEqual({ status: 'synced', reloadKey: 1 });
    expect(stored()).toBeNull();
    projects.reload();
    expect(projects.projects.map((p) => p.name)).toEqual(['Corvane']);
  });

  it('drops a project soft-deleted elsewhere, stops its idea listener and empties storage when nothing is left', async () => {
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

    await otherDevice.softDeleteProject(U, 'b');
    await settle();
    expect(stored()).toBeNull();
    expect(sync.reloadKey).toBe(3);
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
      let stop = () => undefined as void;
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

  it('goes offline and logs when the project listener fails; idea listeners keep flushing', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await otherDevice.writeProject(U, project('a', 1));
    const sync = engine();
    sync.setUid(U);
    await settle();
    const failure = new Error('permission-denied');
    documents.failListeners(['users', U, 'projects'], failure);
    expect(error).toHaveBeenCalledWith('[Firestore] onSnapshot error:', failure);
    expect(sync.status).toBe('offline');
    await otherDevice.writeIdea(U, 'a', 'notes', idea('n'));
    await settle();
    expect(sync.status).toBe('synced');
    expect(stored()?.[0]?.ideas.notes.map((i) => i.id)).toEqual(['n']);
  });

  it.each<[string, () => void]>([
    ['the stored list does not parse', () => storage.setItem(DATA_KEY, '{oops')],
    ['local storage refuses the write', () => {
      storage.quota = 5;
    }],
  ])('goes offline without raising reloadKey when %s', async (_case, arrange) => {
    await otherDevice.writeProject(U, project('a', 1));
    const sync = engine();
    sync.setUid(U);
    await vi.advanceTimersByTimeAsync(0);
    arrange();
    const before = storage.getItem(DATA_KEY);
    await vi.advanceTimersByTimeAsync(400);
    expect(sync.getSnapshot()).toEqual({ status: 'offline', reloadKey: 0 });
    expect(storage.getItem(DATA_KEY)).toBe(before);
  });
});

describe('with the project store on the same device', () => {
  async function signedIn(): Promise<{ projects: ProjectStore; sync: SyncEngine }> {
    const projects = new ProjectStore(storage, cloud);
    projects.load();
    const sync = engine();
    storage.setItem(MIGRATED_KEY, '1');
    projects.setUid(U);
    sync.setUid(U);
    await settle();
    return { projects, sync };
  }

  it('saves first, then merges a local change against the list that already holds it', async () => {
    const { projects, sync } = await signedIn();
    const setItem = vi.spyOn(storage, 'setItem');
    const id = projects.addProject('Mine', '🚀', 'idea', '');
    projects.addIdea(id, 'bugs', 'b1');
    await vi.advanceTimersByTimeAsync(300);
    expect(setItem).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(100);
    expect(setItem).toHaveBeenCalledTimes(3);
    projects.reload();
    expect(projects.projects.map((p) => p.id)).toEqual([id]);
    expect(projects.projects[0]?.ideas.bugs.map((i) => i.text)).toEqual(['b1']);
    expect(sync.status).toBe('synced');
  });

  it('keeps the local record after an idea change, hiding other devices\u2019 idea changes until the project is written again', async () => {
    const { projects } = await signedIn();
    const id = projects.addProject('Mine', '🚀', 'idea', '');
    await settle();
    vi.setSystemTime(T0 + 1000);
    projects.addIdea(id, 'features', 'local idea');
    await settle();
    await otherDevice.writeIdea(U, id, 'notes', idea('remote'));
    await settle();
    projects.reload();
    expect(projects.projects[0]?.ideas.notes).toEqual([]);

    vi.setSystemTime(T0 + 2000);
    projects.updateProject(id, { name: 'Renamed' });
    await settle();
    projects.reload();
    expect(projects.projects[0]?.name).toBe('Renamed');
    expect(projects.projects[0]?.ideas.notes.map((i) => i.id)).toEqual(['remote']);
  });

  it('lists ideas oldest first once the cloud entry wins after updateProject', async () => {
    const { projects } = await signedIn();
    const id = projects.addProject('Mine', '🚀', 'idea', '');
    vi.setSystemTime(T0 + 10);
    projects.addIdea(id, 'features', 'older');
    vi.setSystemTime(T0 + 20);
    projects.addIdea(id, 'features', 'newer');
    expect(projects.projects[0]?.ideas.features.map((i) => i.text)).toEqual(['newer', 'older']);
    vi.setSystemTime(T0 + 30);
    projects.updateProject(id, { status: 'dev' });
    await settle();
    projects.reload();
    expect(projects.projects[0]?.ideas.features.map((i) => i.text)).toEqual(['older', 'newer']);
  });

  it('loses the sample\u2019s unsent ideas once it is edited after a first sign-up', async () => {
    const { projects } = await signedIn();
    const sample = projects.projects[0];
    expect(sample?.name).toBe('Corvane');
    vi.setSystemTime(T0 + 50);
    projects.updateProject(sample?.id ?? '', { name: 'My Corvane' });
    projects.addIdea(sample?.id ?? '', 'bugs', 'first bug');
    await settle();
    projects.reload();
    expect(projects.projects).toHaveLength(1);
    expect(projects.projects[0]?.name).toBe('My Corvane');
    expect(documents.get(['users', U, 'projects', sample?.id ?? ''])).not.toHaveProperty('ideas');
  });
});
