// The backup file: every project with its ideas and pictures, as one JSON text
// that any device can read back, whatever this device keeps in its local copy.
import { ideaRoom, documentSize, DOCUMENT_LIMIT_BYTES, LONGEST_UID, SAFETY_MARGIN_BYTES } from '../documentSize';
import { projectsPath } from '../cloudStore';
import { checkIdea, checkProjectFields, CorrectionLog } from '../recordCheck';
import {
  CATEGORY_IDS,
  IDEA_TEXT_MAX,
  emptyIdeas,
  isCategoryId,
  PROJECT_NAME_MAX,
  type CategoryId,
  type Idea,
  type Project,
} from '../records';
import type { Refusal, RefusalReason } from './refusals';

export const BACKUP_FORMAT = 'corvane-backup';
/** Raised whenever a reader of an older version could no longer take the file as it is. */
export const BACKUP_VERSION = 1;
/** The cloud's rules take an emoji icon of up to this many characters. */
const EMOJI_MAX = 64;
/** Firestore's longest document id, in UTF-8 bytes. */
const ID_MAX_BYTES = 1500;

export interface BackupFile {
  format: typeof BACKUP_FORMAT;
  version: number;
  /** When the file was made, as an ISO 8601 time. */
  exportedAt: string;
  projects: readonly Project[];
}

export function buildBackup(projects: readonly Project[], now: Date = new Date()): BackupFile {
  return { format: BACKUP_FORMAT, version: BACKUP_VERSION, exportedAt: now.toISOString(), projects };
}

export function backupText(projects: readonly Project[], now: Date = new Date()): string {
  return JSON.stringify(buildBackup(projects, now));
}

/** `corvane-backup-YYYY-MM-DD` by the local calendar, without an extension. */
export function backupStem(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `corvane-backup-${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** Why a whole file was refused. */
export type FileRefusal = 'not_json' | 'wrong_format' | 'newer_version';

export type ParsedBackup =
  { ok: true; exportedAt: string | null; projects: Project[]; refusals: Refusal[] } | { ok: false; error: FileRefusal };

type Fields = Record<string, unknown>;

function isFields(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Gathers the fields the shared record checks had to correct, to refuse the record with them. */
class FieldLog extends CorrectionLog {
  fields: string[] = [];

  constructor() {
    super(() => undefined);
  }

  override corrected(_where: string, fields: readonly string[]): void {
    this.fields.push(...fields);
  }
}

/** Whether the cloud can name a document by this non-empty id. */
function isUsableId(id: string): boolean {
  return (
    id !== '.' &&
    id !== '..' &&
    !id.includes('/') &&
    !/^__.*__$/.test(id) &&
    new TextEncoder().encode(id).length <= ID_MAX_BYTES
  );
}

/** Pictures the rules take: each is joined to the next by a line break there, so none may hold one. */
function picturesFit(images: readonly string[] | undefined): boolean {
  return images?.every((image) => !image.includes('\n')) ?? true;
}

function textLabel(value: unknown, place: string): string {
  return typeof value === 'string' && value.trim() !== '' ? value : place;
}

class Checker {
  readonly refusals: Refusal[] = [];

  refuse(kind: Refusal['kind'], label: string, reason: RefusalReason, fields?: readonly string[]): null {
    this.refusals.push(fields ? { kind, label, reason, fields } : { kind, label, reason });
    return null;
  }

  project(value: unknown, place: string, seen: Set<string>): Project | null {
    if (!isFields(value)) return this.refuse('project', place, 'not_record');
    const label = textLabel(value.name, place);
    const { ideas: rawIdeas, ...rest } = value;
    const log = new FieldLog();
    const fields = checkProjectFields(rest, place, undefined, log);
    if (!fields || !isUsableId(fields.id)) return this.refuse('project', label, 'bad_id');
    if (seen.has(fields.id)) return this.refuse('project', label, 'duplicate');
    seen.add(fields.id);
    if (!isFields(rawIdeas) || Object.keys(rawIdeas).some((key) => !isCategoryId(key))) log.fields.push('ideas');
    if (!fields.emoji.startsWith('data:') && fields.emoji.length > EMOJI_MAX) log.fields.push('emoji');
    if (log.fields.length > 0) return this.refuse('project', label, 'bad_fields', log.fields);
    if (fields.name.length > PROJECT_NAME_MAX) return this.refuse('project', label, 'too_long', ['name']);
    const size = documentSize([...projectsPath(LONGEST_UID), fields.id], { ...fields, deletedAt: 0 });
    if (size > DOCUMENT_LIMIT_BYTES - SAFETY_MARGIN_BYTES) return this.refuse('project', label, 'too_large');
    const ideas = emptyIdeas();
    const ideaIds = new Set<string>();
    for (const category of CATEGORY_IDS) {
      const list: unknown = (rawIdeas as Fields)[category];
      if (list === undefined) continue;
      if (!Array.isArray(list)) {
        this.refuse('idea', `${label} / ${category}`, 'bad_fields', [`ideas.${category}`]);
        continue;
      }
      list.forEach((item: unknown, index) => {
        const idea = this.idea(item, fields.id, category, `${label} / ${category}[${index}]`, ideaIds);
        if (idea) ideas[category].push(idea);
      });
    }
    return { ...fields, ideas };
  }

  idea(value: unknown, projectId: string, category: CategoryId, place: string, seen: Set<string>): Idea | null {
    if (!isFields(value)) return this.refuse('idea', place, 'not_record');
    const label = textLabel(value.text, place);
    const log = new FieldLog();
    const idea = checkIdea(value, place, undefined, log);
    if (!idea || !isUsableId(idea.id)) return this.refuse('idea', label, 'bad_id');
    if (seen.has(idea.id)) return this.refuse('idea', label, 'duplicate');
    seen.add(idea.id);
    if (!picturesFit(idea.images)) log.fields.push('images');
    if (log.fields.length > 0) return this.refuse('idea', label, 'bad_fields', log.fields);
    if (idea.text.length > IDEA_TEXT_MAX) return this.refuse('idea', label, 'too_long', ['text']);
    if (ideaRoom(projectId, category, idea) < 0) return this.refuse('idea', label, 'too_large');
    return idea;
  }
}

/**
 * Reads a backup file. A text that is not JSON, not a backup, or from a newer
 * format version is refused whole; otherwise each project and idea is checked
 * on its own, and the ones that fail are named with their reason while the
 * rest are taken.
 */
export function parseBackup(text: string): ParsedBackup {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, error: 'not_json' };
  }
  if (!isFields(value) || value.format !== BACKUP_FORMAT || !Array.isArray(value.projects))
    return { ok: false, error: 'wrong_format' };
  const { version } = value;
  if (typeof version !== 'number' || !Number.isInteger(version) || version < 1)
    return { ok: false, error: 'wrong_format' };
  if (version > BACKUP_VERSION) return { ok: false, error: 'newer_version' };
  const checker = new Checker();
  const seen = new Set<string>();
  const projects: Project[] = [];
  value.projects.forEach((item: unknown, index) => {
    const project = checker.project(item, `projects[${index}]`, seen);
    if (project) projects.push(project);
  });
  const exportedAt = typeof value.exportedAt === 'string' ? value.exportedAt : null;
  return { ok: true, exportedAt, projects, refusals: checker.refusals };
}
