import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudStore } from './cloudStore';
import { ProjectStore } from './projectStore';
import { emptyIdeas, type Project } from './records';
import { DATA_KEY } from './storage';
import { MemoryDocumentStore } from './testing/memoryDocuments';
import { MemoryStorage } from './testing/memoryStorage';

const T0 = Date.UTC(2025, 0, 1);
const UID = 'u1';

function project(id: string, overrides: Partial<Project> = {}): Project {
  return { id, name: id, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt: 1, ideas: emptyIdeas(), ...overrides };
}

function withIdeas(id: string): Project {
  const ideas = emptyIdeas();
  ideas.features = [
    { id: 'i1', text: 'one', description: '', done: false, createdAt: 1 },
    { id: 'i2', text: 'two', description: '', done: true, createdAt: 1, updatedAt: 2 },
  ];
  return project(id, { ideas });
}

let storage: MemoryStorage;
let documents: MemoryDocumentStore;
let setItem: ReturnType<typeof vi.spyOn>;

function storedList(): Project[] | null {
  const text = storage.getItem(DATA_KEY);
  return text === null ? null : (JSON.parse(text) as Project[]);
}

function makeStore(stored?: Project[] | string, uid: string | null = null): ProjectStore {
  if (stored !== undefined) storage.setItem(DATA_KEY, typeof stored === 'string' ? stored : JSON.stringify(stored));
  const store = new ProjectStore(storage, new CloudStore(documents));
  store.setUid(uid);
  store.load();
  setItem.mockClear();
  return store;
}

beforeEach(() => {
  vi.useFakeTimers({ now: T0, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  storage = new MemoryStorage();
  documents = new MemoryDocumentStore();
  setItem = vi.spyOn(storage, 'setItem');
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('initial load', () => {
  it('makes the sample project on a first start and stores it at once', () => {
    const store = new ProjectStore(storage, new CloudStore(documents));
    expect(store.getSnapshot()).toMatchObject({ projects: [], loaded: false });
    store.load();
    expect(store.loaded).toBe(true);
    expect(store.projects).toHaveLength(1);
    expect(store.projects[0]).toMatchObject({ name: 'Corvane', createdAt: T0 });
    expect(storedList()).toEqual(store.projects);
  });

  it('shows the sample for stored text that is not JSON and leaves the text in storage', () => {
    const store = makeStore('{broken');
    expect(store.projects.map((p) => p.name)).toEqual(['Corvane']);
    expect(storage.getItem(DATA_KEY)).toBe('{broken');
    expect(setItem).not.toHaveBeenCalled();
  });

  it('takes a stored list as it is, without writing', () => {
    const list = [project('a'), withIdeas('b')];
    const store = makeStore(list);
    expect(store.projects).toEqual(list);
    expect(setItem).not.toHaveBeenCalled();
  });

  it('runs once', () => {
    const store = makeStore([project('a')]);
    storage.setItem(DATA_KEY, JSON.stringify([project('b')]));
    store.load();
    expect(store.projects.map((p) => p.id)).toEqual(['a']);
  });
});

describe('saving', () => {
  it('puts a later project before an earlier one and stores each at once', () => {
    const store = makeStore([project('old')]);
    const first = store.addProject('First', '🚀', 'idea', '');
    expect(storedList()?.map((p) => p.id)).toEqual([first, 'old']);
    const second = store.addProject('Second', '🎨', 'dev', 'text');
    expect(store.projects.map((p) => p.id)).toEqual([second, first, 'old']);
    expect(storedList()?.map((p) => p.id)).toEqual([second, first, 'old']);
    expect(store.projects[0]).toEqual({
      id: second, name: 'Second', emoji: '🎨', status: 'dev', description: 'text', createdAt: T0, updatedAt: T0, ideas: emptyIdeas(),
    });
  });

  it('writes a project added 100 ms after a toggle at once, with both changes, and drops the pending save', () => {
    const store = makeStore([withIdeas('p')]);
    store.toggleIdea('p', 'features', 'i1');
    vi.advanceTimersByTime(100);
    const id = store.addProject('New', '🚀', 'idea', '');
    expect(setItem).toHaveBeenCalledTimes(1);
    const written = storedList();
    expect(written?.[0]?.id).toBe(id);
    expect(written?.[1]?.ideas.features[0]?.done).toBe(true);
    vi.advanceTimersByTime(1000);
    expect(setItem).toHaveBeenCalledTimes(1);
  });

  it('folds three toggles within 300 ms into one write, 300 ms after the third', () => {
    const store = makeStore([withIdeas('p')]);
    store.toggleIdea('p', 'features', 'i1');
    vi.advanceTimersByTime(100);
    store.toggleIdea('p', 'features', 'i2');
    vi.advanceTimersByTime(100);
    store.toggleIdea('p', 'features', 'i1');
    vi.advanceTimersByTime(299);
    expect(setItem).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(setItem).toHaveBeenCalledTimes(1);
    expect(storedList()?.[0]?.ideas.features.map((i) => i.done)).toEqual([false, false]);
    expect(store.projects).toEqual(storedList());
  });

  it.each<[string, (store: ProjectStore) => void]>([
    ['deleteProject', (s) => s.deleteProject('p')],
    ['updateProject', (s) => s.updateProject('p', { name: 'Renamed' })],
    ['addIdea', (s) => s.addIdea('p', 'bugs', 'crash')],
    ['toggleIdea', (s) => s.toggleIdea('p', 'features', 'i1')],
    ['updateIdea', (s) => s.updateIdea('p', 'features', 'i1', { text: 'changed' })],
    ['deleteIdea', (s) => s.deleteIdea('p', 'features', 'i1')],
  ])('%s changes memory at once and storage 300 ms later', (_name, operation) => {
    const store = makeStore([withIdeas('p'), project('q')]);
    const before = store.projects;
    operation(store);
    expect(store.projects).not.toEqual(before);
    expect(storedList()).toEqual(before);
    vi.advanceTimersByTime(300);
    expect(storedList()).toEqual(store.projects);
  });
});

describe('operations', () => {
  it('puts a new idea first in its category and stamps the project', () => {
    const store = makeStore([withIdeas('p')]);
    vi.setSystemTime(T0 + 5);
    store.addIdea('p', 'features', 'fresh');
    const p = store.projects[0];
    expect(p?.updatedAt).toBe(T0 + 5);
    expect(p?.ideas.features.map((i) => i.text)).toEqual(['fresh', 'one', 'two']);
    expect(p?.ideas.features[0]).toMatchObject({ description: '', done: false, createdAt: T0 + 5, updatedAt: T0 + 5 });
  });

  it('puts the changes over the project and stamps it; other projects keep their identity', () => {
    const store = makeStore([project('p', { description: 'old' }), project('q')]);
    const other = store.projects[1];
    vi.setSystemTime(T0 + 7);
    store.updateProject('p', { name: 'New', status: 'ready' });
    expect(store.projects[0]).toMatchObject({ name: 'New', status: 'ready', description: 'old', updatedAt: T0 + 7 });
    expect(store.projects[1]).toBe(other);
  });

  it('updates an idea with the given fields and stamps both idea and project', () => {
    const store = makeStore([withIdeas('p')]);
    vi.setSystemTime(T0 + 9);
    store.updateIdea('p', 'features', 'i2', { description: 'why', images: [] });
    expect(store.projects[0]?.updatedAt).toBe(T0 + 9);
    expect(store.projects[0]?.ideas.features[1]).toEqual({
      id: 'i2', text: 'two', description: 'why', done: true, createdAt: 1, updatedAt: T0 + 9, images: [],
    });
  });

  it('stamps the project and saves even when the toggled idea does not exist', () => {
    const store = makeStore([withIdeas('p')], UID);
    vi.setSystemTime(T0 + 3);
    store.toggleIdea('p', 'features', 'missing');
    expect(store.projects[0]?.updatedAt).toBe(T0 + 3);
    expect(store.projects[0]?.ideas).toEqual(withIdeas('p').ideas);
    vi.advanceTimersByTime(300);
    expect(storedList()?.[0]?.updatedAt).toBe(T0 + 3);
    expect(documents.writes).toEqual([]);
  });

  it('saves the same list when deleting an id that is not there, and still sends the soft delete', async () => {
    const list = [project('p')];
    const store = makeStore(list, UID);
    store.deleteProject('nope');
    expect(store.projects).toEqual(list);
    vi.advanceTimersByTime(300);
    expect(setItem).toHaveBeenCalledTimes(1);
    expect(storedList()).toEqual(list);
    expect(documents.get(['users', UID, 'projects', 'nope'])).toEqual({ deletedAt: T0, updatedAt: T0 });
  });
});

describe('reload', () => {
  it.each([
    ['absent', undefined],
    ['not JSON', 'garbage'],
  ])('keeps the list in memory when the stored list is %s', (_case, text) => {
    const store = makeStore([project('mine')]);
    storage.removeItem(DATA_KEY);
    if (text !== undefined) storage.setItem(DATA_KEY, text);
    const before = store.getSnapshot();
    store.reload();
    expect(store.getSnapshot()).toBe(before);
  });

  it('takes a stored list written since the last change', () => {
    const store = makeStore([project('a')]);
    storage.setItem(DATA_KEY, JSON.stringify([project('merged')]));
    store.reload();
    expect(store.projects.map((p) => p.id)).toEqual(['merged']);
  });

  it.each<[string, (s: ProjectStore) => void]>([
    ['read at the initial load', () => undefined],
    ['written by its own debounced save', (s) => {
      s.toggleIdea('p', 'features', 'i1');
      vi.advanceTimersByTime(300);
    }],
    ['written first by this reload', (s) => s.toggleIdea('p', 'features', 'i1')],
    ['read by an earlier reload', (s) => {
      storage.setItem(DATA_KEY, JSON.stringify([project('merged')]));
      s.reload();
    }],
  ])('keeps the same snapshot when storage still holds the list %s', (_case, before) => {
    const store = makeStore([withIdeas('p')]);
    before(store);
    const listener = vi.fn();
    store.subscribe(listener);
    const snapshot = store.getSnapshot();
    store.reload();
    store.reload();
    expect(store.getSnapshot()).toBe(snapshot);
    expect(listener).not.toHaveBeenCalled();
  });

  it('takes the stored list back when memory has left it, though the text is the one read before', () => {
    const store = makeStore([withIdeas('p')], 'alice');
    const text = storage.getItem(DATA_KEY) ?? '';
    storage.removeItem(DATA_KEY);
    store.setUid(null);
    store.setUid('alice');
    // The sync engine merges the same cloud list into storage again.
    storage.setItem(DATA_KEY, text);
    store.reload();
    expect(store.projects).toEqual([withIdeas('p')]);
  });

  it('writes a change still waiting for its save before reading, so the change survives', () => {
    const store = makeStore([project('a'), project('b')]);
    store.updateProject('a', { name: 'renamed' });
    store.reload();
    expect(store.projects.map((p) => p.name)).toEqual(['renamed', 'b']);
    expect(storedList()?.map((p) => p.name)).toEqual(['renamed', 'b']);
    setItem.mockClear();
    vi.advanceTimersByTime(300);
    expect(setItem).not.toHaveBeenCalled();
  });
});

describe('cloud writes of a signed-in user', () => {
  const base = ['users', UID, 'projects'].join('/');

  it.each<[string, (s: ProjectStore) => void, string, Record<string, unknown>]>([
    ['deleteProject', (s) => s.deleteProject('p'), `${base}/p`, { deletedAt: T0, updatedAt: T0 }],
    ['updateProject', (s) => s.updateProject('p', { name: 'N' }), `${base}/p`, { id: 'p', name: 'N', emoji: '🚀', status: 'idea', createdAt: 1, updatedAt: T0 }],
    ['toggleIdea', (s) => s.toggleIdea('p', 'features', 'i1'), `${base}/p/ideas/i1`, { id: 'i1', text: 'one', description: '', done: true, createdAt: 1, updatedAt: T0, categoryId: 'features', projectId: 'p' }],
    ['updateIdea', (s) => s.updateIdea('p', 'features', 'i2', { text: 'T' }), `${base}/p/ideas/i2`, { id: 'i2', text: 'T', description: '', done: true, createdAt: 1, updatedAt: T0, categoryId: 'features', projectId: 'p' }],
    ['deleteIdea of a missing idea', (s) => s.deleteIdea('p', 'bugs', 'ghost'), `${base}/p/ideas/ghost`, { deletedAt: T0, updatedAt: T0 }],
    ['addIdea of a missing project', (s) => s.addIdea('ghost', 'notes', 'n'), `${base}/ghost/ideas/`, { text: 'n', categoryId: 'notes', projectId: 'ghost' }],
  ])('%s sends one write', async (_name, operation, path, fields) => {
    const store = makeStore([withIdeas('p')], UID);
    operation(store);
    await vi.advanceTimersByTimeAsync(0);
    expect(documents.writes).toHaveLength(1);
    const [write] = documents.writes;
    expect(write?.path.startsWith(path)).toBe(true);
    expect(write?.fields).toMatchObject(fields);
  });

  it('writes a new project without its ideas, after its save', async () => {
    const store = makeStore([], UID);
    const id = store.addProject('N', '🚀', 'idea', '');
    expect(storedList()?.[0]?.id).toBe(id);
    await vi.advanceTimersByTimeAsync(0);
    expect(documents.get([base, id].join('/'))).toEqual({ id, name: 'N', emoji: '🚀', status: 'idea', description: '', createdAt: T0, updatedAt: T0 });
  });

  it.each<[string, (s: ProjectStore) => void]>([
    ['updateProject of a missing project', (s) => s.updateProject('ghost', { name: 'x' })],
    ['updateIdea of a missing idea', (s) => s.updateIdea('p', 'features', 'ghost', { text: 'x' })],
    ['reload', (s) => s.reload()],
  ])('%s sends nothing', async (_name, operation) => {
    const store = makeStore([withIdeas('p')], UID);
    operation(store);
    await vi.advanceTimersByTimeAsync(0);
    expect(documents.writes).toEqual([]);
  });

  it('keeps everything local while nobody is signed in', async () => {
    const store = makeStore([withIdeas('p')]);
    store.addProject('N', '🚀', 'idea', '');
    store.toggleIdea('p', 'features', 'i1');
    store.deleteProject('p');
    await vi.advanceTimersByTimeAsync(1000);
    expect(documents.writes).toEqual([]);
  });

  it.each<[string, (s: ProjectStore) => void]>([
    ['[Firestore] writeProject:', (s) => s.addProject('N', '🚀', 'idea', '')],
    ['[Firestore] softDeleteProject:', (s) => s.deleteProject('p')],
    ['[Firestore] writeIdea:', (s) => s.addIdea('p', 'bugs', 'b')],
    ['[Firestore] softDeleteIdea:', (s) => s.deleteIdea('p', 'features', 'i1')],
  ])('logs a refused write as %s and keeps the local change', async (tag, operation) => {
    const refusal = new Error('PERMISSION_DENIED');
    documents.refuse = () => refusal;
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const store = makeStore([withIdeas('p')], UID);
    operation(store);
    const changed = store.projects;
    await vi.advanceTimersByTimeAsync(300);
    expect(error).toHaveBeenCalledWith(tag, refusal);
    expect(store.projects).toBe(changed);
    expect(storedList()).toEqual(changed);
  });
});

describe('a local storage that refuses writes', () => {
  it('keeps a new project in memory, sends it to the cloud and reports the failure instead of throwing', async () => {
    const store = makeStore([withIdeas('p')], UID);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    storage.quota = 10;
    let id = '';
    expect(() => {
      id = store.addProject('Big', 'data:image/png;base64,AAAA', 'idea', '');
    }).not.toThrow();
    expect(store.projects[0]?.id).toBe(id);
    expect(store.getSnapshot().storageError).toMatch(/quota/);
    await vi.advanceTimersByTimeAsync(0);
    expect(documents.get(['users', UID, 'projects', id])).toMatchObject({ name: 'Big' });
  });

  it('reports a failed debounced save and clears the report once a save succeeds', () => {
    const store = makeStore([withIdeas('p')]);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    storage.quota = 10;
    store.toggleIdea('p', 'features', 'i1');
    expect(() => vi.advanceTimersByTime(300)).not.toThrow();
    expect(store.getSnapshot().storageError).not.toBeNull();
    expect(store.projects[0]?.ideas.features[0]?.done).toBe(true);
    storage.quota = Infinity;
    store.toggleIdea('p', 'features', 'i2');
    vi.advanceTimersByTime(300);
    expect(store.getSnapshot().storageError).toBeNull();
    expect(storedList()?.[0]?.ideas.features.map((i) => i.done)).toEqual([true, false]);
  });

  it('keeps unsaved changes in memory when a reload comes while saves fail', () => {
    const store = makeStore([withIdeas('p')]);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    storage.quota = 10;
    store.toggleIdea('p', 'features', 'i1');
    vi.advanceTimersByTime(300);
    store.reload();
    expect(store.projects[0]?.ideas.features[0]?.done).toBe(true);
  });
});

describe('a change of user', () => {
  it('replaces the previous user\u2019s list by a fresh sample at sign-out and drops their pending save', async () => {
    const store = makeStore([withIdeas('theirs')], 'alice');
    store.toggleIdea('theirs', 'features', 'i1');
    storage.removeItem(DATA_KEY);
    store.setUid(null);
    expect(store.projects.map((p) => p.name)).toEqual(['Corvane']);
    vi.advanceTimersByTime(300);
    expect(storage.getItem(DATA_KEY)).toBeNull();

    store.setUid('bob');
    store.updateProject(store.projects[0]?.id ?? '', { name: 'Bob’s' });
    await vi.advanceTimersByTimeAsync(0);
    expect(documents.writes.map((w) => w.path).filter((path) => path.includes('theirs'))).toEqual(['users/alice/projects/theirs/ideas/i1']);
    expect(documents.writes.at(-1)?.path.startsWith('users/bob/projects/')).toBe(true);
  });

  it('keeps the sample of a first start through the first sign-in', () => {
    const store = new ProjectStore(storage, new CloudStore(documents));
    store.load();
    const sample = store.projects;
    storage.removeItem(DATA_KEY);
    store.setUid('alice');
    store.reload();
    expect(store.projects).toBe(sample);
  });
});

describe('snapshot', () => {
  it('notifies subscribers with a new snapshot on change and stops after unsubscribe', () => {
    const store = makeStore([withIdeas('p')]);
    const listener = vi.fn();
    const unsubscribe = store.subscribe(listener);
    const before = store.getSnapshot();
    store.toggleIdea('p', 'features', 'i1');
    expect(listener).toHaveBeenCalledTimes(1);
    expect(store.getSnapshot()).not.toBe(before);
    const after = store.getSnapshot();
    vi.advanceTimersByTime(300);
    expect(store.getSnapshot()).toBe(after);
    unsubscribe();
    store.toggleIdea('p', 'features', 'i1');
    expect(listener).toHaveBeenCalledTimes(1);
  });
});
