import { AuthSession, type OAuthShell } from './authSession';
import { ClosingGuard } from './closing';
import { CloudStore } from './cloudStore';
import type { GoogleOAuthConfig } from './googleOAuth';
import { LocalCopy } from './localCopy';
import { ProjectStore } from './projectStore';
import type { AuthService, DocumentStore } from './services';
import type { KeyValueStorage } from './storage';
import { SyncEngine } from './syncEngine';

export interface DataStores {
  session: AuthSession;
  sync: SyncEngine;
  projects: ProjectStore;
  closing: ClosingGuard;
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
  const cloud = new CloudStore(deps.documents);
  const projects = new ProjectStore({ copy: new LocalCopy(deps.indexedDB), storage: deps.storage, cloud });
  const sync = new SyncEngine(deps.documents, projects);
  const session = new AuthSession({ ...deps, cloud });
  session.subscribe(() => {
    // While the session is being restored nobody is known, and nobody's list is touched.
    if (session.loading) return;
    const uid = session.user?.uid ?? null;
    void projects.setUid(uid);
    sync.setUid(uid);
  });
  return { session, sync, projects, closing: new ClosingGuard(projects, deps.shell) };
}
