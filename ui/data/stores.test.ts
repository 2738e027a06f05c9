import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createDataStores, type DataStores } from './stores';
import { DATA_KEY, MIGRATED_KEY } from './storage';
import { MemoryAuth } from './testing/memoryAuth';
import { MemoryDocumentStore } from './testing/memoryDocuments';
import { MemoryStorage } from './testing/memoryStorage';

let auth: MemoryAuth;
let documents: MemoryDocumentStore;
let storage: MemoryStorage;
let stores: DataStores;

/** Starts the stores in the frame's order and lets the service report. */
async function start(): Promise<void> {
  stores.projects.load();
  stores.sync.start();
  stores.session.start();
  await vi.advanceTimersByTimeAsync(0);
}

async function settle(): Promise<void> {
  await vi.advanceTimersByTimeAsync(1000);
}

beforeEach(() => {
  vi.useFakeTimers({ now: Date.UTC(2025, 0, 1), toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  auth = new MemoryAuth();
  documents = new MemoryDocumentStore();
  storage = new MemoryStorage();
  const shell = { invoke: vi.fn(), listen: vi.fn(), openUrl: vi.fn() };
  stores = createDataStores({ auth, documents, storage, shell, google: { clientId: 'c', clientSecret: 's', authOrigin: 'a', tokenOrigin: 't' } });
});

describe('the data stores of one run', () => {
  it('start with the sample in memory and nothing stored, and keep the sample through a first sign-up', async () => {
    await start();
    expect(stores.projects.projects.map((p) => p.name)).toEqual(['Corvane']);
    expect(storage.getItem(DATA_KEY)).toBeNull();
    await stores.session.signUp('a@b.c', 'secret1');
    await settle();
    expect(stores.sync.getSnapshot()).toEqual({ status: 'synced', reloadKey: 1 });
    expect(storage.getItem(MIGRATED_KEY)).toBe('1');
    stores.projects.reload();
    expect(stores.projects.projects.map((p) => p.name)).toEqual(['Corvane']);
  });

  it('let no project of one account reach the next account signed in during the same run', async () => {
    await start();
    await stores.session.signUp('alice@b.c', 'secret1');
    const aliceUid = stores.session.user?.uid;
    stores.projects.addProject('Alice’s secret', '🔒', 'idea', '');
    await settle();
    await stores.session.signOut();
    await settle();
    await stores.session.signUp('bob@b.c', 'secret2');
    const bobUid = stores.session.user?.uid;
    await settle();
    stores.projects.reload();
    expect(stores.projects.projects.map((p) => p.name)).toEqual(['Corvane']);

    for (const project of stores.projects.projects) stores.projects.updateProject(project.id, { status: 'ready' });
    await settle();
    const bobsNames = [...documents.documents]
      .filter(([path]) => path.startsWith(`users/${bobUid}/`))
      .map(([, data]) => data.name);
    expect(bobsNames).toEqual(['Corvane']);
    expect(aliceUid).not.toBe(bobUid);
  });
});
