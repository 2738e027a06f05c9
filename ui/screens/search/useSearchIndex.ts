import { useState } from 'react';
import type { Project } from '../../data/records';
import { emptyIndex, updateIndex, type SearchIndex } from '../../search/searchIndex';
import { useProjects } from '../../stores/hooks';

interface Indexed {
  readonly index: SearchIndex;
  /** The list the index was last brought up to. */
  readonly of: readonly Project[] | null;
}

/**
 * The search index of the signed-in user's list. It is kept from one opening of
 * the search to the next and, while `active`, follows each new list by
 * re-indexing only the projects that changed; closed, it does no work.
 */
export function useSearchIndex(active: boolean): SearchIndex {
  const { projects } = useProjects();
  const [indexed, setIndexed] = useState<Indexed>(() => ({ index: emptyIndex(), of: null }));
  if (active && indexed.of !== projects) {
    // Brought up to date during render, so the search never shows the list before.
    const next = { index: updateIndex(indexed.index, projects), of: projects };
    setIndexed(next);
    return next.index;
  }
  return indexed.index;
}
