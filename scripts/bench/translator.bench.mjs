// Prints the translator's cost per lookup in nanoseconds. Figures only: it never fails on time.
// Run from the repository root: node scripts/bench/translator.bench.mjs
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const entry = fileURLToPath(new URL('../../ui/i18n/index.ts', import.meta.url));
const { module: i18n } = await runnerImport(entry, { configFile: false, logLevel: 'error' });
const { makeTranslator, MESSAGES } = i18n;

const keysOf = (table, prefix = '') =>
  Object.entries(table).flatMap(([segment, node]) =>
    typeof node === 'object' && !Array.isArray(node) ? keysOf(node, `${prefix}${segment}.`) : [prefix + segment],
  );
const everyKey = Object.entries(MESSAGES).flatMap(([code, table]) =>
  keysOf(table).map((key) => [makeTranslator(code), key]),
);

const cases = [
  ['text in the language (de settings.delete_account_title)', makeTranslator('de'), 'settings.delete_account_title'],
  ['four-segment key (fr tutorial.home.fab.title)', makeTranslator('fr'), 'tutorial.home.fab.title'],
  [
    'English fallback with a value (de home.no_filter)',
    makeTranslator('de'),
    'home.no_filter',
    { filter: 'In Arbeit' },
  ],
  ['two values (ru app.completed_of)', makeTranslator('ru'), 'app.completed_of', { done: 3, total: 7 }],
  ['unknown key, returned as is (en no.such.key)', makeTranslator('en'), 'no.such.key'],
];

// Summed text lengths keep the lookups observable, so none is optimised away.
let sink = 0;

/** Median over rounds of the nanoseconds one call of `step` takes, each round about `roundMs` long. */
function nsPerCall(step, rounds = 7, roundMs = 150) {
  let batch = 1000;
  for (;;) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < batch; i++) sink += step(i);
    if (Number(process.hrtime.bigint() - start) / 1e6 >= roundMs / 4) break;
    batch *= 2;
  }
  batch *= 4;
  const figures = [];
  for (let r = 0; r < rounds; r++) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < batch; i++) sink += step(i);
    figures.push(Number(process.hrtime.bigint() - start) / batch);
  }
  figures.sort((a, b) => a - b);
  return figures[Math.floor(figures.length / 2)];
}

console.log('Translator cost per lookup (median of 7 rounds):');
for (const [name, t, key, vars] of cases) {
  const ns = nsPerCall(() => t(key, vars).length);
  console.log(`  ${ns.toFixed(0).padStart(6)} ns  ${name}`);
}
const mixed = nsPerCall((i) => {
  const [t, key] = everyKey[i % everyKey.length];
  return t(key).length;
});
console.log(`  ${mixed.toFixed(0).padStart(6)} ns  every key of every language, in turn (${everyKey.length} lookups)`);
// Printed so that the lookups feed something observable.
console.log(`  (checksum ${sink})`);
