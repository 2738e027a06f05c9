import type { Deletion } from '../../data/projectStore';

/** The most characters of a name the offer shows; a longer one ends in an ellipsis. */
export const SHOWN_NAME_MAX = 40;

/** `text` cut to `max` characters as the reader sees them (an emoji with its modifiers is one), ending in "…" if cut. */
export function shorten(text: string, max: number): string {
  const characters = Array.from(
    new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text),
    (part) => part.segment,
  );
  return characters.length <= max
    ? text
    : `${characters
        .slice(0, max - 1)
        .join('')
        .trimEnd()}…`;
}

/** What a deletion is announced by: the project's name or the idea's text, on one line and shortened; empty when blank. */
export function deletedName(deletion: Deletion): string {
  const text = deletion.kind === 'project' ? deletion.project.name : deletion.idea.text;
  return shorten(text.replace(/\s+/g, ' ').trim(), SHOWN_NAME_MAX);
}
