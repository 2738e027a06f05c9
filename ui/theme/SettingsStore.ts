import { applyTheme, type ThemeRoot } from './apply';
import { DEFAULT_SETTINGS, SETTINGS_KEY, type Settings, type StoredSettings } from './settings';

export type SettingsStorage = Pick<Storage, 'getItem' | 'setItem'>;
export type SettingsListener = () => void;

// Reaches window.localStorage only when used, so a browser that refuses
// storage access fails inside the store's own error handling.
const windowStorage: SettingsStorage = {
  getItem: (key) => window.localStorage.getItem(key),
  setItem: (key, value) => window.localStorage.setItem(key, value),
};

const KNOWN_MEMBERS = Object.keys(DEFAULT_SETTINGS) as ReadonlyArray<keyof Settings>;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Lays a stored object over the defaults. Extra members are kept in their
 * order after the three known ones; a known member that is not text keeps
 * its default, since every reader of the record expects text there.
 */
function mergeStored(stored: Record<string, unknown>): StoredSettings {
  const merged: Record<string, unknown> = { ...DEFAULT_SETTINGS, ...stored };
  for (const member of KNOWN_MEMBERS) {
    if (typeof merged[member] !== 'string') {
      console.warn(`[Settings] stored "${member}" is not text; using "${DEFAULT_SETTINGS[member]}"`);
      merged[member] = DEFAULT_SETTINGS[member];
    }
  }
  return merged as StoredSettings;
}

/**
 * The device's appearance settings: held in memory, applied to the document
 * and kept in local storage under `corvane_settings`.
 */
export class SettingsStore {
  private current: StoredSettings = { ...DEFAULT_SETTINGS };
  private readonly listeners = new Set<SettingsListener>();

  constructor(
    private readonly storage: SettingsStorage = windowStorage,
    private readonly root: ThemeRoot = document.documentElement,
  ) {}

  get settings(): StoredSettings {
    return this.current;
  }

  /** For useSyncExternalStore: the same object until the record changes. */
  getSnapshot = (): StoredSettings => this.current;

  subscribe = (listener: SettingsListener): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** Reads the stored record and applies it; writes nothing back. */
  load(): void {
    this.current = this.readStored();
    applyTheme(this.current, this.root);
    this.notify();
  }

  /** Merges the given members, applies the result and stores the whole record. */
  save(partial: Partial<Settings>): void {
    const next: Record<string, unknown> = { ...this.current };
    for (const member of KNOWN_MEMBERS) {
      const value = partial[member];
      if (value !== undefined) next[member] = value;
    }
    this.current = next as StoredSettings;
    applyTheme(this.current, this.root);
    try {
      this.storage.setItem(SETTINGS_KEY, JSON.stringify(this.current));
    } catch (error) {
      // The record stays current and applied for this run; only persistence is lost.
      console.warn('[Settings] could not store the settings:', error);
    }
    this.notify();
  }

  private readStored(): StoredSettings {
    let text: string | null;
    try {
      text = this.storage.getItem(SETTINGS_KEY);
    } catch (error) {
      console.warn('[Settings] could not read the stored settings; using the defaults:', error);
      return { ...DEFAULT_SETTINGS };
    }
    if (!text) return { ...DEFAULT_SETTINGS };
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      // The text stays in storage untouched until the next save replaces it.
      console.warn('[Settings] the stored settings are not valid JSON; using the defaults');
      return { ...DEFAULT_SETTINGS };
    }
    if (!isPlainObject(parsed)) {
      console.warn('[Settings] the stored settings are not an object; using the defaults');
      return { ...DEFAULT_SETTINGS };
    }
    return mergeStored(parsed);
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }
}
