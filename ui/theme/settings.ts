/** The appearance record. `theme` is normally "dark" or "light", but a stored word is kept as it is. */
export interface Settings {
  theme: string;
  accent: string;
  lang: string;
}

/**
 * The record as held and stored: the three known members first, then any
 * members an older or newer build left in storage, which are written back.
 */
export type StoredSettings = Settings & { readonly [member: string]: unknown };

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  theme: 'dark',
  accent: '#AAFF00',
  lang: 'en',
});
