import type { AuthSession } from '../data/authSession';
import type { ClosingGuard } from '../data/closing';
import type { CloudQueue } from '../data/cloudQueue';
import type { OpenEdits } from '../data/openEdits';
import type { ProjectStore } from '../data/projectStore';
import { createDataStores, type DataStoreDeps } from '../data/stores';
import type { SyncEngine } from '../data/syncEngine';
import type { UndoStore } from '../data/undoStore';
import { SettingsStore, type ThemeRoot } from '../theme';

/** The shared stores of one run, made once and read by every screen. */
export interface Stores {
  session: AuthSession;
  settings: SettingsStore;
  sync: SyncEngine;
  projects: ProjectStore;
  outbox: CloudQueue;
  closing: ClosingGuard;
  undo: UndoStore;
  edits: OpenEdits;
}

export interface StoreDeps extends DataStoreDeps {
  /** Where the appearance settings are applied: the document's root element in the program. */
  themeRoot: ThemeRoot;
}

/**
 * Every store of a run, none started. The program passes the cloud SDK, the
 * window's storage and the shell bridge; tests pass in-memory doubles. The
 * settings share the data stores' local storage, which account deletion clears.
 */
export function createStores(deps: StoreDeps): Stores {
  return { ...createDataStores(deps), settings: new SettingsStore(deps.storage, deps.themeRoot) };
}
