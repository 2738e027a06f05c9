// The data layer's figures: the project store on a large list kept in the local
// copy (IndexedDB), and, when the emulators run, the time from a write on one
// client until it shows in the list of another. Prints figures; never fails on time.
//
//   node scripts/bench/data.bench.mjs
//
// Builds the benchmark page with Vite (a production build) into build/bench,
// serves it on loopback and runs it in headless Chromium (CORVANE_CHROMIUM).
// The figures of the program itself, at a heavy user's size, come from
// local-copy.bench.ts.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../../e2e/support/chromium-flags.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const root = join(here, '../..');
const outDir = join(root, 'build/bench');
const firestore = `127.0.0.1:${process.env.CORVANE_FIRESTORE_PORT ?? '8080'}`;
const auth = `127.0.0.1:${process.env.CORVANE_AUTH_PORT ?? '9099'}`;

await build({
  configFile: false,
  root: here,
  logLevel: 'warn',
  // The page bundles the whole cloud SDK; its size is no figure here.
  build: {
    outDir,
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    rollupOptions: { input: join(here, 'data-bench.html') },
  },
});

const types = { '.html': 'text/html', '.js': 'text/javascript' };
const server = createServer(async (request, response) => {
  const path = new URL(request.url ?? '/', 'http://x').pathname;
  const file = join(outDir, path === '/' ? 'data-bench.html' : path);
  try {
    const body = await readFile(file);
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
const origin = `http://127.0.0.1:${server.address().port}`;

const up = async (url) =>
  fetch(url).then(
    (r) => r.ok,
    () => false,
  );
const browser = await chromium.launch({
  executablePath: CHROMIUM_PATH,
  headless: true,
  args: CHROMIUM_ARGS,
});
const RUNS = 15;
try {
  const page = await openBenchPage();
  const local = await page.evaluate((chars) => window.corvaneBench.local(chars), 4_500_000);
  console.log('One user\u2019s list in the local copy, no pictures (Chromium, production build):');
  print(local);
  console.log('Goals: each operation\u2019s synchronous part under 4 ms; committed to the local copy within 50 ms.');

  if ((await up(`http://${firestore}/`)) && (await up(`http://${auth}/`))) {
    const env = { CORVANE_AUTH_EMULATOR: auth, CORVANE_FIRESTORE_EMULATOR: firestore };
    // Two pages of their own contexts: two clients, each with its own local copy.
    const writer = await openBenchPage();
    const reader = await openBenchPage();
    const email = await writer.evaluate((e) => window.corvaneBench.startWriter(e), env);
    await reader.evaluate(([e, m]) => window.corvaneBench.startReader(e, m), [env, email]);
    // Both clients have now edited an idea of the project: the reader must still take the writer's idea changes.
    await reader.evaluate(() => window.corvaneBench.editHere());
    const projectWrite = [];
    const ideaWrite = [];
    const ideaRename = [];
    for (let i = 0; i < RUNS; i++) {
      for (const [change, samples] of [
        [{ name: `Bench ${i}` }, projectWrite],
        [{ idea: `Idea ${i}` }, ideaWrite],
        [{ rename: `Shared idea, take ${i}` }, ideaRename],
      ]) {
        await reader.evaluate((c) => window.corvaneBench.awaitArrival(c), change);
        const start = await writer.evaluate((c) => window.corvaneBench.write(c), change);
        samples.push((await reader.evaluate(() => window.corvaneBench.arrival())) - start);
        await new Promise((r) => setTimeout(r, 300));
      }
    }
    await reader.evaluate(() => window.corvaneBench.stopClient());
    await writer.evaluate(() => window.corvaneBench.stopClient());
    console.log('\nWrite on one client until the other client\u2019s list shows it (emulators):');
    print({
      renameProjectMs: summary(projectWrite),
      addIdeaMs: summary(ideaWrite),
      renameIdeaBothEditedMs: summary(ideaRename),
    });
    console.log(
      'Goals: median under 700 ms (400 ms of it is the merge debounce); an idea change in a project both clients edited under 1 s.',
    );
  } else {
    console.log(
      `\nWrite-to-other-client skipped: the emulators are not running on ${firestore} and ${auth} (scripts/emulators.sh start).`,
    );
  }
} finally {
  await browser.close();
  server.close();
}

/** A fresh context (its own storage) with the benchmark page loaded. */
async function openBenchPage() {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(origin + '/');
  await page.waitForFunction(() => 'corvaneBench' in window);
  return page;
}

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const round = (n) => Math.round(n * 100) / 100;
  return { median: round(at(0.5)), p95: round(at(0.95)), max: round(sorted.at(-1)), runs: sorted.length };
}

function print(figures) {
  for (const [name, value] of Object.entries(figures)) {
    const text =
      typeof value === 'number'
        ? String(value)
        : `median ${value.median}, p95 ${value.p95}, max ${value.max} (${value.runs} runs)`;
    console.log(`  ${name.padEnd(34)} ${text}`);
  }
}
