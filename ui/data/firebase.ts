// The real cloud services behind our interfaces. Authentication loads with the
// interface; Firestore is imported only when a signed-in user first needs it,
// so the first screen does not wait for it.
import { deleteApp, getApps, initializeApp, type FirebaseApp } from 'firebase/app';
import {
  browserLocalPersistence,
  connectAuthEmulator,
  createUserWithEmailAndPassword,
  deleteUser,
  getAuth,
  GoogleAuthProvider,
  initializeAuth,
  onAuthStateChanged,
  setPersistence,
  signInWithCredential,
  signInWithEmailAndPassword,
  signOut,
  type Auth,
  type User,
} from 'firebase/auth';
import type { Firestore } from 'firebase/firestore';
import type { CorvaneConfig } from './config';
import {
  isRemovedField,
  type AuthService,
  type AuthUser,
  type CollectionSnapshot,
  type DocumentStore,
  type Path,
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
}

type FirestoreModule = typeof import('firebase/firestore');

class FirestoreDocumentStore implements DocumentStore {
  private loading: Promise<{ sdk: FirestoreModule; db: Firestore }> | null = null;

  constructor(
    private readonly app: FirebaseApp,
    private readonly emulator: string | null,
  ) {}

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

  async setMerged(document: Path, fields: Record<string, unknown>): Promise<void> {
    const { sdk, db } = await this.load();
    const [first = '', ...rest] = document;
    const sent = Object.fromEntries(
      Object.entries(fields).map(([name, value]) => [name, isRemovedField(value) ? sdk.deleteField() : value]),
    );
    await sdk.setDoc(sdk.doc(db, first, ...rest), sent, { merge: true });
  }

  async deleteDocument(document: Path): Promise<void> {
    const { sdk, db } = await this.load();
    const [first = '', ...rest] = document;
    await sdk.deleteDoc(sdk.doc(db, first, ...rest));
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
    this.load().then(
      ({ sdk, db }) => {
        if (stopped) return;
        const [first = '', ...rest] = collection;
        stop = sdk.onSnapshot(
          sdk.query(sdk.collection(db, first, ...rest)),
          { includeMetadataChanges: true },
          (snapshot) =>
            onNext({
              docs: snapshot.docs.map((doc) => ({ id: doc.id, data: doc.data() })),
              changes: snapshot
                .docChanges()
                .map((change) => ({ type: change.type, id: change.doc.id, data: change.doc.data() })),
              fromCache: snapshot.metadata.fromCache,
            }),
          onError,
        );
      },
      (error: unknown) => {
        if (!stopped) onError?.(error);
      },
    );
    return () => {
      stopped = true;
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
  const services: CloudServices = {
    auth: new FirebaseAuthService(auth),
    documents: new FirestoreDocumentStore(app, existing ? null : (config.emulators?.firestore ?? null)),
    close: () => {
      initialised.delete(key);
      return deleteApp(app);
    },
  };
  initialised.set(key, services);
  return services;
}
