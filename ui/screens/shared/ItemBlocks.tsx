import type { ReactNode } from 'react';

/** How many cards one block holds. */
const BLOCK_SIZE = 50;

/** The items in runs of at most `size`, in order. */
export function blocksOf<T>(items: readonly T[], size = BLOCK_SIZE): T[][] {
  const blocks: T[][] = [];
  for (let start = 0; start < items.length; start += size) blocks.push(items.slice(start, start + size));
  return blocks;
}

/** How many items a block of a grid with `columns` columns holds: whole rows, about fifty items. */
export function gridBlockSize(columns: number): number {
  return columns * Math.ceil(BLOCK_SIZE / columns);
}

/**
 * A long list drawn in blocks of cards that the browser skips while they are
 * off screen (the sheet's `.item-block`). Skipping whole blocks rather than
 * single cards keeps the browser's per-frame visibility check to a few dozen
 * elements, where thousands of cards would cost it milliseconds every frame of
 * the animated background. In a grid, `size` must be whole rows, or a block
 * would end its last row early.
 */
export function ItemBlocks<T>({
  items,
  render,
  size = BLOCK_SIZE,
}: {
  items: readonly T[];
  render: (item: T) => ReactNode;
  size?: number;
}) {
  return blocksOf(items, size).map((block, index) => (
    // Keyed by place: when an item is added at the front, each block passes one
    // card on to the next instead of every block being built anew.
    <div className="item-block" key={index}>
      {block.map(render)}
    </div>
  ));
}
