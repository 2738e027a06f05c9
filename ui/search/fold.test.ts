import { describe, expect, it } from 'vitest';
import { fold, foldWithOrigins } from './fold';

describe('fold', () => {
  it.each([
    ['Résumé', 'resume'],
    ['ÜBUNG', 'ubung'],
    ['Straße', 'strasse'],
    ['GROẞE', 'grosse'],
    ['Ação', 'acao'],
    ['Niño', 'nino'],
    ['Crème Brûlée', 'creme brulee'],
    ['Ёлка ЗЕЛЁНАЯ', 'елка зеленая'],
    ['Їжак і йогурт', 'іжак і иогурт'],
    ['ΟΔΥΣΣΕΥΣ', 'οδυσσευσ'],
    ['Re\u0301sume\u0301', 'resume'],
    ['plain ASCII, Mixed Case', 'plain ascii, mixed case'],
    ['🚀 Ação', '🚀 acao'],
  ])('%j folds to %j, the same whole or code point by code point', (text, folded) => {
    expect(fold(text)).toBe(folded);
    expect(foldWithOrigins(text).folded).toBe(folded);
  });
});
