// The data layer's figures: the store's costs on a stored list near the local
// storage quota, and, when the emulators run, the time from a write on one
// client to the other client's reloadKey. Prints figures; never fails on time.
//
//   node scripts/bench/data.bench.mjs
//
// Builds the benchmark page with Vite (a production build) into build/bench,
// serves it on loopback and runs it in headless Chromium (CORVANE_CHROMIUM).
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
  build: { outDir, emptyOutDir: true, rollupOptions: { input: join(here, 'data-bench.html') } },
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

const up = async (url) => fetch(url).then((r) => r.ok, () => false);
const browser = await chromium.launch({
  executablePath: CHROMIUM_PATH,
  headless: true,
  args: CHROMIUM_ARGS,
});
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(origin + '/');
  await page.waitForFunction(() => 'corvaneBench' in window);

  const local = await page.evaluate((chars) => window.corvaneBench.local(chars), 4_500_000);
  console.log('Stored list near the quota (Chromium, production build):');
  print(local);
  console.log('Goals: each operation\u2019s synchronous part under 4 ms; a flush under 50 ms.');

  if ((await up(`http://${firestore}/`)) && (await up(`http://${auth}/`))) {
    const env = { CORVANE_AUTH_EMULATOR: auth, CORVANE_FIRESTORE_EMULATOR: firestore };
    const remote = await page.evaluate((e) => window.corvaneBench.writeToOtherClient(e, 15), env);
    console.log('\nWrite on one client until the other client\u2019s reloadKey rises (emulators):');
    print(remote);
    console.log('Goal: median under 700 ms (400 ms of it is the flush debounce).');
  } else {
    console.log(`\nWrite-to-other-client skipped: the emulators are not running on ${firestore} and ${auth} (scripts/emulators.sh start).`);
  }
} finally {
  await browser.close();
  server.close();
}

function print(figures) {
  for (const [name, value] of Object.entries(figures)) {
    const text = typeof value === 'number' ? String(value) : `median ${value.median}, p95 ${value.p95}, max ${value.max} (${value.runs} runs)`;
    console.log(`  ${name.padEnd(34)} ${text}`);
  }
}
