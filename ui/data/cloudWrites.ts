import type { CategoryId, Idea, Project } from './records';
import { REMOVED_FIELD, type DocumentData, type Path } from './services';

/** One merge write of one document: the fields it sets, `updatedAt` always among them. */
export interface CloudWrite {
  readonly path: Path;
  readonly fields: DocumentData;
}

export function projectsPath(uid: string): Path {
  return ['users', uid, 'projects'];
}

export function ideasPath(uid: string, projectId: string): Path {
  return ['users', uid, 'projects', projectId, 'ideas'];
}

export function projectPath(uid: string, projectId: string): Path {
  return [...projectsPath(uid), projectId];
}

export function ideaPath(uid: string, projectId: string, ideaId: string): Path {
  return [...ideasPath(uid, projectId), ideaId];
}

/** The SDK refuses undefined values; a field a record lacks is simply not sent. */
function definedFields(record: object): DocumentData {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined));
}

/** A whole project document, without its ideas: made, restored or uploaded. */
export function projectWrite(uid: string, project: Project, now: number): CloudWrite {
  const { ideas: _ideas, ...fields } = project;
  return { path: projectPath(uid, project.id), fields: { ...definedFields(fields), updatedAt: now } };
}

/** Some fields of a project document that exists already. */
export function projectFieldsWrite(
  uid: string,
  projectId: string,
  changes: Partial<Omit<Project, 'id' | 'ideas'>>,
  now: number,
): CloudWrite {
  return { path: projectPath(uid, projectId), fields: { ...definedFields(changes), updatedAt: now } };
}

/** A whole idea document, with its category and project: made, restored or uploaded. */
export function ideaWrite(uid: string, projectId: string, categoryId: CategoryId, idea: Idea, now: number): CloudWrite {
  return {
    path: ideaPath(uid, projectId, idea.id),
    fields: { ...definedFields(idea), categoryId, projectId, updatedAt: now },
  };
}

/** Some fields of an idea document that exists already: a tick sends `done` and the time, nothing else. */
export function ideaFieldsWrite(
  uid: string,
  projectId: string,
  ideaId: string,
  changes: Partial<Omit<Idea, 'id'>>,
  now: number,
): CloudWrite {
  return { path: ideaPath(uid, projectId, ideaId), fields: { ...definedFields(changes), updatedAt: now } };
}

/** Takes a soft delete away as the document is written again. */
export function restored(write: CloudWrite): CloudWrite {
  return { path: write.path, fields: { ...write.fields, deletedAt: REMOVED_FIELD } };
}

/** A soft delete: the document stays, marked, so other devices learn of it. */
export function deletionWrite(path: Path, now: number): CloudWrite {
  return { path, fields: { deletedAt: now, updatedAt: now } };
}

/** What a write is about: a project (`projectId`), or one idea of it (`projectId/ideaId`). */
export function writeTarget(path: Path): string {
  // users/{uid}/projects/{projectId}[/ideas/{ideaId}]
  return path.length >= 6 ? `${path[3]}/${path[5]}` : (path[3] ?? '');
}

export function isIdeaPath(path: Path): boolean {
  return path.length >= 6;
}
