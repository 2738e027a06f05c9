import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import {
  cardNames,
  createProject,
  eventually,
  newAccount,
  openDevice,
  pathOf,
  projectCard,
  shot,
  signIn,
  signUp,
  sorted,
  useApp,
} from '../../support/app';

const run = useApp();

const headerName = (page: Page) => page.locator('.project-title-row > h1').textContent();
const titles = (page: Page) => page.locator('.idea-list .idea-title').allTextContents();

describe('one account on two machines, in Chromium against the emulators', () => {
  it(
    'shows each machine the other one\'s changes, and turns an open project deleted elsewhere into "Project not found"',
    { timeout: 240_000 },
    async () => {
      const account = newAccount('devices');
      const first = await openDevice(run);
      await eventually(() => pathOf(first.page)).toBe('/login');
      await signUp(first.page, account);
      // Two projects, so that the account keeps one after the other is deleted.
      await createProject(first.page, { name: 'Harbour', icon: '🌊' });
      await first.page.getByRole('button', { name: '← Back' }).click();
      const sharedId = await createProject(first.page, { name: 'Shared', icon: '💡', status: 'In Progress' });
      await first.page.getByRole('button', { name: '← Back' }).click();
      await eventually(() => cardNames(first.page)).toEqual(['Shared', 'Harbour']);

      const second = await openDevice(run);
      await eventually(() => pathOf(second.page)).toBe('/login');
      await signIn(second.page, account);
      await eventually(async () => sorted(await cardNames(second.page))).toEqual(['Harbour', 'Shared']);
      await eventually(() => second.page.locator('.sync-badge').textContent()).toBe('Synced');
      await shot(second.page, 'second-device-home');

      // An idea added on the first machine reaches the second one's list and project screen.
      await projectCard(first.page, 'Shared').click();
      await first.page.locator('.capsule-input').fill('Seen on both machines');
      await first.page.locator('.capsule-input').press('Enter');
      await eventually(() => titles(first.page)).toEqual(['Seen on both machines']);
      await eventually(() => projectCard(second.page, 'Shared').locator('.card-count').textContent()).toBe('0/1 done');
      await eventually(() => second.page.locator('.sync-badge').textContent()).toBe('Synced');
      await projectCard(second.page, 'Shared').click();
      await eventually(() => pathOf(second.page)).toBe(`/project/${sharedId}`);
      await eventually(() => titles(second.page)).toEqual(['Seen on both machines']);

      // A project edited on the second machine changes the first one's open screen.
      await second.page.getByRole('button', { name: 'Edit', exact: true }).click();
      await second.page.locator('.modal').getByPlaceholder('Project name…').fill('Shared log');
      await second.page.locator('.modal').getByRole('button', { name: 'Save', exact: true }).click();
      await eventually(() => headerName(second.page)).toBe('Shared log');
      await eventually(() => headerName(first.page)).toBe('Shared log');
      expect(await titles(first.page)).toEqual(['Seen on both machines']);

      // Deleted on the first machine while open on the second.
      await first.page.getByRole('button', { name: '← Back' }).click();
      await projectCard(first.page, 'Shared log').hover();
      await projectCard(first.page, 'Shared log').getByTitle('Delete project').click();
      await eventually(() => cardNames(first.page)).toEqual(['Harbour']);
      const notFound = second.page.locator('.page > h1');
      await eventually(() => notFound.textContent()).toBe('Project not found');
      expect(pathOf(second.page)).toBe(`/project/${sharedId}`);
      await shot(second.page, 'second-device-not-found');
      await second.page.getByRole('button', { name: '← Back' }).click();
      await eventually(() => pathOf(second.page)).toBe('/');
      await eventually(() => cardNames(second.page)).toEqual(['Harbour']);

      expect(first.errors).toEqual([]);
      expect(second.errors).toEqual([]);
      await Promise.all([first.close(), second.close()]);
    },
  );
});
