type ShortcutKeys = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

/**
 * The keys that open the search: Ctrl+K or Ctrl+F (Cmd on a Mac keyboard),
 * nothing else held. The key's place counts too, so a Cyrillic layout works.
 */
export function isSearchShortcut(event: ShortcutKeys): boolean {
  const key = event.key.toLowerCase();
  const letter = key === 'k' || key === 'f' || event.code === 'KeyK' || event.code === 'KeyF';
  return letter && (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey;
}

/** Whether a dialog already holds the window; the search never opens over one. */
export function dialogOpen(root: ParentNode): boolean {
  return root.querySelector('[aria-modal="true"], [role="dialog"]') !== null;
}
