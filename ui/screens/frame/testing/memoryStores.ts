import { IDBFactory } from 'fake-indexeddb';
import { act } from '@testing-library/react';
import { vi } from 'vitest';
import { createDataStores } from '../../../data/stores';
import { MemoryAuth } from '../../../data/testing/memoryAuth';
import { MemoryDocumentStore } from '../../../data/testing/memoryDocuments';
import { MemoryStorage } from '../../../data/testing/memoryStorage';
import { SettingsStore } from '../../../theme';
import type { Stores } from '../stores';

export interface MemoryRun {
  stores: Stores;
  auth: MemoryAuth;
  storage: MemoryStorage;
  documents: MemoryDocumentStore;
  indexedDB: IDBFactory;
}

/** The four real stores of one run, over in-memory services and storage. */
export function memoryStores(): MemoryRun {
  const auth = new MemoryAuth();
  const documents = new MemoryDocumentStore();
  const storage = new MemoryStorage();
  const indexedDB = new IDBFactory();
  const shell = { invoke: vi.fn(), listen: vi.fn(() => Promise.resolve(() => undefined)), openUrl: vi.fn() };
  const google = { clientId: 'client', clientSecret: 'secret', authOrigin: 'http://auth', tokenOrigin: 'http://token' };
  const data = createDataStores({ auth, documents, storage, indexedDB, shell, google });
  return { stores: { ...data, settings: new SettingsStore(storage, document.documentElement) }, auth, storage, documents, indexedDB };
}

/** Starts the session, as the frame does, and waits until the restored user's list is in the project store. */
export async function signInAndLoad(stores: Stores): Promise<void> {
  await act(async () => {
    await stores.projects.load();
    stores.session.start();
    await vi.waitFor(() => {
      if (!stores.projects.loaded) throw new Error('the project list is not loaded yet');
    });
  });
}

/** A promise whose outcome the test decides. */
export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}
