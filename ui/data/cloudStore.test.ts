import { beforeEach, describe, expect, it } from 'vitest';
import { CloudStore } from './cloudStore';
import { emptyIdeas, type Idea, type Project } from './records';
import { MemoryDocumentStore } from './testing/memoryDocuments';

const NOW = 1_750_000_000_000;
const U = 'u1';
const P = `users/${U}/projects`;

const idea: Idea = {
  id: 'i1',
  text: 'Idea',
  description: 'd',
  done: true,
  createdAt: 5,
  updatedAt: 6,
  images: ['data:image/png;base64,AA'],
};
const record: Project = {
  id: 'p1',
  name: 'Name',
  emoji: '🚀',
  status: 'dev',
  description: 'About',
  createdAt: 1,
  updatedAt: 2,
  ideas: { ...emptyIdeas(), bugs: [idea] },
};

let documents: MemoryDocumentStore;
let cloud: CloudStore;
let clock: number;

beforeEach(() => {
  documents = new MemoryDocumentStore();
  clock = NOW;
  cloud = new CloudStore(documents, () => clock);
});

describe('documents as written', () => {
  it('stores a project without its ideas, stamped with the time of the write', async () => {
    await cloud.writeProject(U, record);
    expect(documents.get(`${P}/p1`)).toEqual({
      id: 'p1',
      name: 'Name',
      emoji: '🚀',
      status: 'dev',
      description: 'About',
      createdAt: 1,
      updatedAt: NOW,
    });
  });

  it('stores an idea with its category and project, alone when the project has no document', async () => {
    await cloud.writeIdea(U, 'p1', 'bugs', idea);
    expect(documents.get(`${P}/p1/ideas/i1`)).toEqual({ ...idea, updatedAt: NOW, categoryId: 'bugs', projectId: 'p1' });
    expect(documents.get(`${P}/p1`)).toBeUndefined();
  });

  it.each([
    ['softDeleteProject', () => cloud.softDeleteProject(U, 'ghost'), `${P}/ghost`],
    ['softDeleteIdea', () => cloud.softDeleteIdea(U, 'p1', 'ghost'), `${P}/p1/ideas/ghost`],
  ])('%s of a missing document creates one holding only the two times', async (_name, remove, path) => {
    await remove();
    expect(documents.get(path)).toEqual({ deletedAt: NOW, updatedAt: NOW });
  });

  it('merges: a record without description keeps the stored one, and a soft delete is never undone', async () => {
    await cloud.writeProject(U, record);
    clock = NOW + 1;
    await cloud.softDeleteProject(U, 'p1');
    const { description: _dropped, ...withoutDescription } = record;
    clock = NOW + 2;
    await cloud.writeProject(U, { ...withoutDescription, name: 'Again' });
    expect(documents.get(`${P}/p1`)).toMatchObject({
      name: 'Again',
      description: 'About',
      deletedAt: NOW + 1,
      updatedAt: NOW + 2,
    });
  });

  it('writes all ideas in category order, then list order, one after another', async () => {
    const ideas = {
      ...emptyIdeas(),
      notes: [{ ...idea, id: 'n' }],
      features: [
        { ...idea, id: 'f2' },
        { ...idea, id: 'f1' },
      ],
      design: [{ ...idea, id: 'd' }],
    };
    await cloud.writeAllIdeas(U, { ...record, ideas });
    expect(documents.writes.map((w) => w.path.slice(`${P}/p1/ideas/`.length))).toEqual(['f2', 'f1', 'd', 'n']);
    documents.writes.length = 0;
    await cloud.writeAllIdeas(U, { ...record, ideas: emptyIdeas() });
    expect(documents.writes).toEqual([]);
  });
});

describe('purgeUserData', () => {
  it('deletes each project\u2019s ideas and then the project, soft-deleted ones included, and nothing else', async () => {
    await cloud.writeProject(U, { ...record, id: 'a' });
    await cloud.writeIdea(U, 'a', 'bugs', { ...idea, id: 'a1' });
    await cloud.writeIdea(U, 'a', 'bugs', { ...idea, id: 'a2' });
    await cloud.softDeleteProject(U, 'b');
    await cloud.writeIdea(U, 'orphan', 'notes', idea);
    await cloud.writeProject('someone-else', record);
    documents.writes.length = 0;

    await cloud.purgeUserData(U);
    expect(documents.writes.map((w) => `${w.op} ${w.path}`)).toEqual([
      `delete ${P}/a/ideas/a1`,
      `delete ${P}/a/ideas/a2`,
      `delete ${P}/a`,
      `delete ${P}/b`,
    ]);
    expect([...documents.documents.keys()].sort()).toEqual(['users/someone-else/projects/p1', `${P}/orphan/ideas/i1`]);
  });

  it('stops at a refused deletion, leaving what was not reached', async () => {
    await cloud.writeProject(U, { ...record, id: 'a' });
    await cloud.writeIdea(U, 'a', 'bugs', idea);
    await cloud.writeProject(U, { ...record, id: 'b' });
    documents.refuse = (path) => (path === `${P}/a` ? new Error('denied') : undefined);
    await expect(cloud.purgeUserData(U)).rejects.toThrow('denied');
    expect([...documents.documents.keys()].sort()).toEqual([`${P}/a`, `${P}/b`]);
  });
});
