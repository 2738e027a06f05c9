import { de } from './de';
import { en } from './en';
import { es } from './es';
import { fr } from './fr';
import { pt } from './pt';
import { ru } from './ru';
import { uk } from './uk';

export type { MessageKey } from './shape';

/** Every language's message table, by language code. */
export const MESSAGES = { ru, en, uk, es, de, fr, pt } as const;

export type LangCode = keyof typeof MESSAGES;
