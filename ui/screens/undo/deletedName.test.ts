import { describe, expect, it } from 'vitest';
import { emptyIdeas } from '../../data/records';
import { deletedName, shorten, SHOWN_NAME_MAX } from './deletedName';

describe('shorten', () => {
  it.each([
    ['keeps a name that fits', 'Lighthouse', 10, 'Lighthouse'],
    ['cuts a longer one with an ellipsis', 'Lighthouse keeper', 10, 'Lighthous…'],
    ['drops the blank before the ellipsis', 'Light house keeper', 7, 'Light…'],
    ['counts an emoji with its modifiers as one', '👩🏽‍💻👩🏽‍💻👩🏽‍💻', 2, '👩🏽‍💻…'],
  ])('%s', (_case, text, max, expected) => {
    expect(shorten(text, max)).toBe(expected);
  });
});

describe('deletedName', () => {
  const idea = (text: string) =>
    deletedName({
      kind: 'idea',
      uid: 'u',
      projectId: 'p',
      categoryId: 'bugs',
      index: 0,
      idea: { id: 'i', text, description: '', done: false, createdAt: 1 },
    });

  it('names a project by its name and an idea by its text on one line', () => {
    const project = { id: 'p', name: 'Atlas', emoji: '🚀', status: 'idea' as const, createdAt: 1, updatedAt: 1 };
    expect(deletedName({ kind: 'project', uid: 'u', index: 0, project: { ...project, ideas: emptyIdeas() } })).toBe(
      'Atlas',
    );
    expect(idea('  Crash\non   start ')).toBe('Crash on start');
  });

  it('shortens a long text to the most shown', () => {
    const shown = idea('word '.repeat(40));
    expect(Array.from(shown)).toHaveLength(SHOWN_NAME_MAX);
    expect(shown.endsWith('…')).toBe(true);
  });

  it('is empty for a blank idea, for the caller to name it', () => {
    expect(idea('   ')).toBe('');
  });
});
