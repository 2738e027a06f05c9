// Test fixtures: the program's stores over in-memory services, for component
// tests and fixture pages. Nothing here is part of the program.
import { IDBFactory } from 'fake-indexeddb';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { MemoryAuth } from '../../data/testing/memoryAuth';
import { MemoryDocumentStore } from '../../data/testing/memoryDocuments';
import { MemoryStorage } from '../../data/testing/memoryStorage';
import type { ThemeRoot } from '../../theme';
import { createStores, type Stores } from '../createStores';
import { StoresProvider } from '../hooks';

/** One run's stores and the doubles behind them, for the test to prepare and inspect. */
export interface MemoryRun {
  stores: Stores;
  auth: MemoryAuth;
  documents: MemoryDocumentStore;
  storage: MemoryStorage;
  indexedDB: IDBFactory;
}

/** Doubles the caller has already prepared; the rest are made empty. */
export interface MemoryRunOptions {
  auth?: MemoryAuth;
  documents?: MemoryDocumentStore;
  storage?: MemoryStorage;
  /** A page in a real browser passes its own. */
  indexedDB?: IDBFactory;
  themeRoot?: ThemeRoot;
}

// No shell: the close handshake's listener is accepted and forgotten, and a
// command fails as it would in a plain browser.
const noShell = {
  invoke: () => Promise.reject(new Error('no shell in tests')),
  listen: () => Promise.resolve(() => undefined),
  openUrl: () => Promise.resolve(),
};

/** Every store of a run, none started, over in-memory services and storage. */
export function memoryStores(options: MemoryRunOptions = {}): MemoryRun {
  const {
    auth = new MemoryAuth(),
    documents = new MemoryDocumentStore(),
    storage = new MemoryStorage(),
    indexedDB = new IDBFactory(),
    themeRoot = document.documentElement,
  } = options;
  const google = {
    clientId: 'test',
    clientSecret: 'test',
    authOrigin: 'http://127.0.0.1:9',
    tokenOrigin: 'http://127.0.0.1:9',
  };
  const stores = createStores({ auth, documents, storage, indexedDB, shell: noShell, google, themeRoot });
  return { stores, auth, documents, storage, indexedDB };
}

/** The stores and a router at `path`, around the element under test. */
export function WithStores({ stores, path = '/', children }: { stores: Stores; path?: string; children: ReactNode }) {
  return (
    <StoresProvider stores={stores}>
      <MemoryRouter initialEntries={[path]}>{children}</MemoryRouter>
    </StoresProvider>
  );
}
