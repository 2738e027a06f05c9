import { ideaRoom } from '../../data/documentSize';
import { newId, type CategoryId, type Idea } from '../../data/records';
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
  /**
   * Set when "Save" or a picture was refused because the idea's cloud document
   * would pass its size limit; it goes once an edit makes the idea fit again.
   */
  readonly tooLargeForCloud: boolean;
}

/** Where the selected idea is written: the size of its cloud document depends on it. */
export interface IdeaPlace {
  readonly projectId: string;
  readonly categoryId: CategoryId;
}

export const CLOSED_EDIT: IdeaEdit = {
  selected: null,
  title: '',
  description: '',
  pictures: [],
  pictureTooLarge: false,
  tooLargeForCloud: false,
};

function editOf(idea: Idea): IdeaEdit {
  return {
    ...CLOSED_EDIT,
    selected: idea,
    title: idea.text,
    description: idea.description,
    pictures: idea.images ?? [],
  };
}

/** A click on an idea: the selected one closes the pane, any other replaces the edit, dropping unsaved changes. */
export function clickIdea(edit: IdeaEdit, idea: Idea): IdeaEdit {
  return edit.selected?.id === idea.id ? CLOSED_EDIT : editOf(idea);
}

/** The fields "Save" writes, untrimmed: an empty title is saved as empty. */
export function ideaChanges(edit: IdeaEdit): Pick<Idea, 'text' | 'description' | 'images'> {
  return { text: edit.title, description: edit.description, images: [...edit.pictures] };
}

/** Bytes the cloud document of the idea as "Save" would write it may still grow by; negative once it would be refused. */
function roomLeft(edit: IdeaEdit, place: IdeaPlace): number {
  if (!edit.selected) return Infinity;
  return ideaRoom(place.projectId, place.categoryId, { ...edit.selected, ...ideaChanges(edit) });
}

/** Whether "Save" may write the edit: the cloud would refuse a document past its size limit. */
export function fitsInCloud(edit: IdeaEdit, place: IdeaPlace): boolean {
  return roomLeft(edit, place) >= 0;
}

/** The selected copy after "Save": the edited fields as they stand. */
export function savedEdit(edit: IdeaEdit): IdeaEdit {
  if (!edit.selected) return edit;
  return { ...edit, selected: { ...edit.selected, ...ideaChanges(edit) } };
}

/** A "Save" that was stopped: the fields stay as typed, with the notice. */
export function refusedSave(edit: IdeaEdit): IdeaEdit {
  return { ...edit, tooLargeForCloud: true };
}

/** The size notice stays only while the edit still does not fit. */
function rechecked(edit: IdeaEdit, place: IdeaPlace): IdeaEdit {
  return edit.tooLargeForCloud && fitsInCloud(edit, place) ? { ...edit, tooLargeForCloud: false } : edit;
}

export function withText(
  edit: IdeaEdit,
  text: Partial<Pick<IdeaEdit, 'title' | 'description'>>,
  place: IdeaPlace,
): IdeaEdit {
  return rechecked({ ...edit, ...text }, place);
}

/** The room one more picture has, and whether the cloud's limit rather than the pictures' own budget sets it. */
export interface PictureRoom {
  readonly bytes: number;
  readonly cloudBound: boolean;
}

export function pictureRoom(edit: IdeaEdit, place: IdeaPlace): PictureRoom {
  const budget = remainingPictureBudget(edit.pictures);
  // A picture is an ASCII data URL: its length in bytes, and one more as a string in the document.
  const cloud = Math.max(0, roomLeft(edit, place) - 1);
  return cloud < budget ? { bytes: cloud, cloudBound: true } : { bytes: budget, cloudBound: false };
}

/**
 * Appends an imported picture to the idea it was chosen for. A picture that
 * arrives after the pane has moved to another idea is dropped; one that no
 * longer fits beside the pictures and text changed meanwhile is refused with
 * the notice of the limit it passes.
 */
export function withPicture(edit: IdeaEdit, ideaId: string, picture: string, place: IdeaPlace): IdeaEdit {
  if (edit.selected?.id !== ideaId) return edit;
  if (picture.length > remainingPictureBudget(edit.pictures)) return { ...edit, pictureTooLarge: true };
  const added = { ...edit, pictures: [...edit.pictures, picture] };
  return fitsInCloud(added, place) ? added : { ...edit, tooLargeForCloud: true };
}

/** A picture that could not be shrunk into `room`, refused with the notice of the limit that set the room. */
export function withPictureRefused(edit: IdeaEdit, ideaId: string, room: PictureRoom): IdeaEdit {
  if (edit.selected?.id !== ideaId) return edit;
  return room.cloudBound ? { ...edit, tooLargeForCloud: true } : { ...edit, pictureTooLarge: true };
}

export function withoutPicture(edit: IdeaEdit, index: number, place: IdeaPlace): IdeaEdit {
  return rechecked({ ...edit, pictures: edit.pictures.filter((_, i) => i !== index) }, place);
}

/** New pictures are chosen: the picture notice goes, and the size notice too if the idea fits by now. */
export function choosingPictures(edit: IdeaEdit, place: IdeaPlace): IdeaEdit {
  return rechecked({ ...edit, pictureTooLarge: false }, place);
}

/**
 * Whether quick add may make an idea of `title`, shaped as the store makes it.
 * Its random id may differ in length from the store's by a few characters; the margin covers that.
 */
export function newIdeaFitsInCloud(title: string, place: IdeaPlace, now: number = Date.now()): boolean {
  const idea: Idea = { id: newId(now), text: title, description: '', done: false, createdAt: now, updatedAt: now };
  return ideaRoom(place.projectId, place.categoryId, idea) >= 0;
}
