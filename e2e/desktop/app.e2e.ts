import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, onTestFinished } from 'vitest';
import { clickText, createProject, readUntil, sleep, typeInto } from '../support/desktop-app';
import {
  installDefaultBrowser,
  makeHome,
  ORIGIN,
  startProgram,
  xdotool,
  type DesktopHome,
  type DriverRun,
} from '../support/desktop';
import type { WebDriverSession } from '../support/webdriver';

const FAKE_BROWSER = resolve(fileURLToPath(new URL('../support/fake-browser.mjs', import.meta.url)));
const AUTH_EMULATOR = `http://127.0.0.1:${process.env.CORVANE_AUTH_PORT ?? 9099}`;
const FAKE_GOOGLE = `http://127.0.0.1:${process.env.CORVANE_FAKE_GOOGLE_PORT ?? 9150}`;

async function wipeAccounts(): Promise<void> {
  const response = await fetch(`${AUTH_EMULATOR}/emulator/v1/projects/demo-corvane/accounts`, { method: 'DELETE' });
  if (!response.ok) throw new Error(`The Auth emulator is not reachable: ${response.status}`);
}

const FIRESTORE = `http://127.0.0.1:${process.env.CORVANE_FIRESTORE_PORT ?? 8080}`;

/** Names of every project document in the cloud, read past the rules (the emulator's owner access). */
async function cloudProjectNames(): Promise<string[]> {
  const response = await fetch(`${FIRESTORE}/v1/projects/demo-corvane/databases/(default)/documents:runQuery`, {
    method: 'POST',
    headers: { Authorization: 'Bearer owner', 'Content-Type': 'application/json' },
    body: JSON.stringify({ structuredQuery: { from: [{ collectionId: 'projects', allDescendants: true }] } }),
  });
  const rows = (await response.json()) as { document?: { fields?: { name?: { stringValue?: string } } } }[];
  return rows.flatMap((row) => (row.document?.fields?.name?.stringValue ? [row.document.fields.name.stringValue] : []));
}

async function steerGoogle(next: Record<string, unknown> | null): Promise<void> {
  const path = next === null ? '/__control/reset' : '/__control/next';
  const response = await fetch(FAKE_GOOGLE + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(next ?? {}),
  });
  if (!response.ok) throw new Error(`The fake Google server refused ${path}: ${response.status}`);
}

/** What the project list shows: the sync badge and the cards' names. */
const homeState = (session: WebDriverSession) =>
  session.execute<string>(
    'return JSON.stringify({ badge: document.querySelector(".sync-badge")?.textContent, cards: [...document.querySelectorAll(".card-name")].map((n) => n.textContent) })',
  );

const pathname = (session: WebDriverSession) => session.execute<string>('return location.pathname');
const waitForPath = (session: WebDriverSession, path: string) =>
  session.waitFor('return location.pathname === arguments[0]', 20_000, path);

async function signUp(session: WebDriverSession, email: string, password: string): Promise<void> {
  await session.navigate(`${ORIGIN}/register`);
  await session.waitFor('return !!document.querySelector(".auth-form input[type=password]")', 20_000);
  await typeInto(session, '.auth-form input[type=email]', email);
  await typeInto(session, '.auth-form input[type=password]', password);
  await clickText(session, '.auth-form button[type=submit]', 'Create Account');
  await waitForPath(session, '/');
  await session.waitFor('return !!document.querySelector(".header-right .user-email")', 20_000);
}

describe('the program with the local cloud', () => {
  let home: DesktopHome | undefined;
  let run: DriverRun | undefined;

  beforeAll(wipeAccounts);

  afterEach(async () => {
    await run?.stop();
    run = undefined;
    home?.remove();
  });

  it(
    'keeps the session, the projects and the settings across a restart, and a reload on a project',
    { timeout: 120_000 },
    async () => {
      home = makeHome();
      run = await startProgram(home);
      await signUp(run.session, 'restart@example.com', 'secret-123');

      await createProject(run.session, 'Launch plan');

      expect(await readUntil(cloudProjectNames, (names) => names.includes('Launch plan'), 30_000)).toContain(
        'Launch plan',
      );

      await run.session.navigate(`${ORIGIN}/settings`);
      await run.session.waitFor('return !!document.querySelector(".toggle-group")', 20_000);
      await run.session.execute(
        `[...document.querySelectorAll('.toggle-group .toggle-btn')].find((b) => b.textContent.includes('Light')).click();`,
      );
      await run.session.waitFor('return document.documentElement.dataset.theme === "light"');

      await run.stop();
      run = await startProgram(home);
      await run.session.waitFor('return !!document.querySelector(".header-right .user-email")', 30_000);
      expect(await pathname(run.session)).toBe('/');
      expect(await run.session.execute('return document.querySelector(".header-right .user-email").textContent')).toBe(
        'restart@example.com',
      );
      expect(await run.session.execute('return document.documentElement.dataset.theme')).toBe('light');
      await run.session
        .waitFor(
          'return [...document.querySelectorAll(".card-name")].some((n) => n.textContent === "Launch plan")',
          30_000,
        )
        .catch(async (error: unknown) => {
          throw new Error(`${String(error)}\nthe list shows ${await homeState(run!.session)}`);
        });

      await run.session.execute(
        `[...document.querySelectorAll('.project-card')].find((c) => c.textContent.includes('Launch plan')).querySelector('.card-open').click();`,
      );
      await run.session.waitFor('return location.pathname.startsWith("/project/")', 20_000);
      const projectPath = await pathname(run.session);
      await run.session.refresh();
      await run.session.waitFor('return document.readyState === "complete" && !!window.corvane');
      await run.session.waitFor('return document.body.textContent.includes("Launch plan")', 30_000);
      expect(await pathname(run.session)).toBe(projectPath);
      expect(await run.session.execute('return document.body.textContent.includes("Project not found")')).toBe(false);

      // The list of ideas, as WebKit lays it out, does not scroll sideways under the wheel.
      await typeInto(run.session, '.capsule-input', 'First step');
      await run.session.execute('document.querySelector(".capsule-send").click()');
      await run.session.waitFor('return !!document.querySelector(".idea-list .item-block .idea-card")', 20_000);
      xdotool('mousemove', '600', '400');
      for (let i = 0; i < 5; i++) xdotool('click', '7');
      // Time for a scroll to happen: the check is that none does.
      await sleep(300);
      expect(await run.session.execute('return document.querySelector(".idea-list").scrollLeft')).toBe(0);
    },
  );
});

describe('Google sign-in through the loopback listener', () => {
  /** One program for these tests, for speed; the test that signs in ends it, and the next one starts another. */
  let program: { home: DesktopHome; run: DriverRun; record: string } | undefined;
  let run: DriverRun;
  let record: string;

  const opened = () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);

  async function endProgram(): Promise<void> {
    await program?.run.stop();
    program?.home.remove();
    program = undefined;
  }

  beforeAll(wipeAccounts);

  // Each test starts signed out on a freshly loaded sign-in page, with the fake Google unsteered.
  beforeEach(async () => {
    await steerGoogle(null);
    if (!program) {
      const home = makeHome();
      const browserRecord = join(home.root, 'browser.txt');
      installDefaultBrowser(home, [process.execPath, FAKE_BROWSER, browserRecord]);
      program = { home, record: browserRecord, run: await startProgram(home) };
    }
    ({ run, record } = program);
    await run.session.navigate(`${ORIGIN}/login`);
    await run.session.waitFor('return !!document.querySelector(".auth-btn-google")', 30_000);
  });

  afterAll(async () => {
    await steerGoogle(null).catch(() => undefined);
    await endProgram();
  });

  async function continueWithGoogle(): Promise<string> {
    const before = opened().length;
    // Clicked once it is there and usable: the sign-in page may still be loading after the previous case.
    await run.session.waitFor(
      'const google = document.querySelector(".auth-btn-google"); if (!google || google.disabled) return false; google.click(); return true;',
      30_000,
    );
    await run.session.waitFor(
      `const google = document.querySelector(".auth-btn-google");
       return location.pathname === "/" || (!!google && !google.disabled && !!document.querySelector(".auth-error"))`,
      30_000,
    );
    expect(opened().length).toBe(before + 1);
    return run.session.execute<string>(
      'const e = document.querySelector(".auth-error"); return e ? e.textContent : ""',
    );
  }

  it.each([
    ['a refusal on the consent page', { redirect: { error: 'access_denied' } }, 'access_denied'],
    ['a redirect without a code', { redirect: { omitCode: true } }, 'No authorization code received'],
    [
      'a redirect for another request',
      { redirect: { state: 'forged' } },
      'Sign-in response did not match this request',
    ],
    ['a failing token endpoint', { token: { status: 503, body: 'unavailable' } }, 'Token exchange failed: unavailable'],
  ])('shows the error after %s', async (_case, steer, message) => {
    await steerGoogle(steer);
    expect(await continueWithGoogle()).toBe(message);
    expect(await pathname(run.session)).toBe('/login');
  });

  it('signs in with the account the consent page returns', async () => {
    // Signed in, the program is no use to the other tests: this one ends it.
    onTestFinished(endProgram);
    expect(await continueWithGoogle()).toBe('');
    await waitForPath(run.session, '/');
    await run.session.waitFor('return !!document.querySelector(".header-right .user-email")', 20_000);
    expect(await run.session.execute('return document.querySelector(".header-right .user-email").textContent')).toBe(
      'Google User',
    );
    const consent = new URL(opened().at(-1)!);
    expect(consent.origin).toBe(FAKE_GOOGLE);
    expect(consent.searchParams.get('redirect_uri')).toMatch(/^http:\/\/127\.0\.0\.1:[1-9][0-9]*$/);
    expect(consent.searchParams.get('code_challenge_method')).toBe('S256');
    expect(consent.searchParams.get('state')).toMatch(/^[A-Za-z0-9_-]{20,}$/);
  });
});
