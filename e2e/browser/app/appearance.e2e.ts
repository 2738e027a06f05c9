import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { APP_VERSION } from '../../../ui/version';
import { eventually, newAccount, openDevice, pathOf, shot, signUp, useApp } from '../../support/app';

const run = useApp();

const style = (page: Page, selector: string, property: string) =>
  page
    .locator(selector)
    .first()
    .evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);

/** The translated texts of the home screen's header and list controls. */
const homeTexts = (page: Page) =>
  page.evaluate(() =>
    ['.sync-badge', '.header-right .btn-ghost', '.section-title', '.filter-btn', '.page-top > .btn-accent'].flatMap(
      (selector) => [...document.querySelectorAll(selector)].map((element) => element.textContent),
    ),
  );

const settingsTexts = (page: Page) =>
  page.evaluate(() =>
    ['.header-left .btn-ghost', '.header-title', '.settings-heading', '.settings-label', '.toggle-btn'].flatMap(
      (selector) => [...document.querySelectorAll(selector)].map((element) => element.textContent),
    ),
  );

const swatchTitles = (page: Page) =>
  page.locator('.accent-dot').evaluateAll((dots) => dots.map((dot) => dot.getAttribute('title')));

describe('appearance in Chromium, against the emulators', () => {
  it(
    'switches to the light theme, a purple accent and German at once, keeps them over a restart, and goes back to English',
    { timeout: 180_000 },
    async () => {
      // A device nobody has signed in on: the new account adopts the sample project.
      const { page, errors } = await openDevice(run, '/', { unused: true });
      const account = newAccount('appearance');
      await eventually(() => pathOf(page)).toBe('/login');
      await signUp(page, account);
      await eventually(() => page.locator('.sync-badge').textContent()).toBe('Synced');

      // Each weight the style sheets use loads from the bundled .woff2 files, for Latin and Cyrillic text alike.
      const weights = ['400', '500', '600', '700', '800'];
      const fontFaces = await page.evaluate(
        (list) =>
          Promise.all(
            list.map(async (weight) =>
              (await document.fonts.load(`${weight} 16px Montserrat`, 'Aé Жж')).map(
                (face) => `${face.weight} ${face.status}`,
              ),
            ),
          ),
        weights,
      );
      expect(fontFaces).toEqual(weights.map((weight) => [`${weight} loaded`, `${weight} loaded`]));

      // Dark with the lime accent: accent buttons carry black text.
      expect(await style(page, 'body', 'background-color')).toBe('rgb(7, 9, 13)');
      expect(await style(page, '.btn-accent', 'color')).toBe('rgb(0, 0, 0)');

      await page.getByRole('button', { name: 'Settings', exact: true }).click();
      await eventually(() => pathOf(page)).toBe('/settings');
      await eventually(() => page.locator('.toggle-btn.active').textContent()).toBe('🌙 Dark');
      await page.getByRole('button', { name: '☀️ Light' }).click();
      await eventually(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
      await eventually(() => style(page, 'body', 'background-color')).toBe('rgb(244, 246, 251)');
      await eventually(() => page.locator('.toggle-btn.active').textContent()).toBe('☀️ Light');

      await page.getByTitle('Purple').click();
      await eventually(() => page.locator('.accent-dot.active').getAttribute('title')).toBe('Purple');
      await shot(page, 'settings-light-purple');
      await page.getByRole('button', { name: '← Back' }).click();
      await eventually(() => pathOf(page)).toBe('/');
      await eventually(() => style(page, '.btn-accent', 'background-color')).toBe('rgb(170, 68, 255)');
      // Black reads better than white on the purple fill.
      await eventually(() => style(page, '.btn-accent', 'color')).toBe('rgb(0, 0, 0)');
      await shot(page, 'home-light-purple');

      // German: every text changes at once, this screen's and the swatch names included; the about row stays.
      await page.getByRole('button', { name: 'Settings', exact: true }).click();
      await eventually(async () => (await swatchTitles(page)).length).toBe(6);
      expect(await swatchTitles(page)).toEqual(['Lime', 'Blue', 'Purple', 'Orange', 'Pink', 'Cyan']);
      await page.locator('.lang-select').selectOption('de');
      await eventually(() => settingsTexts(page)).toEqual([
        '← Zurück',
        'Einstellungen',
        'ERSCHEINUNGSBILD',
        'DATEN',
        'KONTO',
        'Über',
        'Farbschema',
        'Akzentfarbe',
        'Sprache',
        'Sicherung exportieren',
        'Als Markdown exportieren',
        'Sicherung importieren',
        'Abmelden',
        'Konto löschen',
        'Corvane Desktop',
        '🌙 Dunkel',
        '☀️ Hell',
      ]);
      expect(await swatchTitles(page)).toEqual(['Limette', 'Blau', 'Lila', 'Orange', 'Pink', 'Cyan']);
      expect(await page.evaluate(() => document.documentElement.lang)).toBe('de');
      expect(await page.locator('.settings-section').last().locator('.settings-hint').textContent()).toBe(
        `v${APP_VERSION}`,
      );
      await shot(page, 'settings-german');

      await page.getByRole('button', { name: '← Zurück' }).click();
      const germanHome = [
        'Synchronisiert',
        'Einstellungen',
        'Abmelden',
        'Projekte',
        'Alle (1)',
        'Idee',
        'In Arbeit',
        'Fertig',
        '+ Neues Projekt',
      ];
      await eventually(() => homeTexts(page)).toEqual(germanHome);

      // A restart keeps all three choices.
      await page.reload();
      await page.locator('.project-grid').waitFor();
      await eventually(() => homeTexts(page)).toEqual(germanHome);
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
      // Black reads better than white on the purple fill.
      await eventually(() => style(page, '.btn-accent', 'color')).toBe('rgb(0, 0, 0)');

      // The sign-in screen speaks the chosen language too.
      await page.getByRole('button', { name: 'Abmelden', exact: true }).click();
      await eventually(() => pathOf(page)).toBe('/login');
      await eventually(() => page.locator('.auth-card button').allTextContents()).toEqual([
        'Weiter mit Google',
        'Anmelden',
      ]);
      await shot(page, 'login-light-purple');
      await page.locator('input[type=email]').fill(account.email);
      await page.locator('input[type=password]').fill(account.password);
      await page.getByRole('button', { name: 'Anmelden', exact: true }).click();
      await eventually(() => homeTexts(page)).toEqual(germanHome);

      await page.getByRole('button', { name: 'Einstellungen', exact: true }).click();
      await page.locator('.lang-select').selectOption('en');
      await eventually(() => page.locator('.header-title').textContent()).toBe('Settings');
      expect(await page.locator('.lang-select').inputValue()).toBe('en');
      await page.getByRole('button', { name: '← Back' }).click();
      await eventually(() => homeTexts(page)).toEqual([
        'Synced',
        'Settings',
        'Sign out',
        'Projects',
        'All (1)',
        'Idea',
        'In Progress',
        'Done',
        '+ New Project',
      ]);
      expect(errors).toEqual([]);
    },
  );
});
