// The window opens as it was closed: its size and place, and whether it was
// maximised; a damaged state file or a place off every monitor never keeps it
// from opening.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { APP, CLOSE_TOOL, makeHome, programWindows, xdotool, type DesktopHome } from '../support/desktop';
import { eventually, readUntil, sleep } from '../support/desktop-app';

interface Running {
  child: ChildProcess;
  window: string;
}

interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

let home: DesktopHome | undefined;
let running: Running | undefined;
let windowManager: ChildProcess | undefined;

const stateFile = (h: DesktopHome) => join(h.env.XDG_DATA_HOME!, 'com.velmorin.corvane', 'window-state');

async function start(h: DesktopHome): Promise<Running> {
  const child = spawn(APP, [], { env: { ...process.env, ...h.env }, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  child.stderr.on('data', (chunk: Buffer) => (said += chunk.toString()));
  running = { child, window: '' };
  // This start's own window, found by its process: a stray window of another
  // program on the display neither hides nor stands in for it.
  const own = () =>
    spawnSync('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(child.pid), '--name', '^Corvane$'], {
      encoding: 'utf8',
    })
      .stdout.split('\n')
      .filter(Boolean);
  try {
    running.window = await eventually(
      'the program window',
      () => {
        if (child.exitCode !== null) throw new Error(`the program ended (${child.exitCode}) before its window showed`);
        const ids = own();
        return ids.length === 1 ? ids[0] : undefined;
      },
      30_000,
    );
  } catch (error) {
    const seen = `its windows: [${own().join(', ')}], every Corvane window: [${programWindows().join(', ')}]`;
    throw new Error(`${(error as Error).message}; ${seen}; it said:\n${said}`, { cause: error });
  }
  return running;
}

/** Closes as the window manager does and waits for the program to end. */
async function close(program: Running): Promise<void> {
  const exited = new Promise<number | null>((done) => program.child.once('exit', done));
  expect(spawnSync(CLOSE_TOOL, [program.window]).status).toBe(0);
  expect(await exited).toBe(0);
  running = undefined;
}

/** The client area's place on the screen and its size. */
function geometry(window: string): Geometry {
  const read = spawnSync('xwininfo', ['-id', window], { encoding: 'utf8' });
  if (read.status !== 0) throw new Error(`xwininfo -id ${window}: ${read.stderr}`);
  const info = read.stdout;
  const field = (label: string) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return {
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
  };
}

/** Reads the geometry until it settles on what `done` accepts, or returns the last reading after 5 s. */
const settled = (window: string, done: (g: Geometry) => boolean) =>
  readUntil(async () => geometry(window), done, 5_000);

const netState = (window: string) => spawnSync('xprop', ['-id', window, '_NET_WM_STATE'], { encoding: 'utf8' }).stdout;
const maximized = (window: string) =>
  /_NET_WM_STATE_MAXIMIZED_VERT/.test(netState(window)) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(netState(window));

/** Whether some window manager already looks after the display (a developer's desktop). */
const managed = () =>
  spawnSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' }).stdout.includes('window id');

afterEach(async () => {
  if (running && running.child.exitCode === null) {
    const exited = new Promise((done) => running?.child.once('exit', done));
    running.child.kill('SIGKILL');
    await exited;
  }
  running = undefined;
  home?.remove();
  home = undefined;
});

afterAll(async () => {
  if (windowManager && windowManager.exitCode === null) {
    const exited = new Promise((done) => windowManager?.once('exit', done));
    windowManager.kill();
    await exited;
  }
});

describe('the window', () => {
  it('opens at the size and place it was closed at', async () => {
    home = makeHome();
    const first = await start(home);
    xdotool('windowsize', first.window, '900', '640');
    xdotool('windowmove', first.window, '130', '90');
    const moved = await settled(first.window, (g) => g.width === 900 && g.height === 640 && g.x === 130 && g.y === 90);
    expect(moved).toEqual({ x: 130, y: 90, width: 900, height: 640 });
    await close(first);
    expect(readFileSync(stateFile(home), 'utf8')).toMatch(/^width=900\nheight=640\nx=130\ny=90\nmaximized=false\n$/);

    const second = await start(home);
    expect(await settled(second.window, (g) => g.width === 900)).toEqual({ x: 130, y: 90, width: 900, height: 640 });
    await close(second);
  });

  it.each([
    ['damaged', 'width=\u0000\u00ff\nheight=lots\n'],
    ['absurd', 'width=99999999\nheight=-3\nx=1\ny=1\n'],
  ])('opens at its default size from a %s state file', async (_, text) => {
    home = makeHome();
    mkdirSync(join(home.env.XDG_DATA_HOME!, 'com.velmorin.corvane'), { recursive: true });
    writeFileSync(stateFile(home), text);
    const program = await start(home);
    const opened = await settled(program.window, (g) => g.width === 1200);
    expect([opened.width, opened.height]).toEqual([1200, 750]);
    await close(program);
    // The close writes a good file over the damaged one.
    expect(readFileSync(stateFile(home), 'utf8')).toMatch(/^width=1200\nheight=750\n/);
  });

  it('opens centred when its saved place is off every monitor', async () => {
    home = makeHome();
    mkdirSync(join(home.env.XDG_DATA_HOME!, 'com.velmorin.corvane'), { recursive: true });
    writeFileSync(stateFile(home), 'width=900\nheight=640\nx=20000\ny=-9000\nmaximized=false\n');
    // Through the checking helper: a display that cannot be read stops the test
    // here instead of counting as a screen 0 px wide.
    const screen = xdotool('getdisplaygeometry').split(' ').map(Number);
    const program = await start(home);
    const opened = await settled(program.window, (g) => g.width === 900);
    expect([opened.width, opened.height]).toEqual([900, 640]);
    // Centred on the screen, give or take the frame a window manager adds.
    expect(Math.abs(opened.x + opened.width / 2 - screen[0]! / 2)).toBeLessThanOrEqual(10);
    expect(Math.abs(opened.y + opened.height / 2 - screen[1]! / 2)).toBeLessThanOrEqual(30);
    await close(program);
  });

  it('opens maximised when it was closed maximised, and unmaximises to its earlier size', async () => {
    // Maximising needs a window manager: the display's own, or Openbox started here.
    if (!managed()) {
      const wm = spawn('openbox', ['--sm-disable'], {
        stdio: ['ignore', 'ignore', 'pipe'],
        env: { ...process.env, HOME: '/nonexistent', XDG_CONFIG_HOME: '/nonexistent' },
      });
      windowManager = wm;
      let said = '';
      wm.stderr.on('data', (chunk: Buffer) => (said += chunk.toString()));
      await eventually(
        'the window manager',
        () => {
          if (wm.exitCode !== null) throw new Error(`openbox ended (${wm.exitCode}): ${said}`);
          return managed() ? true : undefined;
        },
        30_000,
      );
    }
    home = makeHome();
    const first = await start(home);
    xdotool('windowsize', first.window, '1000', '700');
    await settled(first.window, (g) => g.width === 1000 && g.height === 700);
    await toggleMaximised(first.window);
    await eventually('the window maximised', () => (maximized(first.window) ? true : undefined));
    await close(first);
    expect(readFileSync(stateFile(home), 'utf8')).toMatch(
      /^width=1000\nheight=700\n(x=-?\d+\ny=-?\d+\n)?maximized=true\n$/,
    );

    const second = await start(home);
    await eventually('the window opened maximised', () => (maximized(second.window) ? true : undefined));
    await toggleMaximised(second.window);
    const restored = await settled(second.window, (g) => g.width === 1000 && g.height === 700);
    expect([restored.width, restored.height]).toEqual([1000, 700]);
    expect(maximized(second.window)).toBe(false);
    await close(second);
  });
});

/** A double click on the title bar, as a user maximises and restores a window. */
async function toggleMaximised(window: string): Promise<void> {
  const { x, y, width } = geometry(window);
  xdotool('mousemove', String(x + Math.round(width / 2)), String(y - 8));
  xdotool('click', '--repeat', '2', '--delay', '80', '1');
  await sleep(200);
}
