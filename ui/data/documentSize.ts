// The size of a cloud document by Firestore's documented storage-size rules,
// so that an edit the cloud would refuse is stopped before it is sent.

import { ideasPath } from './cloudStore';
import type { CategoryId, Idea } from './records';
import type { DocumentData, Path } from './services';

/** Firestore refuses a document larger than this. */
export const DOCUMENT_LIMIT_BYTES = 1_048_576;

/**
 * Kept free below the limit. The documented rules are all we can count by,
 * and a merge keeps fields of the stored document this write does not name
 * (a `deletedAt` of 18 bytes, say); a kilobyte covers both.
 */
export const SAFETY_MARGIN_BYTES = 1024;

/**
 * The interface does not know the uid its documents are written under.
 * Firebase Auth allows uids of up to 128 characters; counting the longest
 * makes every real uid fit.
 */
export const LONGEST_UID = 'u'.repeat(128);

const FIXED_DOCUMENT_BYTES = 32;
const FIXED_NAME_BYTES = 16;
const NUMBER_BYTES = 8;
const BOOLEAN_BYTES = 1;
const NULL_BYTES = 1;

const encoder = new TextEncoder();

/** Only characters below U+0080, each one UTF-8 byte: every data URL, whose pictures make up most of the bytes. */
const ASCII_ONLY = /^[\0-\x7f]*$/;

/** A string's UTF-8 bytes and one more. */
function stringSize(text: string): number {
  // Testing is far cheaper than encoding a picture of a megabyte only to count it.
  return (ASCII_ONLY.test(text) ? text.length : encoder.encode(text).length) + 1;
}

function valueSize(value: unknown): number {
  if (typeof value === 'string') return stringSize(value);
  // The SDK sends a whole number as an integer and any other as a double: 8 bytes either way.
  if (typeof value === 'number') return NUMBER_BYTES;
  if (typeof value === 'boolean') return BOOLEAN_BYTES;
  if (value === null) return NULL_BYTES;
  if (Array.isArray(value)) return value.reduce((sum: number, item: unknown) => sum + valueSize(item), 0);
  // No record holds maps or other types; counting them by a guess would hide a wrong figure.
  throw new TypeError(`No storage size is known for a value of type ${typeof value}`);
}

/**
 * The stored size of the document at `path` holding `fields`: its name (every
 * segment as a string, plus 16), every field's name as a string and its value,
 * plus 32. Fields whose value is undefined are left out, as the writes drop them.
 */
export function documentSize(path: Path, fields: DocumentData): number {
  let size = FIXED_NAME_BYTES + FIXED_DOCUMENT_BYTES;
  for (const segment of path) size += stringSize(segment);
  for (const [name, value] of Object.entries(fields)) {
    if (value !== undefined) size += stringSize(name) + valueSize(value);
  }
  return size;
}

/**
 * The size of an idea's document as `CloudStore.writeIdea` writes it: the
 * idea's own fields, its category and project, and the time of the write.
 */
export function ideaDocumentSize(
  projectId: string,
  categoryId: CategoryId,
  idea: Idea,
  uid: string = LONGEST_UID,
): number {
  return documentSize([...ideasPath(uid, projectId), idea.id], { ...idea, categoryId, projectId, updatedAt: 0 });
}

/** Bytes the idea's document may still grow by before the margin below the limit; negative once past it. */
export function ideaRoom(projectId: string, categoryId: CategoryId, idea: Idea): number {
  return DOCUMENT_LIMIT_BYTES - SAFETY_MARGIN_BYTES - ideaDocumentSize(projectId, categoryId, idea);
}
