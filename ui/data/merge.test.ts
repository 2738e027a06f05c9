import { describe, expect, it } from 'vitest';
import { mergeCloudIntoStored } from './merge';
import { emptyIdeas, type Idea, type Project } from './records';

function project(id: string, updatedAt: number, overrides: Partial<Project> = {}): Project {
  return { id, name: id, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt, ideas: emptyIdeas(), ...overrides };
}

function idea(id: string, overrides: Partial<Idea> = {}): Idea {
  return { id, text: id, description: '', done: false, createdAt: 1, ...overrides };
}

describe('merge', () => {
  const cloudMap = (...projects: Project[]) => new Map(projects.map((p) => [p.id, p]));

  it.each([
    ['an equal updatedAt lets the cloud win', [project('a', 5, { name: 'local' })], [project('a', 5, { name: 'cloud' })], ['cloud']],
    ['a stored project newer by 1 ms keeps its record', [project('a', 6, { name: 'local' })], [project('a', 5, { name: 'cloud' })], ['local']],
    ['a missing updatedAt counts as 0', [project('a', 0, { name: 'local' })], [{ ...project('a', 0, { name: 'cloud' }), updatedAt: undefined } as unknown as Project], ['cloud']],
    ['stored projects absent from the cloud are dropped', [project('a', 1), project('gone', 9)], [project('a', 1)], ['a']],
    ['new cloud projects go last, stored order stays', [project('b', 1), project('a', 1)], [project('new', 1), project('a', 1), project('b', 1)], ['b', 'a', 'new']],
  ])('%s', (_case, storedList, cloudProjects, names) => {
    expect(mergeCloudIntoStored(storedList, cloudMap(...cloudProjects)).map((p) => p.name)).toEqual(names);
  });

  it('takes whole records: a winning entry brings its ideas, a losing stored project keeps its own', () => {
    const local = project('a', 10, { ideas: { ...emptyIdeas(), bugs: [idea('mine')] } });
    const cloudEntry = project('a', 9, { ideas: { ...emptyIdeas(), bugs: [idea('theirs')] } });
    expect(mergeCloudIntoStored([local], cloudMap(cloudEntry))).toEqual([local]);
    expect(mergeCloudIntoStored([local], cloudMap({ ...cloudEntry, updatedAt: 10 }))[0]?.ideas.bugs).toEqual([idea('theirs')]);
  });
});

describe('merge of equal records', () => {
  it('keeps the stored object when the winning cloud record holds the same values, pictures included', () => {
    const local = project('a', 5, { ideas: { ...emptyIdeas(), bugs: [idea('x', { images: ['data:image/png;base64,AA'] })] } });
    const same = structuredClone(local);
    expect(mergeCloudIntoStored([local], new Map([['a', same]]))[0]).toBe(local);
    const otherPicture = structuredClone(local);
    otherPicture.ideas.bugs[0]!.images = ['data:image/png;base64,AB'];
    expect(mergeCloudIntoStored([local], new Map([['a', otherPicture]]))[0]).toBe(otherPicture);
  });
});
