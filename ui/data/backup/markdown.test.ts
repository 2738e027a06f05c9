import { describe, expect, it } from 'vitest';
import { escapeMarkdown, pictureFile, renderMarkdown, type MarkdownLabels } from './markdown';
import { idea, project, sampleList } from '../testing/backupLists';
import { emptyIdeas } from '../records';

const LABELS: MarkdownLabels = {
  title: 'Corvane backup',
  exported: 'Exported on 2026-12-17',
  status: 'Status',
  statuses: { idea: 'Idea', dev: 'In Progress', ready: 'Done' },
  categories: { features: 'Features', design: 'Design', bugs: 'Bugs', notes: 'Notes' },
  picture: 'Picture',
};

describe('the Markdown export', () => {
  it('writes projects as headings, categories as subheadings and ideas as check items with their pictures', () => {
    const { text, pictures } = renderMarkdown(sampleList(), LABELS, 'corvane-backup-2026-12-17');
    expect(text).toBe(
      [
        '# Corvane backup',
        '',
        'Exported on 2026-12-17',
        '',
        '## ![Alpha](corvane-backup-2026-12-17-pictures/01-icon.png) Alpha',
        '',
        '**Status:** In Progress',
        '',
        'First',
        '',
        '### Features',
        '',
        '- [x] Sync',
        '- [ ] f2',
        '  ![Picture 1](corvane-backup-2026-12-17-pictures/01-features-002-1.jpg)',
        '  ![Picture 2](corvane-backup-2026-12-17-pictures/01-features-002-2.jpg)',
        '',
        '### Bugs',
        '',
        '- [ ] Crash',
        '  On start',
        '  every time',
        '',
        '## 🚀 Beta',
        '',
        '**Status:** Idea',
        '',
      ].join('\n'),
    );
    expect(pictures).toEqual([
      { name: '01-icon.png', base64: 'iVBORw0KGgo=' },
      { name: '01-features-002-1.jpg', base64: '/9j/4AAQSkZJRgABAQ==' },
      { name: '01-features-002-2.jpg', base64: '/9j/4AAQSkZJRgABAQ==' },
    ]);
  });

  it('keeps user text from making structure of its own', () => {
    const ideas = emptyIdeas();
    ideas.notes = [idea('i', { text: '[x] *bold* <b>\n# not a heading', description: '- item\n1. step\n> quote' })];
    const { text } = renderMarkdown([project('p', { name: '# Title](x) `code`', ideas })], LABELS, 's');
    expect(text).toContain('## 🚀 \\# Title\\]\\(x\\) \\`code\\`\n');
    expect(text).toContain(
      '- [ ] \\[x\\] \\*bold\\* \\<b\\> \\# not a heading\n  \\- item\n  1\\. step\n  \\> quote\n',
    );
  });

  it.each([
    ['*_`\\', '\\*\\_\\`\\\\'],
    ['+ plus', '\\+ plus'],
    ['== underline', '\\== underline'],
    ['12) twelve', '12\\) twelve'],
    ['a - b. c', 'a - b. c'],
    ['&amp;', '\\&amp;'],
  ])('escapes %j as %j', (raw, escaped) => {
    expect(escapeMarkdown(raw)).toBe(escaped);
  });

  it.each([
    ['data:image/jpeg;base64,AAEC', { base64: 'AAEC', extension: 'jpg' }],
    ['data:image/webp;base64,AA EC', { base64: 'AAEC', extension: 'webp' }],
    ['data:image/svg+xml;charset=utf-8,%3Csvg%2F%3E', { base64: btoa('<svg/>'), extension: 'svg' }],
    ['data:image/x-icon;base64,AA', { base64: 'AA', extension: 'xicon' }],
    ['data:text/plain;base64,AA', null],
    ['data:image/png,%E0%A4%A', null],
  ])('turns %s into a picture file', (url, file) => {
    expect(pictureFile(url)).toEqual(file);
  });
});
