import { describe, expect, it } from 'vitest';
import { blocksOf, gridBlockSize } from './ItemBlocks';

describe('blocks of a list', () => {
  it.each([
    ['no item', 0, []],
    ['fewer than a block', 3, [3]],
    ['exactly one block', 50, [50]],
    ['one more than a block', 51, [50, 1]],
    ['several blocks and a rest', 120, [50, 50, 20]],
  ])('%s', (_case, length, sizes) => {
    const items = Array.from({ length }, (_, i) => i);
    const blocks = blocksOf(items);
    expect(blocks.map((block) => block.length)).toEqual(sizes);
    expect(blocks.flat()).toEqual(items);
  });
});

describe('blocks of a grid', () => {
  it.each([
    [1, 50],
    [3, 51],
    [4, 52],
    [7, 56],
    [60, 60],
  ])('with %i columns hold whole rows: %i cards', (columns, size) => {
    expect(gridBlockSize(columns)).toBe(size);
    expect(size % columns).toBe(0);
  });
});
