import { PROJECT_STATUSES, type Project, type ProjectStatus } from '../../data/records';

export type ProjectFilter = 'all' | ProjectStatus;

/** The filter buttons in their order. */
export const PROJECT_FILTERS: readonly ProjectFilter[] = ['all', ...PROJECT_STATUSES];

/** The projects a filter shows, in the store's order. */
export function filterProjects(projects: readonly Project[], filter: ProjectFilter): readonly Project[] {
  return filter === 'all' ? projects : projects.filter((project) => project.status === filter);
}
