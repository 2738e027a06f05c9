import { describe, expect, it } from 'vitest';
import { MESSAGES, type MessageKey } from './messages';
import { greetingsFor, interpolate, makeTranslator, type Catalogue, type Vars } from './translator';

describe('interpolate', () => {
  it.each<[string, string, Vars | undefined, string]>([
    ['keeps placeholders when no vars are given', '{{n}} idea', undefined, '{{n}} idea'],
    ['writes zero as 0', '{{n}} idea', { n: 0 }, '0 idea'],
    ['writes numbers as decimal text', '{{a}}/{{b}}', { a: -1, b: 3.5 }, '-1/3.5'],
    ['writes the empty text unchanged', '[{{n}}]', { n: '' }, '[]'],
    ['empties a name the vars lack', 'No ideas in «{{category}}»', {}, 'No ideas in «»'],
    ['empties a null value', '[{{n}}]', { n: null }, '[]'],
    ['empties an undefined value', '[{{n}}]', { n: undefined }, '[]'],
    ['ignores inherited members of the vars', '[{{toString}}]', {}, '[]'],
    ['replaces every occurrence', '{{n}} and {{n}}', { n: 2 }, '2 and 2'],
    ['accepts digits and underscores in names', '{{user_1}}', { user_1: 'x' }, 'x'],
    ['leaves a blank inside the braces alone', '{{ n }} idea', { n: 3 }, '{{ n }} idea'],
    ['leaves single braces alone', '{n} idea', { n: 3 }, '{n} idea'],
    ['leaves an unclosed placeholder alone', '{{n} idea', { n: 3 }, '{{n} idea'],
    ['leaves empty braces alone', '{{}} idea', { n: 3 }, '{{}} idea'],
    ['leaves a name with other characters alone', '{{n-1}}', { 'n-1': 3 }, '{{n-1}}'],
    ['takes the innermost placeholder in extra braces', '{{{n}}}', { n: 1 }, '{1}'],
    ['returns the empty text as it is', '', { n: 1 }, ''],
    ['does not scan substituted values again', '{{a}}{{b}}', { a: '{{b}}', b: 'x' }, '{{b}}x'],
    ['writes replacement patterns in values literally', '[{{a}}]', { a: "$& $1 $'" }, "[$& $1 $']"],
  ])('%s', (_case, text, vars, expected) => {
    expect(interpolate(text, vars)).toBe(expected);
  });
});

describe('makeTranslator on the catalogue', () => {
  it.each<[string, MessageKey, Vars | undefined, string]>([
    ['en', 'app.new_project', undefined, '+ New Project'],
    ['ru', 'app.new_project', undefined, '+ Новый проект'],
    ['fr', 'tutorial.home.fab.title', undefined, 'Crée ton premier projet'],
    ['en', 'idea_count_one', undefined, '{{n}} idea'],
    ['en', 'idea_count_one', { n: 3 }, '3 idea'],
    ['en', 'app.completed_of', { done: '0', total: '4' }, '0 of 4 completed'],
    ['en', 'app.completed_of', { done: 0, total: 4 }, '0 of 4 completed'],
    ['en', 'project.empty', {}, 'No ideas in «»'],
    ['ru', 'home.no_filter', { filter: 'В разработке' }, 'Нет проектов «В разработке».'],
  ])('%s %s %j', (lang, key, vars, expected) => {
    expect(makeTranslator(lang)(key, vars)).toBe(expected);
  });

  it.each<[string, string]>([
    ['en', 'No In Progress projects.'],
    ['ru', 'Нет проектов «В разработке».'],
    ['uk', 'Немає проектів зі статусом «В розробці».'],
    ['es', 'No hay proyectos con el estado «En progreso».'],
    ['de', 'Keine Projekte mit dem Status „In Arbeit“.'],
    ['fr', 'Aucun projet avec le statut « En cours ».'],
    ['pt', 'Nenhum projeto com o status “Em progresso”.'],
  ])('%s says there is no project of a status in one sentence of its own', (lang, expected) => {
    const t = makeTranslator(lang);
    expect(t('home.no_filter', { filter: t('status.dev') })).toBe(expected);
  });

  it.each(['xx', '', 'EN', 'constructor', '__proto__', 'toString'])(
    'falls back to English for the language code %j',
    (lang) => {
      const t = makeTranslator(lang);
      expect(t('app.new_project')).toBe('+ New Project');
      expect(t('app.completed_of', { done: 1, total: 2 })).toBe('1 of 2 completed');
    },
  );

  it.each([
    ['a namespace', 'categories'],
    ['the greetings list', 'greetings'],
    ['a sub-table of the tutorial', 'tutorial.home.fab'],
    ['a path through a text', 'app.back.label'],
    ['an unknown key', 'app.no_such_key'],
    ['an inherited member', 'constructor'],
    ['a prototype path', '__proto__.toString'],
    ['a path past the prototype chain', '__proto__.__proto__.x'],
    ['the empty key', ''],
    ['a trailing dot', 'app.'],
  ])('returns the key itself for %s', (_case, key) => {
    expect(makeTranslator<string>('ru')(key)).toBe(key);
  });

  it('returns an unknown key without interpolating it', () => {
    expect(makeTranslator<string>('en')('missing {{n}}', { n: 3 })).toBe('missing {{n}}');
  });
});

describe('makeTranslator fallbacks on a small catalogue', () => {
  const catalogue: Catalogue = {
    en: { a: { b: 'English {{x}}' }, only_en: 'Only English', listed: 'English text', greetings: ['Hello 👋'] },
    ru: { a: { b: 'Русский {{x}}' }, greetings: ['Привет 👋'] },
    flat: { a: 'A text where English has a table', listed: ['a list where English has a text'] },
  };

  it.each<[string, string, string]>([
    ['a key the language has', 'ru', 'Русский 1'],
    ['a walk that meets a text halfway', 'flat', 'English 1'],
    ['an unknown language', 'zz', 'English 1'],
  ])('uses %s', (_case, lang, expected) => {
    expect(makeTranslator<string>(lang, catalogue)('a.b', { x: 1 })).toBe(expected);
  });

  it('takes English where the language lacks the key', () => {
    expect(makeTranslator<string>('ru', catalogue)('only_en')).toBe('Only English');
  });

  it('takes English where the language holds a list instead of a text', () => {
    expect(makeTranslator<string>('flat', catalogue)('listed')).toBe('English text');
  });
});

describe('greetingsFor', () => {
  it('gives each language its own list', () => {
    expect(greetingsFor('de')).toBe(MESSAGES.de.greetings);
    expect(greetingsFor('en')[0]).toBe("Let's build something legendary ✨");
  });

  it.each(['xx', '', 'constructor'])('gives the Russian list for the unknown code %j', (lang) => {
    expect(greetingsFor(lang)).toBe(MESSAGES.ru.greetings);
  });

  const catalogue: Catalogue = {
    en: { greetings: ['Hello 👋'] },
    ru: { greetings: ['Привет 👋'] },
    bare: { app: { back: 'Back' } },
    odd: { greetings: 'not a list' },
  };

  it.each([
    ['a language without greetings', 'bare'],
    ['a language whose greetings are not a list', 'odd'],
    ['an unknown code, never English', 'zz'],
  ])('gives the Russian list for %s', (_case, lang) => {
    expect(greetingsFor(lang, catalogue)).toEqual(['Привет 👋']);
  });
});
