import { createContext, useContext, useMemo, useSyncExternalStore, type ReactNode } from 'react';
import type { AuthSession, AuthSnapshot } from '../data/authSession';
import type { ClosingSnapshot } from '../data/closing';
import type { CloudQueue, CloudQueueSnapshot } from '../data/cloudQueue';
import type { ProjectStore, ProjectStoreSnapshot } from '../data/projectStore';
import type { SyncSnapshot } from '../data/syncEngine';
import type { UndoSnapshot, UndoStore } from '../data/undoStore';
import { makeTranslator, type Translator } from '../i18n';
import type { SettingsStore, StoredSettings } from '../theme';
import type { Stores } from './createStores';

const StoresContext = createContext<Stores | null>(null);

export function StoresProvider({ stores, children }: { stores: Stores; children: ReactNode }) {
  return <StoresContext.Provider value={stores}>{children}</StoresContext.Provider>;
}

export function useStores(): Stores {
  const stores = useContext(StoresContext);
  if (!stores) throw new Error('useStores needs a StoresProvider above it');
  return stores;
}

/** The session's state (`user`, `loading`) and the session for its operations. */
export function useSession(): AuthSnapshot & { session: AuthSession } {
  const { session } = useStores();
  const snapshot = useSyncExternalStore(session.subscribe, session.getSnapshot);
  return { ...snapshot, session };
}

export function useSettings(): { settings: StoredSettings; save: SettingsStore['save'] } {
  const { settings } = useStores();
  const current = useSyncExternalStore(settings.subscribe, settings.getSnapshot);
  return { settings: current, save: (partial) => settings.save(partial) };
}

export function useSync(): SyncSnapshot {
  const { sync } = useStores();
  return useSyncExternalStore(sync.subscribe, sync.getSnapshot);
}

/** The cloud writes not yet acknowledged (`unsent`, `refused`) and the outbox, to retry refused ones. */
export function useOutbox(): CloudQueueSnapshot & { outbox: CloudQueue } {
  const { outbox } = useStores();
  const snapshot = useSyncExternalStore(outbox.subscribe, outbox.getSnapshot);
  return { ...snapshot, outbox };
}

/**
 * The targets whose writes the cloud refused, and the outbox to retry them.
 * Only a change of the refusals redraws: the count of unsent writes, which
 * changes with every write, does not.
 */
export function useRefusedWrites(): { refused: CloudQueueSnapshot['refused']; outbox: CloudQueue } {
  const { outbox } = useStores();
  const refused = useSyncExternalStore(outbox.subscribe, () => outbox.getSnapshot().refused);
  return { refused, outbox };
}

/** The project list (`projects`, `loaded`, `storageError`) and the store for its operations. */
export function useProjects(): ProjectStoreSnapshot & { store: ProjectStore } {
  const { projects } = useStores();
  const snapshot = useSyncExternalStore(projects.subscribe, projects.getSnapshot);
  return { ...snapshot, store: projects };
}

/** The deletion on offer to undo, and the store to offer, undo and dismiss one. */
export function useUndo(): UndoSnapshot & { undo: UndoStore } {
  const { undo } = useStores();
  const snapshot = useSyncExternalStore(undo.subscribe, undo.getSnapshot);
  return { ...snapshot, undo };
}

/** Whether a close request is waiting for the last writes. */
export function useClosing(): ClosingSnapshot {
  const { closing } = useStores();
  return useSyncExternalStore(closing.subscribe, closing.getSnapshot);
}

/** The translator of the current language; a new one only when the language changes. */
export function useTranslator(): Translator {
  const { settings } = useSettings();
  return useMemo(() => makeTranslator(settings.lang), [settings.lang]);
}
