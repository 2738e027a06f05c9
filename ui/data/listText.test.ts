import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ProjectListText } from './listText';
import { ProjectStore } from './projectStore';
import { emptyIdeas, type Project } from './records';
import { DATA_KEY } from './storage';
import { MemoryStorage } from './testing/memoryStorage';

function project(id: string, overrides: Partial<Project> = {}): Project {
  return { id, name: id, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt: 1, ideas: emptyIdeas(), ...overrides };
}

describe('the text of a project list', () => {
  it.each([
    ['no project', []],
    ['texts that need escapes', [project('a', { name: 'Quote " back\\slash\nline\ttab \u0001 \u2028', description: 'Ünïcödé ✍️ 🧪' })]],
    ['a field left undefined', [project('b', { description: undefined }), project('c')]],
    ['the same record twice', [project('d'), project('d')]],
  ])('is what JSON.stringify writes: %s', (_case, projects) => {
    const text = new ProjectListText();
    expect(text.of(projects)).toBe(JSON.stringify(projects));
    expect(text.of(projects)).toBe(JSON.stringify(projects));
  });
});

describe('the stored list after each kind of change', () => {
  const noCloud = { writeProject: async () => {}, softDeleteProject: async () => {}, writeIdea: async () => {}, softDeleteIdea: async () => {} };
  let storage: MemoryStorage;
  let store: ProjectStore;

  beforeEach(() => {
    vi.useFakeTimers();
    storage = new MemoryStorage();
    storage.setItem(DATA_KEY, JSON.stringify([project('kept'), project('changed')]));
    store = new ProjectStore(storage, noCloud);
    store.load();
  });
  afterEach(() => vi.useRealTimers());

  it('matches the list in memory, so no earlier text of a changed record is written', () => {
    const steps: Array<() => void> = [
      () => store.addIdea('changed', 'bugs', 'first'),
      () => store.toggleIdea('changed', 'bugs', store.projects[1]?.ideas.bugs[0]?.id ?? ''),
      () => store.updateIdea('changed', 'bugs', store.projects[1]?.ideas.bugs[0]?.id ?? '', { description: 'more' }),
      () => store.updateProject('changed', { name: 'Renamed' }),
      () => store.deleteIdea('changed', 'bugs', store.projects[1]?.ideas.bugs[0]?.id ?? ''),
      () => store.addProject('New', '🧪', 'dev', ''),
      () => store.deleteProject('kept'),
    ];
    for (const step of steps) {
      step();
      vi.runAllTimers();
      expect(storage.getItem(DATA_KEY)).toBe(JSON.stringify(store.projects));
    }
    expect(store.projects.map((p) => p.name)).toEqual(['New', 'Renamed']);
  });
});
