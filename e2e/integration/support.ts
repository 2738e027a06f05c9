// IndexedDB for each device's local copy; Node has none of its own.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { OAuthShell } from '../../ui/data/authSession';
import { readConfig, type CorvaneConfig } from '../../ui/data/config';
import { initCloud, type CloudServices } from '../../ui/data/firebase';
import { MIGRATED_KEY } from '../../ui/data/storage';
import { createDataStores, type DataStores } from '../../ui/data/stores';
import { MemoryStorage } from '../../ui/data/testing/memoryStorage';

export const PROJECT_ID = 'demo-corvane';
export const FIRESTORE = `127.0.0.1:${process.env.CORVANE_FIRESTORE_PORT ?? '8080'}`;
export const AUTH = `127.0.0.1:${process.env.CORVANE_AUTH_PORT ?? '9099'}`;

/** The interface's local default, pointed at these emulators and at the given Google endpoints. */
export function localConfig(googleOrigin: string, clientSecret = ''): CorvaneConfig {
  return readConfig({
    CORVANE_AUTH_EMULATOR: AUTH,
    CORVANE_FIRESTORE_EMULATOR: FIRESTORE,
    CORVANE_FAKE_GOOGLE_ORIGIN: googleOrigin,
    CORVANE_GOOGLE_CLIENT_SECRET: clientSecret,
  });
}

async function reachable(url: string): Promise<boolean> {
  try {
    return (await fetch(url)).ok;
  } catch {
    return false;
  }
}

export async function requireEmulators(): Promise<void> {
  const up = await Promise.all([reachable(`http://${FIRESTORE}/`), reachable(`http://${AUTH}/`)]);
  if (!up.every(Boolean)) {
    throw new Error(
      `The emulators are not running on ${FIRESTORE} and ${AUTH}: start them with scripts/emulators.sh start`,
    );
  }
}

async function wipe(url: string): Promise<void> {
  const response = await fetch(url, { method: 'DELETE' });
  if (!response.ok) throw new Error(`Wiping ${url} failed: ${response.status}`);
}

/** Deletes every account. Each test signs up fresh accounts, so their uids and document trees are new. */
export function wipeAccounts(): Promise<void> {
  return wipe(`http://${AUTH}/emulator/v1/projects/${PROJECT_ID}/accounts`);
}

/**
 * Deletes every document and every account. Only while no client listens: the
 * Firestore emulator can break open listen streams when documents vanish
 * under them.
 */
export async function wipeEmulators(): Promise<void> {
  await wipe(`http://${FIRESTORE}/emulator/v1/projects/${PROJECT_ID}/databases/(default)/documents`);
  await wipeAccounts();
}

/** Document ids of a collection, read past the rules (the emulator's owner access). */
export async function documentIdsAsOwner(collection: string): Promise<string[]> {
  const response = await fetch(
    `http://${FIRESTORE}/v1/projects/${PROJECT_ID}/databases/(default)/documents/${collection}`,
    {
      headers: { Authorization: 'Bearer owner' },
    },
  );
  const body = (await response.json()) as { documents?: { name: string }[] };
  return (body.documents ?? []).map((doc) => doc.name.slice(doc.name.lastIndexOf('/') + 1));
}

export interface LoopbackShell extends OAuthShell {
  /** Every address given to the opener. */
  opened: string[];
}

/**
 * The shell's side of Google sign-in, played in Node: a one-shot loopback
 * listener that emits the redirect address, and an opener that fetches the
 * consent page like a browser and follows its redirect.
 */
export function loopbackShell(): LoopbackShell {
  const handlers = new Set<(event: { payload: string }) => void>();
  const opened: string[] = [];
  return {
    opened,
    async invoke<T>(name: string): Promise<T> {
      if (name !== 'start_oauth_server') throw new Error(`Unknown command ${name}`);
      const server = createServer((request, response) => {
        response.writeHead(200, { 'Content-Type': 'text/html' });
        response.end('<script>window.close()</script>');
        server.close();
        const address = `http://127.0.0.1:${(server.address() as AddressInfo | null)?.port ?? ''}${request.url ?? '/'}`;
        for (const handler of [...handlers]) handler({ payload: address });
      });
      await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
      return (server.address() as AddressInfo).port as T;
    },
    async listen<T>(_name: string, handler: (event: { payload: T }) => void): Promise<() => void> {
      const registered = handler as unknown as (event: { payload: string }) => void;
      handlers.add(registered);
      return () => handlers.delete(registered);
    },
    async openUrl(url: string): Promise<void> {
      opened.push(url);
      const consent = await fetch(url, { redirect: 'manual' });
      const location = consent.headers.get('location');
      if (!location) throw new Error(`The consent page answered ${consent.status}: ${await consent.text()}`);
      void fetch(location);
    },
  };
}

export interface Client extends DataStores {
  services: CloudServices;
  storage: MemoryStorage;
  indexedDB: IDBFactory;
  shell: LoopbackShell;
}

let clients = 0;

/** One signed-out device: its own app instance, local storage and data stores, started in the frame's order. */
export async function startClient(googleOrigin = 'http://127.0.0.1:1', clientSecret = ''): Promise<Client> {
  const config = localConfig(googleOrigin, clientSecret);
  const services = initCloud(config, `client-${++clients}`);
  const storage = new MemoryStorage();
  // A device that has uploaded its first list already: every test starts from the cloud it made.
  storage.setItem(MIGRATED_KEY, '1');
  const indexedDB = new IDBFactory();
  const shell = loopbackShell();
  const stores = createDataStores({ ...services, storage, indexedDB, shell, google: config.google });
  await stores.projects.load();
  stores.sync.start();
  stores.session.start();
  await waitFor(() => !stores.session.loading);
  return { ...stores, services, storage, indexedDB, shell };
}

/**
 * How long a test waits for a listener to report a change. Now and then Node's
 * gRPC link to the Firestore emulator garbles a frame ("Received message larger
 * than max"); the SDK reads that as RESOURCE_EXHAUSTED and reopens the listen
 * stream only after its longest backoff, 60 s give or take half, then catches up.
 */
export const LISTENER_WAIT_MS = 120_000;

/** Long enough for one reopened listen stream on top of a normal run. */
export const LISTENER_TEST_TIMEOUT_MS = 2 * LISTENER_WAIT_MS;

export async function waitFor(
  condition: () => boolean,
  timeoutMs = LISTENER_WAIT_MS,
  what = 'a condition',
): Promise<void> {
  const until = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > until) throw new Error(`Timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/** Signs the device out, so its listeners stop, then ends its app instance. */
export async function stopClient(c: Client): Promise<void> {
  if (c.session.user) await c.session.signOut();
  await c.services.close();
}
