/**
 * Edits typed on a screen and not yet given to the project store: the detail
 * pane's title and description. Whatever ends a screen's life without its own
 * cleanup running first (closing the window, a change of account) saves them
 * here before the list changes hands.
 */
export class OpenEdits {
  private readonly savers = new Set<() => void>();

  /** Registers a screen's save of what it holds; returns the unregistration. */
  register(save: () => void): () => void {
    this.savers.add(save);
    return () => this.savers.delete(save);
  }

  /** Saves every registered edit; a save that throws does not keep the others from saving. */
  saveAll(): void {
    for (const save of [...this.savers]) {
      try {
        save();
      } catch (error) {
        console.error('[Edits] save:', error);
      }
    }
  }
}
