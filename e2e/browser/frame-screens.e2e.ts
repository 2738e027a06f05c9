import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useFixtureSite } from '../support/fixture';

const site = useFixtureSite('frame-screens');

async function open(path: string): Promise<Page> {
  const page = await site.browser.newPage({ viewport: { width: 1200, height: 750 } });
  await page.goto(site.server.url(path));
  await page.waitForSelector('.auth-card');
  return page;
}

/** Types like a person, so the browser's own length check applies. */
async function fillForm(page: Page, email: string, password: string) {
  await page.fill('input[type=email]', '');
  await page.locator('input[type=email]').pressSequentially(email);
  await page.fill('input[type=password]', '');
  await page.locator('input[type=password]').pressSequentially(password);
  await page.click('button.auth-btn');
}

const signedIn = (page: Page) => page.evaluate(() => window.frameFixture.auth.currentUser() !== null);

describe('sign-in forms in Chromium', () => {
  it('refuse a short password on registration before anything is sent, and accept six characters', async () => {
    const page = await open('/register');
    await fillForm(page, 'ada@example.com', 'abc12');
    expect(await page.locator('input[type=password]').evaluate((input: HTMLInputElement) => input.validity.tooShort)).toBe(true);
    expect(await signedIn(page)).toBe(false);
    expect(new URL(page.url()).pathname).toBe('/register');

    await page.locator('input[type=password]').pressSequentially('3');
    await page.click('button.auth-btn');
    await page.waitForURL((url) => url.pathname === '/');
    expect(await signedIn(page)).toBe(true);
    await page.close();
  });

  it('refuse a malformed address on sign-in, but send a short password to the service', async () => {
    const page = await open('/login');
    await fillForm(page, 'ada@', 'x');
    expect(await page.locator('input[type=email]').evaluate((input: HTMLInputElement) => input.validity.typeMismatch)).toBe(true);
    expect(await page.locator('.auth-error').count()).toBe(0);

    await fillForm(page, 'ada@example.com', 'x');
    expect(await page.locator('.auth-error').textContent()).toBe('Firebase: Error (auth/invalid-credential).');
    await page.close();
  });

  it('move between the two screens by the footer link without reloading the page', async () => {
    const page = await open('/login');
    await page.evaluate(() => Object.assign(window, { sameDocument: true }));
    await page.click('a.auth-link');
    await page.waitForURL((url) => url.pathname === '/register');
    // The address changes at once; the screen follows with the router's next render.
    await page.locator('.auth-subtitle', { hasText: 'Create your account' }).waitFor({ timeout: 10_000 });
    expect(await page.evaluate(() => 'sameDocument' in window)).toBe(true);
    await page.close();
  });
});
