// The local cloud keeps its data between runs of the local default
// (scripts/run-app.sh → scripts/emulators.sh run --keep), and only there.
// Each test starts its own emulators on free ports, with its own run folder
// and data folder, next to the ones the other suites use. A stand-in program
// marks when it runs and ends when told to, so each run ends either normally
// or by a signal, as `make run` does.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { createServer, type AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

const ROOT = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const PROJECT_ID = 'demo-corvane';
const PROFILE = 'com.velmorin.corvane';
const RUN_LIMIT_MS = 90_000;

let work: string;
let ports: { firestore: number; auth: number; fakeGoogle: number };
const runs: Run[] = [];

function listening(port: number): Promise<ReturnType<typeof createServer> | undefined> {
  return new Promise((done) => {
    const server = createServer();
    server.once('error', () => done(undefined));
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

/**
 * Free ports below Linux's ephemeral range (32768 and up), so that no port
 * the system hands out meanwhile (an emulator's own extra port, a connection
 * of another test) can take one before the emulators bind it.
 */
async function freePorts(count: number): Promise<number[]> {
  const held: ReturnType<typeof createServer>[] = [];
  while (held.length < count) {
    const server = await listening(20_000 + Math.floor(Math.random() * 12_000));
    if (server) held.push(server);
  }
  const found = held.map((server) => (server.address() as AddressInfo).port);
  await Promise.all(held.map((server) => new Promise((done) => server.close(done))));
  return found;
}

beforeAll(async () => {
  const configured = ['.env', '.env.local', '.env.production', '.env.production.local'].some((name) => {
    const file = join(ROOT, name);
    return existsSync(file) && /^CORVANE_FIREBASE_PROJECT_ID=.+/m.test(readFileSync(file, 'utf8'));
  });
  if (configured) {
    throw new Error(
      'A cloud configuration file sets CORVANE_FIREBASE_PROJECT_ID, so scripts/run-app.sh would not use the local cloud; these tests need the local default',
    );
  }
  work = mkdtempSync(join(tmpdir(), 'corvane-local-cloud-'));
  const [firestore, auth, fakeGoogle] = await freePorts(3);
  ports = { firestore: firestore!, auth: auth!, fakeGoogle: fakeGoogle! };
});

// ---- runs ----

interface Ended {
  code: number | null;
  output: string;
}

interface Run {
  child: ChildProcess;
  folder: string;
  ended: Promise<Ended>;
  output(): string;
}

function environment(dataHome: string, saveSeconds: number): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    CORVANE_FIRESTORE_PORT: String(ports.firestore),
    CORVANE_AUTH_PORT: String(ports.auth),
    CORVANE_FAKE_GOOGLE_PORT: String(ports.fakeGoogle),
    CORVANE_EMULATOR_DIR: join(work, 'emulators'),
    CORVANE_SAVE_SECONDS: String(saveSeconds),
    XDG_DATA_HOME: dataHome,
  };
  delete env.CORVANE_FIREBASE_PROJECT_ID;
  return env;
}

/** A stand-in program: it records its PID once it runs and ends when its folder holds `done`. */
function standIn(folder: string): string {
  mkdirSync(folder, { recursive: true });
  const script = join(folder, 'program.sh');
  writeFileSync(script, `#!/bin/sh\necho $$ > '${folder}/pid'\nwhile [ ! -e '${folder}/done' ]; do sleep 0.1; done\n`, {
    mode: 0o755,
  });
  return script;
}

function launch(command: string, args: string[], env: NodeJS.ProcessEnv, folder: string): Run {
  const child = spawn(command, args, { cwd: ROOT, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk: Buffer) => (output += chunk.toString()));
  child.stderr.on('data', (chunk: Buffer) => (output += chunk.toString()));
  const ended = new Promise<Ended>((done) => child.once('close', (code) => done({ code, output })));
  const run = { child, folder, ended, output: () => output };
  runs.push(run);
  return run;
}

let runCount = 0;

/** `make run`'s script with the stand-in as the program, on the data home given. */
function startApp(dataHome: string, saveSeconds = 600): Run {
  const folder = join(work, `run-${++runCount}`);
  return launch('scripts/run-app.sh', [standIn(folder)], environment(dataHome, saveSeconds), folder);
}

/** Waits until the stand-in runs, that is until the emulators are ready and restored; returns its PID. */
async function programRunning(run: Run): Promise<number> {
  const deadline = Date.now() + RUN_LIMIT_MS;
  const state = { ended: false };
  void run.ended.then(() => (state.ended = true));
  for (;;) {
    const file = join(run.folder, 'pid');
    if (existsSync(file) && readFileSync(file, 'utf8').trim() !== '') return Number(readFileSync(file, 'utf8'));
    if (state.ended) throw new Error(`the run ended before the program started:\n${run.output()}`);
    if (Date.now() > deadline) throw new Error(`the program did not start within ${RUN_LIMIT_MS} ms:\n${run.output()}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Lets the stand-in end by itself, as the program does when its window closes. */
async function endNormally(run: Run): Promise<Ended> {
  writeFileSync(join(run.folder, 'done'), '');
  return run.ended;
}

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

afterEach(async ({ task }) => {
  if (task.result?.state === 'fail') {
    for (const run of runs) console.error(`---- ${run.folder}\n${run.output()}`);
    const logs = join(work, 'emulators');
    for (const log of existsSync(logs) ? readdirSync(logs).filter((name) => name.endsWith('.log')) : []) {
      console.error(`---- ${log}\n${readFileSync(join(logs, log), 'utf8').slice(-3000)}`);
    }
  }
  // A failed test may leave a run going: end it and whatever it started.
  for (const run of runs.splice(0)) {
    if (run.child.exitCode === null && run.child.signalCode === null) {
      run.child.kill('SIGTERM');
      await run.ended;
    }
  }
  if (work)
    spawnSync('scripts/emulators.sh', ['stop'], {
      cwd: ROOT,
      env: environment(join(work, 'none'), 600),
      stdio: 'ignore',
    });
});

afterAll(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

// ---- the local cloud over REST ----

const authUrl = (path: string) => `http://127.0.0.1:${ports.auth}${path}`;
const documentUrl = (path: string) =>
  `http://127.0.0.1:${ports.firestore}/v1/projects/${PROJECT_ID}/databases/(default)/documents/${path}`;

async function call(url: string, init: RequestInit = {}): Promise<{ status: number; body: Record<string, unknown> }> {
  const headers = new Headers(init.headers);
  if (!headers.has('Content-Type')) headers.set('Content-Type', 'application/json');
  const response = await fetch(url, { ...init, headers });
  return { status: response.status, body: (await response.json()) as Record<string, unknown> };
}

interface Session {
  uid: string;
  idToken: string;
  refreshToken: string;
}

async function accountCall(method: string, body: object): Promise<Session> {
  const { status, body: answer } = await call(
    authUrl(`/identitytoolkit.googleapis.com/v1/accounts:${method}?key=any`),
    {
      method: 'POST',
      body: JSON.stringify({ ...body, returnSecureToken: true }),
    },
  );
  if (status !== 200) throw new Error(`${method} answered ${status}: ${JSON.stringify(answer)}`);
  return { uid: String(answer.localId), idToken: String(answer.idToken), refreshToken: String(answer.refreshToken) };
}

const signUp = (email: string, password: string) => accountCall('signUp', { email, password });
const signIn = (email: string, password: string) => accountCall('signInWithPassword', { email, password });

/** Signs in with Google as the fake server would: an unsigned ID token, which the Auth emulator accepts. */
function signInWithGoogle(sub: string, email: string): Promise<Session> {
  const part = (value: object) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const idToken = `${part({ alg: 'none', typ: 'JWT' })}.${part({ sub, email, name: 'Gee', iss: 'https://accounts.google.com', aud: 'corvane' })}.`;
  return accountCall('signInWithIdp', {
    postBody: `id_token=${idToken}&providerId=google.com`,
    requestUri: 'http://localhost',
  });
}

/** Whether an e-mail account exists: signing in answers EMAIL_NOT_FOUND when it does not. */
async function signInError(email: string, password: string): Promise<string> {
  const { body } = await call(authUrl('/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=any'), {
    method: 'POST',
    body: JSON.stringify({ email, password }),
  });
  return String((body.error as { message?: string } | undefined)?.message);
}

/** Exchanges a refresh token as the program does with the one it keeps; answers the uid it stands for. */
async function refresh(refreshToken: string): Promise<{ status: number; uid: unknown }> {
  const { status, body } = await call(authUrl('/securetoken.googleapis.com/v1/token?key=any'), {
    method: 'POST',
    body: JSON.stringify({ grant_type: 'refresh_token', refresh_token: refreshToken }),
  });
  return { status, uid: body.user_id };
}

async function accountCount(): Promise<number> {
  const { body } = await call(
    authUrl(`/identitytoolkit.googleapis.com/v1/projects/${PROJECT_ID}/accounts:batchGet?maxResults=-1`),
    {
      headers: { Authorization: 'Bearer owner' },
    },
  );
  return ((body.users as unknown[] | undefined) ?? []).length;
}

async function writeProject(uid: string, id: string, name: string): Promise<void> {
  const { status } = await call(documentUrl(`users/${uid}/projects/${id}`), {
    method: 'PATCH',
    headers: { Authorization: 'Bearer owner' },
    body: JSON.stringify({ fields: { name: { stringValue: name } } }),
  });
  expect(status).toBe(200);
}

/** A project's name as read with `token` (the owner's, or a user's ID token); undefined when it is not there. */
async function readProject(uid: string, id: string, token = 'owner'): Promise<{ status: number; name: unknown }> {
  const { status, body } = await call(documentUrl(`users/${uid}/projects/${id}`), {
    headers: { Authorization: `Bearer ${token}` },
  });
  return { status, name: (body.fields as { name?: { stringValue?: string } } | undefined)?.name?.stringValue };
}

// ---- the data folder ----

const localCloud = (dataHome: string) => join(dataHome, PROFILE, 'local-cloud');

/** The folder of the last complete save, or undefined when there is none. */
function currentSave(dataHome: string): string | undefined {
  const link = join(localCloud(dataHome), 'current');
  try {
    return join(localCloud(dataHome), readlinkSync(link));
  } catch {
    return undefined;
  }
}

/** The saved account list as text; empty when there is no save, or when a newer save replaced it while reading. */
function savedAccounts(dataHome: string): string {
  const save = currentSave(dataHome);
  try {
    return save === undefined ? '' : readFileSync(join(save, 'auth_export', 'accounts.json'), 'utf8');
  } catch {
    return '';
  }
}

function damagedFolders(dataHome: string): string[] {
  return readdirSync(localCloud(dataHome)).filter((name) => name.startsWith('damaged-'));
}

async function until(what: string, probe: () => boolean, limitMs = 30_000): Promise<void> {
  const deadline = Date.now() + limitMs;
  while (!probe()) {
    if (Date.now() > deadline) throw new Error(`timed out after ${limitMs} ms waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// ---- the tests ----

describe('the local default keeps its cloud', () => {
  it(
    'saves while running and on SIGTERM, and restores accounts, sessions and projects at the next run',
    { timeout: 240_000 },
    async () => {
      const home = join(work, 'data-home');

      // First run, saving every second: nothing saved yet; an e-mail account, a
      // Google account and a project, saved while the program runs, and saved
      // again only when something changed.
      const first = startApp(home, 1);
      await programRunning(first);
      expect(first.output()).toContain('no saved local cloud');
      const ada = await signUp('ada@example.com', 'first-password');
      await writeProject(ada.uid, 'p1', 'Alpha');
      const google = await signInWithGoogle('google-sub-1', 'gee@example.com');
      // A save holds every document written before the accounts it holds.
      await until('the running cloud to be saved with the Google account', () =>
        savedAccounts(home).includes('gee@example.com'),
      );
      const unchanged = currentSave(home);
      await new Promise((r) => setTimeout(r, 3000)); // three save intervals without a change
      expect(currentSave(home)).toBe(unchanged);
      expect(first.child.exitCode).toBeNull();
      expect(await endNormally(first)).toMatchObject({ code: 0 });

      // Second run, saving only at its end: all of it back, the kept session still
      // valid and the rules still applied; a second start of the program uses this
      // run's cloud; what the run adds is saved when SIGTERM ends it.
      const second = startApp(home);
      await programRunning(second);
      expect(second.output()).toContain('restored the local cloud');
      expect((await signIn('ada@example.com', 'first-password')).uid).toBe(ada.uid);
      expect((await signInWithGoogle('google-sub-1', 'gee@example.com')).uid).toBe(google.uid);
      expect(await refresh(ada.refreshToken)).toEqual({ status: 200, uid: ada.uid });
      expect(await readProject(ada.uid, 'p1')).toEqual({ status: 200, name: 'Alpha' });
      expect(await readProject(ada.uid, 'p1', ada.idToken)).toEqual({ status: 200, name: 'Alpha' });
      expect((await readProject(ada.uid, 'p1', google.idToken)).status).toBe(403);
      const again = await launch('scripts/run-app.sh', ['true'], environment(home, 600), join(work, 'again')).ended;
      expect(again).toMatchObject({ code: 0 });
      expect(again.output).toContain('already running; using it');
      await signUp('bea@example.com', 'second-password');
      expect(savedAccounts(home)).not.toContain('bea@example.com');
      const program = await programRunning(second);
      second.child.kill('SIGTERM');
      const ended = await second.ended;
      expect(ended.code).toBe(143);
      expect(ended.output).toContain('saved the local cloud');
      expect(alive(program)).toBe(false);
      expect(savedAccounts(home)).toContain('bea@example.com');
      expect(damagedFolders(home)).toEqual([]);
    },
  );

  it(
    'starts empty from a save it cannot restore, keeps that save aside and saves afresh',
    { timeout: 240_000 },
    async () => {
      const home = join(work, 'damaged-home');
      const cloud = localCloud(home);
      const exportFile = join('firestore_export', 'firestore_export.overall_export_metadata');
      const accountsFile = join('auth_export', 'accounts.json');

      // A save whose accounts are fine and whose Firestore export is not.
      const made = join(cloud, 'snapshot-made');
      mkdirSync(join(made, 'firestore_export'), { recursive: true });
      mkdirSync(join(made, 'auth_export'));
      writeFileSync(join(made, exportFile), 'not an export');
      writeFileSync(
        join(made, accountsFile),
        JSON.stringify({ users: [{ localId: 'kept-uid', email: 'kept@example.com' }] }),
      );
      writeFileSync(join(made, 'auth_export', 'config.json'), '{}');
      symlinkSync('snapshot-made', join(cloud, 'current'));

      const first = startApp(home);
      await programRunning(first);
      expect(first.output()).toMatch(
        /could not be restored \(the Firestore emulator could not read its export[^)]*\); it is kept in /,
      );
      const [firstAside, ...others] = damagedFolders(home);
      expect(others).toEqual([]);
      expect(readFileSync(join(cloud, firstAside!, exportFile), 'utf8')).toBe('not an export');
      // The whole save is set aside, the accounts that could be read too.
      expect(await accountCount()).toBe(0);
      // It works, and saves afresh at a normal end.
      const ada = await signUp('ada@example.com', 'password-1');
      await writeProject(ada.uid, 'p1', 'Alpha');
      expect(await endNormally(first)).toMatchObject({ code: 0 });
      expect(savedAccounts(home)).toContain('ada@example.com');

      // That save, now with its Firestore export fine and its accounts cut short.
      writeFileSync(join(currentSave(home)!, accountsFile), '{"users": [{"localId": ');
      const second = startApp(home);
      await programRunning(second);
      expect(second.output()).toMatch(
        /could not be restored \(the Auth emulator did not take its accounts\); it is kept in /,
      );
      const secondAside = damagedFolders(home).filter((name) => name !== firstAside);
      expect(secondAside).toHaveLength(1);
      expect(readFileSync(join(cloud, secondAside[0]!, accountsFile), 'utf8')).toBe('{"users": [{"localId": ');
      // Projects without their accounts would be out of reach: they are not restored either.
      expect(await accountCount()).toBe(0);
      expect(await signInError('ada@example.com', 'password-1')).toBe('EMAIL_NOT_FOUND');
      expect((await readProject(ada.uid, 'p1')).status).toBe(404);
      await signUp('ada@example.com', 'password-2');
      expect(await endNormally(second)).toMatchObject({ code: 0 });
      expect(savedAccounts(home)).toContain('ada@example.com');
      expect(damagedFolders(home).sort()).toEqual([firstAside, ...secondAside].sort());
    },
  );
});

describe('without --keep the local cloud is thrown away', () => {
  it('saves nothing, and will not keep data in a cloud that runs without keeping', { timeout: 150_000 }, async () => {
    const home = join(work, 'throw-away-home');
    mkdirSync(home);
    const folder = join(work, 'throw-away');
    const run = launch('scripts/emulators.sh', ['run', '--', standIn(folder)], environment(home, 1), folder);
    await programRunning(run);
    await signUp('ada@example.com', 'password');
    expect(await accountCount()).toBe(1);

    // A run that keeps data cannot join it: it could not restore, and must not save test data.
    const keep = join(work, 'refused');
    const refused = await launch(
      'scripts/emulators.sh',
      ['run', '--keep', keep, '--', 'true'],
      environment(home, 1),
      keep,
    ).ended;
    expect(refused.code).toBe(1);
    expect(refused.output).toContain('already running without keeping its data');
    expect(existsSync(join(keep, 'current'))).toBe(false);

    expect(await endNormally(run)).toMatchObject({ code: 0 });
    expect(readdirSync(home)).toEqual([]);
  });
});
