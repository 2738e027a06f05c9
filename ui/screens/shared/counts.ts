import { CATEGORY_IDS, type Project } from '../../data/records';

export interface IdeaCounts {
  readonly done: number;
  readonly total: number;
}

/** Ideas of every category together, and how many of them are done. */
export function ideaCounts(project: Project): IdeaCounts {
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
