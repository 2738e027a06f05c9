import { createContext, useContext, useEffect, useRef } from 'react';
import type { ScreenShortcut, ScreenShortcuts, ShortcutRegistry } from './registry';

export const ShortcutContext = createContext<ShortcutRegistry | null>(null);

/**
 * Answers one shortcut while the calling component is shown. The latest
 * handler runs, so it may be a new function on every render.
 */
export function useShortcut<K extends ScreenShortcut>(kind: K, handler: ScreenShortcuts[K]): void {
  const registry = useContext(ShortcutContext);
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => registry?.register(kind, latest), [registry, kind]);
}
