// The two outside services as the stores use them. The real SDK sits behind
// these interfaces (firebase.ts); unit tests use the in-memory doubles.

export interface AuthUser {
  uid: string;
  email: string | null;
  displayName: string | null;
}

export interface AuthService {
  /** Runs once the stored session is restored, then after every change; returns a stop function. */
  onAuthStateChanged(callback: (user: AuthUser | null) => void): () => void;
  signInWithEmailAndPassword(email: string, password: string): Promise<void>;
  createUserWithEmailAndPassword(email: string, password: string): Promise<void>;
  /** GoogleAuthProvider.credential of the ID token alone, then signInWithCredential. */
  signInWithGoogleIdToken(idToken: string): Promise<void>;
  signOut(): Promise<void>;
  /** deleteUser of the current user. */
  deleteCurrentUser(): Promise<void>;
  currentUser(): AuthUser | null;
  /** When and how the current user last proved who they are, read from a freshly issued ID token; null when nobody is signed in. */
  lastSignIn(): Promise<SignInRecord | null>;
  /** reauthenticateWithCredential of the current user with their e-mail address and this password. */
  reauthenticateWithPassword(password: string): Promise<void>;
  /** reauthenticateWithCredential of the current user with GoogleAuthProvider.credential of the ID token. */
  reauthenticateWithGoogleIdToken(idToken: string): Promise<void>;
}

/** The ways a person can confirm who they are again in this program. */
export type SignInMethod = 'password' | 'google';

export interface SignInRecord {
  /** The ID token's auth time: milliseconds since the epoch, by the service's clock. */
  at: number;
  /** The service's time when it was asked (the fresh token's issue time), on the same clock as `at`. */
  checkedAt: number;
  /** Null for a way of signing in this program cannot repeat. */
  method: SignInMethod | null;
}

export type DocumentData = Record<string, unknown>;

/**
 * A field value that takes the field out of the document in a merge write.
 * Plain data rather than the SDK's sentinel, so a write holding it can wait
 * in the outbox on this device and be sent after a restart.
 */
export const REMOVED_FIELD: Readonly<{ removedField: true }> = Object.freeze({ removedField: true });

export function isRemovedField(value: unknown): boolean {
  return typeof value === 'object' && value !== null && (value as { removedField?: unknown }).removedField === true;
}

/** A path of slash-free segments: `['users', uid, 'projects']`. */
export type Path = readonly string[];

export interface StoredDocument {
  id: string;
  data: DocumentData;
}

export interface DocumentChange extends StoredDocument {
  type: 'added' | 'modified' | 'removed';
}

export interface CollectionSnapshot {
  /** Every current document, in ascending id order. */
  docs: StoredDocument[];
  /** Changes since the previous snapshot; a removed document carries its last data. */
  changes: DocumentChange[];
  /** Whether this came from the SDK's cache because the cloud could not be asked, not from the cloud. */
  fromCache: boolean;
}

export interface DocumentStore {
  /** setDoc with the merge option. */
  setMerged(document: Path, fields: DocumentData): Promise<void>;
  deleteDocument(document: Path): Promise<void>;
  /** getDocs of the whole collection, soft-deleted documents included. */
  getDocuments(collection: Path): Promise<StoredDocument[]>;
  /**
   * onSnapshot of the whole collection; nothing is delivered after the error
   * callback or the stop. A snapshot also comes when only `fromCache` changed:
   * the cloud's confirmation of what the cache answered first comes that way.
   */
  onSnapshot(
    collection: Path,
    onNext: (snapshot: CollectionSnapshot) => void,
    onError?: (error: unknown) => void,
  ): () => void;
}
