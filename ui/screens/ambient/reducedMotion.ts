import { useCallback, useSyncExternalStore } from 'react';

export const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

/** The window service that tells the system's motion preference; absent, as in some test windows, it asks for none. */
export interface MotionHost {
  matchMedia?: (query: string) => Pick<MediaQueryList, 'matches' | 'addEventListener' | 'removeEventListener'>;
}

/** Whether the system asks for less motion. */
export function prefersReducedMotion(host: MotionHost): boolean {
  return host.matchMedia?.(REDUCED_MOTION_QUERY).matches ?? false;
}

function subscribe(host: MotionHost, onChange: () => void): () => void {
  const query = host.matchMedia?.(REDUCED_MOTION_QUERY);
  query?.addEventListener('change', onChange);
  return () => query?.removeEventListener('change', onChange);
}

/** The system's motion preference, followed as it changes. */
export function useReducedMotion(host: MotionHost = window): boolean {
  const follow = useCallback((onChange: () => void) => subscribe(host, onChange), [host]);
  return useSyncExternalStore(follow, () => prefersReducedMotion(host));
}
