export { documentLanguage, LANGUAGES, type Language } from './languages';
export { MESSAGES, type LangCode, type MessageKey } from './messages';
export { greetingsFor, interpolate, makeTranslator, type Translator, type Vars } from './translator';
