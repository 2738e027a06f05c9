// The one field-by-field check of every record that enters from the cloud, the
// local copy or an import. A field of the wrong type takes its default, unknown
// fields are left out, and a record without a usable id is dropped.
//
// This module and records.ts use each other, but only inside functions, so
// either may be loaded first.
import {
  CATEGORY_IDS,
  emptyIdeas,
  isCategoryId,
  PROJECT_STATUSES,
  type Idea,
  type IdeasMap,
  type Project,
  type ProjectStatus,
} from './records';

/** A project document as the cloud keeps it: everything but the ideas, which are documents of their own. */
export type ProjectFields = Omit<Project, 'ideas'>;

/** The icon of a project whose own icon is unusable: text, so it renders like any chosen emoji. */
export const FALLBACK_EMOJI = '📁';

const IDEA_FIELDS: ReadonlySet<string> = new Set([
  'id',
  'text',
  'description',
  'done',
  'createdAt',
  'updatedAt',
  'images',
]);
const PROJECT_FIELDS: ReadonlySet<string> = new Set([
  'id',
  'name',
  'emoji',
  'status',
  'description',
  'createdAt',
  'updatedAt',
]);
const PROJECT_FIELDS_WITH_IDEAS: ReadonlySet<string> = new Set([...PROJECT_FIELDS, 'ideas']);
/** Bookkeeping the cloud documents carry by design; left out without a word. */
const DOCUMENT_FIELDS: ReadonlySet<string> = new Set(['categoryId', 'projectId', 'deletedAt']);

/**
 * Reports corrections as warnings, each document path and field once for as
 * long as this log lives. Keep one per store for a run; the checks make a
 * short-lived one when none is passed.
 */
export class CorrectionLog {
  private readonly seen = new Set<string>();

  constructor(private readonly warn: (message: string) => void = (message) => console.warn(message)) {}

  corrected(where: string, fields: readonly string[]): void {
    const fresh = fields.filter((field) => this.first(where, field));
    if (fresh.length > 0) this.warn(`[Records] ${where}: corrected ${fresh.join(', ')}`);
  }

  dropped(where: string, reason: string): void {
    if (this.first(where, '')) this.warn(`[Records] ${where}: dropped, ${reason}`);
  }

  private first(where: string, field: string): boolean {
    const key = `${where}\n${field}`;
    if (this.seen.has(key)) return false;
    this.seen.add(key);
    return true;
  }
}

type Fields = Record<string, unknown>;

function isFields(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function textOf(value: unknown, field: string, fixes: string[]): string {
  if (typeof value === 'string') return value;
  fixes.push(field);
  return '';
}

function flagOf(value: unknown, field: string, fixes: string[]): boolean {
  if (typeof value === 'boolean') return value;
  fixes.push(field);
  return false;
}

function timeOf(value: unknown, field: string, fixes: string[]): number {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  fixes.push(field);
  return 0;
}

function isPictureUrl(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith('data:image/');
}

/** The same list when every entry is a picture's data URL: the lists are large, and copying them is waste. */
function picturesOf(value: unknown, fixes: string[]): string[] {
  if (Array.isArray(value) && value.every(isPictureUrl)) return value;
  fixes.push('images');
  return Array.isArray(value) ? value.filter(isPictureUrl) : [];
}

function emojiOf(value: unknown, fixes: string[]): string {
  // A data URL here is shown as a picture, so it must be one.
  if (typeof value === 'string' && (!value.startsWith('data:') || isPictureUrl(value))) return value;
  fixes.push('emoji');
  return FALLBACK_EMOJI;
}

function statusOf(value: unknown, fixes: string[]): ProjectStatus {
  const known = PROJECT_STATUSES.find((status) => status === value);
  if (known !== undefined) return known;
  fixes.push('status');
  return 'idea';
}

/** The record's own id, else the fallback (a correction); undefined when neither is a non-empty string. */
function idOf(data: Fields, fallbackId: string | undefined, fixes: string[]): string | undefined {
  if (typeof data.id === 'string' && data.id !== '') return data.id;
  if (fallbackId === undefined || fallbackId === '') return undefined;
  fixes.push('id');
  return fallbackId;
}

/** Whether `data` holds fields outside `known`; names the unexpected ones among them as corrections. */
function hasOtherFields(data: Fields, known: ReadonlySet<string>, fixes: string[]): boolean {
  let other = false;
  for (const key in data) {
    if (known.has(key)) continue;
    other = true;
    if (!DOCUMENT_FIELDS.has(key)) fixes.push(`${key} (unknown)`);
  }
  return other;
}

function usableFields(
  value: unknown,
  where: string,
  fallbackId: string | undefined,
  log: CorrectionLog,
  fixes: string[],
) {
  if (!isFields(value)) {
    log.dropped(where, 'not a record');
    return null;
  }
  const id = idOf(value, fallbackId, fixes);
  if (id === undefined) {
    log.dropped(where, 'no usable id');
    return null;
  }
  return { data: value, id };
}

function ideaOf(value: unknown, where: string, fallbackId: string | undefined, log: CorrectionLog): Idea | null {
  const fixes: string[] = [];
  const usable = usableFields(value, where, fallbackId, log, fixes);
  if (!usable) return null;
  const { data, id } = usable;
  const idea: Idea = {
    id,
    text: textOf(data.text, 'text', fixes),
    description: textOf(data.description, 'description', fixes),
    done: flagOf(data.done, 'done', fixes),
    createdAt: timeOf(data.createdAt, 'createdAt', fixes),
  };
  if (data.updatedAt !== undefined) idea.updatedAt = timeOf(data.updatedAt, 'updatedAt', fixes);
  if (data.images !== undefined) idea.images = picturesOf(data.images, fixes);
  const other = hasOtherFields(data, IDEA_FIELDS, fixes);
  if (fixes.length === 0 && !other) {
    // Every field of `data` was checked above.
    return data as unknown as Idea;
  }
  log.corrected(where, fixes);
  return idea;
}

function projectFieldsOf(data: Fields, id: string, fixes: string[]): ProjectFields {
  const fields: ProjectFields = {
    id,
    name: textOf(data.name, 'name', fixes),
    emoji: emojiOf(data.emoji, fixes),
    status: statusOf(data.status, fixes),
    createdAt: timeOf(data.createdAt, 'createdAt', fixes),
    updatedAt: timeOf(data.updatedAt, 'updatedAt', fixes),
  };
  // A description of the wrong type is left out, as if none had been written.
  if (typeof data.description === 'string') fields.description = data.description;
  else if (data.description !== undefined) fixes.push('description');
  return fields;
}

/** The path an idea of a project is reported under: its id when it has one, else its place. */
function ideaPath(projectPath: string, category: string, item: unknown, index: number): string {
  const id = isFields(item) ? item.id : undefined;
  return typeof id === 'string' && id !== ''
    ? `${projectPath}/ideas/${id}`
    : `${projectPath}/ideas/${category}[${index}]`;
}

/** The same list when every idea passed unchanged. */
function ideaListOf(list: readonly unknown[], projectPath: string, category: string, log: CorrectionLog): Idea[] {
  let checked: Idea[] | undefined;
  list.forEach((item, index) => {
    const idea = ideaOf(item, ideaPath(projectPath, category, item, index), undefined, log);
    if (checked === undefined && idea === item) return;
    checked ??= list.slice(0, index) as Idea[];
    if (idea) checked.push(idea);
  });
  return checked ?? (list as Idea[]);
}

/** The same map when every category list passed unchanged and nothing else is in it. */
function ideasOf(value: unknown, projectPath: string, log: CorrectionLog, fixes: string[]): IdeasMap {
  if (!isFields(value)) {
    fixes.push('ideas');
    return emptyIdeas();
  }
  let changed = false;
  const ideas = emptyIdeas();
  for (const category of CATEGORY_IDS) {
    const list = value[category];
    if (Array.isArray(list)) {
      ideas[category] = ideaListOf(list, projectPath, category, log);
      changed ||= ideas[category] !== list;
    } else {
      fixes.push(`ideas.${category}`);
      changed = true;
    }
  }
  for (const key in value) {
    if (isCategoryId(key)) continue;
    fixes.push(`ideas.${key} (unknown)`);
    changed = true;
  }
  return changed ? ideas : (value as IdeasMap);
}

/**
 * One idea, checked. `where` names the record in log lines (a document path,
 * or a description such as `local copy uid/projectId`); `fallbackId` is the id
 * of the document that holds it, for data without an id of its own.
 */
export function checkIdea(
  value: unknown,
  where: string,
  fallbackId?: string,
  log: CorrectionLog = new CorrectionLog(),
): Idea | null {
  return ideaOf(value, where, fallbackId, log);
}

/**
 * A project with all its ideas, checked idea by idea; a missing ideas map or
 * category list becomes empty lists. Unchanged, the very same object comes back.
 */
export function checkProject(
  value: unknown,
  where: string,
  fallbackId?: string,
  log: CorrectionLog = new CorrectionLog(),
): Project | null {
  const fixes: string[] = [];
  const usable = usableFields(value, where, fallbackId, log, fixes);
  if (!usable) return null;
  const { data, id } = usable;
  const project: Project = { ...projectFieldsOf(data, id, fixes), ideas: ideasOf(data.ideas, where, log, fixes) };
  const other = hasOtherFields(data, PROJECT_FIELDS_WITH_IDEAS, fixes);
  if (fixes.length === 0 && !other && project.ideas === data.ideas) {
    // Every field of `data` was checked above.
    return data as unknown as Project;
  }
  log.corrected(where, fixes);
  return project;
}

/** A cloud project document, which holds no ideas, checked like the fields of `checkProject`. */
export function checkProjectFields(
  value: unknown,
  where: string,
  fallbackId?: string,
  log: CorrectionLog = new CorrectionLog(),
): ProjectFields | null {
  const fixes: string[] = [];
  const usable = usableFields(value, where, fallbackId, log, fixes);
  if (!usable) return null;
  const { data, id } = usable;
  const fields = projectFieldsOf(data, id, fixes);
  const other = hasOtherFields(data, PROJECT_FIELDS, fixes);
  if (fixes.length === 0 && !other) {
    // Every field of `data` was checked above.
    return data as unknown as ProjectFields;
  }
  log.corrected(where, fixes);
  return fields;
}
