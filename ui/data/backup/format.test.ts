import { describe, expect, it } from 'vitest';
import { IDEA_TEXT_MAX, PROJECT_NAME_MAX } from '../records';
import { BACKUP_FORMAT, BACKUP_VERSION, backupStem, backupText, parseBackup } from './format';
import { idea, PHOTO, project, sampleList } from '../testing/backupLists';

const fileOf = (projects: unknown[], extra: Record<string, unknown> = {}) =>
  JSON.stringify({ format: BACKUP_FORMAT, version: BACKUP_VERSION, exportedAt: 'x', projects, ...extra });

describe('a backup file', () => {
  it('reads back equal to the list it was made from, pictures included', () => {
    const list = sampleList();
    const text = backupText(list, new Date(Date.UTC(2026, 11, 17, 9)));
    const parsed = parseBackup(text);
    expect(parsed).toEqual({ ok: true, exportedAt: '2026-12-17T09:00:00.000Z', projects: list, refusals: [] });
    expect(JSON.parse(text)).toMatchObject({ format: 'corvane-backup', version: BACKUP_VERSION });
  });

  it('is named by the local date', () => {
    expect(backupStem(new Date(2026, 0, 5, 23, 59))).toBe('corvane-backup-2026-01-05');
  });

  it.each([
    ['not JSON', 'hello world', 'not_json'],
    ['JSON but no object', '[1, 2]', 'wrong_format'],
    ['another format', fileOf([], { format: 'other-app' }), 'wrong_format'],
    ['no project list', fileOf([], { projects: {} }), 'wrong_format'],
    ['a version that is no number', fileOf([], { version: '1' }), 'wrong_format'],
    ['a newer version', fileOf([], { version: BACKUP_VERSION + 1 }), 'newer_version'],
  ])('is refused whole when it is %s', (_what, text, error) => {
    expect(parseBackup(text)).toEqual({ ok: false, error });
  });
});

describe('the records of a backup', () => {
  const good = project('good');
  it.each([
    ['a project that is no record', [good, 'text'], { kind: 'project', label: 'projects[1]', reason: 'not_record' }],
    [
      'a project without an id',
      [good, { ...project(''), name: 'Nameless' }],
      { kind: 'project', label: 'Nameless', reason: 'bad_id' },
    ],
    ['an id with a slash', [good, project('a/b')], { kind: 'project', label: 'a/b', reason: 'bad_id' }],
    [
      'a project id used twice',
      [good, { ...good, name: 'Again' }],
      { kind: 'project', label: 'Again', reason: 'duplicate' },
    ],
    [
      'a project with fields of the wrong type',
      [good, { ...project('p'), status: 'lost', createdAt: 'now' }],
      { kind: 'project', label: 'p', reason: 'bad_fields', fields: ['status', 'createdAt'] },
    ],
    [
      'an unknown field',
      [good, { ...project('p'), colour: 'red' }],
      { kind: 'project', label: 'p', reason: 'bad_fields', fields: ['colour (unknown)'] },
    ],
    [
      'an emoji icon too long',
      [good, project('p', { emoji: 'x'.repeat(65) })],
      { kind: 'project', label: 'p', reason: 'bad_fields', fields: ['emoji'] },
    ],
    [
      'a name too long',
      [good, project('p', { name: 'n'.repeat(PROJECT_NAME_MAX + 1) })],
      { kind: 'project', label: 'n'.repeat(PROJECT_NAME_MAX + 1), reason: 'too_long', fields: ['name'] },
    ],
    [
      'ideas that are no map',
      [good, { ...project('p'), ideas: [] }],
      { kind: 'project', label: 'p', reason: 'bad_fields', fields: ['ideas'] },
    ],
  ])('refuses %s and takes the rest', (_what, projects, refusal) => {
    const parsed = parseBackup(fileOf(projects));
    expect(parsed).toEqual({ ok: true, exportedAt: 'x', projects: [good], refusals: [refusal] });
  });

  const ideasOf = (...list: unknown[]) => [
    project('p', { ideas: { features: list, design: [], bugs: [], notes: [] } as never }),
  ];
  it.each([
    ['an idea that is no record', 7, { kind: 'idea', label: 'p / features[1]', reason: 'not_record' }],
    [
      'an idea id used twice in a project',
      idea('i1', { text: 'Twin' }),
      { kind: 'idea', label: 'Twin', reason: 'duplicate' },
    ],
    [
      'an idea with a done mark that is no flag',
      { ...idea('i2'), done: 'yes' },
      { kind: 'idea', label: 'i2', reason: 'bad_fields', fields: ['done'] },
    ],
    [
      'an idea with pictures that are not pictures',
      idea('i2', { images: ['http://x/y.png'] }),
      { kind: 'idea', label: 'i2', reason: 'bad_fields', fields: ['images'] },
    ],
    [
      'a picture with a line break',
      idea('i2', { images: [`${PHOTO}\nx`] }),
      { kind: 'idea', label: 'i2', reason: 'bad_fields', fields: ['images'] },
    ],
    [
      'a title too long',
      idea('i2', { text: 't'.repeat(IDEA_TEXT_MAX + 1) }),
      { kind: 'idea', label: 't'.repeat(IDEA_TEXT_MAX + 1), reason: 'too_long', fields: ['text'] },
    ],
    [
      'an idea larger than a cloud document',
      idea('i2', { images: [`data:image/jpeg;base64,${'A'.repeat(1_048_576)}`] }),
      { kind: 'idea', label: 'i2', reason: 'too_large' },
    ],
  ])('refuses %s and keeps its project and the other ideas', (_what, bad, refusal) => {
    const parsed = parseBackup(fileOf(ideasOf(idea('i1'), bad)));
    if (!parsed.ok) throw new Error('refused whole');
    expect(parsed.refusals).toEqual([refusal]);
    expect(parsed.projects.map((p) => p.ideas.features.map((i) => i.id))).toEqual([['i1']]);
  });
});
