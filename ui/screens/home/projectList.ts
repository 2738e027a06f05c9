import { CATEGORY_IDS, PROJECT_STATUSES, type Project, type ProjectStatus } from '../../data/records';

export type ProjectFilter = 'all' | ProjectStatus;

/** The filter buttons in their order. */
export const PROJECT_FILTERS: readonly ProjectFilter[] = ['all', ...PROJECT_STATUSES];

/** The projects a filter shows, in the store's order. */
export function filterProjects(projects: readonly Project[], filter: ProjectFilter): readonly Project[] {
  return filter === 'all' ? projects : projects.filter((project) => project.status === filter);
}

/** Ideas of all categories together, and how many of them are done. */
export function ideaCounts(project: Project): { done: number; total: number } {
  let done = 0;
  let total = 0;
  for (const category of CATEGORY_IDS) {
    for (const idea of project.ideas[category]) {
      total += 1;
      if (idea.done) done += 1;
    }
  }
  return { done, total };
}
