import { ideaRoom } from '../../data/documentSize';
import { CATEGORY_IDS, newId, type CategoryId, type Idea, type Project } from '../../data/records';
import { remainingPictureBudget } from '../shared/pictures';

/**
 * The detail pane's state: a copy of the selected idea as it was when chosen
 * (or last saved), and the fields being edited; a save writes only the fields
 * that differ from that copy. The pane is open exactly when an idea is selected.
 */
export interface IdeaEdit {
  readonly selected: Idea | null;
  readonly title: string;
  readonly description: string;
  readonly pictures: readonly string[];
  /** Set when a chosen picture could not be made small enough for the idea. */
  readonly pictureTooLarge: boolean;
  /**
   * Set when a save or a picture was refused because the idea's cloud document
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

/** A click on an idea, once the edit is saved: the selected one closes the pane, any other replaces the edit. */
export function clickIdea(edit: IdeaEdit, idea: Idea): IdeaEdit {
  return edit.selected?.id === idea.id ? CLOSED_EDIT : editOf(idea);
}

/** The idea as the pane shows it, for the size of its cloud document. */
function paneIdea(edit: IdeaEdit, selected: Idea): Idea {
  return { ...selected, text: edit.title, description: edit.description, images: [...edit.pictures] };
}

/** Bytes the cloud document of the idea as the pane shows it may still grow by; negative once it would be refused. */
function roomLeft(edit: IdeaEdit, place: IdeaPlace): number {
  if (!edit.selected) return Infinity;
  return ideaRoom(place.projectId, place.categoryId, paneIdea(edit, edit.selected));
}

function fitsInCloud(edit: IdeaEdit, place: IdeaPlace): boolean {
  return roomLeft(edit, place) >= 0;
}

/** The fields a save of the pane writes; the store leaves the others as they are. */
export type IdeaChanges = Partial<Pick<Idea, 'text' | 'description' | 'images'>>;

/** `from` less one occurrence of each of `taken`: pictures may repeat, so each is counted. */
function withoutEach(from: readonly string[], taken: readonly string[]): string[] {
  const left = new Map<string, number>();
  for (const item of taken) left.set(item, (left.get(item) ?? 0) + 1);
  return from.filter((item) => {
    const count = left.get(item) ?? 0;
    if (count > 0) left.set(item, count - 1);
    return count === 0;
  });
}

/**
 * The pictures a save writes: the stored idea's (`stored`), less those the
 * pane removed from `base` (what it opened with), plus those it added, in
 * order. A picture another device added meanwhile stays.
 */
export function mergedPictures(
  base: readonly string[],
  edited: readonly string[],
  stored: readonly string[],
): string[] {
  return [...withoutEach(stored, withoutEach(base, edited)), ...withoutEach(edited, base)];
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

/**
 * What the pane changed since it opened or last saved, field by field, over
 * `stored` (the idea as the store holds it now); empty when nothing changed,
 * so nothing is written.
 */
export function ideaChanges(edit: IdeaEdit, stored: Idea): IdeaChanges {
  const base = edit.selected;
  if (!base) return {};
  const changes: IdeaChanges = {};
  if (edit.title !== base.text) changes.text = edit.title;
  if (edit.description !== base.description) changes.description = edit.description;
  const before = base.images ?? [];
  if (!sameList(edit.pictures, before)) changes.images = mergedPictures(before, edit.pictures, stored.images ?? []);
  return changes;
}

/** Every subset of `items`, the largest first and, among those of one size, in the order of `items`. */
function subsetsLargestFirst<T>(items: readonly T[]): T[][] {
  const all: T[][] = [[]];
  for (const item of items) all.push(...all.map((subset) => [...subset, item]));
  return all.sort((a, b) => b.length - a.length);
}

/** A save of the pane over the stored idea. */
export interface IdeaSave {
  /** The fields to write; empty when there is nothing to write. */
  readonly changes: IdeaChanges;
  /** False when the cloud would refuse the whole change: `changes` then holds the most of it that fits. */
  readonly complete: boolean;
}

/**
 * What a save writes over `stored`: every changed field when the idea's cloud
 * document stays within its limit with them, otherwise the most fields that
 * still fit, the title before the description before the pictures.
 */
export function planSave(edit: IdeaEdit, stored: Idea, place: IdeaPlace): IdeaSave {
  const changes = ideaChanges(edit, stored);
  const fits = (fields: IdeaChanges) => ideaRoom(place.projectId, place.categoryId, { ...stored, ...fields }) >= 0;
  if (fits(changes)) return { changes, complete: true };
  const fields: IdeaChanges[] = [
    ...(changes.text !== undefined ? [{ text: changes.text }] : []),
    ...(changes.description !== undefined ? [{ description: changes.description }] : []),
    ...(changes.images !== undefined ? [{ images: changes.images }] : []),
  ];
  for (const subset of subsetsLargestFirst(fields)) {
    const part = subset.reduce<IdeaChanges>((all, field) => ({ ...all, ...field }), {});
    if (fits(part)) return { changes: part, complete: false };
  }
  return { changes: {}, complete: false };
}

/** The selected idea as the store holds it now, with its category; null once it or its project has gone. */
export function storedIdea(
  projects: readonly Project[],
  projectId: string,
  ideaId: string,
): { idea: Idea; categoryId: CategoryId } | null {
  const project = projects.find((candidate) => candidate.id === projectId);
  if (!project) return null;
  for (const categoryId of CATEGORY_IDS) {
    const idea = project.ideas[categoryId].find((candidate) => candidate.id === ideaId);
    if (idea) return { idea, categoryId };
  }
  return null;
}

/** The edit once `written` is stored: those fields are the selection's now, and the pane shows the pictures as saved. */
export function savedEdit(edit: IdeaEdit, written: IdeaChanges): IdeaEdit {
  if (!edit.selected) return edit;
  return { ...edit, selected: { ...edit.selected, ...written }, pictures: written.images ?? edit.pictures };
}

/** A save that was stopped, wholly or in part: the fields stay as typed, with the notice. */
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
