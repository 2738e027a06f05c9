const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

const FIELD = 'input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled])';

function shown(element: HTMLElement): boolean {
  if (element.closest('[hidden]')) return false;
  const style = getComputedStyle(element);
  return style.display !== 'none' && style.visibility !== 'hidden';
}

/** The elements inside `container` that Tab reaches, in document order; hidden ones (the file choosers) are left out. */
export function focusablesIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(shown);
}

/** Where focus goes when a dialog opens: its first field, else its first control, else the dialog itself. */
export function initialFocusIn(container: HTMLElement): HTMLElement {
  const focusables = focusablesIn(container);
  return focusables.find((element) => element.matches(FIELD)) ?? focusables[0] ?? container;
}

/**
 * Where Tab (or Shift+Tab) from `from` goes inside `container`, wrapping at
 * either end; null when the browser's own move stays inside.
 */
export function wrappedTabTarget(container: HTMLElement, from: Element | null, backwards: boolean): HTMLElement | null {
  const focusables = focusablesIn(container);
  const first = focusables[0];
  const last = focusables[focusables.length - 1];
  if (!first || !last) return container;
  const inside = from !== null && container.contains(from);
  if (!inside || from === container) return backwards ? last : first;
  if (backwards && from === first) return last;
  if (!backwards && from === last) return first;
  return null;
}
