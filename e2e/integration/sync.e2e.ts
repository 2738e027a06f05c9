import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudStore } from '../../ui/data/cloudStore';
import type { Project } from '../../ui/data/records';
import {
  documentIdsAsOwner,
  LISTENER_TEST_TIMEOUT_MS,
  LISTENER_WAIT_MS,
  requireEmulators,
  startClient,
  stopClient,
  waitFor,
  wipeAccounts,
  wipeEmulators,
  type Client,
} from './support';

vi.setConfig({ testTimeout: LISTENER_TEST_TIMEOUT_MS });

let clients: Client[] = [];

async function client(): Promise<Client> {
  const started = await startClient();
  clients.push(started);
  return started;
}

function listOf(c: Client): readonly Project[] {
  return c.projects.projects;
}

/** Two devices of one account: `writer` changes, `reader` only listens. */
async function twoDevices(): Promise<{ writer: Client; reader: Client; uid: string }> {
  const writer = await client();
  const reader = await client();
  await writer.session.signUp('two@devices.test', 'password1');
  await reader.session.signIn('two@devices.test', 'password1');
  const uid = writer.session.user?.uid ?? '';
  await waitFor(() => reader.sync.status === 'synced', LISTENER_WAIT_MS, 'the reader\u2019s first flush');
  return { writer, reader, uid };
}

beforeAll(async () => {
  await requireEmulators();
  await wipeEmulators();
});
beforeEach(wipeAccounts);
afterEach(async () => {
  await Promise.all(clients.map(stopClient));
  clients = [];
  vi.restoreAllMocks();
});
afterAll(wipeEmulators);

describe('cloud documents as stored', () => {
  it('keeps projects without ideas, ideas with their category and project, and soft deletes as marks', async () => {
    const c = await client();
    await c.session.signUp('shapes@corvane.test', 'password1');
    const uid = c.session.user?.uid ?? '';
    // Changes are taken once the user's list is read, as the screens wait for it.
    await vi.waitFor(() => expect(c.projects.loaded).toBe(true));
    const before = Date.now();
    const id = c.projects.addProject('Shapes', '🧪', 'dev', 'About shapes');
    c.projects.addIdea(id, 'design', 'A picture');
    const ideaId = c.projects.projects[0]?.ideas.design[0]?.id ?? '';
    c.projects.updateIdea(id, 'design', ideaId, {
      description: 'with one',
      images: ['data:image/png;base64,iVBORw0KGgo='],
    });
    c.projects.addIdea(id, 'bugs', 'Gone soon');
    const goneId = c.projects.projects[0]?.ideas.bugs[0]?.id ?? '';
    c.projects.deleteIdea(id, 'bugs', goneId);
    c.projects.deleteProject(id);

    const documents = c.services.documents;
    await vi.waitFor(
      async () => {
        const ideas = await documents.getDocuments(['users', uid, 'projects', id, 'ideas']);
        expect(ideas.find((doc) => doc.id === goneId)?.data.deletedAt).toBeTypeOf('number');
        // Writes of different documents land in any order.
        const [project] = await documents.getDocuments(['users', uid, 'projects']);
        expect(project?.data.deletedAt).toBeTypeOf('number');
      },
      { timeout: LISTENER_WAIT_MS, interval: 200 },
    );
    const [projectDoc] = await documents.getDocuments(['users', uid, 'projects']);
    expect(projectDoc?.id).toBe(id);
    expect(Object.keys(projectDoc?.data ?? {}).sort()).toEqual([
      'createdAt',
      'deletedAt',
      'description',
      'emoji',
      'id',
      'name',
      'status',
      'updatedAt',
    ]);
    expect(projectDoc?.data).toMatchObject({
      id,
      name: 'Shapes',
      emoji: '🧪',
      status: 'dev',
      description: 'About shapes',
    });
    expect(projectDoc?.data.deletedAt).toBeGreaterThanOrEqual(before);
    expect(projectDoc?.data.updatedAt).toBe(projectDoc?.data.deletedAt);

    const ideas = await documents.getDocuments(['users', uid, 'projects', id, 'ideas']);
    const picture = ideas.find((doc) => doc.id === ideaId)?.data;
    expect(picture).toEqual({
      id: ideaId,
      text: 'A picture',
      description: 'with one',
      done: false,
      images: ['data:image/png;base64,iVBORw0KGgo='],
      createdAt: expect.any(Number),
      updatedAt: expect.any(Number),
      categoryId: 'design',
      projectId: id,
    });
    expect(ideas.find((doc) => doc.id === goneId)?.data).toMatchObject({
      text: 'Gone soon',
      categoryId: 'bugs',
      projectId: id,
    });
  });
});

describe('two devices of one account', () => {
  it('brings a project and its idea from one device into the other\u2019s list', async () => {
    const { writer, reader } = await twoDevices();
    const key = reader.sync.reloadKey;
    const id = writer.projects.addProject('From the writer', '✍️', 'idea', '');
    await waitFor(() => listOf(reader).some((p) => p.id === id), LISTENER_WAIT_MS, 'the project on the reader');
    expect(reader.sync.reloadKey).toBeGreaterThan(key);
    expect(reader.sync.status).toBe('synced');

    // An idea alone leaves the cloud project's updatedAt as it was; the reader
    // has no local change of that project, so the cloud entry wins its flush.
    writer.projects.addIdea(id, 'features', 'Remote idea');
    await waitFor(
      () => listOf(reader).find((p) => p.id === id)?.ideas.features.length === 1,
      LISTENER_WAIT_MS,
      'the idea on the reader',
    );
    expect(reader.projects.projects.find((p) => p.id === id)?.ideas.features[0]?.text).toBe('Remote idea');
  });

  it('removes a project soft-deleted on one device from the other', async () => {
    const { writer, reader } = await twoDevices();
    const keep = writer.projects.addProject('Keep', '📌', 'idea', '');
    const drop = writer.projects.addProject('Drop', '🗑️', 'idea', '');
    await waitFor(() => listOf(reader).length === 2, LISTENER_WAIT_MS, 'both projects on the reader');
    writer.projects.deleteProject(drop);
    await waitFor(() => listOf(reader).length === 1, LISTENER_WAIT_MS, 'the deletion on the reader');
    expect(listOf(reader).map((p) => p.id)).toEqual([keep]);
  });
});

describe('the purge', () => {
  it('deletes the documents outright, while the other device keeps the last copy it had', async () => {
    const { writer, reader, uid } = await twoDevices();
    const id = writer.projects.addProject('Purged', '🔥', 'idea', '');
    writer.projects.addIdea(id, 'bugs', 'with an idea');
    await waitFor(
      () => listOf(reader).find((p) => p.id === id)?.ideas.bugs.length === 1,
      LISTENER_WAIT_MS,
      'the project on the reader',
    );

    await new CloudStore(writer.services.documents).purgeUserData(uid);
    expect(await documentIdsAsOwner(`users/${uid}/projects`)).toEqual([]);
    expect(await documentIdsAsOwner(`users/${uid}/projects/${id}/ideas`)).toEqual([]);
    // A removal carries no deletedAt, so the entry stays in the reader's map;
    // only its idea listener learns that the ideas are gone.
    await waitFor(
      () => listOf(reader).find((p) => p.id === id)?.ideas.bugs.length === 0,
      LISTENER_WAIT_MS,
      'the purge on the reader',
    );
    expect(listOf(reader).map((p) => p.id)).toEqual([id]);
  });
});

describe('security rules', () => {
  it('refuse a write to another user\u2019s tree, logged with its tag, and a listener there goes offline', async () => {
    const c = await client();
    await c.session.signUp('intruder@corvane.test', 'password1');
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    // The outbox sends only the signed-in user's writes; pointed at the other tree too, the rules have the last word.
    c.outbox.setUid('someone-else');
    await c.projects.setUid('someone-else');
    c.projects.addProject('Planted', '🐛', 'idea', '');
    await vi.waitFor(
      () =>
        expect(error).toHaveBeenCalledWith(
          '[Firestore] refused:',
          expect.stringMatching(/^users\/someone-else\/projects\//),
          expect.objectContaining({ code: 'permission-denied' }),
        ),
      { timeout: LISTENER_WAIT_MS },
    );
    expect(await documentIdsAsOwner('users/someone-else/projects')).toEqual([]);

    c.sync.setUid('someone-else');
    await waitFor(() => c.sync.status === 'offline', LISTENER_WAIT_MS, 'the refused listener');
    expect(error).toHaveBeenCalledWith(
      '[Firestore] onSnapshot error:',
      expect.objectContaining({ code: 'permission-denied' }),
    );
  });
});
