import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { LocalCopy } from './localCopy';
import { emptyIdeas, type Project } from './records';

function project(id: string, overrides: Partial<Project> = {}): Project {
  return { id, name: id, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt: 1, ideas: emptyIdeas(), ...overrides };
}

let factory: IDBFactory;
let copy: LocalCopy;

beforeEach(() => {
  factory = new IDBFactory();
  copy = new LocalCopy(factory);
});

/** Writes raw rows past the copy, as a damaged or older database might hold them. */
async function putRaw(rows: unknown[], order: string[] | null): Promise<void> {
  await copy.owners();
  const db = await new Promise<IDBDatabase>((resolve) => {
    const request = factory.open('corvane');
    request.onsuccess = () => resolve(request.result);
  });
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
    await copy.save('u', { put: [project('b', { name: 'B' })], remove: [], order: null });
    await copy.save('u', { put: [project('d')], remove: ['a'], order: ['d', 'b', 'c'] });
    expect((await copy.read('u'))?.map((p) => p.name)).toEqual(['d', 'B', 'c']);
  });

  it('keeps a picture-heavy project whole', async () => {
    const picture = `data:image/jpeg;base64,${'A'.repeat(3_000_000)}`;
    const heavy = project('p', { ideas: { ...emptyIdeas(), features: [{ id: 'i', text: 't', description: '', done: false, createdAt: 1, images: [picture, picture] }] } });
    await copy.replace('u', [heavy]);
    expect((await copy.read('u'))?.[0]?.ideas.features[0]?.images?.[1]?.length).toBe(picture.length);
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
    expect(read?.map((p) => [p.id, p.name, p.status])).toEqual([['a', '', 'idea'], ['c', 'c', 'idea']]);
  });

  it('adds its stores to a database of the same name that lacks them', async () => {
    await new Promise<void>((resolve) => {
      const request = factory.open('corvane', 1);
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
    });
    await copy.replace('u', [project('a')]);
    expect((await copy.read('u'))?.map((p) => p.id)).toEqual(['a']);
  });
});
