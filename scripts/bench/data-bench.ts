// Runs in the browser: the data stores' costs on a stored list near the local
// storage quota, and the time a write on one client takes to reach another.
import { CloudStore } from '../../ui/data/cloudStore';
import { readConfig } from '../../ui/data/config';
import { initCloud } from '../../ui/data/firebase';
import { ProjectStore, SAVE_DELAY_MS } from '../../ui/data/projectStore';
import { CATEGORY_IDS, emptyIdeas, newId, type Project } from '../../ui/data/records';
import { DATA_KEY } from '../../ui/data/storage';
import { FLUSH_DELAY_MS, SyncEngine } from '../../ui/data/syncEngine';
import { MemoryDocumentStore } from '../../ui/data/testing/memoryDocuments';
import { MemoryStorage } from '../../ui/data/testing/memoryStorage';

export interface Figures {
  [name: string]: { median: number; p95: number; max: number; runs: number } | number;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function summary(samples: number[]): { median: number; p95: number; max: number; runs: number } {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
  const round = (n: number) => Math.round(n * 100) / 100;
  return { median: round(at(0.5)), p95: round(at(0.95)), max: round(sorted.at(-1) ?? NaN), runs: sorted.length };
}

/** Times the callbacks of the timers with the given delays: the store's save and the engine's flush. */
function timeTimerCallbacks(delays: number[]): Map<number, number[]> {
  const durations = new Map(delays.map((delay) => [delay, [] as number[]]));
  const original = window.setTimeout;
  window.setTimeout = ((handler: TimerHandler, delay?: number, ...rest: unknown[]) => {
    const samples = delay === undefined ? undefined : durations.get(delay);
    if (!samples || typeof handler !== 'function') return original(handler, delay, ...rest);
    return original(() => {
      const start = performance.now();
      (handler as () => void)();
      samples.push(performance.now() - start);
    }, delay);
  }) as typeof window.setTimeout;
  return durations;
}

const noCloud = { writeProject: async () => {}, softDeleteProject: async () => {}, writeIdea: async () => {}, softDeleteIdea: async () => {} };

/** Projects with many ideas of long descriptions, about `targetChars` of JSON in all. */
function bigList(targetChars: number): Project[] {
  const words = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua';
  const description = Array.from({ length: 6 }, () => words).join(' ');
  const projects: Project[] = [];
  let size = 2;
  let t = Date.now() - 1e9;
  while (size < targetChars) {
    const ideas = emptyIdeas();
    for (let i = 0; i < 100; i++) {
      ideas[CATEGORY_IDS[i % 4] ?? 'notes'].push({ id: newId(++t), text: `Idea ${i} of project ${projects.length}`, description, done: i % 3 === 0, createdAt: t, updatedAt: t });
    }
    const project: Project = { id: newId(++t), name: `Project ${projects.length}`, emoji: '🚀', status: 'dev', description: 'A project', createdAt: t, updatedAt: t, ideas };
    projects.push(project);
    size += JSON.stringify(project).length + 1;
  }
  return projects;
}

async function local(targetChars: number): Promise<Figures> {
  const timers = timeTimerCallbacks([SAVE_DELAY_MS, FLUSH_DELAY_MS]);
  const list = bigList(targetChars);
  localStorage.clear();
  localStorage.setItem(DATA_KEY, JSON.stringify(list));
  const store = new ProjectStore(localStorage, noCloud);
  const loadStart = performance.now();
  store.load();
  const load = performance.now() - loadStart;

  const target = list[Math.floor(list.length / 2)] ?? list[0];
  if (!target) throw new Error('No projects were made');
  const addIdea: number[] = [];
  const toggleIdea: number[] = [];
  for (let i = 0; i < 40; i++) {
    let start = performance.now();
    store.addIdea(target.id, 'bugs', `Benchmark idea ${i}`);
    addIdea.push(performance.now() - start);
    const ideaId = store.projects.find((p) => p.id === target.id)?.ideas.features[i]?.id ?? '';
    start = performance.now();
    store.toggleIdea(target.id, 'features', ideaId);
    toggleIdea.push(performance.now() - start);
    // Let each save fire so every sample starts from a quiet store.
    await sleep(SAVE_DELAY_MS + 20);
  }

  const reload: number[] = [];
  for (let i = 0; i < 20; i++) {
    const start = performance.now();
    store.reload();
    reload.push(performance.now() - start);
  }

  // A flush of the whole list: the engine's map holds every project, as after a sign-in.
  const documents = new MemoryDocumentStore();
  const cloud = new CloudStore(documents);
  for (const project of store.projects) {
    await cloud.writeProject('bench', project);
    await cloud.writeAllIdeas('bench', project);
  }
  localStorage.setItem('corvane_migrated', '1');
  localStorage.setItem('corvane_current_uid', 'bench');
  const engine = new SyncEngine(localStorage, documents, cloud);
  engine.setUid('bench');
  engine.start();
  for (let i = 0; i < 5; i++) {
    const key = engine.reloadKey;
    if (i > 0) await cloud.writeProject('bench', { ...target, name: `Renamed ${i}` });
    while (engine.reloadKey === key) await sleep(20);
  }

  // The parts of a save and a reload, on their own.
  const stringify: number[] = [];
  const setItem: number[] = [];
  const getItem: number[] = [];
  const parse: number[] = [];
  for (let i = 0; i < 10; i++) {
    let start = performance.now();
    const text = JSON.stringify(store.projects);
    stringify.push(performance.now() - start);
    start = performance.now();
    localStorage.setItem(DATA_KEY, text);
    setItem.push(performance.now() - start);
    start = performance.now();
    const read = localStorage.getItem(DATA_KEY) ?? '[]';
    getItem.push(performance.now() - start);
    start = performance.now();
    JSON.parse(read);
    parse.push(performance.now() - start);
  }

  return {
    storedChars: (localStorage.getItem(DATA_KEY) ?? '').length,
    projects: store.projects.length,
    ideas: store.projects.reduce((n, p) => n + CATEGORY_IDS.reduce((m, c) => m + p.ideas[c].length, 0), 0),
    initialLoadMs: Math.round(load * 100) / 100,
    addIdeaMs: summary(addIdea),
    toggleIdeaMs: summary(toggleIdea),
    debouncedSaveMs: summary(timers.get(SAVE_DELAY_MS) ?? []),
    reloadMs: summary(reload),
    flushMs: summary(timers.get(FLUSH_DELAY_MS) ?? []),
    'of which JSON.stringify': summary(stringify),
    'of which localStorage.setItem': summary(setItem),
    'of which localStorage.getItem': summary(getItem),
    'of which JSON.parse': summary(parse),
  };
}

/** Two clients of one account against the emulators: a write on one until the other's reloadKey rises. */
async function writeToOtherClient(env: Record<string, string>, runs: number): Promise<Figures> {
  const config = readConfig(env);
  const a = initCloud(config, 'bench-writer');
  const b = initCloud(config, 'bench-reader');
  const email = `bench-${Date.now()}@corvane.test`;
  await a.auth.createUserWithEmailAndPassword(email, 'password1');
  await b.auth.signInWithEmailAndPassword(email, 'password1');
  const uid = a.auth.currentUser()?.uid ?? '';

  const writer = new ProjectStore(new MemoryStorage(), new CloudStore(a.documents));
  writer.setUid(uid);
  writer.load();
  const readerStorage = new MemoryStorage();
  readerStorage.setItem('corvane_migrated', '1');
  const reader = new SyncEngine(readerStorage, b.documents, new CloudStore(b.documents));
  reader.start();
  reader.setUid(uid);

  const id = writer.addProject('Bench', '⏱️', 'dev', '');
  const reached = (key: number) =>
    new Promise<number>((resolve) => {
      const stop = reader.subscribe(() => {
        if (reader.reloadKey > key) {
          stop();
          resolve(performance.now());
        }
      });
    });
  await reached(reader.reloadKey);
  await sleep(500);

  const projectWrite: number[] = [];
  const ideaWrite: number[] = [];
  for (let i = 0; i < runs; i++) {
    let arrival = reached(reader.reloadKey);
    let start = performance.now();
    writer.updateProject(id, { name: `Bench ${i}` });
    projectWrite.push((await arrival) - start);
    await sleep(300);
    arrival = reached(reader.reloadKey);
    start = performance.now();
    writer.addIdea(id, 'notes', `Idea ${i}`);
    ideaWrite.push((await arrival) - start);
    await sleep(300);
  }
  reader.setUid(null);
  await a.auth.deleteCurrentUser();
  await Promise.all([a.close(), b.close()]);
  return { updateProjectToOtherReloadKeyMs: summary(projectWrite), addIdeaToOtherReloadKeyMs: summary(ideaWrite) };
}

declare global {
  interface Window {
    corvaneBench: { local: typeof local; writeToOtherClient: typeof writeToOtherClient };
  }
}

window.corvaneBench = { local, writeToOtherClient };
