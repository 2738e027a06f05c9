// The durable local copy at a heavy user's size in Chromium, the engine of the
// web view the program is made for on Windows: the production build served on
// loopback, one signed-in user with 50 projects, 5,000 ideas and 300 pictures
// (~250 MB), the same page tools as local-copy.bench.ts. Chromium draws on
// threads of its own, so its main thread's figure is the page's work: the
// click's handler, the redraw's style, layout and paint recording, and the
// save; local-copy.bench.ts gives the program's, where WebKitGTK paints on the
// main thread.
//  - start (a reload) to the drawn project list, read from the local copy;
//  - one toggle of an idea's check box: the renderer main thread's CPU time
//    (schedstat) and its time in tasks (the DevTools protocol's TaskDuration),
//    each less the same call and wait without a toggle, until the save is
//    complete and visible to a second connection; beside them, the page's own
//    script for the click (handler, the save's synchronous part, render);
//  - Chromium's process-tree PSS after loading, after 500 edits, and after 2
//    idle minutes; then after a memory-pressure signal, as the system sends
//    when it runs short, beside the page's JavaScript heap after a collection,
//    to tell what the page holds from what the engine keeps while it may.
// Prints figures beside their goals; never fails on time. Needs the emulators:
//
//   scripts/emulators.sh run -- node scripts/bench/run-ts.mjs scripts/bench/local-copy-chromium.bench.ts
import { readFileSync } from 'node:fs';
import type { CDPSession, Page } from 'playwright-core';
import { launchChromium } from '../../e2e/support/chromium';
import { serveBuiltInterface } from '../../e2e/support/static-server';
import {
  installPageBench,
  type EditReport,
  type SeedReport,
  type StartTimes,
  type ToggleSample,
} from './local-copy-page';
import {
  AUTH,
  authCall,
  changeFrom,
  cpuTime,
  keepAccount,
  machineLoad,
  processesNamed,
  pssParts,
  row,
  sleep,
  stats,
  treePss,
  type TreePss,
  WORKLOAD,
} from './local-copy-support';

const STARTS = 3;
const PRESSED_SETTLE_MS = 30_000;
const PAGE_BENCH = `(${installPageBench.toString()})();`;

/** Calls one of the page's tools, installed at every document's start. */
function call<T>(page: Page, name: string, ...args: unknown[]): Promise<T> {
  return page.evaluate(
    async ([tool, params]) => {
      const bench = window.corvaneLocalCopyBench as unknown as Record<
        string,
        ((...a: unknown[]) => unknown) | undefined
      >;
      const run = bench[tool];
      if (!run) throw new Error(`the page has no tool ${tool}`);
      return (await run(...params)) as T;
    },
    [name, args] as const,
  );
}

/** Runs a page tool that may take minutes, polling for its end. */
async function job<T>(page: Page, name: 'seed' | 'edit', args: unknown[], limitMs: number): Promise<T> {
  const id = await call<number>(page, 'startJob', name, args);
  const deadline = Date.now() + limitMs;
  for (;;) {
    const state = await call<{ done: boolean; value?: T; error?: string }>(page, 'job', id);
    if (state.done) {
      if (state.error !== undefined) throw new Error(`in the page, ${name}: ${state.error}`);
      return state.value as T;
    }
    if (Date.now() > deadline) throw new Error(`${name} did not finish within ${limitMs / 1000} s`);
    await sleep(250);
  }
}

/** The renderer main thread's time in tasks so far, in milliseconds: wall time, which a loaded machine stretches. */
async function mainThreadTaskMs(cdp: CDPSession): Promise<number> {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return (metrics.find((metric) => metric.name === 'TaskDuration')?.value ?? NaN) * 1000;
}

/** The renderer that holds the page: Chromium's largest, where a spare one may stand beside it. */
function pageRenderer(root: number): number {
  const rss = (pid: number) => Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
  const largest = processesNamed(root, 'chromium renderer').sort((a, b) => rss(b) - rss(a))[0];
  if (largest === undefined) throw new Error('Chromium has no renderer');
  return largest;
}

/** Chromium's first process: the browser, parent of the others (the launcher may be a script that starts it). */
function browserProcess(): number {
  const pid = processesNamed(process.pid, 'chromium')[0];
  if (pid === undefined) throw new Error('Chromium is not among this process\u2019s children');
  return pid;
}

if (
  !(await fetch(`${AUTH}/`).then(
    () => true,
    () => false,
  ))
) {
  console.log(`Skipped: it needs the Auth emulator on ${AUTH} (scripts/emulators.sh run -- ...).`);
  process.exit(0);
}

const email = `bench-${Date.now().toString(36)}@example.com`;
const password = 'bench-password-1';
const server = await serveBuiltInterface();
const browser = await launchChromium();
try {
  const root = browserProcess();
  console.log(`${machineLoad()}; figures inflate under load`);
  const { localId: uid } = await authCall<{ localId: string }>('signUp', { email, password, returnSecureToken: true });
  const context = await browser.newContext({ viewport: { width: 1200, height: 750 } });
  const page = await context.newPage();
  // At document start, so that the start's figures see the first card arrive.
  await page.addInitScript(PAGE_BENCH);
  await page.goto(server.url('/login'));
  await page.waitForSelector('.auth-form input[type=password]');
  await page.evaluate(() => localStorage.setItem('corvane_migrated', '1'));
  const seeded = await job<SeedReport>(page, 'seed', [uid, 50], 300_000);
  await keepAccount(uid, email, password);
  await page.fill('.auth-form input[type=email]', email);
  await page.fill('.auth-form input[type=password]', password);
  await page.click('.auth-form button[type=submit]');
  await page.waitForSelector('.header-right .user-email', { timeout: 120_000 });
  await page.waitForSelector('.project-card', { timeout: 120_000 });
  console.log(
    `\nLocal copy of one signed-in user in Chromium (seeded in ${(seeded.ms / 1000).toFixed(1)} s): ${seeded.projects} projects, ` +
      `${seeded.ideas} ideas, ${seeded.pictures} JPEG pictures, ${(seeded.copyChars / 1e6).toFixed(1)} MB of records`,
  );

  console.log('\nStart (a reload) to the first drawn project list:');
  const startMs: number[] = [];
  for (let i = 0; i < STARTS; i++) {
    await page.reload({ waitUntil: 'commit' });
    const start = await call<StartTimes>(page, 'awaitCards');
    startMs.push(start.drawn - start.timeOrigin);
    row(`start ${i + 1}: navigation to project cards drawn`, `${(start.drawn - start.timeOrigin).toFixed(0)} ms`);
  }
  row('median', `${stats(startMs)} ms`);
  // Reading the copy leaves garbage that the engine collects in its own time: "after loading" is taken once the tree holds steady.
  await sleep(WORKLOAD.loadedSettleMs);
  const renderer = pageRenderer(root);
  let loaded = treePss(root, renderer);
  const settling = Date.now();
  let previous = Infinity;
  while (Math.abs(loaded.mib - previous) > loaded.mib * 0.01 && Date.now() - settling < 120_000) {
    previous = loaded.mib;
    await sleep(5_000);
    loaded = treePss(root, renderer);
  }
  const settledMs = Date.now() - settling + WORKLOAD.loadedSettleMs;

  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await call(page, 'watchSaves', uid);
  await call(page, 'openProject', 7);
  await call(page, 'holdFrames');
  /** The main thread's CPU (schedstat, as local-copy.bench.ts reads the program's) and time in tasks over one call. */
  const measured = async <T>(work: () => Promise<T>) => {
    const cpu0 = cpuTime(renderer, 'main').run;
    const tasks0 = await mainThreadTaskMs(cdp);
    const value = await work();
    const tasks1 = await mainThreadTaskMs(cdp);
    const cpu1 = cpuTime(renderer, 'main').run;
    return { value, cpuMs: (cpu1 - cpu0) / 1e6, taskMs: tasks1 - tasks0 };
  };
  const toggles: (ToggleSample & { cpuMs: number; taskMs: number })[] = [];
  for (let i = 0; i < WORKLOAD.toggles; i++) {
    const toggled = await measured(() => call<ToggleSample>(page, 'toggle', i));
    await call(page, 'awaitCloud', toggled.value.clickedAt);
    // The same call and wait without a toggle: the call's own work and whatever else the page does.
    const idle = await measured(() => call(page, 'idleFor', toggled.value.visibleMs));
    toggles.push({ ...toggled.value, cpuMs: toggled.cpuMs - idle.cpuMs, taskMs: toggled.taskMs - idle.taskMs });
    await sleep(300);
  }
  await call(page, 'releaseFrames');
  console.log(`\nToggle of an idea on a project screen (a project of 100 ideas; ${machineLoad()}):`);
  for (const [what, samples] of [
    ['ideas without a picture', toggles.filter((t) => !t.picture)],
    ['ideas with a picture', toggles.filter((t) => t.picture)],
  ] as const) {
    if (samples.length === 0) continue;
    console.log(`  ${what}:`);
    row(
      '  main-thread CPU, click until the write is visible',
      `${stats(samples.map((t) => t.cpuMs))} ms`,
      'goal < 4 ms',
    );
    row('  main thread\u2019s time in tasks over the same', `${stats(samples.map((t) => t.taskMs))} ms`);
    row(
      '  wall: the page\u2019s script, click to its render done',
      `${stats(samples.map((t) => t.scriptMs))} ms`,
      'handler, the save\u2019s synchronous part, render',
    );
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
  }

  await job<EditReport>(page, 'edit', [WORKLOAD.edits, WORKLOAD.editedProjects, false], 600_000);
  await sleep(2_000);
  const walked = treePss(root, renderer);
  const edits = await job<EditReport>(page, 'edit', [WORKLOAD.edits, WORKLOAD.editedProjects], 600_000);
  await sleep(2_000);
  const edited = treePss(root, renderer);
  await sleep(WORKLOAD.idleMs);
  const idle = treePss(root, renderer);
  // What of the growth the engine gives back when the system runs short, and what the page's objects still hold.
  await cdp.send('Memory.simulatePressureNotification', { level: 'critical' });
  await sleep(PRESSED_SETTLE_MS);
  const pressed = treePss(root, renderer);
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = await cdp.send('Runtime.getHeapUsage');
  const change = (value: number) => changeFrom(loaded, value);
  const parts = (pss: TreePss) => pssParts(pss, 'renderer');
  console.log(
    `\nChromium's process-tree PSS. ${edits.edits} edits = ${edits.toggles} toggles + ${edits.textEdits} title edits ` +
      `over ${edits.projects} projects in ${(edits.ms / 1000).toFixed(0)} s; ${edits.verified} of ${edits.sampled} sampled edits read back:`,
  );
  row(
    `after loading, held steady (+${(settledMs / 1000).toFixed(0)} s)`,
    `${loaded.mib.toFixed(0)} MiB`,
    `[${parts(loaded)}]`,
  );
  row(
    'after showing the same screens, unchanged',
    `${walked.mib.toFixed(0)} MiB (${change(walked.mib)})`,
    `[${parts(walked)}]`,
  );
  row(`after ${edits.edits} edits`, `${edited.mib.toFixed(0)} MiB (${change(edited.mib)})`, `[${parts(edited)}]`);
  row(
    `after ${edits.edits} edits and ${WORKLOAD.idleMs / 60_000} idle minutes`,
    `${idle.mib.toFixed(0)} MiB (${change(idle.mib)})`,
    `goal within 10 % of after loading [${parts(idle)}]`,
  );
  row(
    `for comparison, then a memory-pressure signal (+${PRESSED_SETTLE_MS / 1000} s)`,
    `${pressed.mib.toFixed(0)} MiB (${change(pressed.mib)})`,
    `[${parts(pressed)}]`,
  );
  row(
    'the page\u2019s JavaScript heap after a collection',
    `${(heap.usedSize / 2 ** 20).toFixed(0)} MiB`,
    '[the list in memory, pictures included]',
  );
} finally {
  await browser.close();
  await server.close();
  await authCall<{ idToken: string }>('signInWithPassword', { email, password, returnSecureToken: true })
    .then(({ idToken }) => authCall('delete', { idToken }))
    .catch(() => undefined);
}
