import type { AuthService, AuthUser } from '../services';

interface Account {
  user: AuthUser;
  password?: string;
}

/** Firebase Authentication in memory; `invalid` errors carry the service's own message texts. */
export class MemoryAuth implements AuthService {
  private readonly accounts = new Map<string, Account>();
  private readonly callbacks = new Set<(user: AuthUser | null) => void>();
  private current: AuthUser | null = null;
  private nextUid = 1;
  /** Set to refuse the next deleteCurrentUser. */
  deleteRefusal: Error | null = null;
  readonly googleTokens: string[] = [];

  /** A session restored from storage, reported by the first callback. */
  restore(user: AuthUser | null): void {
    this.current = user;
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
    if (!account || account.password !== password) throw new Error('Firebase: Error (auth/invalid-credential).');
    this.report(account.user);
  }

  async createUserWithEmailAndPassword(email: string, password: string): Promise<void> {
    if (this.accounts.has(email)) throw new Error('Firebase: Error (auth/email-already-in-use).');
    const user = { uid: `user-${this.nextUid++}`, email, displayName: null };
    this.accounts.set(email, { user, password });
    this.report(user);
  }

  async signInWithGoogleIdToken(idToken: string): Promise<void> {
    this.googleTokens.push(idToken);
    this.report({ uid: `google-${idToken}`, email: null, displayName: null });
  }

  async signOut(): Promise<void> {
    this.report(null);
  }

  async deleteCurrentUser(): Promise<void> {
    if (this.deleteRefusal) throw this.deleteRefusal;
    const user = this.current;
    if (user)
      for (const [email, account] of this.accounts) if (account.user.uid === user.uid) this.accounts.delete(email);
    this.report(null);
  }

  currentUser(): AuthUser | null {
    return this.current;
  }

  private report(user: AuthUser | null): void {
    this.current = user;
    for (const callback of [...this.callbacks]) callback(user);
  }
}
