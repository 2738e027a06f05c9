import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Reconnector, type WatchedListener } from './reconnector';

const T0 = Date.UTC(2025, 0, 1);

/** The cloud's endpoint as the probe sees it, and every probe and reconnection, in ms since the start. */
class FakeLink {
  up = true;
  readonly probes: number[] = [];
  readonly reconnections: number[] = [];

  probe = (): Promise<boolean> => {
    this.probes.push(Date.now() - T0);
    return Promise.resolve(this.up);
  };

  reconnect = (): Promise<void> => {
    this.reconnections.push(Date.now() - T0);
    return Promise.resolve();
  };
}

let link: FakeLink;
let reconnector: Reconnector;

beforeEach(() => {
  vi.useFakeTimers({ now: T0, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  link = new FakeLink();
  reconnector = new Reconnector(link);
});

afterEach(() => {
  reconnector.stop();
  vi.useRealTimers();
});

/** What the SDK does at one moment of a run: its listener reports, a write is handed over or settles, the link changes. */
interface Run {
  listener: WatchedListener;
  /** Hands a write to the SDK. */
  write(): void;
  /** Settles the oldest write still waiting. */
  settle(): void;
}

type Step = [at: number, act: (run: Run) => void];

/** Plays the steps in order, then lets the run go on until `until` ms. */
async function play(steps: Step[], until: number): Promise<void> {
  const waiting: (() => void)[] = [];
  const run: Run = {
    listener: reconnector.listener(),
    write: () => waiting.push(reconnector.write()),
    settle: () => waiting.shift()?.(),
  };
  for (const [at, act] of steps) {
    await vi.advanceTimersByTimeAsync(at - (Date.now() - T0));
    act(run);
  }
  await vi.advanceTimersByTimeAsync(until - (Date.now() - T0));
}

describe('the reconnector', () => {
  it.each<[string, Step[], number[], number[]]>([
    [
      'writes answered within 4 s, a listener answered by the cloud: nothing is probed',
      [
        [0, (run) => run.listener.report(false)],
        [0, (run) => run.write()],
        [3_900, (run) => run.settle()],
        [5_000, (run) => run.write()],
        [8_000, (run) => run.settle()],
      ],
      [],
      [],
    ],
    [
      'a write stalls while the link is cut, and the link comes back: reconnected at the first answer',
      [
        [0, () => (link.up = false)],
        [1_000, (run) => run.write()],
        [8_000, () => (link.up = true)],
        // Over the new connection the write goes through.
        [9_500, (run) => run.settle()],
      ],
      [5_000, 6_000, 7_000, 8_000, 9_000],
      [9_000],
    ],
    [
      'a slow write over a link that answers throughout: probed, never reconnected',
      [
        [0, (run) => run.write()],
        [8_500, (run) => run.settle()],
      ],
      [4_000, 5_000, 6_000, 7_000, 8_000],
      [],
    ],
    [
      'a listener left on the cache while the endpoint answers: reconnected once it has been so for 4 s',
      [
        [0, (run) => run.listener.report(false)],
        [1_000, (run) => run.listener.report(true)],
        [5_500, (run) => run.listener.report(false)],
      ],
      [3_000, 4_000, 5_000],
      [5_000],
    ],
    [
      'a listener on the cache for a moment: never probed',
      [
        [1_000, (run) => run.listener.report(true)],
        [2_500, (run) => run.listener.report(false)],
      ],
      [],
      [],
    ],
    [
      'a write acknowledged restarts the 4 s of the next one',
      [
        [0, (run) => run.write()],
        [2_000, (run) => run.write()],
        [3_500, (run) => run.settle()],
        [7_000, (run) => run.settle()],
      ],
      [],
      [],
    ],
    [
      'a write still waits after the listeners are back on their own: the write stream is reconnected',
      [
        [0, () => (link.up = false)],
        [1_000, (run) => run.write()],
        [1_000, (run) => run.listener.report(false)],
        [6_000, () => (link.up = true)],
        [6_500, (run) => run.listener.report(false)],
        [7_500, (run) => run.settle()],
      ],
      [5_000, 6_000, 7_000],
      [7_000],
    ],
  ])('%s', async (_case, steps, probes, reconnections) => {
    await play(steps, 30_000);
    expect(link.probes).toEqual(probes);
    expect(link.reconnections).toEqual(reconnections);
  });

  it('reconnects less and less often while the SDK stays behind, and starts over after the outage', async () => {
    const listener = reconnector.listener();
    listener.report(true);
    await vi.advanceTimersByTimeAsync(130_000);
    expect(link.reconnections).toEqual([4_000, 8_000, 16_000, 32_000, 64_000, 124_000]);
    expect(link.probes.slice(0, 4)).toEqual([2_000, 3_000, 4_000, 5_000]);

    listener.report(false);
    await vi.advanceTimersByTimeAsync(10_000);
    const probed = link.probes.length;
    listener.report(true);
    await vi.advanceTimersByTimeAsync(4_000);
    expect(link.reconnections.at(-1)).toBe(144_000);
    expect(link.probes.length).toBe(probed + 3);
  });

  it('neither probes nor reconnects once stopped, nor for a listener that stopped on the cache', async () => {
    const stopped = reconnector.listener();
    stopped.report(true);
    stopped.stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(link.probes).toEqual([]);

    reconnector.listener().report(true);
    reconnector.write();
    reconnector.stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(link.probes).toEqual([]);
    expect(link.reconnections).toEqual([]);
  });
});
