// A link to the local cloud that a test can cut and restore while the real
// program runs. The program and its WebKitWebDriver run in a network namespace
// of their own, where only loopback exists; a relay in there (cloud-link-relay.mjs)
// listens on the emulators' ports and forwards each connection to a unix socket
// in a temp folder, and this process forwards those to the emulators on the
// machine's loopback. Socket paths cross namespaces, addresses do not, so this
// relay is the program's only way out, and cutting it here cuts the program off.
// The driver's port is joined the other way and is never cut.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { connect, createServer, type Server, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import type { DriverNetwork } from './desktop';

const RELAY = fileURLToPath(new URL('./cloud-link-relay.mjs', import.meta.url));

/** The emulators' ports on this machine, which the program also uses inside the namespace (they are built into it). */
export const CLOUD_PORTS = {
  auth: Number(process.env.CORVANE_AUTH_PORT ?? 9099),
  firestore: Number(process.env.CORVANE_FIRESTORE_PORT ?? 8080),
};

/** Where WebKitWebDriver listens inside the namespace; nothing else is there to take it. */
const DRIVER_PORT = 4444;

export interface CloudLink extends DriverNetwork {
  /** Ends every open connection to the cloud and refuses new ones until restore(). */
  cut(): void;
  restore(): void;
  /** Ends the relays and whatever still runs in the namespace, and removes the temp folder. */
  close(): Promise<void>;
}

function listen(server: Server, where: string | { host: string; port: number }): Promise<void> {
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(where, () => done());
  });
}

/** Joins two sockets both ways; when either goes, both go. */
function pipeBoth(a: Socket, b: Socket): void {
  a.pipe(b);
  b.pipe(a);
  for (const [one, other] of [
    [a, b],
    [b, a],
  ] as const) {
    one.on('error', () => other.destroy());
    one.on('close', () => other.destroy());
  }
}

/** Starts the relay in a new network namespace with loopback up; resolves once it listens. */
async function startRelay(specs: string[]): Promise<ChildProcess> {
  if (process.getuid?.() !== 0) {
    throw new Error(
      'a cloud link needs a network namespace of its own (unshare --net), and only root can make one: run the test as root',
    );
  }
  const relay = spawn(
    'unshare',
    ['--net', '--', 'sh', '-c', 'ip link set lo up && exec "$@"', 'sh', process.execPath, RELAY, ...specs],
    {
      stdio: ['pipe', 'pipe', 'pipe'],
    },
  );
  let errors = '';
  relay.stderr.on('data', (chunk: Buffer) => (errors += chunk.toString()));
  const lines = createInterface({ input: relay.stdout });
  try {
    await new Promise<void>((ready, fail) => {
      lines.on('line', (line) => line === 'ready' && ready());
      relay.once('error', (error) =>
        fail(new Error(`a cloud link needs unshare (util-linux) and ip (iproute2): ${error.message}`)),
      );
      relay.once('exit', (code, signal) =>
        fail(
          new Error(`could not make a network namespace for the program (exit ${code ?? signal}): ${errors.trim()}`),
        ),
      );
    });
  } catch (error) {
    relay.kill('SIGKILL');
    throw error;
  }
  return relay;
}

/** Processes whose network namespace is `namespace` (an ns/net link such as "net:[4026532]"). */
function processesIn(namespace: string): number[] {
  return readdirSync('/proc')
    .filter((entry) => /^[0-9]+$/.test(entry))
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/ns/net`) === namespace;
      } catch {
        return false; // gone meanwhile
      }
    })
    .map(Number);
}

export async function openCloudLink(): Promise<CloudLink> {
  const folder = mkdtempSync(join(tmpdir(), 'corvane-link-'));
  const socket = (name: string) => join(folder, `${name}.sock`);
  const toCloud = new Set<Socket>();
  const toDriver = new Set<Socket>();
  const servers: Server[] = [];
  let cut = false;
  let relay: ChildProcess | undefined;

  const track = (set: Set<Socket>, ...connections: Socket[]) => {
    for (const connection of connections) {
      set.add(connection);
      connection.on('close', () => set.delete(connection));
    }
  };

  try {
    for (const [name, port] of Object.entries(CLOUD_PORTS)) {
      const server = createServer((incoming) => {
        if (cut) {
          incoming.destroy();
          return;
        }
        const outgoing = connect(port, '127.0.0.1');
        track(toCloud, incoming, outgoing);
        pipeBoth(incoming, outgoing);
      });
      servers.push(server);
      await listen(server, socket(name));
    }
    relay = await startRelay([
      ...Object.entries(CLOUD_PORTS).map(([name, port]) => `${port}=${socket(name)}`),
      `${socket('webdriver')}=${DRIVER_PORT}`,
    ]);
    const namespace = readlinkSync(`/proc/${relay.pid}/ns/net`);
    const driver = createServer((incoming) => {
      const outgoing = connect(socket('webdriver'));
      track(toDriver, incoming, outgoing);
      pipeBoth(incoming, outgoing);
    });
    servers.push(driver);
    await listen(driver, { host: '127.0.0.1', port: 0 });
    const address = driver.address();
    if (typeof address !== 'object' || !address) throw new Error('the driver relay has no port');
    const running = relay;

    return {
      driverPort: DRIVER_PORT,
      driverUrl: `http://127.0.0.1:${address.port}`,
      inside: (argv) => ['nsenter', `--net=/proc/${running.pid}/ns/net`, '--', ...argv],
      cut() {
        cut = true;
        for (const connection of toCloud) connection.destroy();
      },
      restore() {
        cut = false;
      },
      async close() {
        // A program or driver that a failed test left behind must not keep the namespace.
        for (const pid of processesIn(namespace)) {
          try {
            if (pid !== running.pid) process.kill(pid, 'SIGKILL');
          } catch {
            // ended meanwhile
          }
        }
        if (running.exitCode === null && running.signalCode === null) {
          const ended = new Promise((r) => running.once('exit', r));
          running.kill();
          await ended;
        }
        for (const connection of [...toCloud, ...toDriver]) connection.destroy();
        await Promise.all(servers.map((server) => new Promise((r) => server.close(r))));
        rmSync(folder, { recursive: true, force: true });
      },
    };
  } catch (error) {
    relay?.kill('SIGKILL');
    for (const server of servers) server.close();
    rmSync(folder, { recursive: true, force: true });
    throw error;
  }
}
