import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { afterEach, describe, expect, it } from 'vitest';
import {
  APP,
  CLOSE_TOOL,
  exitRecordingLauncher,
  makeHome,
  ORIGIN,
  programProcesses,
  programWindow,
  programWindows,
  startProgram,
  xdotool,
  type DesktopHome,
  type DriverRun,
} from '../support/desktop';
import { eventually, sleep } from '../support/desktop-app';

const ended = (program: { exitStatus(): string | undefined }) =>
  eventually('the program to end', program.exitStatus, 5_000);

/** Sends the window manager's close; returns when it was sent. */
function requestClose(window: string): number {
  expect(spawnSync(CLOSE_TOOL, [window]).status).toBe(0);
  return Date.now();
}

// Each test ends its program, so each gets its own home and run.
let home: DesktopHome | undefined;
let run: DriverRun | undefined;
const extraProcesses: ChildProcess[] = [];

afterEach(async () => {
  await run?.stop();
  // A program the driver did not end (it ends the launcher script) must not outlive its test.
  if (home) for (const pid of programProcesses(home)) process.kill(pid, 'SIGKILL');
  for (const child of extraProcesses.splice(0)) child.kill();
  home?.remove();
  run = undefined;
  home = undefined;
});

/**
 * A program whose page listens for close-requested, recording each payload in
 * window.__asked, and answers the n-th request with `answers[n]` after
 * `answerAfterMs` (never when null, nor past the list). Any other close_window
 * or keep_window from the page (the interface's own answer) is held back, so
 * that the test alone decides when and how the page answers.
 */
async function startListening(answerAfterMs: number | null, answers: readonly string[] = ['close_window']) {
  home = makeHome();
  const launcher = exitRecordingLauncher(home);
  run = await startProgram(home, {}, launcher.binary);
  const gated = await run.session.executeAsync<boolean>(
    `const done = arguments[arguments.length - 1];
     const answerAfter = arguments[0];
     const answers = arguments[1];
     const channel = window.webkit.messageHandlers.corvane;
     const send = channel.postMessage.bind(channel);
     let ours = false;
     const gate = (text) => {
       const message = JSON.parse(text);
       const answer = message.kind === 'invoke' && ['close_window', 'keep_window'].includes(message.name);
       return answer && !ours ? undefined : send(text);
     };
     channel.postMessage = gate;
     window.__asked = [];
     window.corvane.listen('close-requested', (event) => {
       window.__asked.push(event.payload);
       const command = answers[window.__asked.length - 1];
       if (answerAfter === null || command === undefined) return;
       setTimeout(() => {
         ours = true;
         window.corvane.invoke(command);
         ours = false;
       }, answerAfter);
     }).then(() => done(channel.postMessage === gate));`,
    answerAfterMs,
    answers,
  );
  expect(gated).toBe(true);
  const session = run.session;
  return {
    session,
    window: programWindow(),
    exitStatus: launcher.exitStatus,
    /** What the page has been asked so far, once it has been asked at least `times`. */
    asked: (times = 1) =>
      session.waitFor<unknown[]>('return window.__asked.length >= arguments[0] && window.__asked', 5_000, times),
  };
}

describe('closing the window', () => {
  it('lets the interface answer first, then ends with success', async () => {
    const program = await startListening(500);
    const closedAt = requestClose(program.window);
    expect(await program.asked()).toEqual([null]);
    expect(programWindows()).toEqual([program.window]);

    const status = await ended(program);
    const endedAt = Date.now();
    expect(status).toBe('0');
    expect(endedAt - closedAt).toBeGreaterThanOrEqual(450);
    expect(endedAt - closedAt).toBeLessThan(3_000);
    expect(programWindows()).toEqual([]);
  });

  it('closes by itself when the interface does not answer within five seconds', async () => {
    const program = await startListening(null);
    const closedAt = requestClose(program.window);
    expect(await program.asked()).toEqual([null]);
    // Most of the five seconds pass unanswered: the check is that the window stays meanwhile.
    await sleep(3_500 - (Date.now() - closedAt));
    expect(programWindows()).toEqual([program.window]);

    const status = await ended(program);
    const endedAt = Date.now();
    expect(status).toBe('0');
    expect(endedAt - closedAt).toBeGreaterThanOrEqual(4_800);
    expect(endedAt - closedAt).toBeLessThan(7_000);
    expect(programWindows()).toEqual([]);
  });

  it('closes at once on a second close request while the interface has not answered', async () => {
    const program = await startListening(null);
    requestClose(program.window);
    expect(await program.asked()).toEqual([null]);
    expect(programWindows()).toEqual([program.window]);
    const secondAt = requestClose(program.window);

    const status = await ended(program);
    expect(status).toBe('0');
    expect(Date.now() - secondAt).toBeLessThan(1_500);
  });

  it('stays open when the interface answers keep_window, and asks again on the next close', async () => {
    const program = await startListening(200, ['keep_window']);
    const firstAt = requestClose(program.window);
    expect(await program.asked()).toEqual([null]);
    await sleep(2_000 - (Date.now() - firstAt));
    const secondAt = requestClose(program.window);
    expect(await program.asked(2)).toEqual([null, null]);
    // Past the time the first request had for its answer: keeping it ended that wait.
    await sleep(6_000 - (Date.now() - firstAt));
    expect(programWindows()).toEqual([program.window]);
    expect(program.exitStatus()).toBeUndefined();

    // The second request, unanswered, has its own five seconds.
    const status = await ended(program);
    const endedAt = Date.now();
    expect(status).toBe('0');
    expect(endedAt - secondAt).toBeGreaterThanOrEqual(4_800);
    expect(endedAt - secondAt).toBeLessThan(7_000);
  });

  it('closes at once when the page that listened has been replaced by one that does not', async () => {
    const program = await startListening(null);
    // The view goes nowhere but the interface's files; its page icon, opened
    // on its own, is a page without the interface, so nothing there listens.
    await program.session.navigate(`${ORIGIN}/corvane.svg`);
    expect(await program.session.execute('return document.documentElement.localName')).toBe('svg');
    const closedAt = requestClose(program.window);

    const status = await ended(program);
    expect(status).toBe('0');
    expect(Date.now() - closedAt).toBeLessThan(1_500);
  });
});

/** A private session bus, for the launches that find each other through it. */
async function startSessionBus(): Promise<string> {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  extraProcesses.push(daemon);
  const address = await new Promise<string>((done, fail) => {
    let text = '';
    daemon.stdout.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) done(text.trim());
    });
    daemon.once('exit', (code) => fail(new Error(`dbus-daemon ended with ${code}`)));
  });
  return address;
}

function launchAgain(env: Record<string, string>): Promise<{ code: number | null; ms: number }> {
  const started = Date.now();
  const child = spawn(APP, [], { env: { ...process.env, ...env }, stdio: ['ignore', 'inherit', 'inherit'] });
  extraProcesses.push(child);
  return new Promise((done) => child.once('exit', (code) => done({ code, ms: Date.now() - started })));
}

describe('one program per profile', () => {
  const cases = [
    { name: 'without a session bus (the profile lock)', bus: false },
    { name: 'on a session bus (the desktop application)', bus: true },
  ];
  it.each(cases)('a second launch $name brings the window back and ends with success', async ({ bus }) => {
    home = makeHome();
    const env: Record<string, string> = { ...home.env, DISPLAY: process.env.DISPLAY ?? '' };
    if (bus) env.DBUS_SESSION_BUS_ADDRESS = await startSessionBus();
    run = await startProgram(home, env);
    const window = programWindow();
    expect(programProcesses(home)).toHaveLength(1);
    if (bus) {
      const names = spawnSync(
        'dbus-send',
        [
          '--session',
          '--print-reply',
          '--dest=org.freedesktop.DBus',
          '/org/freedesktop/DBus',
          'org.freedesktop.DBus.ListNames',
        ],
        { env, encoding: 'utf8' },
      );
      expect(names.stdout).toMatch(/"com\.velmorin\.corvane\.p[0-9a-f]{16}"/);
    }
    // Hidden, so that presenting it shows in the window list of a display without a window manager.
    xdotool('windowunmap', window);
    await eventually('the window to be hidden', () => (programWindows().length === 0 ? true : undefined), 5_000);

    const second = await launchAgain(env);
    expect(second.code).toBe(0);
    expect(second.ms).toBeLessThan(5_000);
    await eventually('the window to be shown again', () => (programWindows().length === 1 ? true : undefined), 5_000);
    expect(programWindows()).toEqual([window]);
    expect(programProcesses(home)).toHaveLength(1);
    expect(await run.session.title()).toBe('Corvane');
  });
});
