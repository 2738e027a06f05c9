import { describe, expect, it } from 'vitest';
import { CloudStore } from './cloudStore';
import {
  DOCUMENT_LIMIT_BYTES,
  documentSize,
  ideaDocumentSize,
  ideaRoom,
  LONGEST_UID,
  SAFETY_MARGIN_BYTES,
} from './documentSize';
import type { Idea } from './records';
import { MemoryDocumentStore } from './testing/memoryDocuments';

describe('documentSize', () => {
  it('gives the documented example its documented figures', () => {
    // Firestore's storage-size page: users/jeff/tasks/my_task_id has a name of
    // 6 + 5 + 6 + 11 + 16 = 44 bytes. Its fields by the same page's rules:
    // "type" 5 + "Personal" 9, "done" 5 + 1, "priority" 9 + 8,
    // "description" 12 + "Learn Cloud Firestore" 22 = 71; then 32 more.
    const fields = { type: 'Personal', done: false, priority: 1, description: 'Learn Cloud Firestore' };
    expect(documentSize(['users', 'jeff', 'tasks', 'my_task_id'], {})).toBe(44 + 32);
    expect(documentSize(['users', 'jeff', 'tasks', 'my_task_id'], fields)).toBe(44 + 71 + 32);
  });

  it.each<[string, Record<string, unknown>, number]>([
    // Field name "n" is 2 bytes; each case adds the value's size to that.
    ['a fractional number, like an integer', { n: 0.5 }, 2 + 8],
    ['null', { n: null }, 2 + 1],
    ['an undefined field, left out as the writes drop it', { n: undefined }, 0],
    ['a two-byte letter', { n: 'é' }, 2 + 3],
    ['an emoji: two UTF-16 units, four UTF-8 bytes', { n: '🧠' }, 2 + 5],
    ['an array: the sum of its values and nothing for itself', { n: ['ab', 7, true] }, 2 + 3 + 8 + 1],
    ['an empty array', { n: [] }, 2],
    ['a multi-byte field name', { ё: true }, 3 + 1],
  ])('counts %s', (_, fields, fieldBytes) => {
    // The name "c/d": "c" 2 + "d" 2 + 16; the document 32.
    expect(documentSize(['c', 'd'], fields)).toBe(20 + 32 + fieldBytes);
  });

  it('refuses to guess the size of a map', () => {
    expect(() => documentSize(['c', 'd'], { n: { nested: 1 } })).toThrow(TypeError);
  });
});

const bare: Idea = { id: 'i1', text: '', description: '', done: false, createdAt: 1 };

describe('ideaDocumentSize', () => {
  // Name: users 6, u1 3, projects 9, p1 3, ideas 6, i1 3, and 16 = 46.
  // Fields: id 3+3, text 5+1, description 12+1, done 5+1, createdAt 10+8,
  // categoryId 11+5 ("bugs"), projectId 10+3, updatedAt 10+8 = 96. Document 32.
  const BARE = 46 + 96 + 32;

  it.each<[string, Partial<Idea>, number]>([
    ['the barest idea, which still gets its time of writing', {}, BARE],
    ['an idea whose own updatedAt the write replaces', { updatedAt: 99 }, BARE],
    ['a Cyrillic title of six letters, two bytes each', { text: 'Привет' }, BARE + 12],
    ['a description of one emoji', { description: '🧠' }, BARE + 4],
    ['an empty picture list', { images: [] }, BARE + 7],
    ['two pictures', { images: ['data:a', 'data:bb'] }, BARE + 7 + 7 + 8],
  ])('counts %s by hand', (_, fields, expected) => {
    expect(ideaDocumentSize('p1', 'bugs', { ...bare, ...fields }, 'u1')).toBe(expected);
  });

  it('counts the longest uid when none is given', () => {
    expect(LONGEST_UID).toHaveLength(128);
    expect(ideaDocumentSize('p1', 'bugs', bare)).toBe(BARE + 128 - 2);
  });

  it('measures the very path and fields that CloudStore.writeIdea sends', async () => {
    const documents = new MemoryDocumentStore();
    const idea: Idea = {
      id: 'mc1x9k2ab',
      text: 'Schöne Grüße 👋',
      description: 'Заметка\nwith two lines',
      done: true,
      createdAt: 1_750_000_000_000,
      updatedAt: 1_750_000_000_500,
      images: ['data:image/webp;base64,UklGRg==', 'data:image/png;base64,iVBORw0KGgo='],
    };
    await new CloudStore(documents, () => 1_760_000_000_000).writeIdea('Xy7pQ2', 'mc0proj', 'design', idea);
    const [write] = documents.writes;
    expect(write?.op).toBe('set');
    expect(documentSize(write!.path.split('/'), write!.fields!)).toBe(
      ideaDocumentSize('mc0proj', 'design', idea, 'Xy7pQ2'),
    );
  });
});

describe('ideaRoom', () => {
  const roomFor = (description: string) => ideaRoom('p1', 'bugs', { ...bare, description });
  // The description that leaves exactly no room: one byte of it is one byte of the document.
  const fill = roomFor('');

  it('keeps the margin below the limit free', () => {
    expect(fill).toBe(DOCUMENT_LIMIT_BYTES - SAFETY_MARGIN_BYTES - ideaDocumentSize('p1', 'bugs', bare));
  });

  it.each<[string, string, number]>([
    ['a description filling the room to the byte', 'a'.repeat(fill), 0],
    ['one byte more', 'a'.repeat(fill + 1), -1],
    ['one ASCII letter swapped for a two-byte letter', `${'a'.repeat(fill - 1)}é`, -1],
    ['a 1.1 MB description', 'a'.repeat(1_100_000), fill - 1_100_000],
  ])('leaves the right room for %s', (_, description, room) => {
    expect(roomFor(description)).toBe(room);
  });
});
