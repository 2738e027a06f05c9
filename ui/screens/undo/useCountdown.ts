import { useEffect, useRef } from 'react';

/**
 * Calls `onEnd` once `ms` have passed while not `paused`; the time counts
 * on from where it stopped after a pause, and starts afresh when `key` changes.
 */
export function useCountdown(key: number, ms: number, paused: boolean, onEnd: () => void): void {
  const end = useRef(onEnd);
  const left = useRef(ms);
  useEffect(() => {
    end.current = onEnd;
  });
  // Before the timer below: a new key starts from the whole time.
  useEffect(() => {
    left.current = ms;
  }, [key, ms]);
  useEffect(() => {
    if (paused) return undefined;
    const started = Date.now();
    const timer = setTimeout(() => end.current(), left.current);
    return () => {
      clearTimeout(timer);
      left.current -= Date.now() - started;
    };
  }, [key, ms, paused]);
}
