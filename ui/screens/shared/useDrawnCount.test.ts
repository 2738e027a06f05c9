import { describe, expect, it } from 'vitest';
import { itemsPerWindow } from './useDrawnCount';

describe('items that fill the window', () => {
  it.each([
    [
      'a list of full-width cards counts the cut last row',
      Number.POSITIVE_INFINITY,
      50,
      { width: 1200, height: 750 },
      15,
    ],
    ['a grid counts whole columns only', 260, 80, { width: 1200, height: 750 }, 4 * 10],
    ['an item wider than the window still takes one column', 400, 400, { width: 300, height: 800 }, 2],
    ['a window lower than one item still shows one row', 100, 100, { width: 250, height: 40 }, 2],
    ['a window not laid out yet still draws one item', 100, 100, { width: 0, height: 0 }, 1],
  ])('%s', (_case, itemWidth, itemHeight, view, count) => {
    expect(itemsPerWindow(itemWidth, itemHeight, view)).toBe(count);
  });
});
