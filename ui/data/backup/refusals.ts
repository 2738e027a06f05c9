/** Why a record of a backup was not taken. */
export type RefusalReason =
  /** Not an object. */
  | 'not_record'
  /** No id, or one the cloud cannot name a document by. */
  | 'bad_id'
  /** An earlier record of the same list has this id. */
  | 'duplicate'
  /** Fields of the wrong type or value, or fields this version does not know; `fields` names them. */
  | 'bad_fields'
  /** Text longer than the cloud takes; `fields` names it. */
  | 'too_long'
  /** Larger than one cloud document may be. */
  | 'too_large';

export interface Refusal {
  kind: 'project' | 'idea';
  /** The record's name or title when it has one, else its place in the file (`projects[3]`). */
  label: string;
  reason: RefusalReason;
  fields?: readonly string[];
}
