// Runs in the browser: the project store's costs on a large list kept in the
// local copy (IndexedDB), and the time a write on one client takes to show in
// another client's list. Each client of the second figure has a page (and so
// a local copy) of its own.
import { CloudQueue } from '../../ui/data/cloudQueue';
import { CloudStore } from '../../ui/data/cloudStore';
import { readConfig } from '../../ui/data/config';
import { initCloud, type CloudServices } from '../../ui/data/firebase';
import { LocalCopy } from '../../ui/data/localCopy';
import { OutboxRecords } from '../../ui/data/outbox';
import { ProjectStore } from '../../ui/data/projectStore';
import { CATEGORY_IDS, emptyIdeas, newId, type Project } from '../../ui/data/records';
import { MIGRATED_KEY } from '../../ui/data/storage';
import { SyncEngine } from '../../ui/data/syncEngine';
import { EMPTY_OUTBOX } from '../../ui/data/testing/cloudView';
import { MemoryDocumentStore } from '../../ui/data/testing/memoryDocuments';
import { MemoryStorage } from '../../ui/data/testing/memoryStorage';

export interface Summary {
  median: number;
  p95: number;
  max: number;
  runs: number;
}

export interface Figures {
  [name: string]: Summary | number;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const round = (n: number) => Math.round(n * 100) / 100;
/** Milliseconds since the epoch, comparable between the pages of one machine. */
const wallClock = () => performance.timeOrigin + performance.now();

function summary(samples: number[]): Summary {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
  return { median: round(at(0.5)), p95: round(at(0.95)), max: round(sorted.at(-1) ?? NaN), runs: sorted.length };
}

async function time(action: () => unknown): Promise<number> {
  const start = performance.now();
  await action();
  return performance.now() - start;
}

const noOutbox = EMPTY_OUTBOX;
const nothingUnsent = { getSnapshot: () => ({ unsent: 0, waitingSince: null }), subscribe: () => () => undefined };

/** Storage of a device that has already uploaded its list, so nothing is sent or adopted. */
function migratedStorage(): MemoryStorage {
  const storage = new MemoryStorage();
  storage.setItem(MIGRATED_KEY, '1');
  return storage;
}

function deleteDatabase(name: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error ?? new Error(`${name} cannot be deleted`));
    request.onblocked = () => reject(new Error(`${name} is held open`));
  });
}

/** Projects of 100 ideas with long descriptions, about `targetChars` of JSON in all. */
function bigList(targetChars: number): Project[] {
  const words =
    'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua';
  const description = Array.from({ length: 6 }, () => words).join(' ');
  const projects: Project[] = [];
  let size = 2;
  let t = Date.now() - 1e9;
  while (size < targetChars) {
    const ideas = emptyIdeas();
    for (let i = 0; i < 100; i++) {
      ideas[CATEGORY_IDS[i % 4] ?? 'notes'].push({
        id: newId(++t),
        text: `Idea ${i} of project ${projects.length}`,
        description,
        done: i % 3 === 0,
        createdAt: t,
        updatedAt: t,
      });
    }
    const project: Project = {
      id: newId(++t),
      name: `Project ${projects.length}`,
      emoji: '🚀',
      status: 'dev',
      description: 'A project',
      createdAt: t,
      updatedAt: t,
      ideas,
    };
    projects.push(project);
    size += JSON.stringify(project).length + 1;
  }
  return projects;
}

/**
 * One signed-in user's list of about `targetChars` in the local copy: reading
 * it at sign-in, changing it (the synchronous part and the time until the
 * change is committed), and merging the cloud's map of it.
 */
async function local(targetChars: number): Promise<Figures> {
  const uid = 'bench';
  await deleteDatabase('corvane');
  const list = bigList(targetChars);
  const writeWhole = await time(() => new LocalCopy(indexedDB).replace(uid, list));

  // Each read by a store of its own: a store that changes uid takes the old uid's copy off the device.
  const read: number[] = [];
  let store: ProjectStore | undefined;
  for (let i = 0; i < 5; i++) {
    store = new ProjectStore({
      copy: new LocalCopy(indexedDB),
      storage: migratedStorage(),
      outbox: noOutbox,
    });
    await store.load();
    const current = store;
    read.push(await time(() => current.setUid(uid)));
  }
  if (!store || store.projects.length !== list.length) throw new Error('The list was not read back whole');

  const target = list[Math.floor(list.length / 2)] ?? list[0];
  if (!target) throw new Error('No projects were made');
  const addIdea: number[] = [];
  const addCommitted: number[] = [];
  const toggleIdea: number[] = [];
  const toggleCommitted: number[] = [];
  for (let i = 0; i < 40; i++) {
    let start = performance.now();
    store.addIdea(target.id, 'bugs', `Benchmark idea ${i}`);
    addIdea.push(performance.now() - start);
    if ((await store.settle(10_000)) !== 'saved') throw new Error('An added idea was not saved within 10 s');
    addCommitted.push(performance.now() - start);
    const ideaId = store.projects.find((p) => p.id === target.id)?.ideas.features[i]?.id ?? '';
    start = performance.now();
    store.toggleIdea(target.id, 'features', ideaId);
    toggleIdea.push(performance.now() - start);
    if ((await store.settle(10_000)) !== 'saved') throw new Error('A toggle was not saved within 10 s');
    toggleCommitted.push(performance.now() - start);
  }
  const { storageError } = store.getSnapshot();
  if (storageError !== null) throw new Error(`A save failed: ${storageError}`);
  const saved = (await new LocalCopy(indexedDB).read(uid))?.find((p) => p.id === target.id);
  if (saved?.ideas.bugs.length !== target.ideas.bugs.length + 40)
    throw new Error('The added ideas are not in the local copy');

  // The engine's merge of the whole cloud map, as after a sign-in: once when
  // it matches the list, once per renamed project.
  const documents = new MemoryDocumentStore();
  const cloud = new CloudStore(documents);
  for (const project of store.projects) {
    await cloud.writeProject(uid, project);
    await cloud.writeAllIdeas(uid, project);
  }
  const engine = new SyncEngine(documents, store, nothingUnsent);
  engine.setUid(uid);
  engine.start();
  while (engine.reloadKey === 0) await sleep(20);
  if ((await store.settle(30_000)) !== 'saved') throw new Error('The first merge was not saved within 30 s');
  const unchangedMerge: number[] = [];
  const renameMerge: number[] = [];
  for (let i = 0; i < 10; i++) {
    unchangedMerge.push(await time(() => engine.flush()));
    const current = store.projects.find((p) => p.id === target.id) ?? target;
    await cloud.writeProject(uid, { ...current, name: `Renamed ${i}` });
    renameMerge.push(await time(() => engine.flush()));
    if (store.projects.find((p) => p.id === target.id)?.name !== `Renamed ${i}`)
      throw new Error('The merge missed a rename');
    await store.settle(10_000);
  }
  engine.setUid(null);

  return {
    projects: store.projects.length,
    ideas: store.projects.reduce((n, p) => n + CATEGORY_IDS.reduce((m, c) => m + p.ideas[c].length, 0), 0),
    listChars: JSON.stringify(list).length,
    writeWholeListMs: round(writeWhole),
    readAtSignInMs: summary(read),
    addIdeaSyncMs: summary(addIdea),
    addIdeaUntilCommittedMs: summary(addCommitted),
    toggleIdeaSyncMs: summary(toggleIdea),
    toggleIdeaUntilCommittedMs: summary(toggleCommitted),
    mergeUnchangedMapMs: summary(unchangedMerge),
    mergeOneRenamedProjectMs: summary(renameMerge),
  };
}

/** The page's client of the two-client figure: a cloud client, its project store and, on the reader, its engine. */
interface Client {
  cloud: CloudServices;
  store: ProjectStore;
  engine: SyncEngine | null;
  projectId: string;
  /** Resolves with the wall-clock time the reader's list first met the awaited condition. */
  arrival: Promise<number> | null;
  /** The id of the idea both clients change, once found. */
  sharedIdeaId?: string;
}

const SHARED_IDEA = 'Shared idea';

let client: Client | null = null;

/** A client's list and its outbox, writing as `uid`. */
function clientStore(cloud: CloudServices, uid: string): { store: ProjectStore; outbox: CloudQueue } {
  const copy = new LocalCopy(indexedDB);
  const outbox = new CloudQueue(cloud.documents, new OutboxRecords(copy));
  outbox.setUid(uid);
  return {
    store: new ProjectStore({ copy, storage: migratedStorage(), outbox }),
    outbox,
  };
}

function requireClient(): Client {
  if (!client) throw new Error('This page has no client yet');
  return client;
}

/** Makes the account and the project that the writes change; returns the email. */
async function startWriter(env: Record<string, string>): Promise<string> {
  await deleteDatabase('corvane');
  const cloud = initCloud(readConfig(env), 'bench-writer');
  const email = `bench-${Date.now()}@corvane.test`;
  await cloud.auth.createUserWithEmailAndPassword(email, 'password1');
  const uid = cloud.auth.currentUser()?.uid ?? '';
  const { store } = clientStore(cloud, uid);
  await store.load();
  await store.setUid(uid);
  const projectId = store.addProject('Bench', '⏱️', 'dev', '');
  // The idea both clients change: the writer renames it, the reader ticks it.
  store.addIdea(projectId, 'notes', SHARED_IDEA);
  client = { cloud, store, engine: null, projectId, arrival: null };
  return email;
}

/** Signs in to the writer's account and waits until its project has arrived. */
async function startReader(env: Record<string, string>, email: string): Promise<void> {
  await deleteDatabase('corvane');
  const cloud = initCloud(readConfig(env), 'bench-reader');
  await cloud.auth.signInWithEmailAndPassword(email, 'password1');
  const uid = cloud.auth.currentUser()?.uid ?? '';
  const { store, outbox } = clientStore(cloud, uid);
  await store.load();
  await store.setUid(uid);
  const engine = new SyncEngine(cloud.documents, store, outbox);
  engine.setUid(uid);
  engine.start();
  client = { cloud, store, engine, projectId: '', arrival: null };
  const deadline = Date.now() + 30_000;
  while (!store.projects.some((p) => p.name === 'Bench' && p.ideas.notes.some((idea) => idea.text === SHARED_IDEA))) {
    if (Date.now() > deadline) throw new Error('The writer\u2019s project did not reach the reader in 30 s');
    await sleep(50);
  }
  client.projectId = store.projects.find((p) => p.name === 'Bench')?.id ?? '';
}

/** A write of the writer: the project's name, a new idea, or the shared idea's new title. */
interface Change {
  name?: string;
  idea?: string;
  rename?: string;
}

/** Ticks the shared idea on this client: after it, this client has its own unsent or sent edit in the project. */
async function editHere(): Promise<void> {
  const here = requireClient();
  const shared = here.store.projects
    .find((p) => p.id === here.projectId)
    ?.ideas.notes.find((idea) => idea.text === SHARED_IDEA);
  if (!shared) throw new Error('The shared idea is not here');
  here.store.toggleIdea(here.projectId, 'notes', shared.id);
  await here.store.settle(10_000);
}

/** Starts waiting, on the reader, for the project to be named `name`, to hold an idea `idea`, or the shared idea to be titled `rename`. */
function awaitArrival(change: Change): void {
  const reader = requireClient();
  const arrived = () => {
    const project = reader.store.projects.find((p) => p.id === reader.projectId);
    if (!project) return false;
    if (change.name !== undefined) return project.name === change.name;
    return project.ideas.notes.some((idea) => idea.text === (change.rename ?? change.idea));
  };
  reader.arrival = new Promise((resolve) => {
    const stop = reader.store.subscribe(() => {
      if (!arrived()) return;
      stop();
      resolve(wallClock());
    });
  });
}

function arrival(): Promise<number> {
  const reader = requireClient();
  if (!reader.arrival) throw new Error('Nothing is awaited');
  return reader.arrival;
}

/** One write on the writer; returns the wall-clock time just before it. */
function write(change: Change): number {
  const writer = requireClient();
  const project = writer.store.projects.find((p) => p.id === writer.projectId);
  const shared = project?.ideas.notes.find((idea) => idea.id === writer.sharedIdeaId || idea.text === SHARED_IDEA);
  if (shared) writer.sharedIdeaId = shared.id;
  const start = wallClock();
  if (change.name !== undefined) writer.store.updateProject(writer.projectId, { name: change.name });
  else if (change.rename !== undefined && shared)
    writer.store.updateIdea(writer.projectId, 'notes', shared.id, { text: change.rename });
  else writer.store.addIdea(writer.projectId, 'notes', change.idea ?? '');
  return start;
}

/** Ends the page's client; the writer also deletes the account. */
async function stopClient(): Promise<void> {
  const current = requireClient();
  current.engine?.setUid(null);
  if (!current.engine) await current.cloud.auth.deleteCurrentUser();
  await current.cloud.close();
  client = null;
}

const bench = { local, startWriter, startReader, editHere, awaitArrival, arrival, write, stopClient };

declare global {
  interface Window {
    corvaneBench: typeof bench;
  }
}

window.corvaneBench = bench;
