import { describe, expect, it, vi } from 'vitest';
import { mergeCloudIntoStored, NOTHING_UNSENT, type CloudIdea, type CloudProject, type Unsent } from './merge';
import { CATEGORY_IDS, emptyIdeas, type CategoryId, type Idea, type Project } from './records';

function project(id: string, updatedAt: number, overrides: Partial<Project> = {}): Project {
  return { id, name: id, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt, ideas: emptyIdeas(), ...overrides };
}

function idea(id: string, updatedAt: number, overrides: Partial<Idea> = {}): Idea {
  return { id, text: id, description: '', done: false, createdAt: 1, updatedAt, ...overrides };
}

function withIdeas(base: Project, ideas: Partial<Record<CategoryId, Idea[]>>): Project {
  return { ...base, ideas: { ...emptyIdeas(), ...ideas } };
}

/** The cloud's view of projects, their ideas as documents; `deleted` lists soft-deleted idea ids with their deletion time. */
function cloudOf(projects: Project[], deleted: Record<string, number> = {}): Map<string, CloudProject> {
  return new Map(
    projects.map((p) => {
      const ideas = new Map<string, CloudIdea>();
      for (const category of CATEGORY_IDS)
        for (const i of p.ideas[category])
          ideas.set(i.id, { categoryId: category, idea: i, updatedAt: i.updatedAt ?? 0 });
      for (const [id, at] of Object.entries(deleted)) ideas.set(id, { idea: null, updatedAt: at });
      return [p.id, { fields: { ...p, ideas: emptyIdeas() }, ideas }];
    }),
  );
}

const unsent = (projects: string[] = [], ideas: string[] = []): Unsent => ({
  projects: new Set(projects),
  ideas: new Set(ideas),
});

/** Idea texts per category, empty categories left out. */
function texts(p: Project | undefined): Partial<Record<CategoryId, string[]>> {
  return Object.fromEntries(
    CATEGORY_IDS.filter((c) => (p?.ideas[c].length ?? 0) > 0).map((c) => [c, p!.ideas[c].map((i) => i.text)]),
  );
}

describe('merge of projects', () => {
  it.each([
    [
      'the cloud\u2019s fields win when nothing is unsent, the later time kept',
      [project('a', 9, { name: 'local' })],
      [project('a', 5, { name: 'cloud' })],
      NOTHING_UNSENT,
      [['a', 'cloud', 9]],
    ],
    [
      'an unsent project write keeps the local fields',
      [project('a', 5, { name: 'local' })],
      [project('a', 7, { name: 'cloud' })],
      unsent(['a']),
      [['a', 'local', 5]],
    ],
    [
      'a project the cloud lacks, with nothing unsent, is dropped',
      [project('a', 1), project('gone', 9)],
      [project('a', 1)],
      NOTHING_UNSENT,
      [['a', 'a', 1]],
    ],
    [
      'a project made here and not yet sent stays, and hides nothing',
      [project('new', 9), project('a', 1)],
      [project('a', 1), project('b', 1)],
      unsent(['new']),
      [
        ['new', 'new', 9],
        ['a', 'a', 1],
        ['b', 'b', 1],
      ],
    ],
    ['a project with only an unsent idea write stays', [project('p', 1)], [], unsent([], ['p/i']), [['p', 'p', 1]]],
    [
      'a project deleted here, its deletion unsent, does not come back',
      [project('a', 1)],
      [project('a', 1), project('deleted-here', 1)],
      unsent(['deleted-here']),
      [['a', 'a', 1]],
    ],
    [
      'new cloud projects go last, stored order stays',
      [project('b', 1), project('a', 1)],
      [project('new', 1), project('a', 1), project('b', 1)],
      NOTHING_UNSENT,
      [
        ['b', 'b', 1],
        ['a', 'a', 1],
        ['new', 'new', 1],
      ],
    ],
  ])('%s', (_case, stored, cloud, waiting, expected) => {
    expect(mergeCloudIntoStored(stored, cloudOf(cloud), waiting).map((p) => [p.id, p.name, p.updatedAt])).toEqual(
      expected,
    );
  });

  it('drops a project deleted elsewhere, and logs it when it had unsent work', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const tombstone = new Map<string, CloudProject>([['a', { fields: null, ideas: null }]]);
    expect(mergeCloudIntoStored([project('a', 1)], tombstone)).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
    expect(
      mergeCloudIntoStored([withIdeas(project('a', 1), { bugs: [idea('kept text', 2)] })], tombstone, unsent(['a'])),
    ).toEqual([]);
    expect(String(warn.mock.calls[0]?.[1])).toContain('kept text');
    warn.mockRestore();
  });

  it('keeps the local ideas of a project whose ideas the cloud has not answered for yet', () => {
    const local = withIdeas(project('a', 1), { bugs: [idea('mine', 1)] });
    const cloud = new Map<string, CloudProject>([['a', { fields: project('a', 1), ideas: null }]]);
    expect(mergeCloudIntoStored([local], cloud)[0]).toBe(local);
  });
});

describe('merge of ideas, one by one', () => {
  const base = project('p', 1);
  it.each([
    [
      'equal times: the cloud wins',
      { bugs: [idea('x', 5, { text: 'local' })] },
      { bugs: [idea('x', 5, { text: 'cloud' })] },
      {},
      NOTHING_UNSENT,
      { bugs: ['cloud'] },
    ],
    [
      'with nothing unsent, the cloud holds every change made here: it wins even against a newer local time',
      { bugs: [idea('x', 6, { text: 'local' })] },
      { bugs: [idea('x', 5, { text: 'cloud' })] },
      {},
      NOTHING_UNSENT,
      { bugs: ['cloud'] },
    ],
    [
      'an unsent field keeps its local value, the others are the cloud’s',
      { bugs: [idea('x', 6, { text: 'typo fixed', done: false })] },
      { bugs: [idea('x', 7, { text: 'typo', done: true })] },
      {},
      { ...unsent([], ['p/x']), fields: new Map([['p/x', new Set(['text', 'updatedAt'])]]) },
      { bugs: ['typo fixed'] },
    ],
    [
      'an unsent whole record (it names the id) keeps the whole local idea',
      { bugs: [idea('x', 6, { text: 'mine', done: false })] },
      { bugs: [idea('x', 7, { text: 'theirs', done: true })] },
      {},
      { ...unsent([], ['p/x']), fields: new Map([['p/x', new Set(['id', 'text', 'done', 'updatedAt'])]]) },
      { bugs: ['mine'] },
    ],
    [
      'another device\u2019s edit arrives whatever this device did to other ideas',
      { bugs: [idea('x', 1, { text: 'old' }), idea('y', 9, { text: 'mine' })] },
      { bugs: [idea('x', 5, { text: 'renamed' }), idea('y', 9, { text: 'mine' })] },
      {},
      unsent([], ['p/y']),
      { bugs: ['renamed', 'mine'] },
    ],
    [
      'an idea added elsewhere goes at the end of its category',
      { bugs: [idea('x', 1)] },
      { bugs: [idea('x', 1)], notes: [idea('new', 2)] },
      {},
      NOTHING_UNSENT,
      { bugs: ['x'], notes: ['new'] },
    ],
    [
      'an idea deleted elsewhere goes',
      { bugs: [idea('x', 1), idea('y', 1)] },
      { bugs: [idea('y', 1)] },
      { x: 3 },
      NOTHING_UNSENT,
      { bugs: ['y'] },
    ],
    [
      'an idea deleted here, its deletion unsent, does not come back',
      { bugs: [] },
      { bugs: [idea('x', 1)] },
      {},
      unsent([], ['p/x']),
      {},
    ],
    [
      'an idea made here and not yet sent stays',
      { bugs: [idea('mine', 4)] },
      {},
      {},
      unsent([], ['p/mine']),
      { bugs: ['mine'] },
    ],
    ['an idea the cloud lacks, with nothing unsent, goes', { bugs: [idea('stray', 4)] }, {}, {}, NOTHING_UNSENT, {}],
    [
      'an unsent edit keeps its state against an older cloud edit',
      { bugs: [idea('x', 4, { done: true, text: 'ticked' })] },
      { bugs: [idea('x', 8, { text: 'cloud' })] },
      {},
      unsent([], ['p/x']),
      { bugs: ['ticked'] },
    ],
    [
      'an idea moved to another category elsewhere moves here',
      { bugs: [idea('x', 1)] },
      { design: [idea('x', 2)] },
      {},
      NOTHING_UNSENT,
      { design: ['x'] },
    ],
  ])('%s', (_case, local, cloud, deleted, waiting, expected) => {
    const merged = mergeCloudIntoStored([withIdeas(base, local)], cloudOf([withIdeas(base, cloud)], deleted), waiting);
    expect(texts(merged[0])).toEqual(expected);
  });

  it('takes the cloud’s other fields beside an unsent one, and the later time', () => {
    const local = withIdeas(base, { bugs: [idea('x', 6, { text: 'typo fixed', done: false })] });
    const cloud = withIdeas(base, {
      bugs: [idea('x', 7, { text: 'typo', done: true, images: ['data:image/png;base64,AA'] })],
    });
    const waiting = { ...unsent([], ['p/x']), fields: new Map([['p/x', new Set(['text', 'updatedAt'])]]) };
    expect(mergeCloudIntoStored([local], cloudOf([cloud]), waiting)[0]?.ideas.bugs[0]).toMatchObject({
      text: 'typo fixed',
      done: true,
      images: ['data:image/png;base64,AA'],
      updatedAt: 7,
    });
  });

  it('lets a deletion made elsewhere win over an edit here, logging the edited idea', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const local = withIdeas(base, { bugs: [idea('x', 9, { text: 'edited after the deletion' })] });
    for (const waiting of [NOTHING_UNSENT, unsent([], ['p/x'])]) {
      expect(texts(mergeCloudIntoStored([local], cloudOf([base], { x: 5 }), waiting)[0])).toEqual({});
    }
    expect(warn).toHaveBeenCalledTimes(2);
    expect(String(warn.mock.calls[0]?.[1])).toContain('edited after the deletion');
    warn.mockRestore();
  });

  it('keeps the stored objects when the cloud holds the same values, pictures included', () => {
    const local = withIdeas(base, {
      bugs: [idea('x', 5, { images: ['data:image/png;base64,AA'] })],
      notes: [idea('n', 5)],
    });
    const same = structuredClone(local);
    expect(mergeCloudIntoStored([local], cloudOf([same]))[0]).toBe(local);
    const otherPicture = structuredClone(local);
    otherPicture.ideas.bugs[0]!.images = ['data:image/png;base64,AB'];
    const merged = mergeCloudIntoStored([local], cloudOf([otherPicture]))[0];
    expect(merged?.ideas.bugs[0]?.images).toEqual(['data:image/png;base64,AB']);
    expect(merged?.ideas.notes).toBe(local.ideas.notes);
  });
});
