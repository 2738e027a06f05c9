import { CATEGORY_IDS, type CategoryId } from '../../data/records';

export type ShortcutKeys = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

/** Which screen is shown; shortcuts differ by it and none work before sign-in. */
export type ShortcutScreen = 'list' | 'project' | 'settings' | 'signed-out';

export interface ShortcutContext {
  screen: ShortcutScreen;
  /** Whether the key goes to a field: there the keys type, and only Escape still acts. */
  typing: boolean;
  /** Whether a dialog holds the window: it takes its own keys (Escape closes it). */
  dialogOpen: boolean;
  /** Whether a deletion can still be undone. */
  undoOffered: boolean;
}

export type ShortcutAction =
  | { kind: 'new' }
  | { kind: 'search' }
  | { kind: 'settings' }
  | { kind: 'back' }
  | { kind: 'leave-field' }
  | { kind: 'category'; category: CategoryId }
  | { kind: 'delete-selected' }
  | { kind: 'undo' }
  | { kind: 'help' };

/**
 * The character a key gives without Shift, for matching shortcuts: the key
 * itself when it is a Latin letter, digit or comma, otherwise the character
 * of the key's place on a US keyboard, so Ctrl+K works on a Cyrillic layout
 * and Ctrl+1 on a French one.
 */
function baseCharacter({ key, code }: ShortcutKeys): string {
  if (/^[a-z0-9,]$/i.test(key)) return key.toLowerCase();
  const place = /^(?:Key([A-Z])|Digit([0-9])|Numpad([0-9]))$/.exec(code);
  if (place) return (place[1] ?? place[2] ?? place[3] ?? '').toLowerCase();
  return code === 'Comma' ? ',' : '';
}

/** Ctrl (Cmd on a Mac keyboard) and the key, nothing else held. */
function controlCharacter(event: ShortcutKeys): string | null {
  const control = event.ctrlKey || event.metaKey;
  return control && !event.altKey && !event.shiftKey ? baseCharacter(event) : null;
}

const noModifiers = (event: ShortcutKeys) => !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey;

/** The keys that open the search: Ctrl+K or Ctrl+F. */
export function isSearchShortcut(event: ShortcutKeys): boolean {
  const character = controlCharacter(event);
  return character === 'k' || character === 'f';
}

/** What a key press does where it happens; null when it is no shortcut there. */
export function shortcutFor(event: ShortcutKeys, context: ShortcutContext): ShortcutAction | null {
  const { screen, typing } = context;
  if (screen === 'signed-out') return null;
  if (context.dialogOpen) return null;
  // Escape first leaves a field, so a stray press never takes unsaved text off the screen.
  if (event.key === 'Escape' && noModifiers(event)) {
    if (typing) return { kind: 'leave-field' };
    return screen === 'list' ? null : { kind: 'back' };
  }
  if (typing) return null;
  if (isSearchShortcut(event)) return { kind: 'search' };

  if (
    (event.key === '?' && !event.ctrlKey && !event.metaKey && !event.altKey) ||
    (event.key === 'F1' && noModifiers(event))
  )
    return { kind: 'help' };
  if (event.key === 'Delete' && noModifiers(event)) return screen === 'project' ? { kind: 'delete-selected' } : null;

  const character = controlCharacter(event);
  if (character === 'n') return screen === 'settings' ? null : { kind: 'new' };
  if (character === ',') return screen === 'settings' ? null : { kind: 'settings' };
  if (character === 'z') return context.undoOffered ? { kind: 'undo' } : null;
  const category = character !== null && /^[1-4]$/.test(character) ? CATEGORY_IDS[Number(character) - 1] : undefined;
  return category && screen === 'project' ? { kind: 'category', category } : null;
}

/** The screen at a route's path. */
export function screenAt(pathname: string, signedIn: boolean): ShortcutScreen {
  if (!signedIn) return 'signed-out';
  if (pathname.toLowerCase().startsWith('/project/')) return 'project';
  if (/^\/settings\/?$/i.test(pathname)) return 'settings';
  return 'list';
}

/** Whether keys pressed on `target` type into it: a text field, a list box or editable text. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target.closest('[contenteditable]:not([contenteditable="false"])')) return true;
  return target instanceof HTMLInputElement && !NOT_TYPED.has(target.type);
}

const NOT_TYPED: ReadonlySet<string> = new Set([
  'button',
  'checkbox',
  'color',
  'file',
  'image',
  'radio',
  'range',
  'reset',
  'submit',
]);

/** Whether a dialog already holds the window. */
export function dialogOpen(root: ParentNode): boolean {
  return root.querySelector('[aria-modal="true"], [role="dialog"]') !== null;
}
