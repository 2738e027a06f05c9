import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { copyChange } from './copyWriter';
import { LocalCopy } from './localCopy';
import { emptyIdeas, type Idea, type Project } from './records';

function project(id: string, overrides: Partial<Project> = {}): Project {
  return { id, name: id, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt: 1, ideas: emptyIdeas(), ...overrides };
}

let factory: IDBFactory;
let copy: LocalCopy;

beforeEach(() => {
  factory = new IDBFactory();
  copy = new LocalCopy(factory);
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
