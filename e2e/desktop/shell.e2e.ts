import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { afterAll, beforeEach, describe, expect, it } from 'vitest';
import {
  CLOSE_TOOL,
  installRecordingBrowser,
  ORIGIN,
  makeHome,
  programWindow,
  startProgram,
  xdotool,
  type DesktopHome,
  type DriverRun,
} from '../support/desktop';
import { readUntil, sleep } from '../support/desktop-app';

const readLines = (file: string) => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : []);

/** One program for the file's tests, for speed; a test that ends it leaves the next one to start another. */
interface Program {
  home: DesktopHome;
  run: DriverRun;
  recordFile: string;
}

let program: Program | undefined;
let run: DriverRun;
let recordFile: string;

async function endProgram(): Promise<void> {
  await program?.run.stop();
  program?.home.remove();
  program = undefined;
}

const windowSize = () => run.session.execute<number[]>('return [window.innerWidth, window.innerHeight]');

// Each test starts from the same state: a running program at its first page,
// at its opening size, with nothing handed to the browser yet.
beforeEach(async () => {
  if (!program) {
    const home = makeHome();
    const record = installRecordingBrowser(home);
    program = { home, recordFile: record, run: await startProgram(home) };
  }
  ({ run, recordFile } = program);
  writeFileSync(recordFile, '');
  xdotool('windowsize', programWindow(), '1200', '750');
  const size = await readUntil(windowSize, ([width, height]) => width === 1200 && height === 750, 5_000);
  expect(size, 'the window back at its opening size').toEqual([1200, 750]);
  await run.session.navigate(`${ORIGIN}/`);
  await run.session.waitFor('return document.readyState === "complete" && !!window.corvane');
});

afterAll(endProgram);

describe('the window', () => {
  it('is titled Corvane with a 1200 x 750 client area', async () => {
    expect(xdotool('getwindowname', programWindow())).toBe('Corvane');
    expect(await run.session.title()).toBe('Corvane');
    const size = await run.session.execute<number[]>('return [window.innerWidth, window.innerHeight]');
    expect(size).toEqual([1200, 750]);
  });

  it('refuses to become smaller than 800 x 600', async () => {
    const window = programWindow();
    xdotool('windowsize', window, '600', '400');
    // X applies the asked size at once and the program then restores its minimum, so the
    // reading is judged once it has changed and settled, or after 3 s if it never does.
    const size = await readUntil(
      windowSize,
      ([width = 0, height = 0]) => (width !== 1200 || height !== 750) && width >= 800 && height >= 600,
      3_000,
    );
    expect(size[0]).toBeGreaterThanOrEqual(800);
    expect(size[1]).toBeGreaterThanOrEqual(600);
  });

  it('does not zoom with Ctrl and the mouse wheel', async () => {
    // XTEST input, as a user's hand would give it.
    xdotool('mousemove', '600', '400');
    xdotool('keydown', 'ctrl');
    for (let i = 0; i < 3; i++) xdotool('click', '4');
    xdotool('keyup', 'ctrl');
    // Time for a zoom to take effect: the check is that none does.
    await sleep(300);
    const metrics = await run.session.execute<number[]>(
      'return [window.innerWidth, window.devicePixelRatio, window.visualViewport.scale]',
    );
    expect(metrics).toEqual([1200, 1, 1]);
  });
});

describe('serving the interface files', () => {
  it('answers a reload at /settings with the entry page', async () => {
    await run.session.navigate(`${ORIGIN}/settings`);
    await run.session.waitFor('return document.readyState === "complete"');
    // The interface may already have routed on (to /login when signed out); the page itself must be ours.
    const page = await run.session.execute<[string, string, boolean]>(
      'return [document.contentType, document.title, !!document.getElementById("root")]',
    );
    expect(page).toEqual(['text/html', 'Corvane', true]);
    const served = await run.session.executeAsync<[string, boolean]>(`
      const done = arguments[arguments.length - 1];
      Promise.all([fetch('/settings'), fetch('/index.html')])
        .then(async ([route, entry]) => done([route.headers.get('content-type'), (await route.text()) === (await entry.text())]))
        .catch((e) => done(['error ' + e, false]));`);
    expect(served).toEqual(['text/html', true]);
  });

  it('serves the style sheet as text/css and / as text/html', async () => {
    const types = await run.session.executeAsync<string[]>(`
      const done = arguments[arguments.length - 1];
      const css = document.querySelector('link[rel="stylesheet"]').href;
      Promise.all([fetch(css), fetch('/')])
        .then((rs) => done(rs.map((r) => r.status + ' ' + r.headers.get('content-type'))))
        .catch((e) => done(['error ' + e]));`);
    expect(types).toEqual(['200 text/css', '200 text/html']);
  });
});

describe('the bridge', () => {
  it('rejects an unknown command with its name', async () => {
    const outcome = await run.session.executeAsync<string>(`
      const done = arguments[arguments.length - 1];
      window.corvane.invoke('no_such_command', {}).then((v) => done('resolved:' + v), (e) => done('rejected:' + e));`);
    expect(outcome).toBe('rejected:Unknown command: no_such_command');
  });

  it('delivers events to handlers registered at that moment only', async () => {
    // The one event the program emits comes from the sign-in listener: start one and hit it.
    const port = await run.session.executeAsync<string>(`
      const done = arguments[arguments.length - 1];
      window.corvane.invoke('start_oauth_server', {}).then(done, (e) => done('error ' + e));`);
    expect(port).toMatch(/^[1-9][0-9]*$/);
    await run.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__events = [];
      Promise.all([
        window.corvane.listen('google-oauth-callback', (e) => window.__events.push(['kept', e.payload])),
        window.corvane.listen('google-oauth-callback', (e) => window.__events.push(['stopped', e.payload])),
        window.corvane.listen('other-event', (e) => window.__events.push(['other', e.payload])),
      ]).then(([, stop]) => { stop(); done(); });`);
    const reply = await fetch(`http://127.0.0.1:${port}/?code=abc&state=xyz`);
    expect(reply.status).toBe(200);
    const events = await run.session.waitFor<string[][]>('return window.__events.length && window.__events');
    // Time for a late delivery to the stopped or the other handler: the check is that none comes.
    await sleep(300);
    expect(await run.session.execute('return window.__events')).toEqual([
      ['kept', `http://127.0.0.1:${port}/?code=abc&state=xyz`],
    ]);
    expect(events.length).toBe(1);
  });
});

describe('the URL opener', () => {
  it('refuses a file address', async () => {
    const outcome = await run.session.executeAsync<string>(`
      const done = arguments[arguments.length - 1];
      window.corvane.openUrl('file:///etc/passwd').then(() => done('resolved'), (e) => done('rejected:' + e));`);
    expect(outcome).toMatch(/^rejected:Not allowed to open this address/);
    expect(readLines(recordFile)).toEqual([]);
  });

  it('hands a target=_blank https link to the default browser, but not a middle or Alt click', async () => {
    const href = 'https://example.com/docs?from=corvane';
    await run.session.execute(
      `
      const a = document.createElement('a');
      a.id = 'outbound'; a.href = arguments[0]; a.target = '_blank';
      a.innerHTML = '<span id="inside">Open the docs</span>';
      a.style = 'position:fixed;left:100px;top:100px;padding:20px;background:#ccc;z-index:9';
      document.body.append(a);`,
      href,
    );
    // Real X input: the driver's own pointer actions report every button as the primary one.
    const [x, y] = await run.session.execute<number[]>(
      'const r = document.getElementById("inside").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]',
    );
    // XTEST input at the link's place on screen (the window sits at the origin of a bare Xvfb).
    xdotool('mousemove', String(x), String(y));
    xdotool('click', '2');
    xdotool('keydown', 'alt');
    xdotool('click', '1');
    xdotool('keyup', 'alt');
    // Time for the browser to be started, as it is on a left click below: the check is that it is not.
    await sleep(1500);
    expect(readLines(recordFile)).toEqual([]);
    expect(await run.session.url()).toMatch(/^corvane:\/\/localhost\//);

    xdotool('click', '1');
    expect(
      await readUntil(
        async () => readLines(recordFile),
        (lines) => lines.length > 0,
        10_000,
      ),
    ).toEqual([href]);
    expect(await run.session.url()).toMatch(/^corvane:\/\/localhost\//);
  });
});

describe('closing', () => {
  it('ends the process when the window is closed', async () => {
    const window = programWindow();
    const pid = Number(xdotool('getwindowpid', window));
    expect(pid).toBeGreaterThan(0);
    // This test ends the program it closes; the next test starts another.
    const closed = spawnSync(CLOSE_TOOL, [window]);
    expect(closed.status).toBe(0);
    const ended = async () => !existsSync(`/proc/${pid}`) || readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z');
    expect(await readUntil(ended, Boolean, 10_000)).toBe(true);
    await endProgram();
  });
});
