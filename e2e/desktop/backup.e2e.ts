// Backup and restore in the real program, through the system's file dialogs:
// one account's projects, ideas, done marks and a picture exported to JSON and
// to Markdown, then imported into a second account, where they show again and
// reach the cloud; a second import adds nothing, and a file that is no backup
// is refused without changing anything.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { makeHome } from '../support/desktop';
import {
  accountUid,
  backToProjects,
  cardNames,
  clickText,
  cloudDocuments,
  createProject,
  endTest,
  launch,
  live,
  newEmail,
  openProject,
  readUntil,
  signUp,
  sleep,
  submitQuickIdea,
  waitForIdea,
  waitForList,
  type TestRun,
} from '../support/desktop-app';
import { blocking, checkScreen, describeViolations } from '../support/axe';
import { answerFileDialog, fileDialogGone } from '../support/file-dialog';
import { gradientPng } from '../support/png';
import type { WebDriverSession } from '../support/webdriver';

const PASSWORD = 'secret-123';
/** Where the summary's picture goes, for a person to look at. */
const SHOTS = join(import.meta.dirname, '../../build/e2e-evidence');

async function showTab(session: WebDriverSession, name: string): Promise<void> {
  await session.execute(
    `[...document.querySelectorAll('[role=tab]')].find((tab) => tab.textContent.includes(arguments[0])).click();`,
    name,
  );
  await session.waitFor(
    `return [...document.querySelectorAll('[role=tab]')].some((tab) => tab.textContent.includes(arguments[0]) && tab.getAttribute('aria-selected') === 'true')`,
    10_000,
    name,
  );
}

async function addIdea(session: WebDriverSession, text: string): Promise<void> {
  await submitQuickIdea(session, text);
  await waitForIdea(session, text);
}

async function markDone(session: WebDriverSession, title: string): Promise<void> {
  await session.execute(
    `[...document.querySelectorAll('.idea-card')].find((c) => c.querySelector('.idea-title').textContent === arguments[0]).querySelector('.idea-check').click();`,
    title,
  );
}

/** Adds one picture to an idea through its detail pane and saves it. */
async function addPicture(session: WebDriverSession, title: string, file: string): Promise<void> {
  await session.execute(
    `[...document.querySelectorAll('.idea-card')].find((c) => c.querySelector('.idea-title').textContent === arguments[0]).querySelector('.card-open').click();`,
    title,
  );
  await session.waitFor('return !!document.querySelector(".detail-pane.open input.detail-input")', 10_000);
  await session.sendKeys(await session.find('.detail-pane input[type=file]'), file);
  await session.waitFor('return document.querySelectorAll(".detail-pane .photo-thumb").length === 1', 30_000);
  await session.execute('document.querySelector(".detail-footer .btn-accent").click()');
  await session.waitFor(
    `return [...document.querySelectorAll('.idea-card')].some((c) => c.querySelector('.idea-title').textContent === arguments[0] && c.textContent.includes('📷 1'))`,
    10_000,
    title,
  );
}

/** The ideas of the open project, category by category: title, done mark and picture count. */
function ideaCards(session: WebDriverSession): Promise<string[]> {
  return session.execute<string[]>(
    `return [...document.querySelectorAll('.idea-card')].map((c) =>
       c.querySelector('.idea-title').textContent + (c.querySelector('.idea-check.done') ? ' ✓' : '') +
       (c.textContent.match(/📷 \\d+/)?.[0] ? ' ' + c.textContent.match(/📷 \\d+/)[0] : ''))`,
  );
}

async function projectIdeas(session: WebDriverSession, name: string): Promise<Record<string, string[]>> {
  await openProject(session, name);
  const ideas: Record<string, string[]> = {};
  for (const tab of ['Features', 'Bugs']) {
    await showTab(session, tab);
    ideas[tab] = await ideaCards(session);
  }
  await backToProjects(session);
  return ideas;
}

async function openSettings(session: WebDriverSession): Promise<void> {
  await clickText(session, '.header-right .btn-ghost', 'Settings');
  await session.waitFor('return location.pathname === "/settings"', 10_000);
}

async function leaveSettings(session: WebDriverSession): Promise<void> {
  await session.execute('document.querySelector(".header-left .btn-ghost").click()');
  await waitForList(session);
}

const statusText = (session: WebDriverSession) =>
  session.execute<string>('return document.querySelector(".backup-status")?.textContent ?? ""');

/** Clicks a backup button, answers the dialog it opens with `path`, and waits for the outcome line or the summary. */
async function runThroughDialog(
  session: WebDriverSession,
  button: string,
  dialogTitle: string,
  path: string,
): Promise<void> {
  // The settings screen is drawn a moment after its address changes, and the buttons wait for any export before.
  await session.waitFor(
    'return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === arguments[0] && !b.disabled)',
    20_000,
    button,
  );
  await clickText(session, 'button', button);
  // Keys typed while a loaded machine has not yet drawn the dialog can be lost: answer again until it goes.
  for (let attempt = 1; ; attempt++) {
    await answerFileDialog(dialogTitle, path);
    try {
      await fileDialogGone(dialogTitle, 20_000);
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

describe('backup and restore', () => {
  const run: TestRun = {};
  afterEach(async (context) => {
    await endTest(context, run);
  });

  it(
    'exports one account to JSON and Markdown and brings it all back in another, once',
    { timeout: 300_000 },
    async () => {
      const home = makeHome();
      run.home = home;
      const picture = join(home.root, 'sunrise.png');
      writeFileSync(picture, gradientPng(64, 48, [250, 120, 40], [30, 60, 200], 6));
      run.program = await launch(home);
      const { session, window } = run.program;

      await signUp(session, newEmail('backup-a'), PASSWORD);
      await createProject(session, 'Atlas');
      await addIdea(session, 'Offline mode');
      await addIdea(session, 'Dark *theme* [beta]');
      await markDone(session, 'Offline mode');
      await addPicture(session, 'Dark *theme* [beta]', picture);
      await showTab(session, 'Bugs');
      await addIdea(session, 'Crash on start');
      await backToProjects(session);
      await createProject(session, 'Borealis');
      await addIdea(session, 'Sketch the logo');
      await backToProjects(session);
      const names = await cardNames(session);
      const atlas = await projectIdeas(session, 'Atlas');
      const borealis = await projectIdeas(session, 'Borealis');
      expect(atlas).toEqual({
        Features: ['Dark *theme* [beta] 📷 1', 'Offline mode ✓'],
        Bugs: ['Crash on start'],
      });

      // Export: the JSON backup under a name of our own, the Markdown under the suggested one.
      await openSettings(session);
      const jsonPath = join(home.root, 'my-backup.json');
      await runThroughDialog(session, 'Export JSON', 'Export backup', jsonPath);
      await readUntil(
        () => statusText(session),
        (text) => text === 'Saved to my-backup.json',
        30_000,
      );
      const backup = JSON.parse(readFileSync(jsonPath, 'utf8')) as {
        format: string;
        projects: { name: string; ideas: Record<string, { text: string; images?: string[] }[]> }[];
      };
      expect(backup.format).toBe('corvane-backup');
      expect(backup.projects.map((p) => p.name)).toEqual(names);
      const exportedPicture = backup.projects.find((p) => p.name === 'Atlas')?.ideas.features?.[0]?.images?.[0];
      expect(exportedPicture).toMatch(/^data:image\//);

      const stem = await session.execute<string>(
        'const d = new Date(); return `corvane-backup-${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`',
      );
      const markdownPath = join(home.root, `${stem}.md`);
      await runThroughDialog(session, 'Export Markdown', 'Export as Markdown', markdownPath);
      await readUntil(
        () => statusText(session),
        (text) => text === `Saved to ${stem}.md`,
        30_000,
      );
      const markdown = readFileSync(markdownPath, 'utf8');
      expect(markdown).toContain('## 🧠 Corvane');
      expect(markdown).toMatch(/^## .* Atlas$/m);
      expect(markdown).toContain('### Features\n\n- [ ] Dark \\*theme\\* \\[beta\\]\n');
      expect(markdown).toContain('- [x] Offline mode\n');
      expect(markdown).toContain('### Bugs\n\n- [ ] Crash on start\n');
      const links = [...markdown.matchAll(/!\[[^\]]*\]\(([^)]+)\)/g)].map((match) => match[1] ?? '');
      expect(links).toHaveLength(1);
      for (const link of links) {
        expect(link.startsWith(`${stem}-pictures/`)).toBe(true);
        expect(existsSync(join(home.root, link)), link).toBe(true);
      }
      expect(readdirSync(join(home.root, `${stem}-pictures`))).toHaveLength(1);

      // A second account on the same program: it starts empty, then takes the backup.
      await leaveSettings(session);
      await clickText(session, '.header-right .btn-ghost', 'Sign out');
      const second = newEmail('backup-b');
      await signUp(session, second, PASSWORD);
      expect(await cardNames(session)).toEqual([]);
      await openSettings(session);
      await runThroughDialog(session, 'Import JSON', 'Import backup', jsonPath);
      await session.waitFor('return !!document.querySelector("[role=dialog] .backup-summary")', 30_000);
      const summary = await session.execute<string>('return document.querySelector("[role=dialog]").textContent');
      expect(summary).toContain(`Projects: ${names.length} added, 0 updated, 0 unchanged`);
      await clickText(session, '[role=dialog] button', 'Close');
      await leaveSettings(session);
      expect(await cardNames(session)).toEqual(names);
      expect(await projectIdeas(session, 'Atlas')).toEqual(atlas);
      expect(await projectIdeas(session, 'Borealis')).toEqual(borealis);

      const uid = await accountUid(second);
      const projects = await readUntil(
        async () => live(await cloudDocuments(uid, 'projects')),
        (found) => found.length === names.length,
        30_000,
      );
      expect(projects.map((p) => p.fields.name).sort()).toEqual([...names].sort());
      const ideas = await readUntil(
        async () => live(await cloudDocuments(uid, 'ideas')),
        (found) => found.some((idea) => Array.isArray(idea.fields.images) && idea.fields.images.length === 1),
        30_000,
      );
      const pictured = ideas.find((idea) => idea.fields.text === 'Dark *theme* [beta]');
      expect(pictured?.fields.images).toEqual([exportedPicture]);
      expect(ideas.find((idea) => idea.fields.text === 'Offline mode')?.fields.done).toBe(true);

      // The same file again: nothing is added or doubled.
      await openSettings(session);
      await runThroughDialog(session, 'Import JSON', 'Import backup', jsonPath);
      await session.waitFor('return !!document.querySelector("[role=dialog] .backup-summary")', 30_000);
      const again = await session.execute<string>('return document.querySelector("[role=dialog]").textContent');
      expect(again).toContain(`Projects: 0 added, 0 updated, ${names.length} unchanged`);
      expect(again).toMatch(/Ideas: 0 added, 0 updated, \d+ unchanged/);
      await clickText(session, '[role=dialog] button', 'Close');

      // A backup with one broken record: that record is named with its reason, nothing else changes.
      const partly = join(home.root, 'partly.json');
      writeFileSync(
        partly,
        JSON.stringify({
          format: 'corvane-backup',
          version: 1,
          exportedAt: new Date().toISOString(),
          projects: [{ id: 'broken', name: 'Broken', status: 'lost' }],
        }),
      );
      await runThroughDialog(session, 'Import JSON', 'Import backup', partly);
      await session.waitFor('return !!document.querySelector("[role=dialog] .backup-summary")', 30_000);
      const refused = await session.execute<string>('return document.querySelector("[role=dialog]").textContent');
      expect(refused).toContain('Projects: 0 added, 0 updated, 0 unchanged');
      expect(refused).toContain('Project “Broken”: invalid fields: emoji, status, createdAt, updatedAt');
      await sleep(600);
      mkdirSync(SHOTS, { recursive: true });
      const shot = spawnSync('import', ['-window', window, join(SHOTS, 'backup-summary.png')]);
      expect(shot.status, shot.stderr.toString()).toBe(0);
      const violations = blocking(await checkScreen(session, 'import summary with a refusal'));
      expect(violations, describeViolations(violations)).toEqual([]);
      await clickText(session, '[role=dialog] button', 'Close');

      // A file that is no backup is refused whole.
      const notBackup = join(home.root, 'notes.json');
      writeFileSync(notBackup, 'Just some notes, not a backup.\n');
      await runThroughDialog(session, 'Import JSON', 'Import backup', notBackup);
      await readUntil(
        () => statusText(session),
        (text) => text === 'This file is not a Corvane backup: it is not JSON.',
        30_000,
      );
      expect(await session.execute<boolean>('return !document.querySelector("[role=dialog]")')).toBe(true);
      await leaveSettings(session);
      expect(await cardNames(session)).toEqual(names);
      expect(live(await cloudDocuments(uid, 'projects'))).toHaveLength(names.length);
    },
  );
});
