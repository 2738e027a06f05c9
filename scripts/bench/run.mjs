// Runs every benchmark (scripts/bench/*.bench.mjs) one after another; each prints its figures.
// Benchmarks report, they never fail a build on time.
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
let failed = false;
for (const file of readdirSync(here).filter((f) => f.endsWith('.bench.mjs')).sort()) {
  console.log(`\n== ${file}`);
  const result = spawnSync(process.execPath, [join(here, file)], { stdio: 'inherit' });
  if (result.status !== 0) {
    console.error(`${file} did not finish (exit ${result.status})`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
