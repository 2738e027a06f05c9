import { describe, expect, it } from 'vitest';
import { documentIdsAsOwner } from '../../integration/support';
import {
  createProject,
  eventually,
  localCopy,
  newAccount,
  openDevice,
  pathOf,
  shot,
  signUp,
  useApp,
} from '../../support/app';

const run = useApp();

const STORED_KEYS = ['corvane_settings', 'corvane_migrated'];

describe('deleting the account, in Chromium against the emulators', () => {
  it(
    "asks first, then removes the cloud documents, this machine's data and the account itself",
    { timeout: 180_000 },
    async () => {
      const { page, errors } = await openDevice(run);
      const account = newAccount('leaving');
      await eventually(() => pathOf(page)).toBe('/login');
      await signUp(page, account);
      // The copy on this machine holds the account's list, under its uid, once there is something in it.
      const currentUid = async () => (await localCopy(page))[0]?.uid;
      const projectId = await createProject(page, { name: 'Ephemeral', icon: '🦋' });
      await eventually(currentUid).toBeTruthy();
      const uid = await currentUid();
      await page.locator('.capsule-input').fill('Gone with the account');
      await page.locator('.capsule-input').press('Enter');
      // A setting, so that this machine holds every key the deletion clears.
      await page.getByRole('button', { name: '← Back' }).click();
      await page.getByRole('button', { name: 'Settings', exact: true }).click();
      await page.getByTitle('Blue').click();
      await eventually(() => documentIdsAsOwner(`users/${uid}/projects`)).toEqual([projectId]);
      await eventually(async () => (await documentIdsAsOwner(`users/${uid}/projects/${projectId}/ideas`)).length).toBe(
        1,
      );
      await eventually(() =>
        page.evaluate((keys) => keys.filter((key) => localStorage.getItem(key) !== null), STORED_KEYS),
      ).toEqual(STORED_KEYS);

      // Cancel leaves everything as it was.
      await page.getByRole('button', { name: 'Delete account', exact: true }).click();
      const dialog = page.locator('.modal');
      expect(await dialog.locator('.modal-title').textContent()).toBe('Delete account?');
      await shot(page, 'settings-delete-account');
      await dialog.getByRole('button', { name: 'Cancel', exact: true }).click();
      await eventually(() => page.locator('.modal').count()).toBe(0);
      expect(pathOf(page)).toBe('/settings');

      await page.getByRole('button', { name: 'Delete account', exact: true }).click();
      await dialog.getByRole('button', { name: 'Delete everything', exact: true }).click();
      await eventually(() => pathOf(page)).toBe('/login');
      expect(await documentIdsAsOwner(`users/${uid}/projects`)).toEqual([]);
      expect(await documentIdsAsOwner(`users/${uid}/projects/${projectId}/ideas`)).toEqual([]);
      expect(
        await page.evaluate((keys) => keys.filter((key) => localStorage.getItem(key) !== null), STORED_KEYS),
      ).toEqual([]);
      await eventually(() => localCopy(page)).toEqual([]);

      // The account is gone: signing in fails, and the address can be registered afresh with nothing of before.
      await page.locator('input[type=email]').fill(account.email);
      await page.locator('input[type=password]').fill(account.password);
      await page.getByRole('button', { name: 'Sign In', exact: true }).click();
      await page.locator('.auth-error').waitFor();
      expect(pathOf(page)).toBe('/login');
      await page.locator('input[type=email]').fill('');
      await page.locator('input[type=password]').fill('');
      await signUp(page, account);
      await createProject(page, { name: 'Afresh' });
      await eventually(currentUid).toBeTruthy();
      expect(await currentUid()).not.toBe(uid);
      expect(errors).toEqual([]);
    },
  );
});
