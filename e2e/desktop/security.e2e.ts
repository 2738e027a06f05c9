// Only the interface reaches the shell, and the window shows nothing but the
// interface: its content policy, the view's navigation policy and the bridge's
// sender check, in the real program.
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { connect } from 'node:net';
import { join, relative } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, onTestFinished } from 'vitest';
import { readConfig } from '../../ui/data/config';
import {
  APP,
  installRecordingBrowser,
  makeHome,
  ORIGIN,
  programWindow,
  programWindows,
  startProgram,
  xdotool,
  type DesktopHome,
  type DriverRun,
} from '../support/desktop';
import {
  accountUid,
  cloudDocuments,
  createProject,
  live,
  mergeCloudDocument,
  newEmail,
  readUntil,
  signUp,
  sleep,
  submitQuickIdea,
  waitForIdea,
  waitForSignIn,
} from '../support/desktop-app';
import { BUILT_UI } from '../support/static-server';

const readLines = (file: string) => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : []);

/** A launcher that keeps the program's own log (its stderr) in a file. */
function loggingLauncher(home: DesktopHome): { binary: string; log: string } {
  const binary = join(home.root, 'logged-corvane.sh');
  const log = join(home.root, 'program.log');
  const quote = (text: string) => `'${text.replace(/'/g, `'\\''`)}'`;
  writeFileSync(binary, `#!/bin/sh\nexec ${quote(APP)} "$@" 2>>${quote(log)}\n`);
  chmodSync(binary, 0o755);
  return { binary, log };
}

/** A page elsewhere on this machine that records every request it gets. */
interface Elsewhere {
  origin: string;
  requests: string[];
  close(): void;
}

async function serveElsewhere(): Promise<Elsewhere> {
  const requests: string[] = [];
  const server: Server = createServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    res.writeHead(200, { 'Content-Type': 'text/html', 'Access-Control-Allow-Origin': '*' });
    res.end('<!doctype html><title>elsewhere</title>');
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return { origin: `http://127.0.0.1:${port}`, requests, close: () => server.close() };
}

/** The program's listening TCP ports. */
function listeningPorts(pid: number): string[] {
  const sockets = spawnSync('ss', ['-Hltnp'], { encoding: 'utf8' }).stdout;
  return sockets
    .split('\n')
    .filter((line) => line.includes(`pid=${pid},`))
    .map((line) => line.trim().split(/\s+/)[3] ?? '')
    .sort();
}

/** Reads until two readings 200 ms apart agree, so that a count is taken once the program is quiet. */
async function steady<T>(read: () => T, limitMs = 5_000): Promise<T> {
  const deadline = Date.now() + limitMs;
  let last = read();
  for (;;) {
    await sleep(200);
    const now = read();
    if (JSON.stringify(now) === JSON.stringify(last) || Date.now() > deadline) return now;
    last = now;
  }
}

/** What the program holds open: its sockets and its threads, as the kernel counts them. */
function heldByProgram(pid: number): { sockets: number; threads: number } {
  const descriptors = readdirSync(`/proc/${pid}/fd`).flatMap((fd) => {
    try {
      return [readlinkSync(`/proc/${pid}/fd/${fd}`)];
    } catch {
      return []; // closed while listed
    }
  });
  return {
    sockets: descriptors.filter((target) => target.startsWith('socket:')).length,
    threads: readdirSync(`/proc/${pid}/task`).length,
  };
}

/** One program for the file's tests, for speed; a test that signs in ends it, and the next one starts another. */
interface Program {
  home: DesktopHome;
  run: DriverRun;
  opened: string;
  log: string;
}

let program: Program | undefined;
let run: DriverRun;
let opened: string;
let elsewhere: Elsewhere;
/** How much of the program's log and of the browser's record came before the running test. */
let logMark = 0;
let openedMark = 0;

const programLog = () => (program && existsSync(program.log) ? readFileSync(program.log, 'utf8').slice(logMark) : '');
const openedNow = () => readLines(opened).slice(openedMark);
/** Reads the program's log until it holds `line`; returns the log for the test to judge. */
const logWith = (line: string) =>
  readUntil(
    async () => programLog(),
    (text) => text.includes(line),
    10_000,
  );

async function endProgram(): Promise<void> {
  await program?.run.stop();
  program?.home.remove();
  program = undefined;
}

beforeAll(async () => {
  elsewhere = await serveElsewhere();
});

// Each test starts on a signed-out program's sign-in page, freshly loaded, with
// nothing yet logged, opened or asked of the other server in its time.
beforeEach(async () => {
  if (!program) {
    const home = makeHome();
    const record = installRecordingBrowser(home);
    const launcher = loggingLauncher(home);
    program = { home, opened: record, log: launcher.log, run: await startProgram(home, {}, launcher.binary) };
  }
  ({ run, opened } = program);
  logMark = existsSync(program.log) ? readFileSync(program.log, 'utf8').length : 0;
  openedMark = readLines(opened).length;
  elsewhere.requests.length = 0;
  await run.session.navigate(`${ORIGIN}/login`);
  await waitForSignIn(run.session);
});

afterAll(async () => {
  await endProgram();
  // Unset when the set-up failed before it.
  // eslint-disable-next-line @typescript-eslint/no-unnecessary-condition
  elsewhere?.close();
});

describe('the content policy', () => {
  it('lets the interface start with nothing blocked or refused', async () => {
    // The page was loaded afresh before the test: the entry page's inline script ran under the policy, and the web font was drawn.
    expect(
      await run.session.execute('return [typeof window.$RefreshReg$, document.fonts.check("16px Montserrat")]'),
    ).toEqual(['function', true]);
    // Time for a late block or refusal to be logged: the check is that none is.
    await sleep(1000);
    expect(programLog()).not.toMatch(/\[(page|shell|bridge)\]/);
  });

  it('comes with every interface file and lets the page reach only its own files and its cloud', async () => {
    // Every file of the build the program embeds, and routes that are no file.
    const built = readdirSync(BUILT_UI, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => `/${relative(BUILT_UI, join(entry.parentPath, entry.name))}`);
    expect(built).toEqual(
      expect.arrayContaining([
        '/index.html',
        expect.stringMatching(/^\/assets\/logo-.*\.png$/),
        expect.stringMatching(/\.woff2$/),
      ]),
    );
    const answers = await run.session.executeAsync<[string, number, string | null][]>(
      `
      const done = arguments[arguments.length - 1];
      Promise.all(arguments[0].map((path) => fetch(path).then((response) => [path, response.status, response.headers.get('content-security-policy')])))
        .then(done, (error) => done([['error', 0, String(error)]]));`,
      ['/', '/login', '/project/x/y', ...built],
    );
    expect(answers.filter(([, status]) => status !== 200)).toEqual([]);
    const policies = new Set(answers.map(([, , policy]) => policy));
    expect(policies.size).toBe(1);
    const [policy] = [...policies];
    expect(policy).toBeTruthy();

    const directives = new Map(
      (policy ?? '').split(';').map((part) => {
        const [name = '', ...sources] = part.trim().split(/\s+/);
        return [name, sources] as const;
      }),
    );
    const config = readConfig(process.env);
    if (!config.emulators) throw new Error('the desktop tests run against the local cloud');
    expect(directives.get('connect-src')).toEqual([
      "'self'",
      `http://${config.emulators.auth}`,
      `http://${config.emulators.firestore}`,
      new URL(config.google.tokenOrigin).origin,
    ]);
    expect(directives.get('script-src')).toEqual(["'self'", expect.stringMatching(/^'sha256-[A-Za-z0-9+/]{43}='$/)]);
    expect(
      Object.fromEntries([...directives].filter(([name]) => name !== 'connect-src' && name !== 'script-src')),
    ).toEqual({
      'default-src': ["'self'"],
      'style-src': ["'self'"],
      'img-src': ["'self'", 'data:', 'blob:'],
      'font-src': ["'self'"],
      'frame-src': ["'none'"],
      'object-src': ["'none'"],
      'base-uri': ["'none'"],
      'form-action': ["'none'"],
    });
  });

  it('blocks a fetch to an address it does not list, and logs it in the page and in the program', async () => {
    const url = `${elsewhere.origin}/not-listed?from=page`;
    const outcome = await run.session.executeAsync<[string, string[]]>(
      `
      const done = arguments[arguments.length - 1];
      const logged = [];
      const original = console.error;
      console.error = (...parts) => { logged.push(parts.join(' ')); original.apply(console, parts); };
      fetch(arguments[0]).then((r) => 'fetched ' + r.status, (e) => 'failed ' + e.name)
        .then((result) => setTimeout(() => { console.error = original; done([result, logged]); }, 300));`,
      url,
    );
    const [result, logged] = outcome;
    expect(result).toBe('failed TypeError');
    expect(logged).toEqual([expect.stringContaining(`[csp] Content-Security-Policy blocked ${url} (connect-src)`)]);
    expect(elsewhere.requests).toEqual([]);
    expect(await logWith(`[page] Content-Security-Policy blocked ${url} (connect-src)`)).toContain(
      `[page] Content-Security-Policy blocked ${url} (connect-src)`,
    );
  });
});

describe('the view', () => {
  const inPage = (script: string) => (url: string) => run.session.execute(script, url).then(() => undefined);
  const refused = (url: string) => `[shell] refused to load ${url}\n`;

  // Each way a page, or a hand, could take the window elsewhere, and what the program logs about it.
  const ways = [
    { how: 'an assignment to location', act: inPage('location.href = arguments[0];'), logged: refused },
    {
      how: 'a plain link click',
      act: inPage('const a = document.createElement("a"); a.href = arguments[0]; document.body.append(a); a.click();'),
      logged: refused,
    },
    {
      how: 'a middle click on a link',
      act: async (url: string) => {
        // Real X input: a new window is asked for only on a user's click.
        const [x, y] = await run.session.execute<number[]>(
          `const a = document.createElement('a');
           a.href = arguments[0]; a.textContent = 'elsewhere';
           a.style = 'position:fixed;left:200px;top:200px;padding:30px;background:#ccc;z-index:9';
           document.body.append(a);
           const r = a.getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`,
          url,
        );
        xdotool('mousemove', String(x), String(y));
        xdotool('click', '2');
      },
      logged: refused,
    },
    // Without a user's click, WebKit's popup blocking refuses it before the shell is asked.
    { how: 'window.open', act: inPage('window.open(arguments[0]);'), logged: null },
    {
      how: 'a form sent there',
      act: inPage(
        'const f = document.createElement("form"); f.method = "post"; f.action = arguments[0]; document.body.append(f); f.submit();',
      ),
      logged: (url: string) => `[page] Content-Security-Policy blocked ${url} (form-action)`,
    },
  ];

  it('opens no second window, not even of the interface', async () => {
    const [x, y] = await run.session.execute<number[]>(`
      const a = document.createElement('a');
      a.href = '/settings?in=new-window'; a.target = '_blank'; a.textContent = 'settings';
      a.style = 'position:fixed;left:200px;top:300px;padding:30px;background:#ccc;z-index:9';
      document.body.append(a);
      window.__samePage = true;
      const r = a.getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`);
    xdotool('mousemove', String(x), String(y));
    xdotool('click', '1');
    const refusal = '[shell] refused to load corvane://localhost/settings?in=new-window in a new window\n';
    expect(await logWith(refusal)).toContain(refusal);
    expect(programWindows()).toHaveLength(1);
    expect(await run.session.execute('return window.__samePage === true && location.pathname')).toBe('/login');
  });

  it.each(ways)('stays on the interface after $how to another address', async ({ how, act, logged }) => {
    const url = `${elsewhere.origin}/top?by=${encodeURIComponent(how)}`;
    await run.session.execute('window.__samePage = true;');
    await act(url);
    if (logged) expect(await logWith(logged(url))).toContain(logged(url));
    // Refused before the shell is asked, this way leaves no line to wait for: time for it to go wrong instead.
    else await sleep(1500);
    expect(await run.session.url()).toMatch(/^corvane:\/\/localhost\//);
    expect(await run.session.execute('return window.__samePage === true && !!document.getElementById("root")')).toBe(
      true,
    );
    expect(programWindows()).toHaveLength(1);
    expect(elsewhere.requests).toEqual([]);
  });
});

describe('the bridge', () => {
  it('does not answer a frame inserted into the page, and still answers the page', async () => {
    const pid = Number(xdotool('getwindowpid', programWindow()));
    const portsBefore = listeningPorts(pid);
    await run.session.execute(
      `
      const blank = document.createElement('iframe');
      blank.id = 'inserted';
      const foreign = document.createElement('iframe');
      foreign.src = arguments[0];
      document.body.append(blank, foreign);`,
      `${elsewhere.origin}/framed`,
    );

    // From inside the frame: WebKit gives every frame the message handler itself.
    await run.session.switchToFrame(await run.session.find('#inserted'));
    const fromFrame = await run.session.executeAsync<string[]>(
      `
      const done = arguments[arguments.length - 1];
      const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.corvane;
      if (!channel) { done(['no handler']); return; }
      const outcome = (message) => channel.postMessage(JSON.stringify(message)).then((value) => 'answered ' + value, (error) => 'refused ' + error.message);
      Promise.all([
        'glue ' + typeof window.corvane,
        outcome({ id: 1, kind: 'openUrl', url: arguments[0] }),
        outcome({ id: 2, kind: 'invoke', name: 'start_oauth_server', args: {} }),
        outcome({ id: 3, kind: 'invoke', name: 'start_oauth_server', args: {}, key: '0123456789abcdef0123456789abcdef' }),
      ]).then(done);`,
      'https://example.com/from-the-frame',
    );
    await run.session.switchToFrame(null);

    expect(fromFrame).toEqual(['glue undefined', ...Array(3).fill('refused Not allowed from this page')]);
    const refusal = "[bridge] refused a message from a frame that is not the interface's main frame";
    expect(await logWith(refusal)).toContain(refusal);
    expect(openedNow()).toEqual([]);
    expect(listeningPorts(pid)).toEqual(portsBefore);
    expect(elsewhere.requests).toEqual([]);

    const fromPage = await run.session.executeAsync<string>(
      `
      const done = arguments[arguments.length - 1];
      window.corvane.openUrl(arguments[0]).then(() => done('opened'), (error) => done('refused ' + error));`,
      'https://example.com/from-the-page',
    );
    expect(fromPage).toBe('opened');
    expect(
      await readUntil(
        async () => openedNow(),
        (lines) => lines.length > 0,
        10_000,
      ),
    ).toEqual(['https://example.com/from-the-page']);
  });
});

describe('the sign-in listener', () => {
  it('closes a connection that sends nothing after 10 s, reports no code, and lets the person try again', async () => {
    await run.session.waitFor('return !!document.querySelector("button.auth-btn-google:not([disabled])")', 20_000);
    await run.session.execute('document.querySelector("button.auth-btn-google").click()');
    const consent = new URL(
      (
        await readUntil(
          async () => openedNow(),
          (lines) => lines.length > 0,
          10_000,
        )
      ).at(-1) ?? '',
    );
    const port = Number(new URL(consent.searchParams.get('redirect_uri') ?? '').port);
    expect(await run.session.execute('return document.querySelector("button.auth-btn-google").disabled')).toBe(true);

    // A local process connects first and sends nothing.
    const holder = connect(port, '127.0.0.1');
    const connectedAt = Date.now();
    let answered = '';
    holder.on('data', (chunk: Buffer) => (answered += chunk.toString()));
    const heldFor = await new Promise<number>((resolve) => holder.on('close', () => resolve(Date.now() - connectedAt)));
    expect(heldFor).toBeGreaterThanOrEqual(9_500);
    expect(heldFor).toBeLessThan(15_000);
    expect(answered).toBe('');

    await run.session.waitFor(
      'return document.querySelector(".auth-error")?.textContent === "No authorization code received"',
      10_000,
    );
    expect(await run.session.execute('return document.querySelector("button.auth-btn-google").disabled')).toBe(false);
  });

  it('keeps one listener however many attempts are abandoned', async () => {
    const pid = Number(xdotool('getwindowpid', programWindow()));
    const attempt = () =>
      run.session.executeAsync<string>(`
        const done = arguments[arguments.length - 1];
        window.corvane.invoke('start_oauth_server').then(done, (error) => done('refused ' + error));`);
    const first = await attempt();
    const before = await steady(() => heldByProgram(pid));
    // Besides the listener, the program may listen for the test's own driver.
    const othersListening = listeningPorts(pid).filter((address) => address !== `127.0.0.1:${first}`);

    const ports = [first];
    for (let i = 0; i < 20; i++) ports.push(await attempt());

    expect(new Set(ports).size).toBe(21);
    const expected = [...othersListening, `127.0.0.1:${ports.at(-1)}`].sort();
    expect(
      await readUntil(
        async () => listeningPorts(pid),
        (now) => now.join() === expected.join(),
        5_000,
      ),
    ).toEqual(expected);
    expect(
      await readUntil(
        async () => heldByProgram(pid),
        (now) => now.sockets === before.sockets && now.threads === before.threads,
        5_000,
      ),
    ).toEqual(before);
  });
});

describe('pictures from the cloud', () => {
  const PIXEL =
    'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
  /** The address of every picture element on the screen once each has loaded or failed. */
  const shownPictures = (count: number) =>
    run.session.waitFor<string[]>(
      'const images = [...document.images]; return images.length === arguments[0] && images.every((i) => i.complete) && images.map((i) => i.src);',
      10_000,
      count,
    );

  it("shows a document's data pictures and fetches none of the servers it names", { timeout: 120_000 }, async () => {
    // Signed in, the program is no use to the other tests: this one ends it.
    onTestFinished(endProgram);
    const email = newEmail('pictures');
    await signUp(run.session, email, 'secret-123');
    const projectId = await createProject(run.session, 'Gallery');
    await submitQuickIdea(run.session, 'Sunset');
    await waitForIdea(run.session, 'Sunset');
    const uid = await accountUid(email);
    const ideas = await readUntil(
      async () => live(await cloudDocuments(uid, 'ideas')),
      (found) => found.some((idea) => idea.fields.text === 'Sunset'),
    );
    const idea = ideas.find((found) => found.fields.text === 'Sunset')!;

    // Another client, or someone past the rules, names servers where pictures go.
    const at = Date.now();
    await mergeCloudDocument(idea.path, {
      images: [`${elsewhere.origin}/tile.png`, PIXEL, `${elsewhere.origin}/viewer.png`],
      updatedAt: at,
    });
    await mergeCloudDocument(`users/${uid}/projects/${projectId}`, {
      emoji: `${elsewhere.origin}/icon.png`,
      updatedAt: at,
    });

    await run.session.waitFor(
      'return [...document.querySelectorAll(".idea-card")].some((c) => c.textContent.includes("📷 1"))',
      20_000,
    );
    const seen = [...(await shownPictures(0))];
    await run.session.execute(
      '[...document.querySelectorAll(".idea-card")].find((c) => c.textContent.includes("Sunset")).querySelector(".card-open").click()',
    );
    seen.push(...(await shownPictures(1)));
    await run.session.execute('document.querySelector(".detail-pane .photo-thumb img").click()');
    seen.push(...(await shownPictures(2)));
    await run.session.execute(
      '[...document.images].find((i) => !i.closest(".detail-pane")).nextElementSibling.click()',
    );
    await shownPictures(1);
    await run.session.execute('document.querySelector(".detail-header .btn-icon").click()');
    await run.session.execute('document.querySelector(".view-btn[title=\'Grid view\']").click()');
    await run.session.waitFor('return !!document.querySelector(".idea-tile-img")', 10_000);
    seen.push(...(await shownPictures(1)));
    await run.session.execute('document.querySelector(".header-left .btn-ghost").click()');
    await run.session.waitFor(
      'return [...document.querySelectorAll(".card-name")].some((n) => n.textContent === "Gallery")',
      10_000,
    );
    seen.push(...(await shownPictures(1))); // the logo
    // Time for a late request to a named server: the check is that none comes.
    await sleep(1000);

    // Pictures of ideas are drawn from object URLs of the program's own making.
    expect(
      seen.filter(
        (src) => !src.startsWith('data:image/') && !src.startsWith(`${ORIGIN}/`) && !src.startsWith(`blob:${ORIGIN}/`),
      ),
    ).toEqual([]);
    // In the pane, the pane under the viewer, the viewer and the tile: the data picture, drawn from object URLs.
    expect(seen.filter((src) => src.startsWith(`blob:${ORIGIN}/`))).toHaveLength(4);
    expect(elsewhere.requests).toEqual([]);
  });
});
