// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ACCENT_PRESETS,
  applyTheme,
  DARK_PALETTE,
  DEFAULT_SETTINGS,
  LIGHT_PALETTE,
  PROJECT_EMOJI,
  SettingsStore,
  STATUS_COLORS,
  type Palette,
  type SettingsStorage,
} from './index';
import { SETTINGS_KEY } from '../data/storage';

const PROPERTY_ORDER = [
  '--bg-main',
  '--bg-card',
  '--bg-sheet',
  '--border',
  '--border-act',
  '--border-field',
  '--text-pri',
  '--text-sec',
  '--text-muted',
  '--status-dev',
  '--status-rdy',
  '--status-idea',
  '--danger',
  '--accent',
  '--accent-text',
  '--accent-dim',
  '--accent-ink',
  '--accent-veil',
];

function freshRoot(): HTMLElement {
  return document.implementation.createHTMLDocument('').documentElement;
}

function inlineProperties(root: HTMLElement): string[] {
  return Array.from({ length: root.style.length }, (_, i) => root.style.item(i));
}

function prop(root: HTMLElement, name: string): string {
  return root.style.getPropertyValue(name);
}

/** A local storage stand-in that records every write and can be told to fail. */
class MemoryStorage implements SettingsStorage {
  readonly values = new Map<string, string>();
  readonly writes: string[] = [];
  failWrites = false;
  failReads = false;

  constructor(stored?: string) {
    if (stored !== undefined) this.values.set(SETTINGS_KEY, stored);
  }

  getItem(key: string): string | null {
    if (this.failReads) throw new DOMException('denied', 'SecurityError');
    return this.values.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    if (this.failWrites) throw new DOMException('full', 'QuotaExceededError');
    this.writes.push(value);
    this.values.set(key, value);
  }
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the text colour on the accent', () => {
  it.each([
    ['#00AAFF', '#000'],
    // Black reaches 4.98:1 on this purple, white only 4.22:1.
    ['#AA44FF', '#000'],
    ['#3355FF', '#fff'],
    ['#ffffff', '#000'],
    ['#000000', '#fff'],
  ])('%s gets %s text', (accent, text) => {
    const root = freshRoot();
    applyTheme({ ...DEFAULT_SETTINGS, accent }, root);
    expect(prop(root, '--accent-text')).toBe(text);
  });

  it.each(['#GG0000', '#ABC', 'AAFF00', '', '#12345'])(
    '%j is no #RRGGBB colour: white text, the accent kept as it is',
    (accent) => {
      const root = freshRoot();
      applyTheme({ ...DEFAULT_SETTINGS, accent }, root);
      expect(prop(root, '--accent-text')).toBe('#fff');
      expect(prop(root, '--accent-dim')).toBe(`${accent}22`);
      expect(prop(root, '--accent-ink')).toBe(accent);
    },
  );

  it('gives every preset the text colour of the settings screen', () => {
    const textOn = Object.fromEntries(
      ACCENT_PRESETS.map((preset) => {
        const root = freshRoot();
        applyTheme({ ...DEFAULT_SETTINGS, accent: preset.color }, root);
        return [preset.id, prop(root, '--accent-text')];
      }),
    );
    expect(textOn).toEqual({ lime: '#000', blue: '#000', purple: '#000', orange: '#000', pink: '#000', cyan: '#000' });
  });
});

describe('applyTheme', () => {
  function expectPalette(root: HTMLElement, palette: Palette) {
    expect(prop(root, '--bg-main')).toBe(palette.BG_MAIN);
    expect(prop(root, '--bg-sheet')).toBe(palette.BG_SHEET);
    expect(prop(root, '--text-pri')).toBe(palette.TEXT_PRI);
    expect(prop(root, '--status-idea')).toBe(palette.STATUS_IDEA);
  }

  it('writes the palette and accent properties in order and the theme attribute', () => {
    const root = freshRoot();
    applyTheme(DEFAULT_SETTINGS, root);
    expect(inlineProperties(root)).toEqual(PROPERTY_ORDER);
    expectPalette(root, DARK_PALETTE);
    expect(prop(root, '--accent')).toBe('#AAFF00');
    expect(prop(root, '--accent-dim')).toBe('#AAFF0022');
    expect(prop(root, '--accent-ink')).toBe('#AAFF00');
    expect(prop(root, '--accent-veil')).toBe('#0000002e');
    expect(root.getAttribute('data-theme')).toBe('dark');
  });

  it('darkens the accent for text and lines where the theme is light', () => {
    const root = freshRoot();
    applyTheme({ ...DEFAULT_SETTINGS, theme: 'light' }, root);
    expect(prop(root, '--accent')).toBe('#AAFF00');
    expect(prop(root, '--accent-ink')).toBe('#507800');
  });

  it('lightens the veil under an active tab count when black text needs it', () => {
    const root = freshRoot();
    applyTheme({ ...DEFAULT_SETTINGS, accent: '#AA44FF' }, root);
    expect(prop(root, '--accent-veil')).toBe('#ffffff2e');
  });

  it.each(['light', 'sepia', 'Dark', ''])('gives theme %j the light palette and keeps the word', (theme) => {
    const root = freshRoot();
    applyTheme({ ...DEFAULT_SETTINGS, theme }, root);
    expectPalette(root, LIGHT_PALETTE);
    expect(root.getAttribute('data-theme')).toBe(theme);
  });

  it('replaces the values of an earlier theme in place', () => {
    const root = freshRoot();
    applyTheme({ theme: 'light', accent: '#AA44FF', lang: 'en' }, root);
    applyTheme({ theme: 'dark', accent: '#00AAFF', lang: 'en' }, root);
    expect(inlineProperties(root)).toEqual(PROPERTY_ORDER);
    expectPalette(root, DARK_PALETTE);
    expect(prop(root, '--accent-text')).toBe('#000');
  });
});

describe('SettingsStore loading', () => {
  it('holds the defaults and touches nothing before loading', () => {
    const storage = new MemoryStorage('{"theme":"light"}');
    const root = freshRoot();
    const store = new SettingsStore(storage, root);
    expect(store.settings).toEqual(DEFAULT_SETTINGS);
    expect(root.getAttribute('style')).toBeNull();
    expect(root.hasAttribute('data-theme')).toBe(false);
  });

  it.each([
    ['nothing stored', undefined, DEFAULT_SETTINGS],
    ['an empty text', '', DEFAULT_SETTINGS],
    ['only a light theme', '{"theme":"light"}', { theme: 'light', accent: '#AAFF00', lang: 'en' }],
    ['accent and language', '{"lang":"de","accent":"#00AAFF"}', { theme: 'dark', accent: '#00AAFF', lang: 'de' }],
    ['an unknown language', '{"lang":"xx"}', { theme: 'dark', accent: '#AAFF00', lang: 'xx' }],
    ['text that is not JSON', '{"theme":"light"', DEFAULT_SETTINGS],
    ['a JSON array', '["light"]', DEFAULT_SETTINGS],
    ['JSON null', 'null', DEFAULT_SETTINGS],
    ['a JSON string', '"light"', DEFAULT_SETTINGS],
    ['a theme that is not text', '{"theme":5,"lang":"fr"}', { theme: 'dark', accent: '#AAFF00', lang: 'fr' }],
  ])('with %s: merges over the defaults, applies, writes nothing', (_, stored, expected) => {
    const storage = new MemoryStorage(stored);
    const root = freshRoot();
    const store = new SettingsStore(storage, root);
    store.load();
    expect(store.settings).toEqual(expected);
    expect(root.getAttribute('data-theme')).toBe(expected.theme);
    expect(prop(root, '--accent')).toBe(expected.accent);
    expect(storage.writes).toEqual([]);
    expect(storage.values.get(SETTINGS_KEY)).toBe(stored);
  });

  it('starts with the defaults when storage cannot be read', () => {
    const storage = new MemoryStorage('{"theme":"light"}');
    storage.failReads = true;
    const root = freshRoot();
    const store = new SettingsStore(storage, root);
    expect(() => store.load()).not.toThrow();
    expect(store.settings).toEqual(DEFAULT_SETTINGS);
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(console.warn).toHaveBeenCalled();
  });

  it('replaces text that is not JSON at the next save with the whole record', () => {
    const storage = new MemoryStorage('not json at all');
    const store = new SettingsStore(storage, freshRoot());
    store.load();
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('not valid JSON'));
    store.save({ lang: 'es' });
    expect(storage.values.get(SETTINGS_KEY)).toBe('{"theme":"dark","accent":"#AAFF00","lang":"es"}');
  });
});

describe('SettingsStore saving', () => {
  it('writes the whole record on every save, whatever member changed', () => {
    const storage = new MemoryStorage();
    const store = new SettingsStore(storage, freshRoot());
    store.load();
    store.save({ theme: 'light' });
    store.save({ accent: '#FF44AA' });
    store.save({ lang: 'pt' });
    store.save({ lang: undefined });
    expect(storage.writes).toEqual([
      '{"theme":"light","accent":"#AAFF00","lang":"en"}',
      '{"theme":"light","accent":"#FF44AA","lang":"en"}',
      '{"theme":"light","accent":"#FF44AA","lang":"pt"}',
      '{"theme":"light","accent":"#FF44AA","lang":"pt"}',
    ]);
  });

  it('keeps stored members beyond the three and writes them back after them', () => {
    const storage = new MemoryStorage('{"sound":true,"lang":"fr","theme":"light","panes":{"w":3}}');
    const store = new SettingsStore(storage, freshRoot());
    store.load();
    store.save({ accent: '#AA44FF' });
    expect(storage.values.get(SETTINGS_KEY)).toBe(
      '{"theme":"light","accent":"#AA44FF","lang":"fr","sound":true,"panes":{"w":3}}',
    );
  });

  it('applies at once and tells subscribers, with a new snapshot only on change', () => {
    const root = freshRoot();
    const store = new SettingsStore(new MemoryStorage(), root);
    store.load();
    const before = store.getSnapshot();
    expect(store.getSnapshot()).toBe(before);
    const seen: string[] = [];
    const unsubscribe = store.subscribe(() => seen.push(store.getSnapshot().theme));
    store.save({ theme: 'light' });
    expect(prop(root, '--bg-main')).toBe(LIGHT_PALETTE.BG_MAIN);
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(store.getSnapshot()).not.toBe(before);
    unsubscribe();
    store.save({ theme: 'dark' });
    expect(seen).toEqual(['light']);
    expect(prop(root, '--bg-main')).toBe(DARK_PALETTE.BG_MAIN);
  });

  it('keeps a record it could not store current and applied', () => {
    const storage = new MemoryStorage('{"theme":"dark"}');
    storage.failWrites = true;
    const root = freshRoot();
    const store = new SettingsStore(storage, root);
    store.load();
    const listener = vi.fn();
    store.subscribe(listener);
    expect(() => store.save({ theme: 'light', accent: '#00FFCC' })).not.toThrow();
    expect(store.settings).toEqual({ theme: 'light', accent: '#00FFCC', lang: 'en' });
    expect(prop(root, '--bg-card')).toBe(LIGHT_PALETTE.BG_CARD);
    expect(prop(root, '--accent-dim')).toBe('#00FFCC22');
    expect(listener).toHaveBeenCalledTimes(1);
    expect(storage.values.get(SETTINGS_KEY)).toBe('{"theme":"dark"}');
  });
});

describe('shared tables', () => {
  it('keeps the dark status colours for every theme, and each theme its own for status text', () => {
    expect(STATUS_COLORS).toEqual({
      dev: { color: DARK_PALETTE.STATUS_DEV, text: 'var(--status-dev)' },
      ready: { color: DARK_PALETTE.STATUS_RDY, text: 'var(--status-rdy)' },
      idea: { color: DARK_PALETTE.STATUS_IDEA, text: 'var(--status-idea)' },
    });
  });

  it('offers twenty distinct project icons, two of them with the emoji selector', () => {
    const codePoints = PROJECT_EMOJI.map((emoji) => Array.from(emoji).map((c) => c.codePointAt(0)!.toString(16)));
    expect(new Set(PROJECT_EMOJI).size).toBe(20);
    const withSelector = codePoints.filter((points) => points.length > 1);
    expect(withSelector).toEqual([
      ['1f6e0', 'fe0f'],
      ['1f3d7', 'fe0f'],
    ]);
    expect(PROJECT_EMOJI[6]).toBe('🛠️');
    expect(PROJECT_EMOJI[13]).toBe('🏗️');
  });
});
