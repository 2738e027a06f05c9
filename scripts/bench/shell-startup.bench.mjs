// Start-up time and memory of the program against Debian's Chromium showing the
// same built interface in app mode on loopback. Prints medians and ratios.
//   node scripts/bench/shell-startup.bench.mjs [runs]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../../e2e/support/chromium-flags.mjs';
import { serveDirectory } from './static-server.mjs';

const ROOT = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const APP = join(ROOT, 'build/shell/corvane');
const UI = join(ROOT, 'build/ui');
const RUNS = Number(process.argv[2] ?? 5);
const SETTLE_MS = 4000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

function freePort() {
  return new Promise((done) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Resident and proportional set size (kB) of a process and all its descendants.
function treeMemory(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  let rss = 0;
  let pss = 0;
  const queue = [rootPid];
  while (queue.length) {
    const pid = queue.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // gone
    }
    queue.push(...(children.get(pid) ?? []));
  }
  return { rss, pss };
}

// Children are started in their own process group, so the whole tree can be stopped.
async function stopTree(child) {
  const signal = (name) => {
    try {
      process.kill(-child.pid, name);
    } catch {
      // already gone
    }
  };
  signal('SIGTERM');
  await Promise.race([new Promise((r) => child.once('exit', r)), sleep(3000)]);
  signal('SIGKILL');
  await sleep(200);
}

const removeDir = (dir) => rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });

// First contentful paint, as wall-clock milliseconds, read from the page.
const FIRST_PAINT = `
  const done = arguments[arguments.length - 1];
  const poll = () => {
    const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
    if (paint) done(performance.timeOrigin + paint.startTime); else setTimeout(poll, 10);
  };
  poll();`;

async function corvaneStartup() {
  const home = mkdtempSync(join(tmpdir(), 'corvane-bench-'));
  const env = { ...process.env, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') };
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore', detached: true });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`${base}/status`)).ok) break;
    } catch {
      await sleep(50);
    }
  }
  const started = Date.now();
  const created = await (
    await fetch(`${base}/session`, {
      method: 'POST',
      body: JSON.stringify({
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: APP, args: ['--automation'] } } },
      }),
    })
  ).json();
  const id = created.value.sessionId;
  const painted = (
    await (
      await fetch(`${base}/session/${id}/execute/async`, {
        method: 'POST',
        body: JSON.stringify({ script: FIRST_PAINT, args: [] }),
      })
    ).json()
  ).value;
  await fetch(`${base}/session/${id}`, { method: 'DELETE' });
  await stopTree(driver);
  removeDir(home);
  return painted - started;
}

async function corvaneMemory() {
  const home = mkdtempSync(join(tmpdir(), 'corvane-bench-'));
  const env = { ...process.env, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') };
  const app = spawn(APP, [], { env, stdio: 'ignore', detached: true });
  await sleep(SETTLE_MS);
  const memory = treeMemory(app.pid);
  await stopTree(app);
  removeDir(home);
  return memory;
}

async function chromiumRun(url) {
  const profile = mkdtempSync(join(tmpdir(), 'chromium-bench-'));
  const port = await freePort();
  const started = Date.now();
  const browser = spawn(
    CHROMIUM_PATH,
    [
      `--app=${url}`,
      `--user-data-dir=${profile}`,
      `--remote-debugging-port=${port}`,
      '--window-size=1200,750',
      ...CHROMIUM_ARGS,
    ],
    { stdio: 'ignore', detached: true },
  );
  let cdp;
  for (let i = 0; i < 200 && !cdp; i++) {
    try {
      cdp = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
    } catch {
      await sleep(25);
    }
  }
  const page = await (async () => {
    for (let i = 0; i < 200; i++) {
      const found = cdp
        .contexts()
        .flatMap((c) => c.pages())
        .find((p) => p.url().startsWith(url));
      if (found) return found;
      await sleep(25);
    }
    throw new Error('Chromium did not open the page');
  })();
  const painted = await page.evaluate(
    () =>
      new Promise((done) => {
        const poll = () => {
          const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
          if (paint) done(performance.timeOrigin + paint.startTime);
          else setTimeout(poll, 10);
        };
        poll();
      }),
  );
  await sleep(Math.max(0, SETTLE_MS - (Date.now() - started)));
  const memory = treeMemory(browser.pid);
  await cdp.close().catch(() => undefined);
  await stopTree(browser);
  removeDir(profile);
  return { startup: painted - started, ...memory };
}

const server = await serveDirectory(UI);
const ours = { startup: [], rss: [], pss: [] };
const theirs = { startup: [], rss: [], pss: [] };
for (let i = 0; i < RUNS; i++) {
  ours.startup.push(await corvaneStartup());
  const memory = await corvaneMemory();
  ours.rss.push(memory.rss);
  ours.pss.push(memory.pss);
  const other = await chromiumRun(server.url);
  theirs.startup.push(other.startup);
  theirs.rss.push(other.rss);
  theirs.pss.push(other.pss);
}
await server.close();

const row = (label, a, b, unit) =>
  `${label.padEnd(34)} ${String(Math.round(a)).padStart(8)} ${unit}  ${String(Math.round(b)).padStart(8)} ${unit}  ratio ${(a / b).toFixed(2)}`;
console.log(`shell start-up and memory, median of ${RUNS} runs         Corvane      Chromium --app`);
console.log(row('exec to first contentful paint', median(ours.startup), median(theirs.startup), 'ms'));
console.log(
  row(`process tree RSS after ${SETTLE_MS / 1000} s`, median(ours.rss) / 1024, median(theirs.rss) / 1024, 'MiB'),
);
console.log(
  row(`process tree PSS after ${SETTLE_MS / 1000} s`, median(ours.pss) / 1024, median(theirs.pss) / 1024, 'MiB'),
);
