import { forceCloseDatabase, IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CloudWrite } from './cloudWrites';
import { copyChange } from './copyWriter';
import { LocalCopy } from './localCopy';
import { OutboxRecords } from './outbox';
import { emptyIdeas, type Idea, type Project } from './records';
import { refusePuts, spendOutboxKeys } from './testing/localDatabase';

function project(id: string, overrides: Partial<Project> = {}): Project {
  return { id, name: id, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt: 1, ideas: emptyIdeas(), ...overrides };
}

let factory: IDBFactory;
let copy: LocalCopy;

beforeEach(() => {
  factory = new IDBFactory();
  copy = new LocalCopy(factory);
});

afterEach(() => {
  vi.restoreAllMocks();
});

function idea(id: string, overrides: Partial<Idea> = {}): Idea {
  return { id, text: id, description: '', done: false, createdAt: 1, ...overrides };
}

function openRaw(version?: number, upgrade?: (db: IDBDatabase) => void): Promise<IDBDatabase> {
  return new Promise<IDBDatabase>((resolve) => {
    const request = factory.open('corvane', version);
    request.onupgradeneeded = () => upgrade?.(request.result);
    request.onsuccess = () => resolve(request.result);
  });
}

async function rawRows(store: string): Promise<unknown[]> {
  const db = await openRaw();
  const request = db.transaction(store).objectStore(store).getAll();
  const rows = await new Promise<unknown[]>(
    (resolve) => (request.onsuccess = () => resolve(request.result as unknown[])),
  );
  db.close();
  return rows;
}

/** Writes raw rows past the copy, as a damaged or older database might hold them. */
async function putRaw(rows: unknown[], order: string[] | null): Promise<void> {
  await copy.owners();
  const db = await openRaw();
  const transaction = db.transaction(['projects', 'lists'], 'readwrite');
  for (const row of rows) transaction.objectStore('projects').put(row);
  if (order) transaction.objectStore('lists').put({ uid: 'u', order });
  await new Promise((resolve) => (transaction.oncomplete = resolve));
  db.close();
}

describe('the local copy', () => {
  it('keeps each uid\u2019s list apart, in its order, and removes one without touching the other', async () => {
    await copy.replace('alice', [project('b'), project('a')]);
    await copy.replace('bob', [project('a', { name: 'bob’s a' })]);
    expect((await copy.read('alice'))?.map((p) => p.id)).toEqual(['b', 'a']);
    expect((await copy.read('bob'))?.map((p) => p.name)).toEqual(['bob’s a']);
    expect((await copy.owners()).sort()).toEqual(['alice', 'bob']);
    await copy.remove('alice');
    expect(await copy.read('alice')).toBeNull();
    expect(await copy.read('bob')).toHaveLength(1);
    expect(await copy.owners()).toEqual(['bob']);
  });

  it('applies a change to the records it names and the order only when given', async () => {
    await copy.replace('u', [project('a'), project('b'), project('c')]);
    await copy.save('u', { put: [project('b', { name: 'B' })], remove: [], order: null, pictures: [] });
    await copy.save('u', { put: [project('d')], remove: ['a'], order: ['d', 'b', 'c'], pictures: [] });
    expect((await copy.read('u'))?.map((p) => p.name)).toEqual(['d', 'B', 'c']);
  });

  it('keeps a picture-heavy project whole', async () => {
    const picture = `data:image/jpeg;base64,${'A'.repeat(3_000_000)}`;
    const heavy = project('p', {
      ideas: {
        ...emptyIdeas(),
        features: [{ id: 'i', text: 't', description: '', done: false, createdAt: 1, images: [picture, picture] }],
      },
    });
    await copy.replace('u', [heavy]);
    expect((await copy.read('u'))?.[0]?.ideas.features[0]?.images?.[1]?.length).toBe(picture.length);
  });

  it('keeps pictures in their own records, rewritten only when they change and removed with their idea or project', async () => {
    const photo = (n: number) => `data:image/jpeg;base64,${String(n).repeat(1000)}`;
    const start = [
      project('p', {
        ideas: {
          ...emptyIdeas(),
          features: [idea('a', { images: [photo(1), photo(2)] }), idea('b', { images: [photo(3)] })],
        },
      }),
      project('q', { ideas: { ...emptyIdeas(), notes: [idea('c', { images: [photo(4)] })] } }),
    ];
    await copy.replace('u', start);
    let saved: Project[] = start;
    const step = async (next: Project[]) => {
      const change = copyChange(saved, next);
      await copy.save('u', change);
      saved = next;
      return change;
    };
    const p = start[0]!;
    const [a, b] = p.ideas.features as [Idea, Idea];

    // Ticking an idea off copies its pictures by value, as a merge would: nothing of them is written.
    const ticked = { ...p, ideas: { ...p.ideas, features: [{ ...a, done: true, images: [photo(1), photo(2)] }, b] } };
    expect((await step([ticked, start[1]!])).pictures).toEqual([]);

    // One picture dropped, one idea deleted, one moved to another category.
    const edited = { ...p, ideas: { ...p.ideas, features: [{ ...a, done: true, images: [photo(2)] }], design: [b] } };
    await step([edited, start[1]!]);
    const read = await copy.read('u');
    expect(read?.[0]?.ideas.features.map((i) => [i.id, i.done, i.images])).toEqual([['a', true, [photo(2)]]]);
    expect(read?.[0]?.ideas.design.map((i) => i.images)).toEqual([[photo(3)]]);
    expect(read?.[1]?.ideas.notes[0]?.images).toEqual([photo(4)]);

    await step([{ ...edited, ideas: { ...edited.ideas, features: [] } }]);
    expect((await rawRows('pictures')).map((row) => (row as { ideaId: string }).ideaId)).toEqual(['b']);
    const projectRows = (await rawRows('projects')) as { project: Project }[];
    expect(projectRows.flatMap((row) => row.project.ideas.design.map((i) => i.images))).toEqual([[]]);

    await copy.remove('u');
    expect(await rawRows('pictures')).toEqual([]);
  });

  it('moves the pictures of a first-version database into their own records', async () => {
    const heavy = project('p', {
      ideas: { ...emptyIdeas(), bugs: [idea('a', { images: ['data:image/png;base64,AAAA'] }), idea('b')] },
    });
    const db = await openRaw(1, (created) => {
      created.createObjectStore('projects', { keyPath: ['uid', 'id'] }).put({ uid: 'u', id: 'p', project: heavy });
      created.createObjectStore('lists', { keyPath: 'uid' }).put({ uid: 'u', order: ['p'] });
    });
    db.close();
    expect((await copy.read('u'))?.[0]?.ideas.bugs.map((i) => i.images)).toEqual([
      ['data:image/png;base64,AAAA'],
      undefined,
    ]);
    expect(await rawRows('pictures')).toEqual([
      { uid: 'u', projectId: 'p', category: 'bugs', ideaId: 'a', images: ['data:image/png;base64,AAAA'] },
    ]);
  });

  it('moves pictures it finds inline in a project row to their own records before any save', async () => {
    const inline = project('p', {
      ideas: { ...emptyIdeas(), design: [idea('a', { images: ['data:image/png;base64,BBBB'] })] },
    });
    await putRaw([{ uid: 'u', id: 'p', project: inline }], ['p']);
    const [read] = (await copy.read('u')) ?? [];
    const ticked = { ...read!, ideas: { ...read!.ideas, design: [{ ...read!.ideas.design[0]!, done: true }] } };
    await copy.save('u', copyChange([read!], [ticked]));
    expect((await copy.read('u'))?.[0]?.ideas.design.map((i) => [i.done, i.images])).toEqual([
      [true, ['data:image/png;base64,BBBB']],
    ]);
  });

  it('reads damaged rows through the field checks: corrects, drops those without an id, keeps records the order misses', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await putRaw(
      [
        { uid: 'u', id: 'a', project: { ...project('a'), name: { bad: true }, status: 'lost' } },
        { uid: 'u', id: 'b', project: 'not a record' },
        { uid: 'u', id: 'c', project: project('c') },
      ],
      ['a', 'b'],
    );
    const read = await copy.read('u');
    expect(read?.map((p) => [p.id, p.name, p.status])).toEqual([
      ['a', '', 'idea'],
      ['c', 'c', 'idea'],
    ]);
  });

  it('adds its stores to a database of the same name that lacks them', async () => {
    (await openRaw(2)).close();
    await copy.replace('u', [project('a')]);
    expect((await copy.read('u'))?.map((p) => p.id)).toEqual(['a']);
  });
});

const projectWrite = (id: string, name: string): CloudWrite => ({
  path: ['users', 'u', 'projects', id],
  fields: { name, updatedAt: 2 },
});

/** What a restarted program finds for `uid`: its list and its outbox. */
async function onDevice(uid: string): Promise<{ names: string[] | undefined; outbox: unknown[] }> {
  const later = new LocalCopy(factory);
  return {
    names: (await later.read(uid))?.map((p) => p.name),
    outbox: (await new OutboxRecords(later).entries(uid)).map(({ path, fields }) => ({ path, fields })),
  };
}

describe('a save', () => {
  it('stores the change and the cloud writes that carry it together, and answers with their stored records', async () => {
    await copy.replace('u', [project('a')]);
    const writes = [projectWrite('a', 'A'), projectWrite('b', 'b')];
    const records = await copy.save(
      'u',
      { put: [project('a', { name: 'A' }), project('b')], remove: [], order: ['b', 'a'], pictures: [] },
      writes,
    );
    expect(records).toEqual(await new OutboxRecords(copy).entries('u'));
    expect(records.map(({ uid, path, fields }) => ({ uid, path, fields }))).toEqual(
      writes.map(({ path, fields }) => ({ uid: 'u', path, fields })),
    );
    expect(records[0]!.seq).toBeGreaterThan(0);
    expect(records[1]!.seq).toBeGreaterThan(records[0]!.seq);
    expect(await onDevice('u')).toMatchObject({ names: ['b', 'A'] });
    expect([await copy.hasUnsent('u'), await copy.hasUnsent('v')]).toEqual([true, false]);
  });

  it.each([
    { where: 'the outbox', refuse: () => spendOutboxKeys(factory, 'someone else') },
    { where: 'the projects', refuse: () => refusePuts('projects') },
    { where: 'the pictures', refuse: () => refusePuts('pictures') },
  ])('refused by $where leaves neither the change nor its cloud writes, and fails', async ({ refuse }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await copy.replace('u', [project('a'), project('b')]);
    await copy.save('u', { put: [], remove: [], order: null, pictures: [] }, [projectWrite('a', 'earlier')]);
    const before = await onDevice('u');
    expect(before).toEqual({ names: ['a', 'b'], outbox: [projectWrite('a', 'earlier')] });
    await refuse();

    const withPicture = project('a', {
      name: 'A',
      ideas: { ...emptyIdeas(), features: [idea('i', { images: ['data:image/png;base64,AAAA'] })] },
    });
    // Touches every store: a project put and one removed, a picture, the order.
    const change = copyChange([project('a'), project('b')], [project('c'), withPicture]);
    await expect(copy.save('u', change, [projectWrite('a', 'A'), projectWrite('c', 'c')])).rejects.toMatchObject({
      name: 'ConstraintError',
    });
    expect(await onDevice('u')).toEqual(before);
    expect(await rawRows('pictures')).toEqual([]);
  });

  it.each([
    { how: 'closed by the program', close: async (db: IDBDatabase) => db.close(), kept: ['a', 'b'] },
    {
      how: 'closed by the engine',
      // The package declares the function over the class, not over a connection.
      close: async (db: IDBDatabase) => forceCloseDatabase(db as unknown as Parameters<typeof forceCloseDatabase>[0]),
      kept: ['a', 'b'],
    },
    {
      how: 'deleted under it, as clearing the storage does',
      close: () =>
        new Promise<void>((resolve, reject) => {
          const request = factory.deleteDatabase('corvane');
          request.onsuccess = () => resolve();
          request.onblocked = () => reject(new Error('The copy held on to its connection'));
        }),
      kept: ['b'],
    },
  ])('opens the database again for the next save after its connection was $how', async ({ close, kept }) => {
    await copy.replace('u', [project('a')]);
    await close(await copy.open());
    await copy.save('u', { put: [project('b')], remove: [], order: ['a', 'b'], pictures: [] }, [
      projectWrite('b', 'b'),
    ]);
    expect(await onDevice('u')).toEqual({ names: kept, outbox: [projectWrite('b', 'b')] });
  });
});
