import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudQueue } from './cloudQueue';
import { CloudStore } from './cloudStore';
import { LocalCopy } from './localCopy';
import { OutboxRecords } from './outbox';
import { MemoryDocumentStore } from './testing/memoryDocuments';

const U = 'u1';
const projectPath = (id: string) => ['users', U, 'projects', id];
const ideaPath = (project: string, id: string) => [...projectPath(project), 'ideas', id];

let factory: IDBFactory;
let documents: MemoryDocumentStore;

/** A queue as one run of the program has it, over the device's database. */
function queue(uid: string | null = U): CloudQueue {
  const outbox = new CloudQueue(documents, new OutboxRecords(new LocalCopy(factory)), 5);
  outbox.setUid(uid);
  return outbox;
}

async function stored(): Promise<unknown[]> {
  return new OutboxRecords(new LocalCopy(factory)).entries(U);
}

/** The program ends offline once its writes are stored; the SDK's own queue ends with it. */
async function endOffline(outbox: CloudQueue): Promise<void> {
  await outbox.durable();
  await new Promise((resolve) => setTimeout(resolve, 0));
  documents.dropWaiting();
  documents.setOffline(false);
}

function refusal(code: string): Error {
  return Object.assign(new Error(`refused: ${code}`), { code });
}

beforeEach(() => {
  factory = new IDBFactory();
  documents = new MemoryDocumentStore();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

describe('the outbox', () => {
  it('keeps offline writes across a restart and sends them, one per document, before newer ones', async () => {
    documents.setOffline(true);
    const first = queue();
    void first.setMerged(projectPath('p'), { name: 'one' });
    // Stored and handed to the cloud on its own, so the next write of the project is another record.
    await first.durable();
    void first.setMerged(projectPath('p'), { name: 'two' });
    void first.setMerged(ideaPath('p', 'i'), { text: 'idea' });
    expect(first.getSnapshot().unsent).toBe(3);
    expect(first.unsent(U)).toEqual({ projects: new Set(['p']), ideas: new Set(['p/i']) });
    await endOffline(first);

    const second = queue();
    const newer = second.setMerged(projectPath('p'), { name: 'three' });
    await newer;
    await vi.waitFor(async () => expect(await stored()).toEqual([]));
    // The two stored writes of the project went out as one, the later fields winning.
    expect(documents.writes.map((w) => w.fields?.name ?? w.fields?.text)).toEqual(['two', 'idea', 'three']);
    expect(documents.get(projectPath('p'))?.name).toBe('three');
    expect(second.getSnapshot().unsent).toBe(0);
  });

  it('tries a transient failure again and keeps a refusal, marked, until it is retried', async () => {
    let unavailable = 2;
    let refuse = true;
    documents.refuse = (path) => {
      if (path.endsWith('/flaky') && unavailable-- > 0) return refusal('unavailable');
      if (path.endsWith('/big') && refuse) return refusal('invalid-argument');
      return undefined;
    };
    const outbox = queue();
    await outbox.setMerged(ideaPath('p', 'flaky'), { text: 'sent at the third try' });
    await expect(outbox.setMerged(ideaPath('p', 'big'), { text: 'too big' })).rejects.toThrow('invalid-argument');
    expect(outbox.getSnapshot()).toMatchObject({
      unsent: 1,
      refused: new Map([['p/big', 'refused: invalid-argument']]),
    });
    expect(await stored()).toMatchObject([{ path: ideaPath('p', 'big'), refused: 'refused: invalid-argument' }]);

    // Still refused after a restart, and not sent on its own.
    const restarted = queue();
    await vi.waitFor(() => expect(restarted.getSnapshot().refused.has('p/big')).toBe(true));
    refuse = false;
    restarted.retry('p/big');
    await vi.waitFor(() => expect(restarted.getSnapshot()).toMatchObject({ unsent: 0, refused: new Map() }));
    expect(documents.get(ideaPath('p', 'big'))?.text).toBe('too big');
    expect(documents.get(ideaPath('p', 'flaky'))?.text).toBe('sent at the third try');
  });

  it('sends only the signed-in user\u2019s writes', async () => {
    documents.setOffline(true);
    const outbox = queue();
    void outbox.setMerged(projectPath('mine'), { name: 'mine' });
    await endOffline(outbox);
    const other = queue('someone else');
    await expect(other.setMerged(projectPath('x'), { name: 'x' })).rejects.toThrow('signed-in');
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(documents.writes).toEqual([]);
    expect(other.getSnapshot().unsent).toBe(0);
  });

  it('holds writes while the cloud does not answer, one per document, and sends them when it does', async () => {
    const outbox = queue();
    outbox.setReachable(false);
    const writes = [
      outbox.setMerged(ideaPath('p', 'i'), { done: true, text: 'first' }),
      outbox.setMerged(projectPath('p'), { name: 'renamed' }),
      outbox.setMerged(ideaPath('p', 'i'), { done: false }),
      outbox.setMerged(ideaPath('p', 'i'), { done: true, text: 'last' }),
    ];
    await outbox.durable();
    expect(outbox.getSnapshot().unsent).toBe(2);
    expect(await stored()).toHaveLength(2);
    expect(documents.writes).toEqual([]);

    // A restart while held: the stored writes come back as they were merged.
    const restarted = queue();
    restarted.setReachable(false);
    await vi.waitFor(() => expect(restarted.getSnapshot().unsent).toBe(2));
    expect(documents.writes).toEqual([]);
    restarted.setReachable(true);
    await vi.waitFor(async () => expect(await stored()).toEqual([]));
    expect(documents.writes.map((w) => w.fields)).toEqual([{ done: true, text: 'last' }, { name: 'renamed' }]);
    // The first run's callers are answered by their own queue, which the cloud reaches again too.
    outbox.setReachable(true);
    await Promise.all(writes);
  });

  it('gathers a burst of writes into one record and one write per document, sent after it is stored', async () => {
    const records = new OutboxRecords(new LocalCopy(factory));
    const write = vi.spyOn(records, 'write');
    const outbox = new CloudQueue(documents, records, 5, 30);
    outbox.setUid(U);
    const writes = [
      outbox.setMerged(ideaPath('p', 'i'), { text: 'idea', done: false, images: ['data:image/png;base64,AA'] }),
      outbox.setMerged(ideaPath('p', 'j'), { text: 'other' }),
      outbox.setMerged(ideaPath('p', 'i'), { done: true }),
    ];
    expect(outbox.getSnapshot().unsent).toBe(2);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(write).not.toHaveBeenCalled();
    expect(documents.writes).toEqual([]);

    await Promise.all(writes);
    // The later write of the idea joined the whole one: everything is sent.
    expect(documents.writes.map((w) => w.fields)).toEqual([
      { text: 'idea', done: true, images: ['data:image/png;base64,AA'] },
      { text: 'other' },
    ]);
    expect(write.mock.calls[0]?.[0]).toHaveLength(2);
    await vi.waitFor(async () => expect(await stored()).toEqual([]));
  });

  it('stores what has gathered at once when asked whether everything is durable', async () => {
    documents.setOffline(true);
    const outbox = new CloudQueue(documents, new OutboxRecords(new LocalCopy(factory)), 5, 60_000);
    outbox.setUid(U);
    void outbox.setMerged(ideaPath('p', 'i'), { text: 'kept' });
    await outbox.durable();
    expect(await stored()).toMatchObject([{ path: ideaPath('p', 'i'), fields: { text: 'kept' } }]);
  });

  it('sends an idea\u2019s pictures only while the cloud is not known to hold them', async () => {
    const outbox = queue();
    const cloud = new CloudStore(outbox, () => 1_000, outbox);
    const photo = 'data:image/jpeg;base64,/9j/AAAA';
    const idea = {
      id: 'i',
      text: 'with a photo',
      description: '',
      done: false,
      createdAt: 1,
      updatedAt: 1,
      images: [photo],
    };
    const sent = () => documents.writes.at(-1)?.fields ?? {};

    await cloud.writeIdea(U, 'p', 'features', idea);
    expect(sent().images).toEqual([photo]);
    await cloud.writeIdea(U, 'p', 'features', { ...idea, done: true, images: [photo] });
    expect(sent()).not.toHaveProperty('images');
    expect(documents.get(ideaPath('p', 'i'))).toMatchObject({ done: true, images: [photo] });

    // Other pictures go whole.
    const other = 'data:image/png;base64,iVBO';
    await cloud.writeIdea(U, 'p', 'features', { ...idea, text: 'renamed', images: [other] });
    expect(sent().images).toEqual([other]);
    expect(documents.get(ideaPath('p', 'i'))).toMatchObject({ text: 'renamed', images: [other] });

    // A new run knows nothing of the cloud's pictures yet.
    const restarted = queue();
    await new CloudStore(restarted, () => 2_000, restarted).writeIdea(U, 'p', 'features', { ...idea, images: [other] });
    expect(sent().images).toEqual([other]);
  });

  it('still sends a write it could not store, when the device is full', async () => {
    const records = new OutboxRecords(new LocalCopy(factory));
    vi.spyOn(records, 'write').mockRejectedValue(
      new DOMException('The quota has been exceeded.', 'QuotaExceededError'),
    );
    const outbox = new CloudQueue(documents, records, 5);
    outbox.setUid(U);
    await outbox.setMerged(projectPath('p'), { name: 'kept in memory' });
    expect(documents.get(projectPath('p'))?.name).toBe('kept in memory');
    expect(outbox.getSnapshot().unsent).toBe(0);
    expect(console.error).toHaveBeenCalledWith('[Outbox] store:', expect.any(DOMException));
  });
});
