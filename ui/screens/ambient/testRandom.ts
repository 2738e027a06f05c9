import type { RandomSource } from './particles';

/** mulberry32: a small seeded generator so runs repeat exactly. */
export function seededRandom(seed: number): RandomSource {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Hands out the given numbers in order and fails loudly when they run out. */
export function scriptedRandom(...values: number[]): RandomSource & { left(): number } {
  let next = 0;
  const source = () => {
    const value = values[next++];
    if (value === undefined) throw new Error('the scripted random source ran out');
    return value;
  };
  return Object.assign(source, { left: () => values.length - next });
}
