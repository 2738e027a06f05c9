import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, expect } from 'vitest';
import { requireEmulators } from '../integration/support';
import { launchChromium } from './chromium';
import type { Project } from '../../ui/data/records';
import { pngDataUrl } from './png';
import { BUILT_UI, serveBuiltInterface, type StaticServer } from './static-server';

// A loaded two-core machine with the emulators beside Chromium: sign-in and the
// first sync can take several seconds.
const PATIENCE_MS = 30_000;
const VIEWPORT = { width: 1280, height: 800 };

/** Waits until the value read settles on what is expected, or fails after a generous while. */
export function eventually<T>(read: () => T | Promise<T>, timeout = PATIENCE_MS) {
  return expect.poll(read, { timeout, interval: 100 });
}

/** The production build served on loopback, and one Chromium. */
export interface AppRun {
  browser: Browser;
  server: StaticServer;
  stop(): Promise<void>;
}

/**
 * CORVANE_E2E_UI names another build to serve, one made for emulators on
 * other ports (with CORVANE_AUTH_EMULATOR and CORVANE_FIRESTORE_EMULATOR set
 * at build time, and the same ports in CORVANE_AUTH_PORT and
 * CORVANE_FIRESTORE_PORT here), so a run need not share the default ones.
 */
export async function startApp(): Promise<AppRun> {
  const root = process.env.CORVANE_E2E_UI ?? BUILT_UI;
  if (!existsSync(join(root, 'index.html'))) {
    throw new Error(`No production build in ${root}: run npx vite build --config ui/vite.config.ts first`);
  }
  await requireEmulators();
  const server = await serveBuiltInterface(root);
  try {
    const browser = await launchChromium();
    return {
      browser,
      server,
      stop: async () => {
        await browser.close();
        await server.close();
      },
    };
  } catch (error) {
    await server.close();
    throw error;
  }
}

/** For a test file: serves the production build and launches Chromium around the file's tests. */
export function useApp(): AppRun {
  let started: AppRun | undefined;
  beforeAll(async () => {
    started = await startApp();
  });
  afterAll(async () => {
    await started?.stop();
  });
  const current = (): AppRun => {
    if (!started) throw new Error('The app is used before it was started');
    return started;
  };
  return {
    get browser() {
      return current().browser;
    },
    get server() {
      return current().server;
    },
    stop: () => current().stop(),
  };
}

/** One machine running the interface: its own local storage, session and window. */
export interface Device {
  context: BrowserContext;
  page: Page;
  /** Uncaught errors of the page, which no scenario expects. */
  errors: string[];
  goto(path: string): Promise<void>;
  close(): Promise<void>;
}

export interface DeviceOptions {
  /** Puts the page's timers under `context.clock`; they run in real time until paused. */
  clock?: boolean;
  /**
   * A device nobody has signed in on yet, whose first account adopts the sample
   * project. By default the device has been used before, so an account starts
   * with only what it makes.
   */
  unused?: boolean;
}

export async function openDevice(run: AppRun, path = '/', options: DeviceOptions = {}): Promise<Device> {
  const context = await run.browser.newContext({ viewport: VIEWPORT });
  context.setDefaultTimeout(PATIENCE_MS);
  if (options.clock) await context.clock.install();
  if (!options.unused) {
    await context.addInitScript(() => {
      if (localStorage.getItem('corvane_migrated') === null) localStorage.setItem('corvane_migrated', '1');
    });
  }
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const goto = async (target: string) => {
    await page.goto(run.server.url(target));
  };
  await goto(path);
  return { context, page, errors, goto, close: () => context.close() };
}

export interface Account {
  email: string;
  password: string;
}

let accounts = 0;

/** A fresh address per call, so no run meets the accounts of an earlier one. */
export function newAccount(label: string): Account {
  const stamp = `${Date.now().toString(36)}${process.pid.toString(36)}${++accounts}`;
  return { email: `${label}-${stamp}@example.com`, password: 'lantern-42' };
}

export const pathOf = (page: Page) => decodeURIComponent(new URL(page.url()).pathname);

async function submitAuthForm(page: Page, account: Account, submit: string): Promise<void> {
  await page.locator('input[type=email]').fill(account.email);
  await page.locator('input[type=password]').fill(account.password);
  await page.getByRole('button', { name: submit, exact: true }).click();
}

/** Registers from the sign-in screen by its footer link, and waits for the project list. */
export async function signUp(page: Page, account: Account): Promise<void> {
  await page.locator('a.auth-link', { hasText: 'Create one' }).click();
  await eventually(() => page.locator('.auth-subtitle').textContent()).toBe('Create your account');
  await submitAuthForm(page, account, 'Create Account');
  // A new account's list may be empty, which leaves the grid with no height.
  await page.locator('.project-grid').waitFor({ state: 'attached' });
  await eventually(() => pathOf(page)).toBe('/');
}

/** Signs in on the sign-in screen, where the page is, and waits for the project list. */
export async function signIn(page: Page, account: Account): Promise<void> {
  await eventually(() => page.locator('.auth-subtitle').textContent()).toBe('Sign in to your account');
  await submitAuthForm(page, account, 'Sign In');
  await page.locator('.project-grid').waitFor({ state: 'attached' });
  await eventually(() => pathOf(page)).toBe('/');
}

export type StatusName = 'Idea' | 'In Progress' | 'Done';

export interface NewProject {
  name: string;
  description?: string;
  /** A PNG file chosen as the custom image, or an emoji of the grid. */
  icon?: Buffer | string;
  status?: StatusName;
}

/** Creates a project through the home screen's dialog; resolves to its id once its screen shows. */
export async function createProject(page: Page, project: NewProject): Promise<string> {
  await page.getByRole('button', { name: '+ New Project' }).click();
  const dialog = page.locator('.modal');
  await dialog.getByPlaceholder('Project name…').fill(project.name);
  if (project.description !== undefined)
    await dialog.getByPlaceholder('What is this project about?').fill(project.description);
  if (Buffer.isBuffer(project.icon)) {
    await dialog.locator('.emoji-picker-footer input[type=file]').setInputFiles({
      name: 'icon.png',
      mimeType: 'image/png',
      buffer: project.icon,
    });
    await eventually(() => dialog.locator('img.emoji-preview-img').getAttribute('src')).toBe(pngDataUrl(project.icon));
  } else if (project.icon !== undefined) {
    await dialog.locator('.emoji-btn', { hasText: project.icon }).click();
  }
  if (project.status) await dialog.locator('.status-btn', { hasText: project.status }).click();
  await dialog.getByRole('button', { name: 'Create', exact: true }).click();
  await page.locator('.tab-bar').waitFor();
  return decodeURIComponent(pathOf(page).replace(/^\/project\//, ''));
}

/** The card of a project on the home screen, by its exact name. */
export function projectCard(page: Page, name: string): Locator {
  return page.locator('.project-card').filter({ has: page.locator('.card-name').getByText(name, { exact: true }) });
}

export const cardNames = (page: Page) => page.locator('.project-card .card-name').allTextContents();

/** Names in a stable order, for lists whose order is not the point. */
export const sorted = (names: string[]) => [...names].sort();

/** Writes a screenshot when CORVANE_E2E_SHOTS names a folder; a run without it takes none. */
export async function shot(page: Page, name: string): Promise<void> {
  const folder = process.env.CORVANE_E2E_SHOTS;
  if (!folder) return;
  await mkdir(folder, { recursive: true });
  await page.screenshot({ path: join(folder, `${name}.png`) });
}

/** What the page's local copy (IndexedDB) holds: each uid with a list, and its projects in list order. */
export function localCopy(page: Page): Promise<{ uid: string; projects: Project[] }[]> {
  return page.evaluate(
    () =>
      new Promise<{ uid: string; projects: Project[] }[]>((resolve, reject) => {
        const opening = indexedDB.open('corvane');
        opening.onerror = () => reject(opening.error ?? new Error('the copy could not be opened'));
        opening.onsuccess = () => {
          const db = opening.result;
          if (!db.objectStoreNames.contains('lists')) {
            db.close();
            resolve([]);
            return;
          }
          const transaction = db.transaction(['lists', 'projects'], 'readonly');
          const lists = transaction.objectStore('lists').getAll();
          const rows = transaction.objectStore('projects').getAll();
          transaction.oncomplete = () => {
            db.close();
            const projects = rows.result as { uid: string; id: string; project: Project }[];
            resolve(
              (lists.result as { uid: string; order: string[] }[]).map(({ uid, order }) => ({
                uid,
                projects: order.flatMap((id) =>
                  projects.filter((row) => row.uid === uid && row.id === id).map((row) => row.project),
                ),
              })),
            );
          };
          transaction.onerror = () => reject(transaction.error ?? new Error('the copy could not be read'));
        };
      }),
  );
}
