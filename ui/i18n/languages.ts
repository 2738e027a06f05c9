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

/** The language the document is written in: the setting's, or English, whose texts stand in for a language the catalogue lacks. */
export function documentLanguage(code: string): LangCode {
  return LANGUAGES.find((language) => language.code === code)?.code ?? 'en';
}
