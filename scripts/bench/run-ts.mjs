// Runs a TypeScript script through Vite's module runner, so benchmark
// scripts stay typed without a separate compiler: node scripts/bench/run-ts.mjs <file.ts>
import { resolve } from 'node:path';
import { runnerImport } from 'vite';

const script = process.argv[2];
if (!script) {
  console.error('usage: node scripts/bench/run-ts.mjs <script.ts>');
  process.exit(2);
}
await runnerImport(resolve(script), { configFile: false, logLevel: 'warn' });
