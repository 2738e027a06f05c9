import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudQueue } from './cloudQueue';
import { CloudStore } from './cloudStore';
import { DEVICE_OWNER, LocalCopy } from './localCopy';
import { OutboxRecords } from './outbox';
import { ProjectStore, type Deletion } from './projectStore';
import { SyncEngine } from './syncEngine';
import type { CloudIdea, CloudProject, CloudView } from './merge';
import { checkIdea, checkProjectFields, CorrectionLog } from './recordCheck';
import { emptyIdeas, isCategoryId, type Project } from './records';
import { MIGRATED_KEY, UPLOAD_KEY } from './storage';
import { cloudViewOf } from './testing/cloudView';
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
let copy: LocalCopy;
let outbox: CloudQueue;

/** A store as the program makes one, its writes sent by an outbox over the same database, signed in as nobody yet. */
function makeStore(): ProjectStore {
  outbox = new CloudQueue(documents, new OutboxRecords(copy), 5);
  return new ProjectStore({ copy, storage, outbox });
}

/** Signs both the outbox and the store in as `uid`, the outbox first, as the program does. */
async function signIn(store: ProjectStore, uid: string | null): Promise<void> {
  outbox.setUid(uid);
  await store.setUid(uid);
}

/** A store of a device that has already uploaded its first list, signed in as `uid` over `list`. */
async function signedIn(list: Project[], uid = UID): Promise<ProjectStore> {
  storage.setItem(MIGRATED_KEY, '1');
  await copy.replace(uid, list);
  const store = makeStore();
  await store.load();
  await signIn(store, uid);
  return store;
}

/** Every change stored on the device, and every write it carries acknowledged or refused by the cloud. */
async function drained(store: ProjectStore): Promise<void> {
  expect(await store.settle(1000)).toBe('saved');
  await vi.waitFor(() => expect(outbox.getSnapshot()).toMatchObject({ unsent: 0, waitingSince: null }));
}

/** The cloud's view as the sync engine would build it from the documents now. */
function cloudViewFromDocuments(uid = UID): CloudView {
  const view = new Map<string, CloudProject>();
  const prefix = `users/${uid}/projects/`;
  for (const [path, data] of documents.documents) {
    const [projectId, , ideaId] = path.slice(prefix.length).split('/');
    if (!path.startsWith(prefix) || projectId === undefined || ideaId !== undefined) continue;
    const fields = checkProjectFields(data, path, projectId, new CorrectionLog());
    if (!fields) continue;
    const ideas = new Map<string, CloudIdea>();
    for (const [ideaDocPath, ideaData] of documents.documents) {
      const id = ideaDocPath.slice(`${prefix}${projectId}/ideas/`.length);
      if (!ideaDocPath.startsWith(`${prefix}${projectId}/ideas/`) || !isCategoryId(ideaData.categoryId)) continue;
      const idea = checkIdea(ideaData, ideaDocPath, id, new CorrectionLog());
      if (idea) ideas.set(id, { categoryId: ideaData.categoryId, idea, updatedAt: idea.updatedAt ?? 0 });
    }
    view.set(projectId, { fields: { ...fields, ideas: emptyIdeas() }, ideas });
  }
  return view;
}

/** What a restarted program would read for `uid`. */
const reread = (uid = UID) => new LocalCopy(copyFactory).read(uid);
let copyFactory: IDBFactory;

beforeEach(() => {
  vi.useFakeTimers({ now: T0, toFake: ['Date'] });
  storage = new MemoryStorage();
  documents = new MemoryDocumentStore();
  copyFactory = new IDBFactory();
  copy = new LocalCopy(copyFactory);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the list of the signed-in user', () => {
  it('is empty and not loaded until a uid has been read, and then is that uid\u2019s copy in its order', async () => {
    const list = [withIdeas('b'), project('a')];
    storage.setItem(MIGRATED_KEY, '1');
    await copy.replace(UID, list);
    const store = makeStore();
    await store.load();
    expect(store.getSnapshot()).toMatchObject({ projects: [], loaded: false });
    const reading = store.setUid(UID);
    expect(store.loaded).toBe(false);
    await reading;
    expect(store.getSnapshot()).toMatchObject({ projects: list, loaded: true });
  });

  it('survives a restart: every change is in the copy once it has settled', async () => {
    const store = await signedIn([withIdeas('p'), project('q')]);
    const added = store.addProject('New', '🎨', 'dev', 'text');
    store.toggleIdea('p', 'features', 'i1');
    store.addIdea('p', 'bugs', 'crash');
    store.deleteProject('q');
    expect(await store.settle(1000)).toBe('saved');
    const read = await reread();
    expect(read).toEqual(store.projects);
    expect(read?.map((p) => p.id)).toEqual([added, 'p']);
  });

  it('writes only the projects a change touched, and the order only when it changed, with the writes that carry it', async () => {
    const store = await signedIn([withIdeas('p'), withIdeas('q'), project('r')]);
    const save = vi.spyOn(copy, 'save');
    store.toggleIdea('q', 'features', 'i1');
    await drained(store);
    expect(save).toHaveBeenLastCalledWith(UID, { put: [store.projects[1]], remove: [], order: null, pictures: [] }, [
      { path: ['users', UID, 'projects', 'q', 'ideas', 'i1'], fields: { done: true, updatedAt: T0 } },
    ]);
    const when = Date.now();
    store.deleteProject('r');
    await drained(store);
    expect(save).toHaveBeenLastCalledWith(UID, { put: [], remove: ['r'], order: ['p', 'q'], pictures: [] }, [
      { path: ['users', UID, 'projects', 'r'], fields: { deletedAt: when, updatedAt: when } },
    ]);
  });

  it('folds changes made while a save is running into one next save', async () => {
    const store = await signedIn([withIdeas('p')]);
    const save = vi.spyOn(copy, 'save');
    store.toggleIdea('p', 'features', 'i1');
    store.toggleIdea('p', 'features', 'i2');
    store.updateIdea('p', 'features', 'i1', { text: 'renamed' });
    await drained(store);
    expect(save.mock.calls.length).toBeLessThanOrEqual(2);
    expect((await reread())?.[0]?.ideas.features.map((i) => [i.text, i.done])).toEqual([
      ['renamed', true],
      ['two', false],
    ]);
  });
});

describe('a local save that fails', () => {
  it('keeps the change in memory, reports it, and stores it with its write once a retry succeeds', async () => {
    const store = await signedIn([withIdeas('p')]);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const save = vi
      .spyOn(copy, 'save')
      .mockRejectedValueOnce(new DOMException('The quota has been exceeded.', 'QuotaExceededError'));
    store.toggleIdea('p', 'features', 'i1');
    await vi.waitFor(() => expect(store.getSnapshot().storageError).toMatch(/quota/));
    expect(await store.settle(1000)).toBe('unsaved');
    expect(store.projects[0]?.ideas.features[0]?.done).toBe(true);
    expect(documents.writes).toEqual([]);

    store.retrySave();
    await drained(store);
    expect(store.getSnapshot().storageError).toBeNull();
    expect(save).toHaveBeenCalledTimes(2);
    expect((await reread())?.[0]?.ideas.features.map((i) => i.done)).toEqual([true, true]);
    expect(documents.writes.map((w) => w.fields)).toEqual([{ done: true, updatedAt: T0 }]);
  });

  it('does not stop the screen from following the cloud', async () => {
    const store = await signedIn([project('p')]);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(copy, 'save').mockRejectedValue(new Error('disk full'));
    store.updateProject('p', { status: 'dev' });
    await vi.waitFor(() => expect(store.getSnapshot().storageError).toBe('disk full'));
    store.mergeCloud(UID, cloudViewOf(project('p', { name: 'from the cloud', updatedAt: T0 + 1 })));
    // The status is still this device's, not yet stored; the name is the cloud's.
    expect(store.projects.map((p) => [p.name, p.status])).toEqual([['from the cloud', 'dev']]);
  });
});

describe('the first sign-in on a device', () => {
  it('gives the sample, and what was added to it, to the user and uploads it once', async () => {
    const store = makeStore();
    await store.load();
    const [sample] = (await copy.read(DEVICE_OWNER)) ?? [];
    expect(sample?.name).toBe('Corvane');

    await signIn(store, UID);
    expect(store.projects).toEqual([sample]);
    expect(storage.getItem(MIGRATED_KEY)).toBe('1');
    await drained(store);
    expect(storage.getItem(UPLOAD_KEY)).toBeNull();
    expect(documents.get(`users/${UID}/projects/${sample?.id}`)).toMatchObject({ name: 'Corvane' });
    const ideaDocs = [...documents.documents.keys()].filter((path) => path.includes('/ideas/'));
    expect(ideaDocs).toHaveLength(5);
    expect(await copy.read(DEVICE_OWNER)).toBeNull();
    expect(await reread()).toEqual([sample]);
  });

  it('queues the upload before a cloud answer that came while the list was read is merged', async () => {
    const store = makeStore();
    await store.load();
    const [sample] = (await copy.read(DEVICE_OWNER)) ?? [];
    documents.setOffline(true);
    outbox.setUid(UID);
    const reading = store.setUid(UID);
    // The cloud holds another project only: without the upload queued, the merge would drop the sample.
    store.mergeCloud(UID, cloudViewOf(project('elsewhere')));
    await reading;
    expect(store.projects.map((p) => p.id)).toEqual([sample?.id, 'elsewhere']);
    expect(await store.settle(1000)).toBe('saved');
    expect(storage.getItem(UPLOAD_KEY)).toBeNull();
    documents.setOffline(false);
    await drained(store);
    expect(documents.get(`users/${UID}/projects/${sample?.id}`)).toMatchObject({ name: 'Corvane' });
  });

  it('keeps the upload stored when the cloud refuses it, and makes no second sample at a restart or the next sign-in', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    documents.refuse = () => Object.assign(new Error('PERMISSION_DENIED'), { code: 'permission-denied' });
    const store = makeStore();
    await store.load();
    await signIn(store, UID);
    await drained(store);
    expect(outbox.getSnapshot().refused.size).toBe(6);

    // Signed out while refused, then a restart and the same user again: the refused writes are still there.
    await signIn(store, null);
    documents.refuse = () => undefined;
    const next = makeStore();
    await next.load();
    expect(await copy.read(DEVICE_OWNER)).toBeNull();
    await signIn(next, UID);
    expect(next.projects.map((p) => p.name)).toEqual(['Corvane']);
    await vi.waitFor(() => expect(outbox.getSnapshot().refused.size).toBe(6));
    for (const target of outbox.getSnapshot().refused.keys()) outbox.retry(target);
    await drained(next);
    expect([...documents.documents.keys()]).toHaveLength(6);
  });

  it('stores the changes of an account that signs up after the last one was deleted, with nothing to upload', async () => {
    const store = await signedIn([project('theirs')], 'gone');
    // Account deletion forgets that the device gave its list away.
    storage.removeItem(MIGRATED_KEY);
    await signIn(store, null);
    await signIn(store, 'afresh');
    store.addProject('Afresh', '🦋', 'idea', '');
    await drained(store);
    expect((await reread('afresh'))?.map((p) => p.name)).toEqual(['Afresh']);
  });

  it('gives a later user on the device an empty list, not the sample', async () => {
    const store = await signedIn([], 'alice');
    await store.setUid('bob');
    expect(store.getSnapshot()).toMatchObject({ projects: [], loaded: true });
  });
});

describe('the list kept by an earlier version in local storage', () => {
  it.each([
    ['of a signed-in user moves under that uid', 'alice', 'alice'],
    ['of nobody moves to the device', null, DEVICE_OWNER],
  ])('%s and leaves local storage', async (_case, currentUid, owner) => {
    storage.setItem('corvane_data', JSON.stringify([withIdeas('old')]));
    if (currentUid !== null) storage.setItem('corvane_current_uid', currentUid);
    const store = makeStore();
    await store.load();
    expect(await copy.read(owner)).toEqual([withIdeas('old')]);
    expect([storage.getItem('corvane_data'), storage.getItem('corvane_current_uid')]).toEqual([null, null]);
  });

  it('stays where it is when it cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    storage.setItem('corvane_data', '{broken');
    const store = makeStore();
    await store.load();
    expect(storage.getItem('corvane_data')).toBe('{broken');
  });
});

describe('a change of user', () => {
  it('takes the list off the screen at sign-out, and off the device once nothing of it is unsent', async () => {
    const store = await signedIn([withIdeas('theirs')], 'alice');
    store.toggleIdea('theirs', 'features', 'i1');
    await drained(store);
    await signIn(store, null);
    expect(store.getSnapshot()).toMatchObject({ projects: [], loaded: false });
    await vi.waitFor(async () => expect(await reread('alice')).toBeNull());
  });

  it('keeps a signed-out user\u2019s unsent work, apart, through another account, and sends it at their next sign-in', async () => {
    const store = await signedIn([withIdeas('theirs')], 'alice');
    documents.setOffline(true);
    store.toggleIdea('theirs', 'features', 'i1');
    store.addIdea('theirs', 'bugs', 'offline bug');
    expect(await store.settle(1000)).toBe('saved');
    await signIn(store, null);
    await copy.replace('bob', [project('bobs')]);
    await signIn(store, 'bob');
    expect(store.projects.map((p) => p.id)).toEqual(['bobs']);
    await signIn(store, null);
    documents.dropWaiting();

    // Alice again, still offline: her list is there, then the cloud answers and takes her work.
    await signIn(store, 'alice');
    expect(store.projects[0]?.ideas.features[0]?.done).toBe(true);
    expect(store.projects[0]?.ideas.bugs.map((i) => i.text)).toEqual(['offline bug']);
    documents.setOffline(false);
    await drained(store);
    expect(documents.get(`users/alice/projects/theirs/ideas/i1`)).toEqual({ done: true, updatedAt: T0 });
    expect([...documents.documents.keys()].filter((key) => key.startsWith('users/bob'))).toEqual([]);
  });

  it('never shows or sends one uid\u2019s list as another\u2019s, and removes the other\u2019s copy', async () => {
    const store = await signedIn([project('alices')], 'alice');
    await copy.replace('bob', [project('bobs')]);
    await signIn(store, 'bob');
    expect(store.projects.map((p) => p.id)).toEqual(['bobs']);
    await vi.waitFor(async () => expect(await reread('alice')).toBeNull());
    store.updateProject('bobs', { name: 'x' });
    await drained(store);
    expect(documents.writes.map((w) => w.path)).toEqual(['users/bob/projects/bobs']);
  });

  it('drops a read that finishes after the uid has changed again', async () => {
    const store = await signedIn([project('alices')], 'alice');
    await copy.replace('bob', [project('bobs')]);
    const slow = store.setUid('bob');
    const fast = store.setUid('carol');
    await Promise.all([slow, fast]);
    expect(store.getSnapshot()).toMatchObject({ projects: [], loaded: true });
  });

  it('ignores a merge of another uid\u2019s cloud, and applies one that came while the list was read', async () => {
    const store = await signedIn([project('p')]);
    store.mergeCloud('someone else', cloudViewOf(project('x')));
    expect(store.projects.map((p) => p.id)).toEqual(['p']);

    await signIn(store, null);
    outbox.setUid(UID);
    const reading = store.setUid(UID);
    store.mergeCloud(UID, cloudViewOf(project('p', { name: 'cloud', updatedAt: 5 })));
    await reading;
    expect(store.projects.map((p) => p.name)).toEqual(['cloud']);
  });
});

describe('merging the cloud', () => {
  it('keeps the snapshot when the cloud holds what memory holds, so nothing is drawn or written again', async () => {
    const store = await signedIn([withIdeas('p')]);
    const before = store.getSnapshot();
    const save = vi.spyOn(copy, 'save');
    store.mergeCloud(UID, cloudViewOf(structuredClone(withIdeas('p'))));
    expect(store.getSnapshot()).toBe(before);
    expect(save).not.toHaveBeenCalled();
  });

  it('changes nothing for an empty map', async () => {
    const store = await signedIn([project('p')]);
    const before = store.getSnapshot();
    store.mergeCloud(UID, new Map());
    expect(store.getSnapshot()).toBe(before);
  });
});

describe('operations', () => {
  it('puts a new project first and a new idea first in its category, stamping the project', async () => {
    const store = await signedIn([withIdeas('p')]);
    vi.setSystemTime(T0 + 5);
    store.addIdea('p', 'features', 'fresh');
    const id = store.addProject('New', '🎨', 'dev', 'text');
    expect(store.projects[0]).toEqual({
      id,
      name: 'New',
      emoji: '🎨',
      status: 'dev',
      description: 'text',
      createdAt: T0 + 5,
      updatedAt: T0 + 5,
      ideas: emptyIdeas(),
    });
    const p = store.projects[1];
    expect(p?.updatedAt).toBe(T0 + 5);
    expect(p?.ideas.features.map((i) => i.text)).toEqual(['fresh', 'one', 'two']);
    expect(p?.ideas.features[0]).toMatchObject({ description: '', done: false, createdAt: T0 + 5, updatedAt: T0 + 5 });
  });

  it('puts the changes over the project and stamps it; other projects keep their identity', async () => {
    const store = await signedIn([project('p', { description: 'old' }), project('q')]);
    const other = store.projects[1];
    vi.setSystemTime(T0 + 7);
    store.updateProject('p', { name: 'New', status: 'ready' });
    expect(store.projects[0]).toMatchObject({ name: 'New', status: 'ready', description: 'old', updatedAt: T0 + 7 });
    expect(store.projects[1]).toBe(other);
  });

  it('updates an idea with the given fields and stamps both idea and project', async () => {
    const store = await signedIn([withIdeas('p')]);
    vi.setSystemTime(T0 + 9);
    store.updateIdea('p', 'features', 'i2', { description: 'why', images: [] });
    expect(store.projects[0]?.updatedAt).toBe(T0 + 9);
    expect(store.projects[0]?.ideas.features[1]).toEqual({
      id: 'i2',
      text: 'two',
      description: 'why',
      done: true,
      createdAt: 1,
      updatedAt: T0 + 9,
      images: [],
    });
  });

  it.each<[string, (s: ProjectStore) => void]>([
    ['toggles an idea that does not exist', (s) => s.toggleIdea('p', 'features', 'missing')],
    ['sets an idea\u2019s fields to what they hold', (s) => s.updateIdea('p', 'features', 'i1', { text: 'one' })],
    ['sets a project\u2019s fields to what they hold', (s) => s.updateProject('p', { name: 'p', status: 'idea' })],
  ])('changes and sends nothing when it %s', async (_case, operation) => {
    const store = await signedIn([withIdeas('p')]);
    const before = store.getSnapshot();
    operation(store);
    expect(store.getSnapshot()).toBe(before);
    await drained(store);
    expect(documents.writes).toEqual([]);
  });
});

describe('cloud writes', () => {
  const base = ['users', UID, 'projects'].join('/');

  it.each<[string, (s: ProjectStore) => void, string, Record<string, unknown>]>([
    ['deleteProject', (s) => s.deleteProject('p'), `${base}/p`, { deletedAt: T0, updatedAt: T0 }],
    [
      'updateProject',
      (s) => s.updateProject('p', { name: 'N', status: 'idea' }),
      `${base}/p`,
      { name: 'N', updatedAt: T0 },
    ],
    ['toggleIdea', (s) => s.toggleIdea('p', 'features', 'i1'), `${base}/p/ideas/i1`, { done: true, updatedAt: T0 }],
    [
      'updateIdea',
      (s) => s.updateIdea('p', 'features', 'i2', { text: 'T', description: '' }),
      `${base}/p/ideas/i2`,
      { text: 'T', updatedAt: T0 },
    ],
    [
      'updateIdea of pictures',
      (s) => s.updateIdea('p', 'features', 'i2', { images: ['data:image/png;base64,AA'] }),
      `${base}/p/ideas/i2`,
      { images: ['data:image/png;base64,AA'], updatedAt: T0 },
    ],
    ['deleteIdea', (s) => s.deleteIdea('p', 'features', 'i1'), `${base}/p/ideas/i1`, { deletedAt: T0, updatedAt: T0 }],
  ])('%s sends one write of the fields it changed and the time', async (_name, operation, path, fields) => {
    const store = await signedIn([withIdeas('p')]);
    operation(store);
    await drained(store);
    expect(documents.writes.map((w) => [w.path, w.fields])).toEqual([[path, fields]]);
  });

  it.each<[string, (s: ProjectStore) => void, string, Record<string, unknown>]>([
    [
      'addIdea',
      (s) => s.addIdea('p', 'notes', 'n'),
      `${base}/p/ideas/`,
      { text: 'n', description: '', done: false, createdAt: T0, updatedAt: T0, categoryId: 'notes', projectId: 'p' },
    ],
    [
      'addProject',
      (s) => s.addProject('N', '🚀', 'idea', ''),
      `${base}/`,
      { name: 'N', emoji: '🚀', status: 'idea', description: '', createdAt: T0, updatedAt: T0 },
    ],
  ])('%s sends the whole new record', async (_name, operation, path, fields) => {
    const store = await signedIn([withIdeas('p')]);
    operation(store);
    await drained(store);
    expect(documents.writes).toHaveLength(1);
    const [write] = documents.writes;
    expect(write?.path.startsWith(path)).toBe(true);
    expect(write?.fields).toMatchObject(fields);
  });

  it('keeps both changes when another device changed other fields of the same idea', async () => {
    await new CloudStore(documents, () => T0 - 10).writeProject(UID, withIdeas('p'));
    await new CloudStore(documents, () => T0 - 10).writeAllIdeas(UID, withIdeas('p'));
    const store = await signedIn([withIdeas('p')]);
    documents.setOffline(true);
    store.updateIdea('p', 'features', 'i1', { text: 'typo fixed' });
    expect(await store.settle(1000)).toBe('saved');
    // Meanwhile another device adds a picture; its write reaches the cloud first.
    const photo = ['data:image/png;base64,AA'];
    documents.setOffline(false);
    await new CloudStore(documents, () => T0 + 10).changeIdea(UID, 'p', 'i1', { images: photo });
    store.mergeCloud(UID, cloudViewFromDocuments());
    expect(store.projects[0]?.ideas.features[0]).toMatchObject({ text: 'typo fixed', images: photo });
    await drained(store);
    expect(documents.get(`${base}/p/ideas/i1`)).toMatchObject({ text: 'typo fixed', images: photo });
    store.mergeCloud(UID, cloudViewFromDocuments());
    expect(store.projects[0]?.ideas.features[0]).toMatchObject({ text: 'typo fixed', images: photo });
  });

  it.each<[string, (s: ProjectStore) => void]>([
    ['a new project', (s) => s.addProject('N', '🚀', 'idea', '')],
    ['a project\u2019s deletion', (s) => s.deleteProject('p')],
    ['a new idea', (s) => s.addIdea('p', 'bugs', 'b')],
    ['an idea\u2019s deletion', (s) => s.deleteIdea('p', 'features', 'i1')],
  ])('keeps %s here when the cloud refuses its write, and shows the refusal', async (_case, operation) => {
    documents.refuse = () => Object.assign(new Error('PERMISSION_DENIED'), { code: 'permission-denied' });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const store = await signedIn([withIdeas('p')]);
    operation(store);
    const changed = store.projects;
    await drained(store);
    expect(outbox.getSnapshot().refused.size).toBe(1);
    expect(store.projects).toBe(changed);
    expect(await reread()).toEqual(changed);
  });
});

describe('undoing a deletion', () => {
  const PICTURE = 'data:image/png;base64,AAAA';

  /** A project whose ideas hold a done mark and a picture, in the cloud as in the list. */
  function rich(id: string): Project {
    const ideas = emptyIdeas();
    ideas.features = [
      { id: 'f1', text: 'first', description: 'why', done: true, createdAt: 1, updatedAt: 2, images: [PICTURE] },
      { id: 'f2', text: 'second', description: '', done: false, createdAt: 1 },
      { id: 'f3', text: 'third', description: '', done: false, createdAt: 1 },
    ];
    ideas.bugs = [{ id: 'b1', text: 'crash', description: '', done: true, createdAt: 1 }];
    return project(id, { description: 'about', ideas });
  }

  async function inCloud(...projects: Project[]): Promise<void> {
    const cloud = new CloudStore(documents);
    for (const one of projects) {
      await cloud.writeProject(UID, one);
      await cloud.writeAllIdeas(UID, one);
    }
  }

  /** What the program's listeners would merge next: the cloud as it stands, through the sync engine. */
  async function nextSnapshot(store: ProjectStore): Promise<void> {
    vi.useFakeTimers({ now: Date.now() });
    const sync = new SyncEngine(documents, store, {
      getSnapshot: () => ({ unsent: 0, waitingSince: null }),
      subscribe: () => () => {},
    });
    sync.setUid(UID);
    sync.start();
    await vi.runAllTimersAsync();
    sync.setUid(null);
  }

  const cloudDoc = (path: string) => documents.get(`users/${UID}/projects/${path}`);

  it('brings a project back to its place with its ideas, pictures and done marks, here, in the copy and in the cloud', async () => {
    const list = [project('a'), rich('p'), project('z')];
    await inCloud(...list);
    const store = await signedIn(list);
    const deletion = store.deleteProject('p');
    await drained(store);
    expect(cloudDoc('p')?.deletedAt).toBe(T0);

    expect(deletion && store.restore(deletion)).toBe(true);
    expect(store.projects.map((p) => p.id)).toEqual(['a', 'p', 'z']);
    expect(store.projects[1]).toEqual(rich('p'));
    await drained(store);
    expect((await reread())?.map((p) => p.id)).toEqual(['a', 'p', 'z']);
    expect((await reread())?.[1]).toEqual(rich('p'));
    expect(cloudDoc('p')).not.toHaveProperty('deletedAt');
    expect(cloudDoc('p')).toMatchObject({ name: 'p', description: 'about', status: 'idea' });
    for (const id of ['f1', 'f2', 'f3', 'b1']) expect(cloudDoc(`p/ideas/${id}`)).not.toHaveProperty('deletedAt');
    expect(cloudDoc('p/ideas/f1')).toMatchObject({ done: true, images: [PICTURE] });

    await nextSnapshot(store);
    expect(store.projects.map((p) => p.id)).toEqual(['a', 'p', 'z']);
    expect(store.projects[1]?.ideas.features.map((i) => [i.text, i.done, i.images])).toEqual([
      ['first', true, [PICTURE]],
      ['second', false, undefined],
      ['third', false, undefined],
    ]);
  });

  it('brings an idea back to its place in its category, with its picture, here and in the cloud', async () => {
    await inCloud(rich('p'));
    const store = await signedIn([rich('p')]);
    const deletion = store.deleteIdea('p', 'features', 'f2');
    await drained(store);
    expect(cloudDoc('p/ideas/f2')?.deletedAt).toBe(T0);
    store.deleteIdea('p', 'features', 'f1');

    expect(deletion && store.restore(deletion)).toBe(true);
    // Its place counts among the ideas left: the first idea went meanwhile.
    expect(store.projects[0]?.ideas.features.map((i) => i.id)).toEqual(['f3', 'f2']);
    await drained(store);
    expect(cloudDoc('p/ideas/f2')).not.toHaveProperty('deletedAt');
    expect(cloudDoc('p/ideas/f2')).toMatchObject({ text: 'second', categoryId: 'features', projectId: 'p' });

    await nextSnapshot(store);
    expect(store.projects[0]?.ideas.features.map((i) => i.id)).toEqual(['f3', 'f2']);
  });

  it('keeps the picture and done mark of a restored idea, and its place among the others', async () => {
    await inCloud(rich('p'));
    const store = await signedIn([rich('p')]);
    const deletion = store.deleteIdea('p', 'features', 'f1');
    expect(deletion).toMatchObject({ kind: 'idea', uid: UID, projectId: 'p', categoryId: 'features', index: 0 });
    expect(deletion && store.restore(deletion)).toBe(true);
    expect(store.projects[0]?.ideas.features[0]).toEqual(rich('p').ideas.features[0]);
    await drained(store);
    expect((await reread())?.[0]?.ideas.features.map((i) => i.id)).toEqual(['f1', 'f2', 'f3']);
    expect(cloudDoc('p/ideas/f1')).toMatchObject({ done: true, images: [PICTURE] });
    expect(cloudDoc('p/ideas/f1')).not.toHaveProperty('deletedAt');
  });

  it('keeps a restore in its place while the cloud still shows the deletion it undoes', async () => {
    await inCloud(rich('p'));
    const store = await signedIn([rich('p')]);
    const ideaDeletion = store.deleteIdea('p', 'features', 'f2');
    await drained(store);
    const [shown] = store.projects;
    if (!ideaDeletion || !shown) throw new Error('nothing was deleted');
    const stale = cloudViewOf(shown);
    const ideas = new Map(stale.get('p')?.ideas);
    ideas.set('f2', { idea: null, updatedAt: T0 });
    expect(store.restore(ideaDeletion)).toBe(true);
    store.mergeCloud(UID, new Map([['p', { fields: { ...shown, ideas: emptyIdeas() }, ideas }]]));
    expect(store.projects[0]?.ideas.features.map((i) => i.id)).toEqual(['f1', 'f2', 'f3']);

    const projectDeletion = store.deleteProject('p');
    await drained(store);
    if (!projectDeletion) throw new Error('nothing was deleted');
    expect(store.restore(projectDeletion)).toBe(true);
    store.mergeCloud(UID, new Map([['p', { fields: null, ideas: null }]]));
    expect(store.projects.map((p) => p.id)).toEqual(['p']);
  });

  it.each<[string, (store: ProjectStore) => Deletion | null]>([
    [
      'an idea whose project was deleted meanwhile',
      (store) => {
        const deletion = store.deleteIdea('p', 'bugs', 'b1');
        store.deleteProject('p');
        return deletion;
      },
    ],
    [
      'a project restored once already',
      (store) => {
        const deletion = store.deleteProject('p');
        if (deletion) store.restore(deletion);
        return deletion;
      },
    ],
    [
      'a deletion made by another user',
      (store) => {
        const deletion = store.deleteProject('q');
        return deletion && { ...deletion, uid: 'someone else' };
      },
    ],
  ])('refuses %s and changes nothing', async (_case, prepare) => {
    await inCloud(rich('p'), project('q'));
    const store = await signedIn([rich('p'), project('q')]);
    const deletion = prepare(store);
    if (!deletion) throw new Error('nothing was deleted');
    await drained(store);
    const [before, writesBefore] = [store.projects, documents.writes.length];
    expect(store.restore(deletion)).toBe(false);
    await drained(store);
    expect(store.projects).toBe(before);
    expect(documents.writes).toHaveLength(writesBefore);
  });

  it('returns nothing to undo for a project or idea the list did not hold', async () => {
    const store = await signedIn([rich('p')]);
    expect(store.deleteProject('missing')).toBeNull();
    expect(store.deleteIdea('p', 'notes', 'missing')).toBeNull();
  });
});

describe('importing a backup', () => {
  const base = ['users', UID, 'projects'].join('/');
  const photo = 'data:image/jpeg;base64,/9j/4AAQ';

  it('adds the new records locally and in the cloud, pictures included, bringing back deleted documents', async () => {
    const store = await signedIn([withIdeas('p')]);
    store.deleteProject('p');
    await drained(store);
    const restored = withIdeas('p');
    restored.ideas.design = [{ id: 'd1', text: 'pic', description: '', done: false, createdAt: 1, images: [photo] }];
    const counts = store.importProjects([restored, project('q')]);
    expect(counts).toEqual({
      projects: { added: 2, updated: 0, unchanged: 0 },
      ideas: { added: 3, updated: 0, unchanged: 0 },
    });
    expect(store.projects.map((p) => p.id)).toEqual(['p', 'q']);
    await drained(store);
    expect(documents.get(`${base}/p`)).toMatchObject({ name: 'p' });
    expect(documents.get(`${base}/p`)).not.toHaveProperty('deletedAt');
    expect(documents.get(`${base}/p/ideas/d1`)).toMatchObject({ images: [photo], categoryId: 'design' });
    expect(documents.get(`${base}/p/ideas/d1`)).not.toHaveProperty('deletedAt');
    expect(documents.get(`${base}/q`)).toMatchObject({ name: 'q' });
    expect((await reread())?.[0]?.ideas.design[0]?.images).toEqual([photo]);
  });

  it('writes nothing when the backup holds nothing newer', async () => {
    const store = await signedIn([withIdeas('p')]);
    const counts = store.importProjects([withIdeas('p')]);
    expect(counts.ideas).toEqual({ added: 0, updated: 0, unchanged: 2 });
    await drained(store);
    expect(documents.writes).toEqual([]);
  });
});
