// Takes a backup's projects into the user's list by id: nothing is ever
// doubled, a record here is replaced only by a newer copy, the rest is added.
import { sameProject } from '../merge';
import { CATEGORY_IDS, type CategoryId, type Idea, type IdeasMap, type Project } from '../records';

export interface Counts {
  added: number;
  updated: number;
  unchanged: number;
}

export interface ImportCounts {
  projects: Counts;
  ideas: Counts;
}

export interface IdeaWrite {
  projectId: string;
  categoryId: CategoryId;
  idea: Idea;
}

export interface BackupMerge {
  /** The list after the import: the user's order, new projects at its end in the file's order. */
  projects: Project[];
  /** Projects whose own fields are to be written: the added ones and those replaced by a newer copy. */
  projectWrites: Project[];
  ideaWrites: IdeaWrite[];
  counts: ImportCounts;
}

const zero = (): Counts => ({ added: 0, updated: 0, unchanged: 0 });

/** When an idea last changed: one never edited changed when it was made. */
function ideaTime(idea: Idea): number {
  return idea.updatedAt ?? idea.createdAt;
}

function sameFields(a: Project, b: Project): boolean {
  return sameProject({ ...a, ideas: b.ideas }, b);
}

/** A project's ideas by id, with the category each is in. */
function placed(ideas: IdeasMap): Map<string, { categoryId: CategoryId; idea: Idea }> {
  const byId = new Map<string, { categoryId: CategoryId; idea: Idea }>();
  for (const categoryId of CATEGORY_IDS) for (const idea of ideas[categoryId]) byId.set(idea.id, { categoryId, idea });
  return byId;
}

/**
 * Ideas of a project held here and in the backup: each idea of the backup is
 * added at the end of its category, or replaces the one here when it is
 * newer (moving to the backup's category with it), or is left.
 */
function mergeIdeas(mine: Project, theirs: Project, writes: IdeaWrite[], counts: Counts): IdeasMap {
  const here = placed(mine.ideas);
  const replaced = new Map<string, { categoryId: CategoryId; idea: Idea }>();
  const added: IdeaWrite[] = [];
  for (const categoryId of CATEGORY_IDS) {
    for (const idea of theirs.ideas[categoryId]) {
      const current = here.get(idea.id);
      if (!current) {
        added.push({ projectId: mine.id, categoryId, idea });
        counts.added++;
      } else if (ideaTime(idea) > ideaTime(current.idea)) {
        replaced.set(idea.id, { categoryId, idea });
        writes.push({ projectId: mine.id, categoryId, idea });
        counts.updated++;
      } else {
        counts.unchanged++;
      }
    }
  }
  writes.push(...added);
  if (replaced.size === 0 && added.length === 0) return mine.ideas;
  const ideas: IdeasMap = { features: [], design: [], bugs: [], notes: [] };
  for (const categoryId of CATEGORY_IDS) {
    for (const idea of mine.ideas[categoryId]) {
      const newer = replaced.get(idea.id);
      if (newer) ideas[newer.categoryId].push(newer.idea);
      else ideas[categoryId].push(idea);
    }
  }
  for (const { categoryId, idea } of added) ideas[categoryId].push(idea);
  return ideas;
}

/**
 * Merges the checked projects of a backup into `current` by id. A project
 * new here is added whole; one held here takes the backup's fields only when
 * the backup's `updatedAt` is newer, and its ideas are merged one by one the
 * same way. Applied twice, the second merge changes nothing.
 */
export function mergeBackup(current: readonly Project[], backup: readonly Project[]): BackupMerge {
  const counts: ImportCounts = { projects: zero(), ideas: zero() };
  const projectWrites: Project[] = [];
  const ideaWrites: IdeaWrite[] = [];
  const byId = new Map(backup.map((project) => [project.id, project]));
  const projects = current.map((mine) => {
    const theirs = byId.get(mine.id);
    if (!theirs) return mine;
    byId.delete(mine.id);
    const newer = theirs.updatedAt > mine.updatedAt && !sameFields(theirs, mine);
    const ideas = mergeIdeas(mine, theirs, ideaWrites, counts.ideas);
    if (newer) {
      counts.projects.updated++;
      const project = { ...theirs, ideas };
      projectWrites.push(project);
      return project;
    }
    counts.projects.unchanged++;
    return ideas === mine.ideas ? mine : { ...mine, ideas };
  });
  for (const theirs of byId.values()) {
    counts.projects.added++;
    projects.push(theirs);
    projectWrites.push(theirs);
    for (const categoryId of CATEGORY_IDS) {
      for (const idea of theirs.ideas[categoryId]) {
        counts.ideas.added++;
        ideaWrites.push({ projectId: theirs.id, categoryId, idea });
      }
    }
  }
  return { projects, projectWrites, ideaWrites, counts };
}
