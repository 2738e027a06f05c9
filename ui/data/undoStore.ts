import { Observable } from './observable';
import type { Deletion } from './projectStore';

/** The deletion the window offers to undo; `refused` once an undo found it could no longer be restored. */
export interface UndoOffer {
  /** New for every deletion, so a newer one restarts the offer's time. */
  readonly id: number;
  readonly deletion: Deletion;
  readonly refused: boolean;
}

export interface UndoSnapshot {
  readonly offer: UndoOffer | null;
}

/** The last deletion, which the user can undo while it is offered; a newer one takes its place. */
export class UndoStore extends Observable<UndoSnapshot> {
  private lastId = 0;

  constructor(private readonly projects: { restore(deletion: Deletion): boolean }) {
    super({ offer: null });
  }

  /** Offers the deletion for undoing; nothing when there is none (the item was already gone). */
  offer(deletion: Deletion | null): void {
    if (deletion) this.update({ offer: { id: ++this.lastId, deletion, refused: false } });
  }

  /** Restores the offered deletion and ends the offer; one that can no longer be restored stays to say so. */
  undo(): void {
    const { offer } = this.getSnapshot();
    if (!offer || offer.refused) return;
    this.update({ offer: this.projects.restore(offer.deletion) ? null : { ...offer, refused: true } });
  }

  /** Ends the offer `id` (its time is up); a newer one stays. */
  dismiss(id: number): void {
    if (this.getSnapshot().offer?.id === id) this.update({ offer: null });
  }

  /** Ends any offer: the user who made it has gone. */
  clear(): void {
    this.update({ offer: null });
  }
}
