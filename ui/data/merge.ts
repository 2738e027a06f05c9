import { CATEGORY_IDS, type Idea, type Project } from './records';

function updatedAtOf(project: { updatedAt?: unknown }): number {
  return typeof project.updatedAt === 'number' ? project.updatedAt : 0;
}

function sameStrings(a: readonly string[] | undefined, b: readonly string[] | undefined): boolean {
  if (a === b) return true;
  if (a === undefined || b === undefined || a.length !== b.length) return false;
  return a.every((value, index) => value === b[index]);
}

function sameIdea(a: Idea, b: Idea): boolean {
  return (
    a === b ||
    (a.id === b.id &&
      a.text === b.text &&
      a.description === b.description &&
      a.done === b.done &&
      a.createdAt === b.createdAt &&
      a.updatedAt === b.updatedAt &&
      sameStrings(a.images, b.images))
  );
}

/** Whether two records hold the same values, pictures included. */
export function sameProject(a: Project, b: Project): boolean {
  if (a === b) return true;
  if (
    a.id !== b.id ||
    a.name !== b.name ||
    a.emoji !== b.emoji ||
    a.status !== b.status ||
    a.description !== b.description ||
    a.createdAt !== b.createdAt ||
    a.updatedAt !== b.updatedAt
  ) {
    return false;
  }
  return CATEGORY_IDS.every((category) => {
    const mine = a.ideas[category];
    const theirs = b.ideas[category];
    return mine.length === theirs.length && mine.every((idea, index) => sameIdea(idea, theirs[index]!));
  });
}

/**
 * Per project, the newer `updatedAt` wins and the cloud wins a tie; stored
 * projects the cloud does not hold are dropped, new ones go at the end. A
 * winning cloud record equal to the stored one leaves the stored object in
 * place, so an unchanged project is neither drawn nor written again.
 */
export function mergeCloudIntoStored(stored: readonly Project[], cloud: ReadonlyMap<string, Project>): Project[] {
  const merged = [...stored];
  const positions = new Map<string, number>();
  merged.forEach((project, index) => {
    if (!positions.has(project.id)) positions.set(project.id, index);
  });
  for (const [id, entry] of cloud) {
    const position = positions.get(id);
    if (position === undefined) {
      positions.set(id, merged.push(entry) - 1);
      continue;
    }
    const current = merged[position]!;
    if (updatedAtOf(entry) >= updatedAtOf(current) && !sameProject(entry, current)) merged[position] = entry;
  }
  return merged.filter((project) => cloud.has(project.id));
}
