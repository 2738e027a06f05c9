import { useLayoutEffect, useState, type RefObject } from 'react';

/**
 * How many columns a laid-out grid has, from its used column template: one
 * length per track ("274px 274px 274px"). A template that is not resolved to
 * tracks (no layout, or no grid) counts as one column.
 */
export function columnsOf(template: string): number {
  if (template.includes('(')) return 1;
  return Math.max(1, template.split(/\s+/).filter((track) => track !== '' && track !== 'none').length);
}

/**
 * The number of columns of a grid element, read once the browser has laid it
 * out and again whenever its size changes; `guess` stands until then. Not read
 * at once: that would make the browser lay out the new screen an extra time
 * before its first frame.
 */
export function useGridColumns(ref: RefObject<HTMLElement | null>, guess: () => number): number {
  const [columns, setColumns] = useState(guess);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return undefined;
    const read = () => setColumns(columnsOf(getComputedStyle(element).gridTemplateColumns));
    const observer = new ResizeObserver(read);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return columns;
}
