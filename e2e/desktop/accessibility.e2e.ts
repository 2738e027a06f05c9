// axe-core on every screen and dialog of the real program, in both themes and
// with the default accent and another one. Each combination is one start of
// the program with its own account, so the tests do not depend on each other.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { blocking, checkScreen, countViolations, describeViolations, type Violation } from '../support/axe';
import { makeHome, ORIGIN } from '../support/desktop';
import {
  clickText,
  endTest,
  KEY,
  launch,
  newEmail,
  pressKeys,
  sleep,
  submitQuickIdea,
  typeInto,
  waitForIdea,
  waitForList,
  waitForSignIn,
  type TestRun,
} from '../support/desktop-app';
import type { WebDriverSession } from '../support/webdriver';

/** A 1 × 1 picture for an idea, so the pane's thumbnail and the viewer can be checked. */
const PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

const DEFAULT_ACCENT = '#AAFF00';
const OTHER_ACCENT = '#AA44FF';

const COMBINATIONS = [
  { theme: 'dark', accent: DEFAULT_ACCENT, look: 'dark, default accent' },
  { theme: 'light', accent: DEFAULT_ACCENT, look: 'light, default accent' },
  { theme: 'dark', accent: OTHER_ACCENT, look: 'dark, purple accent' },
  { theme: 'light', accent: OTHER_ACCENT, look: 'light, purple accent' },
] as const;

/** Transitions and the dialogs' fade and slide have ended (the longest is 0.4 s). */
const settle = () => sleep(600);

/** Walks every screen and dialog a user reaches, checking each once it has settled. */
async function walk(session: WebDriverSession, home: string): Promise<Violation[]> {
  const found: Violation[] = [];
  const check = async (screen: string) => {
    await settle();
    found.push(...(await checkScreen(session, screen)));
  };

  await waitForSignIn(session);
  await check('sign-in');

  await clickText(session, '.auth-link', 'Create one');
  await session.waitFor(
    'return location.pathname === "/register" && !!document.querySelector(".auth-form input[type=password]")',
    20_000,
  );
  await check('registration');

  await typeInto(session, '.auth-form input[type=email]', newEmail('axe'));
  await typeInto(session, '.auth-form input[type=password]', 'secret-123');
  await clickText(session, '.auth-form button[type=submit]', 'Create Account');
  await waitForList(session);
  await check('project list, empty');

  await clickText(session, 'button.btn-accent', '+ New Project');
  await session.waitFor('return !!document.querySelector(".modal-form input")');
  await typeInto(session, '.modal-form input', 'Lighthouse');
  await check('new-project dialog');
  await clickText(session, '.modal-form button[type=submit]', 'Create');
  await session.waitFor(
    'return location.pathname.startsWith("/project/") && !!document.querySelector(".capsule-input")',
    20_000,
  );
  await check('project screen, empty category');

  for (const title of ['Beam rotation', 'Fog horn']) {
    await submitQuickIdea(session, title);
    await waitForIdea(session, title);
  }
  await session.execute('document.querySelector(".idea-card .idea-check").click()');
  await session.waitFor('return !!document.querySelector(".idea-check.done")');
  await session.execute(
    '[...document.querySelectorAll(".idea-card")].find((c) => c.textContent.includes("Fog horn")).querySelector(".card-open").click()',
  );
  await session.waitFor('return !!document.querySelector(".detail-pane.open")');
  const picture = join(home, 'pixel.png');
  writeFileSync(picture, PIXEL_PNG);
  await session.sendKeys(await session.find('.detail-pane input[type=file]'), picture);
  await session.waitFor('return !!document.querySelector(".detail-pane .photo-thumb img")', 20_000);
  await check('project screen, ideas and detail pane');

  await session.execute('document.querySelector(".detail-pane .photo-thumb img").click()');
  await session.waitFor('return !!document.querySelector("[role=dialog] img")?.src');
  await check('picture viewer');
  await session.execute('document.querySelector("[role=dialog] img").parentElement.click()');
  await session.execute('document.querySelector(".detail-footer .btn-accent").click()');

  await session.execute('document.querySelector(".view-btn:nth-child(2)").click()');
  await session.waitFor('return !!document.querySelector(".idea-tile") && !!document.querySelector(".size-range")');
  await check('project screen, grid view');

  await clickText(session, '.header-right .btn-ghost', 'Edit');
  await session.waitFor('return !!document.querySelector(".modal-overlay")');
  await check('edit-project dialog');
  await clickText(session, '.modal button', 'Cancel');
  await session.waitFor('return !document.querySelector(".modal-overlay")');

  await session.execute('document.querySelector(".header-left .btn-ghost").click()');
  await waitForList(session);
  await check('project list, with a project');

  await pressKeys(session, KEY.F1);
  await session.waitFor('return !!document.querySelector("[role=dialog] table")');
  await check('keyboard shortcuts dialog');
  await pressKeys(session, KEY.Escape);
  await session.waitFor('return !document.querySelector("[role=dialog]")');

  await session.execute('document.querySelector(\'.project-card button[aria-label="Delete “Corvane”"]\').click()');
  await session.waitFor('return !!document.querySelector(".undo-toast")');
  await check('project list, with the offer to undo a deletion');

  await session.navigate(`${ORIGIN}/settings`);
  await session.waitFor('return !!document.querySelector(".lang-select")', 20_000);
  await check('settings');

  await session.execute('document.querySelector(".settings-section .btn-danger").click()');
  await session.waitFor('return !!document.querySelector(".modal-overlay")');
  await check('delete-account dialog');
  await clickText(session, '.modal button', 'Cancel');

  // Another language: the document says which, and the names follow it.
  await session.execute(
    `const select = document.querySelector('.lang-select');
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 'de');
     select.dispatchEvent(new Event('change', { bubbles: true }));`,
  );
  await session.waitFor(
    'return document.documentElement.lang === "de" && document.querySelector(".header-title").textContent === "Einstellungen"',
  );
  await check('settings, in German');
  return found;
}

describe('axe-core on every screen of the program', () => {
  const run: TestRun = {};
  afterEach(async (context) => {
    await endTest(context, run);
    delete run.program;
    delete run.home;
  });

  it.each(COMBINATIONS)(
    'finds nothing critical or serious: $look',
    { timeout: 180_000 },
    async ({ theme, accent, look }) => {
      run.home = makeHome();
      run.program = await launch(run.home);
      const { session } = run.program;
      await waitForSignIn(session);
      await session.execute(
        'localStorage.setItem("corvane_settings", JSON.stringify({ theme: arguments[0], accent: arguments[1], lang: "en" }))',
        theme,
        accent,
      );
      await session.refresh();
      await session.waitFor(
        'return document.readyState === "complete" && document.documentElement.dataset.theme === arguments[0]',
        20_000,
        theme,
      );

      const violations = await walk(session, run.home.root);
      console.log(`axe, ${look}: every violation, per screen and rule\n${countViolations(violations) || '(none)'}`);
      const found = blocking(violations);
      expect(found, `critical and serious violations:\n${describeViolations(found)}`).toEqual([]);
    },
  );
});
