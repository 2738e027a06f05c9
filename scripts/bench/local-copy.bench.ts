// The durable local copy at a heavy user's size, in the program itself
// (build/shell/corvane: WebKitGTK, driven through WebKitWebDriver): one
// signed-in user with 50 projects, 5,000 ideas and 300 pictures (~250 MB).
//  - start to the drawn project list, read from the local copy: from the
//    driver's request to start the program until the frame after the first
//    project card entered the page;
//  - one toggle of an idea's check box on a project screen: the main thread's
//    CPU time (schedstat of the web process's main thread, less the same call
//    and wait without a toggle), and the time until the save's transaction is
//    complete and a second connection's read queued behind it is answered;
//    the page's own script for the click (handler, the save's synchronous
//    part, render) apart from the frames that draw it; beside it the CPU and
//    time until the cloud has acknowledged the write (the program's outbox is
//    empty again), and the same toggles once more
//    with the style sheet's transitions off, to tell the animation's frames apart;
//  - the process tree's PSS after loading, after 500 edits, and after 2 idle minutes.
// Prints figures beside their goals; never fails on time. Needs the emulators
// (for the account) and a display:
//
//   scripts/emulators.sh run -- scripts/with-display.sh node scripts/bench/run-ts.mjs scripts/bench/local-copy.bench.ts
//
// CORVANE_BENCH_PARTS picks the parts to run, comma-separated: start, toggle,
// memory (all by default). Without start the program is still started once
// after seeding, so that the other parts begin from a fresh start.
import { spawn, type ChildProcess } from 'node:child_process';
import { readdirSync, readlinkSync, realpathSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { APP, freePort, makeHome, type DesktopHome } from '../../e2e/support/desktop';
import { WebDriverSession } from '../../e2e/support/webdriver';
import {
  installPageBench,
  type EditReport,
  type SeedReport,
  type StartTimes,
  type ToggleSample,
} from './local-copy-page';
import {
  alive,
  AUTH,
  authCall,
  changeFrom,
  cpuTime,
  descendants,
  keepAccount,
  machineLoad,
  pssParts,
  row,
  sleep,
  stats,
  treePss,
  type TreePss,
  WORKLOAD,
} from './local-copy-support';

const STARTS = 3;

const PARTS = new Set((process.env.CORVANE_BENCH_PARTS ?? 'start,toggle,memory').split(',').map((part) => part.trim()));
const unknownParts = [...PARTS].filter((part) => !['start', 'toggle', 'memory'].includes(part));
if (unknownParts.length > 0) {
  console.error(`CORVANE_BENCH_PARTS: no part named ${unknownParts.join(', ')} (the parts are start, toggle, memory)`);
  process.exit(2);
}

const PAGE_BENCH = `(${installPageBench.toString()})();`;

// ---- the program and its processes ----

interface Running {
  session: WebDriverSession;
  driver: ChildProcess;
  program: number;
  /** Wall-clock time just before the driver was asked to start the program. */
  startedAt: number;
}

/** The program the driver started: its descendant running our executable. */
function programOf(driver: number): number | undefined {
  const executable = realpathSync(APP);
  return descendants(driver).find((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === executable;
    } catch {
      return false;
    }
  });
}

/** Bytes of the files under `dir`, and of the SQLite write-ahead logs among them. */
function diskUsage(dir: string): { bytes: number; wal: number } {
  let bytes = 0;
  let wal = 0;
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const size = statSync(join(entry.parentPath, entry.name)).size;
    bytes += size;
    if (entry.name.endsWith('-wal')) wal += size;
  }
  return { bytes, wal };
}

/** The program's WebKit process whose executable is named `name`. */
function webkitProcess(program: number, name: string): number {
  const pid = descendants(program).find((candidate) => {
    try {
      return readlinkSync(`/proc/${candidate}/exe`).endsWith(`/${name}`);
    } catch {
      return false;
    }
  });
  if (pid === undefined) throw new Error(`The program has no ${name}`);
  return pid;
}

async function launch(home: DesktopHome): Promise<Running> {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...home.env },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const base = `http://127.0.0.1:${port}`;
  for (
    let tries = 0;
    !(await fetch(`${base}/status`).then(
      (r) => r.ok,
      () => false,
    ));
    tries++
  ) {
    if (tries > 150) throw new Error('WebKitWebDriver did not start');
    await sleep(100);
  }
  const startedAt = Date.now();
  const session = await WebDriverSession.create(base, {
    'webkitgtk:browserOptions': { binary: APP, args: ['--automation'] },
  });
  // Long enough for the page's longest awaited script (the first list of a slow start).
  await fetch(`${base}/session/${session.id}/timeouts`, { method: 'POST', body: JSON.stringify({ script: 120_000 }) });
  const program = programOf(driver.pid ?? -1);
  if (program === undefined) throw new Error('The program is not among the driver\u2019s processes');
  return { session, driver, program, startedAt };
}

async function stop(running: Running): Promise<void> {
  await running.session.delete().catch(() => undefined);
  const deadline = Date.now() + 20_000;
  while (alive(running.program) && Date.now() < deadline) await sleep(100);
  if (alive(running.program)) process.kill(running.program, 'SIGKILL');
  running.driver.kill();
  await new Promise((resolve) => running.driver.once('exit', resolve));
}

/** Installs the page's tools (again after every page load) and calls one of them. */
async function page<T>(session: WebDriverSession, call: string, ...args: unknown[]): Promise<T> {
  return session
    .executeAsync<T>(
      `const done = arguments[arguments.length - 1];
     ${PAGE_BENCH}
     Promise.resolve(window.corvaneLocalCopyBench.${call}(...Array.prototype.slice.call(arguments, 0, -1))).then(
       (value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`,
      ...args,
    )
    .then((result) => {
      const { value, error } = result as { value?: T; error?: string };
      if (error !== undefined) throw new Error(`in the page, ${call}: ${error}`);
      return value as T;
    });
}

/** Runs a page tool that may outlast the script timeout, polling for its end. */
async function pageJob<T>(
  session: WebDriverSession,
  name: 'seed' | 'edit' | 'readWholeCopy',
  args: unknown[],
  limitMs: number,
): Promise<T> {
  const id = await page<number>(session, 'startJob', name, args);
  const deadline = Date.now() + limitMs;
  for (;;) {
    const state = await session.execute<{ done: boolean; value?: T; error?: string }>(
      'return window.corvaneLocalCopyBench.job(arguments[0])',
      id,
    );
    if (state.done) {
      if (state.error !== undefined) throw new Error(`in the page, ${name}: ${state.error}`);
      return state.value as T;
    }
    if (Date.now() > deadline) throw new Error(`${name} did not finish within ${limitMs / 1000} s`);
    await sleep(250);
  }
}

/** Signs in through the program's sign-in screen and waits for the user's list. */
async function signIn(session: WebDriverSession, email: string, password: string): Promise<void> {
  await session.sendKeys(await session.find('.auth-form input[type=email]'), email);
  await session.sendKeys(await session.find('.auth-form input[type=password]'), password);
  await session.execute('document.querySelector(".auth-form button[type=submit]").click()');
  await session.waitFor(
    'return location.pathname === "/" && !!document.querySelector(".header-right .user-email") && !!document.querySelector(".project-card")',
    120_000,
  );
}

// ---- figures ----

// ---- the run ----

if (
  !process.env.DISPLAY ||
  !(await fetch(`${AUTH}/`).then(
    () => true,
    () => false,
  ))
) {
  console.log(
    `Skipped: it needs a display and the Auth emulator on ${AUTH} (scripts/emulators.sh run -- scripts/with-display.sh ...).`,
  );
  process.exit(0);
}

const home = makeHome();
const email = `bench-${Date.now().toString(36)}@example.com`;
const password = 'bench-password-1';
let running: Running | undefined;
try {
  console.log(`${machineLoad()}; figures inflate under load`);
  // The account is registered first and the program signs in to it once its
  // copy is seeded: the uid's list is then the one the program reads at start.
  const { localId: uid } = await authCall<{ localId: string }>('signUp', { email, password, returnSecureToken: true });
  running = await launch(home);
  await running.session.waitFor(
    'return location.pathname === "/login" && !!document.querySelector(".auth-form input[type=password]")',
    30_000,
  );
  // A device whose first list is already in the cloud: nothing is uploaded or adopted.
  await running.session.execute('localStorage.setItem("corvane_migrated", "1")');
  const seeded = await pageJob<SeedReport>(running.session, 'seed', [uid, 50], 300_000);
  await keepAccount(uid, email, password);
  await signIn(running.session, email, password);
  console.log(
    `\nLocal copy of one signed-in user (seeded in ${(seeded.ms / 1000).toFixed(1)} s): ${seeded.projects} projects, ${seeded.ideas} ideas, ` +
      `${seeded.pictures} JPEG pictures of ${(seeded.pictureChars.min / 1000).toFixed(0)}\u2013${(seeded.pictureChars.max / 1000).toFixed(0)} kB as data URLs, ` +
      `${(seeded.copyChars / 1e6).toFixed(1)} MB of records`,
  );

  console.log('\nStart to the first drawn project list (the program, WebKitGTK, started by WebKitWebDriver):');
  const startMs: number[] = [];
  let wholeRead = { ms: NaN, rows: 0 };
  const starts = PARTS.has('start') ? STARTS : 1;
  for (let i = 0; i < starts; i++) {
    await stop(running);
    running = await launch(home);
    const start = await page<StartTimes>(running.session, 'awaitCards');
    // Once, in a run that is then ended: the copy's raw read, to set beside the start.
    if (i === 0 && PARTS.has('start'))
      wholeRead = await pageJob<{ ms: number; rows: number }>(running.session, 'readWholeCopy', [uid], 120_000);
    const at = running.startedAt;
    startMs.push(start.drawn - at);
    row(
      `start ${i + 1}: launch to project cards drawn`,
      `${(start.drawn - at).toFixed(0)} ms${start.late ? ' (cards were there before the observer: upper bound)' : ''}`,
      `[page made ${(start.timeOrigin - at).toFixed(0)}, load event ${(start.load - at).toFixed(0)}, cards in DOM ${(start.inDom - at).toFixed(0)} ms; ${start.cards} cards]`,
    );
  }
  row('median', `${stats(startMs)} ms`);
  if (PARTS.has('start'))
    row(
      'for comparison: the copy read by one getAll a store',
      `${wholeRead.ms.toFixed(0)} ms (${wholeRead.rows} records, no checks, after start 1)`,
    );
  const session = running.session;
  const signedIn = await session.execute<string>(
    'return document.querySelector(".header-right .user-email")?.textContent ?? ""',
  );
  if (signedIn !== email) throw new Error(`the list is not the signed-in user's (header shows "${signedIn}")`);
  await sleep(WORKLOAD.loadedSettleMs);
  const loaded = treePss(running.program);
  const dataDir = home.env.XDG_DATA_HOME ?? home.root;
  const loadedDisk = diskUsage(dataDir);

  await page(session, 'watchSaves', uid);
  const web = webkitProcess(running.program, 'WebKitWebProcess');
  const network = webkitProcess(running.program, 'WebKitNetworkProcess');
  /** CPU of the web process's main thread and of the network process (where IndexedDB writes) over one page call. */
  const measured = async <T>(call: () => Promise<T>) => {
    const main0 = cpuTime(web, 'main');
    const network0 = cpuTime(network, 'all');
    const value = await call();
    const main1 = cpuTime(web, 'main');
    const network1 = cpuTime(network, 'all');
    return {
      value,
      mainMs: (main1.run - main0.run) / 1e6,
      waitMs: (main1.wait - main0.wait) / 1e6,
      networkMs: (network1.run - network0.run) / 1e6,
    };
  };
  if (PARTS.has('toggle')) {
    await page(session, 'openProject', 7);
    interface Toggled extends ToggleSample {
      mainCpuMs: number;
      /** From the click until the cloud acknowledged the write: the outbox is empty again. */
      cloudMs: number;
      cloudCpuMs: number;
      mainWaitMs: number;
      networkCpuMs: number;
      verified: boolean;
    }
    await page(session, 'holdFrames');
    const togglePass = async () => {
      const toggles: Toggled[] = [];
      for (let i = 0; i < WORKLOAD.toggles; i++) {
        const toggled = await measured(() => page<ToggleSample>(session, 'toggle', i));
        // Called right after the toggle's call, so that the two cover the click's whole time until the cloud's answer.
        const calledAt = Date.now();
        const cloud = await measured(() => page<number>(session, 'awaitCloud', toggled.value.clickedAt));
        const cloudCallMs = Date.now() - calledAt;
        // The same calls and waits without a toggle: the calls' own work and whatever else the page does.
        const idle = await measured(() => page(session, 'idleFor', toggled.value.visibleMs));
        const idleCloud = await measured(() => page(session, 'idleFor', cloudCallMs));
        const verified = await page<boolean>(
          session,
          'verifyToggle',
          toggled.value.projectId,
          toggled.value.key,
          toggled.value.done,
        );
        toggles.push({
          ...toggled.value,
          mainCpuMs: toggled.mainMs - idle.mainMs,
          cloudMs: cloud.value,
          cloudCpuMs: toggled.mainMs + cloud.mainMs - idle.mainMs - idleCloud.mainMs,
          mainWaitMs: toggled.waitMs,
          networkCpuMs: toggled.networkMs - idle.networkMs,
          verified,
        });
        await sleep(300);
      }
      return toggles;
    };
    const toggles = await togglePass();
    // The same toggles again (back) without the style sheet's transitions: what the frames of a toggle's animation cost.
    await page(session, 'stillTransitions', true);
    const stillToggles = await togglePass();
    await page(session, 'stillTransitions', false);
    // The write alone: the toggled project's record put again through a connection of the benchmark's own.
    const recordChars = await page<number>(session, 'holdRecord', toggles[0]?.projectId ?? '');
    const direct = new Map<boolean, { mainMs: number[]; networkMs: number[]; committedMs: number[] }>();
    for (const pictures of [true, false]) {
      const figures = { mainMs: [] as number[], networkMs: [] as number[], committedMs: [] as number[] };
      for (let i = 0; i < 5; i++) {
        const written = await measured(() => page<number>(session, 'writeRecord', pictures));
        const idle = await measured(() => page(session, 'idleFor', written.value));
        figures.mainMs.push(written.mainMs - idle.mainMs);
        figures.networkMs.push(written.networkMs - idle.networkMs);
        figures.committedMs.push(written.value);
      }
      direct.set(pictures, figures);
    }
    await page(session, 'dropScratch');
    await page(session, 'releaseFrames');
    const unverified = toggles.filter((t) => !t.verified).length;
    console.log(
      `\nToggle of an idea on a project screen (a project of 100 ideas and 6 pictures; ${toggles.length} toggles, ${unverified} not read back as toggled; ` +
        `the animated background held meanwhile; ${machineLoad()}):`,
    );
    for (const [what, samples] of [
      ['ideas without a picture', toggles.filter((t) => !t.picture)],
      ['ideas with a picture', toggles.filter((t) => t.picture)],
      ['for comparison, ideas without a picture, transitions off', stillToggles.filter((t) => !t.picture)],
      ['for comparison, ideas with a picture, transitions off', stillToggles.filter((t) => t.picture)],
    ] as const) {
      if (samples.length === 0) continue;
      console.log(`  ${what}:`);
      row(
        '  main-thread CPU, click until the write is visible',
        `${stats(samples.map((t) => t.mainCpuMs))} ms`,
        'goal < 4 ms',
      );
      row(
        '  wall: the page\u2019s script, click to its render done',
        `${stats(samples.map((t) => t.scriptMs))} ms`,
        'handler, the save\u2019s synchronous part, render; page clock, 1 ms steps',
      );
      row('  wall: click to the page\u2019s next task', `${stats(samples.map((t) => t.syncMs))} ms`);
      row(
        '  wall: click to the save\u2019s transaction complete',
        `${stats(samples.map((t) => t.committedMs))} ms`,
        'local copy and outbox in one transaction; goal < 30 ms median',
      );
      row(
        '  the cloud write it stores and sends',
        `${stats(samples.map((t) => t.sentBytes))} bytes`,
        'fields and path as JSON; goal < 1 kB',
      );
      row('  wall: click to a second connection\u2019s read after it', `${stats(samples.map((t) => t.visibleMs))} ms`);
      row('  wall: click to the cloud\u2019s acknowledgement', `${stats(samples.map((t) => t.cloudMs))} ms`);
      row('  main-thread CPU, click until the cloud\u2019s answer', `${stats(samples.map((t) => t.cloudCpuMs))} ms`);
      row('  of the wall time, main thread waiting for a CPU', `${stats(samples.map((t) => t.mainWaitMs))} ms`);
      row('  network process CPU (IndexedDB\u2019s writing)', `${stats(samples.map((t) => t.networkCpuMs))} ms`);
    }
    console.log(
      `  for comparison, that project\u2019s record (${(recordChars / 1e6).toFixed(1)} MB as JSON) put alone through a second connection:`,
    );
    for (const [pictures, figures] of direct) {
      const what = pictures ? 'pictures inline, as the first version kept it' : 'pictures apart, as kept now';
      row(`  ${what}: main-thread CPU`, `${stats(figures.mainMs)} ms`);
      row(`  ${what}: network process CPU`, `${stats(figures.networkMs)} ms`);
      row(`  ${what}: put to complete`, `${stats(figures.committedMs)} ms`);
    }
  }

  if (PARTS.has('memory')) {
    // The same screens shown without a change first, so that what showing them costs is told apart from what editing does.
    await pageJob<EditReport>(session, 'edit', [WORKLOAD.edits, WORKLOAD.editedProjects, false], 600_000);
    await sleep(2_000);
    const walked = treePss(running.program);
    const edits = await pageJob<EditReport>(session, 'edit', [WORKLOAD.edits, WORKLOAD.editedProjects], 600_000);
    await sleep(2_000);
    const edited = treePss(running.program);
    const editedDisk = diskUsage(dataDir);
    await sleep(WORKLOAD.idleMs);
    const idle = treePss(running.program);
    const idleDisk = diskUsage(dataDir);
    console.log(
      `\nProcess-tree PSS (the program and its WebKit processes, /proc/<pid>/smaps_rollup). ${edits.edits} edits = ` +
        `${edits.toggles} toggles + ${edits.textEdits} title edits over ${edits.projects} projects in ${(edits.ms / 1000).toFixed(0)} s, ` +
        `${edits.saves} saves; ${edits.unsettled} projects not saved within 20 s; ${edits.verified} of ${edits.sampled} sampled edits read back:`,
    );
    const change = (value: number) => changeFrom(loaded, value);
    const parts = (pss: TreePss) => pssParts(pss, 'web');
    const disk = (usage: { bytes: number; wal: number }) =>
      `profile on disk ${(usage.bytes / 1e6).toFixed(0)} MB, of it SQLite WAL ${(usage.wal / 1e6).toFixed(0)} MB`;
    row(
      `after loading (+${WORKLOAD.loadedSettleMs / 1000} s)`,
      `${loaded.mib.toFixed(0)} MiB`,
      `[${parts(loaded)}; ${disk(loadedDisk)}]`,
    );
    row(
      'after showing the same screens, unchanged',
      `${walked.mib.toFixed(0)} MiB (${change(walked.mib)})`,
      `[${parts(walked)}]`,
    );
    row(
      `after ${edits.edits} edits`,
      `${edited.mib.toFixed(0)} MiB (${change(edited.mib)})`,
      `[${parts(edited)}; ${disk(editedDisk)}]`,
    );
    row(
      `after ${edits.edits} edits and ${WORKLOAD.idleMs / 60_000} idle minutes`,
      `${idle.mib.toFixed(0)} MiB (${change(idle.mib)})`,
      `goal within 10 % of after loading [${parts(idle)}; ${disk(idleDisk)}]`,
    );
  }
} finally {
  if (running) await stop(running);
  home.remove();
  // The account is ours alone; take it off the emulator.
  await authCall<{ idToken: string }>('signInWithPassword', { email, password, returnSecureToken: true })
    .then(({ idToken }) => authCall('delete', { idToken }))
    .catch(() => undefined);
}
