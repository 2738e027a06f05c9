// Backup export and import at a heavy user's size: 50 projects, 5,000 ideas and
// 300 downscaled photos (~250 MB as JSON), seeded by the local-copy benchmark's
// generator. Prints, per round, the JSON export (build and stringify), the
// Markdown rendering (text and picture files), and the import's parse and
// field checks and its merge into an empty list, then the same file taken
// again into the merged list. Prints figures; never fails on time.
//
//   node scripts/bench/backup.bench.mjs
//
// Builds the page with Vite (a production build) into build/bench-backup,
// serves it on loopback and runs it in headless Chromium (CORVANE_CHROMIUM).
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../../e2e/support/chromium-flags.mjs';
import { serveDirectory } from './static-server.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const outDir = join(here, '../../build/bench-backup');
const ROUNDS = 3;

await build({
  configFile: false,
  root: here,
  logLevel: 'warn',
  build: { outDir, emptyOutDir: true, rollupOptions: { input: join(here, 'backup-bench.html') } },
});

const server = await serveDirectory(outDir);

const browser = await chromium.launch({ executablePath: CHROMIUM_PATH, headless: true, args: CHROMIUM_ARGS });
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${server.url}backup-bench.html`);
  await page.waitForFunction(() => 'corvaneBackupBench' in window);
  console.log(`machine load ${loadavg()[0]?.toFixed(2)} (1 min, ${cpus().length} CPUs); figures inflate under load`);
  const figures = await page.evaluate((rounds) => window.corvaneBackupBench.run(rounds), ROUNDS);
  const { seeded } = figures;
  const mb = (chars) => `${(chars / 1e6).toFixed(1)} MB`;
  console.log(
    `Heavy list (Chromium, production build): ${seeded.projects} projects, ${seeded.ideas} ideas, ${seeded.pictures} JPEG pictures, ` +
      `seeded in ${(seeded.ms / 1000).toFixed(0)} s; read from the local copy in ${figures.readMs.toFixed(0)} ms`,
  );
  console.log(
    `  backup file ${mb(figures.fileChars)}; Markdown ${mb(figures.markdownChars)} with ${figures.pictureFiles} picture files; ` +
      `${figures.refusals} records refused on import`,
  );
  const counts = (c) =>
    `projects +${c.projects.added} ~${c.projects.updated} =${c.projects.unchanged}, ideas +${c.ideas.added} ~${c.ideas.updated} =${c.ideas.unchanged}`;
  console.log(`  first import: ${counts(figures.first)}; the same file again: ${counts(figures.again)}`);
  const row = (label, values) =>
    console.log(`  ${label.padEnd(44)} ${values.map((v) => `${v.toFixed(0)} ms`.padStart(9)).join('')}`);
  console.log(
    `  ${'per round'.padEnd(44)} ${Array.from({ length: ROUNDS }, (_, i) => `#${i + 1}`.padStart(9)).join('')}`,
  );
  row(
    'export: build and stringify the JSON',
    figures.rounds.map((r) => r.exportMs),
  );
  row(
    'export: Markdown text and picture files',
    figures.rounds.map((r) => r.markdownMs),
  );
  row(
    'import: parse and check',
    figures.rounds.map((r) => r.parseMs),
  );
  row(
    'import: merge into an empty list',
    figures.rounds.map((r) => r.mergeMs),
  );
  row(
    'import: parse, check, merge',
    figures.rounds.map((r) => r.parseMs + r.mergeMs),
  );
  row(
    'import again: parse, check, merge (no change)',
    figures.rounds.map((r) => r.againMs),
  );
} finally {
  await browser.close();
  await server.close();
}
