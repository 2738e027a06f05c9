import { CATEGORY_IDS, emptyIdeas, type CategoryId, type Idea, type IdeasMap, type Project } from './records';

/** One idea document of the cloud; `idea` is null when it is soft-deleted. */
export type CloudIdea = { categoryId: CategoryId; idea: Idea; updatedAt: number } | { idea: null; updatedAt: number };

/** One project as the cloud holds it. */
export interface CloudProject {
  /** Its own fields (ideas empty); null when the project is soft-deleted. */
  fields: Project | null;
  /** Its idea documents by id, deleted ones included; null until the cloud has answered for them. */
  ideas: ReadonlyMap<string, CloudIdea> | null;
}

export type CloudView = ReadonlyMap<string, CloudProject>;

/** What this device has written and the cloud has not yet acknowledged: project ids, and `projectId/ideaId`. */
export interface Unsent {
  readonly projects: ReadonlySet<string>;
  readonly ideas: ReadonlySet<string>;
  /**
   * Those of them that restore a deletion made here: until the restore reaches
   * the cloud, the cloud's mark of that deletion is no news.
   */
  readonly restored?: ReadonlySet<string>;
  /**
   * The fields those writes set, by project id or `projectId/ideaId`: only
   * these keep their local values; every other field is the cloud's. A
   * target without an entry keeps its whole local record.
   */
  readonly fields?: ReadonlyMap<string, ReadonlySet<string>>;
}

export const NOTHING_UNSENT: Unsent = { projects: new Set(), ideas: new Set() };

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

function sameFields(a: Project, b: Project): boolean {
  return (
    a.id === b.id &&
    a.name === b.name &&
    a.emoji === b.emoji &&
    a.status === b.status &&
    a.description === b.description &&
    a.createdAt === b.createdAt &&
    a.updatedAt === b.updatedAt
  );
}

function sameIdeas(a: IdeasMap, b: IdeasMap): boolean {
  return CATEGORY_IDS.every((category) => {
    const mine = a[category];
    const theirs = b[category];
    return (
      mine === theirs ||
      (mine.length === theirs.length &&
        mine.every((idea, index) => {
          const other = theirs[index];
          return other !== undefined && sameIdea(idea, other);
        }))
    );
  });
}

/** Whether two records hold the same values, pictures included. */
export function sameProject(a: Project, b: Project): boolean {
  return a === b || (sameFields(a, b) && sameIdeas(a.ideas, b.ideas));
}

function hasUnsentIdea(unsent: Unsent, projectId: string): boolean {
  const prefix = `${projectId}/`;
  for (const key of unsent.ideas) if (key.startsWith(prefix)) return true;
  return false;
}

/** A local edit lost to a deletion made elsewhere, kept where it can still be found. */
function reportLost(what: string, record: object): void {
  console.warn(
    `[Sync] ${what} was deleted on another device after it was changed here; its last state:`,
    JSON.stringify(record),
  );
}

function withoutPictures(idea: Idea): object {
  const { images, ...rest } = idea;
  return { ...rest, pictures: images?.length ?? 0 };
}

const IDEA_FIELDS = ['text', 'description', 'done', 'images'] as const;
const PROJECT_FIELDS = ['name', 'emoji', 'status', 'description'] as const;

/**
 * The fields a waiting write sets, which keep their local values over the
 * cloud's record; null when the write holds the whole record (it names the
 * id: a creation, a restore, an upload) or its fields are not known.
 */
function unsentFields(unsent: Unsent, target: string): ReadonlySet<string> | null {
  const names = unsent.fields?.get(target);
  return names === undefined || names.has('id') ? null : names;
}

function overlay<T extends object>(theirs: T, mine: T, names: ReadonlySet<string>, keys: readonly (keyof T)[]): T {
  const result = { ...theirs };
  for (const key of keys) if (names.has(key as string)) result[key] = mine[key];
  return result;
}

/**
 * Idea by idea: the fields of an idea with a write not yet acknowledged keep
 * their local values, the others are the cloud's; an idea with nothing
 * unsent is as the cloud holds it, since every change made here reaches the
 * cloud through the outbox. A deletion made elsewhere wins over any edit
 * here. A local idea the cloud does not hold, with nothing unsent, is gone
 * from the cloud and goes here too; ideas new in the cloud are added at the
 * end of their category.
 */
function mergeIdeas(
  projectId: string,
  local: IdeasMap,
  cloud: ReadonlyMap<string, CloudIdea>,
  unsent: Unsent,
): IdeasMap {
  const merged = emptyIdeas();
  const placed = new Set<string>();
  for (const category of CATEGORY_IDS) {
    for (const idea of local[category]) {
      if (placed.has(idea.id)) continue;
      placed.add(idea.id);
      const target = `${projectId}/${idea.id}`;
      const theirs = cloud.get(idea.id);
      const waiting = unsent.ideas.has(target);
      if (theirs?.idea === null && waiting && unsent.restored?.has(target) === true) {
        merged[category].push(idea);
        continue;
      }
      if (theirs?.idea === null) {
        if (waiting || (idea.updatedAt ?? 0) > theirs.updatedAt)
          reportLost(`The idea "${idea.text}"`, withoutPictures(idea));
        continue;
      }
      const names = waiting ? unsentFields(unsent, target) : null;
      if (waiting && (theirs === undefined || names === null)) {
        merged[category].push(idea);
      } else if (theirs && names !== null) {
        const combined = {
          ...overlay(theirs.idea, idea, names, IDEA_FIELDS),
          updatedAt: Math.max(theirs.updatedAt, idea.updatedAt ?? 0),
        };
        merged[theirs.categoryId].push(sameIdea(combined, idea) ? idea : combined);
      } else if (theirs) {
        merged[theirs.categoryId].push(sameIdea(theirs.idea, idea) ? idea : theirs.idea);
      }
    }
  }
  for (const [id, theirs] of cloud) {
    if (placed.has(id) || theirs.idea === null || unsent.ideas.has(`${projectId}/${id}`)) continue;
    merged[theirs.categoryId].push(theirs.idea);
  }
  // Unchanged categories keep their arrays, so nothing is drawn or written again for them.
  const ideas = { ...local };
  for (const category of CATEGORY_IDS) {
    const before = local[category];
    const after = merged[category];
    if (after.length !== before.length || after.some((idea, index) => idea !== before[index])) ideas[category] = after;
  }
  return ideas;
}

/**
 * The project's own fields are the cloud's but for those a write here has
 * not yet delivered: ideas changed here raise the local `updatedAt` without
 * writing the project, so that time cannot decide. The later of the two
 * times is kept.
 */
function mergeProject(local: Project, cloud: CloudProject & { fields: Project }, unsent: Unsent): Project {
  const names = unsent.projects.has(local.id) ? unsentFields(unsent, local.id) : undefined;
  const base =
    names === null
      ? local
      : {
          ...(names ? overlay(cloud.fields, local, names, PROJECT_FIELDS) : cloud.fields),
          updatedAt: Math.max(cloud.fields.updatedAt, local.updatedAt),
        };
  const ideas = cloud.ideas === null ? local.ideas : mergeIdeas(local.id, local.ideas, cloud.ideas, unsent);
  const merged = { ...base, ideas };
  return sameProject(merged, local) ? local : merged;
}

function ideasOf(cloud: ReadonlyMap<string, CloudIdea> | null): IdeasMap {
  const ideas = emptyIdeas();
  for (const theirs of cloud?.values() ?? []) if (theirs.idea) ideas[theirs.categoryId].push(theirs.idea);
  return ideas;
}

/**
 * Merges the cloud's view into the stored list without losing or undoing
 * unsent work. A project with unsent writes stays as it is here wherever the
 * cloud has nothing newer to say; one deleted here stays deleted. Projects
 * the cloud no longer holds, with nothing unsent, are dropped; projects new
 * in the cloud go at the end. Unchanged projects keep their objects.
 */
export function mergeCloudIntoStored(
  stored: readonly Project[],
  cloud: CloudView,
  unsent: Unsent = NOTHING_UNSENT,
): Project[] {
  const merged: Project[] = [];
  const seen = new Set<string>();
  for (const local of stored) {
    if (seen.has(local.id)) continue;
    seen.add(local.id);
    const entry = cloud.get(local.id);
    const waiting = unsent.projects.has(local.id) || hasUnsentIdea(unsent, local.id);
    if (!entry) {
      if (waiting) merged.push(local);
      continue;
    }
    const { fields } = entry;
    if (fields === null && unsent.projects.has(local.id) && unsent.restored?.has(local.id) === true) {
      merged.push(local);
      continue;
    }
    if (fields === null) {
      if (waiting)
        reportLost(`The project "${local.name}"`, {
          ...local,
          ideas: CATEGORY_IDS.flatMap((category) => local.ideas[category].map(withoutPictures)),
        });
      continue;
    }
    merged.push(mergeProject(local, { ...entry, fields }, unsent));
  }
  for (const [id, entry] of cloud) {
    if (seen.has(id) || entry.fields === null || unsent.projects.has(id)) continue;
    merged.push({ ...entry.fields, ideas: ideasOf(entry.ideas) });
  }
  return merged;
}
