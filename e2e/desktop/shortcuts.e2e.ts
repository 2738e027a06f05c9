// Every keyboard shortcut in the real program, pressed through WebDriver key
// actions: the list of shortcuts (? and F1), Ctrl+N on the list and on a
// project, keys typed into a field staying there, Ctrl+1 … Ctrl+4, Delete
// with its undo offer, Ctrl+K, Escape and Ctrl+,. Screenshots of the list of
// shortcuts and of the undo offer in both themes go to build/e2e-evidence.
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { makeHome } from '../support/desktop';
import {
  endTest,
  ideaTitles,
  KEY,
  launch,
  newEmail,
  pressKeys,
  signUp,
  sleep,
  waitForIdea,
  waitForList,
  type TestRun,
} from '../support/desktop-app';
import type { WebDriverSession } from '../support/webdriver';

const SHOTS = join(import.meta.dirname, '../../build/e2e-evidence');

/** Types `text` key by key into whatever has the focus. */
async function type(session: WebDriverSession, text: string): Promise<void> {
  const actions = Array.from(text).flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  await session.perform([{ type: 'key', id: 'keyboard', actions }]);
}

const dialogName = (session: WebDriverSession) =>
  session.execute<string | null>(
    'const d = document.querySelector("[role=dialog]"); return d ? document.getElementById(d.getAttribute("aria-labelledby"))?.textContent ?? "" : null',
  );

async function waitForDialog(session: WebDriverSession, name: string | null): Promise<void> {
  await session.waitFor(
    `const d = document.querySelector("[role=dialog]");
     const name = d ? document.getElementById(d.getAttribute("aria-labelledby"))?.textContent ?? "" : null;
     return name === arguments[0];`,
    10_000,
    name,
  );
}

const pathname = (session: WebDriverSession) => session.execute<string>('return location.pathname');
const activeTab = (session: WebDriverSession) =>
  session.execute<string>('return document.querySelector("[role=tab][aria-selected=true]").textContent');

async function waitForPath(session: WebDriverSession, test: (path: string) => boolean): Promise<string> {
  const deadline = Date.now() + 10_000;
  let path = await pathname(session);
  while (!test(path) && Date.now() < deadline) {
    await sleep(100);
    path = await pathname(session);
  }
  return path;
}

/** The window once the shown part has ended its entrance (the list's sync badge may spin on meanwhile). */
async function screenshot(session: WebDriverSession, window: string, name: string, part: string): Promise<string> {
  await session.waitFor(
    'return document.querySelector(arguments[0]).getAnimations().every((a) => a.playState !== "running")',
    5_000,
    part,
  );
  mkdirSync(SHOTS, { recursive: true });
  const file = join(SHOTS, name);
  const shot = spawnSync('import', ['-window', window, file]);
  expect(shot.status, shot.stderr.toString()).toBe(0);
  return file;
}

/** The rows of the list of shortcuts: keys, then what they do. */
const sheetRows = (session: WebDriverSession) =>
  session.execute<string[][]>(
    'return [...document.querySelectorAll("[role=dialog] tbody tr")].map((row) => [...row.cells].map((cell) => cell.textContent))',
  );

describe('keyboard shortcuts', () => {
  const run: TestRun = {};
  afterEach(async (context) => endTest(context, run));

  it(
    'each does its work from the keyboard, and none fires while typing in a field but Escape, which leaves the field',
    { timeout: 240_000 },
    async () => {
      run.home = makeHome();
      run.program = await launch(run.home);
      const { session: s, window } = run.program;
      await signUp(s, newEmail('keys'), 'secret-123');
      await waitForList(s);

      // ? and F1 open the list of shortcuts, a named dialog with a table; Escape closes it and stays on the list.
      await type(s, '?');
      await waitForDialog(s, 'Keyboard shortcuts');
      const rows = await sheetRows(s);
      expect(rows).toContainEqual(['Ctrl+N', 'New project; on a project, the new-idea field']);
      expect(rows).toContainEqual(['Ctrl+K', 'Search projects and ideas']);
      expect(rows).toContainEqual(['Ctrl+2', 'Show Design']);
      expect(rows).toContainEqual(['? or F1', 'Show these shortcuts']);
      expect(rows).toHaveLength(11);
      console.log(`shortcut list, dark: ${await screenshot(s, window, 'shortcuts-dark.png', '[role=dialog]')}`);
      await pressKeys(s, KEY.Escape);
      await waitForDialog(s, null);
      expect(await pathname(s)).toBe('/');
      await pressKeys(s, KEY.F1);
      await waitForDialog(s, 'Keyboard shortcuts');
      await pressKeys(s, KEY.Escape);
      await waitForDialog(s, null);

      // Ctrl+N on the list: the new-project dialog, on its name field.
      await pressKeys(s, KEY.Control, 'n');
      await waitForDialog(s, '+ New Project');
      await type(s, 'Keys');
      await pressKeys(s, KEY.Enter);
      const projectPath = await waitForPath(s, (path) => path.startsWith('/project/'));
      expect(projectPath).toMatch(/^\/project\//);
      await s.waitFor('return !!document.querySelector(".capsule-input")', 10_000);

      // Ctrl+N on a project: the quick input. Typed inside it, ? is a question mark and Ctrl+N opens nothing.
      await s.execute('document.activeElement?.blur()');
      await pressKeys(s, KEY.Control, 'n');
      await s.waitFor('return document.activeElement?.matches(".capsule-input") === true', 10_000);
      await type(s, 'Why?');
      await pressKeys(s, KEY.Control, 'n');
      await pressKeys(s, KEY.Control, '1');
      await sleep(300);
      expect(await dialogName(s)).toBeNull();
      expect(await s.execute<string>('return document.activeElement.value')).toBe('Why?');
      await pressKeys(s, KEY.Enter);
      await waitForIdea(s, 'Why?');

      // Ctrl+1 … Ctrl+4 choose the categories.
      await s.execute('document.activeElement?.blur()');
      for (const [digit, name] of [
        ['2', 'Design'],
        ['3', 'Bugs'],
        ['4', 'Notes'],
        ['1', 'Features'],
      ] as const) {
        await pressKeys(s, KEY.Control, digit);
        await s.waitFor(
          'return document.querySelector("[role=tab][aria-selected=true]").textContent.includes(arguments[0])',
          5_000,
          name,
        );
        expect(await activeTab(s)).toContain(name);
      }

      // Delete removes the selected idea, with the offer to undo it.
      await s.execute(
        '[...document.querySelectorAll(".idea-card .card-open")].find((b) => b.textContent === "Why?").click()',
      );
      await s.waitFor('return !!document.querySelector(".detail-pane.open")', 10_000);
      await s.execute('document.activeElement?.blur()');
      await pressKeys(s, KEY.Delete);
      await s.waitFor('return document.querySelector(".undo-toast")?.textContent === "Deleted “Why?”Undo"', 10_000);
      expect(await ideaTitles(s)).toEqual([]);
      console.log(`undo offer, dark: ${await screenshot(s, window, 'undo-dark.png', '.undo-toast')}`);
      await pressKeys(s, KEY.Control, 'z');
      await waitForIdea(s, 'Why?');

      // Ctrl+K opens the search; its Escape closes it and leaves the project shown.
      await pressKeys(s, KEY.Control, 'k');
      await waitForDialog(s, 'Search');
      await s.waitFor('return document.activeElement?.matches("[role=dialog] input") === true', 10_000);
      // The dialog's keys are listened for once it has been drawn.
      await sleep(200);
      await pressKeys(s, KEY.Escape);
      await waitForDialog(s, null);
      await sleep(300);
      expect(await pathname(s)).toBe(projectPath);

      // In a field, Ctrl+K types on and Escape only leaves the field, keeping its text; the next Escape goes back.
      await s.execute('document.querySelector(".capsule-input").focus()');
      await type(s, 'Half typed');
      await pressKeys(s, KEY.Control, 'k');
      await sleep(300);
      expect(await dialogName(s)).toBeNull();
      await pressKeys(s, KEY.Escape);
      await s.waitFor('return document.activeElement?.matches("h1") === true', 5_000);
      expect(await pathname(s)).toBe(projectPath);
      expect(await s.execute<string>('return document.querySelector(".capsule-input").value')).toBe('Half typed');
      await pressKeys(s, KEY.Escape);
      expect(await waitForPath(s, (path) => path === '/')).toBe('/');

      // Ctrl+, opens the settings; Escape goes back.
      await waitForList(s);
      await pressKeys(s, KEY.Control, ',');
      expect(await waitForPath(s, (path) => path === '/settings')).toBe('/settings');
      await pressKeys(s, KEY.Escape);
      expect(await waitForPath(s, (path) => path === '/')).toBe('/');

      // The light theme: the list of shortcuts and the offer once more, for their screenshots.
      await s.execute(
        'localStorage.setItem("corvane_settings", JSON.stringify({ ...JSON.parse(localStorage.getItem("corvane_settings") ?? "{}"), theme: "light" }))',
      );
      await s.refresh();
      await s.waitFor(
        'return document.documentElement.dataset.theme === "light" && !!document.querySelector(".project-grid .card-open")',
        20_000,
      );
      await pressKeys(s, KEY.F1);
      await waitForDialog(s, 'Keyboard shortcuts');
      console.log(`shortcut list, light: ${await screenshot(s, window, 'shortcuts-light.png', '[role=dialog]')}`);
      await pressKeys(s, KEY.Escape);
      await waitForDialog(s, null);
      await s.click(await s.find('.project-card button[aria-label="Delete “Keys”"]'));
      await s.waitFor('return document.querySelector(".undo-toast")?.textContent === "Deleted “Keys”Undo"', 10_000);
      console.log(`undo offer, light: ${await screenshot(s, window, 'undo-light.png', '.undo-toast')}`);
    },
  );
});
