import type { AuthService, AuthUser, SignInMethod, SignInRecord } from '../services';

/** A sign-in as the double keeps it; its clock is `Date.now()`. */
type SignIn = Omit<SignInRecord, 'checkedAt'>;

interface Account {
  user: AuthUser;
  password?: string;
}

const refusal = (code: string) => new Error(`Firebase: Error (auth/${code}).`);

/**
 * Firebase Authentication in memory; its errors carry the service's own message
 * texts. Sign-in times come from `Date.now()`, so a test with a fake clock can
 * let a sign-in grow old.
 */
export class MemoryAuth implements AuthService {
  private readonly accounts = new Map<string, Account>();
  private readonly callbacks = new Set<(user: AuthUser | null) => void>();
  private current: AuthUser | null = null;
  private signedIn: SignIn | null = null;
  private nextUid = 1;
  /** Set to refuse every deleteCurrentUser with this error. */
  deleteRefusal: Error | null = null;
  /**
   * How recent a sign-in deleteCurrentUser accepts, in milliseconds, as the
   * real service has it; an older one is refused with auth/requires-recent-login.
   * Null accepts any, as the emulator does.
   */
  recentSignInMs: number | null = null;
  readonly googleTokens: string[] = [];
  /** Every reauthentication that succeeded, by method. */
  readonly reauthentications: SignInMethod[] = [];

  /** A session restored from storage, reported by the first callback; signed in now with a password unless told otherwise. */
  restore(user: AuthUser | null, signedIn: SignIn = { at: Date.now(), method: 'password' }): void {
    this.current = user;
    this.signedIn = user ? signedIn : null;
  }

  onAuthStateChanged(callback: (user: AuthUser | null) => void): () => void {
    this.callbacks.add(callback);
    queueMicrotask(() => {
      if (this.callbacks.has(callback)) callback(this.current);
    });
    return () => {
      this.callbacks.delete(callback);
    };
  }

  async signInWithEmailAndPassword(email: string, password: string): Promise<void> {
    const account = this.accounts.get(email);
    if (!account || account.password !== password) throw refusal('invalid-credential');
    this.report(account.user, 'password');
  }

  async createUserWithEmailAndPassword(email: string, password: string): Promise<void> {
    if (this.accounts.has(email)) throw refusal('email-already-in-use');
    const user = { uid: `user-${this.nextUid++}`, email, displayName: null };
    this.accounts.set(email, { user, password });
    this.report(user, 'password');
  }

  async signInWithGoogleIdToken(idToken: string): Promise<void> {
    this.googleTokens.push(idToken);
    this.report({ uid: `google-${idToken}`, email: null, displayName: null }, 'google');
  }

  async signOut(): Promise<void> {
    this.report(null);
  }

  async deleteCurrentUser(): Promise<void> {
    if (this.deleteRefusal) throw this.deleteRefusal;
    const signedIn = this.signedIn;
    if (this.recentSignInMs !== null && signedIn && Date.now() - signedIn.at > this.recentSignInMs)
      throw refusal('requires-recent-login');
    const user = this.current;
    if (user)
      for (const [email, account] of this.accounts) if (account.user.uid === user.uid) this.accounts.delete(email);
    this.report(null);
  }

  currentUser(): AuthUser | null {
    return this.current;
  }

  async lastSignIn(): Promise<SignInRecord | null> {
    return this.signedIn && { ...this.signedIn, checkedAt: Date.now() };
  }

  async reauthenticateWithPassword(password: string): Promise<void> {
    const uid = this.current?.uid;
    if (uid === undefined) throw refusal('user-mismatch');
    const account = [...this.accounts.values()].find((candidate) => candidate.user.uid === uid);
    if (account?.password !== password) throw refusal('wrong-password');
    this.reauthenticated('password');
  }

  async reauthenticateWithGoogleIdToken(idToken: string): Promise<void> {
    this.googleTokens.push(idToken);
    // The double's Google accounts are named after their token, as signInWithGoogleIdToken makes them.
    if (this.current?.uid !== `google-${idToken}`) throw refusal('user-mismatch');
    this.reauthenticated('google');
  }

  private reauthenticated(method: SignInMethod): void {
    this.signedIn = { at: Date.now(), method };
    this.reauthentications.push(method);
  }

  private report(user: AuthUser | null, method?: SignInMethod): void {
    this.current = user;
    this.signedIn = user && method ? { at: Date.now(), method } : null;
    for (const callback of [...this.callbacks]) callback(user);
  }
}
