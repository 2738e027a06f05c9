import { useEffect, useRef, useState } from 'react';

export const GREETING_INTERVAL_MS = 120_000;
/** The fade of the greeting in the style sheet: the text is swapped while it is hidden. */
export const GREETING_FADE_MS = 400;

/**
 * The position in a greetings list of `length` entries: random at first, then
 * one on every two minutes, hidden for the fade around each step.
 */
export function useGreeting(length: number): { index: number; visible: boolean } {
  const [index, setIndex] = useState(() => Math.floor(Math.random() * length));
  const [visible, setVisible] = useState(true);
  const swap = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    const timer = setInterval(() => {
      setVisible(false);
      clearTimeout(swap.current);
      swap.current = setTimeout(() => {
        setIndex((current) => (current + 1) % length);
        setVisible(true);
      }, GREETING_FADE_MS);
    }, GREETING_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [length]);

  // A step under way finishes across a change of list; only leaving the screen drops it.
  useEffect(() => () => clearTimeout(swap.current), []);

  return { index: length > 0 ? index % length : 0, visible };
}
