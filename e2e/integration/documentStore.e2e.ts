// The DocumentStore contract against the Firestore emulator through the real
// SDK: the same cases the in-memory double passes in its unit test.
import { afterEach, beforeAll, describe, it } from 'vitest';
import { initCloud, type CloudServices } from '../../ui/data/firebase';
import { DOCUMENT_STORE_CONTRACT } from '../../ui/data/testing/documentStoreContract';
import { LISTENER_TEST_TIMEOUT_MS, LISTENER_WAIT_MS, localConfig, requireEmulators } from './support';

let clients = 0;
let client: CloudServices | undefined;

beforeAll(requireEmulators);

afterEach(async () => {
  await client?.close();
  client = undefined;
});

describe('the Firestore document store keeps the DocumentStore contract', () => {
  it.each(DOCUMENT_STORE_CONTRACT)(
    '$name',
    async ({ run }) => {
      // A fresh account per case: its collections start empty, and another uid's are refused by the rules.
      client = initCloud(localConfig('http://127.0.0.1:1'), `contract-${++clients}`);
      await client.auth.createUserWithEmailAndPassword(
        `contract-${Date.now()}-${clients}@example.com`,
        'secret-password',
      );
      const uid = client.auth.currentUser()?.uid;
      if (!uid) throw new Error('the new account is not signed in');
      await run({
        store: client.documents,
        projects: ['users', uid, 'projects'],
        refused: ['users', `not-${uid}`, 'projects'],
        patienceMs: LISTENER_WAIT_MS,
      });
    },
    LISTENER_TEST_TIMEOUT_MS,
  );
});
