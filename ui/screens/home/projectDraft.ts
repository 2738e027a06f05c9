import type { ProjectStatus } from '../../data/records';

/** What the new-project dialog holds; kept while the list screen is shown. */
export interface ProjectDraft {
  readonly name: string;
  readonly description: string;
  /** An emoji, or a picture as a data URL. */
  readonly icon: string;
  readonly status: ProjectStatus;
}

export const EMPTY_DRAFT: ProjectDraft = Object.freeze({ name: '', description: '', icon: '🧠', status: 'idea' });

/** The fields of the project to create, trimmed; null when the name is only white space. */
export function projectFromDraft(draft: ProjectDraft): ProjectDraft | null {
  const name = draft.name.trim();
  if (name === '') return null;
  return { ...draft, name, description: draft.description.trim() };
}
