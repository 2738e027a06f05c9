// The search over a user's projects and ideas. The index follows the project
// list: an update folds again only the projects (and ideas) whose objects
// changed, since the store keeps unchanged ones by identity.
import { CATEGORY_IDS, type CategoryId, type Idea, type Project } from '../data/records';
import { fold, foldWithOrigins } from './fold';

/** A half-open range [start, end) of UTF-16 units in the original text. */
export type Range = readonly [number, number];

/** A text with the parts that matched. */
export interface Highlighted {
  readonly text: string;
  readonly ranges: readonly Range[];
}

interface FoldedIdea {
  readonly text: string;
  readonly description: string;
}

interface IdeaEntry {
  readonly idea: Idea;
  readonly category: CategoryId;
  readonly folded: FoldedIdea;
}

interface ProjectEntry {
  readonly project: Project;
  readonly name: string;
  readonly description: string;
  readonly ideas: readonly IdeaEntry[];
}

export interface SearchIndex {
  readonly entries: readonly ProjectEntry[];
  /** Folded ideas by their record, so a changed project folds only its changed ideas. */
  readonly ideaFolds: WeakMap<Idea, FoldedIdea>;
}

export function emptyIndex(): SearchIndex {
  return { entries: [], ideaFolds: new WeakMap() };
}

function indexProject(project: Project, ideaFolds: WeakMap<Idea, FoldedIdea>): ProjectEntry {
  const ideas: IdeaEntry[] = [];
  for (const category of CATEGORY_IDS) {
    for (const idea of project.ideas[category]) {
      let folded = ideaFolds.get(idea);
      if (!folded) {
        folded = { text: fold(idea.text), description: fold(idea.description) };
        ideaFolds.set(idea, folded);
      }
      ideas.push({ idea, category, folded });
    }
  }
  return { project, name: fold(project.name), description: fold(project.description ?? ''), ideas };
}

/** The index of `projects`, reusing the entries of `previous` whose project is the same object; removed projects drop out. */
export function updateIndex(previous: SearchIndex, projects: readonly Project[]): SearchIndex {
  const kept = new Map<Project, ProjectEntry>();
  for (const entry of previous.entries) kept.set(entry.project, entry);
  const entries = projects.map((project) => kept.get(project) ?? indexProject(project, previous.ideaFolds));
  return { entries, ideaFolds: previous.ideaFolds };
}

export function buildIndex(projects: readonly Project[]): SearchIndex {
  return updateIndex(emptyIndex(), projects);
}

export interface IdeaHit {
  readonly idea: Idea;
  readonly category: CategoryId;
  readonly title: Highlighted;
  /** An excerpt of the description around its first match; null when only the title matched. */
  readonly description: Highlighted | null;
}

export interface ProjectGroup {
  readonly project: Project;
  readonly name: Highlighted;
  /** Whether the project itself matched, by its name or description. */
  readonly projectMatched: boolean;
  readonly description: Highlighted | null;
  readonly ideas: readonly IdeaHit[];
}

export interface SearchResults {
  readonly groups: readonly ProjectGroup[];
  /** Every match, counting the ones past `limit`. */
  readonly total: number;
}

const NO_RESULTS: SearchResults = { groups: [], total: 0 };

/** Matches past this many are counted but not highlighted or shown: more is no help to read, and would cost time per keystroke. */
export const SHOWN_MATCHES = 50;

/** Where `needle` occurs in `folded`, without overlaps; folded positions. */
function occurrences(folded: string, needle: string): Range[] {
  const found: Range[] = [];
  for (let at = folded.indexOf(needle); at >= 0; at = folded.indexOf(needle, at + needle.length)) {
    found.push([at, at + needle.length]);
  }
  return found;
}

/** The matched parts of `text`, mapped from folded positions back to its own characters. */
export function highlight(text: string, needle: string): Highlighted {
  const { folded, starts, ends } = foldWithOrigins(text);
  const ranges: Range[] = [];
  for (const [start, end] of occurrences(folded, needle)) {
    const from = starts[start] ?? text.length;
    const to = ends[end - 1] ?? text.length;
    const last = ranges[ranges.length - 1];
    // Two matches inside one expanded character (ß as "ss") share it.
    if (last && from < last[1]) ranges[ranges.length - 1] = [last[0], Math.max(last[1], to)];
    else ranges.push([from, to]);
  }
  return { text, ranges };
}

const EXCERPT_BEFORE = 30;
const EXCERPT_LENGTH = 140;

/** A part of a long text around its first match, with "…" where it was cut. */
export function excerpt({ text, ranges }: Highlighted): Highlighted {
  if (text.length <= EXCERPT_LENGTH) return { text, ranges };
  const firstStart = ranges[0]?.[0] ?? 0;
  let start = Math.max(0, firstStart - EXCERPT_BEFORE);
  let end = Math.min(text.length, start + EXCERPT_LENGTH);
  // Never cut a surrogate pair in two.
  if (start > 0 && /[\uDC00-\uDFFF]/.test(text.charAt(start))) start -= 1;
  if (end < text.length && /[\uDC00-\uDFFF]/.test(text.charAt(end))) end += 1;
  const head = start > 0 ? '…' : '';
  const tail = end < text.length ? '…' : '';
  const shift = head.length - start;
  const kept = ranges
    .filter(([from, to]) => from < end && to > start)
    .map(([from, to]): Range => [Math.max(from, start) + shift, Math.min(to, end) + shift]);
  return { text: head + text.slice(start, end) + tail, ranges: kept };
}

/** The query as it is compared; blank means no search. */
export function foldQuery(query: string): string {
  return fold(query.trim().replace(/\s+/g, ' '));
}

/**
 * The projects and ideas that contain the query, in the list's order, grouped
 * by project. At most `limit` matches are returned with their highlights;
 * `total` counts them all.
 */
export function search(index: SearchIndex, query: string, limit = SHOWN_MATCHES): SearchResults {
  const needle = foldQuery(query);
  if (needle === '') return NO_RESULTS;
  const groups: ProjectGroup[] = [];
  let total = 0;
  for (const entry of index.entries) {
    const { project } = entry;
    const nameMatched = entry.name.includes(needle);
    const descriptionMatched = entry.description.includes(needle);
    const projectMatched = nameMatched || descriptionMatched;
    const ideas: IdeaHit[] = [];
    let shown = projectMatched && total < limit;
    if (projectMatched) total += 1;
    for (const { idea, category, folded } of entry.ideas) {
      const titleMatched = folded.text.includes(needle);
      const ideaDescriptionMatched = folded.description.includes(needle);
      if (!titleMatched && !ideaDescriptionMatched) continue;
      if (total < limit) {
        ideas.push({
          idea,
          category,
          title: titleMatched ? highlight(idea.text, needle) : { text: idea.text, ranges: [] },
          description: ideaDescriptionMatched ? excerpt(highlight(idea.description, needle)) : null,
        });
        shown = true;
      }
      total += 1;
    }
    if (!shown) continue;
    groups.push({
      project,
      name: nameMatched ? highlight(project.name, needle) : { text: project.name, ranges: [] },
      projectMatched,
      description: descriptionMatched ? excerpt(highlight(project.description ?? '', needle)) : null,
      ideas,
    });
  }
  return { groups, total };
}

/** A highlighted text cut into its plain and matched parts, in order. */
export function segments({ text, ranges }: Highlighted): { text: string; marked: boolean }[] {
  const parts: { text: string; marked: boolean }[] = [];
  let at = 0;
  for (const [start, end] of ranges) {
    if (start > at) parts.push({ text: text.slice(at, start), marked: false });
    parts.push({ text: text.slice(start, end), marked: true });
    at = end;
  }
  if (at < text.length) parts.push({ text: text.slice(at), marked: false });
  return parts;
}
