// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import {
  isTypingTarget,
  screenAt,
  shortcutFor,
  type ShortcutAction,
  type ShortcutContext,
  type ShortcutKeys,
} from './keymap';

const key = (k: string, code: string, held: Partial<ShortcutKeys> = {}): ShortcutKeys => ({
  key: k,
  code,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...held,
});
const ctrl = (k: string, code: string, held: Partial<ShortcutKeys> = {}) => key(k, code, { ctrlKey: true, ...held });

const AT: Record<'list' | 'project' | 'settings', ShortcutContext> = {
  list: { screen: 'list', typing: false, dialogOpen: false, undoOffered: false },
  project: { screen: 'project', typing: false, dialogOpen: false, undoOffered: false },
  settings: { screen: 'settings', typing: false, dialogOpen: false, undoOffered: false },
};
const typing = (context: ShortcutContext) => ({ ...context, typing: true });

describe('shortcutFor', () => {
  it.each<[string, ShortcutKeys, ShortcutContext, ShortcutAction | null]>([
    ['Ctrl+N on the list: a new project', ctrl('n', 'KeyN'), AT.list, { kind: 'new' }],
    ['Ctrl+N on a project: the quick input', ctrl('n', 'KeyN'), AT.project, { kind: 'new' }],
    ['Ctrl+N in the settings: nothing', ctrl('n', 'KeyN'), AT.settings, null],
    ['Ctrl+N typed in a field: nothing', ctrl('n', 'KeyN'), typing(AT.project), null],
    ['Cmd+N on a Mac keyboard', key('n', 'KeyN', { metaKey: true }), AT.list, { kind: 'new' }],
    ['Ctrl+Shift+N: nothing', ctrl('N', 'KeyN', { shiftKey: true }), AT.list, null],
    ['Ctrl+Alt+N (AltGr): nothing', ctrl('n', 'KeyN', { altKey: true }), AT.list, null],
    ['N alone: nothing', key('n', 'KeyN'), AT.list, null],
    ['Ctrl+N on a Cyrillic layout', ctrl('т', 'KeyN'), AT.list, { kind: 'new' }],
    ['Ctrl+, : the settings', ctrl(',', 'Comma'), AT.project, { kind: 'settings' }],
    ['Ctrl+, on a Cyrillic layout', ctrl('б', 'Comma'), AT.list, { kind: 'settings' }],
    ['Ctrl+, in the settings already: nothing', ctrl(',', 'Comma'), AT.settings, null],
    ['Ctrl+, in a field: nothing', ctrl(',', 'Comma'), typing(AT.list), null],
    ['Escape on a project: back', key('Escape', 'Escape'), AT.project, { kind: 'back' }],
    ['Escape in the settings: back', key('Escape', 'Escape'), AT.settings, { kind: 'back' }],
    ['Escape in a field: out of the field', key('Escape', 'Escape'), typing(AT.project), { kind: 'leave-field' }],
    [
      'Escape in a field on the list: out of the field',
      key('Escape', 'Escape'),
      typing(AT.list),
      { kind: 'leave-field' },
    ],
    ['Escape on the list: nothing', key('Escape', 'Escape'), AT.list, null],
    ['Escape over a dialog: the dialog’s own', key('Escape', 'Escape'), { ...AT.project, dialogOpen: true }, null],
    ['Ctrl+1: features', ctrl('1', 'Digit1'), AT.project, { kind: 'category', category: 'features' }],
    ['Ctrl+4: notes', ctrl('4', 'Digit4'), AT.project, { kind: 'category', category: 'notes' }],
    ['Ctrl+2 on a French layout', ctrl('é', 'Digit2'), AT.project, { kind: 'category', category: 'design' }],
    ['Ctrl+3 on the keypad', ctrl('3', 'Numpad3'), AT.project, { kind: 'category', category: 'bugs' }],
    ['Ctrl+5: nothing', ctrl('5', 'Digit5'), AT.project, null],
    ['Ctrl+1 on the list: nothing', ctrl('1', 'Digit1'), AT.list, null],
    ['Ctrl+1 in a field: nothing', ctrl('1', 'Digit1'), typing(AT.project), null],
    ['Ctrl+K: the search', ctrl('k', 'KeyK'), AT.settings, { kind: 'search' }],
    ['Ctrl+F: the search', ctrl('f', 'KeyF'), AT.list, { kind: 'search' }],
    ['Ctrl+K in a field: nothing', ctrl('k', 'KeyK'), typing(AT.project), null],
    ['Ctrl+K on a Cyrillic layout', ctrl('л', 'KeyK'), AT.list, { kind: 'search' }],
    ['Ctrl+K over a dialog: nothing', ctrl('k', 'KeyK'), { ...AT.list, dialogOpen: true }, null],
    ['Ctrl+J: nothing', ctrl('j', 'KeyJ'), AT.list, null],
    ['Delete on a project: the selected idea', key('Delete', 'Delete'), AT.project, { kind: 'delete-selected' }],
    ['Delete in a field: the field’s own', key('Delete', 'Delete'), typing(AT.project), null],
    ['Delete on the list: nothing', key('Delete', 'Delete'), AT.list, null],
    ['Ctrl+Z with a deletion to undo', ctrl('z', 'KeyZ'), { ...AT.list, undoOffered: true }, { kind: 'undo' }],
    ['Ctrl+Z with nothing to undo', ctrl('z', 'KeyZ'), AT.list, null],
    ['Ctrl+Z in a field: the field’s own undo', ctrl('z', 'KeyZ'), { ...typing(AT.list), undoOffered: true }, null],
    ['Ctrl+Shift+Z: nothing', ctrl('Z', 'KeyZ', { shiftKey: true }), { ...AT.list, undoOffered: true }, null],
    ['? : the shortcuts', key('?', 'Slash', { shiftKey: true }), AT.list, { kind: 'help' }],
    ['F1: the shortcuts', key('F1', 'F1'), AT.settings, { kind: 'help' }],
    ['? typed in a field: a question mark', key('?', 'Slash', { shiftKey: true }), typing(AT.project), null],
    ['F1 over a dialog: nothing', key('F1', 'F1'), { ...AT.list, dialogOpen: true }, null],
  ])('%s', (_name, keys, context, expected) => {
    expect(shortcutFor(keys, context)).toEqual(expected);
  });

  it('does nothing before sign-in', () => {
    const signedOut: ShortcutContext = { ...AT.list, screen: 'signed-out' };
    for (const keys of [ctrl('k', 'KeyK'), ctrl('n', 'KeyN'), key('F1', 'F1'), key('Escape', 'Escape')])
      expect(shortcutFor(keys, signedOut)).toBeNull();
  });
});

describe('screenAt', () => {
  it.each([
    ['/', true, 'list'],
    ['/project/abc', true, 'project'],
    ['/Settings/', true, 'settings'],
    ['/settings', false, 'signed-out'],
  ] as const)('%s (signed in: %s) is %s', (path, signedIn, screen) => {
    expect(screenAt(path, signedIn)).toBe(screen);
  });
});

describe('isTypingTarget', () => {
  const element = (html: string) => {
    document.body.innerHTML = html;
    const found = document.body.querySelector('[data-target]');
    if (!found) throw new Error('no target');
    return found;
  };
  it.each([
    ['<input data-target>', true],
    ['<input type="search" data-target>', true],
    ['<textarea data-target></textarea>', true],
    ['<select data-target><option>a</option></select>', true],
    ['<div contenteditable="true"><b data-target>x</b></div>', true],
    ['<div contenteditable="false"><b data-target>x</b></div>', false],
    ['<input type="checkbox" data-target>', false],
    ['<input type="range" data-target>', false],
    ['<button data-target>x</button>', false],
  ])('%s: %s', (html, expected) => {
    expect(isTypingTarget(element(html))).toBe(expected);
  });

  it('is false for the window itself', () => {
    expect(isTypingTarget(window)).toBe(false);
  });
});
