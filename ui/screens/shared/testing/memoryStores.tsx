// Test fixtures: the real stores over in-memory services, for component tests
// and fixture pages. Nothing here is part of the program.
import { IDBFactory } from 'fake-indexeddb';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { createDataStores } from '../../../data/stores';
import { MemoryAuth } from '../../../data/testing/memoryAuth';
import { MemoryDocumentStore } from '../../../data/testing/memoryDocuments';
import { MemoryStorage } from '../../../data/testing/memoryStorage';
import { SettingsStore, type ThemeRoot } from '../../../theme';
import { StoresProvider, type Stores } from '../../frame/stores';

export interface MemoryStores extends Stores {
  auth: MemoryAuth;
  documents: MemoryDocumentStore;
  storage: MemoryStorage;
}

const detachedRoot: ThemeRoot = { style: { setProperty: () => {} }, setAttribute: () => {} };

/**
 * Every store of a run, none started; `root` receives the theme (a detached one
 * by default). Pages in a real browser pass its own IndexedDB.
 */
export function makeMemoryStores(root: ThemeRoot = detachedRoot, indexedDB: IDBFactory = new IDBFactory()): MemoryStores {
  const auth = new MemoryAuth();
  const documents = new MemoryDocumentStore();
  const storage = new MemoryStorage();
  const shell = {
    invoke: () => Promise.reject(new Error('no shell in tests')),
    listen: () => Promise.reject(new Error('no shell in tests')),
    openUrl: () => Promise.resolve(),
  };
  const data = createDataStores({
    auth,
    documents,
    storage,
    indexedDB,
    shell,
    google: { clientId: 'test', clientSecret: 'test', authOrigin: 'http://127.0.0.1', tokenOrigin: 'http://127.0.0.1' },
  });
  return { ...data, settings: new SettingsStore(storage, root), auth, documents, storage };
}

/** The stores and a router at `path`, around the element under test. */
export function WithStores({ stores, path = '/', children }: { stores: Stores; path?: string; children: ReactNode }) {
  return (
    <StoresProvider stores={stores}>
      <MemoryRouter initialEntries={[path]}>{children}</MemoryRouter>
    </StoresProvider>
  );
}
