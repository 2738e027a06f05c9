import { describe, expect, it } from 'vitest';
import type { Deletion } from './projectStore';
import { emptyIdeas } from './records';
import { UndoStore } from './undoStore';

const deletion = (id: string): Deletion => ({
  kind: 'project',
  uid: 'u1',
  index: 0,
  project: { id, name: id, emoji: '🚀', status: 'idea', createdAt: 1, updatedAt: 1, ideas: emptyIdeas() },
});

function storeOver(restorable: boolean) {
  const restored: Deletion[] = [];
  const undo = new UndoStore({
    restore: (one) => {
      restored.push(one);
      return restorable;
    },
  });
  return { undo, restored };
}

describe('UndoStore', () => {
  it('restores the newest deletion only, once, and then offers nothing', () => {
    const { undo, restored } = storeOver(true);
    undo.offer(deletion('old'));
    undo.offer(deletion('new'));
    undo.undo();
    undo.undo();
    expect(restored.map((one) => one.kind === 'project' && one.project.id)).toEqual(['new']);
    expect(undo.getSnapshot().offer).toBeNull();
  });

  it('keeps a refused undo on offer, marked, and does not try it again', () => {
    const { undo, restored } = storeOver(false);
    undo.offer(deletion('p'));
    undo.undo();
    undo.undo();
    expect(restored).toHaveLength(1);
    expect(undo.getSnapshot().offer).toMatchObject({ refused: true });
  });

  it('lets the time of an older offer end without ending a newer one', () => {
    const { undo } = storeOver(true);
    undo.offer(deletion('old'));
    const old = undo.getSnapshot().offer?.id ?? -1;
    undo.offer(deletion('new'));
    undo.dismiss(old);
    expect(undo.getSnapshot().offer?.deletion).toEqual(deletion('new'));
    undo.dismiss(undo.getSnapshot().offer?.id ?? -1);
    expect(undo.getSnapshot().offer).toBeNull();
  });

  it('offers nothing for a deletion that removed nothing', () => {
    const { undo } = storeOver(true);
    undo.offer(null);
    expect(undo.getSnapshot().offer).toBeNull();
  });
});
