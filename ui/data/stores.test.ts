import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { LocalCopy } from './localCopy';
import { OutboxRecords } from './outbox';
import { MIGRATED_KEY } from './storage';
import { createDataStores, type DataStores } from './stores';
import { MemoryAuth } from './testing/memoryAuth';
import { MemoryDocumentStore } from './testing/memoryDocuments';
import { MemoryStorage } from './testing/memoryStorage';

let auth: MemoryAuth;
let documents: MemoryDocumentStore;
let storage: MemoryStorage;
let indexedDB: IDBFactory;
let stores: DataStores;

function makeStores(): DataStores {
  const shell = { invoke: vi.fn(), listen: vi.fn(() => Promise.resolve(() => undefined)), openUrl: vi.fn() };
  return createDataStores({
    auth,
    documents,
    storage,
    indexedDB,
    shell,
    google: { clientId: 'c', clientSecret: 's', authOrigin: 'a', tokenOrigin: 't' },
  });
}

/** Starts the stores in the frame's order and lets the service report. */
async function start(): Promise<void> {
  await stores.projects.load();
  stores.sync.start();
  stores.closing.start();
  stores.session.start();
  await settle();
}

/** Lets the local copy, the listeners and the 400 ms flush run. */
async function settle(): Promise<void> {
  await new Promise((resolve) => setTimeout(resolve, 20));
  // A signed-in user's list is read from the local copy first, which takes longer on a busy machine.
  await vi.waitFor(() => expect(stores.session.user === null || stores.projects.loaded).toBe(true), { timeout: 5_000 });
  await vi.advanceTimersByTimeAsync(1000);
  await stores.projects.settle(1000);
}

const names = () => stores.projects.projects.map((p) => p.name);
const cloudNames = (uid: string | undefined) =>
  [...documents.documents]
    .filter(([path]) => path.startsWith(`users/${uid}/projects/`) && !path.includes('/ideas/'))
    .map(([, data]) => data.name);

beforeEach(() => {
  vi.useFakeTimers({
    now: Date.UTC(2025, 0, 1),
    toFake: ['setTimeout', 'clearTimeout', 'Date'],
    shouldAdvanceTime: true,
  });
  auth = new MemoryAuth();
  documents = new MemoryDocumentStore();
  storage = new MemoryStorage();
  indexedDB = new IDBFactory();
  stores = makeStores();
});

describe('the data stores of one run', () => {
  it('make the sample the first user\u2019s own project, in the cloud with what they added, and keep it across a restart', async () => {
    await start();
    await stores.session.signUp('a@b.c', 'secret1');
    await settle();
    const uid = stores.session.user?.uid;
    expect(names()).toEqual(['Corvane']);
    const sample = stores.projects.projects[0]!;
    stores.projects.addIdea(sample.id, 'bugs', 'added by the new user');
    stores.projects.addProject('Second', '🚀', 'idea', '');
    await settle();
    expect(storage.getItem(MIGRATED_KEY)).toBe('1');
    expect(cloudNames(uid).sort()).toEqual(['Corvane', 'Second']);
    expect(names()).toEqual(['Second', 'Corvane']);

    // The next run: the same device, the session restored.
    auth.restore(auth.currentUser());
    stores = makeStores();
    await start();
    expect(names()).toEqual(['Second', 'Corvane']);
    expect(stores.projects.projects[1]?.ideas.bugs.map((i) => i.text)).toEqual(['added by the new user']);
  });

  it('let no project of one account reach the next account signed in during the same run', async () => {
    await start();
    await stores.session.signUp('alice@b.c', 'secret1');
    const aliceUid = stores.session.user?.uid;
    stores.projects.addProject('Alice’s secret', '🔒', 'idea', '');
    await settle();
    await stores.session.signOut();
    await settle();
    expect(names()).toEqual([]);
    await stores.session.signUp('bob@b.c', 'secret2');
    const bobUid = stores.session.user?.uid;
    await settle();
    expect(names()).toEqual([]);
    stores.projects.addProject('Bob’s', '🚀', 'idea', '');
    await settle();
    expect(cloudNames(bobUid)).toEqual(['Bob’s']);
    expect(aliceUid).not.toBe(bobUid);
    expect(await new LocalCopy(indexedDB).owners()).toEqual([bobUid]);
  });

  it('show nothing of an account whose session could not be restored to the next account registered', async () => {
    await start();
    await stores.session.signUp('old@b.c', 'secret1');
    const oldUid = stores.session.user?.uid;
    stores.projects.addProject('Old account’s', '🔒', 'idea', '');
    await settle();

    // The next start: the account was deleted elsewhere, so nobody is restored.
    auth.restore(null);
    stores = makeStores();
    await start();
    expect(stores.session.user).toBeNull();
    await stores.session.signUp('new@b.c', 'secret2');
    await settle();
    const newUid = stores.session.user?.uid;
    expect(names()).toEqual([]);
    stores.projects.addProject('New account’s', '🚀', 'idea', '');
    await settle();
    expect(cloudNames(newUid)).toEqual(['New account’s']);
    expect(await new LocalCopy(indexedDB).read(oldUid!)).toBeNull();
  });

  it('send the changes a user made offline after they signed out and back in, through another account\u2019s sign-in, and never as another user', async () => {
    // A device that has given its sample away already: the lists here are only what the test makes.
    storage.setItem(MIGRATED_KEY, '1');
    await start();
    await stores.session.signUp('carol@b.c', 'secret1');
    const carolUid = stores.session.user?.uid;
    await settle();
    documents.setOffline(true);
    stores.projects.addProject('Made offline', '🚀', 'idea', '');
    await settle();
    await stores.session.signOut();
    await settle();
    expect(names()).toEqual([]);
    // The program ends; its SDK's queue goes with it.
    documents.dropWaiting();
    documents.setOffline(false);

    stores = makeStores();
    await start();
    await stores.session.signIn('carol@b.c', 'secret1');
    await settle();
    await vi.waitFor(() => expect(cloudNames(carolUid)).toEqual(['Made offline']));
    await settle();
    expect(names()).toEqual(['Made offline']);

    // Another user's sign-in and sign-out on the device leave what a signed-out user left unsent, apart.
    documents.setOffline(true);
    stores.projects.updateProject(stores.projects.projects[0]!.id, { name: 'Renamed offline' });
    await settle();
    await stores.session.signOut();
    await stores.session.signUp('dave@b.c', 'secret2');
    const daveUid = stores.session.user?.uid;
    await settle();
    expect(names()).toEqual([]);
    documents.dropWaiting();
    documents.setOffline(false);
    await settle();
    expect(cloudNames(carolUid)).toEqual(['Made offline']);
    expect(cloudNames(daveUid)).toEqual([]);
    expect(await new OutboxRecords(new LocalCopy(indexedDB)).entries(carolUid!)).toHaveLength(1);
    await stores.session.signOut();
    await stores.session.signIn('carol@b.c', 'secret1');
    await settle();
    await vi.waitFor(() => expect(cloudNames(carolUid)).toEqual(['Renamed offline']));
    expect(names()).toEqual(['Renamed offline']);
    await vi.waitFor(async () =>
      expect(await new OutboxRecords(new LocalCopy(indexedDB)).entries(carolUid!)).toEqual([]),
    );
  });
});
