import type { Idea } from '../../data/records';
import { remainingPictureBudget } from '../shared/pictures';

/**
 * The detail pane's state: a copy of the selected idea as it was when chosen
 * (or last saved), and the fields being edited. The pane is open exactly when
 * an idea is selected.
 */
export interface IdeaEdit {
  readonly selected: Idea | null;
  readonly title: string;
  readonly description: string;
  readonly pictures: readonly string[];
  /** Set when a chosen picture could not be made small enough for the idea. */
  readonly pictureTooLarge: boolean;
}

export const CLOSED_EDIT: IdeaEdit = { selected: null, title: '', description: '', pictures: [], pictureTooLarge: false };

function editOf(idea: Idea): IdeaEdit {
  return { ...CLOSED_EDIT, selected: idea, title: idea.text, description: idea.description ?? '', pictures: idea.images ?? [] };
}

/** A click on an idea: the selected one closes the pane, any other replaces the edit, dropping unsaved changes. */
export function clickIdea(edit: IdeaEdit, idea: Idea): IdeaEdit {
  return edit.selected?.id === idea.id ? CLOSED_EDIT : editOf(idea);
}

/** The fields "Save" writes, untrimmed: an empty title is saved as empty. */
export function ideaChanges(edit: IdeaEdit): Pick<Idea, 'text' | 'description' | 'images'> {
  return { text: edit.title, description: edit.description, images: [...edit.pictures] };
}

/** The selected copy after "Save": the edited fields as they stand. */
export function savedEdit(edit: IdeaEdit): IdeaEdit {
  if (!edit.selected) return edit;
  return { ...edit, selected: { ...edit.selected, ...ideaChanges(edit) } };
}

/**
 * Appends an imported picture to the idea it was chosen for. A picture that
 * arrives after the pane has moved to another idea is dropped; one that no
 * longer fits beside the pictures added meanwhile is refused with the notice.
 */
export function withPicture(edit: IdeaEdit, ideaId: string, picture: string): IdeaEdit {
  if (edit.selected?.id !== ideaId) return edit;
  if (picture.length > remainingPictureBudget(edit.pictures)) return { ...edit, pictureTooLarge: true };
  return { ...edit, pictures: [...edit.pictures, picture] };
}

export function withPictureRefused(edit: IdeaEdit, ideaId: string): IdeaEdit {
  return edit.selected?.id === ideaId ? { ...edit, pictureTooLarge: true } : edit;
}

export function withoutPicture(edit: IdeaEdit, index: number): IdeaEdit {
  return { ...edit, pictures: edit.pictures.filter((_, i) => i !== index) };
}
