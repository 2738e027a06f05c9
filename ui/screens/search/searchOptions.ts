import type { CategoryId } from '../../data/records';
import type { Highlighted, ProjectGroup, SearchResults } from '../../search/searchIndex';

/** One choosable result: a project, or one of its ideas. */
export interface SearchOption {
  readonly key: string;
  readonly projectId: string;
  readonly ideaId: string | null;
  readonly category: CategoryId | null;
  readonly title: Highlighted;
  readonly description: Highlighted | null;
}

/** The options of one project's group, in the order the arrow keys walk them. */
export function groupOptions(group: ProjectGroup): SearchOption[] {
  const projectId = group.project.id;
  const options: SearchOption[] = [];
  if (group.projectMatched) {
    options.push({
      key: `p:${projectId}`,
      projectId,
      ideaId: null,
      category: null,
      title: group.name,
      description: group.description,
    });
  }
  for (const hit of group.ideas) {
    options.push({
      key: `i:${projectId}:${hit.idea.id}`,
      projectId,
      ideaId: hit.idea.id,
      category: hit.category,
      title: hit.title,
      description: hit.description,
    });
  }
  return options;
}

export function allOptions(results: SearchResults): SearchOption[] {
  return results.groups.flatMap(groupOptions);
}

/** The option after (`step` 1) or before (-1) `active`, wrapping round. */
export function moveActive(active: number, step: 1 | -1, count: number): number {
  if (count === 0) return -1;
  if (active < 0) return step === 1 ? 0 : count - 1;
  return (active + step + count) % count;
}

/** Where an option leads: its project, with the idea selected when it is one. */
export function optionPath(option: Pick<SearchOption, 'projectId' | 'ideaId'>): string {
  const path = `/project/${encodeURIComponent(option.projectId)}`;
  return option.ideaId === null ? path : `${path}?idea=${encodeURIComponent(option.ideaId)}`;
}
