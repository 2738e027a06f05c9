import type { CloudIdea, CloudView, Unsent } from '../merge';
import { CATEGORY_IDS, emptyIdeas, type Project } from '../records';

/** The cloud's view of these projects, each idea a live document. */
export function cloudViewOf(...projects: Project[]): CloudView {
  return new Map(
    projects.map((project) => {
      const ideas = new Map<string, CloudIdea>();
      for (const categoryId of CATEGORY_IDS) {
        for (const idea of project.ideas[categoryId])
          ideas.set(idea.id, { categoryId, idea, updatedAt: idea.updatedAt ?? 0 });
      }
      return [project.id, { fields: { ...project, ideas: emptyIdeas() }, ideas }];
    }),
  );
}

/** An outbox that holds nothing and sends nothing: every write has been acknowledged. */
export const EMPTY_OUTBOX = {
  unsent: (): Required<Pick<Unsent, 'projects' | 'ideas' | 'fields'>> => ({
    projects: new Set(),
    ideas: new Set(),
    fields: new Map(),
  }),
  take: () => undefined,
};
