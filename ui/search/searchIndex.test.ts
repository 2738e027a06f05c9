import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { LocalCopy } from '../data/localCopy';
import { ProjectStore } from '../data/projectStore';
import { emptyIdeas, type CategoryId, type Idea, type Project } from '../data/records';
import { MIGRATED_KEY } from '../data/storage';
import { EMPTY_OUTBOX } from '../data/testing/cloudView';
import { MemoryStorage } from '../data/testing/memoryStorage';
import {
  buildIndex,
  excerpt,
  highlight,
  search,
  segments,
  updateIndex,
  type SearchIndex,
  type SearchResults,
} from './searchIndex';

function idea(id: string, text: string, description = ''): Idea {
  return { id, text, description, done: false, createdAt: 1 };
}

function project(id: string, name: string, ideas: Partial<Record<CategoryId, Idea[]>> = {}, description = ''): Project {
  return {
    id,
    name,
    emoji: '🚀',
    status: 'idea',
    description,
    createdAt: 1,
    updatedAt: 1,
    ideas: { ...emptyIdeas(), ...ideas },
  };
}

/** What a result list says, in a form a test can compare: project, then "category:idea" per hit. */
function summary(results: SearchResults): string[][] {
  return results.groups.map((group) => [
    group.projectMatched ? `${group.project.name}*` : group.project.name,
    ...group.ideas.map((hit) => `${hit.category}:${hit.idea.id}`),
  ]);
}

/** The marked parts of a highlighted text. */
const marked = (text: string, query: string) =>
  segments(highlight(text, query))
    .filter((part) => part.marked)
    .map((part) => part.text);

describe('matching', () => {
  const index = buildIndex([
    project('p1', 'Résumé builder', {
      features: [idea('de', 'Übung machen', 'Die Straße entlang, Größe prüfen')],
      notes: [idea('fr', 'Café crème', 'Écrire à Noël')],
    }),
    project(
      'p2',
      'Почта',
      {
        design: [idea('ru', 'Ёлка зелёная', 'Главное МЕНЮ')],
        bugs: [idea('pt', 'Ação rápida', 'Configuração do coração')],
        notes: [idea('es', 'Año nuevo', 'España y el niño')],
      },
      'Клиент для писем',
    ),
  ]);

  it.each([
    ['case, English', 'RÉSUMÉ', [['Résumé builder*']]],
    ['French accents dropped', 'resume', [['Résumé builder*']]],
    ['French é in an idea description', 'ecrire a noel', [['Résumé builder', 'notes:fr']]],
    ['German umlaut', 'ubung', [['Résumé builder', 'features:de']]],
    ['German ß written as ss', 'strasse', [['Résumé builder', 'features:de']]],
    ['German ß typed as ß', 'größe', [['Résumé builder', 'features:de']]],
    ['Cyrillic case', 'ПОЧТА', [['Почта*']]],
    ['Cyrillic ё as е', 'елка зеленая', [['Почта', 'design:ru']]],
    ['Cyrillic project description', 'клиент', [['Почта*']]],
    ['Portuguese ç and ã', 'configuracao', [['Почта', 'bugs:pt']]],
    ['Spanish ñ as n', 'ano nuevo', [['Почта', 'notes:es']]],
    ['Spanish ñ kept when typed', 'niño', [['Почта', 'notes:es']]],
    [
      'across projects, in list order',
      'e',
      [
        ['Résumé builder*', 'features:de', 'notes:fr'],
        ['Почта', 'notes:es'],
      ],
    ],
    ['blanks around and inside the query', '  cafe   creme ', [['Résumé builder', 'notes:fr']]],
    ['no match', 'zebra', []],
  ])('%s: %j', (_name, query, expected) => {
    expect(summary(search(index, query))).toEqual(expected);
  });

  it.each(['', '   '])('finds nothing for the empty query %j', (query) => {
    expect(search(index, query)).toEqual({ groups: [], total: 0 });
  });

  it('counts every match but returns only the first ones past the limit', () => {
    const many = buildIndex([
      project('p', 'Notes', { notes: Array.from({ length: 8 }, (_, i) => idea(`n${i}`, `note ${i}`)) }),
    ]);
    const results = search(many, 'note', 3);
    expect(results.total).toBe(9);
    expect(summary(results)).toEqual([['Notes*', 'notes:n0', 'notes:n1']]);
  });
});

describe('highlight', () => {
  it.each([
    ['plain case', 'Hello World', 'world', ['World']],
    ['every occurrence', 'abcabc', 'bc', ['bc', 'bc']],
    ['decomposed accent in the original (NFD e + ́)', 'Re\u0301sume\u0301 file', 'resume', ['Re\u0301sume\u0301']],
    ['composed accents', 'Mon Résumé', 'resume', ['Résumé']],
    ['ß grows to two folded letters', 'Die Straße hier', 'strasse', ['Straße']],
    ['half of an expanded ß marks the whole letter', 'Straße', 'stras', ['Straß']],
    ['after an expansion, positions stay on the original', 'ßx Über', 'uber', ['Über']],
    ['emoji before the match (surrogate pairs)', '🚀🚀 Ação', 'acao', ['Ação']],
    ['Cyrillic', 'Новая ЁЛКА', 'елка', ['ЁЛКА']],
  ])('%s', (_name, text, query, expected) => {
    expect(marked(text, query)).toEqual(expected);
  });

  it('cuts a long description around its first match and moves the ranges with it', () => {
    const text = `${'a'.repeat(200)}Résumé${'b'.repeat(200)}`;
    const cut = excerpt(highlight(text, 'resume'));
    expect(cut.text.startsWith('…')).toBe(true);
    expect(cut.text.endsWith('…')).toBe(true);
    expect(cut.text.length).toBeLessThan(150);
    expect(
      segments(cut)
        .filter((part) => part.marked)
        .map((part) => part.text),
    ).toEqual(['Résumé']);
  });

  it('leaves a short text whole', () => {
    expect(excerpt(highlight('short Résumé', 'resume'))).toEqual({ text: 'short Résumé', ranges: [[6, 12]] });
  });
});

/** A project store signed in over in-memory services, holding `list`. */
async function storeWith(list: Project[]): Promise<ProjectStore> {
  const storage = new MemoryStorage();
  storage.setItem(MIGRATED_KEY, '1');
  const copy = new LocalCopy(new IDBFactory());
  await copy.replace('u1', list);
  const store = new ProjectStore({ copy, storage, outbox: EMPTY_OUTBOX });
  await store.load();
  await store.setUid('u1');
  return store;
}

const QUERIES = ['alpha', 'beta', 'gamma', 'renamed', 'fresh', 'edited', 'note', 'o'];

/** The incremental index must answer every query exactly as one built afresh from the same list. */
function expectSameAsFresh(index: SearchIndex, projects: readonly Project[]): void {
  const fresh = buildIndex(projects);
  for (const query of QUERIES) expect(summary(search(index, query)), query).toEqual(summary(search(fresh, query)));
}

describe('the index following the project store', () => {
  it('follows every kind of change, re-indexing only the projects whose object changed', async () => {
    const store = await storeWith([
      project('a', 'Alpha', { features: [idea('a1', 'alpha one')], notes: [idea('a2', 'a note')] }),
      project('b', 'Beta', { bugs: [idea('b1', 'beta bug')] }),
    ]);
    let index = buildIndex(store.projects);
    const follow = () => {
      const before = new Map(index.entries.map((entry) => [entry.project.id, entry]));
      index = updateIndex(index, store.projects);
      expectSameAsFresh(index, store.projects);
      // Entries of unchanged projects are the very same objects as before.
      return index.entries.filter((entry) => before.get(entry.project.id) !== entry).map((entry) => entry.project.id);
    };
    const reindexed: Record<string, string[]> = {};

    const gammaId = store.addProject('Gamma', '🧪', 'idea', 'fresh start');
    reindexed['add project'] = follow();
    expect(summary(search(index, 'fresh'))).toEqual([['Gamma*']]);

    store.updateProject('a', { name: 'Renamed' });
    reindexed['rename project'] = follow();
    expect(summary(search(index, 'alpha'))).toEqual([['Renamed', 'features:a1']]);

    store.addIdea('b', 'notes', 'a fresh note');
    reindexed['add idea'] = follow();

    store.updateIdea('a', 'features', 'a1', { text: 'edited one', description: 'gamma ray' });
    reindexed['edit idea'] = follow();
    expect(summary(search(index, 'gamma'))).toEqual([['Gamma*'], ['Renamed', 'features:a1']]);

    store.toggleIdea('a', 'notes', 'a2');
    reindexed['toggle idea'] = follow();
    expect(search(index, 'a note').groups[0]?.ideas[0]?.idea.done).toBe(true);

    store.deleteIdea('b', 'bugs', 'b1');
    reindexed['delete idea'] = follow();
    expect(summary(search(index, 'beta'))).toEqual([['Beta*']]);

    store.deleteProject(gammaId);
    reindexed['delete project'] = follow();
    expect(summary(search(index, 'fresh'))).toEqual([
      ['Beta', 'notes:' + (store.projects[1]?.ideas.notes[0]?.id ?? '')],
    ]);

    expect(reindexed).toEqual({
      'add project': [gammaId],
      'rename project': ['a'],
      'add idea': ['b'],
      'edit idea': ['a'],
      'toggle idea': ['a'],
      'delete idea': ['b'],
      'delete project': [],
    });
    expect(index.entries.map((entry) => entry.project.id)).toEqual(['a', 'b']);
  });

  it('follows an idea that moved to another category, the idea record itself unchanged', () => {
    const moving = idea('m', 'moving target');
    const before = project('p', 'P', { features: [moving] });
    const index = buildIndex([before]);
    const after = { ...before, ideas: { ...before.ideas, features: [], bugs: [moving] } };
    const updated = updateIndex(index, [after]);
    expect(summary(search(updated, 'target'))).toEqual([['P', 'bugs:m']]);
  });
});
