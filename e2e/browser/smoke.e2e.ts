import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium } from '../support/chromium';
import { serveBuiltInterface, type StaticServer } from '../support/static-server';

let browser: Browser;
let server: StaticServer;

beforeAll(async () => {
  browser = await launchChromium();
  server = await serveBuiltInterface();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe('built interface in Chromium', () => {
  it('mounts the placeholder from the production build', async () => {
    const page = await browser.newPage();
    await page.goto(server.url('/'));
    await expect(page.locator('h1').textContent()).resolves.toBe('Corvane');
    await page.close();
  });
});
