import { describe, it } from 'vitest';
import { DOCUMENT_STORE_CONTRACT } from './documentStoreContract';
import { MemoryDocumentStore } from './memoryDocuments';

const REFUSED = ['users', 'someone-else', 'projects'];

/** The refusal the cloud gives for a path outside the user's own, as the SDK shapes it. */
function permissionDenied(): Error {
  return Object.assign(new Error('Missing or insufficient permissions.'), { code: 'permission-denied' });
}

describe('the in-memory document store keeps the DocumentStore contract', () => {
  it.each(DOCUMENT_STORE_CONTRACT)('$name', async ({ run }) => {
    const store = new MemoryDocumentStore();
    store.refuse = (path) => (path.startsWith(`${REFUSED.join('/')}/`) ? permissionDenied() : undefined);
    await run({ store, projects: ['users', 'me', 'projects'], refused: REFUSED, patienceMs: 1_000 });
  });
});
