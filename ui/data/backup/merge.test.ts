import { describe, expect, it } from 'vitest';
import { emptyIdeas } from '../records';
import { mergeBackup } from './merge';
import { idea, PHOTO, project, sampleList } from '../testing/backupLists';

describe('merging a backup by id', () => {
  it('adds everything to an empty list, in the file order, pictures included', () => {
    const backup = sampleList();
    const merged = mergeBackup([], backup);
    expect(merged.projects).toEqual(backup);
    expect(merged.projectWrites.map((p) => p.id)).toEqual(['p1', 'p2']);
    expect(merged.ideaWrites.map((w) => `${w.projectId}/${w.categoryId}/${w.idea.id}`)).toEqual([
      'p1/features/f1',
      'p1/features/f2',
      'p1/bugs/b1',
    ]);
    expect(merged.ideaWrites[1]?.idea.images).toEqual([PHOTO, PHOTO]);
    expect(merged.counts).toEqual({
      projects: { added: 2, updated: 0, unchanged: 0 },
      ideas: { added: 3, updated: 0, unchanged: 0 },
    });
  });

  it('changes nothing when the same file is taken a second time', () => {
    const first = mergeBackup([], sampleList());
    const second = mergeBackup(first.projects, sampleList());
    expect(second.projects).toEqual(first.projects);
    expect(second.projects[0]).toBe(first.projects[0]);
    expect(second.projectWrites).toEqual([]);
    expect(second.ideaWrites).toEqual([]);
    expect(second.counts).toEqual({
      projects: { added: 0, updated: 0, unchanged: 2 },
      ideas: { added: 0, updated: 0, unchanged: 3 },
    });
  });

  it('takes newer copies, leaves older and equally old ones, and adds new ideas at the end of their category', () => {
    const mineIdeas = emptyIdeas();
    mineIdeas.features = [idea('old', { text: 'mine', updatedAt: 50 }), idea('newer', { text: 'mine', updatedAt: 50 })];
    mineIdeas.notes = [idea('tie', { text: 'mine', updatedAt: 50 }), idea('moved', { updatedAt: 50 })];
    const mine = [project('p', { name: 'mine', updatedAt: 50, ideas: mineIdeas }), project('q', { updatedAt: 50 })];
    const theirIdeas = emptyIdeas();
    theirIdeas.features = [
      idea('old', { text: 'theirs', updatedAt: 40 }),
      idea('newer', { text: 'theirs', updatedAt: 60 }),
      idea('fresh'),
    ];
    theirIdeas.notes = [idea('tie', { text: 'theirs', updatedAt: 50 })];
    theirIdeas.bugs = [idea('moved', { updatedAt: 70 })];
    const theirs = [
      project('p', { name: 'theirs', updatedAt: 60, ideas: theirIdeas }),
      project('q', { name: 'older', updatedAt: 40 }),
    ];
    const merged = mergeBackup(mine, theirs);
    const [p, q] = merged.projects;
    expect(p?.name).toBe('theirs');
    expect(q).toBe(mine[1]);
    expect(p?.ideas.features.map((i) => `${i.id}:${i.text}`)).toEqual(['old:mine', 'newer:theirs', 'fresh:fresh']);
    expect(p?.ideas.notes.map((i) => `${i.id}:${i.text}`)).toEqual(['tie:mine']);
    expect(p?.ideas.bugs.map((i) => i.id)).toEqual(['moved']);
    expect(merged.projectWrites.map((w) => w.id)).toEqual(['p']);
    expect(merged.ideaWrites.map((w) => `${w.categoryId}/${w.idea.id}`)).toEqual([
      'features/newer',
      'bugs/moved',
      'features/fresh',
    ]);
    expect(merged.counts).toEqual({
      projects: { added: 0, updated: 1, unchanged: 1 },
      ideas: { added: 1, updated: 2, unchanged: 2 },
    });
  });

  it('reads an idea never edited as last changed when it was made', () => {
    const mine = [
      project('p', { ideas: { ...emptyIdeas(), design: [idea('i', { updatedAt: undefined, createdAt: 5 })] } }),
    ];
    const theirs = [
      project('p', { ideas: { ...emptyIdeas(), design: [idea('i', { text: 'edited', updatedAt: 6 })] } }),
    ];
    expect(mergeBackup(mine, theirs).projects[0]?.ideas.design[0]?.text).toBe('edited');
  });
});
