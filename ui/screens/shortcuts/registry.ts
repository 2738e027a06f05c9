import type { CategoryId } from '../../data/records';
import type { ShortcutAction } from './keymap';

/** The shortcuts a screen or a host answers itself; each handler tells whether it did something. */
export interface ScreenShortcuts {
  search: () => boolean;
  new: () => boolean;
  category: (category: CategoryId) => boolean;
  'delete-selected': () => boolean;
}

export type ScreenShortcut = keyof ScreenShortcuts;

/** A handler held by reference, so its owner may replace it on every render without registering again. */
export interface HandlerRef<K extends ScreenShortcut> {
  readonly current: ScreenShortcuts[K];
}

/** Who answers which of those shortcuts now: the screen shown registers its own and takes them back when it goes. */
export class ShortcutRegistry {
  private readonly handlers = new Map<ScreenShortcut, HandlerRef<ScreenShortcut>>();

  register<K extends ScreenShortcut>(kind: K, handler: HandlerRef<K>): () => void {
    this.handlers.set(kind, handler);
    return () => {
      if (this.handlers.get(kind) === handler) this.handlers.delete(kind);
    };
  }

  private handler<K extends ScreenShortcut>(kind: K): ScreenShortcuts[K] | undefined {
    // register() files every handler under its own kind.
    return this.handlers.get(kind)?.current as ScreenShortcuts[K] | undefined;
  }

  /** Runs the registered handler of the action; false when there is none or it did nothing. */
  run(action: ShortcutAction): boolean {
    switch (action.kind) {
      case 'search':
      case 'new':
      case 'delete-selected':
        return this.handler(action.kind)?.() ?? false;
      case 'category':
        return this.handler('category')?.(action.category) ?? false;
      default:
        return false;
    }
  }
}
