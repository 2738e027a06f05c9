import { describe, expect, it, vi } from 'vitest';
import { checkIdea, checkProject, checkProjectFields, CorrectionLog } from './recordCheck';
import { emptyIdeas, type CategoryId, type Idea, type Project } from './records';

const PICTURE = 'data:image/png;base64,iVBORw0KGgo=';
const OTHER_PICTURE = 'data:image/webp;base64,UklGRg==';

const milk = (): Idea => ({
  id: 'i1',
  text: 'Milk',
  description: '2 litres',
  done: true,
  createdAt: 5,
  updatedAt: 6,
  images: [PICTURE],
});

const atlas = (): Project => ({
  id: 'p1',
  name: 'Atlas',
  emoji: '🚀',
  status: 'dev',
  description: 'Maps',
  createdAt: 1,
  updatedAt: 2,
  ideas: { ...emptyIdeas(), features: [milk()] },
});

/** A silent log, so the tables do not fill the test output with warnings. */
const quiet = () => new CorrectionLog(() => {});

function without<T extends object>(record: T, field: keyof T): T {
  const { [field]: _left, ...rest } = record;
  return rest as T;
}

describe('checkIdea', () => {
  it.each<[string, unknown, Idea | null, string?]>([
    ['text a map', { ...milk(), text: { en: 'Milk' } }, { ...milk(), text: '' }],
    ['description a number', { ...milk(), description: 7 }, { ...milk(), description: '' }],
    ['done a string', { ...milk(), done: 'yes' }, { ...milk(), done: false }],
    ['createdAt a numeric string', { ...milk(), createdAt: '5' }, { ...milk(), createdAt: 0 }],
    ['createdAt not finite', { ...milk(), createdAt: Number.NaN }, { ...milk(), createdAt: 0 }],
    ['updatedAt null', { ...milk(), updatedAt: null }, { ...milk(), updatedAt: 0 }],
    ['no updatedAt', without(milk(), 'updatedAt'), without(milk(), 'updatedAt')],
    ['images a string', { ...milk(), images: PICTURE }, { ...milk(), images: [] }],
    [
      'images holding addresses that are not pictures',
      {
        ...milk(),
        images: [
          PICTURE,
          'http://example.com/a.png',
          'javascript:alert(1)',
          7,
          'data:text/html,<b>',
          null,
          OTHER_PICTURE,
        ],
      },
      { ...milk(), images: [PICTURE, OTHER_PICTURE] },
    ],
    ['no images', without(milk(), 'images'), without(milk(), 'images')],
    ['only an id', { id: 'i1' }, { id: 'i1', text: '', description: '', done: false, createdAt: 0 }],
    [
      'fields of other records',
      { ...milk(), categoryId: 'bugs', projectId: 'p1', deletedAt: 0, colour: 'red' },
      milk(),
    ],
    ['no id but a fallback', without(milk(), 'id'), { ...milk(), id: 'doc7' }, 'doc7'],
    ['an id that is not text, and a fallback', { ...milk(), id: 42 }, { ...milk(), id: 'doc7' }, 'doc7'],
    ['no id and no fallback', without(milk(), 'id'), null],
    ['an empty id and an empty fallback', { ...milk(), id: '' }, null, ''],
    ['a list', [milk()], null],
    ['text', 'Milk', null],
    ['null', null, null],
  ])('corrects an idea with %s', (_case, value, expected, fallbackId) => {
    const checked = checkIdea(value, 'users/u1/projects/p1/ideas/i1', fallbackId, quiet());
    expect(checked).toStrictEqual(expected);
  });

  it('hands back the very same idea, and its very same pictures, when nothing needs correcting', () => {
    const idea = milk();
    expect(checkIdea(idea, 'here', undefined, quiet())).toBe(idea);
    const corrected = checkIdea({ ...idea, text: 1 }, 'here', undefined, quiet());
    expect(corrected?.images).toBe(idea.images);
  });
});

describe('checkProject', () => {
  const withIdeas = (ideas: Partial<Project['ideas']>): Project => ({
    ...atlas(),
    ideas: { ...emptyIdeas(), ...ideas },
  });
  /** Atlas with category lists as they may arrive: anything at all in them. */
  const withRawIdeas = (ideas: Partial<Record<CategoryId, unknown[]>>) => ({
    ...atlas(),
    ideas: { ...emptyIdeas(), ...ideas },
  });

  it.each<[string, unknown, Project | null, string?]>([
    ['name a map', { ...atlas(), name: { first: 'At', last: 'las' } }, { ...atlas(), name: '' }],
    ['emoji a number', { ...atlas(), emoji: 128640 }, { ...atlas(), emoji: '📁' }],
    [
      'emoji a data URL that is no picture',
      { ...atlas(), emoji: 'data:text/html,<script>' },
      { ...atlas(), emoji: '📁' },
    ],
    ['emoji a picture', { ...atlas(), emoji: PICTURE }, { ...atlas(), emoji: PICTURE }],
    ['an unknown status', { ...atlas(), status: 'archived' }, { ...atlas(), status: 'idea' }],
    ['description a list', { ...atlas(), description: ['Maps'] }, without(atlas(), 'description')],
    ['no description', without(atlas(), 'description'), without(atlas(), 'description')],
    ['no updatedAt', without(atlas(), 'updatedAt'), { ...atlas(), updatedAt: 0 }],
    ['no ideas', without(atlas(), 'ideas'), withIdeas({})],
    ['ideas a list', { ...atlas(), ideas: [milk()] }, withIdeas({})],
    ['a category that is not a list', { ...atlas(), ideas: { ...atlas().ideas, bugs: 'none' } }, atlas()],
    ['a category missing', { ...atlas(), ideas: { features: [milk()] } }, atlas()],
    ['an unknown category', { ...atlas(), ideas: { ...atlas().ideas, wishes: [milk()] } }, atlas()],
    [
      'ideas that need correcting or have no id',
      withRawIdeas({
        features: [{ ...milk(), text: { en: 'Milk' } }, 'loose text', without(milk(), 'id')],
        notes: [{ id: 'n1' }],
      }),
      withIdeas({
        features: [{ ...milk(), text: '' }],
        notes: [{ id: 'n1', text: '', description: '', done: false, createdAt: 0 }],
      }),
    ],
    ['fields of other records', { ...atlas(), deletedAt: 0, owner: 'u1' }, atlas()],
    ['no id but a fallback', without(atlas(), 'id'), { ...atlas(), id: 'doc9' }, 'doc9'],
    ['no id and no fallback', without(atlas(), 'id'), null],
    ['a number', 12, null],
  ])('corrects a project with %s', (_case, value, expected, fallbackId) => {
    expect(checkProject(value, 'users/u1/projects/p1', fallbackId, quiet())).toStrictEqual(expected);
  });

  it('hands back the very same project when nothing needs correcting', () => {
    const project = atlas();
    expect(checkProject(project, 'here', undefined, quiet())).toBe(project);
  });

  it('keeps the lists and ideas that need nothing when another idea is corrected', () => {
    const project = withRawIdeas({ features: [milk(), { ...milk(), id: 'i2', done: 'no' }], design: [milk()] });
    const checked = checkProject(project, 'here', undefined, quiet())!;
    expect(checked).not.toBe(project);
    expect(checked.ideas.design).toBe(project.ideas.design);
    expect(checked.ideas.features[0]).toBe(project.ideas.features[0]);
    expect(checked.ideas.features[1]).toStrictEqual({ ...milk(), id: 'i2', done: false });
  });
});

describe('checkProjectFields', () => {
  const fields = () => without(atlas(), 'ideas');

  it.each<[string, unknown, Omit<Project, 'ideas'> | null, string?]>([
    ['a soft-delete mark of zero', { ...fields(), deletedAt: 0 }, fields()],
    ['ideas of its own', { ...fields(), ideas: emptyIdeas() }, fields()],
    [
      'status and times of the wrong type',
      { ...fields(), status: 3, createdAt: '1', updatedAt: {} },
      { ...fields(), status: 'idea', createdAt: 0, updatedAt: 0 },
    ],
    ['no id but a fallback', without(fields(), 'id'), { ...fields(), id: 'doc3' }, 'doc3'],
    ['no id and no fallback', without(fields(), 'id'), null],
  ])('corrects a cloud project document with %s', (_case, value, expected, fallbackId) => {
    expect(checkProjectFields(value, 'users/u1/projects/p1', fallbackId, quiet())).toStrictEqual(expected);
  });

  it('hands back the very same document when nothing needs correcting', () => {
    const document = fields();
    expect(checkProjectFields(document, 'here', undefined, quiet())).toBe(document);
  });
});

describe('CorrectionLog', () => {
  it('warns of each path and field once, naming the fields', () => {
    const warn = vi.fn<(message: string) => void>();
    const log = new CorrectionLog(warn);
    const broken = {
      ...atlas(),
      name: 5,
      emoji: null,
      colour: 'red',
      ideas: { ...emptyIdeas(), bugs: [{ id: 'b1', done: 1 }, { text: 'x' }] },
    };

    checkProject(broken, 'users/u1/projects/p1', undefined, log);
    checkProject(broken, 'users/u1/projects/p1', undefined, log);
    expect(warn.mock.calls.map(([message]) => message)).toEqual([
      '[Records] users/u1/projects/p1/ideas/b1: corrected text, description, done, createdAt',
      '[Records] users/u1/projects/p1/ideas/bugs[1]: dropped, no usable id',
      '[Records] users/u1/projects/p1: corrected name, emoji, colour (unknown)',
    ]);

    warn.mockClear();
    checkProject({ ...broken, status: 'gone' }, 'users/u1/projects/p1', undefined, log);
    checkProject(broken, 'local copy u1/p1', undefined, log);
    expect(warn.mock.calls.map(([message]) => message)).toEqual([
      '[Records] users/u1/projects/p1: corrected status',
      '[Records] local copy u1/p1/ideas/b1: corrected text, description, done, createdAt',
      '[Records] local copy u1/p1/ideas/bugs[1]: dropped, no usable id',
      '[Records] local copy u1/p1: corrected name, emoji, colour (unknown)',
    ]);
  });

  it('stays silent for records that need nothing, and for the bookkeeping fields of cloud documents', () => {
    const warn = vi.fn<(message: string) => void>();
    const log = new CorrectionLog(warn);
    checkProject(atlas(), 'p', undefined, log);
    checkIdea({ ...milk(), categoryId: 'features', projectId: 'p1' }, 'i', undefined, log);
    checkProjectFields({ ...without(atlas(), 'ideas'), deletedAt: 0 }, 'd', undefined, log);
    expect(warn).not.toHaveBeenCalled();
  });

  it('warns through console.warn unless told otherwise', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    checkIdea({ text: 'x' }, 'users/u1/projects/p1/ideas/x');
    expect(warn).toHaveBeenCalledWith('[Records] users/u1/projects/p1/ideas/x: dropped, no usable id');
    warn.mockRestore();
  });
});
