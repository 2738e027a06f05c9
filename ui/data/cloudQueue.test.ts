import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudQueue } from './cloudQueue';
import { LocalCopy } from './localCopy';
import { OutboxRecords, type OutboxRecord } from './outbox';
import type { DocumentData, Path } from './services';
import { until } from './testing/localDatabase';
import { MemoryDocumentStore } from './testing/memoryDocuments';

const U = 'u1';
const projectPath = (id: string, uid = U) => ['users', uid, 'projects', id];
const ideaPath = (project: string, id: string) => [...projectPath(project), 'ideas', id];

let factory: IDBFactory;
let copy: LocalCopy;
let documents: MemoryDocumentStore;
let clock: number;

/** A queue as one run of the program has it, over the device's database, signed in as `uid`. */
function queue(uid: string | null = U, records = new OutboxRecords(copy)): CloudQueue {
  const outbox = new CloudQueue(documents, records, 5, () => clock);
  outbox.setUid(uid);
  return outbox;
}

/** Stores cloud writes as a save of a change does, a record each, and answers with the records. */
function store(uid: string, ...writes: [Path, DocumentData][]): Promise<OutboxRecord[]> {
  return copy.save(
    uid,
    { put: [], remove: [], order: null, pictures: [] },
    writes.map(([path, fields]) => ({ path, fields })),
  );
}

/** The records a restarted program would find for `uid`. */
async function stored(uid = U): Promise<Omit<OutboxRecord, 'seq' | 'uid'>[]> {
  const records = await new OutboxRecords(new LocalCopy(factory)).entries(uid);
  return records.map(({ path, fields, refused }) => ({ path, fields, refused }));
}

const drained = (uid = U) => until(async () => (await stored(uid)).length === 0);

/** What reached the cloud, in order. */
const sent = () => documents.writes.map((write) => [write.path, write.fields]);

function refusal(code: string): Error {
  return Object.assign(new Error(`refused: ${code}`), { code });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  factory = new IDBFactory();
  copy = new LocalCopy(factory);
  documents = new MemoryDocumentStore();
  clock = 1_000;
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the cloud queue', () => {
  it('sends the writes stored before a restart first, in order, one per document, and none of them twice', async () => {
    documents.setOffline(true);
    const first = queue();
    first.take(await store(U, [projectPath('p'), { name: 'one', emoji: '🌱' }]));
    first.take(await store(U, [projectPath('p'), { name: 'two' }], [ideaPath('p', 'i'), { text: 'idea' }]));
    expect(first.getSnapshot().unsent).toBe(3);
    // The run ends unanswered: what it handed to the cloud's client goes with it.
    documents.dropWaiting();
    documents.setOffline(false);

    // A change stored as the next run starts, before it has read what the last one left.
    const newer = await store(U, [projectPath('p'), { name: 'three' }]);
    const second = queue();
    second.take(newer);
    await drained();
    expect(sent()).toEqual([
      ['users/u1/projects/p', { name: 'two', emoji: '🌱' }],
      ['users/u1/projects/p/ideas/i', { text: 'idea' }],
      ['users/u1/projects/p', { name: 'three' }],
    ]);
    expect(second.getSnapshot()).toMatchObject({ unsent: 0, waitingSince: null });

    // A third run has nothing left of them: its own write is all it sends.
    const third = queue();
    third.take(await store(U, [projectPath('q'), { name: 'q' }]));
    await drained();
    expect(sent().map(([path]) => path)).toEqual([
      'users/u1/projects/p',
      'users/u1/projects/p/ideas/i',
      'users/u1/projects/p',
      'users/u1/projects/q',
    ]);
  });

  it('holds writes while the cloud does not answer, then sends one per document, the later fields winning', async () => {
    const outbox = queue();
    outbox.setReachable(false);
    const writes: [Path, DocumentData][] = [
      [ideaPath('p', 'i'), { done: true, text: 'first' }],
      [projectPath('p'), { name: 'renamed' }],
      [ideaPath('p', 'i'), { done: false }],
      [ideaPath('p', 'i'), { done: true, images: [] }],
    ];
    for (const write of writes) outbox.take(await store(U, write));
    await until(async () => (await stored()).length === 4);
    expect(outbox.getSnapshot()).toMatchObject({ unsent: 4, waitingSince: null });
    expect(outbox.unsent(U)).toEqual({
      projects: new Set(['p']),
      ideas: new Set(['p/i']),
      fields: new Map([
        ['p/i', new Set(['done', 'text', 'images'])],
        ['p', new Set(['name'])],
      ]),
    });
    expect(documents.writes).toEqual([]);

    outbox.setReachable(true);
    await drained();
    expect(sent()).toEqual([
      ['users/u1/projects/p/ideas/i', { done: true, text: 'first', images: [] }],
      ['users/u1/projects/p', { name: 'renamed' }],
    ]);
    expect(outbox.getSnapshot().unsent).toBe(0);
  });

  it('tells since when the oldest write handed to the cloud has waited for its answer', async () => {
    documents.setOffline(true);
    const outbox = queue();
    outbox.take(await store(U, [projectPath('p'), { name: 'p' }]));
    await until(() => documents.waiting === 1);
    expect(outbox.getSnapshot().waitingSince).toBe(1_000);
    clock = 2_000;
    outbox.take(await store(U, [projectPath('q'), { name: 'q' }]));
    await until(() => documents.waiting === 2);
    expect(outbox.getSnapshot().waitingSince).toBe(1_000);

    documents.setOffline(false);
    await until(() => outbox.getSnapshot().waitingSince === null);
    expect(outbox.getSnapshot().unsent).toBe(0);
  });

  it('tries a write that failed for a while again, backing off, and lets no later write of its document overtake it', async () => {
    // The first two tries of the first write find the cloud unavailable.
    let failures = 2;
    const write = documents.setMerged.bind(documents);
    const setMerged = vi
      .spyOn(documents, 'setMerged')
      .mockImplementation((path, fields) =>
        fields.text === 'a' && failures-- > 0 ? Promise.reject(refusal('unavailable')) : write(path, fields),
      );
    const outbox = queue();
    outbox.take(await store(U, [ideaPath('p', 'i'), { text: 'a' }]));
    await until(() => failures === 1);
    clock = 2_000;
    outbox.take(await store(U, [ideaPath('p', 'i'), { text: 'ab' }]));
    // Still waiting for an answer since it was first handed over.
    expect(outbox.getSnapshot()).toMatchObject({ unsent: 2, waitingSince: 1_000 });

    const attempts = () => setMerged.mock.calls.filter(([, fields]) => fields.text === 'a').length;
    for (const delay of [5, 10]) {
      const before = attempts();
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(attempts()).toBe(before);
      await vi.advanceTimersByTimeAsync(1);
      expect(attempts()).toBe(before + 1);
    }
    await drained();
    expect(documents.get(ideaPath('p', 'i'))).toEqual({ text: 'ab' });
    expect(outbox.getSnapshot()).toMatchObject({ unsent: 0, waitingSince: null });
  });

  it.each([
    { settle: 'retry', cloud: { text: 'too big' } },
    { settle: 'discard', cloud: undefined },
  ] as const)(
    'keeps a refused write, marked on the device and out of the count, until it is settled by $settle',
    async ({ settle, cloud }) => {
      let refusing = true;
      const refuse = vi.fn((path: string) =>
        refusing && path.endsWith('/big') ? refusal('invalid-argument') : undefined,
      );
      documents.refuse = refuse;
      const outbox = queue();
      outbox.take(await store(U, [ideaPath('p', 'big'), { text: 'too big' }]));
      await until(() => outbox.getSnapshot().refused.size === 1);
      outbox.setReachable(false);
      outbox.take(await store(U, [ideaPath('p', 'small'), { text: 'small' }]));
      expect(outbox.getSnapshot()).toEqual({
        unsent: 1,
        refused: new Map([['p/big', 'refused: invalid-argument']]),
        waitingSince: null,
      });
      // The merge must not undo it while it is kept.
      expect(outbox.unsent(U).ideas).toEqual(new Set(['p/big', 'p/small']));
      await until(async () => (await stored()).some((record) => record.refused !== undefined));
      expect(await stored()).toEqual([
        { path: ideaPath('p', 'big'), fields: { text: 'too big' }, refused: 'refused: invalid-argument' },
        { path: ideaPath('p', 'small'), fields: { text: 'small' } },
      ]);

      // Still refused after a restart, and not sent again on its own.
      const restarted = queue();
      await until(() => restarted.getSnapshot().refused.has('p/big'));
      await until(async () => (await stored()).length === 1);
      expect(restarted.getSnapshot().unsent).toBe(0);
      expect(refuse.mock.calls.filter(([path]) => path.endsWith('/big'))).toHaveLength(1);

      refusing = false;
      restarted[settle]('p/big');
      await drained();
      expect(restarted.getSnapshot()).toMatchObject({ unsent: 0, refused: new Map() });
      expect(documents.get(ideaPath('p', 'big'))).toEqual(cloud);
    },
  );

  it('takes an acknowledged write off the device even when the first removal fails, so a restart does not send it again', async () => {
    const records = new OutboxRecords(copy);
    vi.spyOn(records, 'remove').mockRejectedValueOnce(
      new DOMException('The quota has been exceeded.', 'QuotaExceededError'),
    );
    const outbox = queue(U, records);
    outbox.take(await store(U, [projectPath('p'), { name: 'sent once' }]));
    await until(() => vi.mocked(console.error).mock.calls.some(([message]) => message === '[Outbox] remove:'));
    expect(outbox.getSnapshot().unsent).toBe(0);
    expect(await stored()).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(1_000);
    await drained();
    const restarted = queue();
    restarted.take(await store(U, [projectPath('q'), { name: 'q' }]));
    await drained();
    expect(sent()).toEqual([
      ['users/u1/projects/p', { name: 'sent once' }],
      ['users/u1/projects/q', { name: 'q' }],
    ]);
  });

  it('leaves another user\u2019s writes stored and unsent, and sends them at that user\u2019s sign-in', async () => {
    const outbox = queue();
    outbox.take(await store('u2', [projectPath('x', 'u2'), { name: 'theirs' }]));
    outbox.take(await store(U, [projectPath('p'), { name: 'mine' }]));
    await drained();
    expect(sent()).toEqual([['users/u1/projects/p', { name: 'mine' }]]);
    expect(outbox.getSnapshot().unsent).toBe(0);
    expect(await stored('u2')).toHaveLength(1);

    outbox.setUid('u2');
    await drained('u2');
    expect(sent().map(([path]) => path)).toEqual(['users/u1/projects/p', 'users/u2/projects/x']);
  });

  it('takes off the device a write the cloud acknowledged after its user signed out, so it is not sent again', async () => {
    documents.setOffline(true);
    const setMerged = vi.spyOn(documents, 'setMerged');
    const outbox = queue();
    outbox.take(await store(U, [projectPath('p'), { name: 'sent once' }]));
    await until(() => documents.waiting === 1);
    outbox.setUid(null);
    documents.setOffline(false);
    await setMerged.mock.results[0]?.value;

    outbox.setUid(U);
    outbox.take(await store(U, [projectPath('q'), { name: 'q' }]));
    await drained();
    expect(sent().map(([path]) => path)).toEqual(['users/u1/projects/p', 'users/u1/projects/q']);
  });
});
