// The security rules in the Firestore emulator: every write the program makes
// is taken, and a document of any other shape, or in anyone else's tree, is not.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { Bytes } from 'firebase/firestore';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CloudStore, ideasPath, projectsPath } from '../../ui/data/cloudStore';
import { initCloud, type CloudServices } from '../../ui/data/firebase';
import { emptyIdeas, sampleProject, type Idea, type Project } from '../../ui/data/records';
import type { DocumentData, DocumentStore, Path } from '../../ui/data/services';
import { MemoryDocumentStore } from '../../ui/data/testing/memoryDocuments';
import { RECORD_PICTURE_BUDGET } from '../../ui/screens/shared/pictures';
import {
  documentIdsAsOwner,
  FIRESTORE,
  LISTENER_TEST_TIMEOUT_MS,
  LISTENER_WAIT_MS,
  localConfig,
  PROJECT_ID,
  requireEmulators,
  startClient,
  stopClient,
  waitFor,
  wipeEmulators,
  type Client,
} from './support';

const RULES = readFileSync(fileURLToPath(new URL('../../firestore.rules', import.meta.url)), 'utf8');
const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const JPEG = 'data:image/jpeg;base64,/9j/4AAQSkZJRg==';
const NOW = 1_760_000_000_000;

/** The rules as they are in this tree, whatever the emulator was started with. */
async function loadRules(): Promise<void> {
  const response = await fetch(`http://${FIRESTORE}/emulator/v1/projects/${PROJECT_ID}:securityRules`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ rules: { files: [{ name: 'firestore.rules', content: RULES }] } }),
  });
  if (!response.ok) throw new Error(`the rules were not loaded: ${response.status} ${await response.text()}`);
}

type Verdict = 'allowed' | 'refused';

/** Whether the cloud took the request; any failure other than the rules' refusal fails the test. */
async function verdictOf(request: () => Promise<unknown>): Promise<Verdict> {
  try {
    await request();
    return 'allowed';
  } catch (error) {
    if ((error as { code?: unknown }).code === 'permission-denied') return 'refused';
    throw error;
  }
}

interface Account {
  documents: DocumentStore;
  uid: string;
}

const apps: CloudServices[] = [];
const clients: Client[] = [];
let owner: Account;

function app(name: string): CloudServices {
  const services = initCloud(localConfig('http://127.0.0.1:1'), `rules-${name}`);
  apps.push(services);
  return services;
}

async function signedUp(name: string): Promise<Account> {
  const services = app(name);
  await services.auth.createUserWithEmailAndPassword(`${name}@rules.test`, 'password1');
  return { documents: services.documents, uid: services.auth.currentUser()?.uid ?? '' };
}

function project(id: string): Project {
  return {
    id,
    name: 'Corvane',
    emoji: '🧠',
    status: 'dev',
    description: 'A tracker',
    createdAt: NOW,
    updatedAt: NOW,
    ideas: emptyIdeas(),
  };
}

function idea(id: string): Idea {
  return { id, text: 'Cloud sync', description: 'Across devices', done: false, createdAt: NOW, updatedAt: NOW };
}

type Kind = 'project' | 'idea';

/** The document `CloudStore` writes for a fresh project or idea of these ids, taken before it is sent. */
async function programDocument(
  kind: Kind,
  uid: string,
  projectId: string,
  ideaId: string,
): Promise<{ path: Path; fields: DocumentData }> {
  const memory = new MemoryDocumentStore();
  const cloud = new CloudStore(memory, () => NOW);
  const path = kind === 'project' ? [...projectsPath(uid), projectId] : [...ideasPath(uid, projectId), ideaId];
  if (kind === 'project') await cloud.writeProject(uid, project(projectId));
  else await cloud.writeIdea(uid, projectId, 'features', idea(ideaId));
  return { path, fields: memory.get(path) ?? {} };
}

type Change = (document: DocumentData) => DocumentData;
const same: Change = (document) => document;
const set =
  (field: string, value: unknown): Change =>
  (document) => ({ ...document, [field]: value });
const drop =
  (field: string): Change =>
  (document) =>
    Object.fromEntries(Object.entries(document).filter(([name]) => name !== field));

interface Case {
  kind: Kind;
  what: string;
  change: Change;
  verdict: Verdict;
}

const WRONG_VALUES: Record<Kind, Record<string, unknown>> = {
  project: {
    id: 7,
    name: { first: 'Corvane' },
    emoji: 42,
    status: 'archived',
    description: ['A tracker'],
    createdAt: '1760000000000',
    updatedAt: null,
    deletedAt: true,
  },
  idea: {
    id: 7,
    text: { title: 'Cloud sync' },
    description: 5,
    done: 'yes',
    createdAt: '1760000000000',
    updatedAt: false,
    images: PNG,
    categoryId: 3,
    projectId: ['elsewhere'],
    deletedAt: { at: NOW },
  },
};

const REQUIRED: Record<Kind, readonly string[]> = {
  project: ['id', 'name', 'emoji', 'status', 'createdAt', 'updatedAt'],
  idea: ['id', 'text', 'description', 'done', 'createdAt', 'updatedAt', 'categoryId', 'projectId'],
};

const PICTURE_ICON = `data:image/webp;base64,${'A'.repeat(RECORD_PICTURE_BUDGET - 'data:image/webp;base64,'.length)}`;
/** 450 pictures of 2 kB: the idea's document near its limit, and many more pictures than a few. */
const MANY_PICTURES = Array.from({ length: 450 }, () => `data:image/png;base64,${'B'.repeat(2_000)}`);
const MARKS = { deletedAt: NOW, updatedAt: NOW };

const CASES: Case[] = [
  { kind: 'project', what: 'as the program writes it', change: same, verdict: 'allowed' },
  { kind: 'project', what: 'without a description', change: drop('description'), verdict: 'allowed' },
  { kind: 'project', what: 'soft-deleted', change: set('deletedAt', NOW), verdict: 'allowed' },
  { kind: 'project', what: 'with a name of 200 characters', change: set('name', 'n'.repeat(200)), verdict: 'allowed' },
  { kind: 'project', what: 'with a name of 201 characters', change: set('name', 'n'.repeat(201)), verdict: 'refused' },
  {
    kind: 'project',
    what: 'with a picture as large as the icon may be',
    change: set('emoji', PICTURE_ICON),
    verdict: 'allowed',
  },
  { kind: 'project', what: 'with an emoji of several code points', change: set('emoji', '👨‍👩‍👧‍👦'), verdict: 'allowed' },
  {
    kind: 'project',
    what: 'with a data URL that is no picture for an icon',
    change: set('emoji', 'data:text/html,<b>hi</b>'),
    verdict: 'refused',
  },
  { kind: 'project', what: 'with a paragraph for an icon', change: set('emoji', 'x'.repeat(65)), verdict: 'refused' },
  { kind: 'project', what: 'whose id is not its document\u2019s', change: set('id', 'another'), verdict: 'refused' },
  { kind: 'project', what: 'with its ideas inside', change: set('ideas', { features: [] }), verdict: 'refused' },
  {
    kind: 'project',
    what: 'as only the marks of a soft delete, and more',
    change: () => ({ ...MARKS, name: 'Corvane' }),
    verdict: 'refused',
  },
  {
    kind: 'project',
    what: 'as only the marks of a soft delete, one of them text',
    change: () => ({ ...MARKS, deletedAt: 'now' }),
    verdict: 'refused',
  },

  { kind: 'idea', what: 'as the program writes it', change: same, verdict: 'allowed' },
  { kind: 'idea', what: 'soft-deleted', change: set('deletedAt', NOW), verdict: 'allowed' },
  { kind: 'idea', what: 'with a text of 1,000 characters', change: set('text', 't'.repeat(1_000)), verdict: 'allowed' },
  { kind: 'idea', what: 'with a text of 1,001 characters', change: set('text', 't'.repeat(1_001)), verdict: 'refused' },
  { kind: 'idea', what: 'with pictures', change: set('images', [PNG, JPEG]), verdict: 'allowed' },
  { kind: 'idea', what: 'with an empty list of pictures', change: set('images', []), verdict: 'allowed' },
  { kind: 'idea', what: 'with 450 pictures', change: set('images', MANY_PICTURES), verdict: 'allowed' },
  {
    kind: 'idea',
    what: 'with a web address after a picture',
    change: set('images', [PNG, 'https://example.com/cat.png']),
    verdict: 'refused',
  },
  {
    kind: 'idea',
    what: 'with a data URL that is no picture',
    change: set('images', ['data:text/plain;base64,aGk=']),
    verdict: 'refused',
  },
  { kind: 'idea', what: 'with an empty picture', change: set('images', ['']), verdict: 'refused' },
  { kind: 'idea', what: 'with a number among the pictures', change: set('images', [PNG, 7]), verdict: 'refused' },
  {
    kind: 'idea',
    what: 'with a picture\u2019s bytes among the pictures',
    change: set('images', [Bytes.fromUint8Array(new TextEncoder().encode(PNG))]),
    verdict: 'refused',
  },
  { kind: 'idea', what: 'with a map among the pictures', change: set('images', [{ url: PNG }]), verdict: 'refused' },
  { kind: 'idea', what: 'in an unknown category', change: set('categoryId', 'ideas'), verdict: 'refused' },
  { kind: 'idea', what: 'whose id is not its document\u2019s', change: set('id', 'another'), verdict: 'refused' },
  { kind: 'idea', what: 'naming another project', change: set('projectId', 'another'), verdict: 'refused' },
  { kind: 'idea', what: 'with a field of its own', change: set('pictures', [PNG]), verdict: 'refused' },

  ...(['project', 'idea'] as const).flatMap((kind) => [
    ...Object.entries(WRONG_VALUES[kind]).map(([field, value]): Case => ({
      kind,
      what: `with a wrong ${field}`,
      change: set(field, value),
      verdict: 'refused',
    })),
    ...REQUIRED[kind].map((field): Case => ({
      kind,
      what: `without ${field}`,
      change: drop(field),
      verdict: 'refused',
    })),
  ]),
];

beforeAll(async () => {
  await requireEmulators();
  await wipeEmulators();
  await loadRules();
  owner = await signedUp('owner');
});

afterAll(async () => {
  await Promise.all(clients.map(stopClient));
  await Promise.all(apps.map((services) => services.close()));
  await wipeEmulators();
});

describe('the shape of a document', () => {
  it.each(CASES.map((row, index) => ({ ...row, index })))(
    '$kind $what: $verdict',
    async ({ kind, change, verdict, index }) => {
      const { path, fields } = await programDocument(kind, owner.uid, `shape-${index}`, `idea-${index}`);
      expect(await verdictOf(() => owner.documents.setMerged(path, change(fields)))).toBe(verdict);
    },
  );

  it('is judged as a merge leaves it, with the fields already stored', async () => {
    const stored = await Promise.all(
      (['project', 'idea'] as const).map((kind) => programDocument(kind, owner.uid, 'merged', 'merged-idea')),
    );
    for (const { path, fields } of stored) await owner.documents.setMerged(path, fields);
    const [projectPath, ideaPath] = stored.map(({ path }) => path) as [Path, Path];
    const merges: [string, Path, DocumentData, Verdict][] = [
      ['a new name alone', projectPath, { name: 'Renamed', updatedAt: NOW + 1 }, 'allowed'],
      ['a name that is a map', projectPath, { name: { first: 'Corvane' } }, 'refused'],
      ['an unknown status', projectPath, { status: 'archived' }, 'refused'],
      ['a web address for a picture', ideaPath, { images: ['https://example.com/cat.png'] }, 'refused'],
      ['a field of its own', ideaPath, { owner: 'someone' }, 'refused'],
    ];
    const verdicts: Record<string, Verdict> = {};
    for (const [what, path, fields] of merges)
      verdicts[what] = await verdictOf(() => owner.documents.setMerged(path, fields));
    expect(verdicts).toEqual(Object.fromEntries(merges.map(([what, , , verdict]) => [what, verdict])));
  });
});

describe('every write the program makes', () => {
  it(
    'takes the project list\u2019s changes, soft deletes of documents never written included',
    async () => {
      const c = await startClient();
      clients.push(c);
      await c.session.signUp('writes@rules.test', 'password1');
      const uid = c.session.user?.uid ?? '';
      await waitFor(() => c.projects.loaded, LISTENER_WAIT_MS, 'the list of the new account');
      const store = c.projects;
      const id = store.addProject('Corvane', '🧠', 'dev', 'A tracker');
      store.updateProject(id, { name: 'Corvane 2', status: 'ready', emoji: PNG, description: '' });
      store.addIdea(id, 'features', 'Cloud sync');
      const ideaId = store.projects.find((p) => p.id === id)?.ideas.features[0]?.id ?? '';
      store.updateIdea(id, 'features', ideaId, {
        text: 'Cloud sync everywhere',
        description: 'with pictures',
        images: [PNG, JPEG],
      });
      store.toggleIdea(id, 'features', ideaId);
      store.addIdea(id, 'bugs', 'Gone soon');
      store.deleteIdea(id, 'bugs', store.projects.find((p) => p.id === id)?.ideas.bugs[0]?.id ?? '');
      store.deleteIdea(id, 'notes', 'never-written');
      store.addIdea('no-such-project', 'design', 'A stray idea');
      store.deleteProject('never-written');
      store.deleteProject(id);

      // Writes reach the outbox once their local save has committed, so the last delete's
      // arrival in the cloud is what marks the end.
      const markOf = async (path: Path) =>
        (await c.services.documents.getDocuments(path)).find((doc) => doc.id === 'never-written')?.data;
      const until = Date.now() + LISTENER_WAIT_MS;
      while ((await markOf(projectsPath(uid))) === undefined || (await markOf(ideasPath(uid, id))) === undefined) {
        if (Date.now() > until) throw new Error('Timed out waiting for the soft deletes in the cloud');
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      const answered = () => c.outbox.getSnapshot().unsent === 0 || c.outbox.getSnapshot().refused.size > 0;
      await waitFor(answered, LISTENER_WAIT_MS, 'the cloud\u2019s answer to every write');
      expect([...c.outbox.getSnapshot().refused]).toEqual([]);

      // The two soft deletes of documents never written left documents of their marks alone.
      const marks = { deletedAt: expect.any(Number), updatedAt: expect.any(Number) };
      expect(await markOf(projectsPath(uid))).toEqual(marks);
      expect(await markOf(ideasPath(uid, id))).toEqual(marks);
    },
    LISTENER_TEST_TIMEOUT_MS,
  );

  it('takes the first sign-in\u2019s upload, writes after soft deletes, and the purge of the account', async () => {
    const account = await signedUp('migrating');
    const cloud = new CloudStore(account.documents);
    // A first start's sample ideas carry no updatedAt of their own.
    const sample = sampleProject();
    await cloud.writeProject(account.uid, sample);
    await cloud.writeAllIdeas(account.uid, sample);
    const [first] = sample.ideas.features as [Idea];
    await cloud.softDeleteIdea(account.uid, sample.id, first.id);
    await cloud.writeIdea(account.uid, sample.id, 'features', { ...first, done: !first.done });
    await cloud.softDeleteProject(account.uid, sample.id);
    await cloud.writeProject(account.uid, { ...sample, name: 'Written after its deletion' });

    await cloud.purgeUserData(account.uid);
    expect(await documentIdsAsOwner(`users/${account.uid}/projects`)).toEqual([]);
    expect(await documentIdsAsOwner(`users/${account.uid}/projects/${sample.id}/ideas`)).toEqual([]);
  });
});

describe('whose documents', () => {
  it('keeps everyone but the owner out of the owner\u2019s projects and ideas', async () => {
    const ownerCloud = new CloudStore(owner.documents);
    await ownerCloud.writeProject(owner.uid, project('kept'));
    await ownerCloud.writeIdea(owner.uid, 'kept', 'bugs', idea('kept-idea'));
    const stranger = await signedUp('stranger');
    const strangerCloud = new CloudStore(stranger.documents);
    const signedOut = app('signed-out').documents;

    const attempts: Record<string, () => Promise<unknown>> = {
      'another user reads the projects': () => stranger.documents.getDocuments(projectsPath(owner.uid)),
      'another user reads the ideas': () => stranger.documents.getDocuments(ideasPath(owner.uid, 'kept')),
      'another user writes a project': () => strangerCloud.writeProject(owner.uid, project('planted')),
      'another user writes an idea': () => strangerCloud.writeIdea(owner.uid, 'kept', 'bugs', idea('planted-idea')),
      'another user soft-deletes an idea': () => strangerCloud.softDeleteIdea(owner.uid, 'kept', 'kept-idea'),
      'another user deletes the project': () => stranger.documents.deleteDocument([...projectsPath(owner.uid), 'kept']),
      'nobody signed in reads the projects': () => signedOut.getDocuments(projectsPath(owner.uid)),
      'nobody signed in soft-deletes the project': () => new CloudStore(signedOut).softDeleteProject(owner.uid, 'kept'),
    };
    const verdicts: Record<string, Verdict> = {};
    for (const [what, attempt] of Object.entries(attempts)) verdicts[what] = await verdictOf(attempt);
    expect(verdicts).toEqual(Object.fromEntries(Object.keys(attempts).map((what) => [what, 'refused'])));
    expect(await documentIdsAsOwner(`users/${owner.uid}/projects`)).toContain('kept');
  });

  it('allows nothing outside the projects and their ideas, not even to their owner', async () => {
    const { fields } = await programDocument('project', owner.uid, 'outside', '');
    const attempts: Record<string, () => Promise<unknown>> = {
      'a project at the top level': () => owner.documents.setMerged(['projects', 'outside'], fields),
      'the user\u2019s own document': () => owner.documents.setMerged(['users', owner.uid], { name: 'Owner' }),
      'another collection of the user': () =>
        owner.documents.setMerged(['users', owner.uid, 'settings', 'theme'], { theme: 'dark' }),
      'a collection under an idea': () =>
        owner.documents.setMerged([...ideasPath(owner.uid, 'outside'), 'idea', 'notes', 'note'], { text: 'x' }),
      'the list of users': () => owner.documents.getDocuments(['users']),
    };
    const verdicts: Record<string, Verdict> = {};
    for (const [what, attempt] of Object.entries(attempts)) verdicts[what] = await verdictOf(attempt);
    expect(verdicts).toEqual(Object.fromEntries(Object.keys(attempts).map((what) => [what, 'refused'])));
  });
});
