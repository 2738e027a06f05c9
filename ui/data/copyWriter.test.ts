import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CloudWrite } from './cloudWrites';
import { CopyWriter } from './copyWriter';
import { LocalCopy } from './localCopy';
import { OutboxRecords, type OutboxRecord } from './outbox';
import { emptyIdeas, type Project } from './records';
import { refusePuts, until } from './testing/localDatabase';

const U = 'u1';

function project(id: string, name = id): Project {
  return { id, name, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt: 1, ideas: emptyIdeas() };
}

const rename = (id: string, name: string): CloudWrite => ({
  path: ['users', U, 'projects', id],
  fields: { name, updatedAt: 2 },
});

let factory: IDBFactory;
let copy: LocalCopy;

function writerOver(saves: Pick<LocalCopy, 'save'>, saved: readonly Project[]) {
  const report = vi.fn<(error: unknown) => void>();
  const stored = vi.fn<(records: readonly OutboxRecord[]) => void>();
  return { writer: new CopyWriter(saves, U, saved, report, stored), report, stored };
}

/** Saves whose answer waits until let go, as a commit that takes a while does: the transaction itself is done. */
function slowCommits() {
  const held: (() => void)[] = [];
  return {
    async save(...args: Parameters<LocalCopy['save']>): Promise<OutboxRecord[]> {
      const records = await copy.save(...args);
      await new Promise<void>((resolve) => held.push(resolve));
      return records;
    },
    /** Resolves once a save's transaction has committed and its answer waits. */
    committed: () => until(() => held.length > 0),
    /** Lets the next save that commits answer. */
    async answer(): Promise<void> {
      await until(() => held.length > 0);
      held.shift()?.();
    },
  };
}

/** What a restarted program finds: the list's names and the names its outbox still has to send, in order. */
async function onDevice(): Promise<{ names: string[] | undefined; outbox: unknown[] }> {
  const later = new LocalCopy(factory);
  return {
    names: (await later.read(U))?.map((p) => p.name),
    outbox: (await new OutboxRecords(later).entries(U)).map((record) => record.fields.name),
  };
}

beforeEach(async () => {
  factory = new IDBFactory();
  copy = new LocalCopy(factory);
  await copy.replace(U, [project('a')]);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the copy writer', () => {
  it.each([
    { when: 'as it starts', meanwhile: () => Promise.resolve() },
    { when: 'while it commits', meanwhile: (slow: ReturnType<typeof slowCommits>) => slow.committed() },
  ])('stores the changes made $when together in the next save, every cloud write once', async ({ meanwhile }) => {
    const slow = slowCommits();
    const save = vi.spyOn(slow, 'save');
    const { writer, stored } = writerOver(slow, [project('a')]);
    const first = writer.write([project('a', 'A1')], [rename('a', 'A1')]);
    await meanwhile(slow);
    const later = [
      writer.write([project('a', 'A2')], [rename('a', 'A2')]),
      writer.write([project('a', 'A3'), project('b')], [rename('a', 'A3'), rename('b', 'b')]),
    ];
    await slow.answer();
    expect(await first).toBe(true);
    await slow.answer();
    expect(await Promise.all(later)).toEqual([true, true]);

    expect(save).toHaveBeenCalledTimes(2);
    expect(await onDevice()).toEqual({ names: ['A3', 'b'], outbox: ['A1', 'A2', 'A3', 'b'] });
    // Each save's records are the writes of the changes it holds.
    expect(stored.mock.calls.map(([records]) => records.map((record) => record.fields.name))).toEqual([
      ['A1'],
      ['A2', 'A3', 'b'],
    ]);
    expect(writer.pending).toEqual([]);
  });

  it('reports a failed save and tries it again, whole, backing off, until it commits; only then hands its records on', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const save = vi.spyOn(copy, 'save');
    const { writer, report, stored } = writerOver(copy, [project('a')]);
    expect(await writer.idle()).toBe(true);
    const refusal = refusePuts('projects');

    const first = writer.write([project('a', 'A1')], [rename('a', 'A1')]);
    expect(await writer.idle()).toBe(false);
    expect(report).toHaveBeenLastCalledWith(expect.objectContaining({ name: 'ConstraintError' }));
    expect([writer.failing, writer.pending]).toEqual([true, [rename('a', 'A1')]]);
    // A change made while the failed save waits goes with it.
    const second = writer.write([project('a', 'A2')], [rename('a', 'A2')]);

    for (const delay of [500, 1_000, 2_000, 4_000, 8_000, 15_000, 15_000]) {
      const attempts = save.mock.calls.length;
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(save).toHaveBeenCalledTimes(attempts);
      await vi.advanceTimersByTimeAsync(1);
      await until(() => report.mock.calls.length === attempts + 1);
      expect(save).toHaveBeenCalledTimes(attempts + 1);
    }
    expect(await writer.idle()).toBe(false);
    expect(stored).not.toHaveBeenCalled();

    refusal.mockRestore();
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(report).toHaveBeenLastCalledWith(null);
    expect([writer.failing, writer.pending]).toEqual([false, []]);
    expect(await writer.idle()).toBe(true);
    expect(stored).toHaveBeenCalledTimes(1);
    expect(stored.mock.calls[0]?.[0]).toEqual(await new OutboxRecords(copy).entries(U));
    expect(await onDevice()).toEqual({ names: ['A2'], outbox: ['A1', 'A2'] });
  });

  it('once stopped takes no change, yet still stores the one it took, at once when asked', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { writer } = writerOver(copy, [project('a')]);
    const refusal = refusePuts('projects');
    const taken = writer.write([project('a', 'A1')], [rename('a', 'A1')]);
    expect(await writer.idle()).toBe(false);

    writer.stop();
    expect(await writer.write([project('a', 'A2')], [rename('a', 'A2')])).toBe(false);
    refusal.mockRestore();
    writer.retryNow();
    // The attempt is under way: whoever waits for the writer waits for it.
    expect(await writer.idle()).toBe(true);
    expect(await taken).toBe(true);
    expect(await onDevice()).toEqual({ names: ['A1'], outbox: ['A1'] });
  });
});
