import { AuthSession, type OAuthShell } from './authSession';
import { ClosingGuard } from './closing';
import { CloudQueue } from './cloudQueue';
import { CloudStore } from './cloudStore';
import type { GoogleOAuthConfig } from './googleOAuth';
import { LocalCopy } from './localCopy';
import { OpenEdits } from './openEdits';
import { OutboxRecords } from './outbox';
import { ProjectStore } from './projectStore';
import type { AuthService, DocumentStore } from './services';
import type { KeyValueStorage } from './storage';
import { SyncEngine } from './syncEngine';
import { UndoStore } from './undoStore';

export interface DataStores {
  session: AuthSession;
  sync: SyncEngine;
  projects: ProjectStore;
  outbox: CloudQueue;
  closing: ClosingGuard;
  undo: UndoStore;
  /** Typed text not yet given to the project store, saved before a close or a change of account. */
  edits: OpenEdits;
}

export interface DataStoreDeps {
  auth: AuthService;
  documents: DocumentStore;
  storage: KeyValueStorage;
  /** Where the local copy of the project list lives. */
  indexedDB: IDBFactory;
  shell: OAuthShell;
  google: GoogleOAuthConfig;
  fetch?: typeof fetch;
}

/**
 * Makes the three data stores of a run and hands the session's uid to the
 * other two once the session has been reported. Their start-up work stays
 * with the caller, which runs it after the first view in a fixed order:
 * `projects.load()`, `sync.start()`, `closing.start()`, then, after the
 * settings, `session.start()`.
 */
export function createDataStores(deps: DataStoreDeps): DataStores {
  const copy = new LocalCopy(deps.indexedDB);
  const outbox = new CloudQueue(deps.documents, new OutboxRecords(copy));
  const projects = new ProjectStore({ copy, storage: deps.storage, outbox });
  const sync = new SyncEngine(deps.documents, projects, outbox);
  sync.subscribe(() => outbox.setReachable(sync.getSnapshot().reachable));
  // Account deletion purges straight through the cloud: there is nothing to keep for later.
  const session = new AuthSession({ ...deps, cloud: new CloudStore(deps.documents) });
  const undo = new UndoStore(projects);
  const edits = new OpenEdits();
  let undoUid: string | null = null;
  session.subscribe(() => {
    // While the session is being restored nobody is known, and nobody's list is touched.
    if (session.loading) return;
    const uid = session.user?.uid ?? null;
    // One user's deletion is never offered to the next.
    if (uid !== undoUid) {
      // What the leaving user typed is theirs: saved while the list is still theirs.
      edits.saveAll();
      undo.clear();
    }
    undoUid = uid;
    // The outbox first: the list's writes for this uid go through it.
    outbox.setUid(uid);
    void projects.setUid(uid);
    sync.setUid(uid);
  });
  return { session, sync, projects, outbox, undo, edits, closing: new ClosingGuard(projects, deps.shell, edits) };
}
