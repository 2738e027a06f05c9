import { describe, expect, it, vi } from 'vitest';
import { CorrectionLog } from './recordCheck';
import { CATEGORY_IDS, newId, parseProjectList, sampleProject } from './records';

describe('newId', () => {
  const when = Date.UTC(2025, 4, 17, 12, 0, 0, 123);

  it.each([
    [0.5, 'i'],
    [0.123456789, (0.123456789).toString(36).slice(2, 7)],
    [0, ''],
  ])('puts the time in base 36 before the random digits of %s', (random, digits) => {
    const id = newId(when, random);
    expect(id).toMatch(/^[0-9a-z]+$/);
    expect(parseInt(id.slice(0, 8), 36)).toBe(when);
    expect(id.slice(8)).toBe(digits);
  });

  it('sorts identifiers of later milliseconds after earlier ones as text', () => {
    const ids = [newId(when + 1000, 0.01), newId(when, 0.99), newId(when + 1, 0.5)];
    expect([...ids].sort()).toEqual([ids[1], ids[2], ids[0]]);
  });
});

describe('sampleProject', () => {
  it('is the Corvane project with its five ideas in category order', () => {
    const now = 1_700_000_000_000;
    const sample = sampleProject(now);
    expect(sample).toMatchObject({ name: 'Corvane', emoji: '🧠', status: 'dev', createdAt: now, updatedAt: now });
    expect(sample).not.toHaveProperty('description');
    expect(Object.keys(sample.ideas)).toEqual([...CATEGORY_IDS]);
    const rows = CATEGORY_IDS.flatMap((category) =>
      sample.ideas[category].map((idea) => [category, idea.text, idea.description, idea.done]),
    );
    expect(rows).toEqual([
      ['features', 'Cloud sync', 'Sync projects across all your devices', false],
      ['features', 'Desktop app', 'Native Windows and macOS app', true],
      ['features', 'Dark theme', 'Already done!', true],
      ['design', 'Smooth transitions', 'Animated screen transitions', false],
      ['notes', 'MVP ready', 'Core: projects, ideas, categories, storage', true],
    ]);
    const ideas = CATEGORY_IDS.flatMap((category) => sample.ideas[category]);
    for (const idea of ideas) {
      expect(idea.createdAt).toBe(now);
      expect(idea).not.toHaveProperty('updatedAt');
      expect(idea).not.toHaveProperty('images');
    }
    expect(new Set(ideas.map((idea) => idea.id)).size).toBe(ideas.length);
  });
});

describe('parseProjectList', () => {
  const project = {
    id: 'p1',
    name: 'A',
    emoji: '🚀',
    status: 'idea',
    createdAt: 1,
    updatedAt: 2,
    ideas: { features: [], design: [], bugs: [], notes: [] },
  };

  it.each([
    ['a list of projects', JSON.stringify([project]), [project]],
    ['an empty list', '[]', []],
    ['text that is not JSON', '{not json', null],
    ['JSON that is not a list', '{"id":"p1"}', null],
    ['a list holding something other than projects', '[1,"two",null]', []],
    ['a project without its four categories', JSON.stringify([{ ...project, ideas: { features: [] } }]), [project]],
    [
      'projects with fields of the wrong type, and one without an id',
      JSON.stringify([{ ...project, name: { a: 1 }, status: 'gone' }, { name: 'B' }]),
      [{ ...project, name: '', status: 'idea' }],
    ],
    ['null', 'null', null],
  ])('reads %s', (_case, text, expected) => {
    expect(parseProjectList(text, new CorrectionLog(() => {}))).toStrictEqual(expected);
  });

  it('names each record in the log by its place in the list', () => {
    const warn = vi.fn<(message: string) => void>();
    parseProjectList(
      JSON.stringify([project, { ...project, id: 'p2', emoji: 1 }, {}]),
      new CorrectionLog(warn),
      'local copy u1',
    );
    expect(warn.mock.calls).toEqual([
      ['[Records] local copy u1[1]: corrected emoji'],
      ['[Records] local copy u1[2]: dropped, no usable id'],
    ]);
  });
});
