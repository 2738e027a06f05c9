// Runs every benchmark (scripts/bench/*.bench.mjs, and *.bench.ts through run-ts.mjs)
// one after another; each prints its figures.
// Benchmarks report, they never fail a build on time.
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
let failed = false;
for (const file of readdirSync(here)
  .filter((f) => /\.bench\.(mjs|ts)$/.test(f))
  .sort()) {
  console.log(`\n== ${file}`);
  const args = file.endsWith('.ts') ? [join(here, 'run-ts.mjs'), join(here, file)] : [join(here, file)];
  const result = spawnSync(process.execPath, args, { stdio: 'inherit' });
  if (result.status !== 0) {
    console.error(`${file} did not finish (exit ${result.status})`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
