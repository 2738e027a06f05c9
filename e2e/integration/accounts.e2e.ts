import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_USER, startFakeGoogle, type FakeGoogle } from '../fake-google/server.mjs';
import { IdentityConfirmationNeeded } from '../../ui/data/authSession';
import { NO_CODE, STATE_MISMATCH, TOKEN_EXCHANGE_FAILED } from '../../ui/data/googleOAuth';
import { LocalCopy } from '../../ui/data/localCopy';
import { CURRENT_UID_KEY, MIGRATED_KEY, SETTINGS_KEY } from '../../ui/data/storage';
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

const SECRET = 'integration-client-secret';
let google: FakeGoogle;
let clients: Client[] = [];

async function client(): Promise<Client> {
  const started = await startClient(google.origin, SECRET);
  clients.push(started);
  return started;
}

async function steer(next: Record<string, unknown>): Promise<void> {
  await fetch(`${google.origin}/__control/next`, { method: 'POST', body: JSON.stringify(next) });
}

beforeAll(async () => {
  await requireEmulators();
  await wipeEmulators();
  google = await startFakeGoogle({ port: 0, clientSecret: SECRET });
});
beforeEach(wipeAccounts);
afterEach(async () => {
  await fetch(`${google.origin}/__control/reset`, { method: 'POST' });
  await Promise.all(clients.map(stopClient));
  clients = [];
});
afterAll(async () => {
  // Unset when the set-up failed before it.
  // eslint-disable-next-line @typescript-eslint/no-unnecessary-condition
  await google?.close();
  await wipeEmulators();
});

describe('e-mail accounts', () => {
  it('signs up, signs out and signs in again', async () => {
    const c = await client();
    await c.session.signUp('new@corvane.test', 'password1');
    expect(c.session.user).toMatchObject({ email: 'new@corvane.test' });
    await c.session.signOut();
    expect(c.session.user).toBeNull();
    await c.session.signIn('new@corvane.test', 'password1');
    expect(c.session.user?.email).toBe('new@corvane.test');
  });

  it.each([
    ['a wrong password', 'taken@corvane.test', 'wrong-password', 'Firebase: Error (auth/wrong-password).'],
    ['an unknown address', 'nobody@corvane.test', 'password1', 'Firebase: Error (auth/user-not-found).'],
  ])('fails on %s with the message the screens show', async (_case, email, password, message) => {
    const c = await client();
    await c.session.signUp('taken@corvane.test', 'password1');
    await c.session.signOut();
    await expect(c.session.signIn(email, password)).rejects.toThrow(message);
    expect(c.session.user).toBeNull();
  });

  it('refuses a second account for a taken address', async () => {
    const c = await client();
    await c.session.signUp('taken@corvane.test', 'password1');
    await c.session.signOut();
    await expect(c.session.signUp('taken@corvane.test', 'password2')).rejects.toThrow(
      'Firebase: Error (auth/email-already-in-use).',
    );
  });
});

describe('Google sign-in through the loopback redirect', () => {
  it('exchanges the code with PKCE and the configured secret, and signs in with the ID token', async () => {
    const c = await client();
    await c.session.signInWithGoogle();
    expect(c.session.user).toMatchObject({ email: DEFAULT_USER.email, displayName: DEFAULT_USER.name });
    expect(new URL(c.shell.opened[0] ?? '').origin).toBe(google.origin);
  });

  it('keeps one account per Google identity across sign-ins', async () => {
    const c = await client();
    await c.session.signInWithGoogle();
    const uid = c.session.user?.uid;
    await c.session.signOut();
    await c.session.signInWithGoogle();
    expect(c.session.user?.uid).toBe(uid);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a refused consent', { redirect: { error: 'access_denied' } }, 'access_denied'],
    ['a redirect without code', { redirect: { omitCode: true } }, NO_CODE],
    ['a redirect with another state', { redirect: { state: 'forged' } }, STATE_MISMATCH],
    [
      'a failing token endpoint',
      { token: { status: 503, body: 'backend unavailable' } },
      `${TOKEN_EXCHANGE_FAILED}backend unavailable`,
    ],
  ])('fails on %s', async (_case, next, message) => {
    const c = await client();
    await steer(next);
    await expect(c.session.signInWithGoogle()).rejects.toThrow(message);
    expect(c.session.user).toBeNull();
  });
});

describe('deleteAccount', () => {
  it('purges the user\u2019s documents, clears the local keys and deletes the account', async () => {
    const c = await client();
    await c.session.signUp('leaving@corvane.test', 'password1');
    const uid = c.session.user?.uid ?? '';
    // Changes are taken once the user's list is read, as the screens wait for it.
    await waitFor(() => c.projects.loaded, LISTENER_WAIT_MS, 'the list of the new account');
    const id = c.projects.addProject('Mine', '📁', 'idea', '');
    c.projects.addIdea(id, 'notes', 'note');
    await waitFor(
      () => c.sync.status === 'synced' && c.projects.projects.length > 0,
      LISTENER_WAIT_MS,
      'the first merge',
    );
    expect(await documentIdsAsOwner(`users/${uid}/projects`)).toEqual([id]);
    c.storage.setItem(SETTINGS_KEY, '{}');

    await c.session.deleteAccount();
    await waitFor(() => c.session.user === null, LISTENER_WAIT_MS, 'the report of the deletion');
    expect(await documentIdsAsOwner(`users/${uid}/projects`)).toEqual([]);
    expect(await documentIdsAsOwner(`users/${uid}/projects/${id}/ideas`)).toEqual([]);
    expect([SETTINGS_KEY, MIGRATED_KEY, CURRENT_UID_KEY].map((key) => c.storage.getItem(key))).toEqual([
      null,
      null,
      null,
    ]);
    await waitFor(() => !c.projects.loaded, LISTENER_WAIT_MS, 'the sign-out of the deleted account');
    await c.projects.settle(1000);
    expect(await new LocalCopy(c.indexedDB).owners()).toEqual([]);
    await expect(c.session.signIn('leaving@corvane.test', 'password1')).rejects.toThrow('auth/user-not-found');
  });

  /** A signed-in client with a project and an idea in the cloud, made once its list is read; resolves to the uid and the project's id. */
  async function withDocuments(c: Client): Promise<{ uid: string; id: string }> {
    const uid = c.session.user?.uid ?? '';
    await waitFor(() => c.sync.status === 'synced', LISTENER_WAIT_MS, 'the first merge');
    const id = c.projects.addProject('Mine', '📁', 'idea', '');
    c.projects.addIdea(id, 'notes', 'note');
    const ideas = `users/${uid}/projects/${id}/ideas`;
    for (const until = Date.now() + LISTENER_WAIT_MS; (await documentIdsAsOwner(ideas)).length === 0;) {
      if (Date.now() > until) throw new Error('Timed out waiting for the idea in the cloud');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    expect(await documentIdsAsOwner(`users/${uid}/projects`)).toEqual([id]);
    return { uid, id };
  }

  /**
   * A deletion ten minutes after the sign-in by this machine's clock. The
   * emulator deletes an account whatever the age of its sign-in, so the
   * session's own check is what asks here.
   */
  async function staleDeletion(c: Client): Promise<unknown> {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.now() + 10 * 60_000);
    try {
      await c.session.deleteAccount();
      return null;
    } catch (error) {
      return error;
    } finally {
      vi.useRealTimers();
    }
  }

  describe('after an old sign-in', () => {
    it('asks for the password, deletes nothing on a wrong one, and everything once it is given', async () => {
      const c = await client();
      await c.session.signUp('stale@corvane.test', 'password1');
      const { uid, id } = await withDocuments(c);

      const asked = await staleDeletion(c);
      expect(asked).toBeInstanceOf(IdentityConfirmationNeeded);
      expect(asked).toMatchObject({ method: 'password', purged: false });
      await expect(c.session.deleteAccount({ method: 'password', password: 'wrong' })).rejects.toThrow(
        'auth/wrong-password',
      );
      expect(await documentIdsAsOwner(`users/${uid}/projects`)).toEqual([id]);
      expect(await documentIdsAsOwner(`users/${uid}/projects/${id}/ideas`)).toHaveLength(1);
      expect(c.session.user?.uid).toBe(uid);

      await c.session.deleteAccount({ method: 'password', password: 'password1' });
      await waitFor(() => c.session.user === null, LISTENER_WAIT_MS, 'the report of the deletion');
      expect(await documentIdsAsOwner(`users/${uid}/projects`)).toEqual([]);
      expect(await documentIdsAsOwner(`users/${uid}/projects/${id}/ideas`)).toEqual([]);
      await expect(c.session.signIn('stale@corvane.test', 'password1')).rejects.toThrow('auth/user-not-found');
    });

    it('asks a Google account to sign in with Google again, then deletes everything', async () => {
      const c = await client();
      await c.session.signInWithGoogle();
      const { uid } = await withDocuments(c);

      const asked = await staleDeletion(c);
      expect(asked).toBeInstanceOf(IdentityConfirmationNeeded);
      expect(asked).toMatchObject({ method: 'google', purged: false });
      expect(await documentIdsAsOwner(`users/${uid}/projects`)).toHaveLength(1);

      await c.session.deleteAccount({ method: 'google' });
      expect(c.shell.opened).toHaveLength(2);
      await waitFor(() => c.session.user === null, LISTENER_WAIT_MS, 'the report of the deletion');
      expect(await documentIdsAsOwner(`users/${uid}/projects`)).toEqual([]);
      // The same Google identity now makes a new account.
      await c.session.signInWithGoogle();
      expect(c.session.user?.uid).not.toBe(uid);
    });
  });
});
