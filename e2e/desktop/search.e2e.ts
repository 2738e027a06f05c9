// The search over every project and idea, in the real program: Ctrl+K, a query
// typed in another case and without accents, the highlighted result, Enter to
// open the project with the idea selected, and Escape to close. Screenshots of
// the dialog in both themes go to build/e2e-evidence/search-*.png.
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { makeHome } from '../support/desktop';
import {
  clickText,
  createProject,
  endTest,
  launch,
  newEmail,
  signUp,
  submitQuickIdea,
  typeInto,
  waitForIdea,
  type TestRun,
} from '../support/desktop-app';
import type { WebDriverSession } from '../support/webdriver';
import { blocking, checkScreen, describeViolations } from '../support/axe';

const SHOTS = join(import.meta.dirname, '../../build/e2e-evidence');
const ENTER = '\uE007';
const ESCAPE = '\uE00C';
const CONTROL = '\uE009';

/** Ctrl+K as the keyboard gives it. */
async function pressCtrlK(session: WebDriverSession): Promise<void> {
  await session.perform([
    {
      type: 'key',
      id: 'keyboard',
      actions: [
        { type: 'keyDown', value: CONTROL },
        { type: 'keyDown', value: 'k' },
        { type: 'keyUp', value: 'k' },
        { type: 'keyUp', value: CONTROL },
      ],
    },
  ]);
}

const SEARCH_FIELD = '[role=dialog] input[role=combobox]';

async function openSearch(session: WebDriverSession): Promise<void> {
  await pressCtrlK(session);
  await session.waitFor('return document.activeElement?.matches(arguments[0]) === true', 10_000, SEARCH_FIELD);
}

/** The window as the user sees it, once the dialog's slide has ended. */
async function screenshot(session: WebDriverSession, window: string, name: string): Promise<string> {
  await session.waitFor('return document.getAnimations().every((a) => a.playState !== "running")', 5_000);
  mkdirSync(SHOTS, { recursive: true });
  const file = join(SHOTS, name);
  const shot = spawnSync('import', ['-window', window, file]);
  expect(shot.status, shot.stderr.toString()).toBe(0);
  return file;
}

describe('search', () => {
  const run: TestRun = {};
  afterEach(async (context) => {
    await endTest(context, run);
  });

  it(
    'finds an idea by an accented word typed in another case and without accents, and opens it',
    { timeout: 180_000 },
    async () => {
      run.home = makeHome();
      run.program = await launch(run.home);
      const { session, window } = run.program;
      await signUp(session, newEmail('search'), 'secret-123');

      const projectId = await createProject(session, 'Atlas');
      await submitQuickIdea(session, 'Export to PDF');
      await waitForIdea(session, 'Export to PDF');
      await session.execute(
        '[...document.querySelectorAll(".tab-btn")].find((b) => b.textContent.includes("Bugs")).click()',
      );
      await submitQuickIdea(session, 'Print view');
      await waitForIdea(session, 'Print view');
      await clickText(session, '.idea-card .card-open', 'Print view');
      await typeInto(session, '.detail-textarea', 'Le résumé déborde de la page');
      await clickText(session, '.detail-footer .btn-accent', 'Save');
      await session.execute('document.querySelector(".header-left .btn-ghost").click()');
      await session.waitFor('return location.pathname === "/" && !!document.querySelector(".project-grid")', 20_000);

      await openSearch(session);
      await typeInto(session, SEARCH_FIELD, 'RESUME');
      const found = await session.waitFor<{
        marks: string[];
        status: string;
        active: string;
        group: string;
        named: string;
      }>(
        `const marks = [...document.querySelectorAll('[role=listbox] mark')].map((m) => m.textContent);
       if (marks.length === 0) return false;
       const field = document.querySelector(arguments[0]);
       const dialog = field.closest('[role=dialog]');
       const active = document.getElementById(field.getAttribute('aria-activedescendant'));
       return {
         marks,
         status: document.querySelector('[role=dialog] [role=status]').textContent,
         active: active?.getAttribute('role') + ' ' + active?.textContent,
         group: document.getElementById(active?.closest('[role=group]')?.getAttribute('aria-labelledby'))?.textContent,
         named: document.getElementById(dialog.getAttribute('aria-labelledby'))?.textContent,
       };`,
        10_000,
        SEARCH_FIELD,
      );
      expect(found).toMatchObject({
        marks: ['résumé'],
        status: '1 result',
        active: 'option Print viewBugsLe résumé déborde de la page',
        named: 'Search',
      });
      // The group is named by the project's icon and name.
      expect(found.group).toMatch(/Atlas$/);
      console.log(`search dialog, dark: ${await screenshot(session, window, 'search-dark.png')}`);
      const darkViolations = blocking(await checkScreen(session, 'search dialog, dark'));
      expect(darkViolations, describeViolations(darkViolations)).toEqual([]);

      await typeInto(session, SEARCH_FIELD, ENTER);
      const opened = await session.waitFor<{ path: string; tab: string; selected: string; detail: string }>(
        `const detail = document.querySelector('.detail-pane.open .detail-input');
       return !document.querySelector('[role=dialog]') && detail && {
         path: location.pathname + location.search,
         tab: document.querySelector('.tab-btn.active').textContent,
         selected: document.querySelector('.idea-card.selected .idea-title')?.textContent,
         detail: detail.value,
       };`,
        20_000,
      );
      expect(opened.path).toMatch(new RegExp(`^/project/${projectId}\\?idea=[0-9a-z]+$`));
      expect(opened).toMatchObject({ selected: 'Print view', detail: 'Print view' });
      expect(opened.tab).toContain('Bugs');

      // Escape closes the search and gives the focus back to where it was.
      await session.execute('document.querySelector(".tab-btn[aria-selected=true]").focus()');
      await openSearch(session);
      await typeInto(session, SEARCH_FIELD, 'export');
      await session.waitFor(
        'return [...document.querySelectorAll("[role=listbox] mark")].some((m) => m.textContent === "Export")',
        10_000,
      );
      await typeInto(session, SEARCH_FIELD, ESCAPE);
      await session.waitFor(
        'return !document.querySelector("[role=dialog]") && document.activeElement?.matches(".tab-btn[aria-selected=true]") === true',
        10_000,
      );

      // The light theme, chosen in the settings and kept over a restart of the page.
      await session.execute(
        'localStorage.setItem("corvane_settings", JSON.stringify({ ...JSON.parse(localStorage.getItem("corvane_settings") ?? "{}"), theme: "light" }))',
      );
      await session.refresh();
      await session.waitFor(
        'return document.documentElement.dataset.theme === "light" && !!document.querySelector(".capsule-input")',
        20_000,
      );
      await openSearch(session);
      await typeInto(session, SEARCH_FIELD, 'e');
      // The new account's sample project matches too.
      await session.waitFor(
        'return [...document.querySelectorAll("[role=listbox] [role=option]")].some((o) => o.textContent.startsWith("Export to PDF"))',
        10_000,
      );
      console.log(`search dialog, light: ${await screenshot(session, window, 'search-light.png')}`);
      const lightViolations = blocking(await checkScreen(session, 'search dialog, light'));
      expect(lightViolations, describeViolations(lightViolations)).toEqual([]);
    },
  );
});
