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
}

/** The four real stores of one run, over in-memory services and storage. */
export function memoryStores(): MemoryRun {
  const auth = new MemoryAuth();
  const documents = new MemoryDocumentStore();
  const storage = new MemoryStorage();
  const shell = { invoke: vi.fn(), listen: vi.fn(), openUrl: vi.fn() };
  const google = { clientId: 'client', clientSecret: 'secret', authOrigin: 'http://auth', tokenOrigin: 'http://token' };
  const data = createDataStores({ auth, documents, storage, shell, google });
  return { stores: { ...data, settings: new SettingsStore(storage, document.documentElement) }, auth, storage, documents };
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
