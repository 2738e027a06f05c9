import type { GoogleOAuthConfig } from './googleOAuth';

export interface FirebaseWebConfig {
  apiKey: string;
  authDomain: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
}

export interface EmulatorHosts {
  /** "host:port" of the Auth emulator. */
  auth: string;
  /** "host:port" of the Firestore emulator. */
  firestore: string;
}

export interface CorvaneConfig {
  firebase: FirebaseWebConfig;
  /** Set when no cloud project is configured: the program then runs against the local emulators. */
  emulators: EmulatorHosts | null;
  google: GoogleOAuthConfig;
}

export type ConfigSource = Record<string, string | boolean | undefined>;

export const LOCAL_PROJECT_ID = 'demo-corvane';

const FIREBASE_KEYS: Record<keyof FirebaseWebConfig, string> = {
  apiKey: 'CORVANE_FIREBASE_API_KEY',
  authDomain: 'CORVANE_FIREBASE_AUTH_DOMAIN',
  projectId: 'CORVANE_FIREBASE_PROJECT_ID',
  storageBucket: 'CORVANE_FIREBASE_STORAGE_BUCKET',
  messagingSenderId: 'CORVANE_FIREBASE_MESSAGING_SENDER_ID',
  appId: 'CORVANE_FIREBASE_APP_ID',
};

export const LOCAL_DEFAULTS = {
  authEmulator: '127.0.0.1:9099',
  firestoreEmulator: '127.0.0.1:8080',
  fakeGoogle: 'http://127.0.0.1:9150',
  clientId: 'corvane-local.apps.googleusercontent.com',
} as const;

function text(source: ConfigSource, key: string): string | undefined {
  const value = source[key];
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : undefined;
}

/**
 * The build-time configuration, from the CORVANE_ variables. With no cloud
 * project given at all, the local default: the emulators and the fake Google
 * server on this machine. A cloud project given in part is a build mistake.
 */
export function readConfig(source: ConfigSource): CorvaneConfig {
  const entries = Object.entries(FIREBASE_KEYS).map(([field, key]) => [field, text(source, key)] as const);
  const given = entries.filter(([, value]) => value !== undefined);

  if (given.length === 0) {
    const fakeGoogle = text(source, 'CORVANE_FAKE_GOOGLE_ORIGIN') ?? LOCAL_DEFAULTS.fakeGoogle;
    return {
      firebase: {
        apiKey: 'demo-api-key',
        authDomain: `${LOCAL_PROJECT_ID}.firebaseapp.com`,
        projectId: LOCAL_PROJECT_ID,
        storageBucket: `${LOCAL_PROJECT_ID}.appspot.com`,
        messagingSenderId: '0',
        appId: 'demo-app',
      },
      emulators: {
        auth: text(source, 'CORVANE_AUTH_EMULATOR') ?? LOCAL_DEFAULTS.authEmulator,
        firestore: text(source, 'CORVANE_FIRESTORE_EMULATOR') ?? LOCAL_DEFAULTS.firestoreEmulator,
      },
      google: {
        clientId: text(source, 'CORVANE_GOOGLE_CLIENT_ID') ?? LOCAL_DEFAULTS.clientId,
        clientSecret: text(source, 'CORVANE_GOOGLE_CLIENT_SECRET') ?? '',
        authOrigin: fakeGoogle,
        tokenOrigin: fakeGoogle,
      },
    };
  }

  const missing = entries
    .filter(([, value]) => value === undefined)
    .map(([field]) => FIREBASE_KEYS[field as keyof FirebaseWebConfig]);
  const clientId = text(source, 'CORVANE_GOOGLE_CLIENT_ID');
  const clientSecret = text(source, 'CORVANE_GOOGLE_CLIENT_SECRET');
  if (!clientId) missing.push('CORVANE_GOOGLE_CLIENT_ID');
  if (!clientSecret) missing.push('CORVANE_GOOGLE_CLIENT_SECRET');
  if (missing.length > 0) {
    throw new Error(`Incomplete cloud configuration: set ${missing.join(', ')} (see .env.example)`);
  }
  return {
    firebase: Object.fromEntries(entries) as unknown as FirebaseWebConfig,
    emulators: null,
    google: {
      clientId: clientId as string,
      clientSecret: clientSecret as string,
      authOrigin: text(source, 'CORVANE_GOOGLE_AUTH_ORIGIN') ?? 'https://accounts.google.com',
      tokenOrigin: text(source, 'CORVANE_GOOGLE_TOKEN_ORIGIN') ?? 'https://oauth2.googleapis.com',
    },
  };
}
