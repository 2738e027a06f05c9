// Folding for search: case and diacritics ignored in every language.

const COMBINING_MARK = /\p{M}/gu;

/** Letters whose folded form is written out rather than reached by lower case and NFD; final sigma folds as sigma whatever its place. */
const SPELLED_OUT: Readonly<Record<string, string>> = { ß: 'ss', ẞ: 'ss', ς: 'σ' };
const SPELLED_OUT_ANYWHERE = /[ßς]/g;

// Highlighting folds code point by code point, so every folded unit knows the
// original character it came from; the cache keeps that cheap.
const foldCache = new Map<string, string>();

function foldCodePoint(char: string): string {
  let folded = foldCache.get(char);
  if (folded === undefined) {
    const lower = char.toLocaleLowerCase();
    folded = SPELLED_OUT[char] ?? SPELLED_OUT[lower] ?? lower.normalize('NFD').replace(COMBINING_MARK, '');
    foldCache.set(char, folded);
  }
  return folded;
}

const PLAIN_ASCII = /^[\t\n\r\x20-\x7e]*$/;

/**
 * The text as search compares it: lower case, without diacritics. Whole-string
 * operations, for speed over thousands of ideas; the same result as folding
 * each code point, as `foldWithOrigins` does.
 */
export function fold(text: string): string {
  const lower = text.toLocaleLowerCase();
  if (PLAIN_ASCII.test(text)) return lower;
  return lower
    .normalize('NFD')
    .replace(COMBINING_MARK, '')
    .replace(SPELLED_OUT_ANYWHERE, (char) => SPELLED_OUT[char] ?? char);
}

/** A folded text with, for each of its UTF-16 units, the original character's start and end. */
export interface FoldedWithOrigins {
  readonly folded: string;
  readonly starts: readonly number[];
  readonly ends: readonly number[];
}

function extendLast(starts: readonly number[], ends: number[], end: number): void {
  const start = starts[starts.length - 1];
  for (let i = ends.length - 1; i >= 0 && starts[i] === start; i--) ends[i] = end;
}

/** Like `fold`, keeping where each folded unit came from, so a match can be shown on the original text. */
export function foldWithOrigins(text: string): FoldedWithOrigins {
  let folded = '';
  const starts: number[] = [];
  const ends: number[] = [];
  let at = 0;
  for (const char of text) {
    const part = foldCodePoint(char);
    // A character that folds away (a separate combining accent) belongs to the one before it.
    if (part === '') extendLast(starts, ends, at + char.length);
    folded += part;
    for (let i = 0; i < part.length; i++) {
      starts.push(at);
      ends.push(at + char.length);
    }
    at += char.length;
  }
  return { folded, starts, ends };
}
