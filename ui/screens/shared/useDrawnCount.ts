import { startTransition, useEffect, useState } from 'react';

/** The browser window's inner size, in CSS pixels. */
export interface WindowSize {
  width: number;
  height: number;
}

/**
 * How many items of at least `itemWidth` × `itemHeight` pixels the window can
 * show at once: whole columns across (one at least), and rows down to the
 * window's lower edge, the cut one included.
 */
export function itemsPerWindow(
  itemWidth: number,
  itemHeight: number,
  view: WindowSize = { width: innerWidth, height: innerHeight },
): number {
  return Math.max(1, Math.floor(view.width / itemWidth)) * Math.max(1, Math.ceil(view.height / itemHeight));
}

/**
 * How many items of a long list to draw: `first` (what fills the window) until
 * the browser has painted the screen once, so it shows at once; then all of
 * them, in a render that React runs in slices that input may interrupt.
 */
export function useDrawnCount(length: number, first: number): number {
  const [all, setAll] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    // The browser starts the next frame only once it has rasterised the one
    // before, so the rest waits until the first screenful is on its way to the
    // screen instead of taking the cores from it; a task posted from that frame
    // callback runs after the frame.
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        timer = setTimeout(() => startTransition(() => setAll(true)));
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);
  return all ? length : Math.min(length, first);
}
