import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  AccountDeletionFailed,
  AuthSession,
  IdentityConfirmationNeeded,
  RECENT_SIGN_IN_MS,
  type IdentityProof,
  type OAuthShell,
} from './authSession';
import { CloudStore } from './cloudStore';
import {
  GOOGLE_WAIT_MS,
  GoogleSignInTimedOut,
  NO_CODE,
  NO_ID_TOKEN,
  STATE_MISMATCH,
  type GoogleOAuthConfig,
} from './googleOAuth';
import { emptyIdeas } from './records';
import { CURRENT_UID_KEY, MIGRATED_KEY, SETTINGS_KEY } from './storage';
import { MemoryAuth } from './testing/memoryAuth';
import { MemoryDocumentStore } from './testing/memoryDocuments';
import { MemoryStorage } from './testing/memoryStorage';

const PORT = 53_123;
const google: GoogleOAuthConfig = {
  clientId: 'client-id.apps.example',
  clientSecret: 'configured-secret',
  authOrigin: 'https://auth.example',
  tokenOrigin: 'https://token.example',
};

type Redirect = (authQuery: URLSearchParams) => string;
const redirectWith =
  (params: Record<string, string>, keepState = true): Redirect =>
  (q) => {
    const query = new URLSearchParams(params);
    if (keepState) query.set('state', q.get('state') ?? '');
    return `http://127.0.0.1:${PORT}/?${query.toString()}`;
  };

interface Harness {
  session: AuthSession;
  auth: MemoryAuth;
  documents: MemoryDocumentStore;
  storage: MemoryStorage;
  shell: OAuthShell & { emit(payload: string): void; unlisten: ReturnType<typeof vi.fn> };
  fetch: ReturnType<typeof vi.fn>;
  opened: string[];
}

/** A session whose shell plays the browser: opening the consent page delivers `redirect` as the callback event. */
function harness(
  redirect: Redirect | null,
  tokenResponse: () => Response | Promise<Response> = () => Response.json({ id_token: 'google-id-token' }),
): Harness {
  const auth = new MemoryAuth();
  const documents = new MemoryDocumentStore();
  const storage = new MemoryStorage();
  const opened: string[] = [];
  const handlers: ((event: { payload: string }) => void)[] = [];
  const unlisten = vi.fn();
  const shell = {
    invoke: vi.fn(async () => PORT) as unknown as OAuthShell['invoke'],
    listen: vi.fn(async (_name: string, handler: (event: { payload: string }) => void) => {
      handlers.push(handler);
      return unlisten;
    }) as unknown as OAuthShell['listen'],
    openUrl: vi.fn(async (url: string) => {
      opened.push(url);
      if (redirect) {
        const payload = redirect(new URL(url).searchParams);
        setTimeout(() => shell.emit(payload), 0);
      }
    }),
    emit: (payload: string) => handlers.forEach((handler) => handler({ payload })),
    unlisten,
  };
  const fetch = vi.fn(async () => tokenResponse());
  const session = new AuthSession({ auth, cloud: new CloudStore(documents), storage, shell, google, fetch: fetch });
  session.start();
  return { session, auth, documents, storage, shell, fetch, opened };
}

afterEach(() => {
  vi.restoreAllMocks();
});

/** Lets real asynchronous work (the digest of the code verifier) run while timers are faked. */
async function until(done: () => boolean): Promise<void> {
  for (let turn = 0; turn < 1000 && !done(); turn++) await new Promise((r) => setImmediate(r));
  expect(done()).toBe(true);
}

describe('session tracking', () => {
  it.each([
    ['no stored session', null],
    ['a restored session', { uid: 'u1', email: 'a@b.c', displayName: null }],
  ])('is loading until the first report, then reflects it: %s', async (_case, restored) => {
    const auth = new MemoryAuth();
    auth.restore(restored);
    const session = new AuthSession({
      auth,
      cloud: new CloudStore(new MemoryDocumentStore()),
      storage: new MemoryStorage(),
      shell: harness(null).shell,
      google,
    });
    session.start();
    expect(session.getSnapshot()).toEqual({ user: null, loading: true });
    await Promise.resolve();
    expect(session.getSnapshot()).toEqual({ user: restored, loading: false });
  });

  it('follows sign-up, sign-out and sign-in, and passes the service\u2019s errors on unchanged', async () => {
    const { session } = harness(null);
    const seen: (string | null)[] = [];
    session.subscribe(() => seen.push(session.user?.email ?? null));
    await Promise.resolve();
    await session.signUp('a@b.c', 'secret1');
    await session.signOut();
    await expect(session.signIn('a@b.c', 'wrong')).rejects.toThrow('Firebase: Error (auth/invalid-credential).');
    await expect(session.signUp('a@b.c', 'other1')).rejects.toThrow('Firebase: Error (auth/email-already-in-use).');
    await session.signIn('a@b.c', 'secret1');
    expect(seen).toEqual([null, 'a@b.c', null, 'a@b.c']);
  });
});

describe('signInWithGoogle', () => {
  it('runs the PKCE flow through the shell and signs in with the ID token', async () => {
    const h = harness(redirectWith({ code: 'the-code' }));
    await h.session.signInWithGoogle();

    expect(h.shell.invoke).toHaveBeenCalledWith('start_oauth_server');
    expect(h.shell.listen).toHaveBeenCalledWith('google-oauth-callback', expect.any(Function));
    const consent = new URL(h.opened[0] ?? '');
    expect(consent.origin + consent.pathname).toBe('https://auth.example/o/oauth2/v2/auth');
    const query = [...consent.searchParams];
    expect(query.map(([name]) => name)).toEqual([
      'client_id',
      'redirect_uri',
      'response_type',
      'scope',
      'code_challenge',
      'code_challenge_method',
      'state',
    ]);
    expect(Object.fromEntries(query)).toMatchObject({
      client_id: google.clientId,
      redirect_uri: `http://127.0.0.1:${PORT}`,
      response_type: 'code',
      scope: 'openid email profile',
      code_challenge_method: 'S256',
    });
    expect(consent.searchParams.get('state')).toMatch(/^[A-Za-z0-9_-]{43}$/);

    const [url, init] = h.fetch.mock.calls[0] as [string, RequestInit];
    expect(url).toBe('https://token.example/token');
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/x-www-form-urlencoded' });
    const form = new URLSearchParams(init.body as string);
    expect([...form.keys()]).toEqual([
      'code',
      'client_id',
      'client_secret',
      'redirect_uri',
      'grant_type',
      'code_verifier',
    ]);
    expect(Object.fromEntries(form)).toMatchObject({
      code: 'the-code',
      client_id: google.clientId,
      client_secret: google.clientSecret,
      redirect_uri: `http://127.0.0.1:${PORT}`,
      grant_type: 'authorization_code',
    });
    const verifier = form.get('code_verifier') ?? '';
    expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(consent.searchParams.get('code_challenge')).toBe(createHash('sha256').update(verifier).digest('base64url'));

    expect(h.auth.googleTokens).toEqual(['google-id-token']);
    expect(h.session.user?.uid).toBe('google-google-id-token');
    expect(h.shell.unlisten).toHaveBeenCalledTimes(1);
  });

  it('makes a fresh verifier and state for every attempt', async () => {
    const h = harness(redirectWith({ code: 'c' }));
    await h.session.signInWithGoogle();
    await h.session.signInWithGoogle();
    const [first, second] = h.opened.map((url) => new URL(url).searchParams);
    expect(first?.get('state')).not.toBe(second?.get('state'));
    expect(first?.get('code_challenge')).not.toBe(second?.get('code_challenge'));
  });

  it.each<[string, Redirect, (() => Response | Promise<Response>) | undefined, string]>([
    ['a redirect with error and code', redirectWith({ error: 'access_denied', code: 'c' }), undefined, 'access_denied'],
    ['a redirect with neither code nor error', redirectWith({}), undefined, NO_CODE],
    [
      'a failed accept on the loopback port',
      () => 'error:Failed to accept connection: Too many open files',
      undefined,
      NO_CODE,
    ],
    ['a payload that is no URL', () => 'not a url', undefined, 'Invalid URL'],
    [
      'a redirect whose state differs',
      (q) => redirectWith({ code: 'c' }, false)(q) + '&state=forged',
      undefined,
      STATE_MISMATCH,
    ],
    ['a redirect without state', redirectWith({ code: 'c' }, false), undefined, STATE_MISMATCH],
    [
      'an error status from the token endpoint',
      redirectWith({ code: 'c' }),
      () => new Response('{\n  "error": "invalid_grant"\n}', { status: 400 }),
      'Token exchange failed: {\n  "error": "invalid_grant"\n}',
    ],
    [
      'a token response without id_token',
      redirectWith({ code: 'c' }),
      () => Response.json({ access_token: 'a' }),
      NO_ID_TOKEN,
    ],
    [
      'a token response with an empty id_token',
      redirectWith({ code: 'c' }),
      () => Response.json({ id_token: '' }),
      NO_ID_TOKEN,
    ],
    [
      'a failing network',
      redirectWith({ code: 'c' }),
      () => Promise.reject(new TypeError('fetch failed')),
      'fetch failed',
    ],
  ])('fails on %s', async (_case, redirect, token, message) => {
    const h = harness(redirect, token);
    const attempt = h.session.signInWithGoogle();
    await expect(attempt).rejects.toThrow(message);
    if (message === 'access_denied' || message === NO_CODE || message === STATE_MISMATCH)
      expect(h.fetch).not.toHaveBeenCalled();
    expect(h.session.user).toBeNull();
  });

  it('fails with the shell\u2019s error when the listener cannot start', async () => {
    const h = harness(redirectWith({ code: 'c' }));
    h.shell.invoke = async () => {
      throw new Error('Failed to bind TCP listener: Address in use');
    };
    await expect(h.session.signInWithGoogle()).rejects.toThrow('Failed to bind TCP listener: Address in use');
    expect(h.opened).toEqual([]);
  });

  it('fails with the opener\u2019s error and leaves the registration in place', async () => {
    const h = harness(null);
    h.shell.openUrl = async () => {
      throw new Error('No default browser');
    };
    await expect(h.session.signInWithGoogle()).rejects.toThrow('No default browser');
    expect(h.shell.unlisten).not.toHaveBeenCalled();
  });

  it('gives up after five minutes without a redirect, stops listening, and ignores a late one', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const h = harness(null);
      const attempt = h.session.signInWithGoogle();
      const outcome = attempt.then(
        () => 'signed in',
        (error: unknown) => error,
      );
      await until(() => h.opened.length === 1);
      await vi.advanceTimersByTimeAsync(GOOGLE_WAIT_MS - 1);
      expect(h.shell.unlisten).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(await outcome).toBeInstanceOf(GoogleSignInTimedOut);
      expect(h.shell.unlisten).toHaveBeenCalledTimes(1);

      const state = new URL(h.opened[0] ?? '').searchParams.get('state') ?? '';
      h.shell.emit(`http://127.0.0.1:${PORT}/?code=late&state=${state}`);
      await vi.advanceTimersByTimeAsync(10);
      expect(h.fetch).not.toHaveBeenCalled();
      expect(h.session.user).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('no longer times out once the redirect came', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const h = harness(redirectWith({ code: 'c' }));
      const attempt = h.session.signInWithGoogle();
      await until(() => h.opened.length === 1);
      await vi.advanceTimersByTimeAsync(10);
      await attempt;
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });

  it('handles only the first callback event of an attempt', async () => {
    const h = harness(null);
    const attempt = h.session.signInWithGoogle();
    await vi.waitFor(() => expect(h.opened).toHaveLength(1));
    const state = new URL(h.opened[0] ?? '').searchParams.get('state') ?? '';
    h.shell.emit(`http://127.0.0.1:${PORT}/?code=first&state=${state}`);
    h.shell.emit(`http://127.0.0.1:${PORT}/?code=second&state=${state}`);
    await attempt;
    expect(h.shell.unlisten).toHaveBeenCalledTimes(1);
    expect(h.fetch).toHaveBeenCalledTimes(1);
    expect(new URLSearchParams((h.fetch.mock.calls[0] as [string, RequestInit])[1].body as string).get('code')).toBe(
      'first',
    );
  });
});

describe('deleteAccount', () => {
  const KEYS = [SETTINGS_KEY, MIGRATED_KEY, CURRENT_UID_KEY];
  const MINUTE = 60_000;

  /** Moves this machine's clock, and with it the double's, on by `ms`. */
  function later(ms: number): void {
    vi.setSystemTime(Date.now() + ms);
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  async function withData(h: Harness): Promise<Harness> {
    const uid = h.session.user?.uid ?? '';
    const cloud = new CloudStore(h.documents);
    await cloud.writeProject(uid, {
      id: 'p',
      name: 'P',
      emoji: '🚀',
      status: 'idea',
      createdAt: 1,
      updatedAt: 1,
      ideas: emptyIdeas(),
    });
    await cloud.writeIdea(uid, 'p', 'bugs', { id: 'i', text: 'i', description: '', done: false, createdAt: 1 });
    for (const key of KEYS) h.storage.setItem(key, 'x');
    return h;
  }

  async function signedInWithData(): Promise<Harness> {
    const h = harness(null);
    await h.session.signUp('a@b.c', 'secret1');
    return withData(h);
  }

  async function signedInWithGoogleAndData(): Promise<Harness> {
    const h = harness(redirectWith({ code: 'c' }));
    await h.session.signInWithGoogle();
    return withData(h);
  }

  /** Nothing of the account has gone: its documents, its keys and the session. */
  function expectUntouched(h: Harness): void {
    expect(h.documents.documents.size).toBe(2);
    expect(KEYS.map((key) => h.storage.getItem(key))).toEqual(['x', 'x', 'x']);
    expect(h.session.user).not.toBeNull();
  }

  function expectGone(h: Harness): void {
    expect(h.documents.documents.size).toBe(0);
    expect(KEYS.map((key) => h.storage.getItem(key))).toEqual([null, null, 'x']);
    expect(h.session.user).toBeNull();
  }

  async function refusal(attempt: Promise<void>): Promise<unknown> {
    return attempt.then(
      () => 'deleted',
      (error: unknown) => error,
    );
  }

  it('completes at once and removes nothing when nobody is signed in', async () => {
    const h = harness(null);
    for (const key of KEYS) h.storage.setItem(key, 'x');
    await h.session.deleteAccount();
    expect(KEYS.map((key) => h.storage.getItem(key))).toEqual(['x', 'x', 'x']);
  });

  it('purges the documents, removes two keys, deletes the account; the next start sees no settings', async () => {
    const h = await signedInWithData();
    later(RECENT_SIGN_IN_MS);
    await h.session.deleteAccount();
    expectGone(h);
    expect(h.auth.reauthentications).toEqual([]);
    await expect(h.session.signIn('a@b.c', 'secret1')).rejects.toThrow();
  });

  it.each([
    ['an e-mail account', signedInWithData, 'password'],
    ['a Google account', signedInWithGoogleAndData, 'google'],
  ] as const)(
    'asks %s to confirm who it is before anything goes when the sign-in is old',
    async (_case, make, method) => {
      const h = await make();
      later(RECENT_SIGN_IN_MS + 1000);
      const error = await refusal(h.session.deleteAccount());
      expect(error).toBeInstanceOf(IdentityConfirmationNeeded);
      expect(error).toMatchObject({ method, purged: false });
      expectUntouched(h);
    },
  );

  it.each([
    ['the service counts 5 minutes while this clock lags 10', 5 * MINUTE, -10 * MINUTE],
    ['this clock runs 10 minutes ahead of a fresh sign-in', 0, 10 * MINUTE],
  ])('judges the age by whichever clock says it is older: %s', async (_case, age, lag) => {
    const h = await signedInWithData();
    later(age);
    const session = new AuthSession({
      auth: h.auth,
      cloud: new CloudStore(h.documents),
      storage: h.storage,
      shell: h.shell,
      google,
      now: () => Date.now() + lag,
    });
    session.start();
    expect(await refusal(session.deleteAccount())).toBeInstanceOf(IdentityConfirmationNeeded);
    expectUntouched(h);
  });

  it('deletes everything once an e-mail account has confirmed its password', async () => {
    const h = await signedInWithData();
    later(60 * MINUTE);
    expect(await refusal(h.session.deleteAccount())).toBeInstanceOf(IdentityConfirmationNeeded);
    h.auth.recentSignInMs = 5 * MINUTE;
    await h.session.deleteAccount({ method: 'password', password: 'secret1' });
    expect(h.auth.reauthentications).toEqual(['password']);
    expectGone(h);
  });

  it('deletes everything once a Google account has signed in with Google again', async () => {
    const h = await signedInWithGoogleAndData();
    later(60 * MINUTE);
    h.auth.recentSignInMs = 5 * MINUTE;
    await h.session.deleteAccount({ method: 'google' });
    expect(h.opened).toHaveLength(2);
    expect(h.auth.googleTokens).toEqual(['google-id-token', 'google-id-token']);
    expect(h.auth.reauthentications).toEqual(['google']);
    expectGone(h);
  });

  it.each<[string, () => Promise<Harness>, IdentityProof, string, (h: Harness) => void]>([
    [
      'a wrong password',
      signedInWithData,
      { method: 'password', password: 'wrong' },
      'auth/wrong-password',
      () => undefined,
    ],
    [
      'another Google account',
      signedInWithGoogleAndData,
      { method: 'google' },
      'auth/user-mismatch',
      (h) => {
        h.fetch.mockResolvedValueOnce(Response.json({ id_token: 'someone-else' }));
      },
    ],
    [
      'a Google sign-in that fails',
      signedInWithGoogleAndData,
      { method: 'google' },
      'access_denied',
      (h) => (h.shell.openUrl = async () => h.shell.emit('http://127.0.0.1/?error=access_denied')),
    ],
  ])('deletes nothing when the confirmation fails: %s', async (_case, make, proof, message, arrange) => {
    const h = await make();
    later(60 * MINUTE);
    arrange(h);
    await expect(h.session.deleteAccount(proof)).rejects.toThrow(message);
    expect(h.auth.reauthentications).toEqual([]);
    expectUntouched(h);
  });

  it('stops before any local key when the purge fails, and says so', async () => {
    const h = await signedInWithData();
    h.documents.refuse = () => new Error('unavailable');
    const error = await refusal(h.session.deleteAccount());
    expect(error).toBeInstanceOf(AccountDeletionFailed);
    expect(error).toMatchObject({ stage: 'purge', message: 'unavailable' });
    expect(KEYS.map((key) => h.storage.getItem(key))).toEqual(['x', 'x', 'x']);
    expect(h.session.user).not.toBeNull();
  });

  it('deletes nothing when the sign-in cannot be read', async () => {
    const h = await signedInWithData();
    vi.spyOn(h.auth, 'lastSignIn').mockRejectedValue(new Error('Firebase: Error (auth/network-request-failed).'));
    const error = await refusal(h.session.deleteAccount());
    expect(error).toMatchObject({ stage: 'check', message: 'Firebase: Error (auth/network-request-failed).' });
    expectUntouched(h);
  });

  it('asks for the confirmation when the service still finds the sign-in too old after the purge, then finishes', async () => {
    const h = await signedInWithData();
    // Stricter than this machine's limit: the clocks may disagree, or the purge may have taken long.
    h.auth.recentSignInMs = MINUTE;
    later(2 * MINUTE);
    const error = await refusal(h.session.deleteAccount());
    expect(error).toBeInstanceOf(IdentityConfirmationNeeded);
    expect(error).toMatchObject({ method: 'password', purged: true });
    expect(h.documents.documents.size).toBe(0);
    expect(h.session.user).not.toBeNull();

    await h.session.deleteAccount({ method: 'password', password: 'secret1' });
    expectGone(h);
  });

  it('keeps the account and says how far it came when the deletion fails otherwise after the purge', async () => {
    const h = await signedInWithData();
    h.auth.deleteRefusal = new Error('Firebase: Error (auth/network-request-failed).');
    const error = await refusal(h.session.deleteAccount());
    expect(error).toBeInstanceOf(AccountDeletionFailed);
    expect(error).toMatchObject({ stage: 'account', cause: h.auth.deleteRefusal });
    expect(h.documents.documents.size).toBe(0);
    expect(KEYS.map((key) => h.storage.getItem(key))).toEqual([null, null, 'x']);
    expect(h.session.user).not.toBeNull();
  });
});
