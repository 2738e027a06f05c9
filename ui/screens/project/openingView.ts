import { CATEGORY_IDS, type CategoryId, type Project } from '../../data/records';
import { clickIdea, CLOSED_EDIT, type IdeaEdit } from './ideaEdit';

export interface OpeningView {
  readonly category: CategoryId;
  readonly edit: IdeaEdit;
}

/**
 * What the project screen shows first: the category holding the idea named in
 * its address (from the search), with that idea selected; otherwise the first
 * category and no selection, as for an idea that has gone since.
 */
export function openingView(project: Project, ideaId: string | null): OpeningView {
  if (ideaId !== null) {
    for (const category of CATEGORY_IDS) {
      const idea = project.ideas[category].find((candidate) => candidate.id === ideaId);
      if (idea) return { category, edit: clickIdea(CLOSED_EDIT, idea) };
    }
  }
  return { category: CATEGORY_IDS[0], edit: CLOSED_EDIT };
}
