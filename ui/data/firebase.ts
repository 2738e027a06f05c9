// The real cloud services behind our interfaces. Authentication loads with the
// interface; Firestore is imported only when a signed-in user first needs it,
// so the first screen does not wait for it.
import { deleteApp, getApps, initializeApp, type FirebaseApp } from 'firebase/app';
import {
  browserLocalPersistence,
  connectAuthEmulator,
  createUserWithEmailAndPassword,
  deleteUser,
  EmailAuthProvider,
  getAuth,
  getIdTokenResult,
  GoogleAuthProvider,
  initializeAuth,
  onAuthStateChanged,
  reauthenticateWithCredential,
  setPersistence,
  signInWithCredential,
  signInWithEmailAndPassword,
  signOut,
  type Auth,
  type User,
} from 'firebase/auth';
import type { Firestore } from 'firebase/firestore';
import type { CorvaneConfig } from './config';
import { Reconnector } from './reconnector';
import {
  isRemovedField,
  type AuthService,
  type AuthUser,
  type CollectionSnapshot,
  type DocumentStore,
  type Path,
  type SignInMethod,
  type SignInRecord,
} from './services';

export interface CloudServices {
  auth: AuthService;
  documents: DocumentStore;
  /** Ends the client: its listeners, connections and session. For test and benchmark clients. */
  close(): Promise<void>;
}

function toUser(user: User): AuthUser {
  return { uid: user.uid, email: user.email, displayName: user.displayName };
}

function splitHost(hostPort: string): { host: string; port: number } {
  const at = hostPort.lastIndexOf(':');
  return { host: hostPort.slice(0, at), port: Number(hostPort.slice(at + 1)) };
}

class FirebaseAuthService implements AuthService {
  constructor(private readonly auth: Auth) {}

  onAuthStateChanged(callback: (user: AuthUser | null) => void): () => void {
    return onAuthStateChanged(this.auth, (user) => callback(user ? toUser(user) : null));
  }

  async signInWithEmailAndPassword(email: string, password: string): Promise<void> {
    await signInWithEmailAndPassword(this.auth, email, password);
  }

  async createUserWithEmailAndPassword(email: string, password: string): Promise<void> {
    await createUserWithEmailAndPassword(this.auth, email, password);
  }

  async signInWithGoogleIdToken(idToken: string): Promise<void> {
    await signInWithCredential(this.auth, GoogleAuthProvider.credential(idToken));
  }

  signOut(): Promise<void> {
    return signOut(this.auth);
  }

  deleteCurrentUser(): Promise<void> {
    const user = this.auth.currentUser;
    if (!user) return Promise.reject(new Error('Nobody is signed in'));
    return deleteUser(user);
  }

  currentUser(): AuthUser | null {
    return this.auth.currentUser ? toUser(this.auth.currentUser) : null;
  }

  async lastSignIn(): Promise<SignInRecord | null> {
    const user = this.auth.currentUser;
    if (!user) return null;
    // A new token, so that its issue time is the service's now, on the clock of its auth time.
    const token = await getIdTokenResult(user, true);
    const methods = new Map<string | null, SignInMethod>([
      [EmailAuthProvider.PROVIDER_ID, 'password'],
      [GoogleAuthProvider.PROVIDER_ID, 'google'],
    ]);
    return {
      at: Date.parse(token.authTime),
      checkedAt: Date.parse(token.issuedAtTime),
      method: methods.get(token.signInProvider) ?? null,
    };
  }

  async reauthenticateWithPassword(password: string): Promise<void> {
    const user = this.auth.currentUser;
    if (!user?.email) throw new Error('Nobody with an e-mail address is signed in');
    await reauthenticateWithCredential(user, EmailAuthProvider.credential(user.email, password));
  }

  async reauthenticateWithGoogleIdToken(idToken: string): Promise<void> {
    const user = this.auth.currentUser;
    if (!user) throw new Error('Nobody is signed in');
    await reauthenticateWithCredential(user, GoogleAuthProvider.credential(idToken));
  }
}

type FirestoreModule = typeof import('firebase/firestore');

/** Where the SDK reaches Firestore when no emulator is configured. */
const FIRESTORE_ENDPOINT = 'https://firestore.googleapis.com/';
/** A probe of the endpoint unanswered this long counts as failed. */
const PROBE_TIMEOUT_MS = 1_500;

class FirestoreDocumentStore implements DocumentStore {
  private loading: Promise<{ sdk: FirestoreModule; db: Firestore }> | null = null;
  private readonly reconnector = new Reconnector({ probe: () => this.probe(), reconnect: () => this.reconnect() });

  constructor(
    private readonly app: FirebaseApp,
    private readonly emulator: string | null,
  ) {}

  /** Ends the watch over the connection, for a client that is closed. */
  stop(): void {
    this.reconnector.stop();
  }

  /**
   * Any answer of the endpoint at all, read or not (the request is made
   * without CORS), shows that the cloud can be reached. The endpoint is the
   * one the SDK uses, which the interface's content policy allows.
   */
  private async probe(): Promise<boolean> {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), PROBE_TIMEOUT_MS);
    try {
      await fetch(this.emulator ? `http://${this.emulator}/` : FIRESTORE_ENDPOINT, {
        method: 'HEAD',
        mode: 'no-cors',
        cache: 'no-store',
        credentials: 'omit',
        signal: abort.signal,
      });
      return true;
    } catch {
      return false;
    } finally {
      clearTimeout(timer);
    }
  }

  /** Stopping the network ends the SDK's streams and clears their backoff; starting it opens them again at once. */
  private async reconnect(): Promise<void> {
    const { sdk, db } = await this.load();
    await sdk.disableNetwork(db);
    await sdk.enableNetwork(db);
  }

  /** Runs a write, watched until it settles. */
  private async watched(write: () => Promise<void>): Promise<void> {
    const settled = this.reconnector.write();
    try {
      await write();
    } finally {
      settled();
    }
  }

  private load(): Promise<{ sdk: FirestoreModule; db: Firestore }> {
    this.loading ??= import('firebase/firestore').then((sdk) => {
      const db = sdk.getFirestore(this.app);
      if (this.emulator) {
        const { host, port } = splitHost(this.emulator);
        sdk.connectFirestoreEmulator(db, host, port);
      }
      return { sdk, db };
    });
    return this.loading;
  }

  setMerged(document: Path, fields: Record<string, unknown>): Promise<void> {
    return this.watched(async () => {
      const { sdk, db } = await this.load();
      const [first = '', ...rest] = document;
      const sent = Object.fromEntries(
        Object.entries(fields).map(([name, value]) => [name, isRemovedField(value) ? sdk.deleteField() : value]),
      );
      await sdk.setDoc(sdk.doc(db, first, ...rest), sent, { merge: true });
    });
  }

  deleteDocument(document: Path): Promise<void> {
    return this.watched(async () => {
      const { sdk, db } = await this.load();
      const [first = '', ...rest] = document;
      await sdk.deleteDoc(sdk.doc(db, first, ...rest));
    });
  }

  async getDocuments(collection: Path): Promise<{ id: string; data: Record<string, unknown> }[]> {
    const { sdk, db } = await this.load();
    const [first = '', ...rest] = collection;
    const result = await sdk.getDocs(sdk.query(sdk.collection(db, first, ...rest)));
    return result.docs.map((doc) => ({ id: doc.id, data: doc.data() }));
  }

  onSnapshot(
    collection: Path,
    onNext: (snapshot: CollectionSnapshot) => void,
    onError?: (error: unknown) => void,
  ): () => void {
    let stopped = false;
    let stop: (() => void) | undefined;
    const watch = this.reconnector.listener();
    const failed = (error: unknown) => {
      watch.stop();
      onError?.(error);
    };
    this.load().then(
      ({ sdk, db }) => {
        if (stopped) return;
        const [first = '', ...rest] = collection;
        stop = sdk.onSnapshot(
          sdk.query(sdk.collection(db, first, ...rest)),
          { includeMetadataChanges: true },
          (snapshot) => {
            const { fromCache } = snapshot.metadata;
            watch.report(fromCache);
            onNext({
              docs: snapshot.docs.map((doc) => ({ id: doc.id, data: doc.data() })),
              changes: snapshot
                .docChanges()
                .map((change) => ({ type: change.type, id: change.doc.id, data: change.doc.data() })),
              fromCache,
            });
          },
          failed,
        );
      },
      (error: unknown) => {
        if (!stopped) failed(error);
      },
    );
    return () => {
      stopped = true;
      watch.stop();
      stop?.();
    };
  }
}

const initialised = new Map<string, CloudServices>();

/**
 * Initialises the cloud services once, before the frame is mounted. `appName`
 * lets a test process run two independent clients side by side.
 */
export function initCloud(config: CorvaneConfig, appName?: string): CloudServices {
  const known = initialised.get(appName ?? '');
  if (known) return known;
  const existing = appName === undefined ? getApps()[0] : getApps().find((app) => app.name === appName);
  const app = existing ?? initializeApp(config.firebase, appName);
  // Without the popup and redirect sign-in that getAuth brings, which we never
  // use and which loads Google's script into a frame at every start.
  const auth = existing ? getAuth(app) : initializeAuth(app, { persistence: browserLocalPersistence });
  if (!existing && config.emulators) {
    connectAuthEmulator(auth, `http://${config.emulators.auth}`, { disableWarnings: true });
  }
  setPersistence(auth, browserLocalPersistence).catch(() => undefined);
  const key = appName ?? '';
  const documents = new FirestoreDocumentStore(app, existing ? null : (config.emulators?.firestore ?? null));
  const services: CloudServices = {
    auth: new FirebaseAuthService(auth),
    documents,
    close: () => {
      initialised.delete(key);
      documents.stop();
      return deleteApp(app);
    },
  };
  initialised.set(key, services);
  return services;
}
