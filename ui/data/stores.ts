import { AuthSession, type OAuthShell } from './authSession';
import { CloudStore } from './cloudStore';
import type { GoogleOAuthConfig } from './googleOAuth';
import { ProjectStore } from './projectStore';
import type { AuthService, DocumentStore } from './services';
import type { KeyValueStorage } from './storage';
import { SyncEngine } from './syncEngine';

export interface DataStores {
  session: AuthSession;
  sync: SyncEngine;
  projects: ProjectStore;
}

export interface DataStoreDeps {
  auth: AuthService;
  documents: DocumentStore;
  storage: KeyValueStorage;
  shell: OAuthShell;
  google: GoogleOAuthConfig;
  fetch?: typeof fetch;
}

/**
 * Makes the three data stores of a run and hands the session's uid to the
 * other two. Their start-up work stays with the caller, which runs it after
 * the first view in a fixed order: `projects.load()`, `sync.start()`, then,
 * after the settings, `session.start()`.
 */
export function createDataStores(deps: DataStoreDeps): DataStores {
  const cloud = new CloudStore(deps.documents);
  const projects = new ProjectStore(deps.storage, cloud);
  const sync = new SyncEngine(deps.storage, deps.documents, cloud);
  const session = new AuthSession({ ...deps, cloud });
  session.subscribe(() => {
    const uid = session.user?.uid ?? null;
    projects.setUid(uid);
    sync.setUid(uid);
  });
  return { session, sync, projects };
}
