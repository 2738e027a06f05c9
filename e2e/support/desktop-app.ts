// Driving the real program as a user does: signing up, projects and ideas,
// closing through the window manager; and reading the local cloud past the
// program (the emulators' owner access) to see what reached it.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  CLOSE_TOOL,
  exitRecordingLauncher,
  programProcesses,
  programWindows,
  startProgram,
  type DesktopHome,
  type DriverNetwork,
  type DriverRun,
} from './desktop';
import type { WebDriverSession } from './webdriver';

const AUTH_EMULATOR = `http://127.0.0.1:${process.env.CORVANE_AUTH_PORT ?? 9099}`;
const FIRESTORE = `http://127.0.0.1:${process.env.CORVANE_FIRESTORE_PORT ?? 8080}`;
const PROJECT_ID = 'demo-corvane';
const EVIDENCE_DIR = resolve(fileURLToPath(new URL('../../build/e2e-evidence', import.meta.url)));

export const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/** Polls `probe` until it returns something other than undefined; throws with `what` after `limitMs`. */
export async function eventually<T>(
  what: string,
  probe: () => Promise<T | undefined> | T | undefined,
  limitMs = 15_000,
): Promise<T> {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${limitMs} ms waiting for ${what}`);
    await sleep(100);
  }
}

/** Reads until `done` holds or `limitMs` has passed; returns the last reading, for the test to judge. */
export async function readUntil<T>(read: () => Promise<T>, done: (value: T) => boolean, limitMs = 15_000): Promise<T> {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await read();
    if (done(value) || Date.now() > deadline) return value;
    await sleep(200);
  }
}

// ---- the program ----

/** One start of the program, through a launcher that records how it ended. */
export interface Launch {
  run: DriverRun;
  session: WebDriverSession;
  window: string;
  exitStatus(): string | undefined;
}

let launches = 0;

/**
 * Starts the program on `home` and keeps the page's console errors and warnings
 * from then on in window.__consoleLog, for the evidence of a failure. Each
 * start gets its own launcher folder, so an exit status is always this start's.
 * With `link` (a cloud link), the program reaches the cloud only through it.
 */
export async function launch(home: DesktopHome, options: { link?: DriverNetwork } = {}): Promise<Launch> {
  const folder = join(home.root, `launch-${++launches}`);
  mkdirSync(folder);
  const launcher = exitRecordingLauncher({ ...home, root: folder });
  const run = await startProgram(home, {}, launcher.binary, options.link);
  await run.session.execute(`
    window.__consoleLog = [];
    const keep = (line) => window.__consoleLog.push(new Date().toISOString().slice(11, 23) + ' ' + line);
    for (const level of ['error', 'warn']) {
      const original = console[level].bind(console);
      console[level] = (...parts) => { keep(level + ': ' + parts.map((p) => p instanceof Error ? p.stack || p.message : String(p)).join(' ')); original(...parts); };
    }
    window.addEventListener('error', (e) => keep('uncaught: ' + e.message));
    window.addEventListener('unhandledrejection', (e) => keep('unhandled rejection: ' + String(e.reason)));`);
  const window = await eventually('the program window', () => {
    const ids = programWindows();
    return ids.length === 1 ? ids[0] : undefined;
  });
  return { run, session: run.session, window, exitStatus: launcher.exitStatus };
}

/** How a close through the window manager ended: the program's exit status and how long it took after the request. */
export interface Closed {
  status: string;
  ms: number;
}

/** Asks the window to close as the window manager does, waits for the program to end and ends the driver. */
export async function closeThroughWindowManager(program: Launch): Promise<Closed> {
  const sentAt = Date.now();
  const sent = spawnSync(CLOSE_TOOL, [program.window]);
  if (sent.status !== 0) throw new Error(`x11_close_window failed: ${sent.stderr.toString()}`);
  const status = await eventually('the program to end after the close request', program.exitStatus, 10_000);
  const ms = Date.now() - sentAt;
  await program.run.stop();
  return { status, ms };
}

/**
 * What a failed test leaves behind: the page's console log and a screenshot of
 * the window (under build/e2e-evidence), as text for the test's output.
 */
export async function evidence(program: Launch | undefined, label: string): Promise<string> {
  if (!program) return 'no program was running';
  const lines: string[] = [];
  try {
    const log = await program.session.execute<string[] | null>('return window.__consoleLog ?? null');
    lines.push(`console of the page:\n  ${(log ?? ['(not captured)']).join('\n  ') || '(empty)'}`);
    lines.push(`at ${await program.session.execute<string>('return location.pathname')}`);
  } catch (error) {
    lines.push(`the page could not be read: ${String(error)}`);
  }
  if (programWindows().includes(program.window)) {
    mkdirSync(EVIDENCE_DIR, { recursive: true });
    const file = join(
      mkdtempSync(join(EVIDENCE_DIR, `${label.replace(/[^a-z0-9]+/gi, '-').slice(0, 60)}-`)),
      'window.png',
    );
    const shot = spawnSync('import', ['-window', program.window, file]);
    lines.push(shot.status === 0 ? `screenshot: ${file}` : `no screenshot: ${shot.stderr.toString()}`);
  }
  return lines.join('\n');
}

/** Accounts are never wiped (suites share the emulators), so every test's e-mail is new. */
export const newEmail = (what: string) =>
  `${what}-${Date.now().toString(36)}${Math.random().toString(36).slice(2, 6)}@example.com`;

/** What one desktop test runs on, for endTest to take down. */
export interface TestRun {
  program?: Launch;
  home?: DesktopHome;
  link?: { close(): Promise<void> };
}

/** After a test: the evidence of a failure, then the program, anything it left running, its home and its link to the cloud. */
export async function endTest(
  context: { task: { name: string; result?: { state?: string } } },
  run: TestRun,
): Promise<void> {
  if (context.task.result?.state === 'fail')
    console.error(`evidence for "${context.task.name}":\n${await evidence(run.program, context.task.name)}`);
  await run.program?.run.stop();
  // The driver ends the launcher script; a program it left must not outlive its test.
  if (run.home) for (const pid of programProcesses(run.home)) process.kill(pid, 'SIGKILL');
  run.home?.remove();
  await run.link?.close();
}

// ---- the interface ----

/** Clicks the first element matching `selector` whose trimmed text is `text`. */
export function clickText(session: WebDriverSession, selector: string, text: string): Promise<void> {
  return session.execute(
    `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
     if (!el) throw new Error('nothing to click: ' + arguments[1]);
     el.click();`,
    selector,
    text,
  );
}

/** Types into the first element matching `selector`; tried again when the page redrew it between finding and typing. */
export async function typeInto(session: WebDriverSession, selector: string, text: string): Promise<void> {
  for (let attempt = 1; ; attempt++) {
    try {
      await session.sendKeys(await session.find(selector), text);
      return;
    } catch (error) {
      if (attempt === 3 || !String(error).includes('stale element')) throw error;
      await sleep(200);
    }
  }
}

/** The sign-in screen, which a program without a session shows. */
export async function waitForSignIn(session: WebDriverSession): Promise<void> {
  await session.waitFor(
    'return location.pathname === "/login" && !!document.querySelector(".auth-form input[type=password]")',
    20_000,
  );
}

/** Registers from the sign-in screen, through its link (the page is not reloaded, so its console log is kept). */
export async function signUp(session: WebDriverSession, email: string, password: string): Promise<void> {
  await waitForSignIn(session);
  await clickText(session, '.auth-link', 'Create one');
  await session.waitFor(
    'return location.pathname === "/register" && !!document.querySelector(".auth-form input[type=password]")',
    20_000,
  );
  await typeInto(session, '.auth-form input[type=email]', email);
  await typeInto(session, '.auth-form input[type=password]', password);
  await clickText(session, '.auth-form button[type=submit]', 'Create Account');
  await session.waitFor(
    'return location.pathname === "/" && !!document.querySelector(".header-right .user-email")',
    20_000,
  );
}

/** Waits for the project list to be shown with the signed-in user's projects loaded. */
export async function waitForList(session: WebDriverSession): Promise<void> {
  await session.waitFor(
    'return location.pathname === "/" && !!document.querySelector(".project-grid") && ![...document.querySelectorAll(".text-muted")].some((p) => p.textContent === "Loading…")',
    20_000,
  );
}

/** The names on the project cards, once the list has loaded. */
export async function cardNames(session: WebDriverSession): Promise<string[]> {
  await waitForList(session);
  return session.execute<string[]>('return [...document.querySelectorAll(".card-name")].map((n) => n.textContent)');
}

export async function waitForCard(session: WebDriverSession, name: string, timeoutMs = 20_000): Promise<void> {
  await session.waitFor(
    'return [...document.querySelectorAll(".card-name")].some((n) => n.textContent === arguments[0])',
    timeoutMs,
    name,
  );
}

/** Creates a project from the list; the program then shows it. Returns its id (from the address). */
export async function createProject(session: WebDriverSession, name: string): Promise<string> {
  await clickText(session, 'button.btn-accent', '+ New Project');
  await typeInto(session, '.modal-form input', name);
  await clickText(session, '.modal-form button[type=submit]', 'Create');
  return projectShown(session, name);
}

async function projectShown(session: WebDriverSession, name: string): Promise<string> {
  const path = await session.waitFor<string>(
    'return location.pathname.startsWith("/project/") && document.querySelector(".project-title-row")?.textContent.includes(arguments[0]) && !!document.querySelector(".capsule-input") && location.pathname',
    20_000,
    name,
  );
  return decodeURIComponent(path.slice('/project/'.length));
}

/** Opens the project whose card is named `name`; returns its id (from the address). */
export async function openProject(session: WebDriverSession, name: string): Promise<string> {
  await waitForCard(session, name);
  await session.execute(
    `[...document.querySelectorAll('.project-card')].find((c) => c.querySelector('.card-name').textContent === arguments[0]).querySelector('.card-open').click();`,
    name,
  );
  return projectShown(session, name);
}

export async function backToProjects(session: WebDriverSession): Promise<void> {
  await session.execute('document.querySelector(".header-left .btn-ghost").click()');
  await waitForList(session);
}

/** Adds an idea through the quick input under the list, as Enter or the arrow would. */
export async function submitQuickIdea(session: WebDriverSession, text: string): Promise<void> {
  await typeInto(session, '.capsule-input', text);
  await session.execute('document.querySelector(".capsule-send").click()');
}

/** The titles of the idea cards in the current category. */
export function ideaTitles(session: WebDriverSession): Promise<string[]> {
  return session.execute<string[]>(
    'return [...document.querySelectorAll(".idea-card .idea-title")].map((n) => n.textContent)',
  );
}

export async function waitForIdea(session: WebDriverSession, text: string, timeoutMs = 20_000): Promise<void> {
  await session.waitFor(
    'return [...document.querySelectorAll(".idea-card .idea-title")].some((n) => n.textContent === arguments[0])',
    timeoutMs,
    text,
  );
}

/** The W3C WebDriver code points of keys that type no character. */
export const KEY = {
  Control: '\uE009',
  Shift: '\uE008',
  Escape: '\uE00C',
  Enter: '\uE007',
  Delete: '\uE017',
  F1: '\uE031',
} as const;

/** Presses the keys together, as a person does, and lets them go in reverse: Ctrl+Z is `[KEY.Control, 'z']`. */
export async function pressKeys(session: WebDriverSession, ...keys: string[]): Promise<void> {
  const actions = [
    ...keys.map((value) => ({ type: 'keyDown', value })),
    ...[...keys].reverse().map((value) => ({ type: 'keyUp', value })),
  ];
  await session.perform([{ type: 'key', id: 'keyboard', actions }]);
}

/** Every element with role=alert: the storage banner and the picture notice among them. */
export function alerts(session: WebDriverSession): Promise<string[]> {
  return session.execute<string[]>('return [...document.querySelectorAll("[role=alert]")].map((a) => a.textContent)');
}

// ---- the local cloud, read and changed past the program ----

async function emulator(url: string, body: unknown): Promise<unknown> {
  const response = await fetch(url, {
    method: 'POST',
    headers: { Authorization: 'Bearer owner', 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${url}: ${response.status} ${await response.text()}`);
  return response.json();
}

/** The uid of the account with this e-mail in the Auth emulator. */
export async function accountUid(email: string): Promise<string> {
  const found = (await emulator(
    `${AUTH_EMULATOR}/identitytoolkit.googleapis.com/v1/projects/${PROJECT_ID}/accounts:lookup`,
    {
      email: [email],
    },
  )) as { users?: { localId: string }[] };
  const uid = found.users?.[0]?.localId;
  if (!uid) throw new Error(`no account for ${email}`);
  return uid;
}

/** Deletes one account, as another device or the console would, without the program knowing. */
export async function deleteAccount(uid: string): Promise<void> {
  await emulator(`${AUTH_EMULATOR}/identitytoolkit.googleapis.com/v1/projects/${PROJECT_ID}/accounts:delete`, {
    localId: uid,
  });
}

/** One document as the cloud holds it: its path below the database and its string, number and list fields. */
export interface CloudDocument {
  path: string;
  id: string;
  fields: Record<string, string | number | boolean | string[] | null>;
}

interface RestValue {
  stringValue?: string;
  integerValue?: string;
  doubleValue?: number;
  booleanValue?: boolean;
  arrayValue?: { values?: RestValue[] };
}

function plain(value: RestValue): string | number | boolean | string[] | null {
  if (value.stringValue !== undefined) return value.stringValue;
  if (value.integerValue !== undefined) return Number(value.integerValue);
  if (value.doubleValue !== undefined) return value.doubleValue;
  if (value.booleanValue !== undefined) return value.booleanValue;
  if (value.arrayValue !== undefined)
    return (value.arrayValue.values ?? []).map((item) => item.stringValue ?? JSON.stringify(item));
  return null;
}

/**
 * Every document of collections named `collectionId` anywhere below users/<uid>,
 * soft-deleted ones included (their `deletedAt` is set).
 */
export async function cloudDocuments(uid: string, collectionId: 'projects' | 'ideas'): Promise<CloudDocument[]> {
  const database = `projects/${PROJECT_ID}/databases/(default)/documents`;
  const rows = (await emulator(`${FIRESTORE}/v1/${database}/users/${encodeURIComponent(uid)}:runQuery`, {
    structuredQuery: { from: [{ collectionId, allDescendants: true }] },
  })) as { document?: { name: string; fields?: Record<string, RestValue> } }[];
  return rows.flatMap((row) => {
    if (!row.document) return [];
    const path = row.document.name.slice(row.document.name.indexOf('/documents/') + '/documents/'.length);
    const fields = Object.fromEntries(
      Object.entries(row.document.fields ?? {}).map(([key, value]) => [key, plain(value)]),
    );
    return [{ path, id: path.slice(path.lastIndexOf('/') + 1), fields }];
  });
}

type Field = string | number | boolean | string[];

function restValue(value: Field): RestValue {
  if (Array.isArray(value)) return { arrayValue: { values: value.map((item) => ({ stringValue: item })) } };
  if (typeof value === 'string') return { stringValue: value };
  if (typeof value === 'boolean') return { booleanValue: value };
  return Number.isInteger(value) ? { integerValue: String(value) } : { doubleValue: value };
}

/**
 * Sets `fields` of the document at `path` (below the database) and keeps its
 * other fields, as setDoc with merge does; as the owner, so past the rules.
 */
export async function mergeCloudDocument(path: string, fields: Record<string, Field>): Promise<void> {
  const database = `projects/${PROJECT_ID}/databases/(default)/documents`;
  const mask = Object.keys(fields)
    .map((key) => `updateMask.fieldPaths=${encodeURIComponent(key)}`)
    .join('&');
  const response = await fetch(`${FIRESTORE}/v1/${database}/${path}?${mask}`, {
    method: 'PATCH',
    headers: { Authorization: 'Bearer owner', 'Content-Type': 'application/json' },
    body: JSON.stringify({
      fields: Object.fromEntries(Object.entries(fields).map(([key, value]) => [key, restValue(value)])),
    }),
  });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
}

/** The live (not soft-deleted) documents among `documents`: as the program reads them, a `deletedAt` of 0 is none. */
export const live = (documents: CloudDocument[]) =>
  documents.filter((document) => document.fields.deletedAt === undefined || document.fields.deletedAt === 0);
