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
import type { AuthService, AuthUser } from './services';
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

export interface AuthSessionDeps {
  auth: AuthService;
  cloud: Pick<CloudStore, 'purgeUserData'>;
  storage: KeyValueStorage;
  shell: OAuthShell;
  google: GoogleOAuthConfig;
  fetch?: typeof fetch;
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
    const { shell, google } = this.deps;
    const verifier = makeCodeVerifier();
    const challenge = await codeChallengeFor(verifier);
    const state = makeState();
    const port = await shell.invoke<number | string>('start_oauth_server');
    const redirectUri = redirectUriFor(port);

    let settle!: { resolve: () => void; reject: (error: unknown) => void };
    const outcome = new Promise<void>((resolve, reject) => {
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
        this.finishGoogleSignIn(event.payload, state, redirectUri, verifier).then(settle.resolve, settle.reject);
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

  private async finishGoogleSignIn(
    payload: string,
    state: string,
    redirectUri: string,
    verifier: string,
  ): Promise<void> {
    const code = codeFromRedirect(payload, state);
    const idToken = await exchangeCodeForIdToken(
      this.deps.fetch ?? fetch,
      this.deps.google,
      code,
      redirectUri,
      verifier,
    );
    await this.deps.auth.signInWithGoogleIdToken(idToken);
  }

  /** Purges the user's cloud tree, clears this machine's keys, then deletes the account; the sign-out that follows takes the local copy away. */
  async deleteAccount(): Promise<void> {
    const { auth, cloud, storage } = this.deps;
    const user = auth.currentUser();
    if (!user) return;
    await cloud.purgeUserData(user.uid);
    storage.removeItem(SETTINGS_KEY);
    storage.removeItem(MIGRATED_KEY);
    await auth.deleteCurrentUser();
  }
}
