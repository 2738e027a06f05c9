// The readable export: one Markdown text of every project and idea, and the
// pictures as files beside it that the text links to.
import { CATEGORY_IDS, isPicture, type CategoryId, type Project, type ProjectStatus } from '../records';

/** The words the text is written in, from the interface's language. */
export interface MarkdownLabels {
  title: string;
  /** The line under the title; `{{date}}` is not filled in here: the caller passes it ready. */
  exported: string;
  status: string;
  statuses: Record<ProjectStatus, string>;
  categories: Record<CategoryId, string>;
  picture: string;
}

export interface PictureFile {
  name: string;
  base64: string;
}

export interface MarkdownExport {
  text: string;
  pictures: PictureFile[];
}

/** Extensions by picture type; other types keep their subtype, made safe for a file name. */
const EXTENSIONS: Readonly<Record<string, string>> = {
  jpeg: 'jpg',
  'svg+xml': 'svg',
};

/**
 * Every character with a meaning in Markdown, or in the HTML it may hold, is
 * escaped wherever it stands; those that only mean something at the start of
 * a line (a list marker, a numbered item, a heading underline) are escaped there.
 */
export function escapeMarkdown(text: string): string {
  return text
    .replace(/[\\`*_{}[\]<>()#!|~&]/g, '\\$&')
    .replace(/^(\s*)([-+=])/, '$1\\$2')
    .replace(/^(\s*\d+)([.)])/, '$1\\$2');
}

/** User text for one line: line breaks become spaces, so the text cannot start a block of its own. */
function inline(text: string): string {
  return escapeMarkdown(text.replace(/\s*[\r\n]+\s*/g, ' ').trim());
}

/** A multi-line text, each line escaped and indented by `indent`. */
function block(text: string, indent: string): string[] {
  return text
    .split(/\r\n|\r|\n/)
    .map((line) => line.trim())
    .map((line) => (line === '' ? '' : indent + escapeMarkdown(line)));
}

/** The picture's bytes in base64 and its extension; null for a data URL that holds no picture. */
export function pictureFile(dataUrl: string): { base64: string; extension: string } | null {
  const match = /^data:image\/([A-Za-z0-9.+-]+)((?:;[^,;]*)*?)(;base64)?,(.*)$/s.exec(dataUrl);
  if (!match) return null;
  const [, subtype = '', , base64Flag, payload = ''] = match;
  const type = subtype.toLowerCase();
  const extension = EXTENSIONS[type] ?? (type.replace(/[^a-z0-9]/g, '') || 'img');
  if (base64Flag) return { base64: payload.replace(/\s+/g, ''), extension };
  let bytes: Uint8Array;
  try {
    bytes = new TextEncoder().encode(decodeURIComponent(payload));
  } catch {
    return null;
  }
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return { base64: btoa(binary), extension };
}

const two = (n: number) => String(n).padStart(2, '0');
const three = (n: number) => String(n).padStart(3, '0');

/**
 * Renders the projects in the list's order: each a heading with its icon,
 * its status and description, its categories as subheadings and its ideas as
 * check items. Pictures are named by their place (`03-bugs-012-1.jpg`: the
 * project's number, the category, the idea's number, the picture's), so the
 * names are unique, safe on every file system and say where they belong.
 * Links point into `<stem>-pictures/`.
 */
export function renderMarkdown(projects: readonly Project[], labels: MarkdownLabels, stem: string): MarkdownExport {
  const pictures: PictureFile[] = [];
  const folder = `${stem}-pictures`;
  const link = (dataUrl: string, name: string, alt: string): string | null => {
    const file = pictureFile(dataUrl);
    if (!file) return null;
    const fileName = `${name}.${file.extension}`;
    pictures.push({ name: fileName, base64: file.base64 });
    return `![${escapeMarkdown(alt)}](${folder}/${fileName})`;
  };
  const lines: string[] = [`# ${escapeMarkdown(labels.title)}`, '', escapeMarkdown(labels.exported), ''];
  projects.forEach((project, p) => {
    const number = two(p + 1);
    const icon = isPicture(project.emoji) ? link(project.emoji, `${number}-icon`, project.name) : inline(project.emoji);
    const name = inline(project.name);
    lines.push(icon ? `## ${icon} ${name}` : `## ${name}`, '');
    lines.push(`**${escapeMarkdown(labels.status)}:** ${escapeMarkdown(labels.statuses[project.status])}`, '');
    const description = block(project.description ?? '', '');
    if (description.some((line) => line !== '')) lines.push(...description, '');
    for (const category of CATEGORY_IDS) {
      const ideas = project.ideas[category];
      if (ideas.length === 0) continue;
      lines.push(`### ${escapeMarkdown(labels.categories[category])}`, '');
      ideas.forEach((idea, i) => {
        lines.push(`- [${idea.done ? 'x' : ' '}] ${inline(idea.text)}`);
        const details = block(idea.description, '  ');
        if (details.some((line) => line !== '')) lines.push(...details.map((line) => line || '  '));
        (idea.images ?? []).forEach((image, n) => {
          const picture = link(image, `${number}-${category}-${three(i + 1)}-${n + 1}`, `${labels.picture} ${n + 1}`);
          if (picture) lines.push(`  ${picture}`);
        });
      });
      lines.push('');
    }
  });
  return { text: `${lines.join('\n').trimEnd()}\n`, pictures };
}
