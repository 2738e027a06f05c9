import type { MessageKey } from './messages/shape';
import { MESSAGES } from './messages';
import { isTextList, lookupPath, type MessageTable } from './tree';

/** Values for the placeholders of a text, by placeholder name. */
export type Vars = Readonly<Record<string, string | number | null | undefined>>;

/** Looks a dotted key up in the language it was made for; the keys are the English table's unless a test's own catalogue says otherwise. */
export type Translator<Key extends string = MessageKey> = (key: Key, vars?: Vars) => string;

/**
 * The tables a translator reads. English backs every text lookup and Russian
 * backs the greetings, so both must be present.
 */
export interface Catalogue {
  readonly en: MessageTable;
  readonly ru: MessageTable & { readonly greetings: readonly string[] };
  readonly [code: string]: MessageTable;
}

const PLACEHOLDER = /\{\{(\w+)\}\}/g;

/**
 * Replaces every `{{name}}` in one left-to-right pass, so a substituted value
 * that itself looks like a placeholder is shown as it is. Without `vars` the
 * text comes back untouched, placeholders included.
 */
export function interpolate(text: string, vars?: Vars): string {
  if (vars === undefined) return text;
  return text.replace(PLACEHOLDER, (_placeholder, name: string) => {
    const value = Object.hasOwn(vars, name) ? vars[name] : undefined;
    return value === undefined || value === null ? '' : String(value);
  });
}

function ownTable(catalogue: Catalogue, lang: string): MessageTable | undefined {
  return Object.hasOwn(catalogue, lang) ? catalogue[lang] : undefined;
}

/**
 * A key missing from the language falls back to English; a key English lacks
 * too comes back as the key itself. The tree is walked on every call.
 */
export function makeTranslator<Key extends string = MessageKey>(
  lang: string,
  catalogue: Catalogue = MESSAGES,
): Translator<Key> {
  const primary = ownTable(catalogue, lang) ?? catalogue.en;
  return (key, vars) => {
    let text = lookupPath(primary, key);
    if (typeof text !== 'string') text = lookupPath(catalogue.en, key);
    return typeof text === 'string' ? interpolate(text, vars) : key;
  };
}

/** The greetings of a language; Russian stands in for an unknown language or a missing list. */
export function greetingsFor(lang: string, catalogue: Catalogue = MESSAGES): readonly string[] {
  const greetings = (ownTable(catalogue, lang) ?? catalogue.ru)['greetings'];
  return isTextList(greetings) ? greetings : catalogue.ru.greetings;
}
