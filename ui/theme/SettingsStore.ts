import { Observable } from '../data/observable';
import { SETTINGS_KEY } from '../data/storage';
import { applyTheme, type ThemeRoot } from './apply';
import { DEFAULT_SETTINGS, type Settings, type StoredSettings } from './settings';

export type SettingsStorage = Pick<Storage, 'getItem' | 'setItem'>;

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
export class SettingsStore extends Observable<StoredSettings> {
  constructor(
    private readonly storage: SettingsStorage = windowStorage,
    private readonly root: ThemeRoot = document.documentElement,
  ) {
    super({ ...DEFAULT_SETTINGS });
  }

  get settings(): StoredSettings {
    return this.getSnapshot();
  }

  /** Reads the stored record and applies it; writes nothing back. */
  load(): void {
    const stored = this.readStored();
    applyTheme(stored, this.root);
    this.replace(stored);
  }

  /** Merges the given members, applies the result and stores the whole record. */
  save(partial: Partial<Settings>): void {
    const next: Record<string, unknown> = { ...this.settings };
    for (const member of KNOWN_MEMBERS) {
      const value = partial[member];
      if (value !== undefined) next[member] = value;
    }
    const record = next as StoredSettings;
    applyTheme(record, this.root);
    try {
      this.storage.setItem(SETTINGS_KEY, JSON.stringify(record));
    } catch (error) {
      // The record stays current and applied for this run; only persistence is lost.
      console.warn('[Settings] could not store the settings:', error);
    }
    this.replace(record);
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
}
