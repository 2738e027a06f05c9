// The whole round of a day's work in the real program with the keyboard
// alone: WebDriver key actions only, never a click and never a script that
// moves the focus. Every step says where the focus is.
import { afterEach, describe, expect, it } from 'vitest';
import { makeHome } from '../support/desktop';
import { endTest, launch, newEmail, sleep, waitForList, waitForSignIn, type TestRun } from '../support/desktop-app';
import type { WebDriverSession } from '../support/webdriver';

const AUTH_EMULATOR = `http://127.0.0.1:${process.env.CORVANE_AUTH_PORT ?? 9099}`;
const PASSWORD = 'secret-123';

/** The W3C WebDriver code points of the keys this test presses. */
const KEYS = {
  Tab: '\uE004',
  Enter: '\uE007',
  Escape: '\uE00C',
  Space: '\uE00D',
  Shift: '\uE008',
  End: '\uE010',
  ArrowLeft: '\uE012',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
} as const;
type Key = keyof typeof KEYS;

/** Makes the account as another device would have, so this test starts on a plain sign-in. */
async function createAccount(email: string, password: string): Promise<void> {
  const response = await fetch(`${AUTH_EMULATOR}/identitytoolkit.googleapis.com/v1/accounts:signUp?key=keyboard-test`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password, returnSecureToken: true }),
  });
  if (!response.ok) throw new Error(`the account was not made: ${response.status} ${await response.text()}`);
}

async function press(session: WebDriverSession, key: Key, { shift = false } = {}): Promise<void> {
  const down = shift ? [{ type: 'keyDown', value: KEYS.Shift }] : [];
  const up = shift ? [{ type: 'keyUp', value: KEYS.Shift }] : [];
  const actions = [...down, { type: 'keyDown', value: KEYS[key] }, { type: 'keyUp', value: KEYS[key] }, ...up];
  await session.perform([{ type: 'key', id: 'keyboard', actions }]);
}

/** Types `text` key by key into whatever has the focus. */
async function type(session: WebDriverSession, text: string): Promise<void> {
  const actions = Array.from(text).flatMap((character) => [
    { type: 'keyDown', value: character },
    { type: 'keyUp', value: character },
  ]);
  await session.perform([{ type: 'key', id: 'keyboard', actions }]);
}

/** What has the focus: its tag, first class, what it says (a field by its placeholder) and the card it sits on. */
interface Focus {
  tag: string;
  cls: string;
  label: string;
  card: string | null;
}

const FOCUS_SCRIPT = `
  const el = document.activeElement;
  if (!el || el === document.body) return { tag: 'body', cls: '', label: '', card: null };
  const field = el.matches('input, textarea');
  const label = field ? el.getAttribute('placeholder') || el.getAttribute('aria-label') || '' :
    el.matches('select') ? el.className : (el.textContent.trim() || el.getAttribute('aria-label') || el.getAttribute('title') || '');
  const card = el.closest('.idea-card, .idea-tile, .project-card');
  const title = card?.querySelector('.card-open')?.textContent ?? null;
  return { tag: el.tagName.toLowerCase(), cls: el.classList[0] ?? '', label, card: title };`;

const focused = (session: WebDriverSession) => session.execute<Focus>(FOCUS_SCRIPT);
const isAt = (focus: Focus, target: Partial<Focus>) =>
  Object.entries(target).every(([key, value]) => focus[key as keyof Focus] === value);

/** Waits for the focus to be where `expected` says (a screen's heading takes it once the screen has drawn). */
async function expectFocus(session: WebDriverSession, expected: Partial<Focus>, limitMs = 15_000): Promise<void> {
  const deadline = Date.now() + limitMs;
  let last = await focused(session);
  while (!isAt(last, expected) && Date.now() < deadline) {
    await sleep(100);
    last = await focused(session);
  }
  expect(last).toMatchObject(expected);
}

/** Presses Tab (or Shift+Tab) until the focus is where `target` says; fails with the way it went. */
async function tabTo(
  session: WebDriverSession,
  target: Partial<Focus>,
  { shift = false, most = 40 } = {},
): Promise<void> {
  const seen: string[] = [];
  for (let presses = 0; presses < most; presses++) {
    await press(session, 'Tab', { shift });
    const now = await focused(session);
    if (isAt(now, target)) return;
    seen.push(`${now.tag}.${now.cls} "${now.label}"`);
  }
  throw new Error(
    `${shift ? 'Shift+Tab' : 'Tab'} never reached ${JSON.stringify(target)}; it went ${seen.join(' → ')}`,
  );
}

const pathname = (session: WebDriverSession) => session.execute<string>('return location.pathname');
const dialogOpen = (session: WebDriverSession) =>
  session.execute<boolean>('return !!document.querySelector("[role=dialog]")');
const fieldValue = (session: WebDriverSession) => session.execute<string>('return document.activeElement.value');

describe('the program from the keyboard alone', () => {
  const run: TestRun = {};
  afterEach(async (context) => endTest(context, run));

  it(
    'signs in, makes a project, adds, marks and edits ideas, resizes the detail, and changes the language',
    { timeout: 240_000 },
    async () => {
      const email = newEmail('keys');
      await createAccount(email, PASSWORD);
      run.home = makeHome();
      run.program = await launch(run.home);
      const s = run.program.session;

      // Sign-in: the e-mail field has the focus from the start.
      await waitForSignIn(s);
      await expectFocus(s, { tag: 'input', label: 'Email' });
      await type(s, email);
      await press(s, 'Tab');
      await expectFocus(s, { tag: 'input', label: 'Password' });
      await type(s, PASSWORD);
      await press(s, 'Enter');

      // The list: its heading takes the focus.
      await waitForList(s);
      await expectFocus(s, { tag: 'h1', label: 'Projects' });

      // A new project: the dialog opens on its name, keeps Tab inside, closes on Escape back to its opener.
      await tabTo(s, { tag: 'button', label: '+ New Project' });
      await press(s, 'Enter');
      await expectFocus(s, { tag: 'input', label: 'Project name…' });
      await type(s, 'Keyboard plan');
      await press(s, 'Tab', { shift: true });
      await expectFocus(s, { tag: 'button', label: 'Create' });
      await press(s, 'Tab');
      await expectFocus(s, { tag: 'input', label: 'Project name…' });
      await press(s, 'Escape');
      expect(await dialogOpen(s)).toBe(false);
      await expectFocus(s, { tag: 'button', label: '+ New Project' });
      await press(s, 'Enter');
      await expectFocus(s, { tag: 'input', label: 'Project name…' });
      expect(await fieldValue(s)).toBe('Keyboard plan');
      await press(s, 'Enter');

      // Its screen: the heading is the project's name.
      await expectFocus(s, { tag: 'h1', label: 'Keyboard plan' });
      expect(await pathname(s)).toMatch(/^\/project\//);

      // Two features through the quick input, which keeps the focus.
      await tabTo(s, { tag: 'input', label: 'New feature...' });
      await type(s, 'First feature');
      await press(s, 'Enter');
      await expectFocus(s, { tag: 'input', label: 'New feature...' });
      await type(s, 'Second feature');
      await press(s, 'Enter');
      await s.waitFor('return document.querySelectorAll(".idea-card").length === 2', 10_000);

      // The tabs: only the current one is a Tab stop; the arrow chooses Design and takes the focus along.
      await tabTo(s, { tag: 'button', cls: 'tab-btn' }, { shift: true });
      expect((await focused(s)).label).toMatch(/^✨ Features/);
      await press(s, 'ArrowRight');
      expect(await focused(s)).toMatchObject({
        tag: 'button',
        cls: 'tab-btn',
        label: expect.stringMatching(/^🎨 Design/),
      });
      expect(
        await s.execute<string>('return document.querySelector("[role=tab][aria-selected=true]").textContent'),
      ).toMatch(/^🎨 Design/);
      await tabTo(s, { tag: 'input', label: 'New design...' });
      await type(s, 'A design idea');
      await press(s, 'Enter');
      await s.waitFor(
        'return [...document.querySelectorAll(".idea-card .card-open")].some((b) => b.textContent === "A design idea")',
        10_000,
      );

      // Back to the features; one is marked done with Space on its check box.
      await tabTo(s, { tag: 'button', cls: 'tab-btn' }, { shift: true });
      await press(s, 'ArrowLeft');
      expect((await focused(s)).label).toMatch(/^✨ Features/);
      await tabTo(s, { tag: 'button', cls: 'idea-check', card: 'First feature' });
      await press(s, 'Space');
      await s.waitFor(
        'return [...document.querySelectorAll(".idea-card.done .card-open")].map((b) => b.textContent).join() === "First feature"',
        10_000,
      );
      await expectFocus(s, { tag: 'button', cls: 'idea-check', card: 'First feature' });

      // Its detail: Enter on the card opens it on the title, which is edited and saved.
      await press(s, 'Tab');
      await expectFocus(s, { tag: 'button', cls: 'card-open', label: 'First feature' });
      await press(s, 'Enter');
      await expectFocus(s, { tag: 'input', cls: 'detail-input' });
      expect(await fieldValue(s)).toBe('First feature');
      await press(s, 'End');
      await type(s, ' edited');
      await press(s, 'Tab');
      await expectFocus(s, { tag: 'textarea', cls: 'detail-input' });
      await type(s, 'Written with keys');
      await tabTo(s, { tag: 'button', label: 'Save' });
      await press(s, 'Enter');
      await s.waitFor(
        'return [...document.querySelectorAll(".idea-card.done .card-open")].map((b) => b.textContent).join() === "First feature edited"',
        10_000,
      );
      await expectFocus(s, { tag: 'button', label: 'Save' });

      // The handle between the panes: a Tab stop the arrows move.
      await tabTo(s, { tag: 'div', cls: 'pane-divider' }, { shift: true });
      await press(s, 'ArrowLeft');
      await press(s, 'ArrowLeft');
      expect(
        await s.execute<string>('return document.querySelector("[role=separator]").getAttribute("aria-valuenow")'),
      ).toBe('460');
      await s.waitFor(
        'return document.querySelector(".detail-pane.open").getBoundingClientRect().width === 460',
        5_000,
      );

      // Back to the list and into the project again through its card's link.
      await tabTo(s, { tag: 'button', label: '← Back' }, { shift: true });
      await press(s, 'Enter');
      await expectFocus(s, { tag: 'h1', label: 'Projects' });
      await tabTo(s, { tag: 'a', cls: 'card-open', label: 'Keyboard plan' });
      await press(s, 'Enter');
      await expectFocus(s, { tag: 'h1', label: 'Keyboard plan' });
      await press(s, 'Tab', { shift: true });
      await expectFocus(s, { tag: 'button', label: '← Back' });
      await press(s, 'Enter');
      await expectFocus(s, { tag: 'h1', label: 'Projects' });

      // The settings: the language list changes with an arrow, and every text with it.
      await tabTo(s, { tag: 'button', label: 'Settings' }, { shift: true });
      await press(s, 'Enter');
      await expectFocus(s, { tag: 'h1', label: 'Settings' });
      await tabTo(s, { tag: 'select', cls: 'lang-select' });
      await press(s, 'ArrowDown');
      await s.waitFor('return document.querySelector("h1").textContent !== "Settings"', 10_000);
      await expectFocus(s, { tag: 'select', cls: 'lang-select' });
      const back = await s.execute<string>('return document.querySelector(".header-left .btn-ghost").textContent');
      expect(back).not.toBe('← Back');
      await tabTo(s, { tag: 'button', label: back }, { shift: true });
      await press(s, 'Enter');
      await waitForList(s);
      const projects = await s.execute<string>('return document.querySelector("h1").textContent');
      expect(projects).not.toBe('Projects');
      await expectFocus(s, { tag: 'h1', label: projects });
    },
  );
});
