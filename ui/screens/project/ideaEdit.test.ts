import { describe, expect, it } from 'vitest';
import type { Idea } from '../../data/records';
import {
  clickIdea,
  CLOSED_EDIT,
  ideaChanges,
  mergedPictures,
  planSave,
  savedEdit,
  type IdeaChanges,
  type IdeaEdit,
} from './ideaEdit';

const place = { projectId: 'p1', categoryId: 'features' } as const;

const alpha: Idea = { id: 'a', text: 'Alpha', description: 'first', done: false, createdAt: 1, images: ['A'] };

/** The pane opened on `opened`, then edited to `typed`. */
function edited(opened: Idea, typed: Partial<Pick<IdeaEdit, 'title' | 'description' | 'pictures'>>): IdeaEdit {
  return { ...clickIdea(CLOSED_EDIT, opened), ...typed };
}

describe('the pictures a save writes', () => {
  // [case, opened with, in the pane, stored now, written]
  it.each<[string, string[], string[], string[], string[]]>([
    ['one added', ['A'], ['A', 'B'], ['A'], ['A', 'B']],
    ['one removed', ['A', 'B'], ['B'], ['A', 'B'], ['B']],
    ['one added beside another device’s addition', ['A'], ['A', 'B'], ['A', 'C'], ['A', 'C', 'B']],
    ['one removed beside another device’s addition', ['A', 'B'], ['B'], ['A', 'B', 'C'], ['B', 'C']],
    ['one added after another device removed one', ['A', 'B'], ['A', 'B', 'C'], ['B'], ['B', 'C']],
    ['one removed here and on another device', ['A', 'B'], ['B'], ['B'], ['B']],
    ['one of two equal pictures removed', ['A', 'A'], ['A'], ['A', 'A'], ['A']],
    ['a second equal picture added', ['A'], ['A', 'A'], ['A'], ['A', 'A']],
  ])('with %s', (_, base, pane, stored, written) => {
    expect(mergedPictures(base, pane, stored)).toEqual(written);
  });
});

describe('the fields a save writes', () => {
  // [case, typed in the pane, the idea as stored now, written]
  it.each<[string, Partial<Pick<IdeaEdit, 'title' | 'description' | 'pictures'>>, Idea, IdeaChanges]>([
    ['nothing changed', {}, alpha, {}],
    ['nothing changed here while another device renamed it', {}, { ...alpha, text: 'Renamed' }, {}],
    ['a title typed and typed back', { title: 'Alpha' }, alpha, {}],
    ['the title', { title: 'Alpha 2' }, { ...alpha, description: 'from elsewhere' }, { text: 'Alpha 2' }],
    ['an emptied description', { description: '' }, alpha, { description: '' }],
    ['a picture added', { pictures: ['A', 'B'] }, { ...alpha, images: ['A', 'C'] }, { images: ['A', 'C', 'B'] }],
    ['every field', { title: 'T', description: 'D', pictures: [] }, alpha, { text: 'T', description: 'D', images: [] }],
  ])('with %s', (_, typed, stored, written) => {
    expect(ideaChanges(edited(alpha, typed), stored)).toEqual(written);
  });

  it('counts an idea saved without pictures as having none', () => {
    const bare: Idea = { id: 'b', text: 'Beta', description: '', done: false, createdAt: 1 };
    expect(ideaChanges(edited(bare, { pictures: [] }), bare)).toEqual({});
    expect(ideaChanges(edited(bare, { pictures: ['B'] }), bare)).toEqual({ images: ['B'] });
  });

  it('has nothing more to write once saved, and shows the pictures as saved', () => {
    const edit = edited(alpha, { title: 'Alpha 2', pictures: ['A', 'B'] });
    const stored: Idea = { ...alpha, images: ['A', 'C'] };
    const { changes, complete } = planSave(edit, stored, place);
    expect([changes, complete]).toEqual([{ text: 'Alpha 2', images: ['A', 'C', 'B'] }, true]);

    const saved = savedEdit(edit, changes);
    expect(saved.pictures).toEqual(['A', 'C', 'B']);
    expect(ideaChanges(saved, { ...stored, ...changes })).toEqual({});
  });
});

describe("a save past the cloud's document limit", () => {
  const huge = 'x'.repeat(1_100_000);
  const picture = `data:image/webp;base64,${'P'.repeat(600_000)}`;

  // [case, opened with, typed in the pane, written]
  it.each<[string, Idea, Partial<Pick<IdeaEdit, 'title' | 'description' | 'pictures'>>, IdeaChanges]>([
    [
      'keeps the title and leaves out a description that cannot fit',
      alpha,
      { title: 'T', description: huge },
      {
        text: 'T',
      },
    ],
    [
      'keeps the title and a removed picture, leaving out a description that cannot fit',
      { ...alpha, images: [picture] },
      { title: 'T', description: huge, pictures: [] },
      { text: 'T', images: [] },
    ],
    [
      'keeps the title and description and leaves out the picture added past the room',
      alpha,
      { title: 'T', description: 'y'.repeat(600_000), pictures: ['A', picture] },
      { text: 'T', description: 'y'.repeat(600_000) },
    ],
    ['writes nothing when no changed field fits', alpha, { description: huge }, {}],
  ])('%s', (_, opened, typed, written) => {
    expect(planSave(edited(opened, typed), opened, place)).toEqual({ changes: written, complete: false });
  });
});
