// Screenshots of every screen and dialog of the real program, in both themes,
// for a person to look at. Needs a display (make's Xvfb wrapper gives one) and
// the emulators:
//   scripts/emulators.sh run -- scripts/with-display.sh node scripts/bench/run-ts.mjs scripts/screenshots.ts [outDir] [WIDTHxHEIGHT]
// The window keeps its opening size unless a size is given (800x600 shows the smallest).
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, ORIGIN, programWindow, startProgram, xdotool } from '../e2e/support/desktop';
import { gradientPng } from '../e2e/support/png';
import type { WebDriverSession } from '../e2e/support/webdriver';

// run-ts.mjs passes its own arguments on: the script is argv[2].
const outDir = process.argv[3] ?? '/tmp/corvane-screens';
const size = process.argv[4]?.split('x');
mkdirSync(outDir, { recursive: true });

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function shoot(name: string): void {
  const file = join(outDir, `${name}.png`);
  const result = spawnSync('import', ['-window', programWindow(), file]);
  if (result.status !== 0) throw new Error(`import failed for ${name}: ${result.stderr.toString()}`);
  console.log(file);
}

const click = (s: WebDriverSession, selector: string, text?: string) =>
  s.execute(
    `const all = [...document.querySelectorAll(arguments[0])];
     const el = arguments[1] === null ? all[0] : all.find((e) => e.textContent.trim().includes(arguments[1]));
     if (!el) throw new Error('nothing to click: ' + arguments[0] + ' ' + arguments[1]);
     el.click();`,
    selector,
    text ?? null,
  );

async function type(s: WebDriverSession, selector: string, text: string): Promise<void> {
  await s.sendKeys(await s.find(selector), text);
}

/** Presses Tab on the keyboard, as a user moving focus would, so the focus ring shows. */
async function tab(s: WebDriverSession, times: number): Promise<void> {
  const presses = Array.from({ length: times }, () => [
    { type: 'keyDown', value: '\uE004' },
    { type: 'keyUp', value: '\uE004' },
  ]).flat();
  await s.perform([{ type: 'key', id: 'keyboard', actions: presses }]);
  await s.releaseActions();
  await sleep(300);
}

async function until(s: WebDriverSession, selector: string): Promise<void> {
  await s.waitFor('return !!document.querySelector(arguments[0])', 30_000, selector);
  await sleep(400);
}

const home = makeHome();
const run = await startProgram(home);
const s = run.session;
try {
  if (size) {
    xdotool('windowsize', programWindow(), size[0]!, size[1]!);
    await sleep(500);
  }
  for (const theme of ['dark', 'light'] as const) {
    if (theme === 'dark') {
      await s.navigate(`${ORIGIN}/login`);
      await until(s, '.auth-card');
      shoot(`${theme}-sign-in`);
      await click(s, '.auth-link');
      await until(s, '.auth-form');
      shoot(`${theme}-register`);
      await type(s, '.auth-form input[type=email]', `shots${Date.now()}@example.com`);
      await type(s, '.auth-form input[type=password]', 'secret-123');
      await click(s, '.auth-form button[type=submit]');
      await until(s, '.project-grid');
    } else {
      await s.navigate(`${ORIGIN}/settings`);
      await until(s, '.toggle-group');
      await click(s, '.toggle-group .toggle-btn', 'Light');
      await s.navigate(`${ORIGIN}/`);
      await until(s, '.project-grid');
    }
    shoot(`${theme}-home`);
    await tab(s, 4);
    shoot(`${theme}-home-focus`);

    await click(s, 'button.btn-accent', 'New Project');
    await until(s, '.modal-form');
    await type(s, '.modal-form input', `Atlas ${theme}`);
    shoot(`${theme}-new-project`);
    await click(s, '.modal-form button[type=submit]');
    await until(s, '.capsule-input');

    for (const text of ['Offline mode', 'Keyboard shortcuts', 'Import from CSV']) {
      await type(s, '.capsule-input', `${text}\uE007`);
      await sleep(200);
    }
    await click(s, '.idea-check');
    shoot(`${theme}-project`);

    await click(s, '.idea-card .card-open', 'Keyboard shortcuts');
    await until(s, '.detail-body');
    await s.execute(
      `const input = document.querySelector('.detail-body input[type=file]');
       const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const transfer = new DataTransfer();
       transfer.items.add(new File([bytes], 'sketch.png', { type: 'image/png' }));
       input.files = transfer.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      gradientPng(640, 400, [40, 90, 200], [200, 240, 120]).toString('base64'),
    );
    await sleep(1500);
    shoot(`${theme}-idea-detail`);
    await tab(s, 2);
    shoot(`${theme}-idea-detail-focus`);

    await click(s, '.photo-thumb img');
    await sleep(400);
    shoot(`${theme}-picture`);
    // The viewer's own close button sits beside the enlarged picture.
    await s.execute(
      `const big = [...document.querySelectorAll('img')].find((img) => !img.closest('.photo-thumb, .header'));
       big.parentElement.querySelector('button').click();`,
    );
    await sleep(300);

    await s.execute(`document.querySelector('.view-toggle .view-btn[title="Grid view"]').click();`);
    await sleep(400);
    shoot(`${theme}-idea-grid`);

    await click(s, '.header-right .btn-ghost');
    await until(s, '.modal');
    shoot(`${theme}-edit-project`);
    await click(s, '.modal .btn-ghost');

    await s.navigate(`${ORIGIN}/settings`);
    await until(s, '.settings-wrap');
    shoot(`${theme}-settings`);
    await tab(s, 6);
    shoot(`${theme}-settings-focus`);
    await click(s, '.btn-danger');
    await until(s, '.modal');
    shoot(`${theme}-delete-account`);
    await click(s, '.modal .modal-actions .btn-ghost');

    await s.navigate(`${ORIGIN}/project/no-such-project`);
    await sleep(1500);
    shoot(`${theme}-not-found`);
  }

  // The signed-out screens in the light theme, which the settings kept.
  await s.navigate(`${ORIGIN}/settings`);
  await until(s, '.settings-wrap');
  await click(s, '.settings-row .btn-ghost', 'Sign out');
  await until(s, '.auth-card');
  shoot('light-sign-in');
  await tab(s, 3);
  shoot('light-sign-in-focus');
  await click(s, '.auth-link');
  await until(s, '.auth-form');
  shoot('light-register');
} finally {
  await run.stop();
  home.remove();
}
