import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebDriverSession } from './webdriver';

const ROOT = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const APP = process.env.CORVANE_APP ?? join(ROOT, 'build/shell/corvane');
export const CLOSE_TOOL = join(ROOT, 'build/shell/x11_close_window');
export const ORIGIN = 'corvane://localhost';

export function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => done(port));
    });
  });
}

/** A private home for one run of the program: profile, cache and desktop config. */
export interface DesktopHome {
  root: string;
  env: Record<string, string>;
  remove(): void;
}

export function makeHome(): DesktopHome {
  const root = mkdtempSync(join(tmpdir(), 'corvane-home-'));
  return {
    root,
    env: {
      HOME: root,
      XDG_DATA_HOME: join(root, 'data'),
      XDG_CACHE_HOME: join(root, 'cache'),
      XDG_CONFIG_HOME: join(root, 'config'),
    },
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

export interface DriverRun {
  session: WebDriverSession;
  driver: ChildProcess;
  stop(): Promise<void>;
}

/** A network other than the machine's for the driver and the program it starts (see cloud-link.ts). */
export interface DriverNetwork {
  /** The command that runs `argv` in that network. */
  inside(argv: string[]): string[];
  /** The port the driver listens on there, and where this process reaches it. */
  driverPort: number;
  driverUrl: string;
}

/**
 * Starts WebKitWebDriver and a session that runs the real program (or `binary`)
 * with --automation; in `network` when one is given, else on this machine's.
 */
export async function startProgram(
  home: DesktopHome,
  extraEnv: Record<string, string> = {},
  binary: string = APP,
  network?: DriverNetwork,
): Promise<DriverRun> {
  const port = network?.driverPort ?? (await freePort());
  const command = ['WebKitWebDriver', `--port=${port}`];
  const [file, ...args] = network ? network.inside(command) : command;
  const driver = spawn(file!, args, {
    env: { ...process.env, ...home.env, ...extraEnv },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const base = network?.driverUrl ?? `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 15_000;
  for (;;) {
    try {
      const status = await fetch(`${base}/status`);
      if (status.ok) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
    await new Promise((r) => setTimeout(r, 100));
  }
  const session = await WebDriverSession.create(base, {
    'webkitgtk:browserOptions': { binary, args: ['--automation'] },
  });
  await session.waitFor('return document.readyState === "complete" && !!window.corvane');
  return {
    session,
    driver,
    async stop() {
      await session.delete().catch(() => undefined);
      // The program closes its window after the session has ended; killed
      // before that, the driver could leave it running for the next test to find.
      const closing = Date.now() + 10_000;
      while (programWindows().length > 0 && Date.now() < closing) await new Promise((r) => setTimeout(r, 100));
      driver.kill();
      await new Promise((r) => driver.once('exit', r));
    },
  };
}

/**
 * Makes a script the system's default http and https handler in this home, so
 * the program's real opener path (GIO's default-handler launch) reaches it.
 * The script gets the address as its last argument.
 */
export function installDefaultBrowser(home: DesktopHome, command: string[]): void {
  const apps = join(home.env.XDG_DATA_HOME!, 'applications');
  mkdirSync(apps, { recursive: true });
  const exec = command.map((part) => `"${part.replace(/(["`$\\])/g, '\\$1')}"`).join(' ');
  writeFileSync(
    join(apps, 'corvane-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${exec} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n`,
  );
  mkdirSync(home.env.XDG_CONFIG_HOME!, { recursive: true });
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME!, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=corvane-test-browser.desktop\nx-scheme-handler/http=corvane-test-browser.desktop\n',
  );
}

/**
 * Makes a recording script the default browser in this home: the program's
 * opener reaches it through GIO as it would a browser. Returns the file that
 * gets one line per address.
 */
export function installRecordingBrowser(home: DesktopHome): string {
  const record = join(home.root, 'opened.txt');
  const script = join(home.root, 'record-url.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  installDefaultBrowser(home, [script]);
  return record;
}

export function xdotool(...args: string[]): string {
  const result = spawnSync('xdotool', args, { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${result.stderr}`);
  return result.stdout.trim();
}

/** The program's visible top-level windows on the display. */
export function programWindows(): string[] {
  // xdotool exits with 1 when it finds none.
  const result = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Corvane$'], { encoding: 'utf8' });
  return result.stdout.split('\n').filter(Boolean);
}

/** The program's visible top-level window. */
export function programWindow(): string {
  const ids = programWindows();
  if (ids.length !== 1) throw new Error(`expected one Corvane window, found ${ids.length}`);
  return ids[0]!;
}

/** Running (not yet ended) processes of the program whose HOME is this home. */
export function programProcesses(home: DesktopHome): number[] {
  const program = realpathSync(APP);
  const pids: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      // An ended process that is not yet reaped has no executable link.
      if (readlinkSync(`/proc/${entry}/exe`) !== program) continue;
      if (readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`HOME=${home.root}`))
        pids.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return pids;
}

/**
 * A launcher for startProgram that runs the program and writes its exit status
 * to a file: started through the driver, the program is not the test's child.
 */
export function exitRecordingLauncher(home: DesktopHome): { binary: string; exitStatus(): string | undefined } {
  const binary = join(home.root, 'record-exit.sh');
  const record = join(home.root, 'exit-status');
  const quote = (text: string) => `'${text.replace(/'/g, `'\\''`)}'`;
  writeFileSync(
    binary,
    `#!/bin/sh\n${quote(APP)} "$@"\necho $? > ${quote(record)}.tmp && mv ${quote(record)}.tmp ${quote(record)}\n`,
  );
  chmodSync(binary, 0o755);
  return { binary, exitStatus: () => (existsSync(record) ? readFileSync(record, 'utf8').trim() : undefined) };
}
