import type { LangCode } from './messages';

export interface Language {
  readonly code: LangCode;
  readonly flag: string;
  /** The language's name in that language. */
  readonly name: string;
}

/** The languages the settings screen offers, in the order it lists them. */
export const LANGUAGES: readonly Language[] = [
  { code: 'en', flag: '🇬🇧', name: 'English' },
  { code: 'ru', flag: '🇷🇺', name: 'Русский' },
  { code: 'uk', flag: '🇺🇦', name: 'Українська' },
  { code: 'es', flag: '🇪🇸', name: 'Español' },
  { code: 'de', flag: '🇩🇪', name: 'Deutsch' },
  { code: 'fr', flag: '🇫🇷', name: 'Français' },
  { code: 'pt', flag: '🇧🇷', name: 'Português' },
];
