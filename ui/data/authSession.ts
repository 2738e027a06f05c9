import type { CloudStore } from './cloudStore';
import {
  authorizationUrl,
  codeChallengeFor,
  codeFromRedirect,
  exchangeCodeForIdToken,
  GOOGLE_WAIT_MS,
  GoogleSignInTimedOut,
  makeCodeVerifier,
  makeState,
  redirectUriFor,
  type GoogleOAuthConfig,
} from './googleOAuth';
import { Observable } from './observable';
import type { AuthService, AuthUser, SignInMethod } from './services';
import { MIGRATED_KEY, SETTINGS_KEY, type KeyValueStorage } from './storage';

/** The shell services Google sign-in uses, as ui/shell/bridge.ts offers them. */
export interface OAuthShell {
  invoke<T>(name: string, args?: Record<string, unknown>): Promise<T>;
  listen<T>(name: string, handler: (event: { payload: T }) => void): Promise<() => void>;
  openUrl(url: string): Promise<void>;
}

export interface AuthSnapshot {
  readonly user: AuthUser | null;
  /** True until the service has reported the session once. */
  readonly loading: boolean;
}

/**
 * How old a sign-in may be for the account's deletion to go ahead without
 * asking again who it is: the service accepts one of up to five minutes, and
 * the purge before the deletion takes a while.
 */
export const RECENT_SIGN_IN_MS = 4 * 60_000;

/** What the person gives to confirm who they are: the account's password, or a Google sign-in again. */
export type IdentityProof = { method: 'password'; password: string } | { method: 'google' };

/** The service will delete the account only after the person confirms who they are. */
export class IdentityConfirmationNeeded extends Error {
  constructor(
    readonly method: SignInMethod,
    /** Whether the cloud data is gone already: the service refused the deletion after the purge. */
    readonly purged: boolean,
  ) {
    super(`Confirm who you are (${method}) to delete the account`);
    this.name = 'IdentityConfirmationNeeded';
  }
}

/**
 * Where a deletion stopped: reading the sign-in (nothing deleted), purging
 * the cloud data (some may be gone), or deleting the account (the data is gone).
 */
export type DeletionStage = 'check' | 'purge' | 'account';

export class AccountDeletionFailed extends Error {
  constructor(
    readonly stage: DeletionStage,
    override readonly cause: unknown,
  ) {
    super(cause instanceof Error ? cause.message : String(cause));
    this.name = 'AccountDeletionFailed';
  }
}

/** The service's refusal of an operation it allows only soon after a sign-in. */
function needsRecentSignIn(error: unknown): boolean {
  const fields = typeof error === 'object' && error !== null ? (error as { code?: unknown; message?: unknown }) : {};
  return (
    fields.code === 'auth/requires-recent-login' || String(fields.message).includes('(auth/requires-recent-login)')
  );
}

export interface AuthSessionDeps {
  auth: AuthService;
  cloud: Pick<CloudStore, 'purgeUserData'>;
  storage: KeyValueStorage;
  shell: OAuthShell;
  google: GoogleOAuthConfig;
  fetch?: typeof fetch;
  /** The clock the sign-in's age is read against. */
  now?: () => number;
}

/** Who is signed in, and the account operations. `user` changes only through the service's reports. */
export class AuthSession extends Observable<AuthSnapshot> {
  private stopTracking: (() => void) | null = null;

  constructor(private readonly deps: AuthSessionDeps) {
    super({ user: null, loading: true });
  }

  get user(): AuthUser | null {
    return this.getSnapshot().user;
  }

  get loading(): boolean {
    return this.getSnapshot().loading;
  }

  /** Subscribes to the service's reports; once, for the whole run. */
  start(): void {
    if (this.stopTracking) return;
    this.stopTracking = this.deps.auth.onAuthStateChanged((user) => this.update({ user, loading: false }));
  }

  signIn(email: string, password: string): Promise<void> {
    return this.deps.auth.signInWithEmailAndPassword(email, password);
  }

  signUp(email: string, password: string): Promise<void> {
    return this.deps.auth.createUserWithEmailAndPassword(email, password);
  }

  signOut(): Promise<void> {
    return this.deps.auth.signOut();
  }

  async signInWithGoogle(): Promise<void> {
    await this.deps.auth.signInWithGoogleIdToken(await this.googleIdToken());
  }

  /** The PKCE flow through the system browser and the shell's loopback listener, up to the Google ID token. */
  private async googleIdToken(): Promise<string> {
    const { shell, google } = this.deps;
    const verifier = makeCodeVerifier();
    const challenge = await codeChallengeFor(verifier);
    const state = makeState();
    const port = await shell.invoke<number | string>('start_oauth_server');
    const redirectUri = redirectUriFor(port);

    let settle!: { resolve: (idToken: string) => void; reject: (error: unknown) => void };
    const outcome = new Promise<string>((resolve, reject) => {
      settle = { resolve, reject };
    });
    // The redirect may arrive before `listen` has resolved, so the attempt keeps
    // its listener and timer where both ends can reach them.
    const attempt: { done: boolean; unlisten?: () => void; timer?: ReturnType<typeof setTimeout> } = { done: false };
    const finish = (): boolean => {
      if (attempt.done) return false;
      attempt.done = true;
      clearTimeout(attempt.timer);
      attempt.unlisten?.();
      return true;
    };
    attempt.unlisten = await shell.listen<string>('google-oauth-callback', (event) => {
      if (finish())
        this.exchangeRedirect(event.payload, state, redirectUri, verifier).then(settle.resolve, settle.reject);
    });
    if (attempt.done) attempt.unlisten();
    else {
      attempt.timer = setTimeout(() => {
        if (finish()) settle.reject(new GoogleSignInTimedOut());
      }, GOOGLE_WAIT_MS);
    }

    // When the opener fails, the registration stays and a later redirect may
    // still settle this attempt, which nobody awaits any more.
    outcome.catch(() => undefined);
    await shell.openUrl(authorizationUrl(google, redirectUri, challenge, state));
    return outcome;
  }

  private async exchangeRedirect(
    payload: string,
    state: string,
    redirectUri: string,
    verifier: string,
  ): Promise<string> {
    const code = codeFromRedirect(payload, state);
    return exchangeCodeForIdToken(this.deps.fetch ?? fetch, this.deps.google, code, redirectUri, verifier);
  }

  /**
   * Deletes the account and everything of it: the cloud tree, this machine's
   * keys, then the account; the sign-out that follows takes the local copy
   * away. The service deletes an account only soon after a sign-in, and the
   * data must go first (afterwards nobody may reach it), so an old sign-in
   * stops everything before the purge with IdentityConfirmationNeeded; the
   * call is then made again with the person's proof, which is checked first.
   * Every other stop is an AccountDeletionFailed that tells how far it came,
   * except a proof the service refuses, whose error comes as it is.
   */
  async deleteAccount(proof?: IdentityProof): Promise<void> {
    const { auth, cloud, storage } = this.deps;
    const user = auth.currentUser();
    if (!user) return;
    let method: SignInMethod | null;
    if (proof) {
      await this.confirmIdentity(proof);
      method = proof.method;
    } else {
      const signedIn = await auth.lastSignIn().catch((error: unknown) => {
        throw new AccountDeletionFailed('check', error);
      });
      method = signedIn?.method ?? null;
      // By the service's clock, and by this machine's too should that one run ahead.
      const age = signedIn && Math.max(signedIn.checkedAt, (this.deps.now ?? Date.now)()) - signedIn.at;
      // A way of signing in that cannot be repeated here is left for the service to judge.
      if (method && age !== null && age > RECENT_SIGN_IN_MS) throw new IdentityConfirmationNeeded(method, false);
    }
    try {
      await cloud.purgeUserData(user.uid);
    } catch (error) {
      throw new AccountDeletionFailed('purge', error);
    }
    storage.removeItem(SETTINGS_KEY);
    storage.removeItem(MIGRATED_KEY);
    try {
      await auth.deleteCurrentUser();
    } catch (error) {
      // The clocks of this machine and the service may differ, or the purge took long.
      if (method && needsRecentSignIn(error)) throw new IdentityConfirmationNeeded(method, true);
      throw new AccountDeletionFailed('account', error);
    }
  }

  private async confirmIdentity(proof: IdentityProof): Promise<void> {
    if (proof.method === 'password') await this.deps.auth.reauthenticateWithPassword(proof.password);
    else await this.deps.auth.reauthenticateWithGoogleIdToken(await this.googleIdToken());
  }
}
