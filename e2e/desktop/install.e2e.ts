// The program as a user gets it: the install rules' desktop entry and AppStream
// record pass the desktop's own validators, and the Debian package installs,
// starts from the system's bin folder with its window, and removes cleanly.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CLOSE_TOOL, makeHome, programWindows, type DesktopHome } from '../support/desktop';
import { eventually } from '../support/desktop-app';

const ROOT = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const SHELL_BUILD = join(ROOT, 'build/shell');
const ID = 'com.velmorin.corvane';
const VERSION = (JSON.parse(readFileSync(join(ROOT, 'package.json'), 'utf8')) as { version: string }).version;
const ICON_SIZES = [16, 24, 32, 48, 64, 256];

function run(command: string, args: string[], options: { cwd?: string; env?: NodeJS.ProcessEnv } = {}): string {
  const result = spawnSync(command, args, { encoding: 'utf8', ...options });
  if (result.status !== 0)
    throw new Error(`${command} ${args.join(' ')} failed (${result.status}):\n${result.stdout}${result.stderr}`);
  return result.stdout + result.stderr;
}

const packageInstalled = () => {
  const query = spawnSync('dpkg-query', ['-W', '-f=${Status}', 'corvane'], { encoding: 'utf8' });
  return query.status === 0 && query.stdout.includes('install ok installed');
};

let scratch: string;

beforeAll(() => {
  scratch = mkdtempSync(join(tmpdir(), 'corvane-install-'));
});

afterAll(() => rmSync(scratch, { recursive: true, force: true }));

describe('make install', () => {
  it('lays out the program, its desktop entry, icons and AppStream record under PREFIX in DESTDIR', () => {
    const stage = join(scratch, 'stage');
    run('cmake', ['--install', SHELL_BUILD, '--prefix', '/opt/corvane-test'], {
      env: { ...process.env, DESTDIR: stage },
    });
    const prefix = join(stage, 'opt/corvane-test');
    const expected = [
      'bin/corvane',
      `share/applications/${ID}.desktop`,
      `share/metainfo/${ID}.metainfo.xml`,
      ...ICON_SIZES.map((n) => `share/icons/hicolor/${n}x${n}/apps/${ID}.png`),
    ];
    expect(expected.filter((file) => !existsSync(join(prefix, file)))).toEqual([]);
    // Each icon is the size its folder says.
    for (const n of ICON_SIZES) {
      expect(run('identify', ['-format', '%wx%h', join(prefix, `share/icons/hicolor/${n}x${n}/apps/${ID}.png`)])).toBe(
        `${n}x${n}`,
      );
    }
    // Both validators print nothing but a success line when the files are clean.
    expect(run('desktop-file-validate', [join(prefix, `share/applications/${ID}.desktop`)])).toBe('');
    run('appstreamcli', ['validate', '--no-net', '--pedantic', join(prefix, `share/metainfo/${ID}.metainfo.xml`)]);
    const metainfo = readFileSync(join(prefix, `share/metainfo/${ID}.metainfo.xml`), 'utf8');
    expect(metainfo).toContain(`<release version="${VERSION}"`);
    expect(metainfo).toContain(`<launchable type="desktop-id">${ID}.desktop</launchable>`);
  });
});

describe('the Debian package', () => {
  let program: ChildProcess | undefined;
  let home: DesktopHome | undefined;

  afterAll(async () => {
    if (program && program.exitCode === null) {
      program.kill('SIGKILL');
      await new Promise((done) => program?.once('exit', done));
    }
    home?.remove();
    if (packageInstalled()) run('dpkg', ['-r', 'corvane']);
  });

  it('installs, starts from /usr/bin with its window named as its desktop entry says, and removes', async () => {
    // The test would replace a package someone installed on purpose.
    expect(packageInstalled(), 'a corvane package is installed already; remove it before this test').toBe(false);
    const out = join(scratch, 'package');
    run('cpack', ['-B', out], { cwd: SHELL_BUILD });
    const debs = readdirSync(out).filter((name) => name.endsWith('.deb'));
    expect(debs).toEqual([`corvane_${VERSION}_amd64.deb`]);
    const deb = join(out, debs[0]!);

    const fields = run('dpkg-deb', ['-f', deb, 'Package', 'Version', 'Section', 'Maintainer', 'Depends']);
    expect(fields).toContain(`Version: ${VERSION}`);
    expect(fields).toMatch(/^Section: \S+$/m);
    expect(fields).toMatch(/^Maintainer: \S.*<\S+@\S+>$/m);
    for (const library of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libbrotli1']) expect(fields).toContain(library);

    run('dpkg', ['-i', deb]);
    expect(packageInstalled()).toBe(true);
    expect(existsSync(`/usr/share/applications/${ID}.desktop`)).toBe(true);

    home = makeHome();
    program = spawn('/usr/bin/corvane', [], { env: { ...process.env, ...home.env }, stdio: 'ignore' });
    const window = await eventually('the installed program window', () => {
      const ids = programWindows();
      return ids.length === 1 ? ids[0] : undefined;
    });
    const pid = Number(run('xdotool', ['getwindowpid', window]).trim());
    expect(pid).toBe(program.pid);
    const startupClass = /^StartupWMClass=(.*)$/m.exec(
      readFileSync(`/usr/share/applications/${ID}.desktop`, 'utf8'),
    )?.[1];
    expect(startupClass).toBe(ID);
    expect(run('xprop', ['-id', window, 'WM_CLASS']).trim()).toBe(
      `WM_CLASS(STRING) = "${startupClass}", "${startupClass}"`,
    );

    const exited = new Promise<number | null>((done) => program?.once('exit', done));
    run(CLOSE_TOOL, [window]);
    expect(await exited).toBe(0);

    run('dpkg', ['-r', 'corvane']);
    expect(packageInstalled()).toBe(false);
    expect(existsSync('/usr/bin/corvane')).toBe(false);
  });
});
