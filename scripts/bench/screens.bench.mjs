// The interface's weight and drawing speed:
//  - the JavaScript the entry page loads before sign-in, and the whole interface,
//    from a production build (gzip and Brotli sizes);
//  - in headless Chromium, the time to draw the project list with 500 projects
//    and the project screen with 2,000 ideas in one category, and one check-box
//    toggle on that screen until its frame is painted.
// Prints figures against their goals; never fails on time.
//
//   node scripts/bench/screens.bench.mjs        (BENCH_RUNS=7 fresh pages per screen)
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../../e2e/support/chromium-flags.mjs';
import { serveDirectory } from './static-server.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const fixtureRoot = join(root, 'e2e/fixtures/bench-screens');
const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const TOGGLES_PER_PAGE = 5;
const CLICKS_PER_PAGE = 3;
const PROJECTS = 500;
const IDEAS = 2000;
const VIEWPORT = { width: 1200, height: 750 };

const work = await mkdtemp(join(tmpdir(), 'corvane-bench-screens-'));
const browser = await chromium.launch({
  executablePath: CHROMIUM_PATH,
  headless: true,
  args: CHROMIUM_ARGS,
});
try {
  console.log(`machine load average (1 min): ${loadavg()[0]?.toFixed(2)}; figures inflate under load`);
  await weigh(join(work, 'ui'));
  await draw(join(work, 'fixture'));
} finally {
  await browser.close();
  await rm(work, { recursive: true, force: true });
}

// ---- weight ----------------------------------------------------------------

async function weigh(outDir) {
  // The shared config, with a manifest, into a directory of our own.
  await build({
    configFile: join(root, 'ui/vite.config.ts'),
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, manifest: true },
  });
  const manifest = JSON.parse(await readFile(join(outDir, '.vite/manifest.json'), 'utf8'));
  const entryKey = Object.keys(manifest).find((key) => manifest[key].isEntry && key.endsWith('.html'));
  if (!entryKey) throw new Error('The build manifest names no entry page');

  const firstJs = staticJs(manifest, entryKey);
  const preloaded = await entryPageScripts(outDir);
  const missing = [...firstJs].filter((file) => !preloaded.has(file));
  const extra = [...preloaded].filter((file) => !firstJs.has(file));
  if (missing.length + extra.length > 0) {
    console.log(
      `  note: the entry page's script tags differ from the import graph (missing ${missing}, extra ${extra})`,
    );
  }
  const fetched = await scriptsFetchedUntilSignIn(outDir);

  const files = await filesUnder(outDir);
  const jsCss = files.filter((file) => ['.js', '.css'].includes(extname(file)));

  const rows = [
    ['first JavaScript: entry + static imports', await sizeOf(outDir, firstJs), '< 150 kB gzip'],
    ['  fetched by Chromium up to the sign-in screen', await sizeOf(outDir, fetched), '< 150 kB gzip'],
    ['whole interface: all JavaScript + CSS', await sizeOf(outDir, jsCss), ''],
    ['  with fonts and pictures', await sizeOf(outDir, files), ''],
  ];
  console.log('\nInterface weight (production build; kB = 1,000 bytes; gzip level 6, Brotli quality 11)');
  console.log(
    `  ${'what'.padEnd(48)} ${'files'.padStart(5)} ${'raw'.padStart(10)} ${'gzip'.padStart(10)} ${'brotli'.padStart(10)}  goal`,
  );
  for (const [name, size, goal] of rows) {
    console.log(
      `  ${name.padEnd(48)} ${String(size.files).padStart(5)} ${kB(size.raw)} ${kB(size.gzip)} ${kB(size.brotli)}  ${goal}`,
    );
  }
  const dynamic = Object.values(manifest)
    .filter((chunk) => chunk.isDynamicEntry)
    .map((chunk) => (chunk.src ?? chunk.file).replace(/^(\.\.\/)+/, ''));
  console.log(`  loaded on first use: ${dynamic.join(', ') || 'nothing'}`);
}

/** The entry's own script and every chunk it imports statically, transitively. */
function staticJs(manifest, key, seen = new Set(), files = new Set()) {
  const chunk = manifest[key];
  if (!chunk || seen.has(key)) return files;
  seen.add(key);
  if (chunk.file.endsWith('.js')) files.add(chunk.file);
  for (const next of chunk.imports ?? []) staticJs(manifest, next, seen, files);
  return files;
}

/** The module scripts and module preloads the built entry page names. */
async function entryPageScripts(outDir) {
  const html = await readFile(join(outDir, 'index.html'), 'utf8');
  const found = new Set();
  for (const [, src] of html.matchAll(/<script[^>]*type="module"[^>]*src="\/?([^"]+)"/g)) found.add(src);
  for (const [, href] of html.matchAll(/<link[^>]*rel="modulepreload"[^>]*href="\/?([^"]+)"/g)) found.add(href);
  return found;
}

/** Every script a signed-out start requests until the sign-in screen shows and the network rests. */
async function scriptsFetchedUntilSignIn(outDir) {
  const server = await serveDirectory(outDir);
  const page = await browser.newPage({ viewport: VIEWPORT });
  const scripts = new Set();
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.origin === new URL(server.url).origin && url.pathname.endsWith('.js')) scripts.add(url.pathname.slice(1));
  });
  try {
    await page.goto(server.url);
    await page.waitForSelector('.auth-card', { timeout: 20_000 });
    await page.waitForLoadState('networkidle');
  } finally {
    await page.close();
    await server.close();
  }
  return scripts;
}

async function filesUnder(dir, prefix = '') {
  const found = [];
  for (const entry of await readdir(join(dir, prefix), { withFileTypes: true })) {
    const path = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) {
      if (entry.name !== '.vite') found.push(...(await filesUnder(dir, path)));
    } else {
      found.push(path);
    }
  }
  return found;
}

async function sizeOf(dir, files) {
  const size = { files: 0, raw: 0, gzip: 0, brotli: 0 };
  for (const file of files) {
    const bytes = await readFile(join(dir, file));
    size.files++;
    size.raw += bytes.length;
    size.gzip += gzipSync(bytes).length;
    size.brotli += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  return size;
}

function kB(bytes) {
  return `${(bytes / 1000).toFixed(1)} kB`.padStart(10);
}

// ---- drawing ---------------------------------------------------------------

async function draw(outDir) {
  await build({
    configFile: false,
    root: fixtureRoot,
    base: '/',
    publicDir: false,
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, assetsInlineLimit: 0 },
  });
  const server = await serveDirectory(outDir);
  const pageUrl = `${server.url}?projects=${PROJECTS}&ideas=${IDEAS}`;
  const home = [];
  const project = [];
  const toggles = [];
  const clicks = [];
  try {
    for (let run = 0; run < RUNS; run++) {
      home.push(await withPage(pageUrl, (tab) => mount(tab, '/', '.card-name', '.project-card', PROJECTS)));
      project.push(
        await withPage(pageUrl, async (tab) => {
          const drawn = await mount(tab, '/project/p0', '.idea-title', '.idea-card', IDEAS);
          // Let the screen's own work after its first frame pass.
          await tab.page.waitForTimeout(500);
          for (let i = 0; i < TOGGLES_PER_PAGE; i++) toggles.push(await toggleInFrame(tab));
          for (let i = 0; i < CLICKS_PER_PAGE; i++) clicks.push(await realClick(tab));
          return drawn;
        }),
      );
    }
  } finally {
    await server.close();
  }

  console.log(
    `\nDrawing in headless Chromium (${VIEWPORT.width}x${VIEWPORT.height}, production build, one data set: ` +
      `${PROJECTS} projects, the first with ${IDEAS} ideas in Features); ms, median of the runs`,
  );
  console.log('  commit: React has put the screen into the document; painted: the browser presented the first frame');
  console.log(
    '  showing it (for the toggle: the end of that frame\u2019s paint on the main thread); settled: the main',
  );
  console.log('  thread is free again after that frame (the page answers input)');
  console.log(
    `  ${'what'.padEnd(42)} ${'commit'.padStart(7)} ${'painted [min-max]'.padStart(24)} ${'settled'.padStart(8)} ${'runs'.padStart(5)}  goal`,
  );
  const row = (name, samples, goal) => {
    const of = (key) => samples.map((sample) => sample[key]).filter(Number.isFinite);
    const painted = of('painted');
    const span = `${median(painted).toFixed(1)} [${Math.min(...painted).toFixed(1)}-${Math.max(...painted).toFixed(1)}]`;
    const verdict = goal === undefined ? '' : `< ${goal}  ${median(painted) < goal ? 'met' : 'missed'}`;
    console.log(
      `  ${name.padEnd(42)} ${fixed(median(of('committed')), 7)} ${span.padStart(24)} ${fixed(median(of('settled')), 8)} ${String(samples.length).padStart(5)}  ${verdict}`,
    );
  };
  row(`project list, ${PROJECTS} projects: mount`, home, 150);
  row(`project screen, ${IDEAS} ideas: mount`, project, 150);
  row('check-box toggle: click to painted frame', toggles, 16);
  row(
    '  real click, with the wait for a frame',
    clicks.map((painted) => ({ painted })),
  );

  console.log(
    '\n  the median run by Chromium\u2019s counters, ms: script, style, layout, all tasks, main-thread CPU; DOM nodes after',
  );
  for (const [name, samples] of [
    ['project list mount', home],
    ['project screen mount', project],
    ['check-box toggle', toggles],
  ]) {
    const { script, style, layout, task, cpuTime, nodes } = medianRun(samples).cpu;
    console.log(
      `  ${name.padEnd(42)} ${[script, style, layout, task, cpuTime].map((value) => fixed(value, 7)).join(' ')}  ${nodes}`,
    );
  }
}

async function withPage(url, measure) {
  const page = await browser.newPage({ viewport: VIEWPORT });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await page.goto(url);
    await page.evaluate(() => window.screensBench.ready);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const cpu = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const value = (name) => metrics.find((metric) => metric.name === name)?.value ?? Number.NaN;
      return {
        script: value('ScriptDuration') * 1_000,
        style: value('RecalcStyleDuration') * 1_000,
        layout: value('LayoutDuration') * 1_000,
        task: value('TaskDuration') * 1_000,
        // CPU time of the main thread: unlike the durations above, not stretched when other processes take the cores.
        cpuTime: value('ThreadTime') * 1_000,
        nodes: value('Nodes'),
      };
    };
    // Let the page's start-up work and the first background frames pass.
    await page.waitForTimeout(300);
    const result = await measure({ page, cpu });
    if (errors.length > 0) throw new Error(`the page failed: ${errors.join('; ')}`);
    return result;
  } finally {
    await page.close();
  }
}

/** Runs `step` in the page and adds the main-thread time Chromium counted meanwhile. */
async function counted({ cpu }, step) {
  const before = await cpu();
  const timing = await step();
  const after = await cpu();
  const spent = Object.fromEntries(Object.keys(before).map((key) => [key, after[key] - before[key]]));
  return { ...timing, cpu: { ...spent, nodes: after.nodes } };
}

/** Shows the screen at `path`; `marked` is an element of its first frame, `count` matches of `selector` the whole screen. */
function mount(tab, path, marked, selector, count) {
  return counted(tab, () =>
    tab.page.evaluate((args) => window.screensBench.mount(...args), [path, marked, selector, count]),
  );
}

async function toggleInFrame(tab) {
  const timing = await counted(tab, () => tab.page.evaluate(() => window.screensBench.toggleInFrame(0)));
  // Past the debounced save, so its write does not fall into the next toggle.
  await tab.page.waitForTimeout(400);
  return timing;
}

async function realClick({ page }) {
  const box = page.locator('.idea-check').first();
  const before = await box.getAttribute('class');
  const area = await box.boundingBox();
  if (!area) throw new Error('The first check box is not on screen');
  const pending = await page.evaluateHandle(() => ({ timing: window.screensBench.nextClickTiming() }));
  await page.mouse.click(area.x + area.width / 2, area.y + area.height / 2);
  const painted = await pending.evaluate((handle) => handle.timing);
  if ((await box.getAttribute('class')) === before) throw new Error('The click did not toggle the idea');
  await page.waitForTimeout(400);
  return painted;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function medianRun(samples) {
  const sorted = [...samples].sort((a, b) => a.painted - b.painted);
  return sorted[Math.floor((sorted.length - 1) / 2)];
}

function fixed(value, width) {
  return (Number.isFinite(value) ? value.toFixed(1) : '-').padStart(width);
}
