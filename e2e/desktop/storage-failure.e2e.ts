// The real program when the web engine cannot store: a disk with no room
// left under the profile's IndexedDB folder, and a storage process that dies
// under an open database connection.
import { spawnSync } from 'node:child_process';
import { closeSync, mkdirSync, openSync, rmSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { en } from '../../ui/i18n/messages/en';
import { CLOSE_TOOL, makeHome, type DesktopHome } from '../support/desktop';
import {
  accountUid,
  alerts,
  backToProjects,
  cloudDocuments,
  closeThroughWindowManager,
  createProject,
  endTest,
  eventually,
  ideaTitles,
  launch,
  live,
  newEmail,
  openProject,
  readUntil,
  signUp,
  submitQuickIdea,
  waitForIdea,
  type Launch,
} from '../support/desktop-app';
import type { WebDriverSession } from '../support/webdriver';

const PASSWORD = 'secret-123';

function run(command: string, ...args: string[]): void {
  const result = spawnSync(command, args, { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${result.stderr}`);
}

/**
 * A file system of its own (tmpfs, mounted as root) for the profile's IndexedDB
 * folder: filled up, it refuses the engine's writes as a full disk does;
 * freed, it takes them again.
 */
class SmallDisk {
  private readonly filler: string;

  constructor(readonly folder: string) {
    mkdirSync(folder, { recursive: true });
    run('mount', '-t', 'tmpfs', '-o', 'size=32m', 'tmpfs', folder);
    this.filler = join(folder, 'filler');
  }

  /** Takes every free page: big blocks first, then single pages. */
  fill(): void {
    const fd = openSync(this.filler, 'a');
    try {
      for (const size of [1 << 20, 4096]) {
        const block = Buffer.alloc(size, 1);
        for (;;) {
          try {
            writeSync(fd, block);
          } catch (error) {
            if ((error as NodeJS.ErrnoException).code === 'ENOSPC') break;
            throw error;
          }
        }
      }
    } finally {
      closeSync(fd);
    }
  }

  free(): void {
    rmSync(this.filler, { force: true });
  }

  /** Lazily: a program that is still running keeps its files until it ends. */
  unmount(): void {
    run('umount', '-l', this.folder);
  }
}

let home: DesktopHome | undefined;
let program: Launch | undefined;
let disk: SmallDisk | undefined;

afterEach(async (context) => {
  disk?.unmount();
  disk = undefined;
  await endTest(context, { program, home });
  program = undefined;
  home = undefined;
});

/** A new account with one project, its IndexedDB folder on a disk of its own; returns the ways to read the cloud. */
async function startWithProject(what: string) {
  home = makeHome();
  disk = new SmallDisk(join(home.env.XDG_DATA_HOME!, 'com.velmorin.corvane', 'databases', 'indexeddb'));
  program = await launch(home);
  const email = newEmail(what);
  await signUp(program.session, email, PASSWORD);
  const uid = await accountUid(email);
  const projectId = await createProject(program.session, 'Storage');
  /** The texts of the project's ideas in the cloud, one per document. */
  const cloudTexts = async () =>
    live(await cloudDocuments(uid, 'ideas'))
      .filter((idea) => idea.path.includes(`/projects/${projectId}/ideas/`))
      .map((idea) => String(idea.fields.text))
      .sort();
  await submitQuickIdea(program.session, 'Stored before');
  await waitForIdea(program.session, 'Stored before');
  expect(await readUntil(cloudTexts, (texts) => texts.length > 0)).toEqual(['Stored before']);
  return { session: program.session, cloudTexts };
}

/** Installed in the page: notes every transaction of the program's database that aborts, by its error. */
const NOTE_ABORTS = `
  window.__aborts = [];
  const original = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (...args) {
    const transaction = original.apply(this, args);
    if (this.name === 'corvane')
      transaction.addEventListener('abort', () => window.__aborts.push(transaction.error?.name ?? 'no error'));
    return transaction;
  };`;

/** The failed saves the page has reported so far. */
const failedSaves = (session: WebDriverSession) =>
  session.execute<string[]>('return (window.__consoleLog ?? []).filter((line) => line.includes("[Storage] save:"))');

/** Adds an idea while the disk is full and waits for the banner and for `attempts` failed saves of it. */
async function addUnstored(session: WebDriverSession, text: string, attempts: number): Promise<void> {
  await session.execute(NOTE_ABORTS);
  await submitQuickIdea(session, text);
  await waitForIdea(session, text);
  await session.waitFor(
    'return [...document.querySelectorAll("[role=alert]")].some((a) => a.textContent.startsWith(arguments[0]))',
    20_000,
    en.app.storage_failed,
  );
  // Each attempt waits longer than the one before (half a second, then twice as long).
  await readUntil(
    () => failedSaves(session),
    (lines) => lines.length >= attempts,
    20_000,
  );
  expect((await failedSaves(session)).length).toBeGreaterThanOrEqual(attempts);
  // The engine itself refused them: it aborted each save's transaction (WebKit gives no error with it).
  expect((await session.execute<string[]>('return window.__aborts')).length).toBeGreaterThanOrEqual(attempts);
}

/** Asks the window to close as the window manager does, and returns at once. */
function requestClose(launched: Launch): void {
  run(CLOSE_TOOL, launched.window);
}

/** The banner's text once it says that the close found the list unstored. */
async function closeRefusedBanner(session: WebDriverSession): Promise<string[]> {
  await session.waitFor(
    'return [...document.querySelectorAll("[role=alert]")].some((a) => a.textContent.startsWith(arguments[0]))',
    15_000,
    en.app.close_unsaved,
  );
  return alerts(session);
}

describe('a disk with no room left for the local copy', () => {
  it(
    'keeps the change on screen and out of the cloud, keeps the window at a close, and stores and sends it once there is room again',
    { timeout: 180_000 },
    async () => {
      const { session, cloudTexts } = await startWithProject('full-disk');
      disk!.fill();
      await addUnstored(session, 'Written on a full disk', 3);
      // Three saves have failed, each after the change was made: what a send needs was never stored.
      expect(await cloudTexts()).toEqual(['Stored before']);
      expect((await ideaTitles(session)).sort()).toEqual(['Stored before', 'Written on a full disk']);

      requestClose(program!);
      expect(await closeRefusedBanner(session)).toEqual([`${en.app.close_unsaved}${en.app.retry}${en.app.dismiss}`]);
      expect(program!.exitStatus()).toBeUndefined();
      expect((await ideaTitles(session)).sort()).toEqual(['Stored before', 'Written on a full disk']);
      expect(await cloudTexts()).toEqual(['Stored before']);

      disk!.free();
      await session.execute(
        '[...document.querySelectorAll("[role=alert] button")].find((b) => b.textContent === arguments[0]).click()',
        en.app.retry,
      );
      await session.waitFor('return document.querySelectorAll("[role=alert]").length === 0', 15_000);
      const sent = await readUntil(cloudTexts, (texts) => texts.length > 1, 20_000);
      expect(sent).toEqual(['Stored before', 'Written on a full disk']);
      await backToProjects(session);
      await session.waitFor(
        'return document.querySelector(".sync-badge")?.title === arguments[0]',
        20_000,
        en.app.all_changes_sent,
      );

      // Stored for real: a normal close closes, and the next start shows it and sends nothing twice.
      expect((await closeThroughWindowManager(program!)).status).toBe('0');
      program = await launch(home!);
      await openProject(program.session, 'Storage');
      await waitForIdea(program.session, 'Written on a full disk');
      expect((await ideaTitles(program.session)).sort()).toEqual(['Stored before', 'Written on a full disk']);
      expect(await alerts(program.session)).toEqual([]);
      expect(await cloudTexts()).toEqual(['Stored before', 'Written on a full disk']);
    },
  );

  it(
    'closes at the second close while the disk is still full, without the unstored change',
    { timeout: 180_000 },
    async () => {
      const { session, cloudTexts } = await startWithProject('full-disk-close');
      disk!.fill();
      await addUnstored(session, 'Lost at the second close', 1);

      requestClose(program!);
      await closeRefusedBanner(session);
      expect(program!.exitStatus()).toBeUndefined();
      requestClose(program!);
      expect(await eventually('the program to end at the second close', program!.exitStatus, 15_000)).toBe('0');
      await program!.run.stop();
      program = undefined;

      disk!.free();
      program = await launch(home!);
      await openProject(program.session, 'Storage');
      await waitForIdea(program.session, 'Stored before');
      expect(await ideaTitles(program.session)).toEqual(['Stored before']);
      expect(await cloudTexts()).toEqual(['Stored before']);
    },
  );
});

/**
 * Installed in the page: holds the program's connection to its database when
 * the program next starts a transaction on it. With `closeAtOnce`, closes it
 * right there, as the engine does at a forced close (its storage cleared, its
 * storage process gone): closed, with a close event.
 */
const HOLD_CONNECTION = `
  const closeAtOnce = arguments[0];
  const original = IDBDatabase.prototype.transaction;
  window.__connectionsAfter = 0;
  IDBDatabase.prototype.transaction = function (...args) {
    if (this.name === 'corvane' && window.__heldConnection && this !== window.__heldConnection) window.__connectionsAfter++;
    if (this.name === 'corvane' && !window.__heldConnection) {
      window.__heldConnection = this;
      if (closeAtOnce) {
        this.close();
        this.dispatchEvent(new Event('close'));
      }
    }
    return original.apply(this, args);
  };`;

const CLOSE_HELD = `window.__heldConnection.close(); window.__heldConnection.dispatchEvent(new Event('close'));`;

// Killing the engine's storage process would close the connection for real, but
// WebKit's automation takes that for a crash of the page and ends the session.
describe('a database connection the engine closes', () => {
  it.each([
    ['between two changes', ['Held connection', 'After the connection closed']],
    ['as a change starts its transaction', ['After the connection closed']],
  ])('%s: the change is stored through a new connection and sent', { timeout: 180_000 }, async (when, added) => {
    const { session, cloudTexts } = await startWithProject(`closed-connection`);
    const closeAtOnce = added.length === 1;
    await session.execute(HOLD_CONNECTION, closeAtOnce);
    for (const [index, text] of added.entries()) {
      await submitQuickIdea(session, text);
      await waitForIdea(session, text);
      if (index === 0 && !closeAtOnce) {
        await readUntil(cloudTexts, (texts) => texts.includes(text));
        await session.execute(CLOSE_HELD);
      }
    }
    // The held connection was closed, and the program's transactions went on through another.
    expect(await session.execute('return !!window.__heldConnection'), when).toBe(true);
    expect(await session.execute<number>('return window.__connectionsAfter'), when).toBeGreaterThan(0);
    const all = ['Stored before', ...added].sort();
    expect(await readUntil(cloudTexts, (texts) => texts.length === all.length, 30_000)).toEqual(all);
    // The badge of the list tells that the outbox holds nothing more to send.
    await backToProjects(session);
    await session.waitFor(
      'return document.querySelector(".sync-badge")?.title === arguments[0]',
      20_000,
      en.app.all_changes_sent,
    );
    expect(await alerts(session)).toEqual([]);

    expect((await closeThroughWindowManager(program!)).status).toBe('0');
    program = await launch(home!);
    await openProject(program.session, 'Storage');
    await waitForIdea(program.session, added.at(-1)!);
    expect((await ideaTitles(program.session)).sort()).toEqual(all);
    expect(await cloudTexts()).toEqual(all);
  });
});
